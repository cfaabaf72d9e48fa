// The start-up screens: the compatibility block byte for byte, then the banner, the pause, the
// model list and the parser summary in that order.
#include "driver/screens.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data_input/help_screens.hpp"
#include "support/scripted_console.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

using testing::ScriptedConsole;
using testing::split_lines;

TEST(Screens, CompatibilityBlockWithItsSingleByteDash) {
  std::ostringstream out;
  // The call writes the block to the stream it is given, so the returned 1 and the text in out
  // come from the same single call.
  EXPECT_EQ(check_system_bitwidth(out), 1);
  const std::string rule(60, '=');
  // The dash is written as one raw byte. The space after \x97 ends the hex escape, which would
  // otherwise go on taking hex digits. The byte counts as one character: 29 before it, itself and
  // the 7 of " PASSED" make 37.
  const std::string check = "  SYSTEM COMPATIBILITY CHECK \x97 PASSED";
  EXPECT_EQ(check.size(), 37u);
  EXPECT_EQ(out.str(), "\n" + rule + "\n" + check + "\n" + rule +
                           "\n  Detected bit width : 64 bits\n"
                           "  Your system meets the minimum 64-bit Windows requirement.\n" +
                           rule + "\n\n");
  // The index skips the leading newline (1), the rule with its newline (60 + 1) and the 29
  // characters before the dash. The cast is needed because a signed char would hold 0x97 as a
  // negative number.
  EXPECT_EQ(static_cast<unsigned char>(out.str()[1 + 61 + 29]), 0x97);
}

// Banner lines up to the pause; everything after it is the model list and the summary.
TEST(Screens, BannerThenPauseThenModelListAndParserSummary) {
  struct Recorder {
    std::ostringstream out;
    std::vector<std::size_t> pause_at;
  } rec;
  std::istringstream in;
  std::ostringstream err;
  Console con{in, rec.out, err, [&rec](int seconds) {
                EXPECT_EQ(seconds, 5);
                // The length written so far marks where the pause falls in the output. Nothing
                // sleeps here, and the offset later cuts the text into banner and rest.
                rec.pause_at.push_back(rec.out.str().size());
              }};
  startup_screens(con);
  // Fatal on failure, because pause_at[0] is read below.
  ASSERT_EQ(rec.pause_at.size(), 1u);
  const std::string screen = rec.out.str();
  const std::string tildes = " " + std::string(47, '~');
  const std::vector<std::string> banner = {
      "",
      tildes,
      "  Rivolantrex NONLINEAR REGRESSION MODELING SOFTWARE",
      " Copyright (C) The Rivolantrex Authors",
      "",
      " Curve-fits enzyme kinetic models to (X,Y) data by minimising the",
      " residual sum-of-squares using Marquardt-Levenberg optimization.",
      "",
      " Rivolantrex is owned and maintained by The Rivolantrex Authors.",
      "",
      "  NO CLAIM OR WARRANTY IS MADE WITH",
      "  RESPECT TO THE FITNESS OF THIS",
      "  SOFTWARE FOR A SPECIFIC APPLICATION,",
      "  AND THE RESPONSIBILITY IS ENTIRELY",
      "  WITH THE USER FOR ITS INSTALLATION",
      "  AND FUNCTIONALITY.",
      tildes,
      "",
      "         Copyright (C) The Rivolantrex Authors",
      "         Location: see the README of this distribution",
      "         All rights reserved.",
      "",
      " Web site: see the README of this distribution",
      "",
  };
  EXPECT_EQ(split_lines(screen.substr(0, rec.pause_at[0])), banner);

  const std::vector<std::string> rest = split_lines(screen.substr(rec.pause_at[0]));
  // One heading line, six models of five lines and nine summary lines make 40. Fatal, since fixed
  // indices up to 30 and an iterator at 31 follow.
  ASSERT_EQ(rest.size(), 1u + 6u * 5u + 9u);
  EXPECT_EQ(rest[0], " Model number is added to first line of data file.");
  EXPECT_EQ(rest[1], " #1 - ONE SITE MICHAELIS-MENTEN MODEL");
  EXPECT_EQ(rest[2], " Y = Vmax / (1 + (Km/S))");
  EXPECT_EQ(rest[3], " Y = P2 / ( 1.0 + P1/X1 )");
  EXPECT_EQ(rest[4], " NOTE: DATA.IN file requires X1,Y data columns");
  EXPECT_EQ(rest[5], tildes);
  // Model m starts at 1 + 5 * (m - 1), so model 4 starts at 16 and the sixth block ends with its
  // tildes at 30.
  EXPECT_EQ(rest[16], " #4 - NONCOMPETITIVE INHIBITION MODEL");
  EXPECT_EQ(rest[17], " Y = Vmax / ((1 + Km/S) * (1 + I/aKI))");
  EXPECT_EQ(rest[18], " Y = P2 / ((1.0 + P1 / X1) * (1.0 + X2 / P3))");
  EXPECT_EQ(rest[19], " NOTE: DATA.IN file requires X1,X2=I,Y data columns");
  EXPECT_EQ(rest[30], tildes);
  const std::vector<std::string> summary = {
      " Mathematical Function Expression Parser",
      " " + std::string(40, '='),
      " Supports: +, -, *, /, ^",
      " Supports: \"V\"=ln(), \"W\"=log(), \"U\"=exp(), \"Q\"=tan(), \"P\"=sin(), \"O\"=cos()",
      " Supports: \"R\"=tanh(), \"Y\"=asin(), \"X\"=acos(), \"Z\"=atan(), \"S\"=sqrt()",
      " Supports: P1, P2,..., P8 --> Model parameter variables",
      " Supports: X1, X2, X3     --> Independent X variables",
      " Supports: C1, C2, C3     --> Constant values: 1, 2, 3",
      "",
  };
  EXPECT_EQ(std::vector<std::string>(rest.begin() + 31, rest.end()), summary);
}

// Screen output that records how much of it had reached the screen at each pause.
class FlushRecorder : public std::stringbuf {
 public:
  std::size_t flushed = 0;

 protected:
  // Flushing the ostream ends up here. The text stays in the buffer, so str() keeps growing while
  // flushed holds the length at the latest flush. Returning 0 reports success; -1 would set the
  // stream's badbit.
  int sync() override {
    flushed = str().size();
    return 0;
  }
};

// Whatever was written before a pause is on the screen while it lasts, on a terminal or a pipe.
TEST(Screens, EveryPauseComesAfterAFlush) {
  // Lambdas without captures convert to the plain function pointer in show.
  const struct {
    const char* what;
    void (*show)(Console&);
  } cases[] = {
      {"banner", [](Console& con) { startup_screens(con); }},
      {"about notice",
       [](Console& con) {
         const std::string reply = padded("LICENSE", 200);
         help1(con, reply);
         help2(con, reply);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FlushRecorder screen;
    std::ostream out(&screen);
    std::istringstream in("\n");
    std::ostringstream err;
    std::vector<std::size_t> unflushed;
    // The pause records how many characters were written since the last flush: 120 written with
    // 100 flushed would give 20.
    Console con{in, out, err,
                [&](int) { unflushed.push_back(screen.str().size() - screen.flushed); }};
    c.show(con);
    // One element equal to 0 checks two things: the case paused exactly once, and nothing was
    // still waiting then.
    EXPECT_EQ(unflushed, std::vector<std::size_t>{0});
    // Without this, a case that wrote nothing before its pause would pass with 0 - 0.
    EXPECT_GT(screen.flushed, 0u);
  }
}

}  // namespace
}  // namespace rivo
