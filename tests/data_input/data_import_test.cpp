// The data file import: the path lines, the example file, every refusal and stop, the row cap,
// and the two counting helpers.
#include "data_input/data_import.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/os_only.hpp"
#include "support/scripted_console.hpp"
#include "support/test_names.hpp"
#include "util/console.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

using testing::read_file;
using testing::TempDir;

// The two lines every import writes first.
std::string path_lines(const TempDir& dir, std::string_view name) {
  const std::string folder = testing::utf8_text(dir.path()) + std::string(testing::separator);
  return "\n DATA FILE PATH: " + folder + "\n DATA FILE PATH NAME: " + folder + std::string(name) +
         "\n\n";
}

const std::string parameter_count_error =
    " Data file number of parameters is not consistent with chosen model!\n"
    " Moreover, confirm that the number of lower and upper bounds is the same as the number of "
    "parameters.\n"
    " Correct the error(s) in the data file and rerun the file or select another file.\n";

struct Imported {
  ImportResult result;
  std::string screen;
};

Imported import(const TempDir& dir, std::string_view name) {
  std::ostringstream out;
  ImportResult result = data_import(out, padded(name, 200), dir.path());
  return {std::move(result), out.str()};
}

// Runs an import that must end the program; returns the stop and the screen.
struct Stopped {
  int status = -1;
  std::string message;
  std::string screen;
};

Stopped import_stopping(const TempDir& dir, std::string_view name) {
  std::ostringstream out;
  try {
    static_cast<void>(data_import(out, padded(name, 200), dir.path()));
  } catch (const FatalStop& stop) {
    return {stop.status(), stop.what(), out.str()};
  }
  ADD_FAILURE() << "the import did not stop the program";
  return {};
}

// Checks `actual` against `expected` when a case gives one.
template <class T, class U>
void expect_given(const std::optional<T>& expected, const U& actual, std::string_view what) {
  if (expected) {
    EXPECT_EQ(actual, *expected) << what;
  }
}

// A value the import must have put in one of its columns.
enum class ResultColumn { start, lower, upper, x1, x2, x3, y };
constexpr const char* column_names[] = {"start", "lower", "upper", "x1", "x2", "x3", "y"};
struct Value {
  ResultColumn column;
  std::size_t index;
  double expected;
};

std::span<const double> column_of(const ImportResult& r, ResultColumn c) {
  const std::array<std::span<const double>, 7> columns{r.start, r.lower, r.upper, r.x1,
                                                       r.x2,    r.x3,    r.y};
  return columns.at(static_cast<std::size_t>(c));
}

// One file and what its import gives; a field left unset is not checked. `screen` is what the
// import writes after the two path lines.
struct ImportCase {
  const char* name;
  std::string file{};
  std::string content{};
  ImportStatus status{};
  std::optional<int> model{};
  std::optional<int> np{};
  std::optional<int> ndata{};
  std::optional<std::string> screen{};
  std::vector<Value> values{};
  std::optional<std::string> modelname{};  // trimmed; the field itself is 512 characters long
  std::optional<int> nx{};
  std::optional<int> nc{};
  std::optional<std::size_t> stored{};  // points held in each column
  bool is_folder = false;               // `file` is made a folder instead
  const char* folder = "work";          // the working directory's own name
};

std::vector<ImportCase> import_cases() {
  using enum ResultColumn;
  std::vector<Value> example_values;
  for (std::size_t j = 0; j < 3; ++j) {
    example_values.insert(example_values.end(),
                          {{start, j, 100.0}, {lower, j, 0.10}, {upper, j, 1000.0}});
  }
  // First and last point of curve 1 and the last point of the file.
  example_values.insert(example_values.end(), {{start, 3, 0.0},
                                               {x1, 0, 50.0},
                                               {x2, 0, 0.0},
                                               {y, 0, 0.032},
                                               {x1, 1, 100.0},
                                               {y, 1, 0.055},
                                               {x1, 7, 50.0},
                                               {x2, 7, 100.0},
                                               {y, 7, 0.017},
                                               {x1, 34, 700.0},
                                               {x2, 34, 400.0},
                                               {y, 34, 0.024},
                                               {x3, 34, 0.0},
                                               {y, 35, 0.0}});
  // Only the first 1004 points are read: a bad line after them is never reached, and the count
  // still reports every line of the block.
  std::string points_1006 = "1\n1 2\n0 0\n9 9\n";
  for (int i = 1; i <= 1004; ++i) {
    points_1006 += std::to_string(i) + " " + std::to_string(2 * i) + "\n";
  }
  points_1006 += "oops\nalso not a number\n";
  const ImportStatus imported = ImportStatus::imported;
  const ImportStatus refused = ImportStatus::refused;
  return {
      {.name = "ExampleFileImportsAsModelFourWithThirtyFivePoints",
       .file = "noncompetitive.dat",
       .content = read_file(RIVO_EXAMPLES_DIR "/noncompetitive.dat"),
       .status = imported,
       .model = 4,
       .np = 3,
       .ndata = 35,
       .screen = "",
       .values = example_values,
       .modelname = "NONCOMPETITIVE INHIBITION MODEL",
       .nx = 2,
       .nc = 1},
      {.name = "CrLfLineEndsImportLikeLf",
       .file = "crlf.dat",
       .content = "1 ! model\r\n1.0 2.0\r\n0.1 0.1\r\n10 10\r\n1 2\r\n3 4\r\n\r\nnotes\r\n",
       .status = imported,
       .ndata = 2,
       .values = {{x1, 1, 3.0}, {y, 1, 4.0}, {upper, 1, 10.0}}},
      {.name = "StartValuesWithCommasAndNoBlanksAreRefused",
       .file = "commas.dat",
       .content = "4\n100.0,100.0,100.0\n0.1 0.1 0.1\n1e3 1e3 1e3\n1 0 1\n",
       .status = refused,
       .model = 4,
       .screen = parameter_count_error},
      {.name = "FiveLinesWithAnEmptyFifthHaveNoPoints",
       .file = "empty.dat",
       .content = "1\n1 2\n0 0\n9 9\n\n",
       .status = imported,
       .ndata = 0},
      {.name = "ExtraValuesOnADataLineAreIgnored",
       .file = "three.dat",
       .content = "1\n1 2\n0 0\n9 9\n1.5 2.5 3.5\n4.5 5.5 6.5\n",
       .status = imported,
       .ndata = 2,
       .values = {{x1, 0, 1.5}, {y, 0, 2.5}, {x1, 1, 4.5}, {y, 1, 5.5}, {x2, 0, 0.0}}},
      {.name = "TooFewValuesRunningPastTheEndAreRefusedSilently",
       .file = "short.dat",
       .content = "3\n1 2 3\n0 0 0\n9 9 9\n1 2\n3 4\n5 6\n",
       .status = refused,
       .ndata = 3,
       .screen = ""},
      {.name = "ModelNumberOutOfRangeKeepsStatusOneAndListsTheModels",
       .file = "seven.dat",
       .content = "7\n1 2\n0 0\n9 9\n1 2\n",
       .status = imported,
       .model = 7,
       .np = 0,
       .screen = " Data file model number error!\n"
                 " Enter a model # from 1 to  6 in line 1 of data file.\n"
                 "\n"
                 " Valid model numbers are:\n"
                 " 1 - ONE SITE MICHAELIS-MENTEN MODEL\n"
                 " 2 - ONE SITE SIGMOIDAL HILL MODEL\n"
                 " 3 - COMPETITIVE INHIBITION MODEL\n"
                 " 4 - NONCOMPETITIVE INHIBITION MODEL\n"
                 " 5 - UNCOMPETITIVE INHIBITION MODEL\n"
                 " 6 - MIXED NONCOMPETITIVE MODEL\n"},
      {.name = "AHashLineEndsTheDataBlock",
       .file = "hash.dat",
       .content = "1\n1 2\n0 0\n9 9\n1 2\n3 4\n# notes\n5 6\nfree text\n",
       .status = imported,
       .ndata = 2,
       .values = {{x1, 2, 0.0}}},
      {.name = "FileEndingBeforeLineOneLeavesModelZero",
       .file = "void.dat",
       .content = "",
       .status = refused,
       .model = 0,
       .screen = " \nFILE_COLUMN_COUNT - Warning!\n"
                 "The file does not seem to contain any data.\n"},
      {.name = "FileEndingInTheHeaderIsRefusedSilently",
       .file = "header.dat",
       .content = "1\n1 2\n0 0\n",
       .status = refused,
       .model = 1,
       .np = 2,
       .screen = ""},
      {.name = "ADirectoryCannotBeOpenedAndLeavesModelZero",
       .file = "folder.dat",
       .status = refused,
       .model = 0,
       .screen = " \nFILE_COLUMN_COUNT - Fatal error #5!\n"
                 "  Could not open the input file \"folder.dat\" on unit       20\n",
       .is_folder = true},
      {.name = "NullValuesAndSlashesLeaveZeros",
       .file = "null.dat",
       .content = "1\n5.0, ,7.0\n0.5 /\n9 9\n1 2\n",
       .status = imported,
       .values =
           {{start, 0, 5.0}, {start, 1, 0.0}, {lower, 0, 0.5}, {lower, 1, 0.0}, {upper, 1, 9.0}}},
      {.name = "MoreThan1004PointsStoresOnlyThe1004First",
       .file = "big.dat",
       .content = points_1006,
       .status = imported,
       .ndata = 1006,
       .values = {{x1, 1003, 1004.0}, {y, 1003, 2008.0}},
       .stored = 1004},
      // The whole name is used: a long name of an existing file imports.
      {.name = "LongNameOfAnExistingFileImports",
       .file = std::string(150, 'n') + ".dat",
       .content = "1\n1 2\n0 0\n9 9\n1 2\n",
       .status = imported,
       .ndata = 1,
       .screen = ""},
      // The working directory's path keeps its blanks.
      {.name = "DirectoryWithBlanksImports",
       .file = "mm.dat",
       .content = "1\n1 2\n0 0\n9 9\n1 2\n3 4\n",
       .status = imported,
       .ndata = 2,
       .screen = "",
       .folder = "my data  folder"},
  };
}

// GoogleTest prints a case by its name, not as its bytes.
void PrintTo(const ImportCase& c, std::ostream* out) { *out << c.name; }

class DataImportCase : public ::testing::TestWithParam<ImportCase> {};

TEST_P(DataImportCase, GivesTheResultAndTheScreen) {
  const ImportCase& c = GetParam();
  TempDir dir(c.folder);
  if (c.is_folder) {
    std::filesystem::create_directory(dir.path() / c.file);
  } else {
    dir.write(c.file, c.content);
  }
  const Imported got = import(dir, c.file);
  const ImportResult& r = got.result;
  EXPECT_EQ(r.status, c.status);
  expect_given(c.model, r.model, "model");
  expect_given(c.np, r.np, "np");
  expect_given(c.nx, r.nx, "nx");
  expect_given(c.nc, r.nc, "nc");
  expect_given(c.ndata, r.ndata, "ndata");
  if (c.modelname) {
    EXPECT_EQ(trimmed(r.modelname), *c.modelname);
    EXPECT_EQ(r.modelname.size(), 512u);
  }
  if (c.stored) {
    ASSERT_EQ(r.x1.size(), *c.stored);
  }
  for (const Value& v : c.values) {
    const std::span<const double> column = column_of(r, v.column);
    const char* name = column_names[static_cast<std::size_t>(v.column)];
    ASSERT_LT(v.index, column.size()) << name;
    EXPECT_EQ(column[v.index], v.expected) << name << "[" << v.index << "]";
  }
  if (c.screen) {
    EXPECT_EQ(got.screen, path_lines(dir, c.file) + *c.screen);
  }
  if (std::string_view(c.folder) != "work") {
    EXPECT_NE(got.screen.find(c.folder + std::string(testing::separator) + c.file),
              std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DataImportCase, ::testing::ValuesIn(import_cases()),
                         testing::NamedBy<&ImportCase::name>{});

// An import that ends the program: a bad value where the free read needs a number (status 2),
// or no file at all (status 0). A case without content writes no file.
struct StopCase {
  const char* name;
  std::string file{};
  std::optional<std::string> content{};
  int status{};
  std::optional<std::string> message{};
  std::optional<std::string> screen{};  // after the path lines
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class DataImportStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(DataImportStop, EndsTheProgramWithAMessage) {
  const StopCase& c = GetParam();
  TempDir dir;
  if (c.content) dir.write(c.file, *c.content);
  const Stopped got = import_stopping(dir, c.file);
  EXPECT_EQ(got.status, c.status);
  EXPECT_FALSE(got.message.empty());
  expect_given(c.message, got.message, "message");
  if (c.screen) {
    EXPECT_EQ(got.screen, path_lines(dir, c.file) + *c.screen);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DataImportStop,
    ::testing::Values(
        StopCase{"TooFewValuesRunningIntoAppendedComments", "short.dat",
                 "3\n1 2 3\n0 0 0\n9 9 9\n1 2\n3 4\n5 6\n\nsome notes\n", 2},
        StopCase{"RealModelNumber", "bad.dat", "4.0\n1 2 3\n0 0 0\n9 9 9\n1 2 3\n", 2},
        StopCase{"LetterInADataLine", "bad.dat", "1\n1 2\n0 0\n9 9\n0.5 abc\n", 2},
        StopCase{"CommentTouchingAValue", "bad.dat", "1\n1 2\n0 0\n9 9!upper\n0.5 1\n", 2},
        StopCase{"CommentLineInsideTheBlock", "bad.dat", "1\n1 2\n0 0\n9 9\n0.5 1\n! notes\n2 3\n",
                 2},
        StopCase{"MissingFileStopsWithStopExecution", "nothing.dat", std::nullopt, 0,
                 "STOP EXECUTION", "\nNo data file was found! STOP\n\n"}),
    testing::NamedBy<&StopCase::name>{});

TEST(DataImport, AGivenModelSkipsLineOneAndReadsItsOwnCounts) {
  TempDir dir;
  // Line 1 names model 1 (two parameters); the given model has three and one X column.
  dir.write("own.dat", "1 ! Michaelis-Menten\n1 2 3\n0 0 0\n9 9 9\n1.5 2.5\n4.5 5.5\n");
  const GivenModel given{0, ModelInfo{padded("MY EQUATION", 512), 3, 1, 0}};
  std::ostringstream out;
  const ImportResult r = import_data_file(out, padded("own.dat", 200), dir.path(), 6, &given);
  EXPECT_EQ(out.str(), path_lines(dir, "own.dat"));
  EXPECT_EQ(r.outcome.kind, ImportKind::imported);
  EXPECT_EQ(r.model, 0);
  EXPECT_EQ(std::string(trimmed(r.modelname)), "MY EQUATION");
  EXPECT_EQ(r.np, 3);
  EXPECT_EQ(r.nc, 0);
  EXPECT_EQ(r.ndata, 2);
  EXPECT_EQ(r.start[2], 3.0);
  EXPECT_EQ(r.upper[2], 9.0);
  EXPECT_EQ(r.x1[1], 4.5);
  EXPECT_EQ(r.y[1], 5.5);

  // Line 1 is not read at all, so text there is no bad value; the counts still must match.
  dir.write("text.dat", "whatever\n1 2\n0 0\n9 9\n1 2 3\n");
  const GivenModel competitive{3, npar(3)};
  std::ostringstream out2;
  const ImportResult m =
      import_data_file(out2, padded("text.dat", 200), dir.path(), 6, &competitive);
  EXPECT_EQ(m.outcome.kind, ImportKind::parameter_count_mismatch);
  EXPECT_EQ(m.model, 3);
  EXPECT_EQ(out2.str(), path_lines(dir, "text.dat") + parameter_count_error);
}

// A file past the size limit is refused with the limit named, and none of it is held: a sparse
// file far beyond the limit costs nothing to make and would cost its size to read.
TEST(DataImport, FileLargerThanTheLimitIsRefusedUnread) {
  for (const std::uintmax_t size :
       {std::uintmax_t{max_record_file_bytes} + 1, std::uintmax_t{2} << 30}) {
    SCOPED_TRACE(size);
    TempDir dir;
    const auto file = dir.write("big.dat", "1\n0.5 10\n0.01 0.01\n100 100\n1 5\n");
    std::filesystem::resize_file(file, size);
    const Imported got = import(dir, "big.dat");
    EXPECT_EQ(got.result.model, 0);
    EXPECT_EQ(got.result.status, ImportStatus::refused);
    EXPECT_EQ(got.screen, path_lines(dir, "big.dat") +
                              " The data file is larger than 16 MiB (16777216 bytes) and is not "
                              "read.\n");
  }
}

// A file of exactly the limit is read: its header, its points and the end of its block.
TEST(DataImport, FileOfExactlyTheLimitImports) {
  TempDir dir;
  const std::string head = "1\n0.5 10\n0.01 0.01\n100 100\n1 5\n2 6.7\n\n";
  const auto file =
      dir.write("edge.dat", head + std::string(max_record_file_bytes - head.size(), ' '));
  ASSERT_EQ(std::filesystem::file_size(file), max_record_file_bytes);
  const Imported got = import(dir, "edge.dat");
  EXPECT_EQ(got.result.status, ImportStatus::imported);
  EXPECT_EQ(got.result.ndata, 2);
  EXPECT_EQ(got.result.y[1], 6.7);
}

// Columns sized to the stored points hold exactly the values read, and the same values and
// refusals as the full-size columns: the batch tool keeps no buffers for the largest file.
TEST(DataImport, ColumnsOfTheStoredPointsHoldWhatWasRead) {
  TempDir dir;
  const auto imported = [&](std::string_view name, PointColumns points) {
    std::ostringstream out;
    return import_data_file(out, name, dir.path(), highest_model, nullptr, NameForm::exact,
                            DataColumns::standard, points);
  };
  using Column = std::vector<double>;
  // Model 3 has two X columns; the third point leaves its Y unset with a slash.
  dir.write("two.dat", "3\n1 2 3\n0 0 0\n9 9 9\n1 10 0.5\n2 20 0.25 ! note\n3 30 /\n\nnotes\n");
  const ImportResult small = imported("two.dat", PointColumns::stored);
  EXPECT_EQ(small.outcome.kind, ImportKind::imported);
  EXPECT_EQ(small.ndata, 3);
  EXPECT_EQ(small.x1, (Column{1, 2, 3}));
  EXPECT_EQ(small.x2, (Column{10, 20, 30}));
  EXPECT_EQ(small.x3, (Column{0, 0, 0}));
  EXPECT_EQ(small.y, (Column{0.5, 0.25, 0}));
  EXPECT_EQ(small.point_lines, (std::vector<int>{5, 6, 7}));
  const ImportResult full = imported("two.dat", PointColumns::max_size);
  ASSERT_EQ(full.x1.size(), static_cast<std::size_t>(max_data_points));
  EXPECT_EQ(Column(full.x2.begin(), full.x2.begin() + 3), small.x2);
  EXPECT_EQ(Column(full.y.begin(), full.y.begin() + 3), small.y);

  // A refusal before the data block holds no points; one inside it holds the rows counted.
  dir.write("short.dat", "1\n1 2\n0 0\n");
  EXPECT_TRUE(imported("short.dat", PointColumns::stored).x1.empty());
  dir.write("bad.dat", "1\n1 2\n0 0\n9 9\n1 2\nx 4\n");
  const ImportResult bad = imported("bad.dat", PointColumns::stored);
  EXPECT_EQ(bad.outcome.kind, ImportKind::bad_value);
  EXPECT_EQ(bad.y, (Column{2, 0}));

  // More rows than the import keeps: the first max_data_points, as with the full columns.
  std::string content = "1\n1 2\n0 0\n9 9\n";
  for (int i = 1; i <= max_data_points + 2; ++i) content += std::to_string(i) + " 1\n";
  dir.write("big.dat", content);
  const ImportResult big = imported("big.dat", PointColumns::stored);
  EXPECT_EQ(big.ndata, max_data_points + 2);
  ASSERT_EQ(big.x1.size(), static_cast<std::size_t>(max_data_points));
  EXPECT_EQ(big.x1.back(), static_cast<double>(max_data_points));
}

TEST(Npar, LooksUpNamesAndCounts) {
  const struct {
    int model;
    const char* name;
    int np, nx, nc;
  } cases[] = {
      {1, "ONE SITE MICHAELIS-MENTEN MODEL", 2, 1, 1},
      {2, "ONE SITE SIGMOIDAL HILL MODEL", 3, 1, 1},
      {3, "COMPETITIVE INHIBITION MODEL", 3, 2, 1},
      {4, "NONCOMPETITIVE INHIBITION MODEL", 3, 2, 1},
      {5, "UNCOMPETITIVE INHIBITION MODEL", 3, 2, 1},
      {6, "MIXED NONCOMPETITIVE MODEL", 4, 2, 1},
  };
  for (const auto& c : cases) {
    const ModelInfo info = npar(c.model);
    EXPECT_EQ(info.modelname, padded(c.name, 512));
    EXPECT_EQ(info.np, c.np);
    EXPECT_EQ(info.nx, c.nx);
    EXPECT_EQ(info.nc, c.nc);
  }
}

TEST(CountFileRows, StopsAtBlankAndCommentLines) {
  const struct {
    const char* what;
    std::string content;
    int rows;
  } cases[] = {
      {"end of file", "a\nb\nc", 3},
      {"blank line", "a\nb\n   \nc\n", 2},
      {"double quote after blanks", "a\n  \"x\nc\n", 1},
      {"hash", "a\nb\n#\n", 2},
      {"apostrophe", "'x\n", 0},
      {"exclamation mark does not end", "a\n! c\nd\n", 3},
      {"only the first 100 columns decide", "a\n" + std::string(100, ' ') + "x\nb\n", 1},
      {"empty file", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    EXPECT_EQ(count_file_rows(dir.write("f.dat", c.content)), c.rows);
  }
}

TEST(FileColumnCount, CountsTheStartValueLine) {
  const struct {
    const char* what;
    std::string content;
    int count;
  } cases[] = {
      {"example line", "4\n100.0, 100.0, 100.0\t ! INITIAL P1, P2, P3 ESTIMATES\n", 3},
      {"commas only", "4\n0.10,0.10\n", 1},
      {"blank line 2 moves on to line 4", "1\n\n\n1 2 3\n", 3},
      {"comment line 2, file ends: first non-blank line", "1 2\n! c\n", 2},
      {"only line 1", "7 8 9 10\n", 4},
      {"only the first 160 columns count", "1\n1" + std::string(160, ' ') + "2\n", 1},
      {"control and non-ASCII characters separate fields",
       "4\n\x01"
       "1.0\x02"
       "2.0\xE9"
       "3.0\x7F\n",
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::ostringstream out;
    EXPECT_EQ(file_column_count(out, dir.write("f.dat", c.content), "f.dat"), c.count);
    EXPECT_EQ(out.str(), "");
  }
}

TEST(FileColumnCount, AllBlankFileWarns) {
  TempDir dir;
  std::ostringstream out;
  EXPECT_EQ(file_column_count(out, dir.write("f.dat", "  \n\n  \n"), "f.dat"), -1);
  EXPECT_EQ(out.str(),
            " \nFILE_COLUMN_COUNT - Warning!\nThe file does not seem to contain any data.\n");
}

}  // namespace
}  // namespace rivo
