// The only code that knows the operating system: line end, path separator, names and paths as
// the program's UTF-8 texts, the data file listing, files written whole and file identity, the
// signals that end a run, the console's character set, the command line and the bit width. The
// pause lives in the Console.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace rivo::platform {

#ifdef _WIN32
inline constexpr char path_separator = '\\';
inline constexpr std::string_view line_end = "\r\n";
#else
inline constexpr char path_separator = '/';
inline constexpr std::string_view line_end = "\n";
#endif
inline constexpr int bit_width = static_cast<int>(sizeof(void*) * 8);

// Names and paths are UTF-8 inside the program; these convert at the file system. On Windows a
// text that is not UTF-8, or a name that is not valid UTF-16, converts with replacement
// characters, so it names no existing file.
[[nodiscard]] std::filesystem::path path_from_text(std::string_view text);
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

// Names of the regular files (links to regular files included) in `dir` whose name ends in
// ".dat" in any letter case and does not begin with "." and holds no control character (below
// 0x20, or 0x7F: such a name could not be shown or typed); sorted by name ignoring letter case,
// ties in byte order. A name that cannot be written as UTF-8 is left out, as it could not be
// chosen.
[[nodiscard]] std::vector<std::string> list_data_files(const std::filesystem::path& dir);

// The listing file's text: one bare name per line, with the system's line end.
[[nodiscard]] std::string listing_text(const std::vector<std::string>& names);

// Writes the listing of `dir` into the file `scratch` through replace_file. Returns false when
// the file cannot be written.
bool write_data_file_listing(const std::filesystem::path& dir,
                             const std::filesystem::path& scratch);

// The directory as a text, with its blanks, without a final separator, its separators all the
// system's own ("\\" on Windows, also where "/" was given).
[[nodiscard]] std::string directory_text(const std::filesystem::path& dir);

// ---- Files written whole, and file identity ----

// How a write ended: `reason` is the system's wording of the failure (e.g. "Is a directory").
struct WriteOutcome {
  bool written = false;
  std::string reason;
};

// What becomes of a character device or a pipe (or a link to one) of the target's name.
enum class Devices {
  replaced,  // like anything else of that name, so that a file of the program's own is never
             // written through (the listing scratch file)
  // Written through: an output named /dev/null, a terminal, a named pipe or /dev/stdout must
  // stay what it is. So is the file standard output or standard error is on (/dev/stdout with
  // the output redirected to a file), through that stream's own descriptor, so that neither
  // overwrites what the other wrote.
  written_through,
};

// Writes `content` to a new temporary file in the target's folder and renames it onto `target`,
// so a reader sees the old file or the new one, never a part; a symbolic link, pipe or file of
// the target's name is replaced, never written through (devices and pipes as `devices` says).
// A regular file replaced keeps its permission bits; one without write permission (for this
// user, or for anybody) is refused with "Permission denied", as a copy onto it would be. On
// failure the target is unchanged and the temporary file removed. The temporary file is named
// ".rivo-<process>-<count>-<clock>.tmp", unique and never listed; a signal that ends the program
// removes it (install_signal_handling), and only a kill that cannot be caught leaves it behind.
[[nodiscard]] WriteOutcome replace_file(const std::filesystem::path& target,
                                        std::string_view content,
                                        Devices devices = Devices::replaced);

// A file written through a stream under a temporary name in the target's folder and renamed
// onto the target by commit(), with the guarantees of replace_file. Dropped without a commit,
// the temporary file is removed and the target left as it was (a device written through keeps
// what was written).
class ReplacingFile {
 public:
  explicit ReplacingFile(const std::filesystem::path& target, Devices devices = Devices::replaced);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Where to write; it fails (and commit() reports why) when the temporary file cannot be made.
  [[nodiscard]] std::ostream& stream();
  [[nodiscard]] WriteOutcome commit();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether replace_file with Devices::written_through writes through `target` rather than
// replacing it.
[[nodiscard]] bool writes_through(const std::filesystem::path& target);

// Why nothing can be written under this name, or "" when it can be an output: "is a folder",
// "is not a file, a character device or a pipe" (a block device, a socket) and, on Windows,
// "names a device of Windows ..." (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, in any folder
// and with any extension, or a path beginning with \\.\), which opens the device, not a file.
[[nodiscard]] std::string unusable_output(const std::filesystem::path& target);

// What standard output does with a line end: `text` writes it as the platform ends lines (CR LF
// on Windows), `bytes` passes every byte as it is, so that a document written there is the same
// as its file.
enum class OutputLines { text, bytes };

// Standard output written straight to its descriptor, so that the first failed write (a full
// disk, a closed output, a pipe whose reader has gone) is kept with the system's reason.
class StandardOutput {
 public:
  explicit StandardOutput(OutputLines lines = OutputLines::text);
  ~StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  [[nodiscard]] std::ostream& stream();
  // Flushes; the reason of the first failed write, or "" when every write went through.
  [[nodiscard]] std::string failure();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The system's reason for the first failed write of a stream that StandardOutput or ReplacingFile
// made, or "" (nothing failed, or another kind of stream).
[[nodiscard]] std::string write_failure(const std::ostream& stream);

// Whether the two paths name one file: for existing files the same device and file number (so
// two spellings, hard links and symbolic links of one file compare equal); for two names of
// which neither exists yet, the same name_key once links, "." and ".." are resolved.
[[nodiscard]] bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// The path made absolute against the working directory; on Windows one beginning with \\?\ is
// absolute as given.
[[nodiscard]] std::filesystem::path absolute_path(const std::filesystem::path& path,
                                                  std::error_code& ec);

// The absolute path with links, "." and ".." resolved as far as it exists; on Windows one
// beginning with \\?\ is taken as given, as Windows takes it.
[[nodiscard]] std::filesystem::path resolved_path(const std::filesystem::path& path,
                                                  std::error_code& ec);

// The path with the file's name as the file system keeps it: on Windows without the dots and
// blanks it drops at the end of a name ("hill.dat." is "hill.dat"; a path in the \\?\ form is
// kept as given, as Windows keeps it); elsewhere as it is.
[[nodiscard]] std::filesystem::path file_system_name(const std::filesystem::path& path);

// The text by which the file system tells names apart: on Windows file_system_name in one letter
// case, as its names ignore case; elsewhere the path's own text.
[[nodiscard]] std::string name_key(const std::filesystem::path& path);

// Whether two names are one name to the file system (the same name_key).
[[nodiscard]] bool same_name(const std::filesystem::path& a, const std::filesystem::path& b);

// The working directory, or the system's reason why there is none (e.g. it was deleted).
struct WorkingDirectory {
  std::filesystem::path path;
  std::string failure;  // empty when `path` is valid
};
[[nodiscard]] WorkingDirectory working_directory();

// ---- Signals ----

// For the rest of the run: an interrupt, a termination or a hang-up (SIGINT, SIGTERM, SIGHUP;
// on Windows Ctrl+C, Ctrl+Break) first removes the temporary files of the outputs being written,
// then ends the program as the signal would have (a signal the program was started with ignored
// stays ignored). A write to a pipe whose reader has gone, or past the file-size limit, fails
// with its reason ("Broken pipe", "File too large") instead of ending the program unannounced.
void install_signal_handling();

// ---- Command line and console ----

// The program's arguments as UTF-8 texts, the program name first (on Windows read again from the
// wide command line, as `argv` holds them in the legacy code page).
[[nodiscard]] std::vector<std::string> utf8_arguments(int argc, char** argv);

// While it lives, the console reads and writes UTF-8 (a Windows console otherwise uses its OEM
// code page); the previous code pages come back at the end. Nothing to do elsewhere.
class Utf8Console {
 public:
  Utf8Console();
  ~Utf8Console();
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  [[maybe_unused]] unsigned input_page_ = 0;  // 0: no console, or not Windows
  [[maybe_unused]] unsigned output_page_ = 0;
};

// ---- Memory ----

// Hands the free memory the allocator keeps back to the system (where the C library can), so
// that memory freed by the start of a run, such as the command line's copies, does not stay
// counted to the process while it works.
void release_unused_memory();

}  // namespace rivo::platform
