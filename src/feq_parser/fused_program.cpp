// The fused kernels: each listed shape's steps written out at compile time, so a step's operands
// are registers, columns or table entries fixed in the code and nothing is decided per point.
// Two-lane vectors (baseline SSE2) as in the column form's kernels: a lane performs the same IEEE
// operation as the one-value code. pow and the functions stay scalar library calls.
#include "feq_parser/fused_program.hpp"

#include <cmath>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "feq_parser/square_sum.hpp"
#include "util/lanes.hpp"

namespace rivo::fused {

namespace {

// The number of leaves of each kind the shape reads (scalars, columns, tables).
template <Shape S>
constexpr std::array<std::size_t, 3> leaf_counts = [] {
  std::array<std::size_t, 3> n{};
  const auto count = [&](const Operand& o) {
    if (o.from == From::step) return;
    std::size_t& c = n[static_cast<std::size_t>(o.from)];
    if (o.index + std::size_t{1} > c) c = o.index + std::size_t{1};
  };
  for (std::size_t k = 0; k < S.count; ++k) {
    const Step& st = S.steps[k];
    count(st.a);
    const bool unary = st.gather || st.op == Op::negate || st.op == Op::function;
    if (!unary) count(st.b);
  }
  return n;
}();

// The leaves of one kernel call that the shape reads, held in locals (a store into the output
// cannot change them), the columns and indices moved to the first point of the call, the scalars
// also spread over lanes.
template <Shape S>
struct Bound {
  static constexpr std::size_t scalar_count = leaf_counts<S>[0];
  static constexpr std::size_t column_count = leaf_counts<S>[1];
  static constexpr std::size_t table_count = leaf_counts<S>[2];
  std::array<double, scalar_count> scalars;
  std::array<Lanes, scalar_count> wide;
  std::array<const double*, column_count> columns;
  std::array<const double*, table_count> tables;
  std::array<const std::uint8_t*, table_count> index;

  Bound(const Leaves& in, std::size_t first) {
    for (std::size_t j = 0; j < scalar_count; ++j) {
      scalars[j] = in.scalars[j];
      wide[j] = Lanes{in.scalars[j], in.scalars[j]};
    }
    for (std::size_t j = 0; j < column_count; ++j) columns[j] = in.columns[j] + first;
    for (std::size_t j = 0; j < table_count; ++j) {
      tables[j] = in.tables[j];
      index[j] = in.index[j] + first;
    }
  }
};

// Operand o at point i (double) or at points i and i + 1 (Lanes); r holds the earlier steps.
template <Operand o, class T, class B, std::size_t N>
[[nodiscard]] [[gnu::always_inline]] inline T fetch(const B& b, const std::array<T, N>& r,
                                                    std::size_t i) {
  constexpr bool two = std::is_same_v<T, Lanes>;
  if constexpr (o.from == From::step) {
    return r[o.index];
  } else if constexpr (o.from == From::scalar) {
    if constexpr (two) {
      return b.wide[o.index];
    } else {
      return b.scalars[o.index];
    }
  } else if constexpr (o.from == From::column) {
    if constexpr (two) {
      return load_lanes(b.columns[o.index] + i);
    } else {
      return b.columns[o.index][i];
    }
  } else {
    const double* t = b.tables[o.index];
    const std::uint8_t* x = b.index[o.index];
    if constexpr (two) {
      return Lanes{t[x[i]], t[x[i + 1]]};
    } else {
      return t[x[i]];
    }
  }
}

// The step's value: the operation of the column form's kernels, lane by lane.
template <Step s, class T, class B, std::size_t N>
[[nodiscard]] [[gnu::always_inline]] inline T step_value(const B& b, const std::array<T, N>& r,
                                                         std::size_t i) {
  const T x = fetch<s.a, T>(b, r, i);
  if constexpr (s.gather) {
    return x;
  } else if constexpr (s.op == Op::negate || s.op == Op::function) {
    return operate<s.op>(x, x, s.function);
  } else {
    return operate<s.op>(x, fetch<s.b, T>(b, r, i), s.function);
  }
}

// The whole program at point i (or i and i + 1), step after step.
template <Shape S, class T, std::size_t... k>
[[nodiscard]] [[gnu::always_inline]] inline T run_steps(const Bound<S>& b, std::size_t i,
                                                        std::index_sequence<k...>) {
  std::array<T, S.count> r{};
  ((r[k] = step_value<S.steps[k], T>(b, r, i)), ...);
  return r[S.count - 1];
}

template <Shape S, class T>
[[nodiscard]] [[gnu::always_inline]] inline T program(const Bound<S>& b, std::size_t i) {
  return run_steps<S, T>(b, i, std::make_index_sequence<S.count>{});
}

template <Shape S>
void values(const Leaves& in, std::size_t first, std::size_t n, double* out) {
  const Bound<S> b(in, first);
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) store_lanes(out + i, program<S, Lanes>(b, i));
  for (; i < n; ++i) out[i] = program<S, double>(b, i);
}

// True when a step calls a library function (pow or a function letter).
template <Shape S>
constexpr bool calls = [] {
  for (std::size_t k = 0; k < S.count; ++k) {
    const Step& st = S.steps[k];
    if (!st.gather && (st.op == Op::power || st.op == Op::function)) return true;
  }
  return false;
}();

template <Shape S>
double squares(const Leaves& in, std::size_t n, const double* y, double* out) {
  double sum = 0.0;
  if constexpr (calls<S>) {
    // A call's own instructions fill the processor's window, so the sum does not overlap them:
    // the values first, then the sum.
    values<S>(in, 0, n, out);
    for (std::size_t i = 0; i < n; ++i) sum = add_square(sum, y[i], out[i]);
    return sum;
  }
  const Bound<S> b(in, 0);
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const Lanes f = program<S, Lanes>(b, i);
    store_lanes(out + i, f);
    sum = add_squares(sum, load_lanes(y + i), f);
  }
  for (; i < n; ++i) {
    out[i] = program<S, double>(b, i);
    sum = add_square(sum, y[i], out[i]);
  }
  return sum;
}

template <Shape S>
void pair(const Leaves& plus, const Leaves& minus, std::size_t first, std::size_t n, double* fplus,
          double* fminus) {
  const Bound<S> p(plus, first), m(minus, first);
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    store_lanes(fplus + i, program<S, Lanes>(p, i));
    store_lanes(fminus + i, program<S, Lanes>(m, i));
  }
  for (; i < n; ++i) {
    fplus[i] = program<S, double>(p, i);
    fminus[i] = program<S, double>(m, i);
  }
}

template <Shape S>
constexpr Kernels kernels_of{values<S>, squares<S>, pair<S>};

// ---- The shapes --------------------------------------------------------------------------------

constexpr Operand s(int k) { return {From::scalar, static_cast<std::uint8_t>(k)}; }
constexpr Operand c(int k) { return {From::column, static_cast<std::uint8_t>(k)}; }
constexpr Operand t(int k) { return {From::table, static_cast<std::uint8_t>(k)}; }
constexpr Operand r(int k) { return {From::step, static_cast<std::uint8_t>(k)}; }

constexpr Step step(Op op, Operand a, Operand b) {
  Step st;
  st.op = op;
  st.a = a;
  st.b = b;
  return st;
}
constexpr Step add(Operand a, Operand b) { return step(Op::add, a, b); }
constexpr Step mul(Operand a, Operand b) { return step(Op::multiply, a, b); }
constexpr Step div(Operand a, Operand b) { return step(Op::divide, a, b); }
constexpr Step pow(Operand a, Operand b) { return step(Op::power, a, b); }
constexpr Step gather(Operand table) {
  Step st;
  st.gather = true;
  st.a = table;
  return st;
}

constexpr Shape shape(std::initializer_list<Step> steps) {
  Shape sh;
  for (const Step& st : steps) sh.steps[sh.count++] = st;
  return sh;
}

struct Entry {
  Shape shape;
  const Kernels* kernels;
};

template <Shape S>
constexpr Entry entry() {
  return {S, &kernels_of<S>};
}

// The catalogue's six models as the model function writes them (parameters, X values, constants
// in that order), for each way their X columns can be tabled; X1 tabled makes a model of one X
// value a table throughout. A user's equation of the same shape is fused as well.
constexpr std::array entries{
    // Any result taken whole from a table.
    entry<shape({gather(t(0))})>(),
    // y = P2*X1 / (X1 + P1)
    entry<shape({mul(s(0), c(0)), add(c(0), s(1)), div(r(0), r(1))})>(),
    // y = P2*(X1^P3) / ( X1^P3 + P1^P3 )
    entry<shape({pow(c(0), s(0)), mul(s(1), r(0)), add(r(0), s(2)), div(r(1), r(2))})>(),
    // y = P2 * X1 / (P1 * (C1 + X2 / P3) + X1): no table, X1 tabled, X2 tabled, both
    entry<shape({mul(s(0), c(0)), div(c(1), s(1)), add(s(2), r(1)), mul(s(3), r(2)),
                 add(r(3), c(0)), div(r(0), r(4))})>(),
    entry<shape(
        {div(c(0), s(0)), add(s(1), r(0)), mul(s(2), r(1)), add(r(2), c(1)), div(t(0), r(3))})>(),
    entry<shape({mul(s(0), c(0)), add(t(0), c(0)), div(r(0), r(1))})>(),
    entry<shape({add(t(0), c(0)), div(t(1), r(0))})>(),
    // y = (P2*X1/(C1 + X2 / P3)) / (X1 + P1)
    entry<shape({mul(s(0), c(0)), div(c(1), s(1)), add(s(2), r(1)), div(r(0), r(2)),
                 add(c(0), s(3)), div(r(3), r(4))})>(),
    entry<shape({div(c(0), s(0)), add(s(1), r(0)), div(t(0), r(1)), div(r(2), t(1))})>(),
    entry<shape({mul(s(0), c(0)), div(r(0), t(0)), add(c(0), s(1)), div(r(1), r(2))})>(),
    entry<shape({div(t(0), t(1)), div(r(0), t(2))})>(),
    // y = P2 * X1 / (P1 + X1*(C1 + X2 / P3))
    entry<shape({mul(s(0), c(0)), div(c(1), s(1)), add(s(2), r(1)), mul(c(0), r(2)),
                 add(s(3), r(3)), div(r(0), r(4))})>(),
    entry<shape(
        {div(c(0), s(0)), add(s(1), r(0)), mul(c(1), r(1)), add(s(2), r(2)), div(t(0), r(3))})>(),
    entry<shape({mul(s(0), c(0)), mul(c(0), t(0)), add(s(1), r(1)), div(r(0), r(2))})>(),
    entry<shape({mul(c(0), t(0)), add(s(0), r(0)), div(t(1), r(1))})>(),
    // y = P2 * X1 / (P1 * (C1 + X2 / P3) + X1*(C1 + X2 / P4))
    entry<shape({mul(s(0), c(0)), div(c(1), s(1)), add(s(2), r(1)), mul(s(3), r(2)),
                 div(c(1), s(4)), add(s(2), r(4)), mul(c(0), r(5)), add(r(3), r(6)),
                 div(r(0), r(7))})>(),
    entry<shape({div(c(0), s(0)), add(s(1), r(0)), mul(s(2), r(1)), div(c(0), s(3)),
                 add(s(1), r(3)), mul(c(1), r(4)), add(r(2), r(5)), div(t(0), r(6))})>(),
    entry<shape({mul(s(0), c(0)), mul(c(0), t(0)), add(t(1), r(1)), div(r(0), r(2))})>(),
    entry<shape({mul(c(0), t(0)), add(t(1), r(0)), div(t(2), r(1))})>(),
};

}  // namespace

namespace {

constexpr std::uint8_t unset = 0xff;

// The leaves matched so far, both ways: a program leaf to the shape's, and back.
struct LeafMap {
  std::array<std::array<std::uint8_t, max_leaves>, 3> to_shape, to_program;
  LeafMap() {
    for (auto& kind : to_shape) kind.fill(unset);
    for (auto& kind : to_program) kind.fill(unset);
  }
};

[[nodiscard]] bool unary(const Step& st) {
  return st.gather || st.op == Op::negate || st.op == Op::function;
}

// Whether the program's operand can be the shape's, binding their leaves one to one.
[[nodiscard]] bool bind_operand(const Operand& program, const Operand& shape, LeafMap& map) {
  if (program.from != shape.from) return false;
  if (program.from == From::step) return program.index == shape.index;
  const auto kind = static_cast<std::size_t>(program.from);
  std::uint8_t& to = map.to_shape[kind][program.index];
  std::uint8_t& back = map.to_program[kind][shape.index];
  if (to == unset && back == unset) {
    to = shape.index;
    back = program.index;
    return true;
  }
  return to == shape.index && back == program.index;
}

// Steps k ... of the program against the shape's, each + and * in either operand order.
[[nodiscard]] bool match_from(const Shape& program, const Shape& shape, std::size_t k,
                              LeafMap& map) {
  if (k == program.count) return true;
  const Step& p = program.steps[k];
  const Step& s = shape.steps[k];
  if (p.gather != s.gather || p.op != s.op || p.function != s.function) return false;
  const auto try_order = [&](const Operand& a, const Operand& b) {
    LeafMap trial = map;
    if (!bind_operand(a, s.a, trial)) return false;
    if (!unary(p) && !bind_operand(b, s.b, trial)) return false;
    if (!match_from(program, shape, k + 1, trial)) return false;
    map = trial;
    return true;
  };
  if (try_order(p.a, p.b)) return true;
  const bool commutes = !p.gather && (p.op == Op::add || p.op == Op::multiply);
  return commutes && try_order(p.b, p.a);
}

}  // namespace

Match find(const Shape& shape) {
  for (const Entry& e : entries) {
    if (e.shape.count != shape.count) continue;
    LeafMap map;
    if (match_from(shape, e.shape, 0, map)) return Match{e.kernels, map.to_shape};
  }
  return Match{};
}

}  // namespace rivo::fused
