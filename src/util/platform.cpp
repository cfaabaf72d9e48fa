// The operating-system side of the program: the sorted listing of the data files of a directory,
// made with the file system library rather than a command interpreter, the directory as text,
// files replaced whole through a temporary name, and file identity.
#include "util/platform.hpp"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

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

[[nodiscard]] bool has_control_character(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    const auto code = static_cast<unsigned char>(c);
    return code < 0x20 || code == 0x7F;
  });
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
    if (has_control_character(name)) continue;
    std::error_code type_ec;
    // is_regular_file follows a symbolic link to what it names.
    if (!it->is_regular_file(type_ec) || type_ec) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), listing_order);
  return names;
}

std::string listing_text(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text.append(name).push_back('\n');
  return text;
}

bool write_data_file_listing(const std::filesystem::path& dir,
                             const std::filesystem::path& scratch) {
  return replace_file(scratch, listing_text(list_data_files(dir))).written;
}

std::string directory_text(const std::filesystem::path& dir) {
  std::string text = dir.string();
  // The caller appends the separator itself, so the root becomes the empty text.
  while (!text.empty() && text.back() == path_separator) text.pop_back();
  return text;
}

// ---- Files written whole, and file identity ----
namespace {

#ifdef _WIN32
constexpr int exclusive_create = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY;
int open_new(const std::filesystem::path& p) {
  return ::_wopen(p.c_str(), exclusive_create, _S_IREAD | _S_IWRITE);
}
long long write_some(int fd, const char* data, std::size_t n) {
  return ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(n, 1U << 30)));
}
int close_file(int fd) { return ::_close(fd); }
long long process_id() { return ::_getpid(); }
#else
constexpr int exclusive_create = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
// 0666 less the user's umask: the same permissions a plain new file would get.
int open_new(const std::filesystem::path& p) { return ::open(p.c_str(), exclusive_create, 0666); }
long long write_some(int fd, const char* data, std::size_t n) { return ::write(fd, data, n); }
int close_file(int fd) { return ::close(fd); }
long long process_id() { return ::getpid(); }
#endif

[[nodiscard]] std::string system_reason(int code) {
  return std::error_code(code, std::generic_category()).message();
}

// A name of its own in the target's folder, so the final rename never crosses file systems. It
// begins with "." (never listed) and is short, so a target name of the longest allowed length
// still leaves room for it.
[[nodiscard]] std::filesystem::path temporary_name(const std::filesystem::path& target) {
  static std::atomic<unsigned long> counter{0};
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::string name =
      ".rivo-" + std::to_string(process_id()) + "-" + std::to_string(counter++) + "-" +
      std::to_string(static_cast<unsigned long long>(ticks) % 1000000007ULL) + ".tmp";
  return target.parent_path() / name;
}

// Writes everything or gives the system's error number.
[[nodiscard]] int write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const long long n = write_some(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

WriteOutcome replace_file(const std::filesystem::path& target, std::string_view content) {
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = temporary_name(target);
    fd = open_new(temporary);
    if (fd < 0 && errno != EEXIST) return {false, system_reason(errno)};
  }
  if (fd < 0) return {false, system_reason(EEXIST)};

  const int write_error = write_all(fd, content);
  const int close_error = close_file(fd) != 0 ? errno : 0;
  std::error_code ec;
  if (write_error != 0 || close_error != 0) {
    std::filesystem::remove(temporary, ec);
    return {false, system_reason(write_error != 0 ? write_error : close_error)};
  }
  std::filesystem::rename(temporary, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return {false, ec.message()};
  }
  return {true, {}};
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

WorkingDirectory working_directory() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::current_path(ec);
  if (ec) return {{}, ec.message()};
  return {std::move(path), {}};
}

}  // namespace rivo::platform
