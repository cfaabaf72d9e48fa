// The operating-system side of the program: the sorted listing of the data files of a directory,
// made with the file system library rather than a command interpreter, the conversion of names
// between the program's UTF-8 and the system's own form (UTF-16 on Windows), the directory as
// text, files replaced whole through a temporary name, file identity, the command line and the
// console's character set.
#include "util/platform.hpp"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <streambuf>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#else
#include <unistd.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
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

#ifdef _WIN32
// UTF-16 to UTF-8; with `strict`, nothing for a text that is not valid UTF-16 (a lone
// surrogate), else such a unit becomes U+FFFD.
[[nodiscard]] std::optional<std::string> to_utf8(std::wstring_view wide, bool strict) {
  if (wide.empty()) return std::string();
  const DWORD flags = strict ? WC_ERR_INVALID_CHARS : 0;
  const int size = static_cast<int>(wide.size());
  const int n =
      ::WideCharToMultiByte(CP_UTF8, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, flags, wide.data(), size, text.data(), n, nullptr, nullptr);
  return text;
}

// The bare name of a directory entry as UTF-8, if it has one.
[[nodiscard]] std::optional<std::string> entry_name(const std::filesystem::path& entry) {
  return to_utf8(entry.filename().native(), true);
}
#else
[[nodiscard]] std::optional<std::string> entry_name(const std::filesystem::path& entry) {
  return entry.filename().string();
}
#endif

}  // namespace

#ifdef _WIN32
std::filesystem::path path_from_text(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(n, 0)), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
  return std::filesystem::path(std::move(wide));
}

std::string path_text(const std::filesystem::path& path) {
  return to_utf8(path.native(), false).value_or(std::string());
}
#else
std::filesystem::path path_from_text(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

std::string path_text(const std::filesystem::path& path) { return path.string(); }
#endif

std::vector<std::string> list_data_files(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  const std::filesystem::directory_iterator end;
  for (; !ec && it != end; it.increment(ec)) {
    std::optional<std::string> name = entry_name(it->path());
    if (!name || name->empty() || name->front() == '.' || !has_data_suffix(*name)) continue;
    if (has_control_character(*name)) continue;
    std::error_code type_ec;
    // is_regular_file follows a symbolic link to what it names.
    if (!it->is_regular_file(type_ec) || type_ec) continue;
    names.push_back(std::move(*name));
  }
  std::sort(names.begin(), names.end(), listing_order);
  return names;
}

std::string listing_text(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text.append(name).append(line_end);
  return text;
}

bool write_data_file_listing(const std::filesystem::path& dir,
                             const std::filesystem::path& scratch) {
  return replace_file(scratch, listing_text(list_data_files(dir))).written;
}

std::string directory_text(const std::filesystem::path& dir) {
  std::string text = path_text(dir);
  // The caller appends the separator itself, so the root becomes the empty text (the drive
  // alone on Windows, "C:", which the separator makes "C:\" again).
  const auto is_separator = [](char c) { return c == path_separator || c == '/'; };
  while (!text.empty() && is_separator(text.back())) text.pop_back();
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
constexpr int standard_output_descriptor = 1;
long long process_id() { return ::_getpid(); }
#else
constexpr int exclusive_create = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
// 0666 less the user's umask: the same permissions a plain new file would get.
int open_new(const std::filesystem::path& p) { return ::open(p.c_str(), exclusive_create, 0666); }
long long write_some(int fd, const char* data, std::size_t n) { return ::write(fd, data, n); }
int close_file(int fd) { return ::close(fd); }
constexpr int standard_output_descriptor = STDOUT_FILENO;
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

// The stream side of a file being written: the bytes go straight to the descriptor, and the
// first failure's error number is kept for the report.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  [[nodiscard]] int error() const { return error_; }
  int flush_all() {
    if (error_ == 0) {
      error_ =
          write_all(fd_, std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_;
  }

 protected:
  int_type overflow(int_type c) override {
    if (flush_all() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return flush_all() == 0 ? 0 : -1; }

 private:
  int fd_;
  int error_ = 0;
  std::array<char, 1 << 16> buffer_{};
};

}  // namespace

struct ReplacingFile::State {
  std::filesystem::path target;
  std::filesystem::path temporary;
  int fd = -1;
  int open_error = 0;
  std::unique_ptr<DescriptorBuffer> buffer;
  std::ostream stream{nullptr};
  bool done = false;
};

ReplacingFile::ReplacingFile(const std::filesystem::path& target)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.target = target;
  for (int attempt = 0; attempt < 100 && s.fd < 0; ++attempt) {
    s.temporary = temporary_name(target);
    s.fd = open_new(s.temporary);
    if (s.fd < 0) s.open_error = errno;
    if (s.fd < 0 && s.open_error != EEXIST) break;
  }
  if (s.fd < 0) {
    s.stream.setstate(std::ios::badbit);
    return;
  }
  s.buffer = std::make_unique<DescriptorBuffer>(s.fd);
  s.stream.rdbuf(s.buffer.get());
}

ReplacingFile::~ReplacingFile() {
  State& s = *state_;
  if (s.done || s.fd < 0) return;
  static_cast<void>(close_file(s.fd));
  std::error_code ec;
  std::filesystem::remove(s.temporary, ec);
}

std::ostream& ReplacingFile::stream() { return state_->stream; }

WriteOutcome ReplacingFile::commit() {
  State& s = *state_;
  if (s.done) return {false, system_reason(EBADF)};
  if (s.fd < 0) return {false, system_reason(s.open_error)};
  s.done = true;
  const int write_error = s.buffer->flush_all();
  const int close_error = close_file(s.fd) != 0 ? errno : 0;
  std::error_code ec;
  if (write_error != 0 || close_error != 0) {
    std::filesystem::remove(s.temporary, ec);
    return {false, system_reason(write_error != 0 ? write_error : close_error)};
  }
  std::filesystem::rename(s.temporary, s.target, ec);
#ifdef _WIN32
  // While another program replaces or reads the same file (a second session listing the folder,
  // a virus scanner), Windows refuses the replacement for a moment: it is tried again, briefly.
  for (int attempt = 0; ec && attempt < 50; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ec.clear();
    std::filesystem::rename(s.temporary, s.target, ec);
  }
#endif
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(s.temporary, ignored);
    return {false, ec.message()};
  }
  return {true, {}};
}

struct StandardOutput::State {
  DescriptorBuffer buffer{standard_output_descriptor};
  std::ostream stream{&buffer};
};

StandardOutput::StandardOutput(OutputLines lines) : state_(std::make_unique<State>()) {
#ifdef _WIN32
  // The C runtime opens it in text mode, which writes each LF as CR LF.
  if (lines == OutputLines::bytes) ::_setmode(standard_output_descriptor, _O_BINARY);
#else
  static_cast<void>(lines);
#endif
}

StandardOutput::~StandardOutput() { static_cast<void>(state_->buffer.flush_all()); }

std::ostream& StandardOutput::stream() { return state_->stream; }

std::string StandardOutput::failure() {
  const int error = state_->buffer.flush_all();
  return error == 0 ? std::string() : system_reason(error);
}

WriteOutcome replace_file(const std::filesystem::path& target, std::string_view content) {
  ReplacingFile file(target);
  file.stream().write(content.data(), static_cast<std::streamsize>(content.size()));
  return file.commit();
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec_a;
  std::error_code ec_b;
  const bool a_exists = std::filesystem::exists(a, ec_a);
  const bool b_exists = std::filesystem::exists(b, ec_b);
  std::error_code ec;
  if (a_exists && b_exists) return std::filesystem::equivalent(a, b, ec) && !ec;
  if (a_exists || b_exists) return false;
  // Neither exists yet: the same file once written if the paths resolve alike.
  const std::filesystem::path ca =
      std::filesystem::weakly_canonical(std::filesystem::absolute(a, ec_a), ec_a);
  const std::filesystem::path cb =
      std::filesystem::weakly_canonical(std::filesystem::absolute(b, ec_b), ec_b);
  return !ec_a && !ec_b && ca == cb;
}

WorkingDirectory working_directory() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::current_path(ec);
  if (ec) return {{}, ec.message()};
  return {std::move(path), {}};
}

// ---- Command line and console ----

#ifdef _WIN32
std::vector<std::string> utf8_arguments(int argc, char** argv) {
  int n = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  std::vector<std::string> args;
  if (wide == nullptr || n != argc) {
    // The wide command line disagrees with the C runtime's reading; keep what the runtime gave.
    if (wide != nullptr) ::LocalFree(wide);
    return std::vector<std::string>(argv, argv + argc);
  }
  for (int i = 0; i < n; ++i) args.push_back(to_utf8(wide[i], false).value_or(std::string()));
  ::LocalFree(wide);
  return args;
}

Utf8Console::Utf8Console() : input_page_(::GetConsoleCP()), output_page_(::GetConsoleOutputCP()) {
  // Without a console (output to a file or a pipe) both are 0 and there is nothing to set.
  if (input_page_ != 0) ::SetConsoleCP(CP_UTF8);
  if (output_page_ != 0) ::SetConsoleOutputCP(CP_UTF8);
}

Utf8Console::~Utf8Console() {
  if (input_page_ != 0) ::SetConsoleCP(input_page_);
  if (output_page_ != 0) ::SetConsoleOutputCP(output_page_);
}
#else
std::vector<std::string> utf8_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;
#endif

// ---- Memory ----

void release_unused_memory() {
#ifdef __GLIBC__
  static_cast<void>(::malloc_trim(0));
#endif
}

}  // namespace rivo::platform
