// Each check of the options together names the options concerned in its refusal.
#include "batch/options.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

#include "batch/model_options.hpp"
#include "util/platform.hpp"

namespace rivo {

// Settles what a batch run may do before anything is fitted: it reads the -j count, lowers that
// count to what the run can use, and finds the first reason why a set of options cannot go
// together. The overloads without a table flag work the flag out from the file names and pass it
// on to the ones that decide. No state is kept between calls. The refusals are tested in a fixed
// order and the first that applies is returned.
std::optional<unsigned> job_count(std::string_view text) {
  unsigned n = 0;
  const char* end = text.data() + text.size();
  const bool digits_only = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    // The cast keeps isdigit defined for bytes above 127, which are negative where char is signed.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  if (!digits_only) return std::nullopt;
  const auto [stop, ec] = std::from_chars(text.data(), end, n);
  // A number too large for unsigned comes back as an error in ec, so it gives nothing instead of a
  // wrapped count. "0" parses well and is turned down by the last test.
  if (ec != std::errc() || stop != end || n == 0) return std::nullopt;
  return n;
}

namespace {

// False when no files are named, so a run with only --files-from counts as having no table; the
// checks below look at files_from for that reason.
[[nodiscard]] bool any_table(const BatchOptions& options) {
  return std::any_of(options.files.begin(), options.files.end(), [&](const std::string& f) {
    return is_table_name(platform::path_from_text(f), options.table);
  });
}

}  // namespace

JobLimit limit_jobs(unsigned asked, const BatchOptions& options, unsigned cores) {
  return limit_jobs(asked, options, cores, any_table(options));
}

JobLimit limit_jobs(unsigned asked, const BatchOptions& options, unsigned cores, bool tables) {
  // A core count of 0, which the standard library gives when it cannot tell, counts as one, so the
  // ceiling is at least 4.
  const unsigned most_threads = 4 * std::max(cores, 1U);
  const bool grouped_table = options.columns.many_curves() && tables;
  const std::size_t inputs = std::max<std::size_t>(options.files.size(), 1);
  JobLimit limit{asked, ""};
  std::string why;
  // The names of --files-from are not counted before the run.
  if (!grouped_table && options.files_from.empty() && limit.jobs > inputs) {
    limit.jobs = static_cast<unsigned>(inputs);
    why = inputs == 1 ? "the one input" : "the number of inputs";
  }
  // Tested after the cut to the inputs, so its reason replaces the earlier one: -j 100 with 50
  // files on 8 cores goes to 50, then to 32, and the note names the cores.
  if (limit.jobs > most_threads) {
    limit.jobs = most_threads;
    why = "4 times the " + std::to_string(std::max(cores, 1U)) + (cores <= 1 ? " core" : " cores");
  }
  if (limit.jobs != asked) {
    limit.note =
        "-j " + std::to_string(asked) + " is lowered to " + std::to_string(limit.jobs) + ", " + why;
  }
  return limit;
}

bool output_to_stdout(const BatchOptions& options) {
  return options.json == "-" || options.jsonl == "-" || options.svg == "-" ||
         options.summary_csv == "-";
}

std::string usage_refusal(const BatchOptions& options) {
  return usage_refusal(options, any_table(options));
}

std::string usage_refusal(const BatchOptions& options, bool has_table) {
  if (has_table) {
    const std::string why = table_refusal(options.choice);
    if (!why.empty()) return why;
  }
  const ColumnRequest& c = options.columns;
  // With an equation, --x1 ... --x3 name its X columns in a data file too.
  const bool column_options =
      c.group.has_value() || !c.y.empty() ||
      (!options.choice.equation &&
       std::any_of(c.x.begin(), c.x.end(), [](const std::string& n) { return !n.empty(); }));
  // Names read from --files-from may turn out to be tables, so their mere presence lets the table
  // options through.
  if (column_options && !has_table && options.files_from.empty()) {
    return "--x1, --x2, --x3, --y and --group apply to tables (.csv and .tsv files, or any "
           "file with --table)";
  }
  if ((c.wide || c.strict || c.format.separator || c.format.decimal_comma) && !has_table &&
      options.files_from.empty()) {
    return "--wide, --strict, --separator and --decimal-comma apply to tables (.csv and .tsv "
           "files, or any file with --table)";
  }
  if (c.x2_from_header && !c.wide) {
    return "--x2-from-header reads each Y column's X2 from its header: give --wide";
  }
  // Tables need --sd and --weight sd as a pair, while a run of data files alone takes --weight sd
  // without --sd.
  const bool sd_weights = options.choice.weighting == Weighting::sd;
  if (c.sd && !sd_weights) return "--sd names a table's SD column for --weight sd";
  if (c.sd && !has_table && options.files_from.empty()) {
    return "--sd applies to tables; a data file gives each point's SD after its Y value";
  }
  if (sd_weights && has_table && !c.sd) {
    return "--weight sd needs --sd NAME, the table column that holds the standard deviations";
  }
  if (!options.files_from.empty() && !options.svg.empty()) {
    return "--svg names its plots before the run, from the inputs on the command line; it does "
           "not apply to --files-from";
  }
  if (options.plot.any() && options.svg.empty()) {
    return "--x-label, --y-label, --log-x, --band, --replicates and --plot shape the plots of "
           "--svg FILE";
  }
  if (options.compare && options.choice.equation) {
    return "--compare ranks the catalogue models of a file's family; it does not apply to "
           "--equation";
  }
  return "";
}

}  // namespace rivo
