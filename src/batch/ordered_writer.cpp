// The writer is the only part of a run that writes the outputs; the jobs only print into their
// buffers.
#include "batch/ordered_writer.hpp"

#include "batch/batch_json.hpp"
#include "util/platform.hpp"
#include "util/text.hpp"

namespace rivo {

// Puts out the jobs' results, with one write() for each job in its turn and one finish() after the
// last. A result's text goes first, then finish_fit() counts the fit, adds its JSON entries,
// writes its plot and keeps its summary row. A refused fit or a failed output sets the shared
// status to 1 and the run goes on, so finish() can give one exit status for the whole. The options
// and streams are held by reference and must outlive the writer.
OrderedWriter::OrderedWriter(const BatchOptions& options, std::ostream& out, std::ostream& err,
                             PlotPlan plots)
    : options_(options),
      out_(out),
      err_(err),
      text_(output_to_stdout(options) ? err : out),
      plot_(!options.svg.empty()),
      keep_rows_(options.columns.many_curves() || !options.summary_csv.empty()),
      plots_(plot_count(options)),
      json_(options.json, out, err),
      jsonl_(options.jsonl, out, err),
      plan_(std::move(plots)) {
  // A plot not foreseen takes none of the planned names.
  for (const PlotPlan::Plot& p : plan_.plots()) svg_taken_.push_back(p.path);
}

void OrderedWriter::write(JobResult& r) {
  text_ << r.text;
  err_ << r.err;
  text_.flush();
  // The exception leaves before finish_fit(), so a job that threw enters neither the counts nor
  // the JSON outputs.
  if (r.failure) std::rethrow_exception(r.failure);
  // This asks whether the job was a fit at all; a refused fit also holds a value here, false,
  // which finish_fit() reads.
  if (r.fitted) finish_fit(r);
}

void OrderedWriter::finish_fit(const JobResult& r) {
  ++fits_;
  if (!*r.fitted) {
    status_ = 1;
    ++refused_;
  }
  if (!r.json.empty()) json_.add_text(r.json);
  if (!r.json_line.empty()) jsonl_.add(r.json_line);
  if (!r.outcome) return;
  // The result is const but what its pointer leads to is not, so write_plot() can store the plot's
  // path in the outcome.
  FileOutcome& o = *r.outcome;
  if (o.fitted && plot_ && r.plot_refused) {
    status_ = 1;
  } else if (o.fitted && plot_) {
    write_plot(r.input, o, r.svg);
  }
  // An entry built here comes after the plot because it may carry the path just stored. One made
  // ahead was added above, and its text being non-empty keeps it from going in twice.
  if (r.json.empty()) json_.add(o);
  if (r.json_line.empty() && jsonl_.wanted()) jsonl_.add(entry_line(file_json(o)));
  if (keep_rows_) summary_.push_back(summary_row(o));
}

void OrderedWriter::write_plot(std::size_t input, FileOutcome& o, const std::string& svg) {
  const std::optional<std::string> group =
      o.table && o.table->named_curve() ? std::optional<std::string>(o.table->group) : std::nullopt;
  std::filesystem::path target("-");
  if (options_.svg != "-") {
    const std::optional<std::filesystem::path> planned = plan_.find(input, group.value_or(""));
    target = planned ? *planned
                     : svg_path_for(platform::path_from_text(options_.svg),
                                    plot_source_name(o.name, group), plots_, svg_taken_);
  }
  // The planned names were checked before the run; a file may have appeared since, and a plot
  // not planned is checked only now. It must not replace an input.
  const std::optional<std::size_t> same =
      options_.svg == "-" ? std::nullopt : inputs().find(target);
  if (same) {
    err_ << batch_program_name << ": the plot " << printable(platform::path_text(target))
         << " is the input " << printable(options_.files[*same]) << "; not written\n";
    status_ = 1;
  } else if (write_output(options_.svg, target, "plot", svg, out_, err_)) {
    o.svg = target;
  } else {
    status_ = 1;
  }
}

const SameFileIndex& OrderedWriter::inputs() {
  // Each add() asks the file system about a file, so the index is built once and kept for the
  // later plots.
  if (!input_index_) {
    input_index_.emplace();
    for (const std::string& f : options_.files) input_index_->add(f);
  }
  return *input_index_;
}

int OrderedWriter::finish(bool tables) {
  if (!json_.finish()) status_ = 1;
  if (!jsonl_.finish()) status_ = 1;
  // The table of a grouped run's fits belongs to the full reports.
  if (options_.columns.many_curves() && options_.report == Report::full) {
    print_summary(text_,
                  options_.columns.group ? "Summary of the fits, one per value of \"" +
                                               printable(*options_.columns.group) + "\":"
                                         : std::string("Summary of the fits, one per Y column:"),
                  summary_);
    text_.flush();
  }
  if (!options_.summary_csv.empty() &&
      !write_output(options_.summary_csv, platform::path_from_text(options_.summary_csv), "summary",
                    summary_csv(summary_), out_, err_)) {
    status_ = 1;
  }
  // With 2 refusals among 5 data files this says "2 of 5 files not fitted".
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
