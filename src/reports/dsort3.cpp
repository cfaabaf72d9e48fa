// Non-recursive quicksort of a key array that carries up to three companion arrays along. The
// split point moves through a fixed cycle of fractions, so equal keys always end in the same order
// for the same input; the sort is deliberately not stable.
#include "reports/dsort3.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <utility>

#include "util/console.hpp"
#include "util/lanes.hpp"

namespace rivo {

namespace {

[[noreturn]] void stop_with(const std::string& message) {
  throw FatalStop(1, "ERROR STOP " + message);
}

[[nodiscard]] bool all_true(LaneMask m) { return (m[0] & m[1]) != 0; }

// The key array and the companions that kflag selects, addressed 1-based as the algorithm is
// written.
class SortRows {
 public:
  SortRows(std::span<double> x, std::span<double> y, std::span<double> z, std::span<double> w,
           int companions)
      : x_(x), y_(y), z_(z), w_(w), companions_(companions) {}

  [[nodiscard]] double key(int a) const { return x_[static_cast<std::size_t>(a - 1)]; }
  // Keys a and a + 1.
  [[nodiscard]] Lanes lanes(int a) const {
    return load_lanes(&x_[static_cast<std::size_t>(a - 1)]);
  }

  // The first index from k up to j whose key is not below t, else j + 1. Eight keys are tested
  // per step, two to a vector: the keys read past the stop all lie inside k..j and only the
  // first failing one counts, so the index is the one the one-key loop finds. A sorted input
  // makes every partition scan its whole segment this way.
  [[nodiscard]] int first_not_below(int k, int j, double t) const {
    const Lanes tt = {t, t};
    while (k + 7 <= j && all_true((lanes(k) < tt) & (lanes(k + 2) < tt) & (lanes(k + 4) < tt) &
                                  (lanes(k + 6) < tt)))
      k += 8;
    while (k <= j && key(k) < t) ++k;
    return k;
  }

  // The last index from l down to i whose key is not above t, else i - 1 (as above, mirrored).
  [[nodiscard]] int last_not_above(int l, int i, double t) const {
    const Lanes tt = {t, t};
    while (l - 7 >= i && all_true((lanes(l - 1) > tt) & (lanes(l - 3) > tt) & (lanes(l - 5) > tt) &
                                  (lanes(l - 7) > tt)))
      l -= 8;
    while (l >= i && key(l) > t) --l;
    return l;
  }

  void exchange(int a, int b) {
    const auto ia = static_cast<std::size_t>(a - 1);
    const auto ib = static_cast<std::size_t>(b - 1);
    std::swap(x_[ia], x_[ib]);
    if (companions_ >= 1) std::swap(y_[ia], y_[ib]);
    if (companions_ >= 2) std::swap(z_[ia], z_[ib]);
    if (companions_ >= 3) std::swap(w_[ia], w_[ib]);
  }

 private:
  std::span<double> x_, y_, z_, w_;
  int companions_;
};

// The larger part is always deferred, so at most floor(log2 n) + 1 segments wait at a time;
// 64 entries cover every n a 32-bit count can name.
constexpr std::size_t kStackSize = 64;

// Keys already strictly ascending are where any sort leaves them, companions and all: no two
// are equal, so no order among equal keys is at stake. The partitioning would take quadratic
// time on them, and data files are mostly written in order.
[[nodiscard]] bool strictly_ascending(const SortRows& rows, int n) {
  for (int a = 1; a < n; ++a) {
    if (!(rows.key(a) < rows.key(a + 1))) return false;
  }
  return true;
}

void sort_ascending(SortRows& rows, int n) {
  if (strictly_ascending(rows, n)) return;
  std::array<int, kStackSize> lower{};
  std::array<int, kStackSize> upper{};
  int i = 1;
  int j = n;
  int m = 1;
  double r = 0.375;
  if (n == 1) return;

  for (;;) {
    // Partition the segment i..j while it holds more than one element.
    while (j > i) {
      if (r <= 0.5898437) {
        r += 0.0390625;
      } else {
        r -= 0.21875;
      }
      const int ij = i + static_cast<int>(static_cast<double>(j - i) * r);
      double t = rows.key(ij);
      if (rows.key(i) > t) {
        rows.exchange(i, ij);
        t = rows.key(ij);
      }
      if (rows.key(j) > t) {
        rows.exchange(j, ij);
        t = rows.key(ij);
        if (rows.key(i) > t) {
          rows.exchange(i, ij);
          t = rows.key(ij);
        }
      }

      // Keys equal to t stop both scans and are exchanged.
      int k = i;
      int l = j;
      for (;;) {
        l = rows.last_not_above(l, i, t);
        k = rows.first_not_below(k, j, t);
        if (l < k) break;
        rows.exchange(l, k);
        --l;
        ++k;
        if (l < i || k > j) break;
      }

      const auto slot = static_cast<std::size_t>(m - 1);
      if (l - i <= j - k) {
        lower[slot] = k;
        upper[slot] = j;
        j = l;
      } else {
        lower[slot] = i;
        upper[slot] = l;
        i = k;
      }
      ++m;
    }

    // Take the next pending segment that holds more than one element.
    do {
      --m;
      if (m == 0) return;
      i = lower[static_cast<std::size_t>(m - 1)];
      j = upper[static_cast<std::size_t>(m - 1)];
    } while (j <= i);
  }
}

}  // namespace

void dsort3(std::span<double> x, std::span<double> y, std::span<double> z, std::span<double> w,
            int n, int kflag) {
  if (n < 1) stop_with("dsort3: n must be positive.");
  if (kflag == 0 || kflag < -4 || kflag > 4)
    stop_with("dsort3: kflag must be +/-1, +/-2, +/-3, or +/-4.");

  // Descending order is the ascending sort of the negated keys.
  const auto count = static_cast<std::size_t>(n);
  if (kflag < 0) {
    for (std::size_t i = 0; i < count; ++i) x[i] = -x[i];
  }
  SortRows rows(x, y, z, w, std::abs(kflag) - 1);
  sort_ascending(rows, n);
  if (kflag < 0) {
    for (std::size_t i = 0; i < count; ++i) x[i] = -x[i];
  }
}

std::vector<std::size_t> sort_order(std::span<const double> keys, int n) {
  const auto count = static_cast<std::size_t>(std::max(n, 0));
  std::vector<double> k(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(count));
  std::vector<double> index(count);
  for (std::size_t i = 0; i < count; ++i) index[i] = static_cast<double>(i);
  dsort3(k, index, {}, {}, n, 2);
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::size_t>(index[i]);
  return order;
}

}  // namespace rivo
