// A table file as fit problems: the import-like result of each curve, the options' lists in the
// place of the automatic start, and the refusals that stop the whole table before any fit.
#include "batch/table_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/batch_support.hpp"

namespace rivo {
namespace {

using testing::TempDir;

[[nodiscard]] ModelChoice model(int n) {
  ModelChoice c;
  c.model = n;
  return c;
}

TEST(TableInput, CurvesBecomeImportResults) {
  TempDir dir;
  dir.write("t.csv", "g,S,I,v\nA,1,0,10\nB,2,5,4\nA,4,2,20\nB,,5,3\nB,8,5,9\n");
  ModelChoice c = model(3);
  c.start = {1, 2, 3};  // the start from the options, the bounds from the rule
  const TableInput t = read_table_input(dir.path() / "t.csv", {{"", "", ""}, "", "g"}, c);
  ASSERT_TRUE(t.ok) << t.error;
  ASSERT_EQ(t.curve_count(), 2U);
  const TableCurveInput curve = curve_input(t, 1, c);
  const ImportResult& b = curve.data;
  EXPECT_EQ(curve.group, "B");
  EXPECT_EQ(curve.skipped, 1);
  EXPECT_EQ(b.model, 3);
  EXPECT_EQ(b.np, 3);
  EXPECT_EQ(b.nx, 2);
  EXPECT_EQ(b.nc, 1);
  EXPECT_EQ(b.ndata, 2);
  EXPECT_EQ(b.status, ImportStatus::imported);
  EXPECT_EQ(b.x1[1], 8.0);
  EXPECT_EQ(b.x2[1], 5.0);
  EXPECT_EQ(b.y[1], 9.0);
  EXPECT_EQ(b.start[2], 3.0);
  // Bounds by the rule on curve B alone: Vmax 9, Km from the X1 nearest Y 4.5 (X1 2), Ki 5.
  EXPECT_EQ(b.lower[1], 9.0 / 1000);
  EXPECT_EQ(b.upper[0], 2.0 * 1000);
  EXPECT_EQ(b.upper[2], 5.0 * 1000);
}

// Each curve's columns hold its own points and nothing after them, the unused X columns zeros.
TEST(TableInput, ACurveHoldsJustItsOwnPoints) {
  TempDir dir;
  dir.write("t.csv", "g,S,v\nA,1,10\nB,2,4\nA,4,20\nA,8,25\n");
  const TableInput t = read_table_input(dir.path() / "t.csv", {{""}, "", "g"}, model(1));
  ASSERT_TRUE(t.ok) << t.error;
  ASSERT_EQ(t.curve_count(), 2U);
  using Column = std::vector<double>;
  const ImportResult a = curve_input(t, 0, model(1)).data;
  EXPECT_EQ(a.x1, (Column{1, 4, 8}));
  EXPECT_EQ(a.y, (Column{10, 20, 25}));
  EXPECT_EQ(a.x2, (Column{0, 0, 0}));
  EXPECT_EQ(a.x3, (Column{0, 0, 0}));
  const ImportResult b = curve_input(t, 1, model(1)).data;
  EXPECT_EQ(b.x1, (Column{2}));
  EXPECT_EQ(b.y, (Column{4}));
}

TEST(TableInput, RefusalsStopTheWholeTable) {
  TempDir dir;
  dir.write("neg.csv", "g,S,v\nA,1,10\nA,2,20\nB,1,-1\nB,2,-2\n");
  const TableInput neg = read_table_input(dir.path() / "neg.csv", {{""}, "", "g"}, model(1));
  EXPECT_FALSE(neg.ok);
  EXPECT_EQ(neg.curve_count(), 0U);
  EXPECT_EQ(neg.error,
            "group \"B\": no automatic start: the largest Y is not above 0, so Vmax has no "
            "start; give --start, --lower and --upper");

  dir.write("t.csv", "S,I,v\n1,2,3\n");
  EXPECT_EQ(read_table_input(dir.path() / "t.csv", {{"", "I"}, "", {}}, model(1)).error,
            "--x2 names a column, but the model has 1 X column");
  dir.write("empty.csv", "S,v\n,\n");
  EXPECT_EQ(read_table_input(dir.path() / "empty.csv", {{"S"}, "v", {}}, model(1)).error,
            "every row has an empty cell in a chosen column");
  // Without names, a table without a number has no column for X1 or Y.
  EXPECT_EQ(read_table_input(dir.path() / "empty.csv", {{""}, "", {}}, model(1)).error,
            "X1 and Y are not named, and besides the named columns the table has no column of "
            "numbers for them: name the columns with --x1 NAME and --y NAME; the table's columns "
            "are \"S\", \"v\"");
  dir.write("header.csv", "S,v\n");
  EXPECT_EQ(read_table_input(dir.path() / "header.csv", {{""}, "", {}}, model(1)).error,
            "the table holds no data rows");
  EXPECT_EQ(read_table_input(dir.path() / "none.csv", {{""}, "", {}}, model(1)).error,
            "no such file");
  EXPECT_EQ(read_table_input(dir.path(), {{""}, "", {}}, model(1)).error,
            "the file cannot be read");
}

TEST(TableInput, MoreRowsThanTheImportKeepsAreCountedNotStored) {
  TempDir dir;
  std::string text = "S,v\n";
  for (int i = 1; i <= max_data_points + 1; ++i) text += std::to_string(i) + ",1\n";
  dir.write("big.csv", text);
  const TableInput t = read_table_input(dir.path() / "big.csv", {{""}, "", {}}, model(1));
  ASSERT_TRUE(t.ok) << t.error;
  const ImportResult data = curve_input(t, 0, model(1)).data;
  EXPECT_EQ(data.ndata, max_data_points + 1);
  EXPECT_EQ(data.x1.size(), static_cast<std::size_t>(max_data_points));
  std::ostringstream report;
  std::istringstream none;
  Console con{none, report, report, [](int) {}};
  EXPECT_FALSE(fit_with_choice(con, data, model(1)).fitted);
}

}  // namespace
}  // namespace rivo
