// The help screens and the about notice: which reply selects which screen, their texts and
// layouts, and the pause each one ends with.
#include "data_input/help_screens.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_console.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

using testing::read_file;
using testing::ScriptedConsole;
using testing::split_lines;

// Checks help1 and help2 by giving both the same reply, padded to 200 characters, on one scripted
// console and looking at what appears. The helper show() returns the screen text and timed pauses,
// and which() sorts that text into a kind of screen. Other tests compare the layouts line by line
// at fixed positions, so a line added to a screen shifts the indexes that follow it. The last test
// holds the shipped example file against the screen that displays it.
const std::string tildes(47, '~');

// Compared as a whole, so a changed blank or line break counts as a different screen. It must stay
// below tildes, which has to be initialized first.
const std::string about_notice =
    "\n"
    " " +
    tildes +
    "\n"
    "  Rivolantrex NONLINEAR REGRESSION MODELING SOFTWARE\n"
    " Copyright (C) The Rivolantrex Authors\n"
    "\n"
    " Rivolantrex is owned and maintained by The Rivolantrex Authors.\n"
    "\n"
    "  NO CLAIM OR WARRANTY IS MADE WITH\n"
    "  RESPECT TO THE FITNESS OF THIS\n"
    "  SOFTWARE FOR A SPECIFIC APPLICATION,\n"
    "  AND THE RESPONSIBILITY IS ENTIRELY\n"
    "  WITH THE USER FOR ITS INSTALLATION\n"
    "  AND FUNCTIONALITY.\n"
    " " +
    tildes +
    "\n"
    "\n"
    "         Copyright (C) The Rivolantrex Authors\n"
    "         Location: see the README of this distribution\n"
    "         All rights reserved.\n"
    "         Web site: see the README of this distribution\n"
    "\n"
    "\n"
    " ENTER FILE NAME: ? FOR HELP ON INPUT DATA FILE.\n"
    " ENTER FILE NAME: ?? FOR HELP ON MODEL TYPES.\n"
    " ENTER FILE NAME: X TO QUIT PROGRAM.\n"
    "\n"
    " ENTER <CR>\n";

// The value none covers an empty screen as well as text that matches no known screen.
enum class Screen { none, about, model_types, data_file };

struct Shown {
  std::string screen;
  std::vector<int> pauses;
};

// Both functions always run, so text from the one that should stay silent would show up in the
// result. The default keyboard holds a single line, enough for the one read at the end of a
// screen.
Shown show(std::string_view reply, std::string keyboard = "\n") {
  ScriptedConsole sc(std::move(keyboard));
  const std::string text = padded(reply, 200);
  help1(sc.console(), text);
  help2(sc.console(), text);
  return {sc.screen(), sc.pauses()};
}

// The about notice must match completely, while the two longer screens are recognized by one title
// line and have their layouts checked in separate tests.
Screen which(const std::string& screen) {
  if (screen.empty()) return Screen::none;
  if (screen == about_notice) return Screen::about;
  if (screen.find("FIT X1,Y OR X1,X2,Y DATA TO THE FOLLOWING MODELS:") != std::string::npos)
    return Screen::model_types;
  if (screen.find("EXAMPLE INPUT DATA FILE STRUCTURE (DATA.IN):") != std::string::npos)
    return Screen::data_file;
  return Screen::none;
}

TEST(HelpScreens, TheReplySelectsTheScreen) {
  // Case, a leading blank or an extra character makes a reply select nothing. The empty reply
  // becomes 200 blanks after padding and brings up the about notice.
  const struct {
    const char* reply;
    Screen screen;
  } cases[] = {
      {"LICENSE", Screen::about},    {"", Screen::about},        {"license", Screen::none},
      {"LICENSE.dat", Screen::none}, {" LICENSE", Screen::none}, {"??", Screen::model_types},
      {"?", Screen::data_file},      {"???", Screen::none},      {"? ?", Screen::none},
      {"data.dat", Screen::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    const Shown shown = show(c.reply);
    EXPECT_EQ(which(shown.screen), c.screen);
    // Needed because which() also returns none for unrecognized text, so the kind alone does not
    // prove that nothing was written.
    if (c.screen == Screen::none) {
      EXPECT_EQ(shown.screen, "");
    }
  }
}

TEST(HelpScreens, AboutNoticePausesFiveSecondsBeforeItsLastBlock) {
  const Shown shown = show("LICENSE");
  EXPECT_EQ(shown.screen, about_notice);
  EXPECT_EQ(shown.pauses, std::vector<int>{5});
  EXPECT_TRUE(show("??").pauses.empty());
  EXPECT_TRUE(show("?").pauses.empty());
}

TEST(HelpScreens, EachScreenReadsOneLineAndIgnoresWhatWasTyped) {
  for (const char* reply : {"LICENSE", "??", "?"}) {
    SCOPED_TRACE(reply);
    // The first line answers the pause and must be used up. The second must stay unread for
    // whatever prompt comes next, even though both help functions are called.
    ScriptedConsole sc("some text\nnext answer\n");
    const std::string text = padded(reply, 200);
    help1(sc.console(), text);
    help2(sc.console(), text);
    EXPECT_EQ(sc.unread(), "next answer\n");
    EXPECT_TRUE(sc.screen().ends_with(" ENTER <CR>\n"));
  }
}

TEST(HelpScreens, EndOfKeyboardInputAtThePauseEndsTheProgram) {
  ScriptedConsole sc("");
  try {
    help2(sc.console(), padded("?", 200));
    // Reaching this line means that help2 returned despite having no input, which must not count
    // as a pass.
    FAIL() << "expected a stop";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.status(), 2);
  }
}

TEST(HelpScreens, ModelTypesScreen) {
  const std::vector<std::string> lines = split_lines(show("??").screen);
  // Holds the ten opening lines and the five lines of the first model, which fill indexes 0 to 14.
  const std::vector<std::string> head = {
      "",
      " ENTER FILE NAME: ? FOR HELP ON INPUT DATA FILE.",
      "",
      " FIT X1,Y OR X1,X2,Y DATA TO THE FOLLOWING MODELS:",
      "   WHERE X\"s ARE INDEPENDENT VARIABLES, ",
      "   Y\"s IS THE DEPENDENT VARIABLE AND ",
      "   P\"s ARE THE MODEL PARAMETERS. ",
      "",
      " ENTER MODEL FUNCTION # IN 1ST LINE OF FILENAME.DAT FILE",
      "",
      " #1 - ONE SITE MICHAELIS-MENTEN MODEL",
      " Y = Vmax / (1 + (Km/S))",
      " Y = P2 / ( 1.0 + P1/X1 )",
      " NOTE: DATA.IN file requires X1,Y data columns",
      " " + tildes,
  };
  // Ten opening lines, six models of five lines each and the final prompt make 41. Model n starts
  // at index 10 + 5 * (n - 1), so model 6 starts at 35. The assertion ends the test before a short
  // screen could be indexed past its end.
  ASSERT_EQ(lines.size(), 10u + 6u * 5u + 1u);
  for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(lines[i], head[i]) << "line " << i;
  EXPECT_EQ(lines[35], " #6 - MIXED NONCOMPETITIVE MODEL");
  EXPECT_EQ(lines[36], " Y = Vmax / ((Km/S)*(1 + I/Ki1) + (1 + I/Ki2))");
  EXPECT_EQ(lines[37], " Y = P2 / ((P1/X1)*(1.0 + X2/P3) + (1.0 + X2/P4))");
  EXPECT_EQ(lines[38], " NOTE: DATA.IN file requires X1,X2=I,Y data columns");
  EXPECT_EQ(lines[39], " " + tildes);
  EXPECT_EQ(lines[40], " ENTER <CR>");
}

TEST(HelpScreens, DataFileScreenShowsTheExampleFileInItsLayouts) {
  const std::vector<std::string> lines = split_lines(show("?").screen);
  // The 64 lines are 13 of introduction at 0 to 12, four parameter lines at 13 to 16, 35 data rows
  // at 17 to 51, and 12 closing lines at 52 to 63.
  ASSERT_EQ(lines.size(), 13u + 4u + 35u + 12u);
  EXPECT_EQ(lines[1], " ENTER FILE NAME: ?? FOR HELP ON MODEL TYPES.");
  EXPECT_EQ(lines[11], " ENTER DATA IN COLUMNS ON 1ST LINE OF TEXT FILE.");
  EXPECT_EQ(lines[12], " " + tildes);
  EXPECT_EQ(lines[13], " 4                       ! NONCOMPETITIVE MODEL NUMBER");
  EXPECT_EQ(lines[14], " 100.0, 100.0, 100.0\t ! INITIAL P1, P2, P3 ESTIMATES");
  EXPECT_EQ(lines[15], " 0.10, 0.10, 0.10\t !P1, P2, P3 LOWER BOUNDS");
  EXPECT_EQ(lines[16], " 1.0E3, 1.0E3, 1.0E3\t !P1, P2, P3 UPPER BOUNDS");
  // Data rows have right-aligned number columns, unlike the parameter lines above, which start
  // after one blank. Each curve takes seven rows, so the second begins at 17 + 7 = 24.
  EXPECT_EQ(lines[17], "   50       0   0.032    ! Curve #1: X1,X2,Y");
  EXPECT_EQ(lines[18], "  100       0   0.055    ! [S],[I],Yobs");
  EXPECT_EQ(lines[19], "  200       0   0.080");
  EXPECT_EQ(lines[24], "   50     100   0.017    ! Curve #2: X1,X2,Y");
  EXPECT_EQ(lines[51], "  700     400   0.024");
  EXPECT_EQ(lines[52], "");
  EXPECT_EQ(lines[53], " " + tildes);
  EXPECT_EQ(lines[54], " OPTIONAL APPENDED COMMENTS OF TEXT FILE BELOW:");
  EXPECT_EQ(lines[56], " INPUT DATA FILE STRUCTURE");
  EXPECT_EQ(lines[61], " Line 5...N      : X1, X2, Y DATA");
  EXPECT_EQ(lines[62], "");
  EXPECT_EQ(lines[63], " ENTER <CR>");
}

// The shipped example file is the file the screen shows, without the free layout's blank.
TEST(HelpScreens, ExampleFileMatchesTheScreen) {
  const std::vector<std::string> screen = split_lines(show("?").screen);
  // RIVO_EXAMPLES_DIR must expand to a string literal, since it is joined to the file name by
  // placing the two side by side.
  const std::vector<std::string> file =
      split_lines(read_file(RIVO_EXAMPLES_DIR "/noncompetitive.dat"));
  ASSERT_EQ(file.size(), 4u + 35u + 1u + 6u);
  // The screen puts one blank before these four parameter lines that the file does not have, so it
  // is added before comparing.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(" " + file[i], screen[13 + i]);
  for (std::size_t i = 4; i < 40; ++i) EXPECT_EQ(file[i], screen[13 + i]);
  for (std::size_t i = 40; i < 46; ++i) EXPECT_EQ(" " + file[i], screen[16 + i]);
}

}  // namespace
}  // namespace rivo
