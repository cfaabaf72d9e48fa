// Fuzzes the whole dialogue on arbitrary keyboard input: a working directory with a data file
// that fits, one with a bad model number and one the import refuses, and the bytes as everything
// the user types. The run must end with one of the program's statuses, never loop for good, and
// leave every file as it was.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "driver/run.hpp"
#include "fuzz_support.hpp"
#include "util/console.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

const std::map<std::string, std::string> files{
    {"mm.dat", "1 ! model\n0.5 10\n0.01 0.01\n100 100\n1 5\n2 6.7\n4 8\n8 8.9\n"},
    {"seven.dat", "7\n1 2\n0 0\n9 9\n1 2\n"},
    {"commas.dat", "4\n100.0,100.0,100.0\n0.1 0.1 0.1\n1e3 1e3 1e3\n1 0 1\n"},
    {"mm", "1\n0.5 10\n0.01 0.01\n100 100\n1 5\n"},
};

[[nodiscard]] std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& dir = rivo::fuzzing::work_directory();
  static const bool written = [&dir] {
    for (const auto& [name, content] : files) rivo::fuzzing::write_file(dir / name, content);
    return true;
  }();
  static_cast<void>(written);

  std::istringstream keyboard(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream err;
  rivo::Console con{keyboard, rivo::fuzzing::discard(), err, [](int) {}};
  const int status = rivo::run_program(con, dir);
  check(status == 0 || status == 1 || status == 2);
  check(!err.str().empty() || status == 0);
  for (const auto& [name, content] : files) check(read_file(dir / name) == content);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    check(files.count(name) == 1 || name == "DirContents.txt");
  }
  return 0;
}
