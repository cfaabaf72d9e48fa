// The batch run: every data file and table named on the command line is imported and fitted
// without prompts or pauses, printing the interactive run's report blocks; optionally a JSON
// document of all results, an SVG plot per fit, a model comparison and a summary.
#pragma once

#include <istream>
#include <ostream>

#include "batch/options.hpp"
#include "batch/output_files.hpp"

namespace rivo {

// The whole run. Up to `jobs` files (or curves of a table) are fitted at once, each printing
// into buffers of its own; one writer then writes each one's text, plot and JSON entry in the
// order of the inputs, exactly as one file after the other would, and keeps nothing of it but
// a summary row when a summary is asked for. Text reports go to `out`, or to `err` when an
// output goes to standard output ("-"), so that `out` then holds nothing but that output.
// Returns 0 when every file was fitted and every output written, else 1.
// `plots` names the plots (plan_plots), planned and checked before the run.
[[nodiscard]] int run_batch(const BatchOptions& options, PlotPlan plots, std::ostream& out,
                            std::ostream& err);
// The same, with the inputs of `list` (one name a line, --files-from) after the command line's,
// read as the run goes.
[[nodiscard]] int run_batch(const BatchOptions& options, PlotPlan plots, std::istream& list,
                            std::ostream& out, std::ostream& err);

}  // namespace rivo
