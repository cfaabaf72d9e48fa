// The directory listing goes through the scratch file DirContents.txt, which is written natively
// (no command interpreter) and read back, so the file holds exactly what the user is shown.
#include "data_input/directory_listing.hpp"

#include <cstdint>
#include <vector>

#include "util/free_read.hpp"
#include "util/keyboard.hpp"
#include "util/layout.hpp"
#include "util/platform.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

constexpr int selection_width = 3;

[[nodiscard]] std::vector<std::string> read_listing(const std::filesystem::path& scratch) {
  auto source = RecordSource::open_file(scratch);
  if (!source) {
    throw FatalStop(2, "Error: cannot open the file list " + scratch.string() + " for reading");
  }
  std::vector<std::string> entries;
  std::string line;
  while (source->next_line(line)) entries.push_back(padded(line, filename_length));
  return entries;
}

[[nodiscard]] std::int32_t select_number(Console& con, std::int32_t n) {
  static const Layout prompt("a$");
  static const Layout error_line("/a/");
  std::int32_t k = 0;
  for (;;) {
    write_layout(con.out, prompt, {"Select a file number from the list to curve-fit: "});
    const FieldStatus status = read_int_field(con, selection_width, k);
    if (status == FieldStatus::end_of_input) stop_on_end_of_keyboard();
    if (status == FieldStatus::ok && k >= 0 && k <= n) return k;
    write_layout(con.out, error_line, {"Error: Not a valid data file number!"});
  }
}

}  // namespace

std::string dir(Console& con, const std::filesystem::path& workdir) {
  static const Layout count_line("/a,I0,1x,a");
  static const Layout note_line("a");
  static const Layout entry_line("i3,2x,a");

  const std::filesystem::path scratch = workdir / listing_file_name;
  // A listing that cannot be written shows up as a scratch file that cannot be read.
  static_cast<void>(platform::write_data_file_listing(workdir, scratch));
  const std::vector<std::string> entries = read_listing(scratch);
  const auto n = static_cast<std::int32_t>(entries.size());

  write_layout(con.out, count_line, {"List of numbered directory data files *.dat: ", n, "found"});
  write_layout(con.out, note_line,
               {"Note, that the directory file list number is different from data file model "
                "numbers."});
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::string_view entry = trimmed(entries[static_cast<std::size_t>(j - 1)]);
    write_layout(con.out, entry_line, {j, entry});
  }
  write_free(con.out);

  const std::int32_t k = select_number(con, n);
  if (k == 0) return padded("X", filename_length);
  return entries[static_cast<std::size_t>(k - 1)];
}

}  // namespace rivo
