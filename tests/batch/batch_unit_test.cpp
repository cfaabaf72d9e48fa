// The batch tool's library part in-process: the comparison's start-value rule, the trust flags,
// the iteration's values in the JSON, the plot file names, and the refusal reasons.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_compare.hpp"
#include "batch/batch_json.hpp"
#include "batch/batch_support.hpp"
#include "batch/input_fit.hpp"
#include "batch/output_files.hpp"
#include "driver/fit_setup.hpp"
#include "fitting/evaluator.hpp"
#include "util/model_catalogue.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

using testing::read_file;
using testing::TempDir;

// Stands in for reading a data file: the counts and the name come from npar(model), the rest from
// the caller. `lo` and `hi` must be at least as long as `start`, as the loop indexes all three by
// the length of `start`. Slots past that length keep the defaults of ImportResult.
[[nodiscard]] ImportResult imported(int model, std::vector<double> start, std::vector<double> lo,
                                    std::vector<double> hi) {
  ImportResult r;
  const ModelInfo info = npar(model);
  r.model = model;
  r.modelname = info.modelname;
  r.np = info.np;
  r.nx = info.nx;
  r.nc = info.nc;
  // Must match the number of rows the last loop fills.
  r.ndata = 3;
  r.status = ImportStatus::imported;
  for (std::size_t j = 0; j < start.size(); ++j) {
    r.start[j] = start[j];
    r.lower[j] = lo[j];
    r.upper[j] = hi[j];
  }
  // Three rows: x1 runs 1, 2, 3 and y runs 0, 10, 20. The second column is 5 for a model with two
  // x columns and 0 for one that has none to read.
  for (std::size_t i = 0; i < 3; ++i) {
    r.x1[i] = 1.0 + static_cast<double>(i);
    r.x2[i] = info.nx == 2 ? 5.0 : 0.0;
    r.y[i] = 10.0 * static_cast<double>(i);
  }
  return r;
}

// Cuts a fixed-size slot array down to a vector, so that it can be compared with an expected list.
// `n` must lie within 0 ... parameter_slots.
[[nodiscard]] std::vector<double> first(const std::array<double, parameter_slots>& a, int n) {
  return std::vector<double>(a.begin(), a.begin() + n);
}

// The argument is the number of x columns, not a model number: models 1 and 2 share one column,
// models 3 to 6 share two. A count without models gives an empty list.
TEST(ModelFamily, OneOrTwoXColumns) {
  EXPECT_EQ(model_family(1), (std::vector<int>{1, 2}));
  EXPECT_EQ(model_family(2), (std::vector<int>{3, 4, 5, 6}));
  EXPECT_TRUE(model_family(3).empty());
}

// Each case takes a header as read from a file and asks for the header of another model with the
// same number of x columns. A parameter the file has no value for is filled by rule, and one the
// target model lacks is dropped.
TEST(HeaderForModel, StartValuesAndBoundsByTheDocumentedRule) {
  struct Case {
    const char* what;
    ImportResult file;
    int model;
    std::vector<double> start, lower, upper;
  };
  // In the first case the third entries (1, 0.1, 10) are in no file value: they belong to the
  // added exponent. The second case goes the other way, and the exponent 2.5 with its bounds 0.5
  // ... 4 disappears.
  const std::vector<Case> cases = {
      {"Michaelis-Menten to Hill: exponent 1 within 0.1 ... 10",
       imported(1, {0.1, 200}, {0.001, 1}, {10, 1000}),
       2,
       {0.1, 200, 1},
       {0.001, 1, 0.1},
       {10, 1000, 10}},
      {"Hill to Michaelis-Menten: P1 and P2",
       imported(2, {0.2, 150, 2.5}, {0.01, 2, 0.5}, {5, 900, 4}),
       1,
       {0.2, 150},
       {0.01, 2},
       {5, 900}},
      {"competitive to mixed: P4 a copy of P3",
       imported(3, {20, 20, 50}, {0.1, 0.2, 0.3}, {1e3, 2e3, 3e3}),
       6,
       {20, 20, 50, 50},
       {0.1, 0.2, 0.3, 0.3},
       {1e3, 2e3, 3e3, 3e3}},
      {"mixed to uncompetitive: P1 to P3",
       imported(6, {20, 21, 50, 70}, {0.1, 0.2, 0.3, 0.4}, {1e3, 2e3, 3e3, 4e3}),
       5,
       {20, 21, 50},
       {0.1, 0.2, 0.3},
       {1e3, 2e3, 3e3}},
      {"noncompetitive to competitive: all three",
       imported(4, {1, 2, 3}, {0.1, 0.2, 0.3}, {10, 20, 30}),
       3,
       {1, 2, 3},
       {0.1, 0.2, 0.3},
       {10, 20, 30}},
      {"the file's own model stays as it is",
       imported(2, {0.2, 150, 2.5}, {0.01, 2, 0.5}, {5, 900, 4}),
       2,
       {0.2, 150, 2.5},
       {0.01, 2, 0.5},
       {5, 900, 4}},
  };
  for (const Case& c : cases) {
    const ImportResult h = header_for_model(c.file, c.model);
    EXPECT_EQ(h.model, c.model) << c.what;
    EXPECT_EQ(h.np, npar(c.model).np) << c.what;
    EXPECT_EQ(h.nx, c.file.nx) << c.what;
    EXPECT_EQ(trimmed(h.modelname), trimmed(npar(c.model).modelname)) << c.what;
    EXPECT_EQ(h.status, ImportStatus::imported) << c.what;
    // The lists are cut at the result's own np, and vectors of different length are unequal, so a
    // wrong parameter count fails here too.
    EXPECT_EQ(first(h.start, h.np), c.start) << c.what;
    EXPECT_EQ(first(h.lower, h.np), c.lower) << c.what;
    EXPECT_EQ(first(h.upper, h.np), c.upper) << c.what;
    // Slots past np are cleared, the data are the file's.
    for (int j = h.np; j < parameter_slots; ++j) EXPECT_EQ(h.start[j], 0.0) << c.what;
    EXPECT_EQ(h.ndata, c.file.ndata);
    EXPECT_EQ(h.x1, c.file.x1);
    EXPECT_EQ(h.x2, c.file.x2);
    EXPECT_EQ(h.y, c.file.y);
  }
}

// A fit result made by hand: parameters with the given values, bounds and 95% half-widths, of
// 40 points unless the caller sets another count.
[[nodiscard]] FitRun hand_made(std::vector<double> p, std::vector<double> correlation,
                               bool aborted = false, std::vector<double> lo = {},
                               std::vector<double> hi = {}, std::vector<double> ci = {}) {
  // No solver runs here. What is not set below, such as the stop reason, the pass counts and the
  // clipped marks, keeps its default until a test assigns it.
  FitRun run;
  run.fitted = true;
  run.problem.ndata = 40;
  // Each column is as long as ndata, so code that walks the points finds an element for each. A
  // test that lowers ndata to 1, 2 or 3 leaves the columns at 40, which is still long enough.
  for (auto* column : {&run.problem.x1, &run.problem.x2, &run.problem.x3, &run.problem.y1,
                       &run.problem.ycalc, &run.fit.r}) {
    column->assign(40, 0.0);
  }
  // Set before the bounds are made, as make_mask_bounds is given this count.
  run.problem.layout.np = static_cast<int>(p.size());
  run.problem.vars = p;
  // An empty list means "not given". The default bounds 0.1 ... 10.1 leave the values 1, 2 and 3
  // used by the tests well inside, and a half-width of 0 shrinks the interval to the value itself,
  // so neither raises a bound flag by accident.
  if (lo.empty()) lo.assign(p.size(), 0.1);
  if (hi.empty()) hi.assign(p.size(), 10.1);
  if (ci.empty()) ci.assign(p.size(), 0.0);
  run.problem.bounds = make_mask_bounds(lo, hi, run.problem.layout.np);
  // Standard errors and half-widths get the same numbers. A test that must tell them apart in the
  // output overwrites both, as the JSON tests do with 0.1, 0.2 and 0.3, 0.4.
  run.uncertainty.se = ci;
  run.uncertainty.ci = ci;
  // The matrix is np by np, row after row. It is empty for the inversion abort.
  run.uncertainty.correlation = std::move(correlation);
  run.uncertainty.aborted = aborted;
  return run;
}

// The header such a fit started from: its own values as start values, its bounds.
[[nodiscard]] ImportResult setup_of(const FitRun& run) {
  // Only the count, the start values and the bounds are filled, the part of the header that the
  // flag tests vary. As the start values are the fitted ones, a fit whose bounds are swapped also
  // starts outside them: 0.1 is below a lower bound of 10.
  ImportResult h;
  h.np = run.problem.layout.np;
  for (int j = 0; j < h.np; ++j) {
    const auto k = static_cast<std::size_t>(j);
    h.start[k] = run.problem.vars[k];
    h.lower[k] = run.problem.bounds.pboundlo[k];
    h.upper[k] = run.problem.bounds.pboundhi[k];
  }
  return h;
}

// What a flag must show: its kind by name, the parameters it concerns counted from 1, and the side
// of the bound, which is empty for kinds that have no side.
struct ExpectedFlag {
  std::string kind;
  std::vector<int> parameters;
  std::string bound;
};

// Each case lists all the flags it must raise, in order, so a flag too many fails as surely as a
// missing one. The cases without flags sit just on the harmless side of a limit.
TEST(TrustFlags, EachFlagOnItsSmallestFixture) {
  // Off-diagonal zeros, so no pair counts as ill determined. In the three-parameter case the limit
  // applies to the magnitude and is strict: -0.995 between P1 and P3 is flagged, while exactly
  // 0.99 between P2 and P3 is not.
  const std::vector<double> identity2{1, 0, 0, 1};
  struct Case {
    const char* what;
    FitRun run;
    std::vector<double> start;  // empty: the fit's own values
    Verdict verdict;
    std::vector<ExpectedFlag> expected;
  };
  // The value 0.05 is far from the lower bound 0.001 and its half-width is 0, so the flag expected
  // for this run can come only from the clipped mark set below.
  FitRun clipped = hand_made({0.05, 200}, identity2, false, {0.001, 1}, {10, 1000});
  // Two free parameters fitted to one, two and three points.
  const auto of_points = [&](int ndata) {
    // With two free parameters, 1, 2 and 3 points leave -1, 0 and 1 degrees of freedom. Only the
    // last is enough, so the flag covers zero as well as negative counts.
    FitRun run = hand_made({0.05, 200}, identity2, false, {0.001, 1}, {10, 1000});
    run.problem.ndata = ndata;
    return run;
  };
  clipped.fit.clipped = {BoundHit::lower, BoundHit::none};
  // For the interval cases, 0.064 with half-width 0.017 spans 0.047 ... 0.081 and stays clear of
  // 0.001, while 0.05 with half-width 0.06 reaches down to -0.01 and so takes in the lower bound.
  // For the bound itself, a relative distance of 5e-10 still counts as on it and 1e-8 does not.
  const std::vector<Case> cases = {
      {"Km 0.064 within 0.001 ... 10 is no bound",
       hand_made({0.064, 212.68}, identity2, false, {0.001, 1}, {10, 1000}, {0.017, 15.0}),
       {},
       {true, 1e-10},
       {}},
      {"exactly on the upper bound",
       hand_made({0.5, 1000}, identity2, false, {0.001, 1}, {10, 1000}),
       {},
       {true, 0.0},
       {{"at_bound", {2}, "upper"}}},
      {"within 1e-9 relative of the lower bound",
       hand_made({0.001 * (1 + 5e-10), 200}, identity2, false, {0.001, 1}, {10, 1000}),
       {},
       {true, 0.0},
       {{"at_bound", {1}, "lower"}}},
      {"1e-8 relative away is not on it",
       hand_made({0.001 * (1 + 1e-8), 200}, identity2, false, {0.001, 1}, {10, 1000}),
       {},
       {true, 0.0},
       {}},
      {"the last step was cut short by the lower bound",
       clipped,
       {},
       {true, 0.0},
       {{"at_bound", {1}, "lower"}}},
      {"a bound inside the 95% interval",
       hand_made({0.05, 200}, identity2, false, {0.001, 1}, {10, 1000}, {0.06, 1.0}),
       {},
       {true, 0.0},
       {{"bound_in_interval", {1}, "lower"}}},
      {"swapped bounds",
       hand_made({0.1, 200}, identity2, false, {10, 1}, {0.001, 1000}),
       {},
       {true, 0.0},
       {{"inverted_bounds", {1}, ""}, {"start_outside_bounds", {1}, ""}}},
      {"a start value outside its bounds",
       hand_made({0.1, 200}, identity2, false, {0.001, 1}, {10, 1000}),
       {20, 200},
       {true, 0.0},
       {{"start_outside_bounds", {1}, ""}}},
      {"correlation beyond 0.99",
       hand_made({1.0, 2.0, 3.0}, {1, 0.5, -0.995, 0.5, 1, 0.99, -0.995, 0.99, 1}),
       {},
       {true, 0.0},
       {{"ill_determined", {1, 3}, ""}}},
      {"the inversion abort",
       hand_made({1.0, 2.0}, {}, true),
       {},
       {true, 0.0},
       {{"matrix_inversion_abort", {}, ""}}},
      {"one point, two parameters",
       of_points(1),
       {},
       {true, 0.0},
       {{"no_degrees_of_freedom", {}, ""}}},
      {"two points, two parameters",
       of_points(2),
       {},
       {true, 0.0},
       {{"no_degrees_of_freedom", {}, ""}}},
      {"three points leave one degree of freedom", of_points(3), {}, {true, 0.0}, {}},
      {"the first-order test failed",
       hand_made({1.0, 2.0}, identity2),
       {},
       {false, 0.3},
       {{"not_at_optimum", {}, ""}}},
  };
  for (const Case& c : cases) {
    ImportResult setup = setup_of(c.run);
    // Given start values replace the fitted ones in the header only. In the case of 20 against an
    // upper bound of 10, the fitted 0.1 stays within its bounds, so the start value alone raises
    // the flag.
    for (std::size_t j = 0; j < c.start.size(); ++j) setup.start[j] = c.start[j];
    const std::vector<TrustFlag> flags = trust_flags(c.run, setup, c.verdict);
    // Stops the test on a length mismatch, as the loop below indexes both lists together.
    ASSERT_EQ(flags.size(), c.expected.size()) << c.what;
    for (std::size_t k = 0; k < flags.size(); ++k) {
      EXPECT_EQ(trust_kind_name(flags[k].kind), c.expected[k].kind) << c.what;
      EXPECT_EQ(flags[k].parameters, c.expected[k].parameters) << c.what;
      EXPECT_EQ(flags[k].bound, c.expected[k].bound) << c.what;
      EXPECT_FALSE(flags[k].message().empty());
    }
  }
}

// The measure is the largest |g| / (norm * rnorm) over the tested parameters. In the second case
// 1e-7 * 3e4 = 3e-3 is divided by 3e2 * 1e2 = 3e4, which gives 1e-7 again, so a change of units
// cancels out.
TEST(FirstOrderTest, CosineAgainstTheScaleFreeLimit) {
  struct Case {
    const char* what;
    std::vector<double> g, norm;
    double rnorm;
    // A true entry leaves that parameter out. In the case with a bound, the first cosine of 0.5
    // would fail the test by far, but only the second, 1e-9, counts.
    std::vector<bool> skip;
    bool optimum;
    double optimality;  // NaN: not a number
  };
  const double nan = std::nan("");
  // The exact fit has a zero residual norm, so the quotient would be 0 / 0; it must come out as
  // optimality 0 and pass. A gradient that is not a number must fail, although it compares as not
  // greater than any limit.
  const std::vector<Case> cases = {
      {"cosines 1e-7 and 5e-7", {1e-7, -5e-7}, {1.0, 1.0}, 1.0, {false, false}, true, 5e-7},
      {"units do not matter",
       {1e-7 * 3e4, -5e-7 * 2e4},
       {3e2, 2e2},
       1e2,
       {false, false},
       true,
       5e-7},
      {"one cosine 2e-6", {2e-6, 0.0}, {1.0, 1.0}, 1.0, {false, false}, false, 2e-6},
      {"a parameter at a bound is not tested",
       {0.5, 1e-9},
       {1.0, 1.0},
       1.0,
       {true, false},
       true,
       1e-9},
      {"an exact fit", {0.0, 0.0}, {1.0, 1.0}, 0.0, {false, false}, true, 0.0},
      {"a gradient that is not a number", {nan, 0.0}, {1.0, 1.0}, 1.0, {false, false}, false, nan},
  };
  for (const Case& c : cases) {
    const Verdict v = first_order_test(c.g, c.norm, c.rnorm, c.skip);
    EXPECT_EQ(v.optimum, c.optimum) << c.what;
    // NaN is unequal to itself, so it needs its own check. For the others the tolerance is
    // relative, and at an expected 0 it becomes 0 and asks for an exact match.
    if (std::isnan(c.optimality)) {
      EXPECT_TRUE(std::isnan(v.optimality)) << c.what;
    } else {
      EXPECT_NEAR(v.optimality, c.optimality, 1e-12 * c.optimality) << c.what;
    }
  }
}

// Why the iteration stopped and whether it ended at an optimum are separate answers: this fit
// stops on the damping limit, not on convergence, and still passes the first-order test without
// any flag.
TEST(FirstOrderVerdict, PuromycinEndsAtTheDampingCeilingAtTheOptimum) {
  TempDir dir;
  dir.write("p.dat", read_file(RIVO_EXAMPLES_DIR "/puromycin.dat"));
  std::ostringstream text, err;
  const FileOutcome o = fit_file((dir.path() / "p.dat").string(), false, text, err);
  ASSERT_TRUE(o.fitted) << err.str();
  EXPECT_EQ(o.run.fit.stop, FitStop::lambda_too_large);
  EXPECT_TRUE(o.judgement.verdict.optimum);
  EXPECT_LT(o.judgement.verdict.optimality, optimality_tolerance);
  EXPECT_TRUE(o.judgement.flags.empty());
  EXPECT_NE(text.str().find(" Verdict: at the optimum"), std::string::npos);
  EXPECT_NE(text.str().find(" Trust flags: none"), std::string::npos);
  // Moved off the optimum by hand, each parameter alone, by 1% and by 1e-4 relative.
  for (std::size_t j = 0; j < 2; ++j) {
    for (const double factor : {1.01, 1.0001}) {
      // A fresh copy for each move, so that the moves do not add up. Only the parameter value
      // changes and nothing is refitted, so the verdict must follow from the values now in the
      // problem and not from a result kept from the fit.
      FitRun moved = o.run;
      moved.problem.vars[j] *= factor;
      const Verdict v = first_order_verdict(moved);
      EXPECT_FALSE(v.optimum) << j << " " << factor;
      EXPECT_GT(v.optimality, optimality_tolerance);
    }
  }
}

// The end message tells only convergence from everything else, so three early stops share "Maximum
// iterations reached" with the true limit. The end reason and the stop message are what tell them
// apart.
TEST(IterationJson, EachWayOutWithTheLogsMessages) {
  struct Case {
    FitStop stop;
    const char* reason;
    const char* stop_message;  // nullptr: the log prints none
    const char* end_message;
  };
  const std::vector<Case> cases = {
      {FitStop::converged, "converged", nullptr, "Convergence achieved!"},
      {FitStop::no_sensitive, "no_sensitive_parameters", "No sensitive parameters, stopping",
       "Maximum iterations reached"},
      {FitStop::singular_at_limit, "singular_at_lambda_limit",
       "Singular system at lambda limit, stopping", "Maximum iterations reached"},
      {FitStop::lambda_too_large, "lambda_too_large", "Lambda too large, stopping",
       "Maximum iterations reached"},
      {FitStop::max_iterations, "max_iterations", nullptr, "Maximum iterations reached"},
  };
  for (const Case& c : cases) {
    FileOutcome o;
    o.name = "a.dat";
    o.fitted = true;
    o.run = hand_made({1.0, 2.0}, {1, 0, 0, 1});
    o.run.uncertainty.se = {0.1, 0.2};
    o.run.uncertainty.ci = {0.3, 0.4};
    o.run.fit.stop = c.stop;
    // At the limit the counter stands one past the last pass, so 1001 must be reported as 1000
    // passes. For the other ways out the counter is the number of passes, here 7.
    o.run.fit.iter = c.stop == FitStop::max_iterations ? 1001 : 7;
    // Differs from the counter on purpose: "iterations" is taken from the last logged pass and
    // "passes" from the counter, and equal numbers would hide a mix-up.
    o.run.fit.logged_pass = 5;
    // The entry is copied out of the temporary document, so it outlives that document.
    const nlohmann::ordered_json it = file_json(o)["iteration"];
    EXPECT_EQ(it["end_reason"], c.reason);
    if (c.stop_message == nullptr) {
      EXPECT_TRUE(it["stop_message"].is_null()) << c.reason;
    } else {
      EXPECT_EQ(it["stop_message"], c.stop_message);
    }
    EXPECT_EQ(it["end_message"], c.end_message);
    EXPECT_EQ(it["iterations"], 5);
    EXPECT_EQ(it["passes"], c.stop == FitStop::max_iterations ? 1000 : 7) << c.reason;
  }
}

// Three forms of one JSON entry: the exponents alone, the reason alone when nothing could be
// rescaled, and the exponents with the parameters' units.
TEST(RescaledJson, ThePowersOfTwoOrTheReasonForAnEquationOfUnknownUnits) {
  FileOutcome o;
  o.name = "a.dat";
  o.fitted = true;
  o.run = hand_made({1.0, 2.0}, {1, 0, 0, 1});
  o.run.uncertainty.se = {0.1, 0.2};
  o.run.uncertainty.ci = {0.3, 0.4};
  // The exponents of x1, x2 and y in that order; 20 stands for a factor of 2^20 and -3 for 2^-3 =
  // 0.125.
  o.run.scale = UnitScale{20, -3, 22};
  EXPECT_EQ(file_json(o)["rescaled"], (nlohmann::ordered_json{{"x1", 20}, {"x2", -3}, {"y", 22}}));
  // Resets the exponents, so that only the reason set below is left to report.
  o.run.scale = UnitScale{};
  o.run.problem.equation = "P1*X1/(P2+X1)";
  o.run.scale.reason = "the equation does not decide the unit of P1";
  EXPECT_EQ(file_json(o)["rescaled"],
            (nlohmann::ordered_json{{"reason", "the equation does not decide the unit of P1"}}));
  // An equation of known units: the powers of two and each parameter's unit by its name.
  o.run.scale = UnitScale{20, 0, 22};
  // In P1*X1/(P2+X1), P1 carries the unit of Y and P2 that of X1, so their exponents repeat those
  // of y (22) and x1 (20). These lists are set after the scale is assigned, as that assignment
  // replaces the whole object, the earlier reason included.
  o.run.scale.parameters = {22, 20};
  o.run.scale.units = {"Y", "X1"};
  EXPECT_EQ(file_json(o)["rescaled"],
            (nlohmann::ordered_json{
                {"x1", 20}, {"x2", 0}, {"y", 22}, {"units", {{"P1", "Y"}, {"P2", "X1"}}}}));
}

// The general model at the start the comparison gives it from a nested model's optimum, by the
// catalogue's own equations through the parser: model 4 is model 6 with Ki1 = Ki2 and model 1
// is model 2 with n = 1 (equal to rounding); models 3 and 5 are model 6 with the other constant
// at its upper bound, which is the nested model in the limit of an infinite bound (checked with
// a bound of 1e12, so to about 1e-10 relative).
[[nodiscard]] double catalogue_value(int model, std::span<const double> p, double x1, double x2) {
  // The values are laid out as the parameters, then the x values, then the constant, which is the
  // order the VarsLayout counts describe. Only the first np entries of `p` are taken, so a whole
  // slot array may be passed as well as a list of exact length.
  const ModelEntry& e = model_entry(model);
  std::vector<double> vars(p.begin(), p.begin() + e.np);
  vars.push_back(x1);
  // A model with one x column gets no second value; adding it would shift the constant out of its
  // place.
  if (e.nx == 2) vars.push_back(x2);
  vars.push_back(1.0);  // C1
  ParserEvaluator f(prepared_equation(funchar(model)), VarsLayout{e.np, e.nx, e.nc});
  return f.value(vars);
}

// Evaluates both models at the same points, the nested one at its optimum and the general one at
// the start values derived from it. Equal values mean that the general fit starts from the sum of
// squares the nested fit ended with.
TEST(NestedStart, TheGeneralModelThereIsTheNestedModel) {
  struct Case {
    NestedPair pair;
    std::vector<double> optimum;
    double upper;  // the general model's upper bounds
    double tolerance;
  };
  // The bound of 1e12 makes the limit good enough for the tolerance: the largest x2 tried, 60,
  // divided by it is 6e-11, well below the 1e-9 allowed.
  const std::vector<Case> cases = {
      {{1, 2}, {0.064, 212.7}, 10.0, 1e-14},
      {{4, 6}, {20.0, 21.0, 50.0}, 1e3, 1e-14},
      {{3, 6}, {20.0, 21.0, 50.0}, 1e12, 1e-9},
      {{5, 6}, {20.0, 21.0, 50.0}, 1e12, 1e-9},
  };
  for (const Case& c : cases) {
    // One start value, lower bound and upper bound for each parameter of the general model. The
    // upper bound matters for models 3 and 5, whose missing constant is placed on it.
    const ImportResult general = imported(
        c.pair.general, std::vector<double>(static_cast<std::size_t>(npar(c.pair.general).np), 1.0),
        std::vector<double>(static_cast<std::size_t>(npar(c.pair.general).np), 0.0),
        std::vector<double>(static_cast<std::size_t>(npar(c.pair.general).np), c.upper));
    const std::array<double, parameter_slots> start = nested_start(c.pair, c.optimum, general);
    // The points lie both below and above the fitted constants, and x2 = 0 covers the rows without
    // inhibitor. For the pair with one x column the inner loop repeats the same comparison.
    for (const double x1 : {0.02, 1.0, 5.0, 80.0}) {
      for (const double x2 : {0.0, 10.0, 60.0}) {
        const double nested = catalogue_value(c.pair.simpler, c.optimum, x1, x2);
        const double at_start = catalogue_value(c.pair.general, start, x1, x2);
        EXPECT_NEAR(at_start, nested, c.tolerance * std::abs(nested))
            << c.pair.simpler << " in " << c.pair.general << " at " << x1 << ", " << x2;
      }
    }
  }
}

// `taken` carries the names already given out from one call to the next. Two data files with the
// stem "a" in different folders would otherwise write to the same plot; the second becomes
// "plot-a-2". Clearing the list starts a new, independent run.
TEST(SvgPathFor, OneFileKeepsTheNameSeveralGetTheirStems) {
  std::vector<std::filesystem::path> taken;
  EXPECT_EQ(svg_path_for("out/plot.svg", "data/a.dat", 1, taken), "out/plot.svg");
  taken.clear();
  EXPECT_EQ(svg_path_for("out/plot.svg", "data/a.dat", 3, taken), "out/plot-a.svg");
  EXPECT_EQ(svg_path_for("out/plot.svg", "other/a.dat", 3, taken), "out/plot-a-2.svg");
  EXPECT_EQ(svg_path_for("out/plot.svg", "b.txt", 3, taken), "out/plot-b.svg");
  taken.clear();
  // A plot name without an extension gets ".svg" after the stem.
  EXPECT_EQ(svg_path_for("plot", "a.dat", 2, taken), "plot-a.svg");
}

// ---- Refusals in-process ---------------------------------------------------------------------

struct RefusalCase {
  // Serves as the file name and, up to the dot, as the name of the test, so that part must be
  // unique among the cases.
  const char* name;
  const char* content;  // nullptr: the file does not exist
  const char* kind;     // the reason's kind
  const char* message;  // part of its message
};

class FitFileRefuses : public ::testing::TestWithParam<RefusalCase> {};

// One refusal must read the same in three places: the returned value, the line on the error stream
// and the JSON entry. The kind is compared whole and the message in part, as the cases give only a
// piece of it.
TEST_P(FitFileRefuses, WithTheImportsReasonAsAValue) {
  const RefusalCase c = GetParam();
  TempDir dir;
  // A null content writes nothing, so the path names no file. An empty string is a different case:
  // the file is there but holds no values.
  if (c.content != nullptr) dir.write(c.name, c.content);
  std::ostringstream text, err;
  const FileOutcome o = fit_file((dir.path() / c.name).string(), false, text, err);
  EXPECT_FALSE(o.fitted);
  // Ends the test here when there is no refusal, as the lines below dereference it.
  ASSERT_TRUE(o.refusal.has_value());
  EXPECT_EQ(refusal_kind_name(*o.refusal), c.kind);
  EXPECT_NE(o.refusal->message.find(c.message), std::string::npos) << o.refusal->message;
  EXPECT_NE(err.str().find("rivolantrex-batch: " + (dir.path() / c.name).string() + ": " +
                           o.refusal->message),
            std::string::npos)
      << err.str();
  // The path lines show the file's own directory, whatever the working directory.
  EXPECT_NE(text.str().find(" DATA FILE PATH NAME: " + (dir.path() / c.name).string()),
            std::string::npos)
      << text.str();
  const nlohmann::ordered_json j = file_json(o);
  EXPECT_EQ(j["status"], "refused");
  EXPECT_EQ(j["reason"]["kind"], c.kind);
  EXPECT_EQ(j["reason"]["message"], o.refusal->message);
}

// Each text breaks one rule of the format. In "fields.dat" the comma does not separate values, so
// "0.1,200" counts as one value where model 1 needs two. In "short.dat" the only row has two
// numbers, but model 3 needs two x values and a y.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitFileRefuses,
    ::testing::Values(
        RefusalCase{"missing.dat", nullptr, "no_such_file", "no such file"},
        RefusalCase{"bad.dat", "1\n0.1 200\n0.001 1\n10 1000\n0.5 abc\n", "bad_value",
                    "bad value \"abc\" in line 5, item 2"},
        RefusalCase{"norows.dat", "1\n0.1 200\n0.001 1\n10 1000\n\n", "no_data_rows",
                    "no data rows"},
        RefusalCase{"model.dat", "9\n0.1 200\n0.001 1\n10 1000\n1 2\n", "model_out_of_range",
                    "model number 9 is not one of 1 to 6"},
        RefusalCase{"short.dat", "3\n1 2 3\n0 0 0\n9 9 9\n1 2\n", "ends_early",
                    "ends before all its"},
        RefusalCase{"fields.dat", "1\n0.1,200\n0.001 1\n10 1000\n1 2\n", "parameter_count_mismatch",
                    "model 1 has 2 parameters, but the start-value line holds 1 values"},
        RefusalCase{"blank.dat", "", "empty_file", "holds no values"}),
    [](const auto& param_info) {
      // GoogleTest allows only letters, digits and underscores in a parameter's name, so the
      // extension is cut off: "missing.dat" becomes "missing".
      std::string n = param_info.param.name;
      return n.substr(0, n.find('.'));
    });

// A folder does exist, so the reason must be that it cannot be opened and not that there is no
// such file.
TEST(FitFile, AFolderIsRefusedAsUnreadable) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "folder.dat");
  std::ostringstream text, err;
  const FileOutcome o = fit_file((dir.path() / "folder.dat").string(), false, text, err);
  ASSERT_TRUE(o.refusal.has_value());
  EXPECT_EQ(refusal_kind_name(*o.refusal), "cannot_open");
  // The interactive run's lines: the open failure, then the model number error.
  EXPECT_NE(text.str().find("FILE_COLUMN_COUNT - Fatal error #5!"), std::string::npos);
  EXPECT_NE(text.str().find("Data file model number error!"), std::string::npos);
}

// Here the comparison is switched on by the `true` argument, and the test checks that it adds fits
// without disturbing the report of the file's own fit.
TEST(FitFile, FitsAndComparesAFileGivenByAnyPath) {
  TempDir dir;
  dir.write("p.dat", read_file(RIVO_EXAMPLES_DIR "/puromycin.dat"));
  std::ostringstream text, err;
  const FileOutcome o = fit_file((dir.path() / "p.dat").string(), true, text, err);
  ASSERT_TRUE(o.fitted) << err.str();
  EXPECT_TRUE(err.str().empty()) << err.str();
  EXPECT_EQ(o.run.problem.ndata, 12);
  ASSERT_TRUE(o.comparison.has_value());
  // Two fits, one for each model of the family; the length is asserted before the first entry is
  // used.
  ASSERT_EQ(o.comparison->fits.size(), 2u);
  // The file's own model is the fit that was reported, not a second one.
  EXPECT_EQ(o.comparison->fits[0].run.statistics.ssr, o.run.statistics.ssr);
  EXPECT_EQ(o.comparison->fits[0].run.fit.logged_pass, o.run.fit.logged_pass);
  EXPECT_GE(o.run.fit.logged_pass, 2);
  // The comparison fits print nothing: only one report is on the text stream.
  const std::string t = text.str();
  // The first and the last position of the heading agree when it is printed once; a second report
  // would move the last one.
  EXPECT_EQ(t.find("Statistics:"), t.rfind("Statistics:"));
  EXPECT_NE(t.find("Model comparison of " + (dir.path() / "p.dat").string()), std::string::npos);
}

// The document is streamed: an opening, the entries one at a time, then the closing, in that
// order. The pieces are valid JSON only when put together.
TEST(BatchJsonDocument, ProgramVersionAndFilesInOrderWrittenEntryByEntry) {
  std::ostringstream out;
  begin_document(out);
  for (const char* name : {"a.dat", "b.dat"}) {
    FileOutcome o;
    o.name = name;
    o.refusal = Refusal{Refusal::Kind::not_a_file_name, {}, std::string("x ") + name};
    // The last argument marks the first entry, which needs no separating comma before it.
    write_entry(out, file_json(o), o.name == "a.dat");
    // Each entry is out before the next file is fitted.
    EXPECT_NE(out.str().find(name), std::string::npos);
  }
  end_document(out);
  // Parsing throws on malformed text, so a missing comma or bracket fails the test at this line.
  const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(out.str());
  EXPECT_EQ(doc["program"], "rivolantrex-batch");
  EXPECT_EQ(doc["version"], RIVO_PROJECT_VERSION);
  ASSERT_EQ(doc["files"].size(), 2u);
  EXPECT_EQ(doc["files"][0]["file"], "a.dat");
  EXPECT_EQ(doc["files"][1]["reason"]["message"], "x b.dat");
  // Laid out as one dump of the whole document would be.
  EXPECT_EQ(out.str(), doc.dump(2) + "\n");
  std::ostringstream none;
  begin_document(none);
  end_document(none);
  // Without entries the opening and the closing must still join to a valid document with an empty
  // list of files.
  EXPECT_TRUE(nlohmann::ordered_json::parse(none.str())["files"].empty());
}

}  // namespace
}  // namespace rivo
