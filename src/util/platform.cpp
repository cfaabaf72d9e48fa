// The operating-system side of the program: the sorted listing of the data files of a directory,
// made with the file system library rather than a command interpreter, and the directory as text.
#include "util/platform.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace rivo::platform {
namespace {

[[nodiscard]] char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

[[nodiscard]] bool has_data_suffix(std::string_view name) {
  constexpr std::string_view suffix = ".dat";
  if (name.size() < suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(),
                    [](char a, char b) { return lower(a) == b; });
}

// Letter case is ignored first; names equal but for case keep a fixed order by their bytes.
[[nodiscard]] bool listing_order(const std::string& a, const std::string& b) {
  const auto unsigned_lower = [](char c) { return static_cast<unsigned char>(lower(c)); };
  const bool less = std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [&](char x, char y) { return unsigned_lower(x) < unsigned_lower(y); });
  const bool greater = std::lexicographical_compare(
      b.begin(), b.end(), a.begin(), a.end(),
      [&](char x, char y) { return unsigned_lower(x) < unsigned_lower(y); });
  if (less || greater) return less;
  return a < b;
}

}  // namespace

std::vector<std::string> list_data_files(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  const std::filesystem::directory_iterator end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.' || !has_data_suffix(name)) continue;
    std::error_code type_ec;
    // is_regular_file follows a symbolic link to what it names.
    if (!it->is_regular_file(type_ec) || type_ec) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), listing_order);
  return names;
}

bool write_data_file_listing(const std::filesystem::path& dir,
                             const std::filesystem::path& scratch) {
  const std::vector<std::string> names = list_data_files(dir);
  std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (const std::string& name : names) out << name << '\n';
  out.flush();
  return static_cast<bool>(out);
}

std::string directory_text(const std::filesystem::path& dir) {
  std::string text = dir.string();
  // The caller appends the separator itself, so the root becomes the empty text.
  while (!text.empty() && text.back() == path_separator) text.pop_back();
  return text;
}

}  // namespace rivo::platform
