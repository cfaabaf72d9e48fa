// The keyboard side of the console: the line read into a fixed-length text and the integer field
// read of the directory selection. The screen is flushed before every wait for a line.
#include "util/keyboard.hpp"

#include <istream>
#include <optional>
#include <streambuf>
#include <string>

#include "util/platform.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

// One line without its terminator (LF, CR LF or a lone CR); an unterminated last line counts.
// Only its first `keep` characters are stored, the rest is read and dropped, so a line of any
// length costs no more memory than the longest field the program reads. Nothing when the input
// ends before any character of a line.
[[nodiscard]] std::optional<std::string> next_keyboard_line(std::istream& in, std::size_t keep) {
  std::streambuf* const buf = in.rdbuf();
  using traits = std::char_traits<char>;
  if (buf == nullptr || !in.good()) return std::nullopt;
  std::string line;
  bool any = false;
  for (;;) {
    const traits::int_type c = buf->sbumpc();
    if (traits::eq_int_type(c, traits::eof())) {
      in.setstate(std::ios::eofbit);
      break;
    }
    any = true;
    const char ch = traits::to_char_type(c);
    if (ch == '\n') return line;
    if (ch == '\r') {
      if (traits::eq_int_type(buf->sgetc(), traits::to_int_type('\n'))) buf->sbumpc();
      return line;
    }
    if (line.size() < keep) line.push_back(ch);
  }
  if (!any) return std::nullopt;
  return line;
}

}  // namespace

std::string read_line(Console& con, std::size_t length) {
  flush_screen(con);
  const auto line = next_keyboard_line(con.in, length);
  if (!line) stop_on_end_of_keyboard();
  return padded(*line, length);
}

// <field> = {blank} [sign] {blank} digit {blank | digit}, or only blanks (read as 0)
FieldStatus read_int_field(Console& con, int width, std::int32_t& value) {
  flush_screen(con);
  const std::size_t looked_at = width > 0 ? static_cast<std::size_t>(width) : 0;
  const auto line = next_keyboard_line(con.in, looked_at);
  if (!line) return FieldStatus::end_of_input;
  const std::string_view field = std::string_view(*line).substr(0, looked_at);

  bool sign_seen = false;
  bool negative = false;
  bool digit_seen = false;
  long long magnitude = 0;
  for (const char c : field) {
    if (c == ' ') continue;
    if ((c == '+' || c == '-') && !sign_seen && !digit_seen) {
      sign_seen = true;
      negative = c == '-';
      continue;
    }
    if (c < '0' || c > '9') return FieldStatus::error;
    digit_seen = true;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > 2147483648LL) return FieldStatus::error;
  }
  if (sign_seen && !digit_seen) return FieldStatus::error;
  const long long signed_value = negative ? -magnitude : magnitude;
  if (signed_value > 2147483647LL) return FieldStatus::error;
  value = static_cast<std::int32_t>(signed_value);
  return FieldStatus::ok;
}

void stop_on_end_of_keyboard() { throw FatalStop(2, "Error: end of keyboard input"); }

void flush_screen(Console& con) {
  con.out.flush();
  if (con.out) return;
  const std::string reason = platform::write_failure(con.out);
  throw FatalStop(2, "Error: cannot write to standard output" +
                         (reason.empty() ? std::string() : " (" + reason + ")"));
}

}  // namespace rivo
