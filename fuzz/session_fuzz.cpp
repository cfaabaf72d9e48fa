// Fuzzes a whole session on an arbitrary data file: the listing offers it, the user takes it and
// confirms, and the import, the sort, the fit and every report run on whatever the file holds.
// The program must end with one of its defined statuses and leave the data file as it was.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "driver/run.hpp"
#include "fuzz_support.hpp"
#include "util/console.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& dir = rivo::fuzzing::work_directory();
  const std::string content(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path file = dir / "fuzz.dat";
  rivo::fuzzing::write_file(file, content);

  // Take file 1, accept its name, confirm; when the file is refused the listing comes back and
  // meets "y" (not a number), then 0, Enter at the "X" prompt and Enter at the closing prompt.
  std::istringstream keyboard("1\n\ny\n0\n\n\n");
  std::ostream& out = rivo::fuzzing::discard();
  std::ostringstream err;
  rivo::Console con{keyboard, out, err, [](int) {}};
  const int status = rivo::run_program(con, dir);
  check(status == 0 || status == 1 || status == 2);
  check(rivo::fuzzing::read_file(file) == content);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    check(name == "fuzz.dat" || name == "DirContents.txt");
  }
  return 0;
}
