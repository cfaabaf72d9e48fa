// Text helpers of the tests: a whole file read as bytes, printed output cut into its lines, the
// count of a text in another, and a text blank-padded as the program holds its equations and names.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace rivo::testing {

[[nodiscard]] inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

[[nodiscard]] inline std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// How often `part` stands in `text`, overlapping occurrences counted.
[[nodiscard]] inline std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// `text` blank-padded (or cut) to 512 characters, the length of the program's equation and name
// texts.
[[nodiscard]] inline std::string text512(std::string_view text) {
  std::string out(text);
  out.resize(512, ' ');
  return out;
}

}  // namespace rivo::testing
