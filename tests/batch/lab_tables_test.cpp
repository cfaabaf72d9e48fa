// Tables as plate readers and spreadsheets export them: a wide plate against the same points in
// long form with --group, an inhibitor series whose X2 is in the column headers against the long
// table with --x2, and cells that are missing values or text, left out and said so or (--strict)
// refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_support.hpp"
#include "batch/named_equation.hpp"
#include "batch/table.hpp"

#ifndef RIVO_BATCH_EXE
#define RIVO_BATCH_EXE_PATH ""
#else
#define RIVO_BATCH_EXE_PATH RIVO_BATCH_EXE
#endif

namespace rivo {
namespace {

using json = nlohmann::ordered_json;
using testing::CommandResult;
using testing::read_file;
using testing::run_batch_exe;
using testing::TempDir;

// The figures of a fit, without where its points came from.
[[nodiscard]] json figures(const json& entry) {
  // The values are compared as JSON doubles with no tolerance, so two fits have equal figures only
  // when every number agrees exactly. The three keys must be present: operator[] on a const JSON
  // object has no defined result for a missing key, so pass the entry of a curve that was fitted.
  return json{{"parameters", entry["parameters"]},
              {"statistics", entry["statistics"]},
              {"ndata", entry["ndata"]}};
}

TEST(HeaderNumber, TheFirstNumberOfAHeader) {
  struct Case {
    const char* header;
    std::optional<double> number;
  };
  // The minus sign counts when it opens the header or follows a blank, as in "I = -2.5 nM", but
  // not straight after a letter, so "A-3" gives 3. An exponent needs digits: "2E+2x" is 200 and
  // stops at the x, while "5e" is 5. A lone point is no number, and "I=25 (rep 2)" gives 25
  // because the first number wins.
  const std::vector<Case> cases{
      {"0 uM", 0.0},         {"12.5", 12.5},        {"I=25 (rep 2)", 25.0}, {"[I] = 1e-3 M", 1e-3},
      {"-5", -5.0},          {"I = -2.5 nM", -2.5}, {"A-3", 3.0},           {".5 mM", 0.5},
      {"2E+2x", 200.0},      {"5e", 5.0},           {"rate", std::nullopt}, {"", std::nullopt},
      {"I=.", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(header_number(c.header), c.number);
  }
}

TEST(MissingValue, TheFormsSpreadsheetsWrite) {
  // Blanks around the cell and the case of its letters make no difference, so " - " and "nan"
  // count as missing just as "NA" does.
  for (const char* cell : {"", "  ", "NA", "na", "N/A", "n/a", "NaN", "nan", " - "}) {
    EXPECT_TRUE(is_missing_value(cell)) << cell;
  }
  // The whole cell has to match a missing form. "-1" begins with the lone hyphen's character and
  // "NAN1" with NaN, yet neither is missing. "OVRFLW" is not missing either, which is what lets a
  // table's reader report it as text instead of skipping it like an empty cell.
  for (const char* cell : {"0", "OVRFLW", "--", "#N/A", "none", "-1", "NAN1"}) {
    EXPECT_FALSE(is_missing_value(cell)) << cell;
  }
}

TEST(TableFormat, TheSeparatorIsFoundFromTheHeaderLine) {
  using D = TableDelimiter;
  // The by_name field is the separator that the file's name suggests, or nothing when it suggests
  // none. The request holds the --separator choice first and the --decimal-comma flag second. In
  // the rows with an error, delimiter and decimal_comma are fillers that the loop does not
  // compare.
  struct Case {
    const char* what;
    std::string text;
    std::optional<D> by_name;
    FormatRequest request;
    D delimiter;
    bool decimal_comma;
    std::string error;
  };
  // A semicolon brings the decimal comma with it, whether it was found in the header or asked for;
  // tabs need --decimal-comma. The name's separator decides when the header holds it among
  // several, as in "S,v;w" from a .csv, and gives way when the header lacks it, as in "S;v". With
  // no name to go by, the semicolon wins over a comma inside a column's name.
  const std::vector<Case> cases{
      {"a comma", "S,v\n1,2\n", D::comma, {}, D::comma, false, ""},
      {"a semicolon in a .csv", "S;v\n1,5;2\n", D::comma, {}, D::semicolon, true, ""},
      {"a tab in a .csv", "S\tv\n1\t2\n", D::comma, {}, D::tab, false, ""},
      {"semicolons and a comma in a name",
       "S;v (mol, 37 C)\n",
       std::nullopt,
       {},
       D::semicolon,
       true,
       ""},
      {"the name's of several", "S,v;w\n", D::comma, {}, D::comma, false, ""},
      {"a separator in quotes does not count",
       "\"S;1\",v\n",
       std::nullopt,
       {},
       D::comma,
       false,
       ""},
      {"one column: the name's", "v\n1\n", D::tab, {}, D::tab, false, ""},
      {"a byte-order mark first", "\xEF\xBB\xBFS;v\n", std::nullopt, {}, D::semicolon, true, ""},
      {"--decimal-comma with tabs", "S\tv\n", D::tab, {std::nullopt, true}, D::tab, true, ""},
      {"--separator the header holds",
       "S;v,w\n",
       D::comma,
       {D::semicolon, false},
       D::semicolon,
       true,
       ""},
      {"--separator the header does not hold",
       "S;v\n",
       D::comma,
       {D::tab, false},
       D::comma,
       false,
       "--separator tab: the header line holds no tab but a semicolon; give --separator "
       "semicolon (or leave --separator out)"},
      {"--decimal-comma with commas",
       "S,v\n",
       D::comma,
       {std::nullopt, true},
       D::comma,
       false,
       "--decimal-comma: the cells are separated by commas, so a comma cannot also be the "
       "decimal point; export the table with semicolons or tabs between cells"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FormatChoice f = find_table_format(c.text, c.by_name, c.request);
    EXPECT_EQ(f.ok, c.error.empty());
    EXPECT_EQ(f.error, c.error);
    // A refused format has no delimiter worth comparing, so the row ends once its message has been
    // checked.
    if (!f.ok) continue;
    EXPECT_EQ(f.format.delimiter, c.delimiter);
    EXPECT_EQ(f.format.decimal_comma, c.decimal_comma);
  }
}

TEST(TableFormat, ADecimalCommaIsReadOnlyWhereAsked) {
  // With the flag set, a comma or a point may stand as the decimal mark, but not both and not
  // twice. "1,5" and "1.5" both give 1.5, while "1.234,5" and "1,234,5" give nothing, so a
  // thousands separator is refused instead of being read as a different number.
  EXPECT_EQ(decimal_number("1,5", true), 1.5);
  EXPECT_EQ(decimal_number(" -0,25 ", true), -0.25);
  EXPECT_EQ(decimal_number("1.5", true), 1.5);
  EXPECT_EQ(decimal_number("2,5e-3", true), 2.5e-3);
  EXPECT_EQ(decimal_number("1,5", false), std::nullopt);
  EXPECT_EQ(decimal_number("1.234,5", true), std::nullopt);
  EXPECT_EQ(decimal_number("1,234,5", true), std::nullopt);
}

// A spreadsheet's export under a decimal-comma locale fits as the same table with points.
TEST(BatchTableFormat, ASemicolonExportWithDecimalCommasFitsAsTheDottedTable) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("dotted.csv", "S,v\n0.02,76\n0.06,97\n0.11,123\n0.22,159\n0.56,191\n1.10,207\n");
  // This file also ends its lines with CR LF. The carriage return follows the last cell of each
  // line, here v, and would spoil those numbers if it stayed in the cell.
  dir.write("comma.csv",
            "S;v\r\n0,02;76\r\n0,06;97\r\n0,11;123\r\n0,22;159\r\n0,56;191\r\n1,10;207\r\n");
  dir.write("comma.tsv", "S\tv\n0,02\t76\n0,06\t97\n0,11\t123\n0,22\t159\n0,56\t191\n1,10\t207\n");
  // Puts the common options in front of the caller's and returns the first entry of the JSON
  // written to standard output. The status is checked with EXPECT because ASSERT returns without a
  // value and cannot stand in a lambda that returns one; after a failed run with no output,
  // json::parse throws and ends the test.
  const auto entry = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--model", "1", "--json", "-"});
    const CommandResult r = run_batch_exe(args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return json::parse(r.out)["files"][0];
  };
  const json dotted = entry({"dotted.csv"});
  EXPECT_EQ(figures(entry({"comma.csv"})), figures(dotted));
  // Naming the semicolon outright must keep the decimal comma that finding it in the header
  // brings, since --decimal-comma is not given here.
  EXPECT_EQ(figures(entry({"--separator", "semicolon", "comma.csv"})), figures(dotted));
  EXPECT_EQ(figures(entry({"--decimal-comma", "comma.tsv"})), figures(dotted));
  // Without --decimal-comma a tab-separated table's "0,02" is no number, and --strict says why.
  const CommandResult strict =
      run_batch_exe({"--model", "1", "--x1", "S", "--y", "v", "--strict", "comma.tsv"}, dir.path());
  // Row numbers count the header line as row 1, so row 2 is the first row of data.
  EXPECT_EQ(strict.status, 1);
  EXPECT_NE(strict.err.find("row 2, column \"S\": \"0,02\" is not a number (write decimals with "
                            "a point, or give --decimal-comma)"),
            std::string::npos)
      << strict.err;
  // Without names, the columns of decimal commas do not count, and the refusal says why.
  const CommandResult unnamed = run_batch_exe({"--model", "1", "comma.tsv"}, dir.path());
  EXPECT_EQ(unnamed.status, 1);
  EXPECT_NE(unnamed.err.find("(some columns hold numbers with a decimal comma: give "
                             "--decimal-comma)\n"),
            std::string::npos)
      << unnamed.err;
  const CommandResult mismatch =
      run_batch_exe({"--model", "1", "--separator", "tab", "comma.csv"}, dir.path());
  EXPECT_EQ(mismatch.status, 1);
  EXPECT_NE(mismatch.err.find("rivolantrex-batch: comma.csv: --separator tab: the header line "
                              "holds no tab but a semicolon; give --separator semicolon"),
            std::string::npos)
      << mismatch.err;
}

// Writes six significant digits. Both layouts of a table take their numbers through this function,
// so a value rounded here is the same text, and hence the same double, in the wide and the long
// file. That is what allows their fits to be compared without a tolerance.
[[nodiscard]] std::string number(double v) {
  std::ostringstream s;
  s.precision(6);
  s << v;
  return s.str();
}

// A plate of 12 wells, each a Michaelis-Menten curve of its own with a little fixed scatter.
struct Plate {
  // The member initializer fills s before the constructor body runs, and the body relies on its
  // size. The inner lists of v follow the order of wells and hold one rate for each value of s.
  std::vector<double> s{0.5, 1, 2, 4, 8, 16, 32, 64};
  std::vector<std::string> wells;
  std::vector<std::vector<double>> v;  // by well, by S
  Plate() {
    for (int w = 0; w < 12; ++w) {
      // Six wells to a letter: w = 0 gives A1, w = 5 gives A6, w = 6 starts again at B1 and w = 11
      // gives B6.
      wells.push_back(std::string(1, static_cast<char>('A' + w / 6)) + std::to_string(w % 6 + 1));
      std::vector<double> rates;
      for (std::size_t i = 0; i < s.size(); ++i) {
        // Each well gets its own curve, from Vmax 50 and Km 2 in A1 to Vmax 105 and Km 7.5 in B6,
        // so columns that were swapped or mixed would show in the figures. The scatter is a sine
        // of the indices, not a random number, so every run writes the same table. The first point
        // of A1 is 50 * 0.5 / 2.5 = 10 with a scatter of 0.
        const double vmax = 50.0 + 5.0 * w;
        const double km = 2.0 + 0.5 * w;
        const double scatter = 0.4 * std::sin(3.0 * static_cast<double>(i) + w);
        rates.push_back(vmax * s[i] / (km + s[i]) + scatter);
      }
      v.push_back(rates);
    }
  }
  [[nodiscard]] std::string wide() const {
    std::string t = "S";
    for (const std::string& w : wells) t += "," + w;
    t += "\n";
    // One line for each S with the twelve rates beside it, so i runs over the lines and the wells
    // over the columns.
    for (std::size_t i = 0; i < s.size(); ++i) {
      t += number(s[i]);
      for (const std::vector<double>& rates : v) t += "," + number(rates[i]);
      t += "\n";
    }
    return t;
  }
  [[nodiscard]] std::string long_form() const {
    std::string t = "well,S,v\n";
    // The wells are written one after the other in the order of the wide table's columns, 96 rows
    // in all. The groups therefore first appear in that order, and the comparison of the two
    // outputs by index depends on it.
    for (std::size_t w = 0; w < wells.size(); ++w) {
      for (std::size_t i = 0; i < s.size(); ++i) {
        t += wells[w] + "," + number(s[i]) + "," + number(v[w][i]) + "\n";
      }
    }
    return t;
  }
};

TEST(BatchWideTable, APlateOfTwelveColumnsFitsAsTheLongTableWithGroup) {
  REQUIRE_EXE();
  TempDir dir;
  const Plate plate;
  dir.write("wide.csv", plate.wide());
  dir.write("long.csv", plate.long_form());
  const CommandResult wide =
      run_batch_exe({"--model", "1", "--wide", "--json", "w.json", "--summary-csv", "w_summary.csv",
                     "--svg", "plot.svg", "wide.csv"},
                    dir.path());
  // Later lines read the files that this run writes, so a failed run has to stop the test here.
  ASSERT_EQ(wide.status, 0) << wide.err;
  const CommandResult grouped = run_batch_exe(
      {"--model", "1", "--group", "well", "--x1", "S", "--y", "v", "--json", "l.json", "long.csv"},
      dir.path());
  ASSERT_EQ(grouped.status, 0) << grouped.err;
  const json w = json::parse(read_file(dir.path() / "w.json"))["files"];
  const json l = json::parse(read_file(dir.path() / "l.json"))["files"];
  ASSERT_EQ(w.size(), 12U);
  ASSERT_EQ(l.size(), 12U);
  for (std::size_t k = 0; k < 12; ++k) {
    SCOPED_TRACE(plate.wells[k]);
    // A column's header stands where a group's name would, which lets the wide and the grouped
    // entries be matched one to one.
    EXPECT_EQ(w[k]["group"], plate.wells[k]);
    // The pieces join to, for the first well, {"X1": "S", "Y": "A1"}. Y is a plain string here,
    // since each curve takes its values from a single column.
    EXPECT_EQ(w[k]["table"]["columns"],
              json::parse(R"({"X1": "S", "Y": ")" + plate.wells[k] + "\"}"));
    EXPECT_EQ(w[k]["table"]["wide"], true);
    EXPECT_EQ(figures(w[k]), figures(l[k]));
  }
  EXPECT_NE(wide.out.find(" Summary of the fits, one per Y column:"), std::string::npos);
  // B6 is the last column, so finding its block with all 8 rows shows that the report runs to the
  // end of the plate.
  EXPECT_NE(wide.out.find("\n COLUMNS: X1 = S, Y = B6\n DATA ROWS: 8 used\n"), std::string::npos);
  // One plot per column, named by its header as a group's plot is.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "plot-wide-A1.svg"));
  // The plot's name is built from the --svg name, the table's name without its extension, and the
  // column's header.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "plot-wide-B6.svg"));
  const std::string summary = read_file(dir.path() / "w_summary.csv");
  EXPECT_NE(summary.find("\nwide.csv,A1,fitted,"), std::string::npos) << summary;
  EXPECT_NE(summary.find("\nwide.csv,B6,fitted,"), std::string::npos) << summary;
}

// An inhibitor series with the inhibitor's concentration in each column header, replicate
// columns sharing theirs.
TEST(BatchWideTable, X2FromTheHeadersFitsAsTheLongTableWithX2) {
  REQUIRE_EXE();
  TempDir dir;
  const std::vector<double> s{0.5, 1, 2, 4, 8, 16};
  // The number is written in three ways: with a unit, after "I=" and bare. In the two replicate
  // headers the 5 has to be taken and not the replicate number after it. The list of
  // concentrations below must keep the same order as these headers.
  const std::vector<std::string> headers{"0 uM", "I=5 (rep 1)", "I=5 (rep 2)", "25"};
  const std::vector<double> inhibitor{0, 5, 5, 25};
  std::string wide = "S";
  // The headers are written in quotes, which the reader has to remove before it looks for the
  // number or reports the name.
  for (const std::string& h : headers) wide += ",\"" + h + "\"";
  wide += "\n";
  std::string long_form = "S,I,v\n";
  std::vector<std::vector<double>> v(headers.size());
  for (std::size_t c = 0; c < headers.size(); ++c) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      // Competitive inhibition, Km 2, Vmax 60, Ki 8, with a little fixed scatter.
      const double clean = 60.0 * s[i] / (2.0 * (1.0 + inhibitor[c] / 8.0) + s[i]);
      // The column index is part of the scatter, so the two replicate columns at 5 differ in their
      // rates although the clean curve is the same. At S = 2 that curve gives 120 / (2 * 1.625 +
      // 2), about 22.86, against 30 without inhibitor.
      v[c].push_back(clean + 0.3 * std::cos(static_cast<double>(5 * i + c)));
    }
  }
  for (std::size_t i = 0; i < s.size(); ++i) {
    wide += number(s[i]);
    for (std::size_t c = 0; c < headers.size(); ++c) wide += "," + number(v[c][i]);
    wide += "\n";
  }
  // The long table lists the columns one after the other, as a melt of the wide one does.
  for (std::size_t c = 0; c < headers.size(); ++c) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      long_form += number(s[i]) + "," + number(inhibitor[c]) + "," + number(v[c][i]) + "\n";
    }
  }
  dir.write("wide.csv", wide);
  dir.write("long.csv", long_form);
  const CommandResult w = run_batch_exe(
      {"--model", "3", "--wide", "--x2-from-header", "--json", "w.json", "wide.csv"}, dir.path());
  ASSERT_EQ(w.status, 0) << w.err;
  const CommandResult l = run_batch_exe(
      {"--model", "3", "--x1", "S", "--x2", "I", "--y", "v", "--json", "l.json", "long.csv"},
      dir.path());
  ASSERT_EQ(l.status, 0) << l.err;
  const json we = json::parse(read_file(dir.path() / "w.json"))["files"][0];
  const json le = json::parse(read_file(dir.path() / "l.json"))["files"][0];
  // The equality is exact, and a floating-point sum can change with the order of its terms, so it
  // leans on the long table listing the points in the order described above.
  EXPECT_EQ(figures(we), figures(le));
  // Four columns of six points each are fitted as one curve, replicates included.
  EXPECT_EQ(we["ndata"], 24);
  // The raw string needs the delimiter j because the text itself holds a parenthesis followed by a
  // quote, in "I=5 (rep 1)", which would end a plain raw string early. Y is a list here because
  // the columns share one fit.
  EXPECT_EQ(we["table"]["columns"], json::parse(R"j({"X1": "S", "X2_from_header": true,
                             "Y": ["0 uM", "I=5 (rep 1)", "I=5 (rep 2)", "25"]})j"));
  // The columns are one data set, so there is no group name to tell curves apart.
  EXPECT_FALSE(we.contains("group"));
  EXPECT_NE(w.out.find(" COLUMNS: X1 = S, X2 = the number in each Y column's header, Y = \"0 uM\", "
                       "\"I=5 (rep 1)\", \"I=5 (rep 2)\", \"25\"\n"),
            std::string::npos)
      << w.out;

  // A Y column whose header holds no number is refused by name.
  dir.write("bad.csv", "S,0 uM,rate\n1,2,3\n2,3,4\n");
  const CommandResult bad =
      run_batch_exe({"--model", "3", "--wide", "--x2-from-header", "bad.csv"}, dir.path());
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("rivolantrex-batch: bad.csv: column \"rate\" has no number in its "
                         "header for its X2"),
            std::string::npos)
      << bad.err;
}

TEST(BatchWideTable, OptionsThatDoNotGoWithAWideTable) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("w.csv", "S,A,B\n1,2,3\n2,3,4\n4,5,6\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // The first three refusals depend on the table or on its model, so they name w.csv and end with
  // status 1. The last one is a contradiction between the options themselves: its message names no
  // file and the status is 2.
  const std::vector<Case> cases{
      {{"--model", "3", "--wide", "w.csv"},
       1,
       "rivolantrex-batch: w.csv: --wide gives X1 only, but the model has 2 X columns: give "
       "--x2-from-header when the headers hold each column's X2\n"},
      {{"--model", "1", "--wide", "--x2-from-header", "w.csv"},
       1,
       "rivolantrex-batch: w.csv: --x2-from-header gives each column its X2, but the model has 1 "
       "X column (give a model of X1 and X2)\n"},
      {{"--model", "1", "--wide", "--y", "A", "w.csv"},
       1,
       "rivolantrex-batch: w.csv: --wide makes every column of numbers but X1 a Y: --y, --group "
       "and --sd do not apply\n"},
      {{"--model", "1", "--x2-from-header", "w.csv"},
       2,
       "rivolantrex-batch: --x2-from-header reads each Y column's X2 from its header: give "
       "--wide\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[2]);
    const CommandResult r = run_batch_exe(c.args, dir.path());
    EXPECT_EQ(r.status, c.status);
    // The message is searched for instead of compared whole, so other text on standard error does
    // not matter.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // --wide --x1 takes X1 from the named column; the others are the curves.
  const CommandResult named =
      run_batch_exe({"--model", "1", "--wide", "--x1", "B", "--json", "-", "w.csv"}, dir.path());
  ASSERT_EQ(named.status, 0) << named.err;
  const json doc = json::parse(named.out);
  // With B as X1, the remaining columns S and A become the curves, in the order in which the table
  // holds them. The name S gives that column no special role.
  ASSERT_EQ(doc["files"].size(), 2U);
  EXPECT_EQ(doc["files"][0]["table"]["columns"], json::parse(R"({"X1": "B", "Y": "S"})"));
  EXPECT_EQ(doc["files"][1]["table"]["columns"], json::parse(R"({"X1": "B", "Y": "A"})"));
}

// Every missing form is skipped as an empty cell is; a cell of text leaves its row out of the
// curve, in the report and the JSON; --strict refuses the table at that cell.
TEST(BatchMessyCells, MissingValuesAreSkippedTextIsLeftOutAndSaid) {
  REQUIRE_EXE();
  TempDir dir;
  // A long text is shown by its first 40 bytes, never cutting a character.
  {
    // The micro sign takes two bytes in UTF-8, so after 39 letters byte 40 is only the first half
    // of it. The text shown must therefore stop at 39 bytes. Three good rows remain, enough for
    // the fit to succeed.
    const std::string long_text = std::string(39, 'a') + "\u00b5\u00b5";
    dir.write("long.csv", "S,v\n1,5\n2," + long_text + "\n4,8\n8,9\n");
    const CommandResult r = run_batch_exe({"--model", "1", "--json", "-", "long.csv"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["files"][0]["table"]["rows_left_out"][0]["text"],
              std::string(39, 'a'));
  }
  const std::string clean_rows = "0.02,76\n0.06,97\n0.11,123\n0.22,159\n0.56,191\n1.10,207\n";
  dir.write("clean.csv", "S,v\n" + clean_rows);
  // The fourteen rows are the six of the clean table, six whose v is missing, each in a different
  // form, and two with text in v. The words in the note column must not matter, because note is
  // neither X1 nor Y.
  dir.write("messy.csv",
            "S,v,note\n0.02,76,\n0.03,,empty\n0.04,NA,\n0.05,N/A,\n0.06,97,\n"
            "0.07,n/a,\n0.08,NaN,\n0.09, - ,\n0.11,123,\n0.15,OVRFLW,reader\n"
            "0.22,159,\n0.3,high,\n0.56,191,\n1.10,207,\n");
  const CommandResult clean =
      run_batch_exe({"--model", "1", "--json", "c.json", "clean.csv"}, dir.path());
  ASSERT_EQ(clean.status, 0) << clean.err;
  const CommandResult messy = run_batch_exe(
      {"--model", "1", "--x1", "S", "--y", "v", "--json", "m.json", "messy.csv"}, dir.path());
  ASSERT_EQ(messy.status, 0) << messy.err;
  const json c = json::parse(read_file(dir.path() / "c.json"))["files"][0];
  const json m = json::parse(read_file(dir.path() / "m.json"))["files"][0];
  // The rows that are used have the same values in the same order as the clean table, so the fit
  // must not show that anything stood between them.
  EXPECT_EQ(figures(m), figures(c));
  EXPECT_EQ(m["table"]["rows_skipped"], 6);
  // A row that is left out is reported with its row number, column and text, while the six missing
  // cells are only counted. The header is row 1, which puts OVRFLW, the tenth row of data, at row
  // 11.
  EXPECT_EQ(m["table"]["rows_left_out"],
            json::parse(R"([{"row": 11, "column": "v", "text": "OVRFLW"},
                            {"row": 13, "column": "v", "text": "high"}])"));
  // A table with nothing left out still carries the key, with an empty list, so a reader of the
  // JSON need not test for it.
  EXPECT_EQ(c["table"]["rows_left_out"], json::array());
  EXPECT_NE(messy.out.find(" DATA ROWS: 6 used, 6 rows skipped (an empty cell), 2 rows left out "
                           "(a cell that is no number)\n 2 rows left out: row 11 \"OVRFLW\" in "
                           "column v, row 13 \"high\" in column v\n"),
            std::string::npos)
      << messy.out;

  const CommandResult strict = run_batch_exe(
      {"--model", "1", "--x1", "S", "--y", "v", "--strict", "--json", "s.json", "messy.csv"},
      dir.path());
  EXPECT_EQ(strict.status, 1);
  EXPECT_NE(strict.err.find("rivolantrex-batch: messy.csv: row 11, column \"v\": \"OVRFLW\" is not "
                            "a number\n"),
            std::string::npos)
      << strict.err;
  // The JSON goes to a file in this run, which leaves the report to standard output. The absence
  // of "Iter" there shows that the refusal came before the report of a fit.
  EXPECT_EQ(strict.out.find("Iter"), std::string::npos);
}

TEST(DigitsOfNumber, ExponentsWrittenOut) {
  struct Case {
    const char* number;
    const char* digits;
  };
  // The decimal point is moved and the gaps are filled with zeros: "1.2E+3" moves it three places
  // right to 1200, and "5e-9" nine places left. Digits that were written are kept, so "120e-2"
  // becomes "1.20" with its final zero, and a zero is not padded, so "0e5" stays "0". A number
  // without an exponent comes back as it was.
  const std::vector<Case> cases{
      {"5e-9", "0.000000005"}, {"1.2E+3", "1200"}, {"1.25e1", "12.5"},
      {"0.5", "0.5"},          {"12", "12"},       {"3E0", "3"},
      {"0.07e-2", "0.0007"},   {"120e-2", "1.20"}, {"0e5", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(digits_of_number(c.number), c.digits);
    // Read as the same double as the number itself.
    EXPECT_EQ(decimal_number(digits_of_number(c.number)), decimal_number(c.number));
  }
}

TEST(NamedEquation, RewrittenIntoThePxForm) {
  struct Case {
    const char* text;
    std::vector<std::string> x;
    std::string rewritten;
    std::vector<std::string> parameters;
  };
  // The position of a name in x decides its X number, and the parameters are numbered as they
  // first appear on the right: in the second case Vmax is P1, Km is P2 and Ki is P3. EXP and pi
  // keep their meaning and are not taken for parameters. Names already in P form keep their
  // numbers, so "P2*S" stays P2 and the parameter list is empty. An empty column name stands for
  // no name.
  const std::vector<Case> cases{
      {"v = Vmax*S/(Km + S)", {"S"}, "Y = P1*X1/(P2 + X1)", {"Vmax", "Km"}},
      {"rate = Vmax*S/(Km*(1 + I/Ki) + S)",
       {"S", "I"},
       "Y = P1*X1/(P2*(1 + X2/P3) + X1)",
       {"Vmax", "Km", "Ki"}},
      {"v = kcat*5e-9*S/(Km + S)", {"S"}, "Y = P1*0.000000005*X1/(P2 + X1)", {"kcat", "Km"}},
      {"v = Vmax*(1 - EXP(-k*t)) + pi", {"t"}, "Y = P1*(1 - EXP(-P2*X1)) + pi", {"Vmax", "k"}},
      {"Y = P2*S/(P1 + S)", {"S"}, "Y = P2*X1/(P1 + X1)", {}},
      {"Y = P2*X1/(P1 + X1)", {""}, "Y = P2*X1/(P1 + X1)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const NamedEquation eq = rewrite_named_equation(c.text, c.x);
    ASSERT_TRUE(eq.ok) << eq.error;
    EXPECT_EQ(eq.text, c.rewritten);
    EXPECT_EQ(eq.parameters, c.parameters);
  }
  // An equation already in P and X form is accepted but marked as not rewritten, so a caller can
  // tell the two apart.
  EXPECT_FALSE(rewrite_named_equation("Y = P2*X1/(P1 + X1)", {}).rewritten);
  // A right side without any parameter still passes the rewriting, and a repeated X name is no
  // error.
  const NamedEquation both = rewrite_named_equation("v = S*S", {"S"});
  EXPECT_TRUE(both.ok);
  EXPECT_EQ(rewrite_named_equation("S = Vmax*S", {"S"}).error,
            "\"S\" is the name of an X column (--x1 ... --x3) and cannot be Y");
  // A name that heads a column of one table but not of the other is refused.
  EXPECT_EQ(equation_columns("v = Vmax*S/(Km + S)", {{"S", "v"}, {"conc", "v"}}).error,
            "\"S\" heads a column of 1 of the 2 tables: it cannot be a column in one and a "
            "parameter in another; name the X columns with --x1 NAME (and --x2, --x3 NAME)");
  // The columns are matched by their headers and not by position, so two tables that hold S and v
  // in opposite order still agree on X and Y.
  const EquationColumns both_tables =
      equation_columns("v = Vmax*S/(Km + S)", {{"S", "v"}, {"v", "S"}});
  EXPECT_EQ(both_tables.x, (std::vector<std::string>{"S"}));
  EXPECT_EQ(both_tables.y, "v");
  EXPECT_EQ(rewrite_named_equation("v = Vmax*S/v", {"S"}).error,
            "\"v\" names Y (the left side) and cannot also stand on the right");
}

// The README's four recipes, written with names and exponents, give the figures of their P/X
// forms (the names' order of first appearance numbers the parameters, so their lists follow it).
TEST(BatchNamedEquation, TheRecipesWithNamesFitAsTheirPxForms) {
  REQUIRE_EXE();
  // Each recipe is written twice, with start and limits for each form. The lists of the named form
  // follow the order in which its parameters first appear, so they can be permutations of the
  // others.
  struct Recipe {
    const char* table;
    const char* x1;
    const char* px;
    const char* start;
    const char* lower;
    const char* upper;
    const char* names;
    const char* named;
    const char* named_start;
    const char* named_lower;
    const char* named_upper;
  };
  // In the first recipe the starts 1,40,100 stand for Km, Vmax and Ksi. The named equation meets
  // Vmax first, so the same starts are written 40,1,100. In the last one h comes before Khalf,
  // which turns 60,3,1 into 60,1,3. A changed equation needs all three of its named lists checked
  // against this order.
  const std::vector<Recipe> recipes{
      {"substrate_inhibition.csv", "S_uM", "Y = P2*X1/(P1 + X1*(1 + X1/P3))", "1,40,100",
       "0.01,1,1", "100,1000,10000", "Km,Vmax,Ksi", "rate = Vmax*S_uM/(Km + S_uM*(1 + S_uM/Ksi))",
       "40,1,100", "1,0.01,1", "1000,100,10000"},
      {"kcat.csv", "S_uM", "Y = P2*0.05*X1/(P1 + X1)", "1,1", "0.01,0.01", "100,1000", "Km,kcat",
       "v = kcat*5e-2*S_uM/(Km + S_uM)", "1,1", "0.01,0.01", "1000,100"},
      {"morrison.csv", "I_uM",
       "Y = P1*(1 - ((0.01 + X1 + P2) - SQRT((0.01 + X1 + P2)^2 - 4*0.01*X1))/(2*0.01))", "80,0.01",
       "1,0.00001", "1000,1", "v0,Kiapp",
       "v = v0*(1 - ((1e-2 + I_uM + Kiapp) - SQRT((1e-2 + I_uM + Kiapp)^2 - 4*1e-2*I_uM))/"
       "(2*1e-2))",
       "80,0.01", "1,1e-5", "1000,1"},
      {"allosteric.csv", "S_uM", "Y = P1*X1^P3/(P2^P3 + X1^P3)", "60,3,1", "1,0.01,0.1",
       "1000,100,10", "Vmax,Khalf,h", "rate = Vmax*S_uM^h/(Khalf^h + S_uM^h)", "60,1,3",
       "1,0.1,0.01", "1000,10,100"},
  };
  TempDir dir;
  for (const Recipe& r : recipes) {
    SCOPED_TRACE(r.table);
    dir.write(r.table, read_file(std::string(RIVO_EXAMPLES_DIR) + "/recipes/" + r.table));
    const auto entry = [&](std::vector<std::string> args) {
      args.insert(args.end(), {"--json", "-", r.table});
      const CommandResult run = run_batch_exe(args, dir.path());
      EXPECT_EQ(run.status, 0) << run.err;
      return json::parse(run.out)["files"][0];
    };
    const json px = entry({"--equation", r.px, "--start", r.start, "--lower", r.lower, "--upper",
                           r.upper, "--names", r.names});
    const json named = entry({"--equation", r.named, "--x1", r.x1, "--start", r.named_start,
                              "--lower", r.named_lower, "--upper", r.named_upper});
    const double ssr = px["statistics"]["ssr"];
    // Numbering the parameters differently can change the order of the arithmetic and so the last
    // bits, which is why this test allows a small relative difference where others demand
    // equality.
    EXPECT_NEAR(named["statistics"]["ssr"].get<double>(), ssr, 1e-9 * ssr);
    for (const json& p : px["parameters"]) {
      // The two fits may list their parameters in different orders, so the partner is found by
      // name and not by index. It has to be checked against end() before it is read.
      const auto same = std::find_if(named["parameters"].begin(), named["parameters"].end(),
                                     [&](const json& q) { return q["name"] == p["name"]; });
      ASSERT_NE(same, named["parameters"].end()) << p["name"];
      const double v = p["value"];
      EXPECT_NEAR((*same)["value"].get<double>(), v, 1e-8 * std::abs(v)) << p["name"];
    }
  }
}

// Without --x1 ... --x3, the names of the equation that head the table's columns are its X
// columns (in order of first appearance) and the left side its Y column.
TEST(BatchNamedEquation, TheTablesColumnsByTheirHeaders) {
  REQUIRE_EXE();
  TempDir dir;
  // The note column comes first and holds text, so taking columns by position would pick the wrong
  // ones. S_uM, I_uM and rate have to be found by the names in the equation.
  dir.write("inh.csv",
            "note,S_uM,I_uM,rate\nx,1,0,2.5\nx,2,0,4.0\nx,5,0,6.1\nx,10,0,7.4\nx,1,5,1.6\n"
            "x,2,5,2.8\nx,5,5,4.9\nx,10,5,6.3\n");
  // The lists give the parameters in the order Vmax, Km, Ki, in which the equation below first
  // names them.
  const std::vector<std::string> lists{"--start", "10,1,5",      "--lower", "0.1,0.01,0.05",
                                       "--upper", "100,100,500", "--json",  "-"};
  std::vector<std::string> by_headers{"--equation", "rate = Vmax*S_uM/(Km*(1 + I_uM/Ki) + S_uM)"};
  by_headers.insert(by_headers.end(), lists.begin(), lists.end());
  by_headers.push_back("inh.csv");
  std::vector<std::string> named = by_headers;
  // This second command differs from the first by the named columns alone, so equal figures show
  // that the headers led to the same choice.
  named.insert(named.begin(), {"--x1", "S_uM", "--x2", "I_uM", "--y", "rate"});
  const CommandResult a = run_batch_exe(by_headers, dir.path());
  const CommandResult b = run_batch_exe(named, dir.path());
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  const json ea = json::parse(a.out)["files"][0];
  EXPECT_EQ(ea["table"]["columns"], json::parse(R"({"X1": "S_uM", "X2": "I_uM", "Y": "rate"})"));
  EXPECT_EQ(figures(ea), figures(json::parse(b.out)["files"][0]));
  // The JSON keeps the rewritten equation without blanks and with Y on the left, whatever names
  // were typed.
  EXPECT_EQ(ea["equation"], "Y=P1*X1/(P2*(1+X2/P3)+X1)");
}

// For a data file, --x1 names X1 in the equation; the report and the JSON carry the names.
TEST(BatchNamedEquation, ADataFileWithNamedX1) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("p.dat", read_file(std::string(RIVO_EXAMPLES_DIR) + "/puromycin.dat"));
  const CommandResult px =
      run_batch_exe({"--equation", "Y = P1*X1/(P2 + X1)", "--start", "200,0.1", "--lower",
                     "1,0.001", "--upper", "1000,10", "--json", "-", "p.dat"},
                    dir.path());
  const CommandResult named =
      run_batch_exe({"--equation", "v = Vmax*S/(Km + S)", "--x1", "S", "--start", "200,0.1",
                     "--lower", "1,0.001", "--upper", "1000,10", "--json", "-", "p.dat"},
                    dir.path());
  ASSERT_EQ(px.status, 0) << px.err;
  ASSERT_EQ(named.status, 0) << named.err;
  const json a = json::parse(px.out)["files"][0];
  const json b = json::parse(named.out)["files"][0];
  // Vmax and Km first appear in the order of P1 and P2, so both runs do the same arithmetic and
  // the statistics must be equal without a tolerance.
  EXPECT_EQ(a["statistics"], b["statistics"]);
  EXPECT_EQ(b["parameters"][0]["name"], "Vmax");
  EXPECT_EQ(b["parameters"][1]["name"], "Km");
  EXPECT_EQ(b["parameters"][0]["value"], a["parameters"][0]["value"]);
  EXPECT_EQ(b["equation"], "Y=P1*X1/(P2+X1)");
  // The text report names the parameters in its final lines (the JSON went to standard output).
  EXPECT_NE(named.err.find("\n   Vmax = 0.2126"), std::string::npos) << named.err;
  // The names are padded to the longest one, so the equals signs line up. The search stops after
  // the leading digits and leaves the rest of the number open.
  EXPECT_NE(named.err.find("\n   Km   = 0.641"), std::string::npos) << named.err;
  EXPECT_NE(px.err.find("\n   P(1) = 0.2126"), std::string::npos) << px.err;
  // So do the rows of the correlation matrix, with the same figures in the same columns.
  const std::string title = "\n Correlation MATRIX:\n";
  const std::size_t at = px.err.find(title);
  ASSERT_NE(at, std::string::npos) << px.err;
  const std::size_t first = at + title.size();
  const std::size_t second = px.err.find('\n', first) + 1;
  const std::size_t end = px.err.find('\n', second) + 1;
  // The expected matrix is made from the P/X report by exchanging the labels. A label takes seven
  // characters, three blanks and a name padded to four, so "   P(1)" gives way to "   Vmax" and "
  // P(2)" to "   Km  ". The remainder of each row, with its line end, is copied unchanged.
  const std::string by_name = title + "   Vmax" + px.err.substr(first + 7, second - first - 7) +
                              "   Km  " + px.err.substr(second + 7, end - second - 7);
  // These two checks confirm that the seven characters replaced above were the labels and no part
  // of the figures.
  EXPECT_EQ(px.err.substr(first, 7), "   P(1)");
  EXPECT_EQ(px.err.substr(second, 7), "   P(2)");
  EXPECT_NE(named.err.find(by_name), std::string::npos) << by_name << named.err;
}

// The summary file carries each fit's limits, sum of squares, weighting and verdict, and with
// --profile the profile limits, the numbers of the JSON document to the last bit.
TEST(BatchSummaryCsv, TheNewColumnsHoldTheJsonNumbers) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("p.dat", read_file(std::string(RIVO_EXAMPLES_DIR) + "/puromycin.dat"));
  const CommandResult r = run_batch_exe(
      {"--profile", "--weight", "relative", "--summary-csv", "s.csv", "--json", "o.json", "p.dat"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const TableParse summary = parse_table(read_file(dir.path() / "s.csv"), TableDelimiter::comma);
  ASSERT_TRUE(summary.ok) << summary.error;
  ASSERT_EQ(summary.table.rows.size(), 1U);
  const std::vector<std::string>& header = summary.table.header;
  const std::vector<std::string>& cells = summary.table.rows[0].cells;
  // Looks a value up by its header, so the test does not depend on the order of the columns. A
  // missing header is recorded as a failure and gives an empty string, which keeps the index
  // inside the row.
  const auto cell = [&](const std::string& name) {
    const auto at = std::find(header.begin(), header.end(), name);
    EXPECT_NE(at, header.end()) << name;
    return at == header.end() ? std::string()
                              : cells[static_cast<std::size_t>(at - header.begin())];
  };
  const json entry = json::parse(read_file(dir.path() / "o.json"))["files"][0];
  for (std::size_t k = 0; k < 2; ++k) {
    const json& p = entry["parameters"][k];
    const std::string name = "p" + std::to_string(k + 1);
    // The text in the cell has to read back to exactly the double in the JSON, so a summary
    // written with fewer digits would fail here. The profile limits below go by slightly different
    // names: profile_low in the summary is profile_lower in the JSON.
    EXPECT_EQ(decimal_number(cell(name + "_ci95_low")), p["ci95_low"].get<double>());
    EXPECT_EQ(decimal_number(cell(name + "_ci95_high")), p["ci95_high"].get<double>());
    EXPECT_EQ(decimal_number(cell(name + "_profile_low")), p["profile_lower"].get<double>());
    EXPECT_EQ(decimal_number(cell(name + "_profile_high")), p["profile_upper"].get<double>());
  }
  EXPECT_EQ(decimal_number(cell("ssr")), entry["statistics"]["ssr"].get<double>());
  EXPECT_EQ(cell("weighting"), "relative");
  EXPECT_EQ(cell("verdict"), entry["optimum"].get<bool>() ? "at_optimum" : "not_at_optimum");
}

}  // namespace
}  // namespace rivo
