// The numbered listing of the working directory's data files (*.dat) and the selection by number.
#pragma once

#include <filesystem>
#include <string>

#include "util/console.hpp"

namespace rivo {

inline constexpr std::size_t filename_length = 200;
inline constexpr const char* listing_file_name = "DirContents.txt";

// Saves the listing as DirContents.txt in `workdir` (left there afterwards; when it cannot be
// saved a note says why), shows it numbered and asks for a number. Returns the chosen name
// blank-padded to 200 characters, or "X" and blanks for the answer 0. End of keyboard input ends
// the program (status 2).
[[nodiscard]] std::string dir(Console& con, const std::filesystem::path& workdir);

}  // namespace rivo
