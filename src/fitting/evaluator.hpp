// The one way the program evaluates its model: the values of a sweep over a fit's data points,
// their sum of squares against Y, and the two perturbed sides of a Jacobian's central differences;
// besides, the model at a single evaluation vector. ParserEvaluator evaluates the equation
// through the parser and chooses among its fused, blocked and point-by-point forms; a model
// written in C++ (the benchmark's, the tests') is a FormulaEvaluator. The residuals, the simplex,
// the iteration, the uncertainty, the statistics, the profile, the verdict and the plot all
// evaluate through a ModelEvaluator and nothing else, so a hand-written model runs every line of
// the program's code but the evaluation itself.
//
// What every evaluator keeps to:
//  1. Bit identity. A sweep's values are, bit for bit, those of the parser's point-by-point
//     evaluation (ModelFunction::func at each point in turn), whichever form computes them. A sum
//     of squares is summed from 0 in point order, one term (y - f)^2 at a time.
//  2. The rebuild protocol. Every sweep starts with a rebuild of the parser from the equation, as
//     the point-by-point evaluation rebuilt it at a sweep's first point: one rebuild for a sweep's
//     values or their sum of squares, two per perturbed parameter for the central differences
//     (at the first point of each side), one for a value at a single vector. A sweep of no points
//     neither rebuilds nor evaluates.
//  3. What a rebuild prints. Every rebuild prints the parser's construction lines (its warning
//     and failure lines) again, also when the parser it makes is the one it had. The fused and
//     blocked forms print nothing while they evaluate; the point-by-point form prints each
//     evaluation's warnings after that point's rebuild, as the point-by-point calls did. All of it
//     is kept in order until take_printed(): an evaluator writes to no stream.
//  4. Fixed columns. An evaluator evaluates the data it was made with, whose X columns keep their
//     values and their places while it lives: its first sweep compares the columns with the copies
//     its tables of distinct values were made from, and the later sweeps trust them.
//  5. Fatal stops. Only an equation with an unreadable number text stops the program, and it
//     stops at every evaluation (each runs the whole step list, in order), so at the first one: the
//     set-up's trial evaluation. A fit whose trial evaluation passed is never stopped later.
//  6. One virtual call per sweep, never one per point: the point loops are inside the evaluators.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "feq_parser/square_sum.hpp"
#include "fitting/fit_problem.hpp"
#include "util/limits.hpp"

namespace rivo {

// The central differences' values, handed on block by block: `take(k, first, fplus, fminus)`
// receives parameter k's values with that parameter at its plus side and at its minus side, for
// points first, first + 1, ...; each parameter's blocks come in point order.
using PerturbedBlock =
    std::function<void(std::size_t k, std::size_t first, std::span<const double> fplus,
                       std::span<const double> fminus)>;

class ModelEvaluator {
 public:
  virtual ~ModelEvaluator() = default;
  ModelEvaluator(const ModelEvaluator&) = delete;
  ModelEvaluator& operator=(const ModelEvaluator&) = delete;

  // The evaluation vector's counts: every vars handed in holds at least layout().total() values,
  // the parameters, the X slots and the constants.
  [[nodiscard]] const VarsLayout& layout() const { return layout_; }
  // The data points a sweep runs over.
  [[nodiscard]] std::size_t points() const { return points_; }
  // Whether these are the problem's data: its point count and its X columns, at their places.
  [[nodiscard]] bool evaluates(const FitProblem& problem) const;

  // The model at vars as it stands (its X slots included), after a rebuild.
  [[nodiscard]] double value(std::span<const double> vars);

  // f[i] = the model at vars with the X values of point i, for every point (f holds points()
  // values). The X slots of vars hold the last point's values on return. With `printed_at`, what
  // each point's evaluation printed is kept apart, one text per point (left empty when no point
  // printed anything), and the evaluator keeps only what came before the first point.
  void values(std::span<double> vars, std::span<double> f,
              std::vector<std::string>* printed_at = nullptr);

  // The values of `values`, returning the sum of (y[i] - f[i])^2 from 0 in point order.
  [[nodiscard]] double squares(std::span<double> vars, std::span<const double> y,
                               std::span<double> f);

  // The values of every point with parameter k (0-based) at plus[k] and then at minus[k], for
  // each parameter in turn, handed to `take`. vars' parameters are as given on return, its X
  // slots hold the last point's values.
  void central(std::span<double> vars, std::span<const double> plus, std::span<const double> minus,
               const PerturbedBlock& take);

  // What the evaluations printed since the last call, in order (see rule 3).
  [[nodiscard]] virtual std::string take_printed() = 0;

 protected:
  // An evaluator of `layout` on the points of `data` (none without data: values at single
  // vectors only). The data's X columns must outlive the evaluator (rule 4).
  ModelEvaluator(const VarsLayout& layout, const FitProblem* data);

  // The first nx X columns of the data, as the sweeps read them.
  [[nodiscard]] std::span<const std::span<const double>> x_columns() const {
    return {columns_.data(), static_cast<std::size_t>(layout_.nx)};
  }
  // The X values of point i into their slots of vars.
  void set_point(std::span<double> vars, std::size_t i) const {
    const auto base = static_cast<std::size_t>(layout_.np);
    for (std::size_t k = 0; k < static_cast<std::size_t>(layout_.nx); ++k) {
      vars[base + k] = columns_[k][i];
    }
  }

 private:
  // The sweeps proper: the checks are made and there is at least one point.
  virtual double value_at(std::span<const double> vars) = 0;
  virtual void sweep(std::span<double> vars, std::span<double> f,
                     std::vector<std::string>* printed_at) = 0;
  virtual double sweep_squares(std::span<double> vars, std::span<const double> y,
                               std::span<double> f) = 0;
  virtual void sweep_central(std::span<double> vars, std::span<const double> plus,
                             std::span<const double> minus, const PerturbedBlock& take) = 0;

  VarsLayout layout_;
  std::size_t points_ = 0;
  std::array<std::span<const double>, max_x_columns> columns_{};
};

// Throws std::logic_error unless `model` evaluates the problem's data: a sweep through another
// data set's evaluator would give another problem's values.
void require_evaluates(const ModelEvaluator& model, const FitProblem& problem);

struct ParserEngine;
class EnginePool;

// While one lives, the parser evaluators that go on its thread leave their parsers to the ones
// made after them there (see ParserEvaluator); without one each evaluator builds its own. A
// worker thread keeps one for its life, so the parsers go with it, at the end of the thread's
// function, and never with the thread's own storage at its exit, whose order of destruction not
// every platform keeps.
class ParserReuse {
 public:
  ParserReuse();
  ~ParserReuse();
  ParserReuse(const ParserReuse&) = delete;
  ParserReuse& operator=(const ParserReuse&) = delete;

 private:
  std::unique_ptr<EnginePool> pool_;
  EnginePool* outer_;  // the thread's pool before this one, restored when this one goes
};

// How a parser's sweeps run: point by point (the parser has no column form), or the column form
// in its blocked passes or in one of its fused loops, with the X columns taken through tables
// of their distinct values.
enum class SweepLoop : std::uint8_t { point_by_point, blocked, fused };
struct SweepForm {
  SweepLoop loop = SweepLoop::point_by_point;
  unsigned tabled_x = 0;  // bit k: X column k + 1
  friend bool operator==(const SweepForm&, const SweepForm&) = default;
};

// The prepared equation through the parser, rebuilt at every sweep (rule 2) from the text the
// evaluator was made with.
class ParserEvaluator final : public ModelEvaluator {
 public:
  // The problem's prepared equation (its `eqn`) on its data.
  explicit ParserEvaluator(const FitProblem& problem);
  // The equation with the counts of `layout` on the data of `problem` (the profile evaluates the
  // whole equation on the data of a problem with one parameter less).
  ParserEvaluator(const FitProblem& problem, const VarsLayout& layout);
  // The equation with these counts and no data: values at single vectors only.
  ParserEvaluator(std::string eqn, const VarsLayout& layout);
  ~ParserEvaluator() override;

  [[nodiscard]] std::string take_printed() override;

  // The text the parser was built from (the equation after the name substitution); empty before
  // the first evaluation.
  [[nodiscard]] std::string_view substituted_equation() const;
  // How the last sweep ran; before the first one, how a sweep without tables would run.
  [[nodiscard]] SweepForm sweep_form() const;

  // The central differences of the given parameters only: entry k of `parameters` (0-based
  // parameter numbers) is set to plus[k] and minus[k], and `take` receives k. Two rebuilds per
  // entry.
  void central(std::span<double> vars, std::span<const std::size_t> parameters,
               std::span<const double> plus, std::span<const double> minus,
               const PerturbedBlock& take);
  using ModelEvaluator::central;

 private:
  ParserEvaluator(std::string eqn, const VarsLayout& layout, const FitProblem* data);

  double value_at(std::span<const double> vars) override;
  void sweep(std::span<double> vars, std::span<double> f,
             std::vector<std::string>* printed_at) override;
  double sweep_squares(std::span<double> vars, std::span<const double> y,
                       std::span<double> f) override;
  void sweep_central(std::span<double> vars, std::span<const double> plus,
                     std::span<const double> minus, const PerturbedBlock& take) override;
  // The sweep's rebuild; true when the column form serves.
  [[nodiscard]] bool rebuild(std::span<const double> vars);

  // The parser and the text it prints (kept for take_printed), from the thread's pool if any.
  std::unique_ptr<ParserEngine> engine_;
  std::string eqn_;
  bool rebuilt_ = false;  // the engine may hold another evaluator's build until then
};

// A model written in C++: `formula(vars)` is the model at an evaluation vector (parameters,
// X values, constants). It prints nothing and cannot stop.
template <class Formula>
class FormulaEvaluator final : public ModelEvaluator {
 public:
  FormulaEvaluator(const FitProblem& data, Formula formula)
      : ModelEvaluator(data.layout, &data), formula_(std::move(formula)) {}

  [[nodiscard]] std::string take_printed() override { return {}; }

 private:
  double value_at(std::span<const double> vars) override { return formula_(vars); }

  void sweep(std::span<double> vars, std::span<double> f, std::vector<std::string>*) override {
    for (std::size_t i = 0; i < f.size(); ++i) {
      set_point(vars, i);
      f[i] = formula_(std::span<const double>(vars));
    }
  }

  double sweep_squares(std::span<double> vars, std::span<const double> y,
                       std::span<double> f) override {
    double sum = 0.0;
    for (std::size_t i = 0; i < f.size(); ++i) {
      set_point(vars, i);
      f[i] = formula_(std::span<const double>(vars));
      sum = add_square(sum, y[i], f[i]);
    }
    return sum;
  }

  void sweep_central(std::span<double> vars, std::span<const double> plus,
                     std::span<const double> minus, const PerturbedBlock& take) override {
    constexpr std::size_t block = 256;
    std::array<double, block> fplus{}, fminus{};
    for (std::size_t k = 0; k < static_cast<std::size_t>(layout().np); ++k) {
      const double p = vars[k];
      for (std::size_t first = 0; first < points(); first += block) {
        const std::size_t n = std::min(block, points() - first);
        for (std::size_t j = 0; j < n; ++j) {
          set_point(vars, first + j);
          vars[k] = plus[k];
          fplus[j] = formula_(std::span<const double>(vars));
          vars[k] = minus[k];
          fminus[j] = formula_(std::span<const double>(vars));
        }
        vars[k] = p;
        take(k, first, std::span(fplus).first(n), std::span(fminus).first(n));
      }
    }
  }

  Formula formula_;
};

}  // namespace rivo
