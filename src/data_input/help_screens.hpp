// The screens reached from the file-name prompt: the about notice ("LICENSE" or a blank reply),
// the model types ("??") and the data file structure with a complete example file ("?").
#pragma once

#include <ostream>
#include <string>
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

// 47 tildes, the rule that frames the banner, the about notice and every model description.
inline const std::string tilde_rule(47, '~');

// The opening of the banner and the about notice: an empty line, the tilde rule, the program's
// name and the maker's rights line.
void write_program_title(std::ostream& out);
// The closing block of the banner and the about notice: the warranty lines, the tilde rule, an
// empty line and the maker's indented rights, location and rights-reserved lines.
void write_disclaimer(std::ostream& out);
// Each model's heading, textbook form, parameter form and column note, then the tilde rule.
void write_model_forms(std::ostream& out);

// Shows the about notice when the (left-adjusted) reply is exactly "LICENSE" or blank.
void help1(Console& con, std::string_view reply);
// Shows the model types screen for "??" and the data file screen for "?".
void help2(Console& con, std::string_view reply);

}  // namespace rivo
