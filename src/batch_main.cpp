// Entry of the batch tool: parses the command line and hands the run to the batch library. Exit
// status 0 when every file was fitted, 1 when any was refused or an output could not be written, 2
// for bad usage.
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <string>

#include "batch/batch.hpp"
#include "util/version.hpp"

int main(int argc, char** argv) {
  rivo::BatchOptions options;
  CLI::App app{
      "Fits each data FILE with the model named in its line 1, without prompts or pauses, and\n"
      "prints the same reports as the interactive rivolantrex."};
  app.name(std::string(rivo::batch_program_name));
  app.add_option("FILE", options.files, "Data files, any path")->required()->type_name("");
  app.add_option("--json", options.json, "All results as one JSON document (- = standard output)")
      ->type_name("FILE");
  app.add_option("--svg", options.svg, "An SVG plot of each fit")->type_name("FILE");
  app.add_flag("--compare", options.compare,
               "Rank every model of the file's family by corrected AIC");
  app.set_version_flag("--version", std::string(rivo::batch_program_name) + " " +
                                        std::string(rivo::program_version));
  app.footer(
      "With --json -, standard output holds only the JSON document and the text reports go to\n"
      "standard error. With several data files, --svg plot.svg writes plot-<data file stem>.svg\n"
      "for each. --compare fits models 1 and 2 (one X column) or 3 to 6 (two) and tests the\n"
      "nested pairs 1 in 2, 3 in 6 and 5 in 6 with the extra-sum-of-squares F test.\n"
      "\n"
      "Exit status: 0 when every file was fitted, 1 when any file was refused or an output\n"
      "could not be written, 2 for bad usage.");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    static_cast<void>(app.exit(e));
    return 2;
  }

  try {
    const int status = rivo::run_batch(options, std::cout, std::cerr);
    std::cout.flush();
    return status;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << rivo::batch_program_name << ": " << e.what() << '\n';
    return 1;
  }
}
