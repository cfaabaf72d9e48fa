// The continuation of a batch fit to its optimum: the mixed-inhibition example, on which the
// iteration stops short, reaches the same optimum in its own units and in other units, and
// --exact-method keeps the iteration's own end.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_json.hpp"
#include "batch/input_fit.hpp"
#include "support/scripted_console.hpp"
#include "support/text.hpp"

namespace rivo {
namespace {

using testing::TempDir;

[[nodiscard]] double times_ten_to(double v, int k) {
  double power = 1.0;
  for (int i = 0; i < std::abs(k); ++i) power *= 10.0;
  return k >= 0 ? v * power : v / power;
}

[[nodiscard]] std::string number_text(double v) {
  std::ostringstream out;
  out.precision(17);
  out << v;
  return out.str();
}

// The example with [S] x 10^kx, [I] x 10^ki and the rate x 10^ky; Km follows [S], Vmax the
// rate, Ki1 and Ki2 [I].
[[nodiscard]] std::string converted_mixed(int kx, int ki, int ky) {
  const std::vector<std::string> lines = testing::split_lines(
      testing::read_file(std::string(RIVO_EXAMPLES_DIR) + "/inhibition_mixed.dat"));
  const int k[] = {kx, ky, ki, ki};
  std::string out = lines.at(0) + "\n";
  for (std::size_t row = 1; row <= 3; ++row) {
    std::istringstream in(lines[row].substr(0, lines[row].find('!')));
    double v = 0.0;
    for (int j = 0; in >> v; ++j) out += (j > 0 ? " " : "") + number_text(times_ten_to(v, k[j]));
    out += "\n";
  }
  for (std::size_t row = 4; row < lines.size() && !lines[row].empty(); ++row) {
    std::istringstream in(lines[row]);
    double s = 0.0, i = 0.0, rate = 0.0;
    if (!(in >> s >> i >> rate)) break;
    out += number_text(times_ten_to(s, kx)) + " " + number_text(times_ten_to(i, ki)) + " " +
           number_text(times_ten_to(rate, ky)) + "\n";
  }
  return out;
}

[[nodiscard]] FileOutcome fit_text(const std::string& text, bool exact) {
  TempDir dir;
  std::ostringstream report, err;
  const std::filesystem::path file = dir.write("mixed.dat", text);
  BatchOptions options;
  options.exact_method = exact;
  return fit_file(file.string(), options, report, err);
}

TEST(Continuation, TheMixedInhibitionExampleReachesOneOptimumInEveryUnits) {
  const FileOutcome own = fit_text(converted_mixed(0, 0, 0), false);
  ASSERT_TRUE(own.fitted);
  ASSERT_TRUE(own.continuation.has_value());
  EXPECT_TRUE(own.continuation->reached);
  EXPECT_TRUE(own.judgement.verdict.optimum);
  // The continuation lowers the iteration's sum of squares.
  EXPECT_LT(own.run.fit.ssr, own.continuation->specified.ssr);

  const int kx = -3, ki = 3, ky = -6;
  const FileOutcome other = fit_text(converted_mixed(kx, ki, ky), false);
  ASSERT_TRUE(other.fitted);
  EXPECT_TRUE(other.judgement.verdict.optimum);
  const int k[] = {kx, ky, ki, ki};
  for (std::size_t j = 0; j < 4; ++j) {
    const double want = times_ten_to(own.run.problem.vars[j], k[j]);
    EXPECT_NEAR(other.run.problem.vars[j], want, 1e-6 * std::abs(want)) << "P" << j + 1;
    const double se = times_ten_to(own.run.uncertainty.se[j], k[j]);
    EXPECT_NEAR(other.run.uncertainty.se[j], se, 1e-4 * se) << "SE of P" << j + 1;
  }
  const double ssr = times_ten_to(own.run.fit.ssr, 2 * ky);
  EXPECT_NEAR(other.run.fit.ssr, ssr, 1e-9 * ssr);
}

TEST(Continuation, TheExactMethodKeepsTheIterationsEndAndTheJsonKeepsBoth) {
  const std::string text = converted_mixed(0, 0, 0);
  const FileOutcome exact = fit_text(text, true);
  const FileOutcome continued = fit_text(text, false);
  ASSERT_TRUE(exact.fitted);
  ASSERT_TRUE(continued.fitted);
  EXPECT_FALSE(exact.continuation.has_value());
  EXPECT_FALSE(exact.judgement.verdict.optimum);
  const nlohmann::ordered_json e = file_json(exact);
  EXPECT_FALSE(e.contains("continued"));
  EXPECT_FALSE(e.contains("specified_method"));
  const nlohmann::ordered_json c = file_json(continued);
  EXPECT_EQ(c["continued"], true);
  EXPECT_EQ(c["optimum"], true);
  // The iteration's own figures are kept, those of the document are the optimum's.
  for (std::size_t j = 0; j < 4; ++j) {
    EXPECT_EQ(c["specified_method"]["parameters"][j]["value"], e["parameters"][j]["value"]);
    EXPECT_EQ(c["specified_method"]["parameters"][j]["standard_error"],
              e["parameters"][j]["standard_error"]);
    EXPECT_EQ(c["parameters"][j]["value"].get<double>(), continued.run.problem.vars[j]);
  }
  EXPECT_EQ(c["specified_method"]["optimum"], false);
  EXPECT_EQ(c["specified_method"]["ssr"], e["statistics"]["ssr"]);
}

}  // namespace
}  // namespace rivo
