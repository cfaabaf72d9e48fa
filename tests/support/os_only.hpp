// A test of a property that only one operating system has (symbolic links, FIFOs, names that
// differ only in letter case, permission bits) says so and is skipped on the other; its
// counterpart checks what the other system does instead.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#ifdef _WIN32
#define RIVO_LINUX_ONLY(why) GTEST_SKIP() << "Linux only: " << (why)
#define RIVO_WINDOWS_ONLY(why) static_cast<void>(0)
#else
#define RIVO_LINUX_ONLY(why) static_cast<void>(0)
#define RIVO_WINDOWS_ONLY(why) GTEST_SKIP() << "Windows only: " << (why)
#endif

namespace rivo::testing {

#ifdef _WIN32
inline constexpr bool on_windows = true;
#else
inline constexpr bool on_windows = false;
#endif

// What stands between a directory and a file name in the program's path lines.
inline constexpr std::string_view separator = on_windows ? "\\" : "/";

// The line end of the text files the program writes (its listing scratch file).
inline constexpr std::string_view file_line_end = on_windows ? "\r\n" : "\n";

// What a program run wrote on its standard output or error, with LF line ends: Windows text mode
// writes every line end as CR LF, which is checked there.
[[nodiscard]] inline std::string from_text_mode(const std::string& text) {
  if constexpr (!on_windows) return text;
  std::string lf;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      ADD_FAILURE() << "a line end without CR at byte " << i;
    }
    lf += text[i];
  }
  return lf;
}

// A path as the program prints it: UTF-8 (on Windows the system's own form is UTF-16).
[[nodiscard]] inline std::string utf8_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A directory as the program prints it before a file name.
[[nodiscard]] inline std::string folder_text(const std::filesystem::path& dir) {
  return utf8_text(dir) + std::string(separator);
}

// Lines as a text file the program writes holds them.
[[nodiscard]] inline std::string file_lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const std::string_view line : lines) text += std::string(line) + std::string(file_line_end);
  return text;
}

}  // namespace rivo::testing
