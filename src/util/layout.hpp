// The console text layer's output side: layouts (lists of layout codes such as
// "3X,A,I1,A,1X,E12.6"), compiled once, and the free layout. A statement writes whole lines ("\n"
// ends a line) unless its layout holds "$", which leaves the line open for a prompt.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rivo {

// One value of an output statement: a text (written with its full length), a 32-bit integer or
// a double. Texts are referenced, not copied: keep them alive for the statement.
class Value {
 public:
  enum class Kind { text, integer, real };
  Value(std::string_view text) : kind_(Kind::text), text_(text) {}        // NOLINT(implicit)
  Value(const char* text) : kind_(Kind::text), text_(text) {}             // NOLINT(implicit)
  Value(const std::string& text) : kind_(Kind::text), text_(text) {}      // NOLINT(implicit)
  Value(std::int32_t number) : kind_(Kind::integer), integer_(number) {}  // NOLINT(implicit)
  Value(double number) : kind_(Kind::real), real_(number) {}              // NOLINT(implicit)

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] std::string_view text() const { return text_; }
  [[nodiscard]] std::int32_t integer() const { return integer_; }
  [[nodiscard]] double real() const { return real_; }

 private:
  Kind kind_;
  std::string_view text_{};
  std::int32_t integer_ = 0;
  double real_ = 0.0;
};

// A layout compiled from its codes. Construct each layout once (e.g. as a static const) and
// reuse it. A malformed layout throws std::invalid_argument: layouts are fixed program texts.
class Layout {
 public:
  explicit Layout(std::string_view codes);
  ~Layout();
  Layout(const Layout&);
  Layout& operator=(const Layout&);
  Layout(Layout&&) noexcept;
  Layout& operator=(Layout&&) noexcept;

  // Lines produced by one statement with these values (the last one without its line end when
  // the layout leaves the line open).
  [[nodiscard]] std::string format(std::span<const Value> values) const;
  // The same lines appended to `lines`.
  void append_to(std::string& lines, std::span<const Value> values) const;
  [[nodiscard]] bool leaves_line_open() const;

 private:
  struct Program;
  std::unique_ptr<Program> program_;
};

// One output statement with a layout.
void write_layout(std::ostream& out, const Layout& layout, std::span<const Value> values);
inline void write_layout(std::ostream& out, const Layout& layout,
                         std::initializer_list<Value> values) {
  write_layout(out, layout, std::span<const Value>(values.begin(), values.size()));
}

// One output statement in the free layout: exactly one line.
void write_free(std::ostream& out, std::span<const Value> values);
inline void write_free(std::ostream& out, std::initializer_list<Value> values) {
  write_free(out, std::span<const Value>(values.begin(), values.size()));
}
inline void write_free(std::ostream& out) { write_free(out, std::span<const Value>{}); }

// One free-layout statement per text, an empty text giving an empty line: the form of the fixed
// screens.
void write_free_lines(std::ostream& out, std::initializer_list<std::string_view> lines);

// The single line of a statement, blank-padded (or cut) to `length` characters.
[[nodiscard]] std::string write_layout_to_text(std::size_t length, const Layout& layout,
                                               const Value& value);

// The fields of single data codes, as a layout writes them.
[[nodiscard]] std::string format_i(std::int32_t value, int w);   // Iw; w = 0 is I0
[[nodiscard]] std::string format_f(double value, int w, int d);  // Fw.d
// The same fields appended to `line`; a finite value of up to 40 digits (70 decimals for Fw.d)
// allocates nothing beyond the line's own room, so long tables can be written row by row.
void append_i(std::string& line, std::int32_t value, int w);
void append_f(std::string& line, double value, int w, int d);
void append_e(std::string& line, double value, int w, int d, char letter = 'E');
void append_es(std::string& line, double value, int w, int d);
void append_g(std::string& line, double value, int w, int d);
[[nodiscard]] std::string format_e(double value, int w, int d, char letter = 'E');  // Ew.d, Dw.d
[[nodiscard]] std::string format_es(double value, int w, int d);                    // ESw.d
[[nodiscard]] std::string format_g(double value, int w, int d);                     // Gw.d

}  // namespace rivo
