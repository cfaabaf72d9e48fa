// The scaled solve: scaling, pivot choice (ties, NaN entries), the singular results and the
// substitution order.
#include "fitting/linear_solve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/test_names.hpp"

namespace rivo {
namespace {

// Every ordered comparison with a NaN is false, which is what the pivot tests below rest on; they
// check row order and return code, since NaN factors would not even equal themselves.
const double nan = std::numeric_limits<double>::quiet_NaN();

// Column-major n x n from rows.
std::vector<double> from_rows(const std::vector<std::vector<double>>& rows) {
  // The order comes from the number of rows, and each row is read for that many entries without a
  // check, so the cases must be square.
  const std::size_t n = rows.size();
  std::vector<double> m(n * n);
  for (std::size_t i = 0; i < n; ++i) {
    // Column j starts at j * n: {{1, 2}, {3, 4}} is stored as 1, 3, 2, 4.
    for (std::size_t j = 0; j < n; ++j) m[j * n + i] = rows[i][j];
  }
  return m;
}

struct SolvedCase {
  const char* name;
  std::vector<std::vector<double>> rows;
  std::vector<double> b;
  std::vector<double> x;
};

class SolveScaledSolves : public ::testing::TestWithParam<SolvedCase> {};

// The matrix and right side are copied beforehand and compared exactly afterwards, so a solve that
// eliminates in its caller's storage fails here even when x is right.
TEST_P(SolveScaledSolves, GivesTheSolutionAndLeavesInputsAlone) {
  const SolvedCase& c = GetParam();
  const std::vector<double> a = from_rows(c.rows);
  const std::vector<double> a_before = a;
  const std::vector<double> b_before = c.b;
  // 99 is no case's answer, so an entry the solve leaves unwritten shows up.
  std::vector<double> x(c.b.size(), 99.0);
  ASSERT_TRUE(solve_scaled(a, c.b, x, static_cast<int>(c.b.size())));
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], c.x[i], 1e-14) << i;
  EXPECT_EQ(a, a_before);
  EXPECT_EQ(c.b, b_before);
}

// The right sides follow from the expected x: 4 * 0.5 + 2 * 0 = 2 and 2 * 0.5 + 9 * 0 = 1 in the
// first case, and {12, 14, 22} from x = {1, 2, 3} in the last.
INSTANTIATE_TEST_SUITE_P(Systems, SolveScaledSolves,
                         ::testing::Values(
                             // Scale factors 1/2 and 1/3 give [[1, 1/3], [1/3, 1]].
                             SolvedCase{"scaled_two_by_two", {{4, 2}, {2, 9}}, {2, 1}, {0.5, 0}},
                             SolvedCase{"one_by_one", {{2}}, {4}, {2}},
                             SolvedCase{"three_by_three",
                                        {{4, 1, 2}, {1, 5, 1}, {2, 1, 6}},
                                        {4 * 1 + 1 * 2 + 2 * 3, 1 * 1 + 5 * 2 + 1 * 3,
                                         2 * 1 + 1 * 2 + 6 * 3},
                                        {1, 2, 3}}),
                         testing::NamedBy<&SolvedCase::name>{});

struct FailedCase {
  const char* name;
  std::vector<std::vector<double>> rows;
};

class SolveScaledFails : public ::testing::TestWithParam<FailedCase> {};

// Failure must overwrite x with zeros as well as return false. The right side is all ones, so the
// zeros cannot come from b.
TEST_P(SolveScaledFails, ReportsNotSolvedWithZeroSolution) {
  const FailedCase& c = GetParam();
  const std::vector<double> a = from_rows(c.rows);
  const std::vector<double> b(c.rows.size(), 1.0);
  std::vector<double> x(c.rows.size(), 99.0);
  EXPECT_FALSE(solve_scaled(a, b, x, static_cast<int>(c.rows.size())));
  for (const double v : x) EXPECT_EQ(v, 0.0);
}

// Only the first and last matrices are truly singular. {{0, 1}, {1, 1}} and {{1, 0}, {0, -2}} have
// determinants -1 and -2, so they are refused for a diagonal entry that is not positive.
INSTANTIATE_TEST_SUITE_P(Systems, SolveScaledFails,
                         ::testing::Values(FailedCase{"singular_after_scaling", {{1, 1}, {1, 1}}},
                                           FailedCase{"zero_diagonal", {{0, 1}, {1, 1}}},
                                           FailedCase{"negative_diagonal", {{1, 0}, {0, -2}}},
                                           FailedCase{"zero_one_by_one", {{0}}}),
                         testing::NamedBy<&FailedCase::name>{});

// The result is the failing step counted from 1. Eliminating the first column leaves 1 - 1 * 1 = 0
// as pivot 2.
TEST(SolveSystem, SingularAtTheLastPivotGivesInfoN) {
  std::vector<double> m = from_rows({{1, 1}, {1, 1}});
  const std::vector<double> b{1, 1};
  std::vector<double> x(2);
  EXPECT_EQ(solve_system(m, b, 2, x), 2);
}

TEST(SolveSystem, SingularAtAnEarlierStepGivesThatStep) {
  // Column 1 is zero: the first elimination step finds no pivot.
  std::vector<double> m = from_rows({{0, 1, 2}, {0, 3, 4}, {0, 5, 7}});
  const std::vector<double> b{1, 1, 1};
  std::vector<double> x(3);
  EXPECT_EQ(solve_system(m, b, 3, x), 1);
}

// Row 2 leads because 3 > 1, so the right side has to be exchanged along with the rows.
TEST(SolveSystem, SolvesWithARowExchange) {
  std::vector<double> m = from_rows({{1, 2}, {3, 4}});
  const std::vector<double> b{5, 11};
  std::vector<double> x(2);
  ASSERT_EQ(solve_system(m, b, 2, x), 0);
  EXPECT_NEAR(x[0], 1.0, 1e-15);
  EXPECT_NEAR(x[1], 2.0, 1e-15);
}

// |-1| only equals |1|, and a later row must be strictly larger to take over.
TEST(LuFactor, TiesKeepTheUpperRow) {
  std::vector<double> m = from_rows({{1, 2}, {-1, 3}});
  std::vector<int> ipiv(2);
  ASSERT_EQ(lu_factor(m, 2, ipiv), 0);
  EXPECT_EQ(ipiv, (std::vector<int>{1, 2}));
  // Factors in place: multiplier -1, then 3 - (-1)(2) = 5.
  EXPECT_EQ(m, from_rows({{1, 2}, {-1, 5}}));
}

// ipiv lists the original rows, from 1, in their final order. A list of the exchange made at each
// step would read {2, 2} here.
TEST(LuFactor, LargerLaterRowIsExchanged) {
  std::vector<double> m = from_rows({{1, 2}, {3, 4}});
  std::vector<int> ipiv(2);
  ASSERT_EQ(lu_factor(m, 2, ipiv), 0);
  EXPECT_EQ(ipiv, (std::vector<int>{2, 1}));
  EXPECT_DOUBLE_EQ(m[0], 3.0);
  // The multiplier sits below the pivot, in the place of the entry it eliminated.
  EXPECT_DOUBLE_EQ(m[1], 1.0 / 3.0);
}

TEST(LuFactor, NanEntriesArePassedOverInThePivotSearch) {
  std::vector<double> m = from_rows({{nan, 1}, {2, 3}});
  std::vector<int> ipiv(2);
  EXPECT_EQ(lu_factor(m, 2, ipiv), 0);  // the NaN last pivot never compares as too small
  EXPECT_EQ(ipiv, (std::vector<int>{2, 1}));
}

// No comparison with a NaN succeeds, so the search stays on the row it began with.
TEST(LuFactor, AllNanColumnKeepsTheFirstRow) {
  std::vector<double> m = from_rows({{nan, 1}, {nan, 2}});
  std::vector<int> ipiv(2);
  (void)lu_factor(m, 2, ipiv);
  EXPECT_EQ(ipiv, (std::vector<int>{1, 2}));
}

// A zero result therefore does not promise finite factors.
TEST(LuFactor, AllNanMatrixIsNeverSingular) {
  std::vector<double> m(4, nan);
  std::vector<int> ipiv(2);
  EXPECT_EQ(lu_factor(m, 2, ipiv), 0);
}

TEST(LuFactor, ToleranceUsesTheLargestEntryTheOrderAndMachineEpsilon) {
  // tol = 1e10 * 2 * 2^-52, about 4.44e-6: a last pivot of 4e-6 is singular, 5e-6 is not.
  const double eps = std::ldexp(1.0, -52);
  const double tol = 1e10 * 2.0 * eps;
  // These two checks guard the test's own numbers: the tolerance must lie between the two pivots
  // tried.
  ASSERT_GT(tol, 4e-6);
  ASSERT_LT(tol, 5e-6);
  std::vector<int> ipiv(2);
  std::vector<double> small = from_rows({{1e10, 0}, {0, 4e-6}});
  // The matrix is diagonal, so the last pivot is the entry itself, and 2 names that step.
  EXPECT_EQ(lu_factor(small, 2, ipiv), 2);
  std::vector<double> enough = from_rows({{1e10, 0}, {0, 5e-6}});
  EXPECT_EQ(lu_factor(enough, 2, ipiv), 0);
}

// x holds the right side on entry and the solution on return. Reordered by ipiv it is {11, 5};
// forward substitution gives 5 - 11/3 = 4/3, and back substitution gives (4/3) / (2/3) = 2, then
// (11 - 4 * 2) / 3 = 1.
TEST(LuSolve, UsesThePermutationAndBothTriangles) {
  // Factors of P*A for A = [[1, 2], [3, 4]], rows exchanged: L = [[1, 0], [1/3, 1]],
  // U = [[3, 4], [0, 2/3]].
  const std::vector<double> lu{3, 1.0 / 3.0, 4, 2.0 / 3.0};
  const std::vector<int> ipiv{2, 1};
  std::vector<double> x{5, 11};
  lu_solve(lu, 2, ipiv, x);
  EXPECT_NEAR(x[0], 1.0, 1e-15);
  EXPECT_NEAR(x[1], 2.0, 1e-15);
}

}  // namespace
}  // namespace rivo
