// The bound rule for trial steps and the bounds module.
#include "fitting/bounds.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "support/test_names.hpp"

namespace rivo {
namespace {

// 1 - 0.99 in doubles: how far inside a crossed bound a parameter is put.
const double inset = 1.0 - 0.99;
// Non-finite trial entries for the cases in which the whole old point comes back.
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// One call of pboundalpha with its expected result. All vectors are indexed by parameter and have
// equal length. In mask, 1 marks a free parameter and 0 a held one.
struct BoundCase {
  const char* name;
  std::vector<double> pold, ptrial, lo, hi;
  std::vector<int> mask;
  std::vector<double> expected;
};

class PboundalphaCase : public ::testing::TestWithParam<BoundCase> {};

TEST_P(PboundalphaCase, AdjustsTheTrial) {
  const BoundCase& c = GetParam();
  // pboundalpha changes the trial in place, and the case itself is const, so each run works on a
  // copy.
  std::vector<double> ptrial = c.ptrial;
  pboundalpha(c.pold, ptrial, static_cast<int>(ptrial.size()), c.lo, c.hi, c.mask);
  ASSERT_EQ(ptrial.size(), c.expected.size());
  for (std::size_t j = 0; j < ptrial.size(); ++j) EXPECT_DOUBLE_EQ(ptrial[j], c.expected[j]) << j;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PboundalphaCase,
    ::testing::Values(
        // alpha = 0.99 (2 - 1) / (3 - 1) = 0.495 shortens both components.
        BoundCase{"step_out_of_the_box_is_shortened",
                  {1, 1},
                  {3, 1.5},
                  {0, 0},
                  {2, 2},
                  {1, 1},
                  {1.99, 1.2475}},
        BoundCase{"parameter_on_the_bound_moving_out_is_inset",
                  {2, 1},
                  {3, 1.5},
                  {0, 0},
                  {2, 2},
                  {1, 1},
                  {2 - 2 * inset, 1.5}},
        BoundCase{
            "crossing_the_lower_bound_from_inside", {1}, {-1}, {0}, {2}, {1}, {1 + 0.495 * -2}},
        BoundCase{"below_the_lower_bound_moving_further_down",
                  {-1},
                  {-2},
                  {0},
                  {2},
                  {1},
                  {0 + 2 * inset}},
        // alpha is the smallest fraction over all parameters: 0.99 (0 - 1) / (-3 - 1).
        BoundCase{"uniform_shortening_takes_the_smallest_fraction",
                  {1, 1},
                  {3, -3},
                  {0, 0},
                  {2, 2},
                  {1, 1},
                  {1 + 0.2475 * 2, 1 + 0.2475 * -4}},
        BoundCase{
            "inside_trial_is_unchanged", {1, 1}, {1.5, 0.5}, {0, 0}, {2, 2}, {1, 1}, {1.5, 0.5}},
        BoundCase{"held_parameter_outside_stays_and_does_not_shorten",
                  {1, 1},
                  {5, 1.5},
                  {0, 0},
                  {2, 2},
                  {0, 1},
                  {5, 1.5}},
        BoundCase{"nan_in_a_held_entry_restores_the_old_point",
                  {1, 1},
                  {1.5, nan},
                  {0, 0},
                  {2, 2},
                  {1, 0},
                  {1, 1}},
        BoundCase{
            "infinity_restores_the_old_point", {1, 1}, {inf, 1.5}, {0, 0}, {2, 2}, {1, 1}, {1, 1}},
        BoundCase{"largest_double_restores_the_old_point",
                  {1, 1},
                  {1.5, -std::numeric_limits<double>::max()},
                  {0, 0},
                  {2, 2},
                  {1, 1},
                  {1, 1}},
        // lo > hi is not refused: 1 > hi and pold >= hi, so hi - (hi - lo) * inset.
        BoundCase{"reversed_bounds_apply_the_same_formulas",
                  {1},
                  {1},
                  {2},
                  {0},
                  {1},
                  {0 - (0 - 2) * inset}},
        BoundCase{"inset_uses_the_range",
                  {2000},
                  {3000},
                  {0.1},
                  {1000},
                  {1},
                  {1000 - (1000 - 0.1) * inset}}),
    testing::NamedBy<&BoundCase::name>{});

TEST(Pboundalpha, TheInsetIsTheDoubleOneMinusPointNineNine) {
  // An exact comparison on purpose: 1.0 - 0.99 is not the double nearest to 0.01, and the expected
  // values are built from this difference.
  EXPECT_EQ(inset, 0.010000000000000009);
}

TEST(Pboundalpha, SameVectorAsOldAndTrialClampsEachEntry) {
  std::vector<double> p{3, -1, 0.5};
  const std::vector<double> lo{0, 0, 0}, hi{2, 2, 2};
  const std::vector<int> mask{1, 1, 1};
  // With one vector in both roles the step has zero length, so there is nothing to shorten. 3 lies
  // above its bound and becomes about 1.98, -1 lies below and becomes about 0.02, and neither
  // affects the other.
  pboundalpha(p, p, 3, lo, hi, mask);
  EXPECT_DOUBLE_EQ(p[0], 2 - 2 * inset);
  EXPECT_DOUBLE_EQ(p[1], 0 + 2 * inset);
  // Compared exactly, since an entry inside its bounds must not be recomputed.
  EXPECT_EQ(p[2], 0.5);
}

TEST(MakeMaskBounds, TakesTheFirstNpBoundsAndFreesEveryParameter) {
  // Ten entries are given but np is 3, so the zeros behind the first three must not reach the
  // result.
  const std::vector<double> lower{0.1, 0.2, 0.3, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<double> upper{10, 20, 30, 0, 0, 0, 0, 0, 0, 0};
  const MaskBounds b = make_mask_bounds(lower, upper, 3);
  EXPECT_EQ(b.pboundlo, (std::vector<double>{0.1, 0.2, 0.3}));
  EXPECT_EQ(b.pboundhi, (std::vector<double>{10, 20, 30}));
  EXPECT_EQ(b.pmask, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(b.maskidx, (std::vector<int>{0, 0, 0}));
  // Masked and unmasked add up to np. With each parameter free, the counts are 0 and 3.
  EXPECT_EQ(b.masked, 0);
  EXPECT_EQ(b.unmasked, 3);
}

}  // namespace
}  // namespace rivo
