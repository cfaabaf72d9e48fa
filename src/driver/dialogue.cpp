// The file dialogue. Every refusal (no name, no such file, a bad model number, a file the import
// refused, "N" at the confirmation) starts over at the directory listing.
#include "driver/dialogue.hpp"

#include <cstdint>

#include "data_input/directory_listing.hpp"
#include "data_input/help_screens.hpp"
#include "util/keyboard.hpp"
#include "util/layout.hpp"
#include "util/limits.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

[[nodiscard]] bool is_blank(std::string_view text) { return s_len_trim(text) == 0; }

// The name arrives padded to 200 characters and is trimmed so that the bracket closes right behind
// it, as in "[run1.dat]". getstr cuts the padding added at the end.
[[nodiscard]] std::string file_prompt(std::string_view filename) {
  std::string prompt = " Data file name <Enter> or \"X\" to quit: [";
  prompt += trimmed(filename);
  prompt += "] ";
  return padded(prompt, text_length);
}

// A name without any point is looked up with ".dat" after it.
void add_default_extension(std::string& filename) {
  // A point anywhere counts: "run1" becomes "run1.dat", but "run.1" stays as it is.
  if (ch_index(filename, '.') != 0) return;
  // Without the trim, ".dat" would land behind the padding, past the 200 characters that are kept.
  const std::string name = std::string(trimmed(filename)) + ".dat";
  filename = padded(name, filename_length);
}

// What one pass of the dialogue ends in.
enum class Pass { start_over, quit, confirmed };

[[nodiscard]] bool confirm_model(Console& con, const ImportResult& data) {
  static const Layout selected("2X,A,I2,1X,A");
  static const Layout name_line("2X,A");
  static const Layout question("2X,A$");
  write_layout(con.out, selected,
               {"You selected to fit model #", std::int32_t{data.model}, "to the data."});
  write_layout(con.out, name_line, {trimmed(data.modelname)});
  write_layout(con.out, question, {"Is this correct [Y] or [N] to reselect: "});
  const std::string answer = read_line(con, 1);
  // Only the first character is read, so "No" refuses as "N" does. Other answers, a bare Enter
  // among them, confirm the model.
  return answer != "N" && answer != "n";
}

[[nodiscard]] Pass dialogue_pass(Console& con, const std::filesystem::path& workdir,
                                 std::optional<ImportResult>& imported) {
  static const Layout after_empty("/A");
  static const Layout indented_after_empty("/2X,A");

  std::string filename = dir(con, workdir);
  s_adjustl(filename);
  // A name with no blank left at its end may have been cut to fit, so it counts as no selection;
  // 199 characters is the longest that passes.
  if (s_len_trim(filename) == static_cast<int>(filename_length))
    filename = padded("", filename_length);
  if (is_blank(filename)) {
    write_layout(con.out, after_empty, {"-->No data file number was selected. Try again."});
    return Pass::start_over;
  }

  write_layout(con.out, indented_after_empty, {"Enter data file name or ? or ?? for help."});
  // The listed name is both the default shown and the buffer for the reply, so a bare Enter keeps
  // it. After the answer 0 the default is "X", and Enter then quits.
  getstr(con, file_prompt(filename), filename);
  // A lone point clears the name, which help1 then answers with the about notice.
  if (trimmed(filename) == ".") filename = padded("", filename_length);
  s_adjustl(filename);
  if (trimmed(filename) == "X" || trimmed(filename) == "x") return Pass::quit;

  help1(con, filename);
  help2(con, filename);
  s_adjustl(filename);
  // This must come before the extension is added, or "?" would be looked up as "?.dat".
  if (trimmed(filename) == "?" || trimmed(filename) == "??") return Pass::start_over;

  add_default_extension(filename);
  s_adjustl(filename);
  if (!file_name_exists(filename, workdir)) {
    write_layout(con.out, indented_after_empty, {"No data file was found. Try again."});
    return Pass::start_over;
  }

  ImportResult data = data_import(con.out, filename, workdir);
  // Tested before the import status, so a file with a model number out of range gets the reminder
  // even when the import refused it.
  if (data.model < 1 || data.model > highest_model) {
    write_model_number_reminder(con.out);
    return Pass::start_over;
  }
  if (data.status == ImportStatus::refused) return Pass::start_over;
  if (!confirm_model(con, data)) return Pass::start_over;
  // Handed over only after the confirmation, so a rejected import never reaches the caller.
  imported = std::move(data);
  return Pass::confirmed;
}

}  // namespace

void getstr(Console& con, std::string_view prompt, std::string& answer) {
  static const Layout prompt_layout("1X,A,A$");
  // A prompt of blanks alone is shown whole instead of being cut to nothing.
  const int last = s_len_trim(prompt);
  const std::string_view shown =
      last == 0 ? prompt : prompt.substr(0, static_cast<std::size_t>(last));
  write_layout(con.out, prompt_layout, {shown, " "});
  const std::string reply = read_line(con, answer_length);
  const auto first = reply.find_first_not_of(' ');
  if (first == std::string::npos) return;
  // Leading blanks go to the end; tabs are left for the caller's left-adjustment.
  const std::string moved = reply.substr(first) + std::string(first, ' ');
  answer = padded(moved, answer.size());
}

std::optional<ImportResult> file_dialogue(Console& con, const std::filesystem::path& workdir) {
  std::optional<ImportResult> imported;
  for (;;) {
    // The break below leaves only the switch, so the loop runs another pass with a fresh listing.
    // On a confirmed pass `imported` has just been filled.
    switch (dialogue_pass(con, workdir, imported)) {
      case Pass::quit:
        return std::nullopt;
      case Pass::confirmed:
        return imported;
      case Pass::start_over:
        break;
    }
  }
}

void closing_prompt(Console& con) {
  static const Layout prompt_layout("/A,$");
  write_layout(con.out, prompt_layout, {"Press <enter> to quit: "});
  static_cast<void>(read_line(con, 1));
}

}  // namespace rivo
