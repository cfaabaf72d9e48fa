// The safety of a batch run's outputs: which paths name the same file (however spelt or linked),
// the check of the outputs against the inputs and each other before anything is read, the
// plots' names, and the writes, each to standard output or through a temporary file that
// replaces the named one whole (platform::replace_file), so that a failed write never leaves a
// part of a document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "batch/options.hpp"
#include "batch/outcome.hpp"
#include "util/platform.hpp"

namespace rivo {

// Which of many paths names the same file as a given one, without comparing every pair:
// platform::same_file decides, but only between paths that can be one file (an existing file
// and every link to it share their size and modification time; a name that does not exist yet
// can only be a name that resolves to the same path).
class SameFileIndex {
 public:
  // A path as given (UTF-8).
  void add(const std::string& text);
  // The position (in the order added) of the first path that is the same file as `path`.
  [[nodiscard]] std::optional<std::size_t> find(const std::filesystem::path& path) const;

 private:
  struct Key {
    int kind = 0;                          // 0: exists, 1: does not exist, 2: cannot be resolved
    std::uintmax_t size = 0;               // of an existing file (a folder: the largest value)
    std::filesystem::file_time_type time;  // of an existing file
    std::string resolved;                  // of a name that does not exist
    [[nodiscard]] bool operator<(const Key& other) const;
  };
  [[nodiscard]] static Key key_of(const std::filesystem::path& path);
  std::multimap<Key, std::size_t> by_key_;  // equal keys in the order added
  std::vector<std::string> texts_;
};

// Why the outputs cannot be written ("" when they can), checked before any input is read: an
// output that is an input or another output (the same file, however spelt), more than one
// output on standard output, or --svg - with several plots. Bad usage, exit status 2.
[[nodiscard]] std::string output_refusal(const BatchOptions& options);

// The SVG file of a data file when `count` data files are run: the option's path itself for a
// single data file; otherwise the data file's stem inserted before the extension
// (plot.svg -> plot-puromycin.svg), with "-2", "-3", ... added when that name is already taken.
[[nodiscard]] std::filesystem::path svg_path_for(const std::filesystem::path& option,
                                                 const std::string& data_file, std::size_t count,
                                                 std::vector<std::filesystem::path>& taken);

// One output document: to standard output for "-", else replaced whole through a temporary file
// so that a failed or concurrent write never leaves a part of it. Reports a failure on `err`.
[[nodiscard]] bool write_output(const std::string& option, const std::filesystem::path& path,
                                const std::string& what, const std::string& text, std::ostream& out,
                                std::ostream& err);

// The JSON document, written entry by entry to standard output or to a temporary file that
// replaces the named one only when the whole document is written.
class JsonOutput {
 public:
  // Nothing for an empty option; "-" for standard output.
  JsonOutput(const std::string& option, std::ostream& out, std::ostream& err);
  JsonOutput(const JsonOutput&) = delete;
  JsonOutput& operator=(const JsonOutput&) = delete;
  [[nodiscard]] bool wanted() const { return stream_ != nullptr; }
  void add(const FileOutcome& o);
  // An entry made ahead by entry_text.
  void add_text(std::string_view entry);
  // The end of the document, and the named file in its place; false (with the reason on `err`)
  // when it cannot be written.
  [[nodiscard]] bool finish();

 private:
  std::ostream& err_;
  std::string option_;
  std::optional<platform::ReplacingFile> file_;
  std::ostream* stream_ = nullptr;
  bool first_ = true;
};

}  // namespace rivo
