// The postfix list resolved once, when it is built, so that evaluating it many times does no text
// work: variable names become value indices, number texts become doubles, function codes become
// enumerators. Two forms are kept. The step list follows the postfix tokens one for one and is run
// with a checked number stack (warnings on empty pops, the fatal stop on an unreadable number
// text). When the list can never pop an empty stack and every number text is readable, a register
// form runs instead: each operation takes its operands straight from the values, a small frame or
// the previous result, then jumps to the next operation, with no checks and no allocation. Both
// perform the same IEEE operations in the same order.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "feq_parser/functions.hpp"
#include "feq_parser/token.hpp"
#include "util/lanes.hpp"
#include "util/math_functions.hpp"

namespace rivo {

// One postfix token, resolved.
struct PostfixStep {
  enum class Code : std::uint8_t {
    push_value,  // a number (its text read once) or pi
    push_var,    // vals[index]
    bad_number,  // a number text the free read refuses: the token at `index` (0-based)
    add,
    subtract,
    multiply,
    divide,
    power,
    binary_zero,  // a binary operator of another text: pops two, pushes 0.0
    function,     // pops x, pushes apply_function(function, x)
    negate,       // unary "-"
    nothing,      // other unary operators, an unmatched "(", a variable not in the list
  };
  Code code = Code::nothing;
  FunctionCode function = FunctionCode::none;
  std::uint32_t index = 0;
  double value = 0.0;
};

// Where an operand of the register form comes from: the caller's values, the frame (constants
// and results kept for later), or the accumulator, which holds the result of the operation just
// before. Reading the latest result from a register keeps chains of operations out of memory.
enum class Source : std::uint8_t { value, frame, accumulator };

struct FrameInstruction;
// Runs the operation `in` points at and, through the next one's function, the rest of the list:
// each operation ends by calling the next (a tail call), and a final entry returns the result.
// `acc` is the previous result.
using FrameExec = double (*)(const FrameInstruction* in, const double* vals, double* frame,
                             double acc);

// One operation of the register form: result = operand a op operand b (b unused by the unary
// operations and the functions), also kept in frame[dst]. The final entry returns its operand a.
struct FrameInstruction {
  enum class Op : std::uint8_t {
    add,
    subtract,
    multiply,
    divide,
    power,
    negate,
    function,
  };
  FrameExec exec = nullptr;  // the operation with its two sources
  FunctionCode function = FunctionCode::none;
  std::uint8_t dst = 0;
  std::uint8_t a = 0;
  std::uint8_t b = 0;
};

// The operation of a binary operator's step (add, subtract, multiply, divide; otherwise power).
[[nodiscard]] constexpr FrameInstruction::Op binary_operation(PostfixStep::Code code) {
  using Code = PostfixStep::Code;
  using Op = FrameInstruction::Op;
  switch (code) {
    case Code::add:
      return Op::add;
    case Code::subtract:
      return Op::subtract;
    case Code::multiply:
      return Op::multiply;
    case Code::divide:
      return Op::divide;
    default:
      return Op::power;
  }
}

// What an operation computes, for one value (double) or for two side by side (Lanes, each lane
// the same IEEE operation): the one definition that the checked run, the register form, the
// column form's kernels and the fused kernels all evaluate. pow and the functions are calls of the
// program's own mathematical library, one per value. `y` is not read by negate and the functions.
template <FrameInstruction::Op op, class T>
[[nodiscard]] [[gnu::always_inline]] inline T operate(T x, T y, FunctionCode function) {
  using Op = FrameInstruction::Op;
  constexpr bool two = std::is_same_v<T, Lanes>;
  if constexpr (op == Op::add) return x + y;
  if constexpr (op == Op::subtract) return x - y;
  if constexpr (op == Op::multiply) return x * y;
  if constexpr (op == Op::divide) return x / y;
  if constexpr (op == Op::negate) return -x;
  if constexpr (op == Op::power) {
    if constexpr (two) {
      return Lanes{math::pow(x[0], y[0]), math::pow(x[1], y[1])};
    } else {
      return math::pow(x, y);
    }
  }
  if constexpr (op == Op::function) {
    if constexpr (two) {
      return Lanes{apply_function(function, x[0]), apply_function(function, x[1])};
    } else {
      return apply_function(function, x);
    }
  }
}

// The same with the operation chosen when the program runs.
[[nodiscard]] inline double operate(FrameInstruction::Op op, FunctionCode function, double x,
                                    double y) {
  using Op = FrameInstruction::Op;
  switch (op) {
    case Op::add:
      return operate<Op::add>(x, y, function);
    case Op::subtract:
      return operate<Op::subtract>(x, y, function);
    case Op::multiply:
      return operate<Op::multiply>(x, y, function);
    case Op::divide:
      return operate<Op::divide>(x, y, function);
    case Op::power:
      return operate<Op::power>(x, y, function);
    case Op::negate:
      return operate<Op::negate>(x, y, function);
    case Op::function:
      return operate<Op::function>(x, y, function);
  }
  return 0.0;
}

// What one step does to the number stack: it pops `pops` entries (the last pushed is the
// operation's second operand) and pushes a constant, a value, the result of an operation on
// what it popped, or nothing. Every way of running a list reads its steps through this.
struct StackEffect {
  enum class Push : std::uint8_t { nothing, constant, value, operation };
  int pops = 0;
  Push push = Push::nothing;
  double constant = 0.0;                                // Push::constant
  std::uint32_t index = 0;                              // Push::value: the value index
  FrameInstruction::Op op = FrameInstruction::Op::add;  // Push::operation
  FunctionCode function = FunctionCode::none;
};

// The effect of a step; nothing for an unreadable number text, which has no value and stops
// the checked run where it meets it. A binary operator of another text and a function without
// code push the constant 0.0 whatever they popped.
[[nodiscard]] constexpr std::optional<StackEffect> stack_effect(const PostfixStep& step) {
  using Code = PostfixStep::Code;
  using Op = FrameInstruction::Op;
  using Push = StackEffect::Push;
  StackEffect e;
  switch (step.code) {
    case Code::push_value:
      e.push = Push::constant;
      e.constant = step.value;
      break;
    case Code::push_var:
      e.push = Push::value;
      e.index = step.index;
      break;
    case Code::bad_number:
      return std::nullopt;
    case Code::add:
    case Code::subtract:
    case Code::multiply:
    case Code::divide:
    case Code::power:
      e.pops = 2;
      e.push = Push::operation;
      e.op = binary_operation(step.code);
      break;
    case Code::binary_zero:
      e.pops = 2;
      e.push = Push::constant;
      break;
    case Code::function:
      e.pops = 1;
      if (step.function == FunctionCode::none) {
        e.push = Push::constant;
      } else {
        e.push = Push::operation;
        e.op = Op::function;
        e.function = step.function;
      }
      break;
    case Code::negate:
      e.pops = 1;
      e.push = Push::operation;
      e.op = Op::negate;
      break;
    case Code::nothing:
      break;
  }
  return e;
}

// Frame layout of the register form: the constants, then one slot per stack position for the
// results. Each takes at most one slot per token, so 256 slots always suffice for 128 tokens.
inline constexpr std::size_t frame_slots = 256;

struct PostfixProgram {
  std::vector<PostfixStep> steps;
  bool has_register_form = false;
  std::vector<double> frame_constants;  // frame slots 0, 1, ...
  std::vector<FrameInstruction> code;   // the operations, then the final entry
};

// Resolves `postfix`; `varnames` are the parser's names (value k belongs to name k).
[[nodiscard]] PostfixProgram compile_postfix(const Tokenstack& postfix, std::string_view varnames);

// The value of the list for `vals`, by the register form when there is one. `postfix` is the list
// the program was compiled from (for the text of an unreadable number). Warnings go to `log`.
// `vals` must hold every value the list reads.
[[nodiscard]] double run_postfix(const PostfixProgram& program, const Tokenstack& postfix,
                                 std::span<const double> vals, std::ostream& log);

}  // namespace rivo
