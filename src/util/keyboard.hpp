// The console text layer's input side: the line read and the integer field read. Standard output
// is flushed before every keyboard read so that a prompt is always visible.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "util/console.hpp"

namespace rivo {

// One keyboard line (LF, CR LF or a lone CR end it) cut or blank-padded to `length` characters.
// End of keyboard input ends the program with the error report (status 2).
[[nodiscard]] std::string read_line(Console& con, std::size_t length);

enum class FieldStatus { ok, error, end_of_input };

// The integer field read: one line, of which the first `width` characters are looked at. On
// anything but ok, `value` keeps its previous value.
[[nodiscard]] FieldStatus read_int_field(Console& con, int width, std::int32_t& value);

// Ends the program (status 2) with the report for end of keyboard input.
[[noreturn]] void stop_on_end_of_keyboard();

// Flushes the screen. A screen that can no longer be written (a full disk, a closed output, a
// pipe whose reader has gone) ends the program (status 2) with the system's reason: nothing the
// session asks or reports would be seen.
void flush_screen(Console& con);

}  // namespace rivo
