// Helpers on fixed-length, blank-padded texts, the file-unit search and the existence query for a
// file name. Only the blank (code 32) is ever trailing; tabs and other control codes are text.
#include "util/text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "util/platform.hpp"

namespace rivo {

int s_len_trim(std::string_view text) {
  // The texts are mostly blank padding (an equation's 512 characters): eight blanks at a time.
  constexpr std::uint64_t eight_blanks = 0x2020202020202020;
  std::size_t n = text.size();
  while (n >= sizeof eight_blanks) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + n - sizeof word, sizeof word);
    if (word != eight_blanks) break;
    n -= sizeof word;
  }
  while (n > 0 && text[n - 1] == ' ') --n;
  return static_cast<int>(n);
}

std::string_view trimmed(std::string_view text) {
  return text.substr(0, static_cast<std::size_t>(s_len_trim(text)));
}

std::string padded(std::string_view text, std::size_t length) {
  std::string result(text.substr(0, length));
  result.resize(length, ' ');
  return result;
}

void s_adjustl(std::string& text) {
  const auto n = static_cast<std::size_t>(s_len_trim(text));
  if (n == 0) return;
  const std::size_t first = text.find_first_not_of(" \t");
  if (first >= n) {
    // Only blanks and tabs: the whole text becomes blanks.
    std::fill(text.begin(), text.end(), ' ');
    return;
  }
  std::copy(text.begin() + static_cast<std::ptrdiff_t>(first),
            text.begin() + static_cast<std::ptrdiff_t>(n), text.begin());
  std::fill(text.begin() + static_cast<std::ptrdiff_t>(n - first),
            text.begin() + static_cast<std::ptrdiff_t>(n), ' ');
}

int ch_index(std::string_view text, char c) {
  const std::size_t at = trimmed(text).find(c);
  return at == std::string_view::npos ? 0 : static_cast<int>(at + 1);
}

bool ch_is_space(char c) { return c == ' ' || (c >= 9 && c <= 13); }

int s_col_count(std::string& text) {
  s_adjustl(text);
  std::replace(text.begin(), text.end(), '\t', ' ');
  const auto blank_up_to_trim = [&text](auto should_blank) {
    const auto n = static_cast<std::size_t>(s_len_trim(text));
    for (std::size_t i = 0; i < n; ++i) {
      if (should_blank(text[i])) text[i] = ' ';
    }
  };
  blank_up_to_trim([](char c) {
    const auto code = static_cast<unsigned char>(c);
    return code < 32 || code > 126;
  });
  blank_up_to_trim(ch_is_space);

  // Fields are runs of non-blanks; a "!" starts the comment, also when it touches a field.
  const auto n = static_cast<std::size_t>(s_len_trim(text));
  int count = 0;
  for (std::size_t i = 0; i < n && text[i] != '!'; ++i) {
    if (text[i] != ' ' && (i == 0 || text[i - 1] == ' ')) ++count;
  }
  return count;
}

void removesp(std::string& text) {
  const auto n = static_cast<std::size_t>(s_len_trim(text));
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (static_cast<unsigned char>(text[i]) > 32) text[kept++] = text[i];
  }
  std::fill(text.begin() + static_cast<std::ptrdiff_t>(kept), text.end(), ' ');
}

void uppercase(std::string& text) {
  const auto n = static_cast<std::size_t>(s_len_trim(text));
  for (std::size_t i = 0; i < n; ++i) {
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  }
}

bool replace_1_to_4(std::string_view pattern, char replacement, std::string& text) {
  const std::string_view name = trimmed(pattern);
  const std::size_t a = name.size();
  const auto n = static_cast<std::size_t>(s_len_trim(text));
  // The blank-letter-blanks replacement needs at least two positions; a one-letter pattern is
  // replaced by the letter alone so that the text never grows.
  if (a == 0 || n < a) return false;
  bool found = false;
  // Each place in turn, as the text stands after the replacements before it.
  const std::string_view used = std::string_view(text).substr(0, n);
  for (std::size_t k = used.find(name); k != std::string_view::npos; k = used.find(name, k + 1)) {
    if (a == 1) {
      text[k] = replacement;
    } else {
      text[k] = ' ';
      text[k + 1] = replacement;
      std::fill_n(text.begin() + static_cast<std::ptrdiff_t>(k + 2), a - 2, ' ');
    }
    found = true;
  }
  return found;
}

namespace {

// The length of the well-formed sequence starting at `pos` and its code point; 0 if none.
[[nodiscard]] std::size_t utf8_sequence(std::string_view text, std::size_t pos, char32_t& code) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[pos + k]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t lowest = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
    lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
    lowest = 0x10000;
  } else {
    return 0;
  }
  if (pos + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(k) & 0x3Fu);
  }
  if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

[[nodiscard]] bool is_noncharacter(char32_t code) {
  return (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFEu) == 0xFFFEu;
}

}  // namespace

std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t code = 0;
    const std::size_t length = utf8_sequence(text, pos, code);
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++pos;
      continue;
    }
    if (!is_noncharacter(code)) out.append(text.substr(pos, length));
    pos += length;
  }
  return out;
}

std::string printable(std::string_view text) {
  constexpr std::string_view hex = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 0x20 && code != 0x7F) {
      out += c;
      continue;
    }
    out += "\\x";
    out += hex[code >> 4];
    out += hex[code & 0xF];
    if (code == 0) break;
  }
  return out;
}

int get_unit(int suggested, const UnitTable& units) {
  const auto reserved = [](int u) { return u == 5 || u == 6 || u == 9; };
  if (reserved(suggested)) return suggested;
  const int start = suggested < 9 ? suggested + 100 : suggested;
  for (int u = start; u < start + 100; ++u) {
    if (!reserved(u) && !units.is_connected(u)) return u;
  }
  return start;
}

bool file_name_exists(std::string_view name, const std::filesystem::path& base) {
  const std::string_view bare = trimmed(name);
  // No file name holds a NUL, and the system would read such a name only up to it, finding a
  // different file ("mm" for "mm<NUL>.dat").
  if (bare.empty() || bare.find('\0') != std::string_view::npos) return false;
  std::filesystem::path path = platform::path_from_text(bare);
  if (path.is_relative()) path = base / path;
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace rivo
