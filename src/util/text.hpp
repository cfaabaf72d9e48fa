// Helpers on fixed-length, blank-padded texts (a std::string whose size is the declared length)
// and on file units. Only the blank (code 32) counts as trailing; positions are 1-based.
#pragma once

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace rivo {

// Length without trailing blanks (0 for an empty or all-blank text).
[[nodiscard]] int s_len_trim(std::string_view text);
// The text up to its last non-blank character.
[[nodiscard]] std::string_view trimmed(std::string_view text);
// The text cut to, or blank-padded to, exactly `length` characters.
[[nodiscard]] std::string padded(std::string_view text, std::size_t length);
// Leading blanks and tabs removed, the text keeps its length.
void s_adjustl(std::string& text);
// Position of the first c within the trimmed length, 0 if none.
[[nodiscard]] int ch_index(std::string_view text, char c);
// Blank and codes 9..13.
[[nodiscard]] bool ch_is_space(char c);
// Number of blank-separated fields before the first "!" (the text is changed on the way).
[[nodiscard]] int s_col_count(std::string& text);
// Drops every character with code <= 32 and left-adjusts the rest.
void removesp(std::string& text);
// a-z to A-Z up to the trimmed length.
void uppercase(std::string& text);
// Replaces every occurrence of the (trimmed) pattern by a blank, the letter and blanks; true
// when one was found.
bool replace_1_to_4(std::string_view pattern, char replacement, std::string& text);

// The text as valid UTF-8 without non-characters, for documents that must be so (an XML file):
// each byte that does not belong to a well-formed sequence (a stray continuation byte, an
// overlong form, a surrogate, a code past U+10FFFF, a cut sequence) becomes U+FFFD, and the
// non-characters U+FDD0..U+FDEF and U+xFFFE, U+xFFFF of every plane are left out.
[[nodiscard]] std::string valid_utf8(std::string_view text);

// A text from an input (a file name, a value of a data file or a table, a typed answer) as a
// message or report shows it: each control character (below 0x20, or 0x7F) as \xHH, so that the
// bytes of an input cannot move the cursor, clear the screen or retitle the terminal, and a NUL,
// shown as \x00, ends the text. Every other byte, UTF-8 included, is kept as it is.
[[nodiscard]] std::string printable(std::string_view text);

// Our own table of connected file units (5 keyboard, 6 console; 9 is never handed out).
class UnitTable {
 public:
  [[nodiscard]] bool is_connected(int unit) const { return open_.count(unit) != 0; }
  void connect(int unit) { open_.insert(unit); }
  void disconnect(int unit) { open_.erase(unit); }

 private:
  std::set<int> open_;
};

// A free unit, searched from the suggestion.
[[nodiscard]] int get_unit(int suggested, const UnitTable& units);

// Whether something of that name exists (a relative name is taken relative to `base`); nothing
// is opened or created. Trailing blanks of the name are not part of it.
[[nodiscard]] bool file_name_exists(std::string_view name, const std::filesystem::path& base);

}  // namespace rivo
