// The held parameters leave the fit's parameter list; nothing of the iteration knows of them.
#include "fitting/held_parameters.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace rivo {
namespace {

// The entries of the parameters left free, moved up in order; an array's freed tail is zeroed.
template <class Container>
void keep_free(Container& entries, const std::vector<bool>& held) {
  // Entries past the end of `held` are kept, so in an evaluation vector the X values and constants
  // slide up behind the free parameters. With `held` {0,1,0}, P1 P2 P3 X1 C1 becomes P1 P3 X1 C1.
  // Moving in place is sound because `to` cannot pass `j`.
  std::size_t to = 0;
  for (std::size_t j = 0; j < entries.size(); ++j) {
    if (j < held.size() && held[j]) continue;
    entries[to++] = entries[j];
  }
  if constexpr (requires { entries.resize(to); }) {
    entries.resize(to);
  } else {
    std::fill(entries.begin() + static_cast<std::ptrdiff_t>(to), entries.end(),
              typename Container::value_type{});
  }
}

[[nodiscard]] std::size_t held_count(const std::vector<bool>& held) {
  return static_cast<std::size_t>(std::count(held.begin(), held.end(), true));
}

}  // namespace

// The result has np entries; a parameter beyond the end of pmask counts as free.
std::vector<bool> masked_parameters(const FitProblem& problem) {
  const auto np = static_cast<std::size_t>(problem.layout.np);
  std::vector<bool> held(np, false);
  for (std::size_t j = 0; j < np && j < problem.bounds.pmask.size(); ++j) {
    held[j] = problem.bounds.pmask[j] == 0;
  }
  return held;
}

// Works on a copy, so the caller's problem keeps its numbering. The parameter count and the vars
// entries must shrink by the same number, or the layout would look for the X values in the wrong
// slots.
FitProblem without_parameters(const FitProblem& problem, const std::vector<bool>& held) {
  FitProblem reduced = problem;
  reduced.layout.np -= static_cast<int>(held_count(held));
  keep_free(reduced.vars, held);
  keep_free(reduced.start, held);
  MaskBounds& b = reduced.bounds;
  keep_free(b.pboundlo, held);
  keep_free(b.pboundhi, held);
  // Only free parameters remain, so the mask, its index and both counts are rebuilt for the
  // smaller np instead of being filtered.
  b.pmask.assign(static_cast<std::size_t>(reduced.layout.np), 1);
  b.maskidx.assign(static_cast<std::size_t>(reduced.layout.np), 0);
  b.masked = 0;
  b.unmasked = reduced.layout.np;
  return reduced;
}

namespace {

// Undoes the count taken off in without_parameters: 2 free parameters and 1 held give np 3 again.
[[nodiscard]] VarsLayout whole_layout(VarsLayout layout, const std::vector<bool>& held) {
  layout.np += static_cast<int>(held_count(held));
  return layout;
}

}  // namespace

// The base gets the reduced layout, which is what callers' vectors follow, while `full_` gets the
// whole one over the same data and equation.
HeldEvaluator::HeldEvaluator(const FitProblem& reduced, const std::vector<bool>& held,
                             std::span<const double> values)
    : ModelEvaluator(reduced.layout, &reduced),
      full_(reduced, whole_layout(reduced.layout, held)),
      whole_np_(held.size()) {
  // `free_` and `whole_` have fixed sizes, so the count is checked before the loop writes to them.
  if (whole_np_ > parameter_slots) throw std::length_error("too many parameters to hold");
  std::size_t k = 0;
  for (std::size_t j = 0; j < whole_np_; ++j) {
    if (held[j]) {
      // Held values are stored once here, and the free places are filled by whole() at each
      // evaluation. With `held` {0,1,0}, whole_[1] is set and `free_` begins 0, 2.
      whole_[j] = values[j];
    } else {
      free_[k++] = j;
    }
  }
}

// Scatters the free parameters to their whole places and copies the X values and constants behind
// them. With 2 free of 3 parameters, one X and three constants, total is 6 and the returned length
// is 6 - 2 + 3 = 7. The span views `whole_`, so the next call overwrites it.
std::span<double> HeldEvaluator::whole(std::span<const double> vars) {
  const auto np = static_cast<std::size_t>(layout().np);
  const auto total = static_cast<std::size_t>(layout().total());
  for (std::size_t k = 0; k < np; ++k) whole_[free_[k]] = vars[k];
  std::copy(vars.begin() + static_cast<std::ptrdiff_t>(np),
            vars.begin() + static_cast<std::ptrdiff_t>(total),
            whole_.begin() + static_cast<std::ptrdiff_t>(whole_np_));
  return {whole_.data(), total - np + whole_np_};
}

// The sweeps work on `whole_`, so the caller's X slots are brought up to date from there; they
// start at `np` in its vector but at `whole_np_` in this one.
void HeldEvaluator::x_slots_back(std::span<double> vars) const {
  const auto np = static_cast<std::size_t>(layout().np);
  for (std::size_t k = 0; k < static_cast<std::size_t>(layout().nx); ++k) {
    vars[np + k] = whole_[whole_np_ + k];
  }
}

double HeldEvaluator::value_at(std::span<const double> vars) { return full_.value(whole(vars)); }

void HeldEvaluator::sweep(std::span<double> vars, std::span<double> f,
                          std::vector<std::string>* printed_at) {
  full_.values(whole(vars), f, printed_at);
  x_slots_back(vars);
}

double HeldEvaluator::sweep_squares(std::span<double> vars, std::span<const double> y,
                                    std::span<double> f) {
  const double sum = full_.squares(whole(vars), y, f);
  x_slots_back(vars);
  return sum;
}

void HeldEvaluator::sweep_central(std::span<double> vars, std::span<const double> plus,
                                  std::span<const double> minus, const PerturbedBlock& take) {
  const auto np = static_cast<std::size_t>(layout().np);
  // The first np entries of `free_` give the free parameters' places in the whole vector, so no
  // held parameter is named for perturbing.
  full_.central(whole(vars), std::span<const std::size_t>(free_).first(np), plus, minus, take);
  x_slots_back(vars);
}

// With nothing held, the caller's evaluator is used directly; otherwise `model` is left untouched
// and a HeldEvaluator does the evaluating.
FitResult fit_free_parameters(FitProblem& problem, ModelEvaluator& model) {
  if (problem.bounds.masked == 0) return levenberg_marquardt(problem, model);
  const std::vector<bool> held = masked_parameters(problem);
  FitProblem reduced = without_parameters(problem, held);
  HeldEvaluator free_model(reduced, held, problem.vars);
  FitResult fit = levenberg_marquardt(reduced, free_model);

  // Back in the whole numbering; a held parameter met no bound.
  std::vector<BoundHit> clipped(held.size(), BoundHit::none);
  // `k` counts the reduced numbering and `j` the whole one. Skipping a held `j` leaves its entries
  // in vars and start as they were.
  std::size_t k = 0;
  for (std::size_t j = 0; j < held.size(); ++j) {
    if (held[j]) continue;
    problem.vars[j] = reduced.vars[k];
    problem.start[j] = reduced.start[k];
    if (k < fit.clipped.size()) clipped[j] = fit.clipped[k];
    ++k;
  }
  // The X slots as the passes left them.
  std::copy(reduced.vars.begin() + static_cast<std::ptrdiff_t>(k), reduced.vars.end(),
            problem.vars.begin() + static_cast<std::ptrdiff_t>(held.size()));
  fit.clipped = std::move(clipped);
  return fit;
}

}  // namespace rivo
