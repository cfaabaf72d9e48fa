// Test helpers: a console whose keyboard is a script and whose screen is captured (pauses are
// recorded, not slept), and a temporary working directory with small files in it.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/text.hpp"
#include "util/console.hpp"

namespace rivo::testing {

// What a run of the program left: its exit status, the screen and the error stream, and how often
// a text stands on the screen.
struct ProgramRun {
  int status = -1;
  std::string screen;
  std::string errors;

  [[nodiscard]] std::size_t count(std::string_view text) const { return occurrences(screen, text); }
  [[nodiscard]] bool shows(std::string_view text) const { return count(text) > 0; }
};

class ScriptedConsole {
 public:
  explicit ScriptedConsole(std::string keyboard = {}) : in_(std::move(keyboard)) {}
  ScriptedConsole(const ScriptedConsole&) = delete;
  ScriptedConsole& operator=(const ScriptedConsole&) = delete;

  Console& console() { return console_; }
  [[nodiscard]] std::string screen() const { return out_.str(); }
  [[nodiscard]] std::string errors() const { return err_.str(); }
  [[nodiscard]] const std::vector<int>& pauses() const { return pauses_; }
  // What the program has not read from the keyboard.
  [[nodiscard]] std::string unread() {
    std::string rest;
    std::getline(in_, rest, '\0');
    return rest;
  }

 private:
  std::istringstream in_;
  std::ostringstream out_;
  std::ostringstream err_;
  std::vector<int> pauses_;
  Console console_{in_, out_, err_, [this](int seconds) { pauses_.push_back(seconds); }};
};

// A fresh directory under the system's temporary directory, removed with its contents at the end.
class TempDir {
 public:
  explicit TempDir(std::string_view leaf = "work") {
    static std::atomic<int> counter{0};
    std::random_device random;
    const std::string unique =
        "rivo_test_" + std::to_string(random()) + "_" + std::to_string(counter.fetch_add(1));
    root_ = std::filesystem::temp_directory_path() / unique;
    path_ = root_ / std::string(leaf);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Writes `content` byte for byte into a file of that name.
  std::filesystem::path write(std::string_view name, std::string_view content) const {
    // The name is UTF-8, as the program holds names (Windows would read a narrow name in its
    // legacy code page).
    const std::filesystem::path file = path_ / std::u8string(name.begin(), name.end());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    return file;
  }

 private:
  std::filesystem::path root_;
  std::filesystem::path path_;
};

}  // namespace rivo::testing
