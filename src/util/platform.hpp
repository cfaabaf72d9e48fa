// The only code that knows the operating system: line end, path separator, names and paths as
// the program's UTF-8 texts, the data file listing, files written whole and file identity, the
// console's character set, the command line and the bit width. The pause lives in the Console.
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

// The directory as a text, with its blanks, without a final separator.
[[nodiscard]] std::string directory_text(const std::filesystem::path& dir);

// ---- Files written whole, and file identity ----

// How a write ended: `reason` is the system's wording of the failure (e.g. "Is a directory").
struct WriteOutcome {
  bool written = false;
  std::string reason;
};

// Writes `content` to a new temporary file in the target's folder and renames it onto `target`,
// so a reader sees the old file or the new one, never a part; a symbolic link, pipe or file of
// the target's name is replaced, never written through. On failure the target is unchanged
// and the temporary file removed.
[[nodiscard]] WriteOutcome replace_file(const std::filesystem::path& target,
                                        std::string_view content);

// A file written through a stream under a temporary name in the target's folder and renamed
// onto the target by commit(), with the guarantees of replace_file. Dropped without a commit,
// the temporary file is removed and the target left as it was.
class ReplacingFile {
 public:
  explicit ReplacingFile(const std::filesystem::path& target);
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

// Whether the two paths name one file: for existing files the same device and file number (so
// two spellings, hard links and symbolic links of one file compare equal); for two names of
// which neither exists yet, the same path once links, "." and ".." are resolved.
[[nodiscard]] bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// The working directory, or the system's reason why there is none (e.g. it was deleted).
struct WorkingDirectory {
  std::filesystem::path path;
  std::string failure;  // empty when `path` is valid
};
[[nodiscard]] WorkingDirectory working_directory();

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
