// The evaluators' checks, and the parser's sweeps: a rebuild, then the column form when the
// rebuilt parser has one (it prints nothing while it evaluates), else the point-by-point calls,
// whose warnings and stops fall where the point-by-point evaluation puts them.
#include "fitting/evaluator.hpp"

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <utility>

#include "fitting/model_function.hpp"

namespace rivo {

ModelEvaluator::ModelEvaluator(const VarsLayout& layout, const FitProblem* data) : layout_(layout) {
  layout_.require_slots();
  if (data == nullptr) return;
  points_ = static_cast<std::size_t>(std::max(data->ndata, 0));
  const std::array<const std::vector<double>*, max_x_columns> all{&data->x1, &data->x2, &data->x3};
  for (std::size_t k = 0; k < static_cast<std::size_t>(layout_.nx); ++k) {
    if (all[k]->size() < points_)
      throw std::invalid_argument("evaluator: an X column is too short");
    columns_[k] = std::span(*all[k]).first(points_);
  }
}

bool ModelEvaluator::evaluates(const FitProblem& problem) const {
  if (problem.layout.nx != layout_.nx) return false;
  if (static_cast<std::size_t>(std::max(problem.ndata, 0)) != points_) return false;
  const std::array<const std::vector<double>*, max_x_columns> all{&problem.x1, &problem.x2,
                                                                  &problem.x3};
  for (std::size_t k = 0; k < static_cast<std::size_t>(layout_.nx); ++k) {
    if (points_ > 0 && columns_[k].data() != all[k]->data()) return false;
  }
  return true;
}

void require_evaluates(const ModelEvaluator& model, const FitProblem& problem) {
  if (!model.evaluates(problem)) {
    throw std::logic_error("the evaluator evaluates other data than the problem's");
  }
}

namespace {

void require_vars(std::span<const double> vars, const VarsLayout& layout) {
  if (vars.size() < static_cast<std::size_t>(layout.total())) {
    throw std::invalid_argument("evaluator: fewer values than np + nx + nc");
  }
}

}  // namespace

double ModelEvaluator::value(std::span<const double> vars) {
  require_vars(vars, layout_);
  return value_at(vars);
}

void ModelEvaluator::values(std::span<double> vars, std::span<double> f,
                            std::vector<std::string>* printed_at) {
  require_vars(vars, layout_);
  if (f.size() != points_) throw std::invalid_argument("evaluator: one value per point");
  if (printed_at != nullptr) printed_at->clear();
  if (points_ == 0) return;
  sweep(vars, f, printed_at);
}

double ModelEvaluator::squares(std::span<double> vars, std::span<const double> y,
                               std::span<double> f) {
  require_vars(vars, layout_);
  if (f.size() != points_) throw std::invalid_argument("evaluator: one value per point");
  if (y.size() < points_) throw std::invalid_argument("evaluator: fewer Y values than points");
  if (points_ == 0) return 0.0;
  return sweep_squares(vars, y, f);
}

void ModelEvaluator::central(std::span<double> vars, std::span<const double> plus,
                             std::span<const double> minus, const PerturbedBlock& take) {
  require_vars(vars, layout_);
  const auto np = static_cast<std::size_t>(layout_.np);
  if (plus.size() < np || minus.size() < np) {
    throw std::invalid_argument("evaluator: a perturbed value per parameter");
  }
  if (points_ == 0 || np == 0) return;
  sweep_central(vars, plus, minus, take);
}

// ---- The parser ------------------------------------------------------------------------------

// The parser's lines, kept in one text as they are written.
namespace {

class Printed {
 public:
  Printed() : stream_(&buffer_) {}
  Printed(const Printed&) = delete;
  Printed& operator=(const Printed&) = delete;

  [[nodiscard]] std::ostream& stream() { return stream_; }
  [[nodiscard]] std::size_t size() const { return buffer_.text.size(); }
  [[nodiscard]] std::string take() { return std::exchange(buffer_.text, {}); }
  // What was written after the first `mark` characters, which stay.
  [[nodiscard]] std::string take_after(std::size_t mark) {
    std::string tail = buffer_.text.substr(mark);
    buffer_.text.resize(mark);
    return tail;
  }

 private:
  struct Buffer : std::streambuf {
    std::string text;
    int_type overflow(int_type c) override {
      if (!traits_type::eq_int_type(c, traits_type::eof())) {
        text.push_back(traits_type::to_char_type(c));
      }
      return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      text.append(s, static_cast<std::size_t>(n));
      return n;
    }
  };
  Buffer buffer_;
  std::ostream stream_;
};

}  // namespace

// A parser and the text it prints, with the parser's cached build; reused by the evaluators that
// come after on the same thread.
struct ParserEngine {
  Printed printed;
  ModelFunction model{printed.stream()};
};

// The engines of the evaluators that have gone, for the evaluators to come on this thread: an
// engine built from the same equation with the same counts makes its first rebuild only write
// the construction lines again (a parser built anew from the same text is the same parser), so
// a run of many fits of one model builds its parser once per thread.
class EnginePool {
 public:
  // An engine built from `eqn` with these counts if one is free, else the one freed last, else
  // a new one.
  std::unique_ptr<ParserEngine> take(const std::string& eqn, const VarsLayout& v) {
    auto built = std::find_if(free_.rbegin(), free_.rend(), [&](const auto& e) {
      return e->model.built_from(v.nc, v.np, v.nx, eqn);
    });
    if (built == free_.rend() && !free_.empty()) built = free_.rbegin();
    if (built == free_.rend()) return std::make_unique<ParserEngine>();
    std::unique_ptr<ParserEngine> e = std::move(*built);
    free_.erase(std::next(built).base());
    return e;
  }

  void give(std::unique_ptr<ParserEngine> e) {
    static_cast<void>(e->printed.take());
    if (free_.size() == most_free) free_.erase(free_.begin());
    free_.push_back(std::move(e));
  }

 private:
  // A fit holds a few evaluators at once (the profile a few more); more engines than this are
  // memory kept for nothing.
  static constexpr std::size_t most_free = 8;
  std::vector<std::unique_ptr<ParserEngine>> free_;
};

namespace {

// The pool of the innermost ParserReuse living on this thread. A plain pointer: the thread's
// exit has nothing of it to destroy.
thread_local EnginePool* thread_pool = nullptr;

std::unique_ptr<ParserEngine> take_engine(const std::string& eqn, const VarsLayout& layout) {
  if (thread_pool == nullptr) return std::make_unique<ParserEngine>();
  return thread_pool->take(eqn, layout);
}

}  // namespace

ParserReuse::ParserReuse() : pool_(std::make_unique<EnginePool>()), outer_(thread_pool) {
  thread_pool = pool_.get();
}

ParserReuse::~ParserReuse() { thread_pool = outer_; }

ParserEvaluator::ParserEvaluator(std::string eqn, const VarsLayout& layout, const FitProblem* data)
    : ModelEvaluator(layout, data),
      engine_(take_engine(eqn, this->layout())),
      eqn_(std::move(eqn)) {
  // Rule 4: the columns are this evaluator's data, fixed for its life.
  engine_->model.fix_columns(true);
}

ParserEvaluator::ParserEvaluator(const FitProblem& problem)
    : ParserEvaluator(problem.eqn, problem.layout, &problem) {}

ParserEvaluator::ParserEvaluator(const FitProblem& problem, const VarsLayout& layout)
    : ParserEvaluator(problem.eqn, layout, &problem) {}

ParserEvaluator::ParserEvaluator(std::string eqn, const VarsLayout& layout)
    : ParserEvaluator(std::move(eqn), layout, nullptr) {}

ParserEvaluator::~ParserEvaluator() {
  if (engine_ && thread_pool != nullptr) thread_pool->give(std::move(engine_));
}

std::string ParserEvaluator::take_printed() { return engine_->printed.take(); }

std::string_view ParserEvaluator::substituted_equation() const {
  return rebuilt_ ? engine_->model.substituted_equation() : std::string_view();
}

SweepForm ParserEvaluator::sweep_form() const {
  const ColumnProgram* columns = engine_->model.column_form();
  if (columns == nullptr) return {};
  const auto np = static_cast<unsigned>(layout().np);
  const auto x_mask = (1U << static_cast<unsigned>(layout().nx)) - 1U;
  return {columns->fused() ? SweepLoop::fused : SweepLoop::blocked,
          static_cast<unsigned>(columns->tabled() >> np) & x_mask};
}

bool ParserEvaluator::rebuild(std::span<const double> vars) {
  const VarsLayout& v = layout();
  // eqn_ is this evaluator's alone and a rebuild leaves it as it was: after the first rebuild
  // the engine holds its build, and every later rebuild is of the same text.
  if (rebuilt_) return engine_->model.rebuild_again(v.nc, v.np, v.nx, vars);
  const bool columns = engine_->model.rebuild_for_sweep(v.nc, v.np, v.nx, eqn_, vars);
  rebuilt_ = true;
  return columns;
}

double ParserEvaluator::value_at(std::span<const double> vars) {
  const VarsLayout& v = layout();
  static_cast<void>(rebuild(vars));
  return engine_->model.func_same_text(v.nc, v.np, v.nx, vars);
}

void ParserEvaluator::sweep(std::span<double> vars, std::span<double> f,
                            std::vector<std::string>* printed_at) {
  const VarsLayout& v = layout();
  if (rebuild(vars)) {
    engine_->model.evaluate_sweep(vars, x_columns(), f);
    set_point(vars, f.size() - 1);
    return;
  }
  // The rebuild of point 1 is made; every call is a cached one now.
  for (std::size_t i = 0; i < f.size(); ++i) {
    const std::size_t mark = engine_->printed.size();
    set_point(vars, i);
    f[i] = engine_->model.func_same_text(v.nc, v.np, v.nx, vars);
    if (printed_at != nullptr && engine_->printed.size() > mark) {
      printed_at->resize(f.size());
      (*printed_at)[i] = engine_->printed.take_after(mark);
    }
  }
}

double ParserEvaluator::sweep_squares(std::span<double> vars, std::span<const double> y,
                                      std::span<double> f) {
  const VarsLayout& v = layout();
  if (rebuild(vars)) {
    const double sum = engine_->model.evaluate_squares(vars, x_columns(), y, f);
    set_point(vars, f.size() - 1);
    return sum;
  }
  for (std::size_t i = 0; i < f.size(); ++i) {
    set_point(vars, i);
    f[i] = engine_->model.func_same_text(v.nc, v.np, v.nx, vars);
  }
  double sum = 0.0;
  for (std::size_t i = 0; i < f.size(); ++i) sum = add_square(sum, y[i], f[i]);
  return sum;
}

void ParserEvaluator::sweep_central(std::span<double> vars, std::span<const double> plus,
                                    std::span<const double> minus, const PerturbedBlock& take) {
  std::array<std::size_t, parameter_slots> all{};
  const auto np = static_cast<std::size_t>(layout().np);
  for (std::size_t k = 0; k < np; ++k) all[k] = k;
  central(vars, std::span(all).first(np), plus, minus, take);
}

void ParserEvaluator::central(std::span<double> vars, std::span<const std::size_t> parameters,
                              std::span<const double> plus, std::span<const double> minus,
                              const PerturbedBlock& take) {
  const VarsLayout& v = layout();
  if (vars.size() < static_cast<std::size_t>(v.total())) {
    throw std::invalid_argument("evaluator: fewer values than np + nx + nc");
  }
  const std::size_t count = parameters.size();
  if (plus.size() < count || minus.size() < count) {
    throw std::invalid_argument("evaluator: a perturbed value per parameter");
  }
  for (const std::size_t j : parameters) {
    if (j >= static_cast<std::size_t>(v.np)) {
      throw std::invalid_argument("evaluator: only a parameter is perturbed");
    }
  }
  if (points() == 0 || count == 0) return;
  if (rebuild(vars)) {
    // Nothing is printed between the rebuilds when the column form serves, so they can all come
    // first: the second of column 1, then two for each further column.
    for (std::size_t r = 1; r < 2 * count; ++r) static_cast<void>(rebuild(vars));
    engine_->model.evaluate_perturbed(vars, x_columns(), points(), parameters, plus, minus, take);
    set_point(vars, points() - 1);
    return;
  }
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t j = parameters[k];
    const double p = vars[j];
    for (std::size_t i = 0; i < points(); ++i) {
      set_point(vars, i);
      // Column 1's first rebuild is made; every other column's first point rebuilds twice.
      vars[j] = plus[k];
      if (i == 0 && k > 0) static_cast<void>(rebuild(vars));
      const double fplus = engine_->model.func_same_text(v.nc, v.np, v.nx, vars);
      vars[j] = minus[k];
      if (i == 0) static_cast<void>(rebuild(vars));
      const double fminus = engine_->model.func_same_text(v.nc, v.np, v.nx, vars);
      vars[j] = p;
      take(k, i, std::span(&fplus, 1), std::span(&fminus, 1));
    }
  }
}

}  // namespace rivo
