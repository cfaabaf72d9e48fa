// The writer is the only part of a run that writes the outputs; the jobs only print into their
// buffers.
#include "batch/ordered_writer.hpp"

#include <cctype>

#include "util/platform.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

// The name a fit's plot is made from: the file's, and for a group its value, in characters
// that are safe in a file name.
[[nodiscard]] std::string plot_source_name(const FileOutcome& o) {
  if (!o.table || !o.table->group_column) return o.name;
  std::string group = o.table->group;
  for (char& c : group) {
    const bool safe = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    if (!safe) c = '_';
  }
  const std::filesystem::path table = platform::file_system_name(platform::path_from_text(o.name));
  return platform::path_text(table.stem()) + "-" + group + ".table";
}

}  // namespace

OrderedWriter::OrderedWriter(const BatchOptions& options, std::ostream& out, std::ostream& err)
    : options_(options),
      out_(out),
      err_(err),
      text_(output_to_stdout(options) ? err : out),
      plot_(!options.svg.empty()),
      keep_rows_(options.columns.group.has_value() || !options.summary_csv.empty()),
      plots_(options.columns.group ? 2 : options.files.size()),
      json_(options.json, out, err) {}

void OrderedWriter::write(JobResult& r) {
  text_ << r.text;
  err_ << r.err;
  text_.flush();
  if (r.failure) std::rethrow_exception(r.failure);
  if (r.fitted) finish_fit(r);
}

void OrderedWriter::finish_fit(const JobResult& r) {
  ++fits_;
  if (!*r.fitted) {
    status_ = 1;
    ++refused_;
  }
  if (!r.json.empty()) json_.add_text(r.json);
  if (!r.outcome) return;
  FileOutcome& o = *r.outcome;
  if (o.fitted && plot_ && r.plot_refused) {
    status_ = 1;
  } else if (o.fitted && plot_) {
    write_plot(o, r.svg);
  }
  if (r.json.empty()) json_.add(o);
  if (keep_rows_) summary_.push_back(summary_row(o));
}

void OrderedWriter::write_plot(FileOutcome& o, const std::string& svg) {
  const std::filesystem::path target = options_.svg == "-"
                                           ? std::filesystem::path("-")
                                           : svg_path_for(platform::path_from_text(options_.svg),
                                                          plot_source_name(o), plots_, svg_taken_);
  // A plot named after a group value is known only now; it must not replace an input.
  const std::optional<std::size_t> input =
      options_.svg == "-" ? std::nullopt : inputs().find(target);
  if (input) {
    err_ << batch_program_name << ": the plot " << printable(platform::path_text(target))
         << " is the input " << printable(options_.files[*input]) << "; not written\n";
    status_ = 1;
  } else if (write_output(options_.svg, target, "plot", svg, out_, err_)) {
    o.svg = target;
  } else {
    status_ = 1;
  }
}

const SameFileIndex& OrderedWriter::inputs() {
  if (!input_index_) {
    input_index_.emplace();
    for (const std::string& f : options_.files) input_index_->add(f);
  }
  return *input_index_;
}

int OrderedWriter::finish(bool tables) {
  if (!json_.finish()) status_ = 1;
  if (options_.columns.group) {
    print_summary(
        text_,
        "Summary of the fits, one per value of \"" + printable(*options_.columns.group) + "\":",
        summary_);
    text_.flush();
  }
  if (!options_.summary_csv.empty() &&
      !write_output(options_.summary_csv, platform::path_from_text(options_.summary_csv), "summary",
                    summary_csv(summary_), out_, err_)) {
    status_ = 1;
  }
  if (refused_ > 0) {
    err_ << batch_program_name << ": " << refused_ << " of " << fits_;
    if (tables) {
      err_ << (fits_ == 1 ? " fit" : " fits") << " not done\n";
    } else {
      err_ << (fits_ == 1 ? " file" : " files") << " not fitted\n";
    }
  }
  return status_;
}

}  // namespace rivo
