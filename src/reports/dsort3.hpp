// Non-recursive quicksort of a key array with up to three companion arrays moved alongside.
#pragma once

#include <span>

namespace rivo {

// kflag 1..4 ascending (0..3 companions moved), -1..-4 descending. n < 1 or a bad kflag ends
// the program (status 1).
void dsort3(std::span<double> x, std::span<double> y, std::span<double> z, std::span<double> w,
            int n, int kflag);

}  // namespace rivo
