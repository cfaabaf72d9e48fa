// The numbered directory listing: its lines, the scratch file, and the selection rules.
#include "data_input/directory_listing.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "data_input/scripted_console.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

using testing::read_file;
using testing::ScriptedConsole;
using testing::TempDir;

const std::string prompt = "Select a file number from the list to curve-fit: ";
const std::string refusal = "\nError: Not a valid data file number!\n\n";

std::string heading(int n) {
  return "\nList of numbered directory data files *.dat: " + std::to_string(n) +
         " found\nNote, that the directory file list number is different from data file model "
         "numbers.\n";
}

void make_three_files(const TempDir& work) {
  work.write("b.dat", "1\n");
  work.write("a.dat", "1\n");
  work.write("c.dat", "1\n");
  work.write("notes.txt", "not listed\n");
}

TEST(Dir, ListsSortedNumberedNamesAndReturnsTheChosenOne) {
  TempDir work;
  make_three_files(work);
  ScriptedConsole sc("2\n");
  const std::string chosen = dir(sc.console(), work.path());
  EXPECT_EQ(chosen, padded("b.dat", 200));
  EXPECT_EQ(sc.screen(), heading(3) + "  1  a.dat\n  2  b.dat\n  3  c.dat\n\n" + prompt);
  EXPECT_EQ(read_file(work.path() / "DirContents.txt"), "a.dat\nb.dat\nc.dat\n");
}

TEST(Dir, ZeroOrAnEmptyAnswerReturnsX) {
  for (const char* answer : {"0\n", "\n", "   \n", "000\n"}) {
    SCOPED_TRACE(answer);
    TempDir work;
    make_three_files(work);
    ScriptedConsole sc(answer);
    EXPECT_EQ(dir(sc.console(), work.path()), padded("X", 200));
  }
}

// Each bad answer gives the error text and the prompt again; the last answer is accepted.
TEST(Dir, BadNumbersAreRefusedAndThePromptRepeats) {
  TempDir work;
  make_three_files(work);
  ScriptedConsole sc("4\n-1\nx\n2.5\n1234\n3\n");
  EXPECT_EQ(dir(sc.console(), work.path()), padded("c.dat", 200));
  std::string expected = heading(3) + "  1  a.dat\n  2  b.dat\n  3  c.dat\n\n" + prompt;
  for (int i = 0; i < 5; ++i) expected += refusal + prompt;
  EXPECT_EQ(sc.screen(), expected);
}

TEST(Dir, OnlyTheFirstThreeColumnsAreRead) {
  TempDir work;
  make_three_files(work);
  ScriptedConsole sc("  1 and more\n");
  EXPECT_EQ(dir(sc.console(), work.path()), padded("a.dat", 200));
}

TEST(Dir, NoDataFilesAcceptsOnlyZero) {
  TempDir work;
  ScriptedConsole sc("1\n0\n");
  EXPECT_EQ(dir(sc.console(), work.path()), padded("X", 200));
  EXPECT_EQ(sc.screen(), heading(0) + "\n" + prompt + refusal + prompt);
  EXPECT_TRUE(std::filesystem::exists(work.path() / "DirContents.txt"));
  EXPECT_EQ(read_file(work.path() / "DirContents.txt"), "");
}

TEST(Dir, EndOfKeyboardInputEndsTheProgram) {
  TempDir work;
  make_three_files(work);
  ScriptedConsole sc("9\n");
  try {
    static_cast<void>(dir(sc.console(), work.path()));
    FAIL() << "expected a stop";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.status(), 2);
  }
}

TEST(Dir, ADirectoryWithBlanksIsListed) {
  TempDir work("with blanks here");
  make_three_files(work);
  ScriptedConsole sc("1\n");
  EXPECT_EQ(dir(sc.console(), work.path()), padded("a.dat", 200));
  EXPECT_TRUE(std::filesystem::exists(work.path() / "DirContents.txt"));
}

// List numbers past 999 do not fit I3 and show as asterisks.
TEST(Dir, NumbersPast999ShowAsAsterisks) {
  TempDir work;
  for (int i = 1; i <= 1000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d.dat", i);
    work.write(name, "1\n");
  }
  ScriptedConsole sc("999\n");
  EXPECT_EQ(dir(sc.console(), work.path()), padded("f0999.dat", 200));
  const std::string screen = sc.screen();
  EXPECT_NE(screen.find("\n999  f0999.dat\n"), std::string::npos);
  EXPECT_NE(screen.find("\n***  f1000.dat\n"), std::string::npos);
  EXPECT_NE(screen.find("*.dat: 1000 found\n"), std::string::npos);
}

}  // namespace
}  // namespace rivo
