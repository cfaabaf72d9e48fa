// The file-name reader and the whole file dialogue, driven through run_program with scripted
// answers in a temporary working directory.
#include "driver/dialogue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run.hpp"
#include "support/os_only.hpp"
#include "support/scripted_console.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

using testing::ScriptedConsole;
using testing::TempDir;

const std::string mm_file = "1 ! model\n0.5 10\n0.01 0.01\n100 100\n1 5\n2 6.7\n4 8\n8 8.9\n";
const std::string closing = "\nPress <enter> to quit: ";
const std::string not_found = "\n  No data file was found. Try again.\n";
const std::string listing_prompt = "Select a file number from the list to curve-fit: ";

// The name in brackets is the answer a bare Enter takes. The screen does not hold what is typed,
// so the text ends right after "] " and the next output follows it directly.
std::string file_prompt(std::string_view name) {
  return "\n  Enter data file name or ? or ?? for help.\n  Data file name <Enter> or \"X\" to "
         "quit: [" +
         std::string(name) + "] ";
}

// The model's name is given without the padding it has inside the program, so these comparisons
// also pin that the dialogue trims it.
std::string confirmation(int model, std::string_view name) {
  return "  You selected to fit model # " + std::to_string(model) + " to the data.\n  " +
         std::string(name) + "\n  Is this correct [Y] or [N] to reselect: ";
}

// Adds the pauses the console was asked for, in order, to the status, screen and error text of a
// run.
struct Session : testing::ProgramRun {
  std::vector<int> pauses;
};

// Each line of the keyboard text answers one prompt, in order, so a script must also hold the
// answers that quit: "0" at the listing, Enter for the offered X, and Enter at the closing prompt.
// A script that is too short ends in status 2.
Session run(const TempDir& dir, std::string keyboard) {
  ScriptedConsole sc(std::move(keyboard));
  Session r;
  r.status = run_program(sc.console(), dir.path());
  r.screen = sc.screen();
  r.errors = sc.errors();
  r.pauses = sc.pauses();
  return r;
}

// The text after the last listing prompt: what one pass of the dialogue showed.
std::string after_last_listing(const Session& r) {
  // Without the npos check, adding the prompt's length would wrap round to a small offset and give
  // text from the start of the screen. The empty string makes a comparison fail plainly instead.
  const auto pos = r.screen.rfind(listing_prompt);
  return pos == std::string::npos ? std::string() : r.screen.substr(pos + listing_prompt.size());
}

// The answer is a blank-padded field of fixed width that serves as both default and result. The
// prompt loses its trailing blanks and is shown with one blank before and one after, so " Name:
// [old] " padded to 512 appears as "  Name: [old] ".
TEST(Getstr, EnterKeepsTheAnswerAndATypedReplyReplacesIt) {
  const std::string prompt = padded(" Name: [old] ", 512);
  {
    ScriptedConsole sc("\n");
    std::string answer = padded("old", 200);
    getstr(sc.console(), prompt, answer);
    EXPECT_EQ(answer, padded("old", 200));
    EXPECT_EQ(sc.screen(), "  Name: [old] ");
  }
  {
    // A reply of blanks alone counts as Enter and keeps the default.
    ScriptedConsole sc("   \n");
    std::string answer = padded("old", 200);
    getstr(sc.console(), prompt, answer);
    EXPECT_EQ(answer, padded("old", 200));
  }
  {
    // Leading blanks are dropped but the one inside the name stays, and the field is padded again
    // to 200 so that nothing of the old answer is left.
    ScriptedConsole sc("   new one\n");
    std::string answer = padded("old", 200);
    getstr(sc.console(), prompt, answer);
    EXPECT_EQ(answer, padded("new one", 200));
  }
}

// Two limits apply in turn: 80 characters of the reply, then the width of the answer. Of 100 typed
// characters 80 are kept in a field of 200, and of 16 typed characters a field of 10 keeps the
// first 10.
TEST(Getstr, OnlyTheFirst80TypedCharactersCount) {
  ScriptedConsole sc(std::string(100, 'a') + "\n");
  std::string answer = padded("", 200);
  getstr(sc.console(), padded("p", 512), answer);
  EXPECT_EQ(answer, padded(std::string(80, 'a'), 200));
  std::string short_answer = padded("", 10);
  ScriptedConsole sc2("abcdefghijklmnop\n");
  getstr(sc2.console(), padded("p", 512), short_answer);
  EXPECT_EQ(short_answer, "abcdefghij");
}

// A prompt with nothing but blanks has no last character to trim back to, so its full length is
// kept: 3 blanks, plus the one before and the one after, make 5.
TEST(Getstr, ABlankPromptIsShownWhole) {
  ScriptedConsole sc("\n");
  std::string answer = padded("a", 5);
  getstr(sc.console(), std::string(3, ' '), answer);
  EXPECT_EQ(sc.screen(), "     ");
}

// With no file chosen the offered name is X, so Enter alone quits. The exact comparison shows that
// nothing comes between the file prompt and the closing prompt.
TEST(Dialogue, ZeroInTheListingOffersXAndEnterQuits) {
  TempDir dir;
  dir.write("mm.dat", mm_file);
  const Session r = run(dir, "0\n\n\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(after_last_listing(r), file_prompt("X") + closing);
  EXPECT_EQ(r.pauses, std::vector<int>{5});
  EXPECT_EQ(r.errors, "");
}

// The listing's "1" offers mm.dat first, so a typed X has to win over a usable default. Blanks and
// a tab before it do not matter.
TEST(Dialogue, XAndLowerXQuitButLongerNamesAreFileNames) {
  for (const char* quit : {"X", "x", "  x", "\tX"}) {
    SCOPED_TRACE(quit);
    TempDir dir;
    dir.write("mm.dat", mm_file);
    const Session r = run(dir, "1\n" + std::string(quit) + "\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(after_last_listing(r), file_prompt("mm.dat") + closing);
  }
  // These begin with the quit letter but are longer, so they are looked up as files, are not
  // found, and lead back to the listing. That is why this script needs the three further answers
  // that quit.
  for (const char* name : {"XX", "x1"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    dir.write("mm.dat", mm_file);
    const Session r = run(dir, "1\n" + std::string(name) + "\n0\n\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.count(not_found), 1u);
  }
}

TEST(Dialogue, NameWithoutPointGetsDatAppended) {
  TempDir dir;
  dir.write("mm.dat", mm_file);
  dir.write("other.dat", "1\n");
  // The listing offers mm.dat; the typed "mm" is looked up as mm.dat and imported; "n" at the
  // confirmation goes back to the listing, where 0 and Enter quit.
  const Session r = run(dir, "2\nmm\nn\n0\n\n\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.shows(" DATA FILE PATH NAME: " + testing::folder_text(dir.path()) + "mm.dat\n"));
  EXPECT_TRUE(r.shows(confirmation(1, "ONE SITE MICHAELIS-MENTEN MODEL")));
  // One listing at the start and one after the "n"; the "0" answers the second.
  EXPECT_EQ(r.count(listing_prompt), 2u);
}

// A point anywhere in the name keeps ".dat" from being added. The file run.1.dat is a decoy
// without a model number, so the confirmation could not appear if the suffix were added after all.
TEST(Dialogue, NameWithAPointIsUsedAsTyped) {
  TempDir dir;
  dir.write("run.1", mm_file);
  dir.write("run.1.dat", "not this one\n");
  const Session r = run(dir, "0\nrun.1\nn\n0\n\n\n");
  EXPECT_TRUE(r.shows(" DATA FILE PATH NAME: " + testing::folder_text(dir.path()) + "run.1\n"));
  EXPECT_TRUE(r.shows(confirmation(1, "ONE SITE MICHAELIS-MENTEN MODEL")));
}

// The "0" leaves X as the offered name, so mm.dat can only come from the typed reply.
TEST(Dialogue, LeadingBlanksAndTabsBeforeANameAreIgnored) {
  TempDir dir;
  dir.write("mm.dat", mm_file);
  const Session r = run(dir, "0\n \t  mm.dat\nn\n0\n\n\n");
  EXPECT_TRUE(r.shows(" DATA FILE PATH NAME: " + testing::folder_text(dir.path()) + "mm.dat\n"));
}

TEST(Dialogue, MissingFileStartsOver) {
  TempDir dir;
  dir.write("mm.dat", mm_file);
  const Session r = run(dir, "1\nnothing.dat\n0\n\n\n");
  EXPECT_EQ(r.status, 0);
  const auto pos = r.screen.find(file_prompt("mm.dat"));
  ASSERT_NE(pos, std::string::npos);
  // Taking one character more than the message checks that it follows the prompt at once and that
  // a blank line comes after it.
  EXPECT_EQ(r.screen.substr(pos + file_prompt("mm.dat").size(), not_found.size() + 1),
            not_found + "\n");
  EXPECT_EQ(r.count(listing_prompt), 2u);
}

// The "." replaces the offered mm.dat, and the Enter after it leaves the notice. The name is then
// empty, so with the suffix it becomes ".dat", which does not exist here.
TEST(Dialogue, PointClearsTheNameShowsTheAboutNoticeAndLooksForDotDat) {
  TempDir dir;
  dir.write("mm.dat", mm_file);
  const Session r = run(dir, "1\n.\n\n0\n\n\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.shows(" ENTER FILE NAME: X TO QUIT PROGRAM.\n"));
  EXPECT_EQ(r.pauses, (std::vector<int>{5, 5}));
  EXPECT_EQ(r.count(not_found), 1u);
}

// The notice does not use up the reply: the same word is still looked up as a file name
// afterwards. The first directory has no such file, while in the second LICENSE.dat imports and
// reaches the confirmation.
TEST(Dialogue, LicenseShowsTheNoticeThenLooksForLicenseDat) {
  TempDir dir;
  const Session r = run(dir, "0\nLICENSE\n\n0\n\n\n");
  EXPECT_TRUE(r.shows(" ENTER FILE NAME: X TO QUIT PROGRAM.\n"));
  EXPECT_EQ(r.count(not_found), 1u);
  TempDir with_file;
  with_file.write("LICENSE.dat", mm_file);
  const Session found = run(with_file, "0\nLICENSE\n\nn\n0\n\n\n");
  EXPECT_TRUE(found.shows(confirmation(1, "ONE SITE MICHAELIS-MENTEN MODEL")));
}

TEST(Dialogue, HelpRepliesShowTheirScreenAndStartOver) {
  for (const char* reply : {"?", "??", " ??"}) {
    SCOPED_TRACE(reply);
    TempDir dir;
    dir.write("mm.dat", mm_file);
    const Session r = run(dir, "1\n" + std::string(reply) + "\n\n0\n\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.shows(" ENTER <CR>\n"));
    EXPECT_EQ(r.count(listing_prompt), 2u);
    // A help reply is never looked up as a file, unlike "." and "LICENSE".
    EXPECT_EQ(r.count(not_found), 0u);
  }
}

TEST(Dialogue, BadModelNumberStartsOver) {
  TempDir dir;
  dir.write("seven.dat", "7\n1 2\n0 0\n9 9\n1 2\n");
  const Session r = run(dir, "1\n\n0\n\n\n");
  EXPECT_TRUE(r.shows(" Enter a model # from 1 to  6 in line 1 of data file.\n"));
  // The expected text runs on into the next listing, which pins that nothing is shown between the
  // error and the fresh start.
  EXPECT_TRUE(
      r.shows(" 6 - MIXED NONCOMPETITIVE MODEL\n"
              " Data file model number error! Enter [1...6] in line 1 of data file\n"
              "\nList of numbered"));
  EXPECT_EQ(r.count(listing_prompt), 2u);
}

TEST(Dialogue, UnreadableFileGivesTheModelNumberErrorAfterTheOpenFailure) {
  TempDir dir;
  // A directory exists under the typed name, so the dialogue finds it, but it cannot be opened as
  // a data file. The missing model number then gives the second message.
  std::filesystem::create_directory(dir.path() / "folder.dat");
  const Session r = run(dir, "0\nfolder.dat\n0\n\n\n");
  EXPECT_TRUE(
      r.shows("  Could not open the input file \"folder.dat\" on unit       20\n"
              " Data file model number error! Enter [1...6] in line 1 of data file\n"));
}

// The import has already explained the errors, so the next listing follows its last line directly
// and the confirmation is never reached.
TEST(Dialogue, RefusedFileStartsOverWithoutAFurtherMessage) {
  TempDir dir;
  dir.write("commas.dat", "4\n100.0,100.0,100.0\n0.1 0.1 0.1\n1e3 1e3 1e3\n1 0 1\n");
  const Session r = run(dir, "1\n\n0\n\n\n");
  EXPECT_TRUE(
      r.shows(" Correct the error(s) in the data file and rerun the file or select another "
              "file.\n\nList of numbered"));
  EXPECT_FALSE(r.shows("You selected"));
}

TEST(Dialogue, ANameFillingAllTwoHundredCharactersCountsAsNoSelection) {
  TempDir dir;
  // The name has 210 characters, so a field of 200 is filled without a single trailing blank, and
  // that is taken as no selection.
  dir.write(std::string(206, 'n') + ".dat", mm_file);
  const Session r = run(dir, "1\n0\n\n\n");
  EXPECT_TRUE(r.shows(listing_prompt + "\n-->No data file number was selected. Try again.\n\n"
                                       "List of numbered"));
}

// A name from the listing is used whole, so a long name of an existing file imports.
TEST(Dialogue, LongNameFromTheListingImports) {
  TempDir dir;
  // At 154 characters the name is longer than the 80 a typed reply may have but fits the field of
  // 200. Enter must therefore keep the listed name as it stands.
  const std::string name = std::string(150, 'l') + ".dat";
  dir.write(name, mm_file);
  const Session r = run(dir, "1\n\nn\n0\n\n\n");
  EXPECT_TRUE(r.shows(file_prompt(name)));
  EXPECT_TRUE(r.shows(confirmation(1, "ONE SITE MICHAELIS-MENTEN MODEL")));
}

TEST(Dialogue, DirectoryWithBlanksImports) {
  TempDir dir("my data folder");
  dir.write("mm.dat", mm_file);
  const Session r = run(dir, "1\n\nn\n0\n\n\n");
  EXPECT_TRUE(r.shows(" DATA FILE PATH: " + testing::folder_text(dir.path()) + "\n"));
  EXPECT_TRUE(r.shows(confirmation(1, "ONE SITE MICHAELIS-MENTEN MODEL")));
}

// With more than 1004 points a confirmed model goes to the closing prompt without a fit, which
// shows plainly which answers confirm.
TEST(Dialogue, AnyAnswerButNConfirmsAndMoreThan1004PointsEndTheRun) {
  std::string content = "1\n1 2\n0.01 0.01\n100 100\n";
  // 1005 is the smallest count above the limit of 1004.
  for (int i = 1; i <= 1005; ++i) content += std::to_string(i) + " 1\n";
  for (const char* answer : {"y", "Y", "q", "", "yes"}) {
    SCOPED_TRACE(answer);
    TempDir dir;
    dir.write("big.dat", content);
    const Session r = run(dir, "1\n\n" + std::string(answer) + "\n\n");
    EXPECT_EQ(r.status, 0);
    // The closing prompt right after the confirmation shows both that the answer confirmed and
    // that no fit report was printed.
    EXPECT_TRUE(r.screen.ends_with(confirmation(1, "ONE SITE MICHAELIS-MENTEN MODEL") + closing));
  }
  // "no" counts like "n", and each of these leads back to the listing, where the script has to
  // quit.
  for (const char* answer : {"n", "N", "no"}) {
    SCOPED_TRACE(answer);
    TempDir dir;
    dir.write("big.dat", content);
    const Session r = run(dir, "1\n\n" + std::string(answer) + "\n0\n\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.count(listing_prompt), 2u);
    EXPECT_EQ(after_last_listing(r), file_prompt("X") + closing);
  }
}

// A name the dialogue finds but the import cannot (an absolute path is appended to the working
// directory) ends the whole program.
TEST(Dialogue, ImportStopEndsTheProgramWithStopExecution) {
  TempDir elsewhere;
  const std::filesystem::path file = elsewhere.write("mm.dat", mm_file);
  TempDir dir;
  // The script ends with the name, so a further prompt would run out of input and give status 2
  // instead of 0.
  const Session r = run(dir, "0\n" + file.string() + "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "STOP EXECUTION\n");
  EXPECT_TRUE(r.screen.ends_with("\nNo data file was found! STOP\n\n"));
}

// Input ends at the listing, the file-name prompt, the confirmation and the closing prompt.
TEST(Dialogue, EndOfKeyboardInputEndsTheProgramWithStatusTwo) {
  // The fourth script runs out at the second listing, after the "n" has sent the dialogue back
  // there.
  for (const char* script : {"", "1\n", "1\n\n", "1\n\nn\n", "0\n\n"}) {
    SCOPED_TRACE(script);
    TempDir dir;
    dir.write("mm.dat", mm_file);
    const Session r = run(dir, script);
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(r.errors.empty());
  }
}

}  // namespace
}  // namespace rivo
