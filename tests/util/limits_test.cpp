// The data-point rule every reader and fit shares: 1004 points are stored and fitted, a larger
// data set keeps its first 1004 points and is not fitted.
#include "util/limits.hpp"

#include <gtest/gtest.h>

#include <cstddef>

namespace rivo {
namespace {

TEST(DataPointLimit, TheFirst1004PointsAreStoredAndMoreAreNotFitted) {
  struct Case {
    int points;
    std::size_t stored;
    bool too_many;
  };
  for (const Case& c :
       {Case{-4, 0, false}, Case{0, 0, false}, Case{1, 1, false}, Case{1003, 1003, false},
        Case{1004, 1004, false}, Case{1005, 1004, true}, Case{200000, 1004, true}}) {
    EXPECT_EQ(stored_points(c.points), c.stored) << c.points;
    EXPECT_EQ(too_many_points(c.points), c.too_many) << c.points;
  }
}

}  // namespace
}  // namespace rivo
