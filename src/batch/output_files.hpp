// The safety of a batch run's outputs: which paths name the same file (however spelt or linked),
// the check of the outputs against the inputs and each other before anything is fitted, the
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

// The plot file of every fit a run can make, named before anything is fitted or written: one
// for each data file and table, and for a table read with --group one for each group value
// (such a table is read for its groups first). Each fit that is plotted takes the name planned
// for its input and group, whether the fits before it were plotted or not.
class PlotPlan {
 public:
  struct Plot {
    std::size_t input = 0;  // the input's position among the options' files
    std::string group;      // the group value; empty for a data file or an ungrouped table
    std::filesystem::path path;
  };
  void add(Plot plot) { plots_.push_back(std::move(plot)); }
  [[nodiscard]] const std::vector<Plot>& plots() const { return plots_; }
  // The plot planned for a fit; nothing for one not foreseen (a table that changed since).
  // Fits are asked for in their order, which the search follows.
  [[nodiscard]] std::optional<std::filesystem::path> find(std::size_t input,
                                                          std::string_view group);

 private:
  std::vector<Plot> plots_;  // in the order of the fits
  std::size_t next_ = 0;     // where the search for the next fit starts
};

// The plans of --svg FILE (none for no plot or for standard output).
[[nodiscard]] PlotPlan plan_plots(const BatchOptions& options);

// Why the outputs cannot be written ("" when they can), checked before any input is fitted: an
// output (a planned plot included) that is an input or another output (the same file, however
// spelt), more than one output on standard output, or --svg - with several plots. Bad usage,
// exit status 2.
[[nodiscard]] std::string output_refusal(const BatchOptions& options, const PlotPlan& plots);

// How many plot files a run writes as far as their names go: the option's own name only for a
// single ungrouped input (2 stands for "several").
[[nodiscard]] std::size_t plot_count(const BatchOptions& options);

// The name a fit's plot is made from: the input's, and for a group its value, in characters
// that are safe in a file name ("plate.csv" and group "A 1" give "plate-A_1.table").
[[nodiscard]] std::string plot_source_name(const std::string& input,
                                           const std::optional<std::string>& group);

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

// An output written as the run goes, to standard output or to a temporary file that replaces
// the named one only when all of it is written.
class StreamedOutput {
 public:
  // Nothing for an empty option; "-" for standard output.
  StreamedOutput(const std::string& option, std::ostream& out, std::ostream& err);
  StreamedOutput(const StreamedOutput&) = delete;
  StreamedOutput& operator=(const StreamedOutput&) = delete;
  [[nodiscard]] bool wanted() const { return stream_ != nullptr; }

 protected:
  ~StreamedOutput() = default;
  [[nodiscard]] std::ostream& stream() const { return *stream_; }
  [[nodiscard]] bool to_file() const { return file_.has_value(); }
  // The named file in its place; false (with the reason on the error stream, the output called
  // `what` there) when it cannot be written.
  [[nodiscard]] bool commit(std::string_view what);

 private:
  std::ostream& err_;
  std::string option_;
  std::optional<platform::ReplacingFile> file_;
  std::ostream* stream_ = nullptr;
};

// The JSON document, written entry by entry.
class JsonOutput : public StreamedOutput {
 public:
  JsonOutput(const std::string& option, std::ostream& out, std::ostream& err);
  void add(const FileOutcome& o);
  // An entry made ahead by entry_text.
  void add_text(std::string_view entry);
  // The end of the document, and the named file in its place; false when it cannot be written.
  [[nodiscard]] bool finish();

 private:
  bool first_ = true;
};

// JSON Lines: one entry per line as each comes; nothing of an entry is kept.
class JsonLinesOutput : public StreamedOutput {
 public:
  using StreamedOutput::StreamedOutput;
  // A line made by entry_line.
  void add(std::string_view line);
  // The named file in its place; false when it cannot be written.
  [[nodiscard]] bool finish() { return commit("JSON Lines"); }
};

}  // namespace rivo
