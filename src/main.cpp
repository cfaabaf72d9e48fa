// Wires the real console, clock and working directory into the program; arguments are ignored.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "driver/run.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  rivo::Console con{std::cin, std::cout, std::cerr,
                    [](int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }};
  const int status = rivo::run_program(con, std::filesystem::current_path());
  std::cout.flush();
  return status;
}
