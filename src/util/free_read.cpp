// The free read of comma-, blank- or line-separated values into integer and double targets. The
// same reader serves data files (a RecordSource) and single number texts; numbers are converted
// exactly with std::from_chars after the accepted spellings are normalised.
#include "util/free_read.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <utility>

#include "util/console.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

[[nodiscard]] bool is_blank(char c) { return c == ' ' || c == '\t'; }
[[nodiscard]] bool is_digit(char c) { return c >= '0' && c <= '9'; }
[[nodiscard]] bool is_sign(char c) { return c == '+' || c == '-'; }

// A value runs up to the first of these; anything else inside it must fit the number's form.
[[nodiscard]] bool ends_value(char c) {
  return c == ',' || c == ' ' || c == '\t' || c == '/' || c == '\n' || c == '\r';
}

[[nodiscard]] bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Steps over one line end (LF, CR LF or a lone CR) at `pos`, if there is one; true if it did.
bool skip_line_end(std::string_view content, std::size_t& pos) {
  if (pos >= content.size()) return false;
  if (content[pos] == '\r') {
    ++pos;
    if (pos < content.size() && content[pos] == '\n') ++pos;
    return true;
  }
  if (content[pos] == '\n') {
    ++pos;
    return true;
  }
  return false;
}

// Where the line at `pos` ends: its first CR or LF, else the end of the content. One pass over
// the characters (find_first_of with a set of two searches once per character).
[[nodiscard]] std::size_t line_end_at(std::string_view content, std::size_t pos) {
  const auto from = content.begin() + static_cast<std::ptrdiff_t>(pos);
  return static_cast<std::size_t>(
      std::find_if(from, content.end(), [](char c) { return c == '\n' || c == '\r'; }) -
      content.begin());
}

// Discards the rest of the current record, its line end included; true if a line end was met.
bool skip_record(std::string_view content, std::size_t& pos) {
  pos = line_end_at(content, pos);
  return skip_line_end(content, pos);
}

// <integer> = [sign] digit {digit}, within the 32-bit range
[[nodiscard]] std::optional<std::int32_t> parse_integer(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && is_sign(text[i])) ++i;
  if (i == text.size()) return std::nullopt;
  for (std::size_t k = i; k < text.size(); ++k) {
    if (!is_digit(text[k])) return std::nullopt;
  }
  // from_chars takes a minus sign but not a plus sign.
  const std::size_t from = text[0] == '+' ? 1 : 0;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data() + from, text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The decimal exponent of the leading non-zero digit of mantissa × 10^exponent, used only to
// tell an overflow from an underflow when the conversion is out of range.
[[nodiscard]] long long leading_digit_order(std::string_view mantissa, long long exponent) {
  const std::size_t point = mantissa.find('.');
  const std::size_t int_digits = point == std::string_view::npos ? mantissa.size() : point;
  for (std::size_t i = 0; i < mantissa.size(); ++i) {
    if (mantissa[i] == '.' || mantissa[i] == '0') continue;
    const long long place = i < int_digits ? static_cast<long long>(int_digits - i - 1)
                                           : -static_cast<long long>(i - int_digits);
    return place + exponent;
  }
  return 0;
}

// <real>     = [sign] <mantissa> [<exponent>] | [sign] ("Inf" | "Infinity" | "NaN"), any case
// <mantissa> = digits ["." {digit}] | "." digits
// <exponent> = ("E" | "D" | "Q", any case) [sign] digits | sign digits
[[nodiscard]] std::optional<double> parse_real(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && is_sign(text[i])) {
    negative = text[i] == '-';
    ++i;
  }
  const auto signed_value = [negative](double v) { return negative ? -v : v; };

  const std::string_view rest = text.substr(i);
  if (equals_ignoring_case(rest, "inf") || equals_ignoring_case(rest, "infinity")) {
    return signed_value(std::numeric_limits<double>::infinity());
  }
  if (equals_ignoring_case(rest, "nan")) {
    return signed_value(std::numeric_limits<double>::quiet_NaN());
  }

  const std::size_t mantissa_start = i;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  const std::string_view mantissa = text.substr(mantissa_start, i - mantissa_start);

  char exponent_sign = '+';
  std::string_view exponent_digits = "0";
  if (i < text.size()) {
    const char c = text[i];
    const bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
    if (!letter && !is_sign(c)) return std::nullopt;
    if (letter) ++i;
    if (i < text.size() && is_sign(text[i])) exponent_sign = text[i++];
    const std::size_t exponent_start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == exponent_start || i != text.size()) return std::nullopt;
    exponent_digits = text.substr(exponent_start);
  }

  // Normalised for from_chars: no sign, the exponent always with the letter E.
  std::string normal;
  normal.reserve(mantissa.size() + exponent_digits.size() + 2);
  normal.append(mantissa);
  normal.push_back('e');
  normal.push_back(exponent_sign);
  normal.append(exponent_digits);

  double value = 0.0;
  const auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (ec == std::errc::result_out_of_range) {
    long long exponent = 0;
    for (const char d : exponent_digits) {
      exponent = std::min(exponent * 10 + (d - '0'), 1'000'000'000LL);
    }
    if (exponent_sign == '-') exponent = -exponent;
    value =
        leading_digit_order(mantissa, exponent) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc{} || end != normal.data() + normal.size()) {
    return std::nullopt;
  }
  return signed_value(value);
}

[[nodiscard]] bool assign(const ReadTarget& target, std::string_view text) {
  if (const auto* p = std::get_if<std::int32_t*>(&target)) {
    const auto value = parse_integer(text);
    if (!value) return false;
    **p = *value;
    return true;
  }
  const auto value = parse_real(text);
  if (!value) return false;
  *std::get<double*>(target) = *value;
  return true;
}

// <value>  = [<repeat> "*"] <number> | <repeat> "*"   (the second form is <repeat> null values)
// <repeat> = digit {digit}, at least 1
[[nodiscard]] std::optional<std::int32_t> parse_repeat(std::string_view text) {
  if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
  const auto count = parse_integer(text);
  if (!count || *count < 1) return std::nullopt;
  return count;
}

[[nodiscard]] ReadResult bad_value(int item, std::string_view text, int line) {
  return {ReadStatus::bad_value, item, std::string(text), line};
}

// The free read proper, from `pos` in `content`; `pos` is left where the next read starts and
// `record` counts the line ends passed (it is 0 throughout for a text, which names no record).
[[nodiscard]] ReadResult read_free_at(std::string_view content, std::size_t& pos, int& record,
                                      std::span<const ReadTarget> targets) {
  const std::size_t size = content.size();
  std::size_t next = 0;  // index of the next target to fill
  // After a value the next comma is only its separator; a comma met without a value before it
  // (at the start, or after another comma) is a null value. Line ends do not change this.
  bool separator_due = false;
  while (next < targets.size()) {
    while (pos < size && is_blank(content[pos])) ++pos;
    if (pos == size) return {ReadStatus::end_of_input, 0};
    const char c = content[pos];
    if (c == '\n' || c == '\r') {
      if (skip_line_end(content, pos) && record > 0) ++record;
      continue;
    }
    if (c == ',') {
      ++pos;
      if (separator_due) {
        separator_due = false;
      } else {
        ++next;
      }
      continue;
    }
    if (c == '/') break;

    const std::size_t start = pos;
    while (pos < size && !ends_value(content[pos])) ++pos;
    const std::string_view token = content.substr(start, pos - start);
    const int item = static_cast<int>(next) + 1;

    // A short token: a plain scan, not a library search call per value.
    const auto star =
        static_cast<std::size_t>(std::find(token.begin(), token.end(), '*') - token.begin());
    if (star == token.size()) {
      if (!assign(targets[next], token)) return bad_value(item, token, record);
      ++next;
    } else {
      const auto count = parse_repeat(token.substr(0, star));
      if (!count) return bad_value(item, token, record);
      const std::string_view value = token.substr(star + 1);
      for (std::int32_t k = 0; k < *count && next < targets.size(); ++k, ++next) {
        if (!value.empty() && !assign(targets[next], value)) {
          return bad_value(static_cast<int>(next) + 1, token, record);
        }
      }
    }
    separator_due = true;
  }
  // Whatever follows the last value, or the slash, on this record is not looked at.
  if (skip_record(content, pos) && record > 0) ++record;
  return {};
}

}  // namespace

RecordSource::RecordSource(std::string content) : content_(std::move(content)) {}

FileRead RecordSource::read_file(const std::filesystem::path& path, std::size_t limit) {
  FileText file = read_file_text(path, limit);
  if (file.status != FileReadStatus::read) return {file.status, std::nullopt};
  return {FileReadStatus::read, RecordSource(std::move(file.text))};
}

FileText read_file_text(const std::filesystem::path& path, std::size_t limit) {
  // The system would open a name that holds a NUL only up to the NUL, which names another file.
  if (path.native().find('\0') != std::filesystem::path::string_type::npos) return {};
  std::error_code ec;
  // Only a regular file (or a link to one) is read: a directory can be opened as a stream on some
  // systems but never read, a pipe may never open and a device may never end.
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  // One pass, at most limit + 1 bytes: a file that grows or is replaced while it is read is
  // still read through one open, and one byte past the limit shows that it is too large.
  // The first read asks for the size the file has now, so that a small file takes a small
  // buffer (many files are read side by side); a file that has grown meanwhile is read on.
  constexpr std::size_t chunk = 1 << 16;
  const std::uintmax_t size_now = std::filesystem::file_size(path, ec);
  std::size_t want_next =
      ec ? chunk : static_cast<std::size_t>(std::min<std::uintmax_t>(size_now + 1, chunk));
  std::string content;
  while (content.size() <= limit) {
    const std::size_t want = std::min(want_next, limit + 1 - content.size());
    const std::size_t old = content.size();
    content.resize(old + want);
    in.read(content.data() + old, static_cast<std::streamsize>(want));
    const auto got = static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0));
    content.resize(old + got);
    if (got < want) break;  // the end of the file (or a failed read, checked below)
    want_next = chunk;
  }
  if (in.bad()) return {};
  if (content.size() > limit) return {FileReadStatus::too_large, {}};
  return {FileReadStatus::read, std::move(content)};
}

std::optional<RecordSource> RecordSource::open_file(const std::filesystem::path& path) {
  return read_file(path).source;
}

ReadResult RecordSource::read_free(std::span<const ReadTarget> targets) {
  return read_free_at(content_, pos_, record_, targets);
}

bool RecordSource::next_line(std::string& line) {
  if (pos_ >= content_.size()) return false;
  const std::size_t end = line_end_at(content_, pos_);
  line.assign(content_, pos_, end - pos_);
  pos_ = end;
  if (skip_line_end(content_, pos_)) ++record_;
  return true;
}

void RecordSource::rewind() {
  pos_ = 0;
  record_ = 1;
}

ReadResult read_free_text(std::string_view text, std::span<const ReadTarget> targets) {
  std::size_t pos = 0;
  int no_record = 0;
  return read_free_at(text, pos, no_record, targets);
}

void stop_on_read_failure(const ReadResult& result, std::string_view what) {
  std::string message;
  switch (result.status) {
    case ReadStatus::bad_value:
      // A value read from a file is named by its line too, as the batch tool names it.
      message = "Error: bad value in " +
                (result.line > 0 ? "line " + std::to_string(result.line) + ", " : std::string()) +
                "item " + std::to_string(result.item) + " of a free read from ";
      break;
    case ReadStatus::end_of_input:
      message = "Error: end of input in a free read from ";
      break;
    case ReadStatus::ok:
      message = "Error: failed free read from ";
      break;
  }
  message += printable(what);
  throw FatalStop(2, std::move(message));
}

}  // namespace rivo
