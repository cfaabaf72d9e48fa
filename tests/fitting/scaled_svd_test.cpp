// The decomposition of a column-scaled matrix against values worked out by hand: the singular
// values of two unit columns at an angle, a least-squares solution with a residual, the
// diagonal of an inverse normal matrix, and the degenerate inputs.
#include "fitting/scaled_svd.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace rivo {
namespace {

TEST(ScaledSvd, OrthogonalColumnsOfAnyLengthAreConditionedPerfectly) {
  // Columns (3, 0, 0) and (0, 0, -0.002): the scaling leaves two orthonormal columns.
  const std::vector<double> a{3, 0, 0, 0, 0, -0.002};
  const ScaledSvd svd = scaled_svd(a, 3, 2);
  ASSERT_TRUE(svd.finite);
  EXPECT_DOUBLE_EQ(svd.scale[0], 3.0);
  EXPECT_DOUBLE_EQ(svd.scale[1], 0.002);
  EXPECT_DOUBLE_EQ(svd.reciprocal_condition(), 1.0);
}

TEST(ScaledSvd, TwoUnitColumnsAtASmallAngleKeepTheirSmallSingularValue) {
  // Unit columns at angle theta have singular values sqrt(1 +- cos theta) = sqrt(2) cos(theta/2)
  // and sqrt(2) sin(theta/2), so the reciprocal condition number is tan(theta/2). For theta =
  // 1e-6 the normal matrix holds 1 - cos theta = 5e-13 to four digits only.
  for (const double theta : {1.0, 1e-3, 1e-6}) {
    SCOPED_TRACE(theta);
    const std::vector<double> a{1, 0, 0, std::cos(theta), std::sin(theta), 0};
    const ScaledSvd svd = scaled_svd(a, 3, 2);
    const double expected = std::tan(theta / 2.0);
    EXPECT_NEAR(svd.reciprocal_condition(), expected, 1e-9 * expected);
  }
}

TEST(ScaledSvd, RepeatedOrZeroColumnsAreSingular) {
  const std::vector<double> repeated{1, 2, 3, 2, 4, 6};
  EXPECT_LT(scaled_svd(repeated, 3, 2).reciprocal_condition(), 1e-15);
  const std::vector<double> zero{1, 2, 3, 0, 0, 0};
  EXPECT_EQ(scaled_svd(zero, 3, 2).reciprocal_condition(), 0.0);
}

TEST(ScaledSvd, NumbersThatAreNotFiniteAreReported) {
  const std::vector<double> a{1, std::numeric_limits<double>::quiet_NaN(), 3, 4};
  EXPECT_FALSE(scaled_svd(a, 2, 2).finite);
  const std::vector<double> b{1, std::numeric_limits<double>::infinity(), 3, 4};
  EXPECT_FALSE(scaled_svd(b, 2, 2).finite);
}

TEST(ScaledSvd, LeastSquaresSolutionAndInverseDiagonalByHand) {
  // A = [1 1; 0 1; 1 0] (rows), b = (3.5, 1.5, 1.5), which A does not reach: A^T A = [2 1; 1 2],
  // A^T b = (5, 5), (A^T A)^-1 = [2 -1; -1 2] / 3, so x = (5/3, 5/3), and the residual
  // (1, -1, -1) / 6 is orthogonal to both columns.
  const std::vector<double> a{1, 0, 1, 1, 1, 0};
  const std::vector<double> b{3.5, 1.5, 1.5};
  const ScaledSvd svd = scaled_svd(a, 3, 2);
  const std::vector<double> y = scaled_solution(svd, b);
  ASSERT_EQ(y.size(), 2U);
  EXPECT_NEAR(y[0] / svd.scale[0], 5.0 / 3.0, 1e-15);
  EXPECT_NEAR(y[1] / svd.scale[1], 5.0 / 3.0, 1e-15);
  // diag((A^T A)^-1) = 2/3 each; that of the scaled unknowns is it times D^2 = 2.
  const std::vector<double> c = scaled_inverse_diagonal(svd);
  EXPECT_NEAR(c[0] / (svd.scale[0] * svd.scale[0]), 2.0 / 3.0, 1e-15);
  EXPECT_NEAR(c[1] / (svd.scale[1] * svd.scale[1]), 2.0 / 3.0, 1e-15);
}

TEST(ScaledSvd, HugeAndTinyColumnsNeitherOverflowNorUnderflow) {
  const std::vector<double> a{3e200, 4e200, 0, 5e-200, 0, 12e-200};
  const ScaledSvd svd = scaled_svd(a, 3, 2);
  EXPECT_DOUBLE_EQ(svd.scale[0], 5e200);
  EXPECT_DOUBLE_EQ(svd.scale[1], 13e-200);
  // The unit columns (0.6, 0.8, 0) and (5/13, 0, 12/13) meet at cos = 3/13.
  const double cosine = 3.0 / 13.0;
  EXPECT_NEAR(svd.reciprocal_condition(), std::sqrt((1 - cosine) / (1 + cosine)), 1e-15);
}

}  // namespace
}  // namespace rivo
