// Each check of the options together names the options concerned in its refusal.
#include "batch/options.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

#include "batch/model_options.hpp"
#include "util/platform.hpp"

namespace rivo {

std::optional<unsigned> job_count(std::string_view text) {
  unsigned n = 0;
  const char* end = text.data() + text.size();
  const bool digits_only = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  if (!digits_only) return std::nullopt;
  const auto [stop, ec] = std::from_chars(text.data(), end, n);
  if (ec != std::errc() || stop != end || n == 0) return std::nullopt;
  return n;
}

bool output_to_stdout(const BatchOptions& options) {
  return options.json == "-" || options.svg == "-" || options.summary_csv == "-";
}

std::string usage_refusal(const BatchOptions& options) {
  return usage_refusal(
      options, std::any_of(options.files.begin(), options.files.end(), [&](const std::string& f) {
        return is_table_name(platform::path_from_text(f), options.table);
      }));
}

std::string usage_refusal(const BatchOptions& options, bool any_table) {
  if (any_table) {
    const std::string why = table_refusal(options.choice);
    if (!why.empty()) return why;
  }
  const ColumnRequest& c = options.columns;
  const bool column_options =
      c.group.has_value() || !c.y.empty() ||
      std::any_of(c.x.begin(), c.x.end(), [](const std::string& n) { return !n.empty(); });
  if (column_options && !any_table) {
    return "--x1, --x2, --x3, --y and --group apply to tables (.csv and .tsv files, or any "
           "file with --table)";
  }
  const bool sd_weights = options.choice.weighting == Weighting::sd;
  if (c.sd && !sd_weights) return "--sd names a table's SD column for --weight sd";
  if (c.sd && !any_table) {
    return "--sd applies to tables; a data file gives each point's SD after its Y value";
  }
  if (sd_weights && any_table && !c.sd) {
    return "--weight sd needs --sd NAME, the table column that holds the standard deviations";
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
