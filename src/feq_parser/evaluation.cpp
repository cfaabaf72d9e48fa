// Evaluation of a postfix list: the list resolved once into steps (and, when it is safe, into the
// unchecked register form), and the two ways of running it.
#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "feq_parser/equation_parser.hpp"
#include "feq_parser/postfix_program.hpp"
#include "util/free_read.hpp"
#include "util/layout.hpp"
#include "util/text.hpp"

namespace rivo {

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

// The register form: no checks, operands from the values, the frame or the previous result.

template <Source source>
[[nodiscard]] double fetch(std::uint8_t index, const double* vals, const double* frame,
                           double acc) {
  if constexpr (source == Source::value) return vals[index];
  if constexpr (source == Source::frame) return frame[index];
  if constexpr (source == Source::accumulator) return acc;
}

template <Op op, Source a, Source b>
double execute(const FrameInstruction* in, const double* vals, double* frame, double acc) {
  constexpr bool binary = op != Op::negate && op != Op::function;
  const double x = fetch<a>(in->a, vals, frame, acc);
  double y = 0.0;
  if constexpr (binary) y = fetch<b>(in->b, vals, frame, acc);
  const double result = operate<op>(x, y, in->function);
  frame[in->dst] = result;
  // Each operation dispatches to the next from a call site of its own, so the branch predictor
  // learns the sequence of an equation; a release build turns the call into a jump.
  return in[1].exec(in + 1, vals, frame, result);
}

template <Source a>
double finish(const FrameInstruction* in, const double* vals, double* frame, double acc) {
  return fetch<a>(in->a, vals, frame, acc);
}

// All nine pairs of sources of one operation, indexed 3 * a + b (A with A never occurs).
template <Op op>
constexpr std::array<FrameExec, 9> executors{execute<op, Source::value, Source::value>,
                                             execute<op, Source::value, Source::frame>,
                                             execute<op, Source::value, Source::accumulator>,
                                             execute<op, Source::frame, Source::value>,
                                             execute<op, Source::frame, Source::frame>,
                                             execute<op, Source::frame, Source::accumulator>,
                                             execute<op, Source::accumulator, Source::value>,
                                             execute<op, Source::accumulator, Source::frame>,
                                             execute<op, Source::accumulator, Source::accumulator>};

[[nodiscard]] FrameExec executor(Op op, Source a, Source b) {
  const std::size_t pair = static_cast<std::size_t>(a) * 3 + static_cast<std::size_t>(b);
  switch (op) {
    case Op::add:
      return executors<Op::add>[pair];
    case Op::subtract:
      return executors<Op::subtract>[pair];
    case Op::multiply:
      return executors<Op::multiply>[pair];
    case Op::divide:
      return executors<Op::divide>[pair];
    case Op::power:
      return executors<Op::power>[pair];
    case Op::negate:
      return executors<Op::negate>[pair];
    case Op::function:
      return executors<Op::function>[pair];
  }
  return nullptr;
}

[[nodiscard]] FrameExec finisher(Source a) {
  switch (a) {
    case Source::value:
      return finish<Source::value>;
    case Source::frame:
      return finish<Source::frame>;
    case Source::accumulator:
      break;
  }
  return finish<Source::accumulator>;
}

[[nodiscard]] double run_registers(const PostfixProgram& program, const double* vals) {
  std::array<double, frame_slots> frame;  // left uninitialised: every slot read is written first
  std::copy(program.frame_constants.begin(), program.frame_constants.end(), frame.begin());
  const FrameInstruction* first = program.code.data();
  return first->exec(first, vals, frame.data(), 0.0);
}

// The register form of `steps`, or nothing when some step could pop an empty stack, the list
// ends with an empty stack, or a number text is unreadable: those need the checked run.
void build_register_form(PostfixProgram& program) {
  // Where each entry of the simulated number stack lives. An entry in the accumulator moves to
  // its frame slot (which always receives the result too) as soon as another operation runs.
  struct Entry {
    Source source;
    std::uint32_t index;  // value index or frame slot
    std::uint8_t slot;    // frame slot of an operation's result
  };
  // Numbers, and the results of a binary operator of another text and of a function without
  // code (the constant 0.0), take the first frame slots; the results follow.
  std::size_t constants = 0;
  for (const PostfixStep& step : program.steps) {
    const std::optional<StackEffect> effect = stack_effect(step);
    if (effect && effect->push == StackEffect::Push::constant) ++constants;
  }
  const std::size_t results_base = constants;

  std::vector<Entry> stack;
  const auto push_constant = [&](double value) {
    const auto slot = static_cast<std::uint8_t>(program.frame_constants.size());
    program.frame_constants.push_back(value);
    stack.push_back({Source::frame, slot, slot});
  };
  const auto pop = [&] {
    const Entry top = stack.back();
    stack.pop_back();
    return top;
  };
  const auto emit = [&](Op op, FunctionCode function, const Entry& a, const Entry& b) {
    const auto dst = static_cast<std::uint8_t>(results_base + stack.size());
    program.code.push_back({executor(op, a.source, b.source), function, dst,
                            static_cast<std::uint8_t>(a.index),
                            static_cast<std::uint8_t>(b.index)});
    for (Entry& entry : stack) {
      if (entry.source == Source::accumulator) entry = {Source::frame, entry.slot, entry.slot};
    }
    stack.push_back({Source::accumulator, dst, dst});
  };

  for (const PostfixStep& step : program.steps) {
    const std::optional<StackEffect> effect = stack_effect(step);
    if (!effect || stack.size() < static_cast<std::size_t>(effect->pops)) return;
    switch (effect->push) {
      case StackEffect::Push::constant:
        stack.resize(stack.size() - static_cast<std::size_t>(effect->pops));
        push_constant(effect->constant);
        break;
      case StackEffect::Push::value:
        if (effect->index > 255) return;  // beyond an operand byte: the checked run serves
        stack.push_back({Source::value, effect->index, 0});
        break;
      case StackEffect::Push::operation: {
        const Entry b = effect->pops == 2 ? pop() : Entry{Source::value, 0, 0};
        const Entry a = pop();
        emit(effect->op, effect->function, a, b);
        break;
      }
      case StackEffect::Push::nothing:
        break;
    }
  }
  if (stack.empty()) return;
  program.code.push_back({finisher(stack.back().source), FunctionCode::none, 0,
                          static_cast<std::uint8_t>(stack.back().index), 0});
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
    const std::optional<StackEffect> effect = stack_effect(step);
    if (!effect) {
      // Read again here, so the program ends exactly where the evaluation meets the text.
      double value = 0.0;
      const ReadResult result = read_number(postfix.tokens()[step.index].text, value);
      stop_on_read_failure(result, "a number text of the equation");
      continue;
    }
    const double y = effect->pops == 2 ? pop() : 0.0;
    const double x = effect->pops >= 1 ? pop() : 0.0;
    switch (effect->push) {
      case StackEffect::Push::constant:
        push(effect->constant);
        break;
      case StackEffect::Push::value:
        push(vals[effect->index]);
        break;
      case StackEffect::Push::operation:
        push(operate(effect->op, effect->function, x, y));
        break;
      case StackEffect::Push::nothing:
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
  if (program.has_register_form) return run_registers(program, vals.data());
  return run_steps(program, postfix, vals, log);
}

// Here rather than with the other operations of the parser, so that the register form is inlined
// into it: evaluation is the one operation that runs millions of times.
double Equationparser::evaluate_real64(std::span<const double> vals, std::ostream& log) const {
  if (!postfix_.has_storage()) return 0.0;
  if (vals.size() < static_cast<std::size_t>(nvars_)) {
    throw std::invalid_argument("evaluate_real64: fewer values than variable names");
  }
  return run_postfix(program_, postfix_, vals, log);
}

}  // namespace rivo
