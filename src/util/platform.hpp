// The only code that knows the operating system: line end, path separator, the data file
// listing and the bit width. The pause lives in the Console.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace rivo::platform {

inline constexpr char path_separator = '/';
inline constexpr int bit_width = static_cast<int>(sizeof(void*) * 8);

// Names of the regular files (links to regular files included) in `dir` whose name ends in
// ".dat" in any letter case and does not begin with "."; sorted by name ignoring letter case,
// ties in byte order.
[[nodiscard]] std::vector<std::string> list_data_files(const std::filesystem::path& dir);

// Writes the listing of `dir`, one bare name per line, into the file `scratch` (created or
// truncated). Returns false when the file cannot be written.
bool write_data_file_listing(const std::filesystem::path& dir,
                             const std::filesystem::path& scratch);

// The directory as a text, with its blanks, without a final separator.
[[nodiscard]] std::string directory_text(const std::filesystem::path& dir);

}  // namespace rivo::platform
