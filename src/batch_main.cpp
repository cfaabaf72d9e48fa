// Entry of the batch tool: parses the command line and hands the run to the batch library. Exit
// status 0 when every file was fitted, 1 when any was refused or an output could not be written, 2
// for bad usage.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "batch/batch.hpp"
#include "batch/equation.hpp"
#include "batch/model_options.hpp"
#include "batch/output_files.hpp"
#include "fitting/weights.hpp"
#include "util/platform.hpp"
#include "util/text.hpp"
#include "util/version.hpp"

namespace {

// The --weight option's values, and its help: each weighting with its weight, the lines kept
// within 72 characters.
[[nodiscard]] std::vector<std::string> weight_values() {
  // The same list feeds the check of --weight and, through weight_help, its help text, so a
  // weighting added to all_weightings() is accepted and shown without a change here.
  std::vector<std::string> names;
  for (const rivo::Weighting w : rivo::all_weightings())
    names.emplace_back(rivo::weighting_name(w));
  return names;
}

[[nodiscard]] std::string weight_help() {
  std::string help = "Weights of the points:";
  // Index in help where the current line begins; the difference to help.size() is that line's
  // length so far.
  std::size_t line_start = 0;
  for (const rivo::Weighting w : rivo::all_weightings()) {
    const std::string item =
        std::string(rivo::weighting_name(w)) +
        (w == rivo::Weighting::none ? " (default)"
                                    : " (" + std::string(rivo::weight_formula(w)) + ")");
    // Only before the first item does the text end in a colon, since every item ends in ")". Each
    // later item thus puts a comma after the one before it.
    if (help.back() != ':') help += ',';
    // Counts the line so far, a space and the item. With 60 characters on the line an item of 11
    // makes 72 and stays; one of 12 makes 73 and starts a new line.
    if (help.size() - line_start + 1 + item.size() > 72) {
      help += '\n';
      line_start = help.size();
    } else {
      help += ' ';
    }
    help += item;
  }
  return help;
}

// What the command line asks for: the options of a run, or the exit status of a run that ends
// there (help, version, bad usage).
struct Run {
  rivo::BatchOptions options;
  rivo::PlotPlan plots;
};
using CommandLine = std::variant<Run, int>;

// Declares the options, parses, then checks in steps, from the command line alone to the plots'
// names. Each step relies on the values the earlier ones filled in. Returns a Run when all hold,
// otherwise the exit status, with the message already printed.
[[nodiscard]] CommandLine parse_command_line(int argc, char** argv) {
  // The library keeps references to these variables and writes them during parse(), so they must
  // stay in place until then and hold only defaults before it.
  rivo::BatchOptions options;
  rivo::ModelOptions model;
  std::optional<std::string> equation;
  // Plain strings, where empty means not given: the columns of a named equation are looked up only
  // when all three are empty.
  std::string x1, x2, x3;
  // Optional, so that an option left out can be told from one given with an empty name.
  std::optional<std::string> group;
  std::optional<std::string> sd_column;
  CLI::App app{
      "Fits each data FILE with the model named in its line 1 (or the one --model or --equation\n"
      "names), and each table (.csv, .tsv) curve by curve, without prompts or pauses, printing\n"
      "the same reports as the interactive rivolantrex."};
  // The arguments are parsed without the program's own name, so the name in the help comes from
  // here.
  app.name(std::string(rivo::batch_program_name));
  // Options are written with dashes on every system, so that a path beginning with "/" is a file
  // (on Windows the library would otherwise read it as an option).
  app.allow_windows_style_options(false);
  // The library quotes the arguments it cannot use; their control characters are shown escaped.
  app.failure_message([](const CLI::App* a, const CLI::Error& e) {
    const std::string what = e.what();
    // The library's text begins with what(). Its first what.size() characters are replaced by the
    // escaped form and the rest is kept; the minimum keeps substr within the text.
    const std::string message = CLI::FailureMessage::simple(a, e);
    return rivo::printable(what) + message.substr(std::min(what.size(), message.size()));
  });
  // Not marked as required, because --files-from alone is enough; the check after parsing covers
  // the case of neither.
  app.add_option("FILE", options.files, "Data files and tables, any path")->type_name("");
  app.add_option("--files-from", options.files_from,
                 "More inputs, one name a line, read as the run goes (- = standard input)")
      ->type_name("FILE");
  app.add_option("--json", options.json, "All results as one JSON document (- = standard output)")
      ->type_name("FILE");
  app.add_option("--jsonl", options.jsonl,
                 "One JSON line per fit, written as each is done (- = standard output)")
      ->type_name("FILE");
  app.add_option("--svg", options.svg, "An SVG plot of each fit")->type_name("FILE");
  app.add_option("--x-label", options.plot.x_label,
                 "Title of the plots' X axis (default: the X1 column's header, or [S])")
      ->type_name("TEXT");
  app.add_option("--y-label", options.plot.y_label,
                 "Title of the plots' Y axis (default: the Y column's header, or v)")
      ->type_name("TEXT");
  app.add_flag("--log-x", options.plot.log_x,
               "Plot X on a logarithmic axis in decades (every X above 0)");
  app.add_flag("--band", options.plot.band,
               "Shade the 95% confidence band of the fitted curve in the plots");
  // Options with a few fixed words are parsed as text and turned into flags or enumerators further
  // down. The check refuses other words during parse(), so the later comparisons meet only the
  // listed ones.
  std::string replicates = "all";
  app.add_option("--replicates", replicates,
                 "Plot every point (all, default) or each X once as mean +- SD (mean)")
      ->check(CLI::IsMember({"all", "mean"}))
      ->type_name("KIND");
  std::string plot_kind;
  app.add_option("--plot", plot_kind,
                 "A second panel in the plots: lineweaver-burk (1/v against 1/[S])")
      ->check(CLI::IsMember({"lineweaver-burk"}))
      ->type_name("KIND");
  app.add_flag("--compare", options.compare,
               "Rank every model of the file's family by corrected AIC");
  app.add_flag("--profile", options.profile,
               "Profile-likelihood 95% limits of every parameter beside the symmetric ones");
  app.add_flag("--exact-method", options.exact_method,
               "Keep the iteration's own end: no continuation to the optimum by the solver");
  app.add_option("--model", model.model, "Fit every input with catalogue model N (1 to 6)")
      ->type_name("N");
  app.add_option("--equation", equation,
                 "Fit every input with this equation, e.g. \"Y = P2*X1/(P1 + X1)\"")
      ->type_name("TEXT");
  app.add_option("--start", model.start, "Start values, comma-separated")->type_name("LIST");
  app.add_option("--lower", model.lower, "Lower bounds, comma-separated")->type_name("LIST");
  app.add_option("--upper", model.upper, "Upper bounds, comma-separated")->type_name("LIST");
  app.add_option("--names", model.names, "Parameter names, e.g. Km,Vmax,Ki")->type_name("LIST");
  // Each --fix takes exactly one argument, so in "--fix Vmax=3.4 data.txt" the file name is left
  // for FILE. Repeated ones are all collected instead of the last replacing the others.
  app.add_option("--fix", model.fix,
                 "Hold a parameter (name or P-number) at a value, e.g. Vmax=3.4; repeatable")
      ->type_name("NAME=VALUE")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--units", model.units,
                 "Units of an equation's parameters where the equation leaves them open, "
                 "e.g. P1=X1,P2=Y")
      ->type_name("LIST");
  // The default must be one of the names weight_values() gives, as it is looked up like a value
  // the user typed.
  std::string weight = "none";
  app.add_option("--weight", weight, weight_help())
      ->check(CLI::IsMember(weight_values()))
      ->type_name("KIND");
  app.add_flag("--table", options.table, "Read every input as a table, whatever its name");
  app.add_option("--x1", x1,
                 "Table column of X1 (default: the one column of numbers left), or X1's name in "
                 "an equation")
      ->type_name("NAME");
  app.add_option("--x2", x2, "Table column of X2")->type_name("NAME");
  app.add_option("--x3", x3, "Table column of X3")->type_name("NAME");
  app.add_option("--y", options.columns.y, "Table column of Y")->type_name("NAME");
  app.add_option("--group", group, "One fit per distinct value of this table column")
      ->type_name("NAME");
  app.add_flag("--wide", options.columns.wide,
               "A wide table: X1 the first column (or --x1), every other column of numbers the Y "
               "of one curve");
  app.add_flag("--x2-from-header", options.columns.x2_from_header,
               "With --wide: one fit of all Y columns, each column's X2 the first number in its "
               "header");
  app.add_flag("--strict", options.columns.strict,
               "Refuse a table with a cell that is text in a chosen column (else its row is left "
               "out, and said so)");
  // Stays unset without the option, and the format then keeps its own default.
  std::optional<std::string> separator;
  app.add_option("--separator", separator,
                 "The separator between a table's cells: comma, semicolon or tab (default: found "
                 "from the header line)")
      ->check(CLI::IsMember({"comma", "semicolon", "tab"}))
      ->type_name("KIND");
  app.add_flag("--decimal-comma", options.columns.format.decimal_comma,
               "Read a decimal comma in a table's numbers (with a semicolon between cells, it is "
               "read without this)");
  app.add_option("--sd", sd_column, "Table column of the SD of Y, for --weight sd")
      ->type_name("NAME");
  app.add_option("--summary-csv", options.summary_csv, "The summary of all fits as a CSV file")
      ->type_name("FILE");
  std::string report = "full";
  app.add_option("--report", report,
                 "The text on standard output: the reports (full, default), one line per fit\n"
                 "(summary) or nothing (none)")
      ->check(CLI::IsMember({"full", "summary", "none"}))
      ->type_name("KIND");
  // Taken as text so that job_count can judge it and the refusal can quote what was typed.
  std::optional<std::string> jobs;
  app.add_option("-j,--jobs", jobs,
                 "Fit N files at once, all written in order (default: the cores)")
      ->type_name("N");
  // The library answers this flag by throwing CallForVersion from parse(), caught below.
  app.set_version_flag("--version", std::string(rivo::batch_program_name) + " " +
                                        std::string(rivo::program_version));
  app.footer(
      "With --json -, standard output holds only the JSON document and the text reports go to\n"
      "standard error. With several data files, --svg plot.svg writes plot-<data file stem>.svg\n"
      "for each. --compare fits models 1 and 2 (one X column) or 3 to 6 (two) and tests the\n"
      "nested pairs 1 in 2, 3 in 6, 4 in 6 and 5 in 6 with the extra-sum-of-squares F test.\n"
      "--profile gives each parameter's 95% limits where the sum of squares, refitted with the\n"
      "parameter held, reaches SSR*(1 + t^2/dof); a side the data do not bound is open.\n"
      "\n"
      "A plot's axes are titled by a table's column headers, a data file's by [S] and v.\n"
      "--weight sd draws each point's SD as an error bar. --band shades t*se(f) around the\n"
      "curve, se(f) from the parameters' covariance and the model's gradient, t that of the\n"
      "95% limits. --log-x refuses the plot of data with an X not above 0. The lineweaver-burk\n"
      "panel shows 1/v against 1/[S] with the fitted model transformed, not refitted, and\n"
      "leaves out the points with v or [S] not above 0.\n"
      "\n"
      "With --model or --equation a data file's line 1 is skipped and lines 2 to 4 give the\n"
      "start values and bounds, unless --start, --lower or --upper give them. A table has a\n"
      "header row; empty cells, NA, N/A, NaN and - are missing values, and other text in a\n"
      "chosen column leaves its row out, named in the report (--strict refuses the table).\n"
      "Columns are taken by name; an unnamed one only when no other column could be it.\n"
      "An equation fitted to a table needs\n"
      "--start, --lower and --upper; a catalogue model starts from the data (see the README).\n"
      "\n"
      "--weight relative, poisson or sd minimises the sum of w (Y - f)^2; the standard errors,\n"
      "R-squared, sums of squares, AIC and --compare follow the weights. With sd a data file\n"
      "holds each point's SD after its Y on the same line; a table names its column with --sd.\n"
      "A weight that is zero, negative or not finite refuses the file.\n"
      "\n"
      "--files-from LIST fits the names in LIST (one a line, - for standard input) after the\n"
      "command line's, read as the run goes; --jsonl FILE writes each fit's JSON entry as one\n"
      "line as it is done. Runs over consecutive parts of a list, their lines joined with cat,\n"
      "give the lines of one run.\n"
      "\n"
      "--report summary prints one line per fit instead of the reports: the input, then\n"
      "\"fitted\" with each parameter's value, ssr, passes, end and optimum, or \"refused\"\n"
      "with the refusal's kind and message; --report none prints nothing there, and a grouped\n"
      "run's summary table comes only with the reports. The messages, the JSON document, the\n"
      "plots and the summary CSV are the same with each.\n"
      "\n"
      "Exit status: 0 when every file was fitted, 1 when any file was refused or an output\n"
      "could not be written, 2 for bad usage.");

  try {
    // File names as UTF-8; CLI11 takes the arguments last first, without the program's name.
    std::vector<std::string> args = rivo::platform::utf8_arguments(argc, argv);
    // The guard keeps an empty argument list from erasing at its end, which is undefined.
    if (!args.empty()) args.erase(args.begin());
    std::reverse(args.begin(), args.end());
    app.parse(args);
  } catch (const CLI::CallForHelp& e) {
    // Help and version requests are exceptions too, derived from ParseError, so they must be
    // caught before it. Here exit() prints the text to standard output and gives 0; in the handler
    // of ParseError they would end with 2.
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Prints the error and drops the library's own code, which differs by the kind of error; bad
    // usage is 2 here whatever the cause.
    static_cast<void>(app.exit(e));
    return 2;
  }

  // Prints one line and returns 2, so that a failed check can end the function with a single
  // return. The message may quote arguments, so it is escaped.
  const auto usage_error = [](const std::string& message) {
    std::cerr << rivo::batch_program_name << ": " << rivo::printable(message) << '\n';
    return 2;
  };
  // An empty name given to --files-from still counts as given here; it is refused further down
  // with its own message.
  if (options.files.empty() && app.count("--files-from") == 0) {
    // Thrown nowhere, only handed to exit(), so that the message has the same form as the
    // library's other errors.
    static_cast<void>(app.exit(CLI::RequiredError("FILE")));
    return 2;
  }
  // Must come before the lookup of the equation's columns, which reads the tables' header lines
  // with this format.
  if (separator) options.columns.format.separator = rivo::delimiter_from_name(*separator);
  // A named equation's names that head the tables' columns are their X (and Y) columns.
  if (equation && x1.empty() && x2.empty() && x3.empty()) {
    // This opens the tables among the inputs named on the command line; names from --files-from
    // are not known yet and take no part.
    const rivo::EquationColumns named = rivo::equation_table_columns(
        *equation, options.files, options.table, options.columns.format);
    if (!named.error.empty()) return usage_error("--equation: " + named.error);
    // The k-th name goes to the k-th variable: two names fill x1 and x2 and leave x3 empty. The
    // array has three places, so named.x may hold no more than three names.
    for (std::size_t k = 0; k < named.x.size(); ++k) *std::array{&x1, &x2, &x3}[k] = named.x[k];
    // A Y column the user named stays; the equation's is used only in its absence.
    if (options.columns.y.empty()) options.columns.y = named.y;
  }
  // Set after the lookup above, so the model check sees the same X names that the table columns
  // get below.
  model.x_names = {x1, x2, x3};
  // Passed beside the text, since value_or turns both a missing equation and an empty one into "".
  model.equation_given = equation.has_value();
  model.equation = equation.value_or("");
  const rivo::ModelChoiceCheck check = rivo::check_model_options(model);
  if (!check.ok) {
    // An equation that cannot be used is answered with the syntax as well, the other refusals with
    // their message alone.
    if (check.equation_refused) {
      std::cerr << rivo::batch_program_name << ": " << rivo::printable(check.error) << '\n'
                << rivo::equation_syntax() << '\n';
      return 2;
    }
    return usage_error(check.error);
  }
  // Replaces the whole choice, so the weighting, which is no part of the model options, has to be
  // set after this line.
  options.choice = check.choice;
  // hardware_concurrency() may return 0 when the number is not known; at least one job is needed.
  const unsigned cores = std::max(std::thread::hardware_concurrency(), 1U);
  // Kept apart from the default, because only a count the user asked for leads to a note when it
  // is lowered.
  std::optional<unsigned> asked_jobs;
  if (jobs) {
    asked_jobs = rivo::job_count(*jobs);
    if (!asked_jobs) {
      return usage_error("--jobs takes a whole number of at least 1, not \"" + *jobs + "\"");
    }
  }
  // The name was checked against weight_values() during parsing, so the fallback to none is only
  // there to unwrap the optional.
  options.choice.weighting = rivo::weighting_from_name(weight).value_or(rivo::Weighting::none);
  // The same three names as in model.x_names, whether typed or found from the equation.
  options.columns.x = {x1, x2, x3};
  options.columns.group = group;
  options.columns.sd = sd_column;
  options.plot.replicate_means = replicates == "mean";
  options.plot.lineweaver_burk = plot_kind == "lineweaver-burk";
  // The check on --report has left only three words, so what is neither summary nor none is full.
  options.report = report == "summary" ? rivo::Report::summary
                   : report == "none"  ? rivo::Report::none
                                       : rivo::Report::full;
  // Looks at the options together and so runs once they are all set. An empty text means there is
  // nothing to refuse.
  if (const std::string why = rivo::usage_refusal(options); !why.empty()) {
    return usage_error(why);
  }
  // An output option given an empty name would silently write nothing.
  for (const char* option : {"--json", "--jsonl", "--svg", "--summary-csv", "--files-from"}) {
    // count() tells an option given with an empty value from one that was not given at all.
    if (app.count(option) > 0 && app.get_option(option)->as<std::string>().empty()) {
      return usage_error(std::string(option) + " needs a file name (- for standard output)");
    }
  }
  // The plots' names, a grouped table's from its group values, are known and checked before
  // anything is fitted or written.
  rivo::PlotPlan plots = rivo::plan_plots(options);
  // Needs the plan, since the names of the plots are among the outputs it checks.
  if (const std::string why = rivo::output_refusal(options, plots); !why.empty()) {
    return usage_error(why);
  }
  // The default is the cores, lowered without a word; a count the user gave is lowered aloud.
  const rivo::JobLimit limit = rivo::limit_jobs(asked_jobs.value_or(cores), options, cores);
  // Set last: the limit is worked out from the other options, which must be final by then.
  options.jobs = limit.jobs;
  if (asked_jobs && !limit.note.empty()) {
    std::cerr << rivo::batch_program_name << ": " << limit.note << '\n';
  }
  // The options are moved out only now, after the last use of the parser, which refers to them.
  return CommandLine(Run{std::move(options), std::move(plots)});
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first, so that it is in place before the tables are read during the parsing of the
  // command line.
  rivo::platform::install_signal_handling();
  // Held until main returns, so it covers the messages of the parser as well as those of the run.
  const rivo::platform::Utf8Console utf8_console;
  CommandLine command = parse_command_line(argc, argv);
  // The variant holds an int when the run ends with the command line: 0 after help or version, 2
  // after bad usage.
  if (const int* status = std::get_if<int>(&command)) return *status;
  Run run = std::get<Run>(std::move(command));
  // Refers into run, which therefore has to outlive the fits. Only run.plots is moved away later,
  // so the options stay valid.
  const rivo::BatchOptions& options = run.options;
  // The parser and its copies of the arguments are gone; with many file names their memory is
  // worth handing back before the fits start.
  rivo::platform::release_unused_memory();

  // A JSON document, plot or summary written to standard output has the bytes of its file.
  rivo::platform::StandardOutput standard_output(rivo::output_to_stdout(options)
                                                     ? rivo::platform::OutputLines::bytes
                                                     : rivo::platform::OutputLines::text);
  // The list of --files-from, read as the run goes.
  std::ifstream list_file;
  // "-" means standard input and an empty name means no list; only a real name is opened. Binary
  // mode passes the bytes on without a translation of line ends.
  if (!options.files_from.empty() && options.files_from != "-") {
    list_file.open(rivo::platform::path_from_text(options.files_from), std::ios::binary);
    if (!list_file) {
      std::cerr << rivo::batch_program_name << ": --files-from "
                << rivo::printable(options.files_from) << " cannot be read\n";
      // Ends the run before any fit, with the status for bad usage, as the list is named on the
      // command line.
      return 2;
    }
  }
  // An empty stream, which ends at the first read. run_batch thus gets a valid stream even without
  // a list.
  std::istringstream no_list;
  std::istream& list = options.files_from.empty()  ? static_cast<std::istream&>(no_list)
                       : options.files_from == "-" ? std::cin
                                                   : list_file;
  // Stays at 1 when run_batch throws, since the assignment below is then never made.
  int status = 1;
  try {
    // The plan is moved because it is needed only here; the options are passed on as they are.
    status =
        rivo::run_batch(options, std::move(run.plots), list, standard_output.stream(), std::cerr);
  } catch (const std::bad_alloc&) {
    // An input that needs too much memory is refused on its own; this is the run's own need.
    std::cerr << rivo::batch_program_name << ": the memory ran out; the run stops\n";
  } catch (const std::exception& e) {
    // Reached for exceptions other than bad_alloc, which is derived from std::exception and so has
    // to be caught first. Like the handler above it does not return, so the output is still
    // checked below.
    std::cerr << rivo::batch_program_name << ": internal error, the run stops ("
              << rivo::printable(e.what()) << ")\n";
  }
  // A write to standard output that failed (a full disk, a closed pipe) is a failed run.
  if (const std::string failure = standard_output.failure(); !failure.empty()) {
    std::cerr << rivo::batch_program_name << ": cannot write to standard output (" << failure
              << ")\n";
    // Overrides even a status of 0: every input may have been fitted while its results did not
    // arrive.
    status = 1;
  }
  std::cerr.flush();
  // Messages, and with --json - the text reports too, go to standard error. If that stream has
  // failed the run counts as failed, and only the status can say so. The flush comes first so that
  // a late failure is seen.
  if (!std::cerr) status = 1;
  return status;
}
