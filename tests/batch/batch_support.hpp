// Test helpers for the batch tool: running the built executable, running the interactive
// program in-process with scripted answers, and reading numbers back from the printed reports
// with the precision they were printed in.
#pragma once

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run.hpp"
#include "support/os_only.hpp"
#include "support/scripted_console.hpp"

// A test that runs the built batch executable skips when it was not built.
#ifndef RIVO_BATCH_EXE
#define REQUIRE_EXE() GTEST_SKIP() << "the batch executable is not built"
#else
#define REQUIRE_EXE() static_cast<void>(0)
#endif

namespace rivo::testing {

struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

// A word for the command interpreter that std::system runs (sh, or cmd.exe on Windows, whose
// words in double quotes hold no double quote of their own in these tests).
[[nodiscard]] inline std::string quoted(const std::string& s) {
#ifdef _WIN32
  return '"' + s + '"';
#else
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
#endif
}

// Whether `args` send a document (JSON, plot, summary) to standard output, which then carries its
// bytes as they are, with the LF line ends of the document's file on every system.
[[nodiscard]] inline bool document_to_stdout(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    const bool document = args[i] == "--json" || args[i] == "--jsonl" || args[i] == "--svg" ||
                          args[i] == "--summary-csv";
    if (document && args[i + 1] == "-") return true;
  }
  return false;
}

// Runs the batch executable with `args` in `cwd`, standard input closed.
[[nodiscard]] inline CommandResult run_batch_exe(const std::vector<std::string>& args,
                                                 const std::filesystem::path& cwd) {
#ifdef RIVO_BATCH_EXE
  const std::filesystem::path out = cwd / ".batch_stdout";
  const std::filesystem::path err = cwd / ".batch_stderr";
#ifdef _WIN32
  // With its drive, as the working directory may be on another one.
  const std::string exe = std::filesystem::absolute(RIVO_BATCH_EXE).make_preferred().string();
  std::string cmd = "cd /d " + quoted(cwd.string()) + " && " + quoted(exe);
  const std::string no_input = "NUL";
#else
  std::string cmd = "cd " + quoted(cwd.string()) + " && " + quoted(RIVO_BATCH_EXE);
  const std::string no_input = "/dev/null";
#endif
  for (const std::string& a : args) cmd += " " + quoted(a);
  cmd += " <" + no_input + " >" + quoted(out.string()) + " 2>" + quoted(err.string());
#ifdef _WIN32
  // The command as UTF-16, as the narrow std::system would read it in the legacy code page.
  const int raw = ::_wsystem(std::filesystem::path(std::u8string(cmd.begin(), cmd.end())).c_str());
#else
  const int raw = std::system(cmd.c_str());
#endif
  CommandResult r;
#ifdef _WIN32
  r.status = raw;  // cmd.exe hands back the program's exit status itself
#else
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  r.out = document_to_stdout(args) ? read_file(out) : from_text_mode(read_file(out));
  r.err = from_text_mode(read_file(err));
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
#else
  static_cast<void>(args);
  static_cast<void>(cwd);
  return {};
#endif
}

#ifndef _WIN32
// A shell command line run in `dir`; its exit status, standard error in `err`.
[[nodiscard]] inline int run_shell(const std::string& command, const std::filesystem::path& dir,
                                   std::string& err) {
  const std::filesystem::path err_file = dir / ".shell_stderr";
  const std::string line =
      "cd " + quoted(dir.string()) + " && { " + command + " ; } 2>" + quoted(err_file.string());
  const int raw = std::system(("bash -c " + quoted(line)).c_str());
  err = read_file(err_file);
  std::filesystem::remove(err_file);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}
#else
[[nodiscard]] inline int run_shell(const std::string&, const std::filesystem::path&, std::string&) {
  return -1;
}
#endif

// The shipped example data files, and the text of one of them.
inline const std::vector<std::string> shipped_examples{"puromycin.dat",
                                                       "puromycin_hill.dat",
                                                       "misra1d_start1.dat",
                                                       "misra1d_start2.dat",
                                                       "noncompetitive.dat",
                                                       "inhibition_competitive.dat",
                                                       "inhibition_noncompetitive.dat",
                                                       "inhibition_uncompetitive.dat",
                                                       "inhibition_mixed.dat"};

[[nodiscard]] inline std::string example(const std::string& name) {
  return read_file(std::string(RIVO_EXAMPLES_DIR) + "/" + name);
}

// The interactive program on the only data file of `dir`: pick number 1, keep the name,
// confirm the model, and press Enter at the end. The screen it printed.
[[nodiscard]] inline std::string run_interactive(const std::filesystem::path& dir) {
  ScriptedConsole sc("1\n\ny\n\n");
  const int status = run_program(sc.console(), dir);
  EXPECT_EQ(status, 0) << sc.errors();
  return sc.screen();
}

// A number as printed (E, D, ES, F fields) and half a unit of its last printed digit.
struct Printed {
  double value = 0.0;
  double tolerance = 0.0;
};

[[nodiscard]] inline Printed printed(std::string text) {
  for (char& c : text) {
    if (c == 'D') c = 'E';
  }
  Printed p;
  p.value = std::stod(text);
  const auto point = text.find('.');
  const auto e = text.find('E');
  const std::size_t mantissa_end = e == std::string::npos ? text.size() : e;
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(mantissa_end - point - 1);
  const int exponent = e == std::string::npos ? 0 : std::stoi(text.substr(e + 1));
  p.tolerance = 0.5 * std::pow(10.0, exponent - decimals) * (1.0 + 1e-9);
  return p;
}

// The JSON value equals the printed one to the printed digits.
inline void expect_printed(const nlohmann::ordered_json& value, const std::string& text,
                           const std::string& what) {
  const Printed p = printed(text);
  ASSERT_TRUE(value.is_number()) << what << ": " << value;
  EXPECT_NEAR(value.get<double>(), p.value, p.tolerance) << what << " printed as " << text;
}

[[nodiscard]] inline std::vector<std::string> fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}

// The lines after the first line equal to `heading`, up to (without) the first empty one.
[[nodiscard]] inline std::vector<std::string> block_after(const std::vector<std::string>& lines,
                                                          const std::string& heading) {
  std::vector<std::string> block;
  bool in = false;
  for (const std::string& line : lines) {
    if (in) {
      if (line.find_first_not_of(' ') == std::string::npos) break;
      block.push_back(line);
    } else if (line == heading) {
      in = true;
    }
  }
  return block;
}

// The value after `label` on the first line that starts with it.
[[nodiscard]] inline std::string value_after(const std::vector<std::string>& lines,
                                             const std::string& label) {
  for (const std::string& line : lines) {
    if (line.rfind(label, 0) == 0) return fields(line.substr(label.size())).at(0);
  }
  ADD_FAILURE() << "no line starting with " << label;
  return "0";
}

}  // namespace rivo::testing
