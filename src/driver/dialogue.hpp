// The file dialogue: the directory listing, the file-name prompt with its commands, the import
// and the model confirmation; and the closing prompt that ends every run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "data_input/data_import.hpp"
#include "util/console.hpp"

namespace rivo {

inline constexpr std::size_t answer_length = 80;

// Shows `prompt` (up to its last non-blank character), one blank, and reads an 80-character
// line. An empty or all-blank reply leaves `answer` unchanged; otherwise the reply, its leading
// blanks moved to the end, replaces it (cut or blank-padded to answer's length).
void getstr(Console& con, std::string_view prompt, std::string& answer);

// Loops until a data file is imported and its model confirmed; nothing when the user quits
// with "X".
[[nodiscard]] std::optional<ImportResult> file_dialogue(Console& con,
                                                        const std::filesystem::path& workdir);

// "Press <enter> to quit: " and one line read.
void closing_prompt(Console& con);

}  // namespace rivo
