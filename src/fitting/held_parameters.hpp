// Parameters held at values while the others are fitted: the problem less its held parameters,
// and the evaluator that puts their values back into every evaluation vector, so that the simplex
// and the Levenberg-Marquardt passes run unchanged on the smaller problem and each sweep is one
// sweep of the whole equation. The mask of the bounds (pmask 0) marks a parameter held for a fit;
// the profile holds one more parameter at a time on top of those.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "fitting/evaluator.hpp"
#include "fitting/fit_problem.hpp"
#include "fitting/levenberg_marquardt.hpp"
#include "util/limits.hpp"

namespace rivo {

// The problem less the parameters `held` marks (np entries): their entries of vars, start and
// the bounds are taken out, and every parameter left is free.
[[nodiscard]] FitProblem without_parameters(const FitProblem& problem,
                                            const std::vector<bool>& held);

// The parameters the problem's mask holds.
[[nodiscard]] std::vector<bool> masked_parameters(const FitProblem& problem);

// The whole problem's equation on a problem of fewer parameters: the held parameters' values are
// put back in their places in every evaluation vector.
class HeldEvaluator final : public ModelEvaluator {
 public:
  // `reduced` is the whole problem less the parameters `held` marks (one entry per parameter of
  // the whole problem), its equation the whole one; `values` holds the whole problem's
  // parameters, of which the held ones are used.
  HeldEvaluator(const FitProblem& reduced, const std::vector<bool>& held,
                std::span<const double> values);
  // Parameter k (0-based, in the whole problem's numbering) of the held ones at `value`.
  void hold_at(std::size_t k, double value) { whole_[k] = value; }
  [[nodiscard]] std::string take_printed() override { return full_.take_printed(); }

 private:
  // The reduced evaluation vector with the held values put back, and the way back for X slots.
  [[nodiscard]] std::span<double> whole(std::span<const double> vars);
  void x_slots_back(std::span<double> vars) const;

  double value_at(std::span<const double> vars) override;
  void sweep(std::span<double> vars, std::span<double> f,
             std::vector<std::string>* printed_at) override;
  double sweep_squares(std::span<double> vars, std::span<const double> y,
                       std::span<double> f) override;
  void sweep_central(std::span<double> vars, std::span<const double> plus,
                     std::span<const double> minus, const PerturbedBlock& take) override;

  ParserEvaluator full_;
  std::array<std::size_t, parameter_slots> free_{};  // the whole numbering of reduced parameter k
  std::size_t whole_np_ = 0;
  std::array<double, max_vars> whole_{};
};

// The iteration on the parameters the mask leaves free, the held ones keeping their values in
// vars: the passes run on the problem less the held parameters, and its final parameters, the
// simplex's best point and the bounds the last step met come back in the whole numbering. A
// problem that holds nothing is fitted as it is.
[[nodiscard]] FitResult fit_free_parameters(FitProblem& problem, ModelEvaluator& model);

}  // namespace rivo
