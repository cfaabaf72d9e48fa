// The numbered directory listing: its lines, the scratch file, and the selection rules.
#include "data_input/directory_listing.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/os_only.hpp"
#include "support/scripted_console.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

using testing::read_file;
using testing::ScriptedConsole;
using testing::TempDir;

// Runs dir() on a temporary folder with scripted keyboard answers and checks three results
// together: the chosen name padded to 200 characters, the exact screen text, and what is left in
// DirContents.txt. The expected screen is built from the heading, the numbered lines, a blank line
// and the prompt, with the refusal text and a new prompt added for each bad answer. The scratch
// file tests put obstacles in the way of the save and expect the listing on the screen to stay
// complete. The last test runs many sessions on one folder at once.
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
  EXPECT_EQ(read_file(work.path() / "DirContents.txt"),
            testing::file_lines({"a.dat", "b.dat", "c.dat"}));
}

TEST(Dir, ZeroOrAnEmptyAnswerReturnsX) {
  // A blank answer reads as zero, and so do three zeros, which fill the whole three-column number
  // field.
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
  // With three files, 4 is just past the end. The answer 1234 is cut to its first three columns,
  // and 123 is still out of range.
  ScriptedConsole sc("4\n-1\nx\n2.5\n1234\n3\n");
  EXPECT_EQ(dir(sc.console(), work.path()), padded("c.dat", 200));
  std::string expected = heading(3) + "  1  a.dat\n  2  b.dat\n  3  c.dat\n\n" + prompt;
  // The count must equal the number of bad answers above. The heading and list are expected once
  // only, since a refusal repeats just the prompt.
  for (int i = 0; i < 5; ++i) expected += refusal + prompt;
  EXPECT_EQ(sc.screen(), expected);
}

TEST(Dir, OnlyTheFirstThreeColumnsAreRead) {
  TempDir work;
  make_three_files(work);
  // The field holds two blanks and the digit 1, so the words after it play no part in the choice.
  ScriptedConsole sc("  1 and more\n");
  EXPECT_EQ(dir(sc.console(), work.path()), padded("a.dat", 200));
}

TEST(Dir, NoDataFilesAcceptsOnlyZero) {
  TempDir work;
  // With an empty list even 1 is out of range, so it is refused before 0 is accepted.
  ScriptedConsole sc("1\n0\n");
  EXPECT_EQ(dir(sc.console(), work.path()), padded("X", 200));
  EXPECT_EQ(sc.screen(), heading(0) + "\n" + prompt + refusal + prompt);
  EXPECT_TRUE(std::filesystem::exists(work.path() / "DirContents.txt"));
  EXPECT_EQ(read_file(work.path() / "DirContents.txt"), "");
}

TEST(Dir, EndOfKeyboardInputEndsTheProgram) {
  TempDir work;
  make_three_files(work);
  // 9 is refused, so dir() asks again and finds no more input. The stop therefore comes from the
  // second read.
  ScriptedConsole sc("9\n");
  try {
    static_cast<void>(dir(sc.console(), work.path()));
    // Without this line the test would pass silently if dir() returned normally.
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
    // Zero padding makes name order agree with number order. Without it f1000.dat would sort
    // between f100.dat and f101.dat, and 999 would pick another file.
    std::snprintf(name, sizeof name, "f%04d.dat", i);
    work.write(name, "1\n");
  }
  ScriptedConsole sc("999\n");
  EXPECT_EQ(dir(sc.console(), work.path()), padded("f0999.dat", 200));
  const std::string screen = sc.screen();
  // The leading line break ties the match to the start of a line, so the number must fill its
  // three columns exactly.
  EXPECT_NE(screen.find("\n999  f0999.dat\n"), std::string::npos);
  EXPECT_NE(screen.find("\n***  f1000.dat\n"), std::string::npos);
  EXPECT_NE(screen.find("*.dat: 1000 found\n"), std::string::npos);
}

// Must stay below prompt, because objects at namespace scope in one file are initialized in the
// order of their definitions.
const std::string three_listed = heading(3) + "  1  a.dat\n  2  b.dat\n  3  c.dat\n\n" + prompt;

// Names in the folder that are not the user's: the temporary files of the listing's writes.
std::vector<std::string> temporary_files(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".")) names.push_back(name);
  }
  return names;
}

// Whatever has the scratch file's name is replaced by the listing, never written through, and
// never read back: no link target is touched or created and a pipe does not block the session.
TEST(DirScratchFile, WhateverHasItsNameIsReplacedNeverWrittenThrough) {
  // The text names the case in failure messages, and the function puts the obstacle in place
  // before dir() runs.
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> make;
  };
  std::vector<Case> cases = {
      {"an older, longer listing",
       [](const TempDir& w) {
         // This content is longer than the new listing, so overwriting it in place without cutting
         // it off would leave old names at the end.
         w.write("DirContents.txt", "old.dat\nolder.dat\nthe oldest.dat\nz.dat\n");
       }},
      {"a hard link of the user's notes",
       [](const TempDir& w) {
         // Both names refer to one file, so writing in place would also change notes.txt, which
         // the loop below checks.
         std::filesystem::create_hard_link(w.path() / "notes.txt", w.path() / "DirContents.txt");
       }},
  };
  // Symbolic links and named pipes are Linux only.
#ifndef _WIN32
  const std::vector<Case> linux_cases = {
      {"a link to the user's notes",
       [](const TempDir& w) {
         std::filesystem::create_symlink("notes.txt", w.path() / "DirContents.txt");
       }},
      {"a dangling link out of the folder",
       [](const TempDir& w) {
         // The target is resolved from the link's own folder, so it means a file beside the
         // temporary folder. Writing through the link would create it.
         std::filesystem::create_symlink("../outside.txt", w.path() / "DirContents.txt");
       }},
      {"a named pipe",
       [](const TempDir& w) {
         // Opening a pipe for writing normally waits until a reader opens it, so a save that
         // opened this name directly would hang. A failed assertion here leaves only the lambda,
         // not the whole test.
         ASSERT_EQ(::mkfifo((w.path() / "DirContents.txt").c_str(), 0600), 0);
       }},
  };
  cases.insert(cases.end(), linux_cases.begin(), linux_cases.end());
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir work;
    make_three_files(work);
    // Has to follow make_three_files, because the hard link needs notes.txt to exist already.
    c.make(work);
    ScriptedConsole sc("2\n");
    EXPECT_EQ(dir(sc.console(), work.path()), padded("b.dat", 200));
    EXPECT_EQ(sc.screen(), three_listed);
    const auto scratch = work.path() / "DirContents.txt";
    // symlink_status looks at the entry itself. The plain check would follow a link to notes.txt
    // and report a regular file even if the link had survived.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(scratch)));
    EXPECT_EQ(read_file(scratch), testing::file_lines({"a.dat", "b.dat", "c.dat"}));
    EXPECT_EQ(read_file(work.path() / "notes.txt"), "not listed\n");
    EXPECT_FALSE(std::filesystem::exists(work.path().parent_path() / "outside.txt"));
    EXPECT_EQ(temporary_files(work.path()), std::vector<std::string>{});
  }
}

// A scratch file that cannot be written: one line says why, and the listing just made is shown.
TEST(DirScratchFile, FolderInItsPlaceIsNotedAndTheListingShown) {
  TempDir work;
  make_three_files(work);
  // A file cannot take the place of a directory, so the save fails although the folder itself is
  // writable.
  std::filesystem::create_directory(work.path() / "DirContents.txt");
  ScriptedConsole sc("3\n");
  EXPECT_EQ(dir(sc.console(), work.path()), padded("c.dat", 200));
  EXPECT_EQ(sc.screen(),
            " Note: the file list could not be saved as DirContents.txt (Is a directory)\n" +
                three_listed);
  EXPECT_EQ(temporary_files(work.path()), std::vector<std::string>{});
}

// In a folder the user cannot write, a stale scratch file from an earlier run is not shown.
TEST(DirScratchFile, ReadOnlyFolderShowsTheListingJustMadeNotAStaleFile) {
  RIVO_LINUX_ONLY("a Windows folder's read-only attribute does not keep files from being made");
#ifndef _WIN32
  // Permission bits do not stop the superuser, so the save would succeed and no note would appear.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write into a read-only folder";
  TempDir work;
  make_three_files(work);
  work.write("DirContents.txt", "stale.dat\n");
  // Read and execute are enough to list the folder, while the missing write permission prevents
  // creating or replacing entries in it.
  std::filesystem::permissions(
      work.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  ScriptedConsole sc("1\n");
  EXPECT_EQ(dir(sc.console(), work.path()), padded("a.dat", 200));
  // Entries cannot be removed from the folder while it lacks write permission, so it is given back
  // before the remaining checks.
  std::filesystem::permissions(work.path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(sc.screen(),
            " Note: the file list could not be saved as DirContents.txt (Permission denied)\n" +
                three_listed);
  // The old content is still there, which proves that the names on the screen did not come from
  // the file.
  EXPECT_EQ(read_file(work.path() / "DirContents.txt"), "stale.dat\n");
#endif
}

// A folder in which not even the superuser can create a file.
TEST(DirScratchFile, FolderNobodyCanWriteIsNoted) {
  RIVO_LINUX_ONLY("/sys");
  const std::filesystem::path sys = "/sys";
  if (!std::filesystem::is_directory(sys)) GTEST_SKIP() << "no /sys";
  ScriptedConsole sc("0\n");
  EXPECT_EQ(dir(sc.console(), sys), padded("X", 200));
  // The reason in parentheses depends on the system, so only the text before and after it is
  // compared.
  EXPECT_TRUE(
      sc.screen().starts_with(" Note: the file list could not be saved as DirContents.txt ("))
      << sc.screen();
  EXPECT_TRUE(sc.screen().ends_with(")\n" + heading(0) + "\n" + prompt)) << sc.screen();
}

// A name holding a control character could not be shown or typed, so it is not listed.
TEST(DirScratchFile, NamesHoldingAControlCharacterAreNotListed) {
  TempDir work;
  // The delete character, 0x7f, lies above the printable ASCII range, so a filter that looked only
  // for codes below the blank would let it through.
  for (const char* name : {"tab\there.dat", "bell\a.dat", "line\nend.dat", "esc\x1b[2J.dat",
                           "del\x7f.dat", "cr\r.dat", "ok.dat"}) {
    work.write(name, "1\n");
  }
  ScriptedConsole sc("1\n");
  EXPECT_EQ(dir(sc.console(), work.path()), padded("ok.dat", 200));
  // Skipped names use up no number and are not counted, so ok.dat is number 1 of 1.
  EXPECT_EQ(sc.screen(), heading(1) + "  1  ok.dat\n\n" + prompt);
  EXPECT_EQ(read_file(work.path() / "DirContents.txt"), testing::file_lines({"ok.dat"}));
}

// Sessions listing one folder at the same time each see their own whole listing.
TEST(DirScratchFile, ConcurrentSessionsEachSeeTheWholeListing) {
  TempDir work;
  std::string listed;
  std::string saved;
  for (int i = 1; i <= 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.dat", i);
    work.write(name, "1\n");
    char line[32];
    // The screen line for file 7 is "  7  f007.dat". The saved line has the name alone and ends
    // with the file line ending rather than the screen's.
    std::snprintf(line, sizeof line, "%3d  %s\n", i, name);
    listed += line;
    saved += std::string(name) + std::string(testing::file_line_end);
  }
  const std::string expected = heading(300) + listed + "\n" + prompt;
  constexpr int sessions = 15;
  // Sized before the threads start and never resized, so each thread can write its own element
  // without a lock. An element that stays empty means that each round of that session matched.
  std::vector<std::string> screens(sessions);
  std::vector<std::thread> threads;
  for (int t = 0; t < sessions; ++t) {
    // The session number is captured by value because the loop changes it while earlier threads
    // are still running.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        // Choosing the last file makes a listing that was cut short fail on the choice as well as
        // on the screen.
        ScriptedConsole sc("300\n");
        if (dir(sc.console(), work.path()) != padded("f300.dat", 200)) screens[t] = "wrong choice";
        if (sc.screen() != expected) screens[t] = sc.screen();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < sessions; ++t) EXPECT_EQ(screens[t], "") << "session " << t;
  // Each session saves the same names, so the final content is the same whichever save came last.
  EXPECT_EQ(read_file(work.path() / "DirContents.txt"), saved);
  EXPECT_EQ(temporary_files(work.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace rivo
