// The directory listing is made natively (no command interpreter), saved as the scratch file
// DirContents.txt and shown from memory, so what the user sees is the listing just made even
// when the file cannot be written or another session replaces it at the same moment.
#include "data_input/directory_listing.hpp"

#include <cstdint>
#include <vector>

#include "util/keyboard.hpp"
#include "util/layout.hpp"
#include "util/platform.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

constexpr int selection_width = 3;

// Saves the listing; a failure is noted in one line and the listing shown all the same.
void save_listing(Console& con, const std::vector<std::string>& names,
                  const std::filesystem::path& workdir) {
  const platform::WriteOutcome saved =
      platform::replace_file(workdir / listing_file_name, platform::listing_text(names));
  if (!saved.written) {
    write_free(con.out, {"Note: the file list could not be saved as " +
                         std::string(listing_file_name) + " (" + saved.reason + ")"});
  }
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

  const std::vector<std::string> names = platform::list_data_files(workdir);
  save_listing(con, names, workdir);
  std::vector<std::string> entries;
  for (const std::string& name : names) entries.push_back(padded(name, filename_length));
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
