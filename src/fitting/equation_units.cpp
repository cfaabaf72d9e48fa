// The inference runs the postfix program on units instead of numbers. An entry of its stack is a
// sum of parts: the plain part, an affine unit base + sum_j c_j u_j in the parameters' unknown
// units u_j, and one part per distinct non-constant exponent e, the unit e * (affine), which can
// only equal another such part with the same exponent. Equating two entries equates their parts
// one by one; the equations are then solved over the rationals.
#include "fitting/equation_units.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <sstream>
#include <stdexcept>

#include "feq_parser/equation_parser.hpp"
#include "fitting/model_function.hpp"

namespace rivo {
namespace {

// Exponents stay far inside 64 bits; an equation that would leave that range is not decided.
struct RationalOverflow : std::runtime_error {
  // Finds the units of an equation's parameters by running its postfix steps on unit entries
  // instead of numbers. Inference collects every requirement as an affine form that must be zero,
  // equate_with_y adds the one for the whole equation, and solve eliminates them in exact rational
  // arithmetic. run must have returned true before equate_with_y, which reads the single entry
  // left on the stack. Arithmetic that leaves its range throws, and infer_units turns that into a
  // reason for the caller. The functions at the end convert between unit text and exponent arrays.
  RationalOverflow() : std::runtime_error("unit exponent out of range") {}
};

// Bounds numerator and denominator after reduction. Two values at the limit still multiply to
// 2^80, so the intermediate products need their own overflow checks.
constexpr std::int64_t rational_limit = std::int64_t{1} << 40;

[[nodiscard]] std::int64_t product(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) throw RationalOverflow();
  return r;
}

[[nodiscard]] std::int64_t sum(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) throw RationalOverflow();
  return r;
}

// Keeps each result in lowest terms with a positive denominator: 6/-4 becomes -6/4, then -3/2.
// Zero becomes 0/1, because gcd(0, den) is den. A zero denominator, as from dividing by zero,
// throws like an overflow.
[[nodiscard]] Rational make_rational(std::int64_t num, std::int64_t den) {
  if (den == 0) throw RationalOverflow();
  if (den < 0) {
    num = -num;
    den = -den;
  }
  const std::int64_t g = std::gcd(num, den);
  num /= g;
  den /= g;
  if (num > rational_limit || num < -rational_limit || den > rational_limit) {
    throw RationalOverflow();
  }
  return Rational{num, den};
}

[[nodiscard]] Rational operator+(Rational a, Rational b) {
  return make_rational(sum(product(a.num, b.den), product(b.num, a.den)), product(a.den, b.den));
}
// Needs no reduction: the denominator stays as it is and the permitted range is symmetric.
[[nodiscard]] Rational operator-(Rational a) { return Rational{-a.num, a.den}; }
[[nodiscard]] Rational operator*(Rational a, Rational b) {
  return make_rational(product(a.num, b.num), product(a.den, b.den));
}
[[nodiscard]] Rational operator/(Rational a, Rational b) {
  return make_rational(product(a.num, b.den), product(a.den, b.num));
}
[[nodiscard]] bool is_zero(Rational a) { return a.num == 0; }

// A constant as a rational of denominator at most 1000, if it is one to rounding.
[[nodiscard]] std::optional<Rational> rational_of(double v) {
  // The 1e6 limit keeps v times den at 1e9 or less, well inside what a double and the 64-bit cast
  // hold.
  if (!std::isfinite(v) || std::abs(v) > 1e6) return std::nullopt;
  // Denominators are tried from the smallest, so the first match is already in lowest terms. For
  // 0.5, den 1 misses by 0.5 and den 2 gives exactly 1, hence 1/2.
  for (std::int64_t den = 1; den <= 1000; ++den) {
    const double scaled = v * static_cast<double>(den);
    const double nearest = std::round(scaled);
    // The tolerance is absolute while the scaled value is below 1 and relative above it. A tiny
    // constant such as 1e-10 therefore matches at den 1 and counts as 0.
    if (std::abs(scaled - nearest) <= 1e-9 * std::max(1.0, std::abs(scaled))) {
      return make_rational(static_cast<std::int64_t>(nearest), den);
    }
  }
  return std::nullopt;
}

// base + sum_j coef[j] u_j.
struct Affine {
  UnitPowers base{};
  std::array<Rational, parameter_slots> coef{};

  [[nodiscard]] bool zero() const {
    return std::all_of(base.begin(), base.end(), is_zero) &&
           std::all_of(coef.begin(), coef.end(), is_zero);
  }
};

// Returns a + sign * b part by part. The sign is 1 for a product of units and -1 for a quotient or
// a difference; solve passes any rational, which makes this its row operation too.
[[nodiscard]] Affine combine(const Affine& a, const Affine& b, Rational sign) {
  Affine r;
  for (std::size_t d = 0; d < r.base.size(); ++d) r.base[d] = a.base[d] + sign * b.base[d];
  for (std::size_t j = 0; j < r.coef.size(); ++j) r.coef[j] = a.coef[j] + sign * b.coef[j];
  return r;
}

[[nodiscard]] Affine scaled(const Affine& a, Rational q) {
  Affine r;
  for (std::size_t d = 0; d < r.base.size(); ++d) r.base[d] = a.base[d] * q;
  for (std::size_t j = 0; j < r.coef.size(); ++j) r.coef[j] = a.coef[j] * q;
  return r;
}

// One stack entry: its parts by exponent (0 is the plain part), and its value when it is a
// number that holds no value of the data or the parameters.
struct Entry {
  std::map<int, Affine> parts;
  std::optional<double> value;
  // Set when the unit cannot be written as parts. Such an entry adds no equation when it is
  // equated or required to be unit-free.
  bool unknown = false;
  std::size_t first_step = 0;  // the steps that computed it: first_step up to the current one
};

class Inference {
 public:
  // The steps are held by reference, so the program must outlive this object.
  Inference(const PostfixProgram& program, int np, int nx)
      : steps_(program.steps), np_(np), nx_(nx) {}

  // False when the program cannot be run on units (it pops an empty stack, or leaves other
  // than one value).
  bool run() {
    for (std::size_t i = 0; i < steps_.size(); ++i) {
      const std::optional<StackEffect> e = stack_effect(steps_[i]);
      if (!e) return false;
      if (static_cast<int>(stack_.size()) < e->pops) return false;
      // The copy keeps push order: popped[0] is the first operand and popped[1] the second, as
      // subtraction, division and power need.
      std::vector<Entry> popped(stack_.end() - e->pops, stack_.end());
      stack_.resize(stack_.size() - static_cast<std::size_t>(e->pops));
      // An operand's steps are contiguous, so the result starts where its deepest operand starts.
      // In X1 P1 2 * ^ the product at step 3 gets first_step 1, and the power at step 4 finds its
      // exponent in steps 1 to 3.
      const std::size_t first = popped.empty() ? i : popped.front().first_step;
      switch (e->push) {
        case StackEffect::Push::nothing:
          // Goes on with the loop over the steps, past the first_step assignment below: nothing
          // was pushed, so the stack may be empty or its top belong to an earlier step.
          continue;
        case StackEffect::Push::constant:
          stack_.push_back(number(e->constant));
          break;
        case StackEffect::Push::value:
          stack_.push_back(value_entry(e->index));
          break;
        case StackEffect::Push::operation:
          stack_.push_back(operation(*e, popped, i));
          break;
      }
      stack_.back().first_step = first;
    }
    return stack_.size() == 1;
  }

  // The whole equation: its right-hand side has the unit of Y.
  void equate_with_y() {
    Entry y;
    y.parts[0].base[3] = Rational{1, 1};
    // Reads the top of the stack, so it is valid only after run() returned true.
    equate(stack_.back(), y);
  }

  void give(std::size_t j, const UnitPowers& unit) {
    Affine a;
    a.coef[j] = Rational{1, 1};
    // u_j = unit is stored as u_j - unit = 0. Giving Y/X1 for the first parameter sets coef[0] to
    // 1, the X1 base to -1 and the Y base to 1, all before the sign change here: the stored base
    // is X1 to the power 1 and Y to the power -1 only after negation of the given powers -1 and 1.
    for (std::size_t d = 0; d < unit.size(); ++d) a.base[d] = -unit[d];
    constraints_.push_back(a);
  }

  [[nodiscard]] const std::vector<Affine>& constraints() const { return constraints_; }

 private:
  // A number is unit-free, not of whatever unit fits, so P1 + 2 forces P1 to have no unit.
  [[nodiscard]] static Entry number(double v) {
    Entry e;
    e.parts[0] = Affine{};
    e.value = v;
    return e;
  }

  [[nodiscard]] Entry value_entry(std::uint32_t index) const {
    Entry e;
    Affine& a = e.parts[0];
    // Values are ordered parameters, independent variables, constants. With np = 2 and nx = 1,
    // indices 0 and 1 are parameters, 2 is X1 and 3 is the first constant.
    const auto k = static_cast<int>(index);
    if (k < np_) {
      a.coef[static_cast<std::size_t>(k)] = Rational{1, 1};
    } else if (k < np_ + nx_) {
      a.base[static_cast<std::size_t>(k - np_)] = Rational{1, 1};
    } else {
      const auto c = static_cast<std::size_t>(k - np_ - nx_);
      e.value = c < constant_values.size() ? constant_values[c] : 0.0;
    }
    return e;
  }

  // Every part of the entry has no unit.
  void unit_free(const Entry& e) {
    if (e.unknown) return;
    for (const auto& [id, a] : e.parts) {
      // For a part under a variable exponent e, e * (affine) has no unit when the affine form is
      // zero, so the same equation serves every part.
      if (!a.zero()) constraints_.push_back(a);
    }
  }

  void equate(const Entry& a, const Entry& b) {
    if (a.unknown || b.unknown) return;
    std::map<int, Affine> parts = a.parts;
    // Adds a zero part for each exponent found only in b, so that the loop below visits the
    // exponents of both sides.
    for (const auto& [id, part] : b.parts) parts[id];
    for (auto& [id, part] : parts) {
      const auto in_b = b.parts.find(id);
      // A part without a partner in b must itself vanish. A difference with no parameter in it is
      // kept as well: it is a contradiction that solve reports.
      const Affine difference = in_b == b.parts.end() ? part : combine(part, in_b->second, {-1, 1});
      if (!difference.zero()) constraints_.push_back(difference);
    }
  }

  // The exponent made of these steps, numbered by its text of steps.
  int exponent_id(std::size_t first, std::size_t last) {
    const std::vector<PostfixStep> key(steps_.begin() + static_cast<std::ptrdiff_t>(first),
                                       steps_.begin() + static_cast<std::ptrdiff_t>(last));
    const auto same = [&key](const std::vector<PostfixStep>& other) {
      // Compares the steps, not their algebraic meaning: P1+P2 and P2+P1 count as different
      // exponents. Two NaN constants are treated as equal so that a key can match itself.
      return std::equal(
          key.begin(), key.end(), other.begin(), other.end(),
          [](const PostfixStep& x, const PostfixStep& y) {
            return x.code == y.code && x.function == y.function && x.index == y.index &&
                   (x.value == y.value || (std::isnan(x.value) && std::isnan(y.value)));
          });
    };
    const auto it = std::find_if(exponents_.begin(), exponents_.end(), same);
    // Numbering starts at 1 because 0 is the plain part.
    if (it != exponents_.end()) return static_cast<int>(it - exponents_.begin()) + 1;
    exponents_.push_back(key);
    return static_cast<int>(exponents_.size());
  }

  Entry operation(const StackEffect& e, std::vector<Entry>& in, std::size_t step) {
    using Op = FrameInstruction::Op;
    Entry r;
    const bool constant =
        std::all_of(in.begin(), in.end(), [](const Entry& x) { return x.value.has_value(); });
    if (constant) {
      const double x = *in[0].value;
      const double y = in.size() > 1 ? *in[1].value : 0.0;
      // Folding constants here lets a computed exponent be used: in X1^(1/2) the division yields
      // 0.5, which power then reads as a rational.
      r.value = operate(e.op, e.function, x, y);
    }
    switch (e.op) {
      case Op::add:
      case Op::subtract:
        equate(in[0], in[1]);
        r.unknown = in[0].unknown && in[1].unknown;
        // Both operands of a sum share one unit, so a known side supplies the result when the
        // other is unknown.
        r.parts = in[0].unknown ? in[1].parts : in[0].parts;
        break;
      case Op::multiply:
      case Op::divide: {
        r.unknown = in[0].unknown || in[1].unknown;
        if (r.unknown) break;
        const Rational sign = e.op == Op::multiply ? Rational{1, 1} : Rational{-1, 1};
        r.parts = in[0].parts;
        for (const auto& [id, part] : in[1].parts) {
          // The lookup creates a zero part when the first operand has none under this exponent.
          // P1*X1 gives u_1 plus one power of X1 in the plain part.
          r.parts[id] = combine(r.parts[id], part, sign);
        }
        break;
      }
      case Op::negate:
        r.parts = in[0].parts;
        r.unknown = in[0].unknown;
        break;
      case Op::function:
        function(e.function, in[0], r);
        break;
      case Op::power:
        power(in[0], in[1], step, r);
        break;
    }
    return r;
  }

  // SQRT is the power 1/2 and ABS keeps the unit; the argument of any other function has none.
  void function(FunctionCode code, const Entry& x, Entry& r) {
    if (code == FunctionCode::absolute_value || code == FunctionCode::square_root) {
      r.unknown = x.unknown;
      const Rational q = code == FunctionCode::square_root ? Rational{1, 2} : Rational{1, 1};
      for (const auto& [id, part] : x.parts) r.parts[id] = scaled(part, q);
      return;
    }
    // An argument P1*X1 requires u_1 + X1 = 0, which gives P1 the unit 1/X1. The result is
    // unit-free even if the argument's unit is unknown.
    unit_free(x);
    r.parts[0] = Affine{};
  }

  void power(const Entry& base, const Entry& exponent, std::size_t step, Entry& r) {
    // Comes before the test of the base, so the exponent's own requirement is recorded even when
    // the base is unknown.
    unit_free(exponent);
    if (base.unknown) {
      r.unknown = true;
      return;
    }
    if (exponent.value) {
      if (const std::optional<Rational> q = rational_of(*exponent.value)) {
        // A constant exponent scales every part: (X1/P1)^2 has twice the exponents of X1/P1.
        for (const auto& [id, part] : base.parts) r.parts[id] = scaled(part, *q);
        return;
      }
      // A power no rational exponent gives: its base must have no unit.
      unit_free(base);
      r.parts[0] = Affine{};
      return;
    }
    if (base.parts.size() == 1 && base.parts.begin()->first == 0) {
      // The result has no plain part, only the base's unit filed under this exponent. In
      // P2*(X1/P3)^P1, equating with Y then splits into u_2 = Y for the plain part and X1 - u_3 =
      // 0 for the power, so P3 gets the unit X1.
      r.parts[exponent_id(exponent.first_step, step)] = base.parts.begin()->second;
      return;
    }
    // The base already contains a power with a variable exponent, and raising it again would need
    // products of exponents, which the parts cannot express.
    r.unknown = true;
  }

  const std::vector<PostfixStep>& steps_;
  int np_, nx_;
  std::vector<Entry> stack_;
  std::vector<Affine> constraints_;  // each affine unit must be zero
  std::vector<std::vector<PostfixStep>> exponents_;
};

// Gauss-Jordan elimination of the equations sum_j c_j u_j = -base over the rationals.
[[nodiscard]] EquationUnits solve(const std::vector<Affine>& constraints, int np, bool given) {
  const auto n = static_cast<std::size_t>(np);
  std::vector<Affine> rows = constraints;
  // rows.size() marks a parameter that has no pivot row.
  std::vector<std::size_t> pivot_row(n, rows.size());
  std::size_t next = 0;
  for (std::size_t j = 0; j < n && next < rows.size(); ++j) {
    std::size_t p = next;
    while (p < rows.size() && is_zero(rows[p].coef[j])) ++p;
    // next stays where it is, so the same row can serve a later column, and parameter j remains
    // free.
    if (p == rows.size()) continue;
    std::swap(rows[p], rows[next]);
    // Scales the pivot to 1. The division cannot meet zero, since the search above stopped at a
    // non-zero coefficient.
    rows[next] = scaled(rows[next], Rational{1, 1} / rows[next].coef[j]);
    // Clears the column above the pivot as well as below it, so a decided parameter ends up alone
    // in its row and no back substitution is needed.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i == next || is_zero(rows[i].coef[j])) continue;
      rows[i] = combine(rows[i], rows[next], -rows[i].coef[j]);
    }
    pivot_row[j] = next++;
  }
  EquationUnits out;
  // Rows from next on have no parameter left, so a non-zero one says that a bare unit equals none.
  // P1 = X1 together with P1 = Y leaves such a row in X1 and Y.
  for (std::size_t i = next; i < rows.size(); ++i) {
    if (!rows[i].zero()) {
      out.outcome = UnitsOutcome::inconsistent;
      out.reason = given ? "the units given contradict the equation's"
                         : "the equation's units contradict each other";
      return out;
    }
  }
  for (std::size_t j = 0; j < n; ++j) {
    bool decided = pivot_row[j] < rows.size();
    for (std::size_t k = 0; decided && k < n; ++k) {
      // A pivot row that still holds another parameter fixes only a combination. Y = P1*P2 gives
      // u_1 + u_2 = Y, so P1 is reported as undecided.
      if (k != j && !is_zero(rows[pivot_row[j]].coef[k])) decided = false;
    }
    if (!decided) {
      out.outcome = UnitsOutcome::undecided;
      out.reason = "the equation does not decide the unit of " + std::string(pchar[j]);
      // Drops the units already found for earlier parameters, so the list is either complete or
      // empty.
      out.parameters.clear();
      return out;
    }
    UnitPowers u{};
    // The row reads u_j + base = 0, hence the sign. For Y = P1*X1 the base is X1 to the power 1
    // and Y to the power -1, and P1 gets Y/X1.
    for (std::size_t d = 0; d < u.size(); ++d) u[d] = -rows[pivot_row[j]].base[d];
    out.parameters.push_back(u);
  }
  out.outcome = UnitsOutcome::decided;
  return out;
}

}  // namespace

EquationUnits infer_units(const PostfixProgram& program, int np, int nx,
                          const std::vector<std::optional<UnitPowers>>& given) {
  EquationUnits out;
  try {
    Inference inference(program, np, nx);
    if (!inference.run()) {
      out.reason = "the equation cannot be read for its units";
      return out;
    }
    inference.equate_with_y();
    bool any_given = false;
    // Entries beyond np are ignored, and an empty entry leaves its parameter to the equation.
    for (std::size_t j = 0; j < given.size() && j < static_cast<std::size_t>(np); ++j) {
      if (!given[j]) continue;
      inference.give(j, *given[j]);
      any_given = true;
    }
    // Called inside the try block because the elimination can leave the rational range too.
    return solve(inference.constraints(), np, any_given);
  } catch (const RationalOverflow&) {
    out.reason = "the equation's unit exponents are out of range";
    return out;
  }
}

EquationUnits infer_units(const FitProblem& problem) {
  const VarsLayout& v = problem.layout;
  const std::string text = substituted_names(problem.eqn, v.np, v.nx, v.nc);
  std::ostringstream lines;
  Equationparser parser = construct_equationparser(
      text, indepvars.substr(0, static_cast<std::size_t>(v.total())), lines);
  // The units are computed before the parser is destructed, since the inference reads the parser's
  // own program by reference.
  EquationUnits units =
      parser.state() == ParserState::built
          ? infer_units(parser.program(), v.np, v.nx, problem.given_units)
          : EquationUnits{UnitsOutcome::undecided, {}, "the equation is not built"};
  parser.destruct_equationparser();
  return units;
}

namespace {

// One factor of a unit: X1, X2, X3 or Y with an optional integer power.
[[nodiscard]] bool add_factor(std::string_view factor, std::int64_t sign, UnitPowers& unit) {
  std::string_view name = factor;
  std::int64_t power = 1;
  if (const std::size_t caret = factor.find('^'); caret != std::string_view::npos) {
    name = factor.substr(0, caret);
    const std::string digits(factor.substr(caret + 1));
    char* end = nullptr;
    const long long p = std::strtoll(digits.c_str(), &end, 10);
    // Refuses an empty power, trailing characters as in X1^2a, and powers beyond 100 either way.
    if (digits.empty() || end != digits.c_str() + digits.size() || std::llabs(p) > 100) {
      return false;
    }
    power = p;
  }
  if (name == "1") return power == 1;
  const auto* it = std::find(base_unit_names.begin(), base_unit_names.end(), name);
  if (it == base_unit_names.end()) return false;
  Rational& r = unit[static_cast<std::size_t>(it - base_unit_names.begin())];
  // Adds to the power so far, so X1*X1 equals X1^2 and X1/X1 cancels to no unit.
  r = r + Rational{sign * power, 1};
  return true;
}

[[nodiscard]] std::optional<UnitPowers> parse_unit(std::string_view text) {
  UnitPowers unit{};
  std::int64_t sign = 1;
  std::size_t from = 0;
  if (text.empty()) return std::nullopt;
  // The <= lets a trailing operator be seen: for "X1*" the last pass reads an empty factor, which
  // add_factor refuses.
  while (from <= text.size()) {
    const std::size_t at = text.find_first_of("*/", from);
    const std::string_view factor =
        text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
    if (!add_factor(factor, sign, unit)) return std::nullopt;
    if (at == std::string_view::npos) break;
    // A slash applies to the next factor alone: X1/X2*X3 means X1*X3/X2.
    sign = text[at] == '/' ? -1 : 1;
    from = at + 1;
  }
  return unit;
}

}  // namespace

std::optional<std::vector<std::optional<UnitPowers>>> parse_units(std::string_view text, int np,
                                                                  std::string& error) {
  std::string clean;
  for (const char c : text) {
    // Blanks are dropped and letters raised first, so "p1 = x1" reads as P1=X1.
    if (c != ' ' && c != '\t')
      clean += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  std::vector<std::optional<UnitPowers>> units(static_cast<std::size_t>(std::max(np, 0)));
  std::size_t from = 0;
  while (from < clean.size()) {
    std::size_t comma = clean.find(',', from);
    if (comma == std::string::npos) comma = clean.size();
    const std::string item = clean.substr(from, comma - from);
    // Steps past the comma. A trailing comma ends the loop without error, while an empty item
    // between two commas fails the name test below.
    from = comma + 1;
    const std::size_t eq = item.find('=');
    // Without an equals sign this takes the whole item, and the test below then refuses it.
    const std::string name = item.substr(0, eq);
    const auto* p = std::find(pchar.begin(), pchar.end(), name);
    if (eq == std::string::npos || p == pchar.end()) {
      error = "\"" + item + "\" is not PARAMETER=UNIT (e.g. P1=X1)";
      return std::nullopt;
    }
    const auto j = static_cast<std::size_t>(p - pchar.begin());
    // The name is a known parameter name, but its index is not below np, so this equation does not
    // use it.
    if (j >= units.size()) {
      error = name + " is not a parameter of the equation";
      return std::nullopt;
    }
    const std::optional<UnitPowers> unit = parse_unit(item.substr(eq + 1));
    if (!unit) {
      error = "\"" + item.substr(eq + 1) +
              "\" is no unit: write a product of X1, X2, X3 and Y (Y/X1, X1^2), or 1";
      return std::nullopt;
    }
    // A parameter listed twice keeps its last unit.
    units[j] = unit;
  }
  return units;
}

std::string unit_text(const UnitPowers& unit) {
  std::string up, down;
  const auto add = [](std::string& to, std::string_view name, Rational r) {
    if (!to.empty()) to += '*';
    to += name;
    if (r.num != 1 || r.den != 1) {
      to += '^';
      to += std::to_string(r.num);
      if (r.den != 1) to += "/" + std::to_string(r.den);
    }
  };
  for (std::size_t d = 0; d < unit.size(); ++d) {
    if (unit[d].num > 0) add(up, base_unit_names[d], unit[d]);
    // The power is negated because the slash already expresses the sign: Y with X1 to the power -2
    // prints as Y/X1^2.
    if (unit[d].num < 0) add(down, base_unit_names[d], -unit[d]);
  }
  if (up.empty()) up = "1";
  // Parentheses keep several divisors together, as in Y/(X1*X2). With nothing above the slash, the
  // 1 set before gives 1/X1.
  return down.empty() ? up
                      : up + "/" + (down.find('*') != std::string::npos ? "(" + down + ")" : down);
}

}  // namespace rivo
