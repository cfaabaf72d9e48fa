// The screens reached from the file-name prompt: the about notice ("LICENSE" or a blank reply),
// the model types ("??") and the data file structure with a complete example file ("?").
#pragma once

#include <string_view>

#include "util/console.hpp"

namespace rivo {

// The maker's lines, shared by the start-up banner and the about notice.
inline constexpr std::string_view rights_line = "Copyright (C) The Rivolantrex Authors";
inline constexpr std::string_view ownership_line =
    "Rivolantrex is owned and maintained by The Rivolantrex Authors.";
inline constexpr std::string_view indented_rights_line =
    "        Copyright (C) The Rivolantrex Authors";
inline constexpr std::string_view indented_location_line =
    "        Location: see the README of this distribution";
inline constexpr std::string_view indented_reserved_line = "        All rights reserved.";
inline constexpr std::string_view web_line = "Web site: see the README of this distribution";

// Shows the about notice when the (left-adjusted) reply is exactly "LICENSE" or blank.
void help1(Console& con, std::string_view reply);
// Shows the model types screen for "??" and the data file screen for "?".
void help2(Console& con, std::string_view reply);

}  // namespace rivo
