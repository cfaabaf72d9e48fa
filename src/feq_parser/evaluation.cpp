// Evaluation of a postfix list: the function codes, the list resolved once into steps (and, when
// it is safe, into the unchecked register form), and the two ways of running it.
#include <array>
#include <cmath>
#include <stdexcept>

#include "feq_parser/equation_parser.hpp"
#include "feq_parser/postfix_program.hpp"
#include "util/free_read.hpp"
#include "util/layout.hpp"
#include "util/text.hpp"

namespace rivo {

// The function code letters name the enumerators in order: O is cosine, P sine, ... Z arc tangent.
static_assert(functions.size() == static_cast<std::size_t>(FunctionCode::arc_tangent));

FunctionCode function_code(std::string_view text) {
  if (text.size() != 1) return FunctionCode::none;
  const char c = text[0];
  const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  const std::size_t position = functions.find(upper);
  if (position == std::string_view::npos) return FunctionCode::none;
  return static_cast<FunctionCode>(position + 1);
}

namespace {

// exp with its argument clamped to [-80, 80], so that a wild parameter cannot overflow the fit;
// an infinite argument of either sign gives e^80 and NaN gives 1.
[[nodiscard]] double guarded_exp(double x) {
  if (std::isnan(x)) return 1.0;
  if (std::isinf(x)) return std::exp(80.0);
  return std::exp(std::fmin(std::fmax(x, -80.0), 80.0));
}

}  // namespace

double apply_function(FunctionCode code, double x) {
  switch (code) {
    case FunctionCode::cosine:
      return std::cos(x);
    case FunctionCode::sine:
      return std::sin(x);
    case FunctionCode::tangent:
      return std::tan(x);
    case FunctionCode::hyperbolic_tangent:
      return std::tanh(x);
    case FunctionCode::square_root:
      return std::sqrt(x);
    case FunctionCode::absolute_value:
      return std::fabs(x);
    case FunctionCode::guarded_exponential:
      return guarded_exp(x);
    case FunctionCode::natural_log:
      return std::log(x);
    case FunctionCode::log10:
      return std::log10(x);
    case FunctionCode::arc_cosine:
      return std::acos(x);
    case FunctionCode::arc_sine:
      return std::asin(x);
    case FunctionCode::arc_tangent:
      return std::atan(x);
    case FunctionCode::none:
      break;
  }
  return 0.0;
}

double f_of_x(std::string_view text, double x) {
  return apply_function(function_code(trimmed(text)), x);
}

namespace {

using Code = PostfixStep::Code;
using Op = FrameInstruction::Op;

// The free read of one number text as one double.
[[nodiscard]] ReadResult read_number(std::string_view text, double& value) {
  const std::array<ReadTarget, 1> target{&value};
  return read_free_text(text, target);
}

// Name k whose text equals the token's (a one-character name against a blank-padded text).
[[nodiscard]] std::size_t find_name(std::string_view varnames, std::string_view text) {
  if (text.empty() || text.find_first_not_of(' ', 1) != std::string_view::npos) {
    return std::string_view::npos;
  }
  return varnames.find(text[0]);
}

[[nodiscard]] PostfixStep resolve(const Token& token, std::uint32_t position,
                                  std::string_view varnames) {
  const std::string_view text = trimmed(token.text);
  PostfixStep step;
  switch (token.kind) {
    case TokenKind::number:
      if (text == "pi" || text == "PI") {
        step.code = Code::push_value;
        step.value = pi_value;
      } else if (read_number(token.text, step.value).ok()) {
        step.code = Code::push_value;
      } else {
        step.code = Code::bad_number;
        step.index = position;
      }
      break;
    case TokenKind::variable: {
      const std::size_t k = find_name(varnames, token.text);
      if (k != std::string_view::npos) {
        step.code = Code::push_var;
        step.index = static_cast<std::uint32_t>(k);
      }
      break;
    }
    case TokenKind::binary_operator:
      step.code = text == "+"   ? Code::add
                  : text == "-" ? Code::subtract
                  : text == "*" ? Code::multiply
                  : text == "/" ? Code::divide
                  : text == "^" ? Code::power
                                : Code::binary_zero;
      break;
    case TokenKind::function:
      step.code = Code::function;
      step.function = function_code(text);
      break;
    case TokenKind::unary_operator:
      if (text == "-") step.code = Code::negate;
      break;
    default:
      break;
  }
  return step;
}

[[nodiscard]] int pops_of(Code code) {
  switch (code) {
    case Code::add:
    case Code::subtract:
    case Code::multiply:
    case Code::divide:
    case Code::power:
    case Code::binary_zero:
      return 2;
    case Code::function:
    case Code::negate:
      return 1;
    default:
      return 0;
  }
}

[[nodiscard]] Op binary_op(Code code) {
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

// The register form of `steps`, or nothing when some step could pop an empty stack, the list
// ends with an empty stack, or a number text is unreadable: those need the checked run.
void build_register_form(PostfixProgram& program) {
  const auto& steps = program.steps;
  // Slots of the variables (each once) and of the constants, in order of use. The results of a
  // binary operator of another text and of a function without code are the constant 0.0.
  std::vector<int> var_slot;
  std::vector<std::uint8_t> constant_slot;  // per constant use, in order
  for (const PostfixStep& step : steps) {
    if (step.code == Code::push_var) {
      if (step.index >= var_slot.size()) var_slot.resize(step.index + 1, -1);
      if (var_slot[step.index] < 0) {
        var_slot[step.index] = static_cast<int>(program.frame_vars.size());
        program.frame_vars.push_back(step.index);
      }
    }
  }
  const std::size_t constants_base = program.frame_vars.size();
  for (const PostfixStep& step : steps) {
    const bool zero_result = step.code == Code::binary_zero ||
                             (step.code == Code::function && step.function == FunctionCode::none);
    if (step.code == Code::push_value || zero_result) {
      constant_slot.push_back(
          static_cast<std::uint8_t>(constants_base + program.frame_constants.size()));
      program.frame_constants.push_back(step.code == Code::push_value ? step.value : 0.0);
    }
  }
  const std::size_t temps_base = constants_base + program.frame_constants.size();

  // Simulates the number stack with the slot that holds each entry.
  std::vector<std::uint8_t> stack;
  std::size_t next_constant = 0;
  const auto temp = [&] { return static_cast<std::uint8_t>(temps_base + stack.size()); };
  for (const PostfixStep& step : steps) {
    if (step.code == Code::bad_number) return;
    if (stack.size() < static_cast<std::size_t>(pops_of(step.code))) return;
    switch (step.code) {
      case Code::push_value:
        stack.push_back(constant_slot[next_constant++]);
        break;
      case Code::push_var:
        stack.push_back(static_cast<std::uint8_t>(var_slot[step.index]));
        break;
      case Code::add:
      case Code::subtract:
      case Code::multiply:
      case Code::divide:
      case Code::power: {
        const std::uint8_t b = stack.back();
        stack.pop_back();
        const std::uint8_t a = stack.back();
        stack.pop_back();
        const std::uint8_t dst = temp();
        program.code.push_back({binary_op(step.code), FunctionCode::none, dst, a, b});
        stack.push_back(dst);
        break;
      }
      case Code::binary_zero:
        stack.resize(stack.size() - 2);
        stack.push_back(constant_slot[next_constant++]);
        break;
      case Code::function:
      case Code::negate: {
        const std::uint8_t x = stack.back();
        stack.pop_back();
        if (step.code == Code::function && step.function == FunctionCode::none) {
          stack.push_back(constant_slot[next_constant++]);
          break;
        }
        const std::uint8_t dst = temp();
        const Op op = step.code == Code::negate ? Op::negate : Op::function;
        program.code.push_back({op, step.function, dst, x, x});
        stack.push_back(dst);
        break;
      }
      default:
        break;
    }
  }
  if (stack.empty()) return;
  program.result_slot = stack.back();
  program.has_register_form = true;
}

// The checked run: one step per postfix token on a number stack of 128 entries whose empty pops
// warn and give 0.0. At most one push per token, so the stack cannot overflow.
[[nodiscard]] double run_steps(const PostfixProgram& program, const Tokenstack& postfix,
                               std::span<const double> vals, std::ostream& log) {
  std::array<double, token_capacity> stack;
  std::size_t top = 0;
  const auto pop = [&]() -> double {
    if (top == 0) {
      write_free(log, {warn_pop_numberstack});
      return 0.0;
    }
    return stack[--top];
  };
  const auto push = [&](double value) { stack[top++] = value; };

  for (const PostfixStep& step : program.steps) {
    switch (step.code) {
      case Code::push_value:
        push(step.value);
        break;
      case Code::push_var:
        push(vals[step.index]);
        break;
      case Code::bad_number: {
        // Read again here, so the program ends exactly where the evaluation meets the text.
        double value = 0.0;
        const ReadResult result = read_number(postfix.tokens()[step.index].text, value);
        stop_on_read_failure(result, "a number text of the equation");
      }
      case Code::add:
      case Code::subtract:
      case Code::multiply:
      case Code::divide:
      case Code::power:
      case Code::binary_zero: {
        const double b = pop();
        const double a = pop();
        switch (step.code) {
          case Code::add:
            push(a + b);
            break;
          case Code::subtract:
            push(a - b);
            break;
          case Code::multiply:
            push(a * b);
            break;
          case Code::divide:
            push(a / b);
            break;
          case Code::power:
            push(std::pow(a, b));
            break;
          default:
            push(0.0);
            break;
        }
        break;
      }
      case Code::function:
        push(apply_function(step.function, pop()));
        break;
      case Code::negate:
        push(-pop());
        break;
      case Code::nothing:
        break;
    }
  }
  return pop();
}

}  // namespace

PostfixProgram compile_postfix(const Tokenstack& postfix, std::string_view varnames) {
  // The frame and the checked stack are sized for the parser's 128 tokens.
  if (postfix.top() > token_capacity) {
    throw std::logic_error("compile_postfix: more than 128 postfix tokens");
  }
  PostfixProgram program;
  program.steps.reserve(postfix.tokens().size());
  std::uint32_t position = 0;
  for (const Token& token : postfix.tokens()) {
    program.steps.push_back(resolve(token, position++, varnames));
  }
  build_register_form(program);
  return program;
}

double run_postfix(const PostfixProgram& program, const Tokenstack& postfix,
                   std::span<const double> vals, std::ostream& log) {
  if (!program.has_register_form) return run_steps(program, postfix, vals, log);

  std::array<double, frame_slots> frame;  // left uninitialised: every slot read is written first
  std::size_t slot = 0;
  for (const std::uint32_t k : program.frame_vars) frame[slot++] = vals[k];
  for (const double c : program.frame_constants) frame[slot++] = c;
  for (const FrameInstruction& in : program.code) {
    switch (in.op) {
      case Op::add:
        frame[in.dst] = frame[in.a] + frame[in.b];
        break;
      case Op::subtract:
        frame[in.dst] = frame[in.a] - frame[in.b];
        break;
      case Op::multiply:
        frame[in.dst] = frame[in.a] * frame[in.b];
        break;
      case Op::divide:
        frame[in.dst] = frame[in.a] / frame[in.b];
        break;
      case Op::power:
        frame[in.dst] = std::pow(frame[in.a], frame[in.b]);
        break;
      case Op::negate:
        frame[in.dst] = -frame[in.a];
        break;
      case Op::function:
        frame[in.dst] = apply_function(in.function, frame[in.a]);
        break;
    }
  }
  return frame[program.result_slot];
}

}  // namespace rivo
