// The summary table and its CSV form: the text lines written out by hand, and the CSV read back
// through the table reader, every double equal to the one written.
#include "batch/summary.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "batch/table.hpp"

namespace rivo {
namespace {

[[nodiscard]] std::vector<SummaryRow> rows() {
  SummaryRow a;
  a.file = "plate.csv";
  a.group = "A1";
  a.fitted = true;
  a.names = {"Km", "Vmax"};
  a.value = {0.0641213, 212.684};
  a.se = {0.00828095, 6.94716};
  a.r2 = 0.961261;
  a.optimum = "reached";
  a.ci_low = {0.05, 200.0};
  a.ci_high = {0.08, 225.0};
  a.ssr = 1.5;
  a.weighting = "none";
  a.verdict = "at_optimum";
  SummaryRow b = a;
  b.ci_low = {std::nullopt, 1.0 / 7.0};  // a limit not defined is an empty cell
  b.group = "B, \"2\"";
  b.value = {1.0 / 3.0, 2e-300};
  b.se = {0.1, 0.25};
  b.r2 = 0.5;
  b.optimum = "unsure";
  b.flags = {"P1 at lower bound", "P1, P2 ill-determined"};
  SummaryRow c;
  c.file = "plate.csv";
  c.group = "C3";
  c.refusal = "more than 1004 data points";
  return {a, b, c};
}

TEST(Summary, TextTableLinesUpWithItsHeading) {
  std::ostringstream out;
  const auto r = rows();
  print_summary(out, "Summary of plate.csv by well:", r);
  EXPECT_EQ(out.str(),
            "\n"
            " Summary of plate.csv by well:\n"
            " group   Km            SE            Vmax          SE            R-squared  "
            "optimum  flags\n"
            " A1      0.641213E-01  0.828095E-02  0.212684E+03  0.694716E+01   0.961261  "
            "reached\n"
            " B, \"2\"  0.333333E+00  0.100000E+00  0.200000-299  0.250000E+00   0.500000  "
            "unsure   P1 at lower bound; P1, P2 ill-determined\n"
            " C3      not fitted: more than 1004 data points\n");
}

// A fixed parameter shows "fixed" for its standard error (an empty CSV cell); a row with the
// replicates test adds its p to the text and its F and p to the CSV, the others leave them empty.
TEST(Summary, FixedParametersAndTheReplicatesTest) {
  auto r = rows();
  r[0].fixed = {false, true};
  r[0].lack_of_fit = std::pair{1.0708576654609852, 0.4468349956479306};
  std::ostringstream out;
  print_summary(out, "Summary:", r);
  EXPECT_EQ(out.str(),
            "\n"
            " Summary:\n"
            " group   Km            SE            Vmax          SE            R-squared  "
            "lack-of-fit p  optimum  flags\n"
            " A1      0.641213E-01  0.828095E-02  0.212684E+03  fixed          0.961261  "
            "      0.44683  reached\n"
            " B, \"2\"  0.333333E+00  0.100000E+00  0.200000-299  0.250000E+00   0.500000  "
            "               unsure   P1 at lower bound; P1, P2 ill-determined\n"
            " C3      not fitted: more than 1004 data points\n");

  const TableParse parsed = parse_table(summary_csv(r), TableDelimiter::comma);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.table.header,
            (std::vector<std::string>{
                "file",          "group",         "status",      "p1_name",      "p1",
                "p1_se",         "p2_name",       "p2",          "p2_se",        "r_squared",
                "lack_of_fit_f", "lack_of_fit_p", "optimum",     "flags",        "refusal",
                "p1_ci95_low",   "p1_ci95_high",  "p2_ci95_low", "p2_ci95_high", "ssr",
                "weighting",     "verdict"}));
  const auto& a = parsed.table.rows[0].cells;
  EXPECT_EQ(a[8], "");  // the fixed Vmax's standard error
  EXPECT_EQ(decimal_number(a[10]), 1.0708576654609852);
  EXPECT_EQ(decimal_number(a[11]), 0.4468349956479306);
  EXPECT_EQ(a[12], "reached");
  const auto& b = parsed.table.rows[1].cells;
  EXPECT_EQ(decimal_number(b[8]), 0.25);
  EXPECT_EQ(b[10], "");
  EXPECT_EQ(b[11], "");
  EXPECT_EQ(parsed.table.rows[2].cells[14], "more than 1004 data points");
}

TEST(Summary, CsvReadsBackToTheSameValues) {
  const auto r = rows();
  const std::string doc = summary_csv(r);
  const TableParse parsed = parse_table(doc, TableDelimiter::comma);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  // The columns added after "refusal" leave the earlier ones in their places.
  EXPECT_EQ(parsed.table.header,
            (std::vector<std::string>{"file",         "group",       "status",       "p1_name",
                                      "p1",           "p1_se",       "p2_name",      "p2",
                                      "p2_se",        "r_squared",   "optimum",      "flags",
                                      "refusal",      "p1_ci95_low", "p1_ci95_high", "p2_ci95_low",
                                      "p2_ci95_high", "ssr",         "weighting",    "verdict"}));
  ASSERT_EQ(parsed.table.rows.size(), 3U);
  const auto& b = parsed.table.rows[1].cells;
  EXPECT_EQ(b[1], "B, \"2\"");
  EXPECT_EQ(b[2], "fitted");
  EXPECT_EQ(b[3], "Km");
  EXPECT_EQ(decimal_number(b[4]), 1.0 / 3.0);
  EXPECT_EQ(decimal_number(b[7]), 2e-300);
  EXPECT_EQ(decimal_number(b[9]), 0.5);
  EXPECT_EQ(b[11], "P1 at lower bound; P1, P2 ill-determined");
  EXPECT_EQ(b[13], "");
  EXPECT_EQ(decimal_number(b[14]), 0.08);
  EXPECT_EQ(decimal_number(b[15]), 1.0 / 7.0);
  EXPECT_EQ(decimal_number(b[17]), 1.5);
  EXPECT_EQ(b[18], "none");
  EXPECT_EQ(b[19], "at_optimum");
  const auto& c = parsed.table.rows[2].cells;
  EXPECT_EQ(c[2], "refused");
  EXPECT_EQ(c[4], "");
  EXPECT_EQ(c[12], "more than 1004 data points");
}

// The columns hold the values themselves, each column one kind: numbers (or empty) or texts.
TEST(Summary, TableHoldsTheValuesOfTheCsvCells) {
  const auto r = rows();
  const SummaryTable t = summary_table(r);
  std::vector<std::string> numbers;
  for (const SummaryColumn& c : t.columns) {
    if (c.numbers) numbers.push_back(c.name);
  }
  EXPECT_EQ(numbers,
            (std::vector<std::string>{"p1", "p1_se", "p2", "p2_se", "r_squared", "p1_ci95_low",
                                      "p1_ci95_high", "p2_ci95_low", "p2_ci95_high", "ssr"}));
  ASSERT_EQ(t.rows.size(), 3U);
  const std::vector<SummaryCell>& b = t.rows[1];
  EXPECT_EQ(std::get<std::string>(b[1]), "B, \"2\"");
  EXPECT_EQ(std::get<double>(b[4]), 1.0 / 3.0);
  EXPECT_EQ(std::get<double>(b[7]), 2e-300);
  EXPECT_EQ(std::get<double>(b[9]), 0.5);
  const std::vector<SummaryCell>& c = t.rows[2];
  EXPECT_TRUE(std::holds_alternative<std::monostate>(c[4]));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(c[9]));
  EXPECT_EQ(std::get<std::string>(c[12]), "more than 1004 data points");
  for (const std::vector<SummaryCell>& cells : t.rows) {
    ASSERT_EQ(cells.size(), t.columns.size());
    for (std::size_t k = 0; k < cells.size(); ++k) {
      const bool text = std::holds_alternative<std::string>(cells[k]);
      const bool number = std::holds_alternative<double>(cells[k]);
      EXPECT_FALSE(t.columns[k].numbers ? text : number) << t.columns[k].name;
    }
  }
}

// Only the CSV document guards a spreadsheet against a text that begins like a formula; the
// columns keep the texts as they are (a data frame is no spreadsheet).
TEST(Summary, TableKeepsTheTextsTheCsvQuotesAsFormulas) {
  SummaryRow r;
  r.file = "plate.csv";
  r.group = "=A1";
  r.refusal = "-";
  const SummaryTable t = summary_table(std::span(&r, 1));
  ASSERT_EQ(t.rows.size(), 1U);
  EXPECT_EQ(std::get<std::string>(t.rows[0][1]), "=A1");
  EXPECT_EQ(std::get<std::string>(t.rows[0][6]), "-");
  const std::string csv = summary_csv(std::span(&r, 1));
  EXPECT_EQ(csv.substr(csv.find('\n') + 1), "plate.csv,\"'=A1\",refused,,,,\"'-\",,,\n");
}

TEST(Summary, CsvCellQuotesOnlyWhenNeeded) {
  EXPECT_EQ(csv_cell("plain"), "plain");
  EXPECT_EQ(csv_cell("a,b"), "\"a,b\"");
  EXPECT_EQ(csv_cell("say \"x\""), "\"say \"\"x\"\"\"");
  EXPECT_EQ(csv_cell("two\nlines"), "\"two\nlines\"");
}

// A cell that begins like a formula is text to a spreadsheet only after an apostrophe; numbers
// and texts that merely hold such a character stay as they are.
TEST(Summary, CsvCellThatBeginsLikeAFormulaGetsAnApostrophe) {
  struct Case {
    std::string text;
    std::string cell;
  };
  const std::vector<Case> cases{
      {"=cmd|' /C calc'!A0", "\"'=cmd|' /C calc'!A0\""},
      {"=1+2", "\"'=1+2\""},
      {"+A1", "\"'+A1\""},
      {"-x", "\"'-x\""},
      {"-", "\"'-\""},
      {"@SUM(A1:A9)", "\"'@SUM(A1:A9)\""},
      {"\t=1", "\"'\t=1\""},
      {"\r=1", "\"'\r=1\""},
      {"=a,\"b\"", "\"'=a,\"\"b\"\"\""},
      {"-1.5", "-1.5"},
      {"+2", "+2"},
      {"-.5e-3", "-.5e-3"},
      {"a=b", "a=b"},
      {"A-1", "A-1"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(csv_cell(c.text), c.cell) << c.text;
}

}  // namespace
}  // namespace rivo
