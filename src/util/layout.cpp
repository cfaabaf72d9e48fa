// Layouts: a layout text is compiled once into a tree of codes and then run against the values of
// each statement; also the free layout and writing a single line into a fixed-length text.
#include "util/layout.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>
#include <utility>

namespace rivo {
namespace {

// One node of the compiled tree. Which fields count depends on op: a group uses repeat and inner,
// a slash only repeat, a skip only w. "2I5" becomes integer with repeat 2 and w 5, while "5X"
// becomes a single skip with w 5.
struct Code {
  enum class Op { text, text_w, integer, fixed, exponent, scientific, general, skip, slash, group };
  Op op = Op::text;
  int repeat = 1;
  int w = 0;  // field width, or the columns of a move
  int d = 0;
  char letter = 'E';
  std::vector<Code> inner;  // the codes of a group
};

// A group counts only if some code inside it, at any depth, takes a value. Moves and line ends
// take none.
[[nodiscard]] bool consumes_values(const std::vector<Code>& codes) {
  for (const Code& code : codes) {
    if (code.op == Code::Op::group ? consumes_values(code.inner)
                                   : code.op != Code::Op::skip && code.op != Code::Op::slash)
      return true;
  }
  return false;
}

[[noreturn]] void malformed(std::string_view text, std::string_view why) {
  throw std::invalid_argument("malformed layout \"" + std::string(text) +
                              "\": " + std::string(why));
}

// layout = [ item { [","] item } ]  (the comma may be left out only next to "/" or "$")
// item   = [r] "(" layout ")" | [r] data-code | n "X" | "TR" n | [r] "/" | "$"
class Compiler {
 public:
  // Parsing works on a copy without blanks and in upper case, so "f 8.3" equals "F8.3". The
  // untouched source serves the error messages. The cast to unsigned char is needed because
  // toupper and isdigit are undefined for negative characters.
  explicit Compiler(std::string_view source) : source_(source) {
    for (const char c : source) {
      if (c != ' ') text_ += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }

  // The flag is known only after the whole text is parsed, so it is copied out after list returns.
  // The position is not reset, so one Compiler serves one text.
  std::vector<Code> compile(bool& leaves_open) {
    std::vector<Code> codes = list(false);
    leaves_open = leaves_open_;
    return codes;
  }

 private:
  // Parses items up to the end of the text or a ")". An inner list stops on its ")" without
  // stepping over it; item does that.
  std::vector<Code> list(bool inner) {
    std::vector<Code> codes;
    bool after_comma = false;
    bool items = false;
    bool last_was_edge = true;  // a "/" or "$" (or the start) needs no comma after it
    for (;;) {
      if (pos_ == text_.size() || text_[pos_] == ')') {
        if (after_comma) malformed(source_, "comma before the end of a list");
        // An inner list must end at a ")", the outer one at the end of the text; either mismatch
        // is an error.
        if (inner != (pos_ < text_.size())) malformed(source_, "unbalanced parentheses");
        if (inner && !items) malformed(source_, "empty group");
        return codes;
      }
      if (text_[pos_] == ',') {
        if (!items || after_comma) malformed(source_, "misplaced comma");
        after_comma = true;
        ++pos_;
        continue;
      }
      const std::size_t start = pos_;
      const bool edge = item(codes);
      // Checked after parsing, because only item can tell whether this item is an edge. "I5/I5"
      // passes, but "I5I5" fails at position 3, counted in the text without blanks.
      if (items && !after_comma && !last_was_edge && !edge)
        malformed(source_, "missing comma before position " + std::to_string(start + 1));
      items = true;
      after_comma = false;
      last_was_edge = edge;
    }
  }

  // Appends the item's code (none for "$"); true for "/" and "$".
  bool item(std::vector<Code>& codes) {
    // -1 means that no count was written. This must differ from an explicit 1, since X requires a
    // count while $ and TR refuse one.
    int repeat = -1;
    if (std::isdigit(static_cast<unsigned char>(text_[pos_])) != 0) {
      repeat = number();
      if (repeat == 0) malformed(source_, "zero repeat count");
    }
    if (pos_ == text_.size()) malformed(source_, "repeat count without a code");
    const char c = text_[pos_++];
    Code code;
    code.repeat = repeat < 0 ? 1 : repeat;
    switch (c) {
      case '(':
        code.op = Code::Op::group;
        code.inner = list(true);
        // The inner list returns only when it stands on its ")", so this step needs no check.
        ++pos_;  // the ")"
        break;
      case '/':
        code.op = Code::Op::slash;
        codes.push_back(std::move(code));
        return true;
      case '$':
        if (repeat >= 0) malformed(source_, "repeat count before $");
        // The flag belongs to the whole layout, wherever the "$" stands, even inside a group.
        leaves_open_ = true;
        return true;
      case 'X':
        if (repeat < 0) malformed(source_, "X without a count");
        code.op = Code::Op::skip;
        // The count before X is a distance, so it moves into w and repeat goes back to 1;
        // otherwise "5X" would move 25 columns.
        code.w = repeat;
        code.repeat = 1;
        break;
      case 'T':
        if (repeat >= 0 || pos_ == text_.size() || text_[pos_] != 'R')
          malformed(source_, "unknown code T");
        ++pos_;
        code.op = Code::Op::skip;
        code.w = required_number();
        if (code.w == 0) malformed(source_, "TR0");
        break;
      case 'A':
        code.op = Code::Op::text;
        if (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])) != 0) {
          code.op = Code::Op::text_w;
          code.w = number();
          if (code.w == 0) malformed(source_, "A0");
        }
        break;
      case 'I':
        code.op = Code::Op::integer;
        // Width 0 is accepted here, unlike for the codes that go through width_and_digits.
        code.w = required_number();
        break;
      case 'F':
        code.op = Code::Op::fixed;
        width_and_digits(code, 0);
        break;
      case 'E':
        code.op = Code::Op::exponent;
        if (pos_ < text_.size() && text_[pos_] == 'S') {
          ++pos_;
          code.op = Code::Op::scientific;
          width_and_digits(code, 0);
        } else {
          width_and_digits(code, 1);
        }
        break;
      case 'D':
        code.op = Code::Op::exponent;
        code.letter = 'D';
        width_and_digits(code, 1);
        break;
      case 'G':
        code.op = Code::Op::general;
        width_and_digits(code, 1);
        break;
      default:
        malformed(source_, std::string("unknown code ") + c);
    }
    codes.push_back(std::move(code));
    return false;
  }

  // Reads "w.d", as in "8.3" for w 8 and d 3. F and ES allow zero digits after the point; E, D and
  // G need at least one.
  void width_and_digits(Code& code, int least_digits) {
    code.w = required_number();
    if (code.w == 0) malformed(source_, "zero field width");
    if (pos_ == text_.size() || text_[pos_] != '.') malformed(source_, "missing .d");
    ++pos_;
    code.d = required_number();
    if (code.d < least_digits) malformed(source_, "too few digits");
  }

  int required_number() {
    if (pos_ == text_.size() || std::isdigit(static_cast<unsigned char>(text_[pos_])) == 0)
      malformed(source_, "missing number");
    return number();
  }

  int number() {
    int value = 0;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])) != 0) {
      value = value * 10 + (text_[pos_++] - '0');
      // Testing after each digit keeps the int from overflowing: the value is at most 1000000
      // before a step, so at most 10000009 after it.
      if (value > 1'000'000) malformed(source_, "number too large");
    }
    return value;
  }

  // Only a view, so the caller's text must outlive the Compiler.
  std::string_view source_;
  std::string text_;
  std::size_t pos_ = 0;
  bool leaves_open_ = false;
};

[[noreturn]] void wrong_kind() {
  throw std::invalid_argument("layout: value of the wrong kind for its code");
}

// Runs a compiled layout against the values of one statement. Moves to the right are kept as
// pending blanks and written only when a field follows on the same line.
class Writer {
 public:
  // Text is appended to the caller's string, which is not cleared. Both it and the values must
  // outlive the Writer.
  Writer(std::span<const Value> values, std::string& lines) : values_(values), lines_(lines) {}

  void run(const std::vector<Code>& codes, std::size_t from) {
    for (std::size_t i = from; i < codes.size() && !stopped_; ++i) run_code(codes[i]);
  }
  [[nodiscard]] bool values_remain() const { return !stopped_ && next_ < values_.size(); }
  // Moves still pending are dropped, so they leave no trailing blanks on the line.
  void end_line() {
    lines_ += '\n';
    pending_ = 0;
  }

 private:
  void run_code(const Code& code) {
    for (int r = 0; r < code.repeat && !stopped_; ++r) {
      switch (code.op) {
        case Code::Op::group:
          run(code.inner, 0);
          break;
        case Code::Op::skip:
          pending_ += static_cast<std::size_t>(code.w);
          break;
        case Code::Op::slash:
          end_line();
          break;
        default:
          // Running out of values stops the layout only at the next code that needs one; moves and
          // slashes before it still run. "I5/I5" with one value therefore ends the first line
          // before it stops.
          if (next_ == values_.size()) {
            stopped_ = true;
            return;
          }
          field(code, values_[next_++]);
      }
    }
  }

  void field(const Code& code, const Value& value) {
    const bool text = value.kind() == Value::Kind::text;
    const bool integer = value.kind() == Value::Kind::integer;
    const bool real = value.kind() == Value::Kind::real;
    switch (code.op) {
      case Code::Op::text:
        if (!text) wrong_kind();
        put(value.text());
        break;
      case Code::Op::text_w: {
        if (!text) wrong_kind();
        const std::string_view t = value.text();
        const auto w = static_cast<std::size_t>(code.w);
        // A wide field puts the text at its right end, a narrow one keeps the leftmost characters:
        // "abc" gives two blanks and "abc" under A5, but "ab" under A2.
        if (w > t.size()) {
          put_blanks(w - t.size());
          put(t);
        } else {
          put(t.substr(0, w));
        }
        break;
      }
      case Code::Op::integer:
        if (!integer) wrong_kind();
        // The append functions write straight to the line, so the pending moves have to be turned
        // into blanks first.
        put_blanks(0);
        append_i(lines_, value.integer(), code.w);
        break;
      case Code::Op::fixed:
        if (!real) wrong_kind();
        put_blanks(0);
        append_f(lines_, value.real(), code.w, code.d);
        break;
      case Code::Op::exponent:
        if (!real) wrong_kind();
        put_blanks(0);
        append_e(lines_, value.real(), code.w, code.d, code.letter);
        break;
      case Code::Op::scientific:
        if (!real) wrong_kind();
        put_blanks(0);
        append_es(lines_, value.real(), code.w, code.d);
        break;
      case Code::Op::general:
        if (!real) wrong_kind();
        put_blanks(0);
        append_g(lines_, value.real(), code.w, code.d);
        break;
      default:
        break;
    }
  }

  void put_blanks(std::size_t count) {
    lines_.append(pending_ + count, ' ');
    pending_ = 0;
  }
  // A field, even an empty text, is written at the current column, so the columns moved over
  // before it become blanks.
  void put(std::string_view characters) {
    put_blanks(0);
    lines_ += characters;
  }

  std::span<const Value> values_;
  std::size_t next_ = 0;
  bool stopped_ = false;
  std::size_t pending_ = 0;
  std::string& lines_;
};

// The text of one statement, built in a buffer the thread keeps from statement to statement.
[[nodiscard]] std::string& statement_buffer() {
  // The reference is good until the next call on the same thread, so a thread can build only one
  // statement at a time.
  thread_local std::string buffer;
  buffer.clear();
  return buffer;
}

}  // namespace

struct Layout::Program {
  std::vector<Code> codes;
  std::size_t reversion = 0;  // where a statement with values left over resumes
  bool reversion_consumes = false;
  bool leaves_open = false;
};

Layout::Layout(std::string_view codes) : program_(std::make_unique<Program>()) {
  Program& p = *program_;
  p.codes = Compiler(codes).compile(p.leaves_open);
  // Leftover values resume at the last top-level group, repeat count included, or at the start if
  // there is none. With "I5,2(F8.3)", one integer and four reals give a line of three fields, then
  // a line of two.
  for (std::size_t i = 0; i < p.codes.size(); ++i) {
    if (p.codes[i].op == Code::Op::group) p.reversion = i;
  }
  // Tells append_to whether another pass can use up a value; without that its loop would never
  // end.
  p.reversion_consumes = consumes_values(
      std::vector<Code>(p.codes.begin() + static_cast<std::ptrdiff_t>(p.reversion), p.codes.end()));
}

Layout::~Layout() = default;
Layout::Layout(const Layout& other) : program_(std::make_unique<Program>(*other.program_)) {}
// The copy is complete before the old program is released, so a failed allocation leaves this
// layout unchanged. The other layout must still own a program, which a moved-from one does not.
Layout& Layout::operator=(const Layout& other) {
  if (this != &other) program_ = std::make_unique<Program>(*other.program_);
  return *this;
}
Layout::Layout(Layout&&) noexcept = default;
Layout& Layout::operator=(Layout&&) noexcept = default;

std::string Layout::format(std::span<const Value> values) const {
  std::string lines;
  append_to(lines, values);
  return lines;
}

// If a value does not fit the layout, the exception leaves the text appended so far in lines.
void Layout::append_to(std::string& lines, std::span<const Value> values) const {
  const Program& p = *program_;
  Writer writer(values, lines);
  writer.run(p.codes, 0);
  // Each pass starts a new line and takes at least one value, so the loop ends. "I5" with three
  // integers gives three lines.
  while (writer.values_remain()) {
    if (!p.reversion_consumes)
      throw std::invalid_argument("layout: more values than the layout can take");
    writer.end_line();
    writer.run(p.codes, p.reversion);
  }
  // An open layout omits only this last line end; those between passes stay. Moves pending here
  // are not written either way.
  if (!p.leaves_open) writer.end_line();
}

bool Layout::leaves_line_open() const { return program_->leaves_open; }

void write_layout(std::ostream& out, const Layout& layout, std::span<const Value> values) {
  // The whole statement is built before anything is written, so a layout error sends nothing to
  // the stream.
  std::string& lines = statement_buffer();
  layout.append_to(lines, values);
  out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
  // A prompt must be visible in full before the keyboard is read.
  if (layout.leaves_line_open()) out.flush();
}

void write_free(std::ostream& out, std::span<const Value> values) {
  std::string& line = statement_buffer();
  if (!values.empty()) line += ' ';
  bool previous_text = false;
  bool first = true;
  for (const Value& value : values) {
    const bool text = value.kind() == Value::Kind::text;
    // Neighbouring texts are joined without a blank; other neighbours get one between them. The
    // line itself starts with a blank unless there are no values.
    if (!first && !(text && previous_text)) line += ' ';
    switch (value.kind()) {
      case Value::Kind::text:
        line += value.text();
        break;
      case Value::Kind::integer:
        append_i(line, value.integer(), 11);
        break;
      case Value::Kind::real: {
        // The program never writes a double in the free layout; the shortest text that reads
        // back as the same double keeps such a line readable.
        char buffer[32];
        // The shortest form of a double takes at most 24 characters, so the buffer always suffices
        // and the error code can be ignored.
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value.real());
        (void)error;
        line.append(buffer, end);
        break;
      }
    }
    previous_text = text;
    first = false;
  }
  line += '\n';
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

void write_free_lines(std::ostream& out, std::initializer_list<std::string_view> lines) {
  for (const std::string_view line : lines) {
    // An empty text passed as a value would give a line holding one blank; this gives a truly
    // empty line.
    if (line.empty()) {
      write_free(out);
    } else {
      write_free(out, {line});
    }
  }
}

std::string write_layout_to_text(std::size_t length, const Layout& layout, const Value& value) {
  std::string line = layout.format(std::span<const Value>(&value, 1));
  // Only the first line is kept. An open layout may have no line end, in which case find returns
  // npos and min keeps the full size.
  line.resize(std::min(line.find('\n'), line.size()));
  // Cuts or pads to the exact length: "abc" under A5 with length 8 becomes two blanks, "abc" and
  // three blanks.
  line.resize(length, ' ');
  return line;
}

}  // namespace rivo
