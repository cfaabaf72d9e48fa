// Fuzzes the data file import on arbitrary file contents: the bytes become a data file in this
// process's own temporary directory, and the import reads it as the program would, and as the
// batch tool does with an SD column.
#include <algorithm>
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
  // The batch tool's import with a standard deviation after Y on each data line: never a stop,
  // one SD and one line number per stored point.
  const rivo::ImportResult sd =
      rivo::import_data_file(rivo::fuzzing::discard(), "fuzz.dat", dir, rivo::highest_model,
                             nullptr, rivo::NameForm::exact, rivo::DataColumns::with_sd);
  if (sd.outcome.ok()) {
    const auto stored = static_cast<std::size_t>(std::min(sd.ndata, rivo::max_data_points));
    check(sd.sd.size() == stored && sd.point_lines.size() == stored);
    for (std::size_t i = 1; i < stored; ++i) check(sd.point_lines[i] == sd.point_lines[i - 1] + 1);
  }
  return 0;
}
