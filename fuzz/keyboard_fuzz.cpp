// Fuzzes the whole dialogue on arbitrary keyboard input: a working directory with a data file
// that fits, one with a bad model number, one the import refuses, a pipe and a link to a device
// named like data files, and the bytes as everything the user types. The run must end with one of
// the program's statuses, never wait for good, never import a name holding a NUL (the system
// would read it only up to the NUL), and leave every file as it was.
#include <sys/stat.h>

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
    // regular files, by content
    {"mm.dat", "1 ! model\n0.5 10\n0.01 0.01\n100 100\n1 5\n2 6.7\n4 8\n8 8.9\n"},
    {"seven.dat", "7\n1 2\n0 0\n9 9\n1 2\n"},
    {"commas.dat", "4\n100.0,100.0,100.0\n0.1 0.1 0.1\n1e3 1e3 1e3\n1 0 1\n"},
    {"mm", "1\n0.5 10\n0.01 0.01\n100 100\n1 5\n"},
};

// Opening the pipe would wait for a writer, and reading the device would never end.
const std::string pipe_name = "pipe.dat";
const std::string device_link_name = "zero.dat";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& dir = rivo::fuzzing::work_directory();
  static const bool written = [&dir] {
    for (const auto& [name, content] : files) rivo::fuzzing::write_file(dir / name, content);
    ::mkfifo((dir / pipe_name).c_str(), 0600);
    std::error_code ec;
    std::filesystem::create_symlink("/dev/zero", dir / device_link_name, ec);
    return true;
  }();
  static_cast<void>(written);

  std::istringstream keyboard(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream out;
  std::ostringstream err;
  rivo::Console con{keyboard, out, err, [](int) {}};
  const int status = rivo::run_program(con, dir);
  check(status == 0 || status == 1 || status == 2);
  check(!err.str().empty() || status == 0);
  const std::string screen = std::move(out).str();
  for (auto at = screen.find("DATA FILE PATH NAME:"); at != std::string::npos;
       at = screen.find("DATA FILE PATH NAME:", at + 1)) {
    check(screen.find('\0', at) > screen.find('\n', at));
  }
  for (const auto& [name, content] : files) check(rivo::fuzzing::read_file(dir / name) == content);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    check(files.count(name) == 1 || name == "DirContents.txt" || name == pipe_name ||
          name == device_link_name);
  }
  return 0;
}
