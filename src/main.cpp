// Wires the real console, clock and working directory into the program; arguments are ignored.
// Whatever escapes the run (no working directory, memory exhausted, a fault of the program)
// ends with a message and status 2 rather than an abort.
#include <chrono>
#include <exception>
#include <iostream>
#include <thread>

#include "driver/run.hpp"
#include "util/platform.hpp"
#include "util/text.hpp"

int main() {
  rivo::platform::install_signal_handling();
  const rivo::platform::Utf8Console utf8_console;
  std::ios::sync_with_stdio(false);
  // The screen is written straight to its descriptor, so that a write that fails (a full disk, a
  // closed output, a pipe whose reader has gone) stops the session with the system's reason.
  rivo::platform::StandardOutput screen;
  try {
    const rivo::platform::WorkingDirectory workdir = rivo::platform::working_directory();
    if (!workdir.failure.empty()) {
      std::cerr << "Error: the working directory cannot be used (" << workdir.failure << ")\n";
      return 2;
    }
    rivo::Console con{std::cin, screen.stream(), std::cerr, [](int seconds) {
                        std::this_thread::sleep_for(std::chrono::seconds(seconds));
                      }};
    return rivo::run_program(con, workdir.path);
  } catch (const std::exception& e) {
    screen.stream().flush();
    std::cerr << "Error: " << rivo::printable(e.what()) << '\n';
    return 2;
  }
}
