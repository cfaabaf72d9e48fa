// The replicates test: where points share their X values, the scatter of their Y values about
// their own mean (the pure error) measures the noise without any model, and the rest of the fit's
// sum of squares (the lack of fit) is tested against it,
// F = (lack-of-fit SS / (groups - parameters)) / (pure-error SS / (points - groups)).
// The groups are the distinct X values (every X column the model reads); a weighted fit takes
// weighted sums about the weighted means, as its own sum of squares weights the residuals.
#pragma once

#include <limits>
#include <optional>
#include <ostream>

#include "fitting/fit_problem.hpp"

namespace rivo {

// Why the F ratio is not defined.
enum class LackOfFitGap {
  none,               // f and p are defined
  no_lack_of_fit_df,  // no more distinct X values than fitted parameters
  no_pure_error,      // the replicates agree exactly: the pure-error sum of squares is 0
};

struct LackOfFitTest {
  int groups = 0;      // distinct X values
  int replicated = 0;  // of them, those with more than one point
  double pure_error_ss = 0.0;
  int pure_error_df = 0;  // points - groups
  double lack_of_fit_ss = 0.0;
  int lack_of_fit_df = 0;  // groups - fitted parameters
  double f = std::numeric_limits<double>::quiet_NaN();
  double p = std::numeric_limits<double>::quiet_NaN();  // upper tail of F(lof df, pe df) at f
  LackOfFitGap gap = LackOfFitGap::none;
};

// The test of a fit whose sum of squares is `ssr` (in the problem's units, weighted when the
// problem is); nothing when no X value is replicated or an X value is not a finite number.
[[nodiscard]] std::optional<LackOfFitTest> lack_of_fit_test(const FitProblem& problem, double ssr);

// The block of the text report: a heading, the two sums of squares, and F with its p.
void print_lack_of_fit(std::ostream& out, const LackOfFitTest& test);

}  // namespace rivo
