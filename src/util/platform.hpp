// The only code that knows the operating system: line end, path separator, the data file
// listing, files written whole and file identity, and the bit width. The pause lives in the
// Console.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace rivo::platform {

inline constexpr char path_separator = '/';
inline constexpr int bit_width = static_cast<int>(sizeof(void*) * 8);

// Names of the regular files (links to regular files included) in `dir` whose name ends in
// ".dat" in any letter case and does not begin with "." and holds no control character (below
// 0x20, or 0x7F: such a name could not be shown or typed); sorted by name ignoring letter case,
// ties in byte order.
[[nodiscard]] std::vector<std::string> list_data_files(const std::filesystem::path& dir);

// The listing file's text: one bare name per line.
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

// Standard output written straight to its descriptor, so that the first failed write (a full
// disk, a closed output, a pipe whose reader has gone) is kept with the system's reason.
class StandardOutput {
 public:
  StandardOutput();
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

}  // namespace rivo::platform
