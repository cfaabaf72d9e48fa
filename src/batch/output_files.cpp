// Outputs are told from inputs by file identity, not by name, so that no spelling or link lets
// a run overwrite its own data.
#include "batch/output_files.hpp"

#include <algorithm>
#include <cctype>
#include <limits>
#include <tuple>

#include "batch/batch_json.hpp"
#include "batch/table_input.hpp"
#include "util/text.hpp"

namespace rivo {

// Decides where the run's outputs may go and writes them. Before the run, plan_plots() names the
// plots and output_refusal() compares the outputs with the inputs and with each other; during it,
// PlotPlan::find() gives the planned names back, and write_output() or a StreamedOutput puts out
// the text. SameFileIndex serves the comparisons: a key narrows the candidates and
// platform::same_file() decides. Planning and writing share svg_path_for(), which records each
// name it chooses, so the names depend on the order of the calls.
bool write_output(const std::string& option, const std::filesystem::path& path,
                  const std::string& what, const std::string& text, std::ostream& out,
                  std::ostream& err) {
  if (option == "-") {
    out << text;
    out.flush();
    // The flush comes first, so that an error in writing out buffered text shows in the state
    // tested here.
    return static_cast<bool>(out);
  }
  const platform::WriteOutcome written =
      platform::replace_file(path, text, platform::Devices::written_through);
  if (!written.written) {
    err << batch_program_name << ": cannot write the " << what << " "
        << printable(platform::path_text(path)) << " (" << written.reason << ")\n";
  }
  return written.written;
}

bool SameFileIndex::Key::operator<(const Key& other) const {
  return std::tie(kind, size, time, resolved) <
         std::tie(other.kind, other.size, other.time, other.resolved);
}

SameFileIndex::Key SameFileIndex::key_of(const std::filesystem::path& path) {
  // As platform::same_file tells them apart: a name it cannot check (an error) counts as one
  // that does not exist.
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    // The key of an existing file holds its size and time but not its path, so two links to one
    // file get equal keys. Unrelated files may share a key too, which find() sorts out.
    Key k;
    k.size = std::filesystem::file_size(path, ec);
    // A fixed value takes the place of a size that cannot be read, so that two names of such a
    // file still meet under one key.
    if (ec) k.size = std::numeric_limits<std::uintmax_t>::max();
    k.time = std::filesystem::last_write_time(path, ec);
    if (ec) k.time = std::filesystem::file_time_type::min();
    return k;
  }
  // A file that does not exist has no size or time to go by, so its resolved name is the key (kind
  // 1). Names that cannot be resolved are kind 2 and are told apart only by same_file() in find().
  Key k;
  k.kind = 1;
  const std::filesystem::path resolved = platform::resolved_path(path, ec);
  if (ec) {
    k.kind = 2;
  } else {
    k.resolved = platform::name_key(resolved);
  }
  return k;
}

void SameFileIndex::add(const std::string& text) {
  // The value stored is the position the text is about to take, so the size must be read before
  // the push. Callers use that position to index their own lists and therefore add every entry in
  // list order.
  by_key_.emplace(key_of(platform::path_from_text(text)), texts_.size());
  texts_.push_back(text);
}

std::optional<std::size_t> SameFileIndex::find(const std::filesystem::path& path) const {
  const auto [from, to] = by_key_.equal_range(key_of(path));
  for (auto it = from; it != to; ++it) {
    // Equal keys only make a candidate; the answer rests on this test.
    if (platform::same_file(path, platform::path_from_text(texts_[it->second]))) return it->second;
  }
  return std::nullopt;
}

// Plots must be asked for in the order planned, since next_ only moves forward. With plots (0,
// ""), (1, "a") and (1, "b") planned, asking for (1, "b") first passes over the other two and sets
// next_ to 3, so (1, "a") is no longer found. The search stops at a plot of a later input, and a
// miss leaves next_ as it was.
std::optional<std::filesystem::path> PlotPlan::find(std::size_t input, std::string_view group) {
  // Mostly the next one; a refused table's plots are passed over.
  for (std::size_t k = next_; k < plots_.size() && plots_[k].input <= input; ++k) {
    if (plots_[k].input == input && plots_[k].group == group) {
      next_ = k + 1;
      return plots_[k].path;
    }
  }
  return std::nullopt;
}

std::size_t plot_count(const BatchOptions& options) {
  // The 2 stands for "more than one": the options do not tell how many curves a table holds, and
  // the count is only tested for being above 1.
  return options.columns.many_curves() ? 2 : options.files.size();
}

std::string plot_source_name(const std::string& input, const std::optional<std::string>& group) {
  if (!group) return input;
  std::string safe = *group;
  for (char& c : safe) {
    const bool kept = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    // Different groups can end up alike, as "A 1" and "A_1" do; svg_path_for() then tells their
    // plots apart by a number.
    if (!kept) c = '_';
  }
  // The table's name as the file system keeps it ("plate.csv." is "plate.csv" on Windows).
  const std::filesystem::path table = platform::file_system_name(platform::path_from_text(input));
  // svg_path_for() drops the last extension of this name, and ".table" is there to be dropped.
  // "plate.v2.csv" with group A1 gives "plate.v2-A1.table" and so keeps "plate.v2-A1"; without the
  // ending, everything after "plate" would be lost.
  return platform::path_text(table.stem()) + "-" + safe + ".table";
}

PlotPlan plan_plots(const BatchOptions& options) {
  PlotPlan plan;
  if (options.svg.empty() || options.svg == "-") return plan;
  const std::filesystem::path option = platform::path_from_text(options.svg);
  const std::size_t count = plot_count(options);
  std::vector<std::filesystem::path> taken;
  for (std::size_t i = 0; i < options.files.size(); ++i) {
    const std::string& input = options.files[i];
    const std::filesystem::path path = platform::path_from_text(input);
    if (!options.columns.many_curves() || !is_table_name(path, options.table)) {
      // The empty group matches what write_plot() looks up for a fit that is not a named curve.
      plan.add({i, "", svg_path_for(option, plot_source_name(input, std::nullopt), count, taken)});
      continue;
    }
    // A table that cannot be read makes no plot.
    const TableInput table = read_table_input(path, options.columns, options.choice);
    // Testing ok first means that a table that failed to read is not asked for its curves.
    for (std::size_t k = 0; table.ok && k < table.curve_count(); ++k) {
      std::string group(table.data.group(k));
      // The path is made before the group is moved into the plan, since it needs the group's text.
      std::filesystem::path plot =
          svg_path_for(option, plot_source_name(input, group), count, taken);
      plan.add({i, std::move(group), std::move(plot)});
    }
  }
  return plan;
}

std::string output_refusal(const BatchOptions& options, const PlotPlan& plots) {
  struct Output {
    std::string option;
    std::string path;
  };
  std::vector<Output> named;
  int to_stdout = 0;
  for (const Output& o :
       {Output{"--json", options.json}, Output{"--jsonl", options.jsonl},
        Output{"--svg", options.svg}, Output{"--summary-csv", options.summary_csv}}) {
    if (o.path == "-") {
      ++to_stdout;
    } else if (!o.path.empty()) {
      named.push_back(o);
    }
  }
  if (to_stdout > 1)
    return "only one of --json, --jsonl, --svg and --summary-csv can be - (standard output)";
  const bool several_plots = plot_count(options) > 1;
  if (options.svg == "-" && several_plots) {
    return "--svg - writes one plot: give a single data file, without --group";
  }
  if (!options.svg.empty() && options.svg != "-" && several_plots &&
      platform::writes_through(platform::path_from_text(options.svg))) {
    return "--svg " + options.svg +
           " is a device or a pipe and takes one plot: give a single data file, without --group";
  }
  // Each plot's own name, where it is not the option's.
  if (several_plots) {
    // The --svg path itself stays in the list and is checked like the rest, though with several
    // plots each gets a name derived from it.
    for (const PlotPlan::Plot& plot : plots.plots()) {
      named.push_back(Output{"--svg", platform::path_text(plot.path)});
    }
  }
  if (named.empty()) return "";
  SameFileIndex inputs;
  for (const std::string& input : options.files) inputs.add(input);
  // The names after these are checked as they are read; the list itself is checked here.
  const bool list_file = !options.files_from.empty() && options.files_from != "-";
  // Added after all the files, so its position equals the number of files; that is how the message
  // below knows the list from an input.
  if (list_file) inputs.add(options.files_from);
  SameFileIndex earlier;  // the outputs before the one checked
  for (std::size_t i = 0; i < named.size(); ++i) {
    const std::filesystem::path path = platform::path_from_text(named[i].path);
    if (const std::string why = platform::unusable_output(path); !why.empty()) {
      return named[i].option + " " + named[i].path + " " + why + " (- writes to standard output)";
    }
    if (const std::optional<std::size_t> input = inputs.find(path)) {
      const bool list = list_file && *input == options.files.size();
      return named[i].option + " " + named[i].path + " is the input " +
             (list ? "list --files-from " + options.files_from : options.files[*input]) +
             "; it would be overwritten";
    }
    if (const std::optional<std::size_t> j = earlier.find(path)) {
      return named[*j].option + " " + named[*j].path + " and " + named[i].option + " " +
             named[i].path + " name the same file";
    }
    // Every output that passes is added, so a position in this index is also one in named, and a
    // clash is reported with the earlier output first.
    earlier.add(named[i].path);
  }
  return "";
}

std::filesystem::path svg_path_for(const std::filesystem::path& option,
                                   const std::string& data_file, std::size_t count,
                                   std::vector<std::filesystem::path>& taken) {
  std::filesystem::path chosen = option;
  // A single plot takes the option's path as it stands, without a look at the names taken. With
  // several, "out/fit.svg" and "hill.dat" give "out/fit-hill.svg".
  if (count > 1) {
    // The names as the file system keeps them ("hill.dat." is "hill.dat" on Windows).
    const std::filesystem::path plot = platform::file_system_name(option);
    const std::filesystem::path data =
        platform::file_system_name(platform::path_from_text(data_file));
    const std::string ext = plot.has_extension() ? platform::path_text(plot.extension()) : ".svg";
    const std::string base =
        platform::path_text(plot.stem()) + "-" + platform::path_text(data.stem());
    // The folder keeps the separators it was given with.
    chosen.replace_filename(platform::path_from_text(base + ext));
    // A name that is one file with a name taken (on Windows, in another letter case) is taken.
    const auto is_taken = [&](const std::filesystem::path& name) {
      return std::any_of(taken.begin(), taken.end(), [&](const std::filesystem::path& t) {
        return platform::same_name(t, name);
      });
    };
    // Numbering starts at 2 because the plain name counts as the first: a second input called
    // "hill.csv" gets "fit-hill-2.svg". Each step tries a new name against a finite list, so the
    // loop ends.
    for (int k = 2; is_taken(chosen); ++k) {
      chosen.replace_filename(platform::path_from_text(base + "-" + std::to_string(k) + ext));
    }
  }
  // Callers pass the same list from plot to plot; this entry is what keeps the next name from
  // being the same.
  taken.push_back(chosen);
  return chosen;
}

StreamedOutput::StreamedOutput(const std::string& option, std::ostream& out, std::ostream& err)
    : err_(err), option_(option) {
  // No stream is set for an output that was not asked for, and commit() then reports success.
  if (option.empty()) return;
  if (option == "-") {
    stream_ = &out;
  } else {
    file_.emplace(platform::path_from_text(option), platform::Devices::written_through);
    stream_ = &file_->stream();
  }
}

bool StreamedOutput::commit(std::string_view what) {
  if (stream_ == nullptr) return true;
  stream_->flush();
  if (!file_) return true;  // standard output is checked after the run's last write
  // Whether a file was written is known only from this call, so a caller has to look at the
  // result.
  const platform::WriteOutcome written = file_->commit();
  if (!written.written) {
    err_ << batch_program_name << ": cannot write the " << what << " " << printable(option_) << " ("
         << written.reason << ")\n";
  }
  return written.written;
}

JsonOutput::JsonOutput(const std::string& option, std::ostream& out, std::ostream& err)
    : StreamedOutput(option, out, err) {
  // The document is opened here even if no entry follows, and finish() has to be called to close
  // it.
  if (wanted()) begin_document(stream());
}

void JsonOutput::add(const FileOutcome& o) {
  if (!wanted()) return;
  write_entry(stream(), file_json(o), first_);
  first_ = false;
}

void JsonOutput::add_text(std::string_view entry) {
  if (!wanted()) return;
  // Entries from add() and add_text() mix in one document, so both pass first_ and both clear it.
  write_entry_text(stream(), entry, first_);
  first_ = false;
}

bool JsonOutput::finish() {
  // The end of the document must be in the stream before commit() settles the file.
  if (wanted()) end_document(stream());
  return commit("JSON document");
}

void JsonLinesOutput::add(std::string_view line) {
  if (!wanted()) return;
  // The length is passed because a string_view need not end in a null character. Nothing is
  // appended, so the line break has to come with the line.
  stream().write(line.data(), static_cast<std::streamsize>(line.size()));
  // A reader at the other end of a pipe gets each line as it comes.
  if (!to_file()) stream().flush();
}

}  // namespace rivo
