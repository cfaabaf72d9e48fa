// Hostile keyboard input through whole sessions: the keyboard ending at every prompt, lines of a
// megabyte, NUL and control characters in the answers, and selection numbers with signs and
// blanks. Every session ends, with the status the program defines, and leaves the files alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "robustness_support.hpp"

namespace rivo {
namespace {

using namespace robustness;

// Each test writes a small fittable data file, sometimes under two names, into a fresh temporary
// directory and hands all the user's answers as one string to run_session, which also compares the
// directory before and after. The results are read from the status and the screen text: how it
// ends shows the last prompt reached, and counts show how often a text appeared. A new directory
// per table case keeps one run's listing scratch file out of the next. The NUL string is built by
// length, since a std::string made from the literal "\0" would be empty.
const std::string nul(1, '\0');

TEST(HostileKeyboard, EndOfInputAtEveryPromptEndsWithTheReportAndStatusTwo) {
  struct Case {
    const char* label;
    std::string keyboard;
    std::string screen_end;  // the prompt the program was waiting at
    std::string prompt;      // a prompt that must not repeat without end
    // An exact count, so a prompt asked again after the keyboard has ended fails the case.
    std::size_t prompt_count;
  };
  // Each keyboard stops one answer short of the prompt under test. An unterminated last line still
  // counts as an answer: "x" without its line end is refused just like "x\n", so the listing
  // prompt appears twice before the input ends.
  const std::vector<Case> cases{
      {"listing", "", listing_prompt, listing_prompt, 1},
      {"listing after a bad number", "x\n", invalid_number + listing_prompt, listing_prompt, 2},
      {"listing after an unterminated bad number", "x", invalid_number + listing_prompt,
       listing_prompt, 2},
      {"file name", "1\n", file_prompt("mm.dat"), file_prompt("mm.dat"), 1},
      {"file name after an unterminated number", "1", file_prompt("mm.dat"), file_prompt("mm.dat"),
       1},
      {"help screen", "1\n?\n", " ENTER <CR>\n", " ENTER <CR>\n", 1},
      {"model help screen", "1\n??\n", " ENTER <CR>\n", " ENTER <CR>\n", 1},
      {"about notice", "1\nLICENSE\n", " ENTER <CR>\n", " ENTER <CR>\n", 1},
      {"listing after a missing file", "1\nnothing\n", not_found + "\nList", listing_prompt, 2},
      {"confirmation", "1\n\n", confirmation(1, "ONE SITE MICHAELIS-MENTEN MODEL"),
       "Is this correct", 1},
      {"listing after N", "1\n\nn\n", listing_prompt, listing_prompt, 2},
      {"closing prompt after X", "0\n\n", file_prompt("X") + closing, closing, 1},
      {"closing prompt after the fit", "1\n\ny\n", legend + closing, closing, 1},
      {"closing prompt after an unterminated answer", "1\n\ny", legend + closing, closing, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    dir.write("mm.dat", mm_file);
    const Session s = run_session(dir, c.keyboard);
    EXPECT_EQ(s.status, 2);
    EXPECT_EQ(s.errors, end_of_keyboard);
    // A fresh listing stands between the not-found message and the prompt, so no single fixed text
    // can match this ending; its two parts are checked separately.
    if (c.screen_end == not_found + "\nList") {
      EXPECT_TRUE(s.shows(c.screen_end));
      EXPECT_TRUE(s.screen.ends_with(listing_prompt));
    } else {
      EXPECT_TRUE(s.screen.ends_with(c.screen_end)) << s.screen.substr(s.screen.size() - 200);
    }
    EXPECT_EQ(s.count(c.prompt), c.prompt_count);
  }
}

TEST(HostileKeyboard, MegabyteAnswersAreCutAtEveryPrompt) {
  const std::string megabyte(1 << 20, 'a');
  TempDir dir;
  dir.write("mm.dat", mm_file);
  // The sessions run on from each other: a refused number, a missing file, an N, then a Y with the
  // fit and the closing prompt. The rest of every long line must be dropped, because leftovers
  // would answer the following prompts and upset the counts below: one refusal, two confirmations,
  // one fit.
  const std::string keyboard =
      "1" + std::string(1 << 20, '1') + "\n"         // the field "111" is beyond the list
      + "1\n" + megabyte + "\n"                      // 80 characters kept, no such file
      + "1\n\nn" + std::string(1 << 20, 'n') + "\n"  // the first character answers
      + "1\n\ny" + megabyte + "\n" + megabyte + "\n";
  const Session s = run_session(dir, keyboard);
  expect_complete_fit(s);
  EXPECT_EQ(s.count(invalid_number), 1u);
  EXPECT_TRUE(s.shows(file_prompt("mm.dat") + not_found));
  EXPECT_EQ(s.count(confirmation(1, "ONE SITE MICHAELIS-MENTEN MODEL")), 2u);
  EXPECT_EQ(s.count(final_heading), 1u);
}

TEST(HostileKeyboard, NulAndControlCharactersInTheSelectionAreNotANumber) {
  // The explicit std::string wrappers are needed because a braced list in a range-for must have a
  // single element type.
  for (const std::string& answer :
       {nul, "1" + nul, nul + "1", std::string("\x01"), std::string("\t1"), std::string("\x1b[A"),
        std::string("1\b"), std::string("\x7f")}) {
    SCOPED_TRACE(::testing::PrintToString(answer));
    TempDir dir;
    dir.write("mm.dat", mm_file);
    // After the refusal, 0 offers X, the first empty line accepts it and the second answers the
    // closing prompt, so the session ends with status 0 and not at the end of input.
    const Session s = run_session(dir, answer + "\n0\n\n\n");
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(s.screen.ends_with(listing_prompt + invalid_number + listing_prompt +
                                   file_prompt("X") + closing));
  }
}

TEST(HostileKeyboard, NulAndControlCharactersInAFileNameNameNoFile) {
  for (const std::string& name :
       {"mm" + nul, "mm.dat" + nul, "mm.dat" + nul + "junk", nul + "mm.dat",
        std::string("\x1b[2J\x1b[H"), std::string("m\bm.dat"), std::string("\x01\x02"),
        std::string("mm\t.dat"), std::string("mm.dat\v")}) {
    SCOPED_TRACE(::testing::PrintToString(name));
    TempDir dir;
    dir.write("mm.dat", mm_file);
    dir.write("mm", mm_file);  // a file that a name cut at its NUL would find
    const Session s = run_session(dir, "0\n" + name + "\n0\n\n\n");
    EXPECT_EQ(s.status, 0);
    // Unlike a refused number, which only repeats the prompt, a missing file brings the whole
    // listing back.
    EXPECT_TRUE(s.shows(file_prompt("X") + not_found + "\nList of numbered"));
    EXPECT_FALSE(s.shows("DATA FILE PATH"));
  }
}

TEST(HostileKeyboard, ControlCharactersAtTheConfirmationAndClosingPromptAreAnswersLikeAnyOther) {
  for (const std::string& answer :
       {nul, std::string("\x1bn"), std::string("\x04"), std::string("\t")}) {
    SCOPED_TRACE(::testing::PrintToString(answer));
    TempDir dir;
    dir.write("mm.dat", mm_file);
    // Only the first character decides, so an escape followed by n is not a refusal, and \x04
    // arrives as an ordinary character, not as the end of input. The fit goes ahead in every case.
    const Session s = run_session(dir, "1\n\n" + answer + "\n" + answer + nul + "\n");
    expect_complete_fit(s);
  }
}

TEST(HostileKeyboard, SelectionNumbersWithSignsAndBlanks) {
  struct Case {
    std::string answer;
    int selected;  // -1: refused
  };
  // Only the first three characters are read: " 1 2" gives " 1 " and selects 1, while "1 2" keeps
  // its inner blank and is refused. Likewise "0001" is read as "000", and " 3" lies beyond the two
  // files.
  const std::vector<Case> cases{
      {"+1", 1},   {" 1", 1},   {"1 ", 1},   {" +1", 1},  {"+ 1", 1}, {"+01", 1},  {"001", 1},
      {" 1 2", 1}, {"2", 2},    {"+2 ", 2},  {"-0", 0},   {"-00", 0}, {"0001", 0}, {"   ", 0},
      {"1 2", -1}, {"-1", -1},  {"- 1", -1}, {"+", -1},   {"+ ", -1}, {"-", -1},   {"1-", -1},
      {"--1", -1}, {"+-1", -1}, {"1,2", -1}, {"1.0", -1}, {" 3", -1}, {"1e1", -1}, {"999", -1},
  };
  const std::vector<std::string> names{"a.dat", "b.dat"};
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.answer + "]");
    TempDir dir;
    dir.write("a.dat", mm_file);
    dir.write("b.dat", mm_file);
    if (c.selected < 0) {
      const Session s = run_session(dir, c.answer + "\n0\nx\n\n");
      EXPECT_EQ(s.status, 0);
      EXPECT_TRUE(s.screen.ends_with(listing_prompt + invalid_number + listing_prompt +
                                     file_prompt("X") + closing));
    } else {
      // Answering x quits at the file prompt without a fit, so the name offered there is enough to
      // tell which number was understood.
      const Session s = run_session(dir, c.answer + "\nx\n\n");
      EXPECT_EQ(s.status, 0);
      const std::string offered =
          c.selected == 0 ? "X" : names[static_cast<std::size_t>(c.selected - 1)];
      EXPECT_TRUE(s.screen.ends_with(listing_prompt + file_prompt(offered) + closing));
    }
  }
}

}  // namespace
}  // namespace rivo
