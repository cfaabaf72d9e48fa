// Fuzzes the data file import on arbitrary file contents: the bytes become a data file in this
// process's own temporary directory, and the import reads it as the program would.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data_input/data_import.hpp"
#include "fuzz_support.hpp"
#include "util/console.hpp"
#include "util/text.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& dir = rivo::fuzzing::work_directory();
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  rivo::fuzzing::write_file(dir / "fuzz.dat", content);
  try {
    const rivo::ImportResult r =
        rivo::data_import(rivo::fuzzing::discard(), rivo::padded("fuzz.dat", 200), dir);
    if (r.model >= 1 && r.model <= rivo::highest_model &&
        r.status == rivo::ImportStatus::imported) {
      const rivo::ModelInfo info = rivo::npar(r.model);
      check(r.np == info.np && r.nx == info.nx && r.nc == info.nc);
      check(r.modelname == info.modelname);
    }
    // The buffers never grow: at most 1004 rows are stored whatever the file holds.
    check(r.x1.size() == rivo::max_data_points && r.y.size() == rivo::max_data_points);
  } catch (const rivo::FatalStop& stop) {
    // A bad value ends the program with status 2; a missing file cannot happen here.
    check(stop.status() == 2);
  }
  return 0;
}
