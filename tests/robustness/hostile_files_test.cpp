// Data files as they arrive from spreadsheets, instruments and other people's editors, each
// imported through a whole session (or the import alone) with the outcome the program defines
// for it: a message and the listing again, the error report with its status, or a complete fit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "data_input/data_import.hpp"
#include "robustness_support.hpp"
#include "support/os_only.hpp"
#include "util/free_read.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

using namespace robustness;

const std::string nul(1, '\0');

// The import alone, with its screen.
struct Imported {
  ImportResult result;
  std::string screen;
};

Imported import(const TempDir& dir, std::string_view name) {
  std::ostringstream out;
  Imported r{data_import(out, padded(name, 200), dir.path()), {}};
  r.screen = out.str();
  return r;
}

// The outcome of a stop inside the import alone.
FatalStop import_stop(const TempDir& dir, std::string_view name) {
  std::ostringstream out;
  try {
    static_cast<void>(data_import(out, padded(name, 200), dir.path()));
  } catch (const FatalStop& stop) {
    return stop;
  }
  ADD_FAILURE() << "the import did not stop";
  return FatalStop(-1, "");
}

// A session that ends with the error report of a bad value in the data file.
void expect_bad_value_stop(const Session& s, int item) {
  EXPECT_EQ(s.status, 2);
  EXPECT_NE(s.errors.find(", item " + std::to_string(item) + " of a free read"), std::string::npos)
      << s.errors;
  EXPECT_NE(s.errors.find("bad value in line "), std::string::npos) << s.errors;
  EXPECT_FALSE(s.shows("You selected"));
  EXPECT_FALSE(s.shows(closing));
}

// ---------------------------------------------------------------------------------------------
// Files without a usable header

TEST(HostileFile, EmptyOrBlankFileIsRefusedWithTheNoDataWarningAndTheModelNumberError) {
  for (const char* content : {"", "\n\n \n", "\r\n\r\n", "   "}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(content)));
    TempDir dir;
    dir.write("empty.dat", content);
    const Session s = run_session(dir, refused_first_file);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.errors, "");
    EXPECT_TRUE(s.shows(path_lines(dir.path(), "empty.dat") + no_data_warning + model_number_error +
                        "\nList of numbered"));
    EXPECT_EQ(s.count(listing_prompt), 2u);
    EXPECT_TRUE(s.screen.ends_with(file_prompt("X") + closing));
  }
}

// A tab is no blank for the line tests, so a line of tabs has a counted line of no fields; the
// free read skips the tabs and finds the end of the file.
TEST(HostileFile, FileOfTabsIsRefusedWithTheModelNumberErrorAlone) {
  TempDir dir;
  dir.write("tabs.dat", "\t\t\n\t\n");
  const Session s = run_session(dir, refused_first_file);
  EXPECT_EQ(s.status, 0);
  EXPECT_TRUE(
      s.shows(path_lines(dir.path(), "tabs.dat") + model_number_error + "\nList of numbered"));
}

TEST(HostileFile, HeaderWithoutDataReachesTheSortWhichEndsTheProgram) {
  for (const char* content : {"1 ! model\n0.5 10\n0.01 0.01\n100 100\n",
                              "1\n0.5 10\n0.01 0.01\n100 100\n\n# notes\n1 5\n"}) {
    SCOPED_TRACE(content);
    TempDir dir;
    dir.write("header.dat", content);
    const Imported r = import(dir, "header.dat");
    EXPECT_EQ(r.result.status, ImportStatus::imported);
    EXPECT_EQ(r.result.ndata, 0);

    const Session s = run_session(dir, fit_first_file);
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.errors, "ERROR STOP dsort3: n must be positive.\n");
    EXPECT_TRUE(s.screen.ends_with(confirmation(1, "ONE SITE MICHAELIS-MENTEN MODEL")));
  }
}

TEST(HostileFile, HeaderCutShortIsRefusedWithoutAMessage) {
  for (const char* content :
       {"1\n", "1\n0.5 10\n", "1\n0.5 10\n0.01 0.01\n", "1\n0.5 10\n0.01 0.01\n100"}) {
    SCOPED_TRACE(content);
    TempDir dir;
    dir.write("short.dat", content);
    const Session s = run_session(dir, refused_first_file);
    EXPECT_EQ(s.status, 0);
    EXPECT_FALSE(s.shows("You selected"));
    EXPECT_EQ(s.count(listing_prompt), 2u);
  }
}

// ---------------------------------------------------------------------------------------------
// NUL bytes and bytes above 127

TEST(HostileFile, NulAndHighBytesInCommentsAndBesideTheValuesAreIgnored) {
  TempDir dir;
  dir.write("odd.dat", "1 ! mod" + nul + "le \xe9t\xc3\xa9\n" +
                           "0.5 10 \xb5 ! the \xb5 is a field of its own, counted as a blank\n"
                           "0.01 0.01 ! \xff\xfe\n100 100\n1 5 ! " +
                           nul + nul + "\n2 6.7\n4 8 \x80\x81\n8 8.9\n");
  const Imported r = import(dir, "odd.dat");
  EXPECT_EQ(r.result.status, ImportStatus::imported);
  EXPECT_EQ(r.result.ndata, 4);
  EXPECT_EQ(r.result.start[0], 0.5);
  EXPECT_EQ(r.result.start[1], 10.0);
  EXPECT_EQ(r.result.x1[2], 4.0);
  EXPECT_EQ(r.result.y[2], 8.0);
  expect_complete_fit(run_session(dir, fit_first_file));
}

TEST(HostileFile, NulOrHighByteTouchingAValueIsABadValue) {
  struct Case {
    std::string content;
    int item;
  };
  const std::vector<Case> cases{
      {"1\n0.5 10\n0.01 0.01\n100 100\n1 5\n2 6.7" + nul + "\n", 2},
      {nul + nul + nul + nul, 1},
      {"1\n0.5 10\n0.01 0.01\n100 100\n1 5\n" + nul + "\n2 6\n", 1},
      {"1\n0.5 10\n0.01 0.01\n100 100\n1 5\n2 6.7\xc2\xb5\n", 2},
      // The column count sees a blank where the byte is, the free read a value that is no number.
      {"1\n0.5 \xb5 10\n0.01 0.01\n100 100\n1 5\n", 2},
      {"1\xa0\n0.5 10\n0.01 0.01\n100 100\n1 5\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.content));
    TempDir dir;
    dir.write("bad.dat", c.content);
    expect_bad_value_stop(run_session(dir, fit_first_file), c.item);
  }
}

TEST(HostileFile, ByteOrderMarkOnLineOneIsABadModelNumber) {
  TempDir dir;
  dir.write("bom.dat", "\xef\xbb\xbf" + mm_file);
  expect_bad_value_stop(run_session(dir, fit_first_file), 1);
  EXPECT_EQ(import_stop(dir, "bom.dat").status(), 2);
}

// ---------------------------------------------------------------------------------------------
// Long lines and many lines

TEST(HostileFile, MegabyteCommentsOnHeaderAndDataLinesAreIgnored) {
  const std::string megabyte(1 << 20, 'x');
  TempDir dir;
  dir.write("long.dat", "1 ! " + megabyte + "\n0.5 10 ! " + megabyte +
                            "\n0.01 0.01\n100 100\n1 5 ! " + megabyte + "\n2 6.7\n4 8\n8 8.9 " +
                            megabyte + "\n");
  const Imported r = import(dir, "long.dat");
  EXPECT_EQ(r.result.status, ImportStatus::imported);
  EXPECT_EQ(r.result.ndata, 4);
  expect_complete_fit(run_session(dir, fit_first_file));
}

TEST(HostileFile, OnlyTheFirst160CharactersOfAMegabyteStartValueLineAreCounted) {
  std::string fields = "0.5 10";
  while (fields.size() < (1u << 20)) fields += " 7";
  TempDir dir;
  dir.write("fields.dat", "1\n" + fields + "\n0.01 0.01\n100 100\n1 5\n");
  const Session s = run_session(dir, refused_first_file);
  EXPECT_EQ(s.status, 0);
  EXPECT_TRUE(
      s.shows(path_lines(dir.path(), "fields.dat") + parameter_count_error + "\nList of numbered"));
}

TEST(HostileFile, MegabyteOfBlanksBeforeTheValuesEndsTheDataBlock) {
  TempDir dir;
  dir.write("blanks.dat",
            "1\n0.5 10\n0.01 0.01\n100 100\n1 5\n2 6.7\n" + std::string(1 << 20, ' ') + "4 8\n");
  const Imported r = import(dir, "blanks.dat");
  EXPECT_EQ(r.result.status, ImportStatus::imported);
  EXPECT_EQ(r.result.ndata, 2);
}

TEST(HostileFile, MegabyteNumbers) {
  TempDir dir;
  // A million-digit Y value overflows to infinity ...
  dir.write("huge.dat", "1\n0.5 10\n0.01 0.01\n100 100\n1 1" + std::string(1 << 20, '0') + "\n");
  const Imported r = import(dir, "huge.dat");
  EXPECT_EQ(r.result.status, ImportStatus::imported);
  EXPECT_EQ(r.result.y[0], HUGE_VAL);
  // ... and a million-digit model number is no 32-bit integer.
  dir.write("model.dat", "1" + std::string(1 << 20, '0') + "\n0.5 10\n0.01 0.01\n100 100\n1 5\n");
  EXPECT_EQ(import_stop(dir, "model.dat").status(), 2);
}

TEST(HostileFile, TwoHundredThousandDataLinesStore1004PointsAndEndAtTheClosingPrompt) {
  std::string content = "1\n0.5 10\n0.01 0.01\n100 100\n";
  for (int i = 1; i <= 200000; ++i) {
    // Lines after the 1004th point are never read, so a bad value there changes nothing.
    content += i == 1005 ? std::string("abc\n") : std::to_string(i) + " 1\n";
  }
  TempDir dir;
  dir.write("many.dat", content);
  const Imported r = import(dir, "many.dat");
  EXPECT_EQ(r.result.status, ImportStatus::imported);
  EXPECT_EQ(r.result.ndata, 200000);
  ASSERT_EQ(r.result.x1.size(), 1004u);
  EXPECT_EQ(r.result.x1[1003], 1004.0);

  const Session s = run_session(dir, fit_first_file);
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.errors, "");
  EXPECT_TRUE(s.screen.ends_with(confirmation(1, "ONE SITE MICHAELIS-MENTEN MODEL") + closing));
}

TEST(HostileFile, Exactly1004DataLinesAreFitted) {
  std::string content = "1\n0.5 10\n0.01 0.01\n100 100\n";
  for (int i = 1; i <= 1004; ++i) {
    const double x = i / 100.0;
    content += std::to_string(x) + " " + std::to_string(10.0 * x / (x + 2.0)) + "\n";
  }
  TempDir dir;
  dir.write("full.dat", content);
  const Session s = run_session(dir, fit_first_file);
  expect_complete_fit(s);
  EXPECT_TRUE(s.shows(" Data points:        1004\n"));
}

// ---------------------------------------------------------------------------------------------
// Line ends

std::string with_line_ends(const std::vector<std::string>& lines,
                           const std::vector<std::string>& ends) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += lines[i] + ends[i % ends.size()];
  return text;
}

std::string with_placeholder(std::string text, const std::string& dir) {
  for (auto pos = text.find(dir); pos != std::string::npos; pos = text.find(dir, pos))
    text.replace(pos, dir.size(), "<dir>");
  return text;
}

TEST(HostileFile, LfCrLfLoneCrAndMixedLineEndsReadAlike) {
  const std::vector<std::string> lines{
      "3 ! competitive", "20 20 50",    "0.1 0.1 0.1", "1e3 1e3 1e3", "200 0 18.1", "200 50 11",
      "100 0 15.4",      "100 50 11.3", "50 0 14.7",   "50 50 9.9",   "",           "# notes"};
  struct Case {
    const char* label;
    std::string content;
  };
  std::string unterminated = with_line_ends({lines.begin(), lines.end() - 2}, {"\n"});
  unterminated.pop_back();
  // In the mixed file a lone CR is never followed by an LF of the next line, which would make
  // the two one line end.
  const std::vector<Case> cases{
      {"LF", with_line_ends(lines, {"\n"})},
      {"CR LF", with_line_ends(lines, {"\r\n"})},
      {"CR", with_line_ends(lines, {"\r"})},
      {"mixed", with_line_ends(lines, {"\n", "\r\n", "\r", "\r\n"})},
      {"no end on the last line", unterminated},
  };
  std::string reference;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    dir.write("ends.dat", c.content);
    const Imported r = import(dir, "ends.dat");
    EXPECT_EQ(r.result.status, ImportStatus::imported);
    EXPECT_EQ(r.result.model, 3);
    EXPECT_EQ(r.result.ndata, 6);
    EXPECT_EQ(r.result.upper[2], 1000.0);
    EXPECT_EQ(r.result.x2[5], 50.0);
    EXPECT_EQ(r.result.y[5], 9.9);

    const Session s = run_session(dir, fit_first_file);
    expect_complete_fit(s);
    const std::string screen = with_placeholder(s.screen, dir.path().string());
    if (reference.empty()) {
      reference = screen;
    } else {
      EXPECT_EQ(screen, reference);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Numbers beyond the ordinary

TEST(HostileFile, OverflowNegativeZeroNanAndInfinityReadAsIeeeValues) {
  TempDir dir;
  dir.write("special.dat",
            "1\n1e400 -0\n-Inf NaN\nInfinity 1e-400\n1 nan\n-0 -0.0\ninf 2\n2 -INF\n");
  const ImportResult r = import(dir, "special.dat").result;
  EXPECT_EQ(r.status, ImportStatus::imported);
  EXPECT_EQ(r.start[0], HUGE_VAL);
  EXPECT_EQ(r.start[1], 0.0);
  EXPECT_TRUE(std::signbit(r.start[1]));
  EXPECT_EQ(r.lower[0], -HUGE_VAL);
  EXPECT_TRUE(std::isnan(r.lower[1]));
  EXPECT_EQ(r.upper[0], HUGE_VAL);
  EXPECT_EQ(r.upper[1], 0.0);
  EXPECT_FALSE(std::signbit(r.upper[1]));
  EXPECT_TRUE(std::isnan(r.y[0]));
  EXPECT_TRUE(std::signbit(r.x1[1]) && std::signbit(r.y[1]));
  EXPECT_EQ(r.x1[2], HUGE_VAL);
  EXPECT_EQ(r.y[3], -HUGE_VAL);
}

// With P1 = infinity and P2 = -0 every model value is -0, 0 or NaN, the sum of squares is NaN
// throughout, and every Jacobian column holds NaN: the iteration stops at once and the reports
// show the values as the number layouts write them.
TEST(HostileFile, OverflowNegativeZeroNanAndInfinityGoThroughTheFitToTheClosingPrompt) {
  TempDir dir;
  dir.write("special.dat",
            "1\n1e400 -0\n-Inf NaN\nInfinity 1e-400\n1 nan\n-0 -0.0\ninf 2\n2 -INF\n");
  const Session s = run_session(dir, fit_first_file);
  expect_complete_fit(s);
  EXPECT_TRUE(
      s.shows(" Model lower and upper bounds:\n     -Infinity           NaN\n"
              "      Infinity  0.000000E+00\n"));
  EXPECT_TRUE(
      s.shows("Iter    0 SSR:          NaN\nIter    1 SSR:          NaN\n"
              " No sensitive parameters, stopping\n\n Maximum iterations reached\n"));
  EXPECT_TRUE(s.shows("   P(1)             NaN\n   P(2)             NaN            NaN\n"));
  EXPECT_TRUE(s.shows(final_heading +
                      "   P(1) =     Infinity +/-          NaN  [         NaN,          NaN]\n"
                      "   P(2) = -.000000E+00 +/-          NaN  [         NaN,          NaN]\n"));
  // The sum of squares is NaN, so R-squared is 0 and the criterion takes its 1e-30 floor.
  EXPECT_TRUE(
      s.shows("   R-squared:   0.000000\n   Standard error:          NaN\n"
              "   Sum of squares:          NaN\n   Corrected AIC:  -0.26586E+03\n"));
  // The rows in order of X1: -0, 1, 2, infinity; each field right-aligned in 14 columns.
  const auto row = [](std::initializer_list<std::string> fields) {
    std::string line;
    for (const std::string& f : fields) {
      if (!line.empty()) line += ' ';
      line += std::string(14 - f.size(), ' ') + f;
    }
    return line + "\n";
  };
  EXPECT_TRUE(s.shows(row({"-0.000000", "-0.000000", "0.000000", "-0.000000"}) +
                      row({"1.000000", "NaN", "-0.000000", "NaN"}) +
                      row({"2.000000", "-Infinity", "-0.000000", "-Infinity"}) +
                      row({"Infinity", "2.000000", "NaN", "NaN"})));
  // The X axis ends at infinity, so no point is drawn and its labels read "Infinity" cut to five.
  EXPECT_TRUE(
      s.shows("\n     0" + std::string(28, ' ') + "Infin" + std::string(27, ' ') + "Infin\n"));
}

// ---------------------------------------------------------------------------------------------
// Names and things that are not files

TEST(HostileFile, FolderNamedLikeADataFileIsNotListedAndCannotBeOpened) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "x.dat");
  dir.write("x.dat/inside.dat", mm_file);
  const Session s = run_session(dir, "0\nx.dat\n0\n\n\n");
  EXPECT_EQ(s.status, 0);
  EXPECT_TRUE(s.shows("List of numbered directory data files *.dat: 0 found\n"));
  EXPECT_TRUE(s.shows(path_lines(dir.path(), "x.dat") +
                      " \nFILE_COLUMN_COUNT - Fatal error #5!\n"
                      "  Could not open the input file \"x.dat\" on unit       20\n" +
                      model_number_error + "\nList of numbered"));
  EXPECT_EQ(read_file(dir.path() / "x.dat" / "inside.dat"), mm_file);
}

// A pipe may never open and a device may never end; like a folder, neither can be read as a data
// file, and neither is listed.
TEST(HostileFile, PipeOrDeviceNamedLikeADataFileCannotBeOpened) {
  RIVO_LINUX_ONLY("FIFOs and /dev/zero");
#ifndef _WIN32
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.dat").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.path() / "zero.dat");
  for (const char* name : {"pipe.dat", "zero.dat"}) {
    SCOPED_TRACE(name);
    const Session s = run_session(dir, "0\n" + std::string(name) + "\n0\n\n\n");
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(s.shows("List of numbered directory data files *.dat: 0 found\n"));
    EXPECT_TRUE(s.shows(path_lines(dir.path(), name) + " \nFILE_COLUMN_COUNT - Fatal error #5!\n" +
                        "  Could not open the input file \"" + name + "\" on unit       20\n" +
                        model_number_error + "\nList of numbered"));
  }
#endif
}

// A folder in the place of the listing scratch file cannot be replaced: the note says so and the
// session goes on with the listing it holds.
TEST(HostileFile, FolderInThePlaceOfTheListingScratchFileIsNotedAndTheListingShown) {
  TempDir dir;
  dir.write("mm.dat", mm_file);
  std::filesystem::create_directory(dir.path() / std::string(listing_file));
  const Session s = run_session(dir, fit_first_file);
  EXPECT_TRUE(
      s.shows(" Note: the file list could not be saved as DirContents.txt (Is a "
              "directory)\n\nList of numbered directory data files *.dat: 1 found\n"))
      << s.screen;
  expect_complete_fit(s);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / std::string(listing_file)));
}

TEST(HostileFile, FileThatDisappearsAfterTheListingIsNotFound) {
  TempDir dir;
  const auto file = dir.write("gone.dat", mm_file);
  HookedKeyboard keys({"1\n", "\n", "0\n", "\n", "\n"});
  keys.before_line(1, [&] { std::filesystem::remove(file); });
  std::istream in(&keys);
  const Session s = run_session(dir.path(), in);
  EXPECT_EQ(s.status, 0);
  EXPECT_TRUE(s.shows("  1  gone.dat\n"));
  EXPECT_TRUE(s.shows(file_prompt("gone.dat") + not_found + "\nList of numbered"));
  EXPECT_TRUE(s.shows("List of numbered directory data files *.dat: 0 found\n"));
}

TEST(HostileFile, FileReplacedByAFolderAfterTheListingCannotBeOpened) {
  TempDir dir;
  const auto file = dir.write("swap.dat", mm_file);
  HookedKeyboard keys({"1\n", "\n", "0\n", "\n", "\n"});
  keys.before_line(1, [&] {
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
  });
  std::istream in(&keys);
  const Session s = run_session(dir.path(), in);
  EXPECT_EQ(s.status, 0);
  EXPECT_TRUE(s.shows(path_lines(dir.path(), "swap.dat") +
                      " \nFILE_COLUMN_COUNT - Fatal error #5!\n"
                      "  Could not open the input file \"swap.dat\" on unit       20\n" +
                      model_number_error));
}

TEST(HostileFile, ImportOfAMissingFileStopsTheProgram) {
  TempDir dir;
  std::ostringstream out;
  try {
    static_cast<void>(data_import(out, padded("missing.dat", 200), dir.path()));
    ADD_FAILURE() << "no stop";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.status(), 0);
    EXPECT_STREQ(stop.what(), "STOP EXECUTION");
  }
  EXPECT_TRUE(out.str().ends_with(path_lines(dir.path(), "missing.dat") +
                                  "\nNo data file was found! STOP\n\n"));
}

// A typed name that holds control characters is shown with them escaped, in the path lines and
// in the report of the bad value that stops the program.
TEST(HostileFile, TypedNameWithControlCharactersIsShownEscaped) {
  RIVO_LINUX_ONLY("Windows names cannot hold control characters");
  const std::string name = "\x1b]0;owned\x07\x1b[2J.dat";
  const std::string shown = "\\x1b]0;owned\\x07\\x1b[2J.dat";
  TempDir dir;
  dir.write(name, "1\n0.5 10\n0.01 0.01\n100 100\n1 x\n");
  const Session s = run_session(dir, "0\n" + name + "\n");
  EXPECT_TRUE(s.shows(path_lines(dir.path(), shown))) << s.screen;
  EXPECT_EQ(s.errors, "Error: bad value in line 5, item 2 of a free read from " + shown + "\n");
  EXPECT_EQ(s.screen.find('\x1b'), std::string::npos);
  EXPECT_EQ(s.status, 2);
}

// The system reads a file name only up to a NUL, so a name holding one would find another file.
TEST(HostileFile, NameHoldingANulNamesNoFile) {
  TempDir dir;
  dir.write("mm", mm_file);
  dir.write("mm.dat", mm_file);
  for (const std::string& name : {"mm" + nul + ".dat", "mm.dat" + nul, nul + "mm.dat"}) {
    SCOPED_TRACE(::testing::PrintToString(name));
    EXPECT_FALSE(file_name_exists(padded(name, 200), dir.path()));
    EXPECT_FALSE(RecordSource::open_file(dir.path() / name).has_value());
  }
  EXPECT_TRUE(file_name_exists(padded("mm.dat", 200), dir.path()));
}

TEST(HostileFile, NamesWithBlanksAndNonAsciiCharactersAreListedInOrderAndImport) {
  const std::vector<std::string> names{"b.dat", "my data.dat",
                                       "\xc3\x84rger donn\xc3\xa9"
                                       "es.dat",
                                       "\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf.dat"};
  TempDir dir;
  for (auto it = names.rbegin(); it != names.rend(); ++it) dir.write(*it, mm_file);

  // Chosen from the listing.
  for (std::size_t k = 0; k < names.size(); ++k) {
    SCOPED_TRACE(names[k]);
    const Session s = run_session(dir, std::to_string(k + 1) + "\n\ny\n\n");
    for (std::size_t j = 0; j < names.size(); ++j) {
      EXPECT_TRUE(s.shows("  " + std::to_string(j + 1) + "  " + names[j] + "\n"));
    }
    EXPECT_TRUE(s.shows(file_prompt(names[k]) + path_lines(dir.path(), names[k])));
    expect_complete_fit(s);
  }
  EXPECT_EQ(read_file(dir.path() / std::string(listing_file)),
            testing::file_lines({names[0], names[1], names[2], names[3]}));

  // Typed, with leading blanks, and without the extension.
  const Session typed = run_session(dir, "0\n  my data\ny\n\n");
  EXPECT_TRUE(typed.shows(path_lines(dir.path(), "my data.dat")));
  expect_complete_fit(typed);
}

// A typed name is used as typed: one that differs from the file's name only in letter case names
// the same file on Windows and no file on Linux.
TEST(HostileFile, TypedNameDifferingOnlyInLetterCase) {
  TempDir dir;
  dir.write("mm.dat", mm_file);
  if constexpr (testing::on_windows) {
    const Session s = run_session(dir, "0\nMM.DAT\ny\n\n");
    EXPECT_TRUE(s.shows(path_lines(dir.path(), "MM.DAT")));
    expect_complete_fit(s);
  } else {
    const Session s = run_session(dir, "0\nMM.DAT\n0\n\n\n");
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(s.shows(file_prompt("X") + not_found));
  }
}

// Typed as UTF-8, without its extension, a non-ASCII name reaches its file.
TEST(HostileFile, TypedNonAsciiName) {
  const std::string name = "\xc3\x84rger \xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf";
  TempDir dir;
  dir.write(name + ".dat", mm_file);
  const Session s = run_session(dir, "0\n" + name + "\ny\n\n");
  EXPECT_TRUE(s.shows(path_lines(dir.path(), name + ".dat")));
  expect_complete_fit(s);
}

TEST(HostileFile, NameOfTwoHundredCharacters) {
  const std::string name200 = std::string(196, 'n') + ".dat";
  const std::string name199 = std::string(195, 'm') + ".dat";
  {
    // From the listing it fills the whole name text, which counts as no selection.
    TempDir dir;
    dir.write(name200, mm_file);
    const Session s = run_session(dir, "1\n0\n\n\n");
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(s.shows(listing_prompt + "\n-->No data file number was selected. Try again.\n"));
  }
  {
    // Typed, only its first 80 characters count: no point, so ".dat" is added, and no such file.
    TempDir dir;
    dir.write(name200, mm_file);
    const Session s = run_session(dir, "0\n" + name200 + "\n0\n\n\n");
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(s.shows(file_prompt("X") + not_found));
  }
  {
    // One character less leaves a blank at the end of the name text: the file imports.
    TempDir dir;
    dir.write(name199, mm_file);
    const Session s = run_session(dir, fit_first_file);
    EXPECT_TRUE(s.shows(path_lines(dir.path(), name199)));
    expect_complete_fit(s);
  }
}

}  // namespace
}  // namespace rivo
