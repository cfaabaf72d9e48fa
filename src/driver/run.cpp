// The program's run: compatibility check, start-up screens, the file dialogue, the fit with its
// reports, and the closing prompt. A fatal stop anywhere ends here with its report and status.
#include "driver/run.hpp"

#include "driver/dialogue.hpp"
#include "driver/fit_run.hpp"
#include "driver/screens.hpp"
#include "util/keyboard.hpp"

namespace rivo {
namespace {

void run_session(Console& con, const std::filesystem::path& workdir) {
  if (check_system_bitwidth(con.out) == 1) {
    startup_screens(con);
    if (const std::optional<ImportResult> data = file_dialogue(con, workdir)) {
      static_cast<void>(fit_and_report(con, *data));
    }
  }
  closing_prompt(con);
}

}  // namespace

int run_program(Console& con, const std::filesystem::path& workdir) {
  try {
    run_session(con, workdir);
    flush_screen(con);
    return 0;
  } catch (const FatalStop& stop) {
    con.out.flush();
    con.err << stop.what() << '\n';
    con.err.flush();
    return stop.status();
  }
}

}  // namespace rivo
