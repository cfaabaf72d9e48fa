// Which of several models fitted to the same data the data support: the corrected-AIC ranking
// with Akaike weights, and the extra-sum-of-squares F test of a model against a more general
// one that contains it, with its p value from the F distribution.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rivo {

// One fitted model as the ranking sees it.
struct ModelScore {
  int model = 0;
  std::string name;  // the catalogue name, without trailing blanks
  int ndata = 0;
  int np = 0;
  double ssr = 0.0;
  double aicc = 0.0;
  // Why the fit cannot be compared with the others (it did not reach its optimum); empty when it
  // can.
  std::string not_comparable{};
};

// Whether a model's corrected AIC exists: more data points than parameters plus one, and a
// sum of squares that is a number.
[[nodiscard]] bool aicc_defined(const ModelScore& score);

// Whether a model takes part in the ranking's differences and weights: its corrected AIC exists
// and it is comparable.
[[nodiscard]] bool ranked(const ModelScore& score);

struct RankedModel {
  ModelScore score;
  int rank = 0;             // 1 = lowest AICc
  double delta_aicc = 0.0;  // AICc minus the lowest AICc
  double weight = 0.0;      // Akaike weight, the weights of one ranking sum to 1
};

// exp(-delta/2) normalised over all models; a delta that is infinite gets weight 0.
[[nodiscard]] std::vector<double> akaike_weights(std::span<const double> aicc);

// The models by ascending AICc (equal AICc keep their given order), with delta and weight; the
// models that are not ranked (see `ranked`) get neither and follow in their given order, so the
// weights are those of the ranked models among themselves.
[[nodiscard]] std::vector<RankedModel> rank_models(std::span<const ModelScore> scores);

// The extra-sum-of-squares test of `simpler` against `general`, which contains it:
// F = ((ssr1 - ssr2) / (df1 - df2)) / (ssr2 / df2) with df = ndata - np.
struct FTest {
  int simpler = 0;  // model numbers
  int general = 0;
  int df1 = 0;  // numerator degrees of freedom: the difference in parameters
  int df2 = 0;  // denominator degrees of freedom: ndata - np of the general model
  double f = 0.0;
  double p = 0.0;      // upper tail of F(df1, df2) at f
  bool valid = false;  // false when a degree of freedom is not positive (f and p are NaN)
  // false when either fit is not comparable (see ModelScore), or when the general model's sum of
  // squares is above the simpler one's: its fit did not reach the optimum of the model nested in
  // it, so F would be negative and mean nothing. `message` says which.
  bool comparable = true;
  std::string message{};
};

inline constexpr std::string_view not_comparable_text =
    "not comparable: the general model cannot reach the nested optimum within its bounds";

[[nodiscard]] FTest extra_sum_of_squares_test(const ModelScore& simpler, const ModelScore& general);

// I_x(a, b), the regularized incomplete beta function, for a, b > 0 and 0 <= x <= 1 (NaN
// outside), by the continued fraction of the side where it converges fast.
[[nodiscard]] double regularized_incomplete_beta(double a, double b, double x);

// P(F > f) for the F distribution with d1 and d2 degrees of freedom: 1 for f <= 0, 0 for
// f = +infinity.
[[nodiscard]] double f_distribution_upper_tail(double f, double d1, double d2);

// The f with P(F > f) = upper (0 < upper < 1) for d1 and d2 degrees of freedom: the upper tail
// above inverted by bisection until its bracket holds two neighbouring doubles, so the quantile
// has the precision of the tail itself. NaN for arguments outside those ranges.
[[nodiscard]] double f_distribution_upper_quantile(double upper, double d1, double d2);

// A p value as the F tests print it: F8.5, or E11.4 below 1e-4.
[[nodiscard]] std::string p_value_text(double p);

// The ranking table, then one line per F test. `title` heads the table.
void print_ranking(std::ostream& out, const std::string& title,
                   std::span<const RankedModel> ranking, std::span<const FTest> tests);

}  // namespace rivo
