// The three-array sort: the fixed order it leaves equal keys in, which companions move, the
// argument checks, the sorted-permutation property on larger inputs, and the exact rows order
// against the algorithm's steps written out one key at a time.
#include "reports/dsort3.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "util/console.hpp"

namespace rivo {
namespace {

// Runs dsort3 on short fixed arrays, on generated rows and against a slow reference sort. The
// companions usually start as row numbers or values derived from them, so after a sort they show
// which input row ended where. That makes the order of equal keys visible, which the keys alone
// cannot show. The value 3 appears twice here, in rows 2 and 6, for that purpose.
const std::vector<double> kKeys = {5, 3, 9, 1, 7, 3, 2, 8};
const std::vector<double> kRowNumbers = {1, 2, 3, 4, 5, 6, 7, 8};

// Each instance starts from fresh copies, and sort passes all three companions whatever kflag is,
// so a test can also see which of them stayed put.
struct Columns {
  std::vector<double> x = kKeys, y = kRowNumbers, z = kRowNumbers, w = kRowNumbers;
  void sort(int kflag) { dsort3(x, y, z, w, static_cast<int>(x.size()), kflag); }
};

TEST(Dsort3, AscendingLeavesEqualKeysReversed) {
  Columns c;
  c.sort(2);
  EXPECT_EQ(c.x, (std::vector<double>{1, 2, 3, 3, 5, 7, 8, 9}));
  EXPECT_EQ(c.y, (std::vector<double>{4, 7, 6, 2, 1, 5, 8, 3}));
}

TEST(Dsort3, DescendingKeepsEqualKeysInInputOrder) {
  Columns c;
  // The expected rows are the ascending ones read backwards, so the two 3s now show as 2, 6
  // instead of 6, 2.
  c.sort(-2);
  EXPECT_EQ(c.x, (std::vector<double>{9, 8, 7, 5, 3, 3, 2, 1}));
  EXPECT_EQ(c.y, (std::vector<double>{3, 8, 5, 1, 2, 6, 7, 4}));
}

TEST(Dsort3, KflagSelectsTheCompanionsThatMove) {
  const std::vector<double> moved = {4, 7, 6, 2, 1, 5, 8, 3};
  struct Case {
    int kflag;
    bool y, z, w;
  };
  // The size of kflag adds one companion at a time: 1 sorts the keys alone, 2 carries y, 3 carries
  // y and z, and 4 carries all three.
  for (const Case& k : {Case{1, false, false, false}, Case{2, true, false, false},
                        Case{3, true, true, false}, Case{4, true, true, true}}) {
    SCOPED_TRACE(k.kflag);
    Columns c;
    c.sort(k.kflag);
    EXPECT_EQ(c.x, (std::vector<double>{1, 2, 3, 3, 5, 7, 8, 9}));
    EXPECT_EQ(c.y, k.y ? moved : kRowNumbers);
    EXPECT_EQ(c.z, k.z ? moved : kRowNumbers);
    EXPECT_EQ(c.w, k.w ? moved : kRowNumbers);
  }
}

TEST(Dsort3, UnusedCompanionsMayBeEmpty) {
  std::vector<double> x = kKeys;
  std::vector<double> y = kRowNumbers;
  dsort3(x, y, {}, {}, 8, 2);
  EXPECT_EQ(y, (std::vector<double>{4, 7, 6, 2, 1, 5, 8, 3}));
  std::vector<double> keys = {2, 1};
  // With -1 even y is unused and may be empty. The keys 2, 1 are already in descending order, so
  // they stay as they are.
  dsort3(keys, {}, {}, {}, 2, -1);
  EXPECT_EQ(keys, (std::vector<double>{2, 1}));
}

TEST(Dsort3, SortsOnlyTheFirstNElements) {
  std::vector<double> x = {3, 2, 1, 0};
  std::vector<double> y = {1, 2, 3, 4};
  // The fourth key is the smallest, so it would move to the front if the sort went past n = 3.
  dsort3(x, y, {}, {}, 3, 2);
  EXPECT_EQ(x, (std::vector<double>{1, 2, 3, 0}));
  EXPECT_EQ(y, (std::vector<double>{3, 2, 1, 4}));
}

TEST(Dsort3, SingleElementStaysPut) {
  std::vector<double> x = {7}, y = {1}, z = {2}, w = {3};
  dsort3(x, y, z, w, 1, -4);
  EXPECT_EQ(x[0], 7);
  EXPECT_EQ(y[0], 1);
  EXPECT_EQ(z[0], 2);
  EXPECT_EQ(w[0], 3);
}

// Expects the stop as a FatalStop exception with status 1 and the exact message. A call that
// returns normally is recorded as a failure. The arrays are compared after the catch, so the check
// that nothing moved runs in both cases.
void expect_stop(int n, int kflag, const std::string& message) {
  Columns d;
  try {
    dsort3(d.x, d.y, d.z, d.w, n, kflag);
    ADD_FAILURE() << "no stop for n=" << n << " kflag=" << kflag;
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.status(), 1);
    EXPECT_EQ(std::string(stop.what()), "ERROR STOP " + message);
  }
  EXPECT_EQ(d.x, kKeys);
  EXPECT_EQ(d.y, kRowNumbers);
  EXPECT_EQ(d.z, kRowNumbers);
  EXPECT_EQ(d.w, kRowNumbers);
}

TEST(Dsort3, BadArgumentsStopTheProgramBeforeTouchingAnything) {
  const std::string bad_n = "dsort3: n must be positive.";
  const std::string bad_kflag = "dsort3: kflag must be +/-1, +/-2, +/-3, or +/-4.";
  expect_stop(0, 2, bad_n);
  expect_stop(-3, -1, bad_n);
  expect_stop(0, 0, bad_n);  // n is checked first
  expect_stop(8, 0, bad_kflag);
  expect_stop(8, 5, bad_kflag);
  expect_stop(8, -5, bad_kflag);
  // The smallest int has no positive counterpart in int, so negating it to get the size of kflag
  // would overflow. It must still end in the ordinary message.
  expect_stop(8, std::numeric_limits<int>::min(), bad_kflag);
}

// Rows (key and companions) must survive intact and come out ordered by key.
TEST(Dsort3, LargeInputsBecomeOrderedPermutationsOfTheirRows) {
  // A fixed seed gives the same rows on every run, so a failure can be repeated.
  std::mt19937 gen(20240611);
  for (const int n : {2, 3, 10, 17, 100, 1004}) {
    for (const int direction : {1, -1}) {
      SCOPED_TRACE(n * direction);
      std::vector<double> x(static_cast<std::size_t>(n)), y(x.size()), z(x.size()), w(x.size());
      using Row = std::tuple<double, double, double, double>;
      std::vector<Row> rows;
      for (std::size_t i = 0; i < x.size(); ++i) {
        // The keys are whole numbers from -20 to 29.
        x[i] = static_cast<double>(gen() % 50) - 20.0;  // many equal keys
        y[i] = static_cast<double>(i);
        z[i] = -static_cast<double>(i);
        w[i] = 0.5 * static_cast<double>(i);
        rows.emplace_back(x[i], y[i], z[i], w[i]);
      }
      dsort3(x, y, z, w, n, 4 * direction);
      std::vector<Row> sorted_rows;
      for (std::size_t i = 0; i < x.size(); ++i) sorted_rows.emplace_back(x[i], y[i], z[i], w[i]);
      if (direction > 0) {
        EXPECT_TRUE(std::is_sorted(x.begin(), x.end()));
      } else {
        // Read from the back, a descending array is ascending, and equal neighbours are allowed.
        EXPECT_TRUE(std::is_sorted(x.rbegin(), x.rend()));
      }
      // Sorting both lists of whole rows removes their order, so the comparison asks only whether
      // each key kept its own companions and no row was lost or doubled.
      std::sort(rows.begin(), rows.end());
      std::sort(sorted_rows.begin(), sorted_rows.end());
      EXPECT_EQ(rows, sorted_rows);
    }
  }
}

TEST(Dsort3, AlreadySortedAndReversedInputs) {
  for (const bool reversed : {false, true}) {
    std::vector<double> x(64), y(64);
    for (std::size_t i = 0; i < x.size(); ++i) {
      x[i] = reversed ? 64.0 - static_cast<double>(i) : static_cast<double>(i + 1);
      // Tying y to its key lets the final loop check each pair without knowing the permutation.
      y[i] = x[i] * 10.0;
    }
    dsort3(x, y, {}, {}, 64, 2);
    for (std::size_t i = 0; i < x.size(); ++i) {
      EXPECT_EQ(x[i], static_cast<double>(i + 1));
      EXPECT_EQ(y[i], x[i] * 10.0);
    }
  }
}

// The ascending sort step by step, one key per scan step, carrying each row's number: the rows
// order every input must end in, equal keys and NaNs included.
std::vector<double> rows_order_by_the_steps(std::vector<double> x) {
  const int n = static_cast<int>(x.size());
  std::vector<double> row(x.size());
  for (std::size_t a = 0; a < row.size(); ++a) row[a] = static_cast<double>(a);
  const auto key = [&](int a) { return x[static_cast<std::size_t>(a - 1)]; };
  const auto swap_rows = [&](int a, int b) {
    std::swap(x[static_cast<std::size_t>(a - 1)], x[static_cast<std::size_t>(b - 1)]);
    std::swap(row[static_cast<std::size_t>(a - 1)], row[static_cast<std::size_t>(b - 1)]);
  };
  std::vector<std::pair<int, int>> pending;
  int i = 1;
  int j = n;
  double r = 0.375;
  for (;;) {
    while (j > i) {
      // r changes at every partition and carries over between ranges, so the pivot position
      // depends on all partitions before it. The order in which ranges are handled therefore
      // affects where equal keys end.
      r = r <= 0.5898437 ? r + 0.0390625 : r - 0.21875;
      // The cast truncates: for the first partition of 8 keys r is 0.4140625, 7 * r is about 2.9,
      // and ij is 1 + 2 = 3.
      const int ij = i + static_cast<int>(static_cast<double>(j - i) * r);
      double t = key(ij);
      const auto sample = [&](int a) {
        if (key(a) > t) {
          swap_rows(a, ij);
          t = key(ij);
          return true;
        }
        return false;
      };
      sample(i);
      if (sample(j)) sample(i);
      int k = i;
      int l = j;
      // Both scans use strict comparisons, so they stop at a key equal to t and equal keys get
      // swapped. A NaN fails both comparisons and stops them too. The bounds are tested before
      // each key is read.
      for (;;) {
        while (l >= i && key(l) > t) --l;
        while (k <= j && key(k) < t) ++k;
        if (l < k) break;
        // When the scans meet on one position this swap changes nothing, and the two steps after
        // it leave that key out of both ranges.
        swap_rows(l, k);
        --l;
        ++k;
        if (l < i || k > j) break;
      }
      // The larger part waits and the smaller one is sorted first, which keeps the pending list
      // short. The first partition of kKeys ends with l = 7 and k = 8, so 1..7 waits.
      if (l - i <= j - k) {
        pending.emplace_back(k, j);
        j = l;
      } else {
        pending.emplace_back(i, l);
        i = k;
      }
    }
    // Ranges of one key or none may have been stored, so they are skipped here. An empty list
    // means that everything is sorted.
    do {
      if (pending.empty()) return row;
      std::tie(i, j) = pending.back();
      pending.pop_back();
    } while (j <= i);
  }
}

TEST(Dsort3, RowsEndInTheOrderOfTheAlgorithmsSteps) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::mt19937 gen(20261230);
  for (const int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 64, 255, 1004}) {
    std::vector<std::vector<double>> inputs(7, std::vector<double>(static_cast<std::size_t>(n)));
    for (std::size_t a = 0; a < inputs[0].size(); ++a) {
      const auto v = static_cast<double>(a);
      inputs[0][a] = v;                                            // sorted
      inputs[1][a] = -v;                                           // reversed
      inputs[2][a] = std::floor(v / 2.0);                          // sorted, in pairs
      inputs[3][a] = static_cast<double>(gen() % 7);               // many equal keys
      inputs[4][a] = static_cast<double>(gen() % 1000) / 7.0;      // scattered
      // The NaN condition is tested first, so index 48, which meets both, holds NaN and not -inf.
      inputs[5][a] = a % 5 == 3 ? nan : (a % 11 == 4 ? -inf : v);  // NaNs stop the scans
      inputs[6][a] = a == 1 ? -0.0 : v;  // in order, but 0 and -0 are equal keys
    }
    for (std::size_t c = 0; c < inputs.size(); ++c) {
      SCOPED_TRACE(std::to_string(n) + " keys, input " + std::to_string(c));
      std::vector<double> x = inputs[c];
      std::vector<double> row(x.size());
      for (std::size_t a = 0; a < row.size(); ++a) row[a] = static_cast<double>(a);
      dsort3(x, row, {}, {}, n, 2);
      // Only the rows are compared: NaN keys would never compare equal, and equal keys would hide
      // a different order.
      EXPECT_EQ(row, rows_order_by_the_steps(inputs[c]));
    }
  }
}

}  // namespace
}  // namespace rivo
