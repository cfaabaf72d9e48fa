// Helpers of the hostile-input tests: a whole session run in-process on a temporary working
// directory, with a check that the user's files and folders come out exactly as they went in and
// that the only file the program adds is its listing scratch file; a keyboard that can change the
// directory between two answers; and the texts the program shows.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <istream>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/run.hpp"
#include "support/os_only.hpp"
#include "support/scripted_console.hpp"
#include "util/console.hpp"

namespace rivo::robustness {

using testing::read_file;
using testing::TempDir;

inline constexpr std::string_view listing_file = "DirContents.txt";

// Every entry of a directory: files by content; links, folders and special files by a marker
// that no file content starts with.
using Snapshot = std::map<std::string, std::string>;

[[nodiscard]] inline Snapshot snapshot(const std::filesystem::path& dir) {
  Snapshot entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      entries[name] = std::string("\0<link> ", 8) + std::filesystem::read_symlink(entry).string();
    } else if (entry.is_directory()) {
      entries[name] = std::string("\0<folder>", 9);
    } else if (entry.is_regular_file()) {
      entries[name] = read_file(entry.path());
    } else {
      entries[name] = std::string("\0<special>", 10);  // a pipe, say, which reading would block
    }
  }
  return entries;
}

struct Session : testing::ProgramRun {
  Snapshot before;
  Snapshot after;
};

// The files of the working directory after a run: what was there is unchanged (the listing
// scratch file excepted, which every listing writes anew), and nothing but the scratch file was
// added.
inline void expect_files_untouched(const Session& s) {
  for (const auto& [name, content] : s.before) {
    if (name == listing_file) continue;
    const auto it = s.after.find(name);
    if (it == s.after.end()) {
      ADD_FAILURE() << "the run removed " << name;
    } else if (it->second != content) {
      ADD_FAILURE() << "the run changed " << name;
    }
  }
  for (const auto& [name, content] : s.after) {
    if (name != listing_file && s.before.count(name) == 0) {
      ADD_FAILURE() << "the run created " << name;
    }
  }
  EXPECT_EQ(s.after.count(std::string(listing_file)), 1u) << "no listing scratch file";
}

// One whole session on `keyboard` in `dir`, the pauses not slept.
[[nodiscard]] inline Session run_session(const std::filesystem::path& dir, std::istream& keyboard) {
  std::ostringstream out;
  std::ostringstream err;
  Console con{keyboard, out, err, [](int) {}};
  Session s;
  s.before = snapshot(dir);
  s.status = run_program(con, dir);
  s.after = snapshot(dir);
  s.screen = out.str();
  s.errors = err.str();
  return s;
}

// A session whose files must come out untouched.
[[nodiscard]] inline Session run_session(const TempDir& dir, std::string keyboard) {
  std::istringstream in(std::move(keyboard));
  Session s = run_session(dir.path(), in);
  expect_files_untouched(s);
  return s;
}

// A keyboard that hands out one line at a time and runs an action just before a chosen line is
// first read, so that a test can change the directory between two of the user's answers.
class HookedKeyboard : public std::streambuf {
 public:
  explicit HookedKeyboard(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  void before_line(std::size_t index, std::function<void()> action) {
    actions_[index] = std::move(action);
  }

 protected:
  int_type underflow() override {
    if (next_ >= lines_.size()) return traits_type::eof();
    if (const auto it = actions_.find(next_); it != actions_.end()) it->second();
    std::string& line = lines_[next_++];
    setg(line.data(), line.data(), line.data() + line.size());
    return traits_type::to_int_type(line.front());
  }

 private:
  std::vector<std::string> lines_;  // each with its line end, none empty
  std::map<std::size_t, std::function<void()>> actions_;
  std::size_t next_ = 0;
};

// Texts of the dialogue and the reports.
inline const std::string listing_prompt = "Select a file number from the list to curve-fit: ";
inline const std::string invalid_number = "\nError: Not a valid data file number!\n\n";
inline const std::string not_found = "\n  No data file was found. Try again.\n";
inline const std::string closing = "\nPress <enter> to quit: ";
inline const std::string model_number_error =
    " Data file model number error! Enter [1...6] in line 1 of data file\n";
inline const std::string no_data_warning =
    " \nFILE_COLUMN_COUNT - Warning!\nThe file does not seem to contain any data.\n";
inline const std::string parameter_count_error =
    " Data file number of parameters is not consistent with chosen model!\n"
    " Moreover, confirm that the number of lower and upper bounds is the same as the number of "
    "parameters.\n"
    " Correct the error(s) in the data file and rerun the file or select another file.\n";
inline const std::string final_heading = " Final parameters, standard errors, and 95% CL:\n";
inline const std::string legend = "\n  Legend: o = observed    x = fitted    * = overlap\n";
inline const std::string end_of_keyboard = "Error: end of keyboard input\n";

[[nodiscard]] inline std::string file_prompt(std::string_view name) {
  return "\n  Enter data file name or ? or ?? for help.\n  Data file name <Enter> or \"X\" to "
         "quit: [" +
         std::string(name) + "] ";
}

[[nodiscard]] inline std::string confirmation(int model, std::string_view name) {
  return "  You selected to fit model # " + std::to_string(model) + " to the data.\n  " +
         std::string(name) + "\n  Is this correct [Y] or [N] to reselect: ";
}

[[nodiscard]] inline std::string path_lines(const std::filesystem::path& dir,
                                            std::string_view name) {
  const std::string folder = testing::utf8_text(dir) + std::string(testing::separator);
  return "\n DATA FILE PATH: " + folder + "\n DATA FILE PATH NAME: " + folder + std::string(name) +
         "\n\n";
}

// A fit that ran through every report to the closing prompt.
inline void expect_complete_fit(const Session& s) {
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.errors, "");
  EXPECT_EQ(s.count(final_heading), 1u);
  EXPECT_EQ(s.count(" Statistics:\n"), 1u);
  EXPECT_TRUE(s.screen.ends_with(legend + closing)) << s.screen.substr(s.screen.size() / 2);
}

// A small Michaelis-Menten file that fits without trouble.
inline const std::string mm_file =
    "1 ! model\n0.5 10\n0.01 0.01\n100 100\n1 5\n2 6.7\n4 8\n8 8.9\n";

// Take file 1 of the listing, accept its name, confirm, and press Enter at the closing prompt.
inline const std::string fit_first_file = "1\n\ny\n\n";
// Take file 1 and accept its name; after the refusal choose 0 and quit.
inline const std::string refused_first_file = "1\n\n0\n\n\n";

}  // namespace rivo::robustness
