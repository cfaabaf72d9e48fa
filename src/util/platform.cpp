// The operating-system side of the program: the sorted listing of the data files of a directory,
// made with the file system library rather than a command interpreter, the conversion of names
// between the program's UTF-8 and the system's own form (UTF-16 on Windows), the directory as
// text, files replaced whole through a temporary name (or written through, for a device), file
// identity, the signals that must not leave a temporary file behind, the command line and the
// console's character set.
#include "util/platform.hpp"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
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
#include <pthread.h>
#include <sys/stat.h>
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

// A path that Windows takes as given, without dropping dots and blanks or reading device names:
// one beginning with \\?\.
[[nodiscard]] bool verbatim(const std::filesystem::path& path) {
  return path.native().starts_with(L"\\\\?\\");
}

// A name without the dots and blanks that Windows drops at its end ("." and ".." are kept).
[[nodiscard]] std::wstring without_dropped_end(std::wstring name) {
  if (name == L"." || name == L"..") return name;
  const std::size_t last = name.find_last_not_of(L". ");
  if (last != std::wstring::npos) name.erase(last + 1);
  return name;
}

// Whether the file's name is a device name of Windows, which names the device in any folder and
// with any extension: CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 (also with the
// superscript digits 1, 2 and 3), followed by blanks, a point or a colon or nothing.
[[nodiscard]] bool is_device_name(const std::filesystem::path& path) {
  if (path.native().starts_with(L"\\\\.\\")) return true;  // the namespace of the devices
  if (verbatim(path)) return false;
  std::wstring name = path.filename().native();
  name.erase(std::min(name.find_first_of(L".:"), name.size()));
  while (!name.empty() && name.back() == L' ') name.pop_back();
  for (wchar_t& c : name) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  if (name == L"CON" || name == L"PRN" || name == L"AUX" || name == L"NUL") return true;
  const std::wstring_view device = std::wstring_view(name).substr(0, 3);
  if (name.size() != 4 || (device != L"COM" && device != L"LPT")) return false;
  const wchar_t digit = name[3];
  return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
         digit == L'\u00B3';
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
  // One separator throughout, also for a folder given with "/" on Windows.
  std::string text = path_text(std::filesystem::path(dir).make_preferred());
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

// The temporary files being written, in a fixed table that a signal handler can read without a
// lock or an allocation. A slot is free, being filled by the thread that took it, holding a
// name, or taken by the handler (and then never filled again).
enum SlotState : int { slot_free, slot_filling, slot_named, slot_taken };
constexpr std::size_t temporary_slots = 16;
constexpr std::size_t longest_temporary_name = 4096;  // in the system's characters, its end too

struct TemporarySlot {
  std::atomic<int> state{slot_free};
  int fd = -1;
  std::array<std::filesystem::path::value_type, longest_temporary_name> name{};
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free slots");
std::array<TemporarySlot, temporary_slots> temporary_files;

// The slot that now holds the file's name, or -1 when the table is full or the name too long
// (a signal then leaves that file behind).
[[nodiscard]] int hold_temporary(const std::filesystem::path& name, int fd) {
  const auto& text = name.native();
  if (text.size() >= longest_temporary_name) return -1;
  for (std::size_t i = 0; i < temporary_files.size(); ++i) {
    TemporarySlot& slot = temporary_files[i];
    int expected = slot_free;
    if (!slot.state.compare_exchange_strong(expected, slot_filling)) continue;
    std::copy(text.begin(), text.end(), slot.name.begin());
    slot.name[text.size()] = 0;
    slot.fd = fd;
    slot.state.store(slot_named);
    return static_cast<int>(i);
  }
  return -1;
}

// The file is renamed or removed: a signal has nothing more to remove.
void release_temporary(int index) {
  if (index < 0) return;
  int expected = slot_named;
  // A slot the handler has taken stays taken; the program is ending.
  static_cast<void>(temporary_files[static_cast<std::size_t>(index)].state.compare_exchange_strong(
      expected, slot_free));
}

// Only calls that are safe in a signal handler.
void remove_temporary_files() {
  for (TemporarySlot& slot : temporary_files) {
    int expected = slot_named;
    if (!slot.state.compare_exchange_strong(expected, slot_taken)) continue;
#ifdef _WIN32
    static_cast<void>(::_close(slot.fd));  // Windows removes no file that is open
    static_cast<void>(::_wunlink(slot.name.data()));
#else
    static_cast<void>(::unlink(slot.name.data()));
#endif
  }
}

#ifdef _WIN32
constexpr std::array<int, 3> ending_signals{SIGINT, SIGTERM, SIGBREAK};

// Windows runs a signal's handler on a thread of its own: there is nothing to hold back.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {}  // NOLINT(modernize-use-equals-default): a guard, not a value
};

void end_on_signal(int signal_number) {
  remove_temporary_files();
  static_cast<void>(std::signal(signal_number, SIG_DFL));
  static_cast<void>(std::raise(signal_number));
}
#else
constexpr std::array<int, 3> ending_signals{SIGINT, SIGTERM, SIGHUP};

// While it lives, this thread's ending signals wait, so that no temporary file is ever made
// without its name in the table, nor its name held without the file.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : ending_signals) sigaddset(&set, s);
    static_cast<void>(::pthread_sigmask(SIG_BLOCK, &set, &previous_));
  }
  ~EndingSignalsHeld() { static_cast<void>(::pthread_sigmask(SIG_SETMASK, &previous_, nullptr)); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

// The handler was installed with SA_RESETHAND: the signal, raised again, now has its default
// action and ends the program as soon as the handler returns.
void end_on_signal(int signal_number) {
  remove_temporary_files();
  static_cast<void>(std::raise(signal_number));
}
#endif

// The regular file an output replaces: whether it may be written, and the permission bits the
// new file keeps (-1: none to keep, as there is no such file or the system has no such bits).
struct Replaced {
  bool writable = true;
  int mode = -1;
};

[[nodiscard]] Replaced replaced_file(const std::filesystem::path& target) {
#ifdef _WIN32
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::symlink_status(target, ec);
  if (ec || st.type() != std::filesystem::file_type::regular) return {};
  // A read-only file has no write permission for its owner.
  using std::filesystem::perms;
  return {(st.permissions() & perms::owner_write) != perms::none, -1};
#else
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  // A file nobody may write is kept even from the superuser, whom the access test lets through.
  const bool writable =
      (st.st_mode & 0222) != 0 && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
  return {writable, static_cast<int>(st.st_mode & 0777)};
#endif
}

// How an output is written through, if it is: through a copy of a standard stream's descriptor
// (that stream's number), or by opening the name itself (-1).
struct Through {
  bool through = false;
  int standard = -1;
};

[[nodiscard]] Through through_of(const std::filesystem::path& target) {
#ifdef _WIN32
  static_cast<void>(target);
  return {};
#else
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return {};
  for (const int standard : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat stream {};
    if (::fstat(standard, &stream) == 0 && stream.st_dev == st.st_dev &&
        stream.st_ino == st.st_ino) {
      return {true, standard};
    }
  }
  return {S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode), -1};
#endif
}

// The descriptor to write through, or -1 with the error number in `error`.
[[nodiscard]] int open_through(const std::filesystem::path& target, Through way, int& error) {
#ifdef _WIN32
  static_cast<void>(target);
  static_cast<void>(way);
  error = ENOTSUP;
  return -1;
#else
  // Opened as a shell's ">" would, but never created and never made the controlling terminal.
  const int fd = way.standard >= 0 ? ::fcntl(way.standard, F_DUPFD_CLOEXEC, 0)
                                   : ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) error = errno;
  return fd;
#endif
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
  std::filesystem::path temporary;  // empty for a device written through
  int fd = -1;
  int open_error = 0;
  int slot = -1;  // the temporary file's place in the table a signal reads
  std::unique_ptr<DescriptorBuffer> buffer;
  std::ostream stream{nullptr};
  bool done = false;

  // Makes a new temporary file with the permission bits of the file it replaces.
  void create(int mode) {
    const EndingSignalsHeld held;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      temporary = temporary_name(target);
      fd = open_new(temporary);
      if (fd < 0) open_error = errno;
      if (fd < 0 && open_error != EEXIST) break;
    }
    if (fd < 0) return;
    slot = hold_temporary(temporary, fd);
#ifndef _WIN32
    // Not subject to the umask: a 0600 file stays 0600.
    if (mode >= 0) static_cast<void>(::fchmod(fd, static_cast<mode_t>(mode)));
#else
    static_cast<void>(mode);
#endif
  }

  void remove_temporary() const {
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    release_temporary(slot);
  }
};

ReplacingFile::ReplacingFile(const std::filesystem::path& target, Devices devices)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.target = target;
  const Through way = devices == Devices::written_through ? through_of(target) : Through{};
  if (way.through) {
    s.fd = open_through(target, way, s.open_error);
  } else if (const Replaced old = replaced_file(target); !old.writable) {
    s.open_error = EACCES;
  } else {
    s.create(old.mode);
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
  if (s.temporary.empty()) static_cast<void>(s.buffer->flush_all());
  static_cast<void>(close_file(s.fd));
  if (!s.temporary.empty()) s.remove_temporary();
}

std::ostream& ReplacingFile::stream() { return state_->stream; }

WriteOutcome ReplacingFile::commit() {
  State& s = *state_;
  if (s.done) return {false, system_reason(EBADF)};
  if (s.fd < 0) return {false, system_reason(s.open_error)};
  s.done = true;
  const int write_error = s.buffer->flush_all();
  const int close_error = close_file(s.fd) != 0 ? errno : 0;
  if (s.temporary.empty()) {
    if (write_error == 0 && close_error == 0) return {true, {}};
    return {false, system_reason(write_error != 0 ? write_error : close_error)};
  }
  std::error_code ec;
  if (write_error != 0 || close_error != 0) {
    s.remove_temporary();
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
    s.remove_temporary();
    return {false, ec.message()};
  }
  release_temporary(s.slot);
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

std::string write_failure(const std::ostream& stream) {
  const auto* buffer = dynamic_cast<const DescriptorBuffer*>(stream.rdbuf());
  return buffer == nullptr || buffer->error() == 0 ? std::string() : system_reason(buffer->error());
}

WriteOutcome replace_file(const std::filesystem::path& target, std::string_view content,
                          Devices devices) {
  ReplacingFile file(target, devices);
  file.stream().write(content.data(), static_cast<std::streamsize>(content.size()));
  return file.commit();
}

bool writes_through(const std::filesystem::path& target) { return through_of(target).through; }

std::string unusable_output(const std::filesystem::path& target) {
#ifdef _WIN32
  if (is_device_name(target)) {
    return "names a device of Windows, as CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 do "
           "with any extension";
  }
#endif
  std::error_code ec;
  const std::filesystem::file_type type = std::filesystem::status(target, ec).type();
  switch (type) {
    case std::filesystem::file_type::none:
    case std::filesystem::file_type::not_found:
    case std::filesystem::file_type::regular:
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::fifo:
      return "";
    case std::filesystem::file_type::directory:
      return "is a folder";
    default:
      return "is not a file, a character device or a pipe";
  }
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
  const std::filesystem::path ca = resolved_path(a, ec_a);
  const std::filesystem::path cb = resolved_path(b, ec_b);
  return !ec_a && !ec_b && same_name(ca, cb);
}

std::filesystem::path absolute_path(const std::filesystem::path& path, std::error_code& ec) {
#ifdef _WIN32
  if (verbatim(path)) {
    ec.clear();
    return path;
  }
#endif
  return std::filesystem::absolute(path, ec);
}

std::filesystem::path resolved_path(const std::filesystem::path& path, std::error_code& ec) {
#ifdef _WIN32
  if (verbatim(path)) {
    ec.clear();
    return path;
  }
#endif
  return std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
}

#ifdef _WIN32
std::filesystem::path file_system_name(const std::filesystem::path& path) {
  if (verbatim(path) || !path.has_filename()) return path;
  std::filesystem::path kept = path;
  kept.replace_filename(without_dropped_end(path.filename().native()));
  return kept;
}

std::string name_key(const std::filesystem::path& path) {
  std::wstring key;
  if (verbatim(path)) {
    key = path.native();
  } else {
    std::filesystem::path kept;
    for (const std::filesystem::path& part : path) kept /= without_dropped_end(part.native());
    key = kept.make_preferred().native();
  }
  // Letter case as the file system ignores it, by the locale-independent upper-case mapping.
  if (!key.empty()) {
    const int size = static_cast<int>(key.size());
    std::wstring upper(key.size(), L'\0');
    if (::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, key.data(), size, upper.data(), size) ==
        size) {
      key = std::move(upper);
    }
  }
  return to_utf8(key, false).value_or(std::string());
}
#else
std::filesystem::path file_system_name(const std::filesystem::path& path) { return path; }

std::string name_key(const std::filesystem::path& path) { return path.string(); }
#endif

bool same_name(const std::filesystem::path& a, const std::filesystem::path& b) {
  return name_key(a) == name_key(b);
}

WorkingDirectory working_directory() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::current_path(ec);
  if (ec) return {{}, ec.message()};
  return {std::move(path), {}};
}

// ---- Signals ----

void install_signal_handling() {
#ifdef _WIN32
  for (const int s : ending_signals) {
    // A signal ignored from the start stays ignored.
    if (std::signal(s, end_on_signal) == SIG_IGN) static_cast<void>(std::signal(s, SIG_IGN));
  }
#else
  struct sigaction action {};
  action.sa_handler = end_on_signal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int s : ending_signals) sigaddset(&action.sa_mask, s);
  for (const int s : ending_signals) {
    // A signal ignored from the start (a run under nohup, or in the background of a script)
    // stays ignored.
    struct sigaction previous {};
    if (::sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    static_cast<void>(::sigaction(s, &action, nullptr));
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  static_cast<void>(::sigaction(SIGPIPE, &ignore, nullptr));
  static_cast<void>(::sigaction(SIGXFSZ, &ignore, nullptr));
#endif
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
