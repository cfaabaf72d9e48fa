// The console a run talks to: keyboard, screen, error stream and the pause clock. Everything is
// passed in so that a whole dialogue can run in-process with scripted answers and no real sleeping.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

namespace rivo {

struct Console {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  std::function<void(int seconds)> pause;  // waits whole seconds; tests pass a no-op recorder
};

// The pause with the screen flushed first, so that what comes before it is visible while it lasts.
inline void pause_after_flush(Console& con, int seconds) {
  con.out.flush();
  con.pause(seconds);
}

// A stop of the whole program (exit status 0, 1 or 2). It unwinds to the program's entry, which
// writes message() and a line end on the error stream and exits with status(). Nothing else
// ends the program.
class FatalStop : public std::runtime_error {
 public:
  FatalStop(int status, std::string message)
      : std::runtime_error(std::move(message)), status_(status) {}
  [[nodiscard]] int status() const noexcept { return status_; }

 private:
  int status_;
};

}  // namespace rivo
