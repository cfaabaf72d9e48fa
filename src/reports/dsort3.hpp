// Non-recursive quicksort of a key array with up to three companion arrays moved alongside.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace rivo {

// kflag 1..4 ascending (0..3 companions moved), -1..-4 descending. n < 1 or a bad kflag ends
// the program (status 1).
void dsort3(std::span<double> x, std::span<double> y, std::span<double> z, std::span<double> w,
            int n, int kflag);

// The order dsort3 puts the first n keys in, ascending: entry i is the index of the key that ends
// at position i. The sort moves its arrays by the keys alone, so this is where any other array
// belonging to the same points must go. n < 1 ends the program as for dsort3.
[[nodiscard]] std::vector<std::size_t> sort_order(std::span<const double> keys, int n);

}  // namespace rivo
