// The built batch executable on tables and equations: a grouped table of three curves gives the
// same reports, to every printed character, as the three curves written as data files; table
// fixtures in every form (quoting, tabs, empty cells, byte-order mark, CR LF) fit alike; table
// errors name their row, column or the header's names and stop the table before any fit; a
// table of equation texts is accepted or refused (status 2, the parser's own message); and an
// equation identical to a catalogue model fits exactly as that model.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_support.hpp"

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
using testing::split_lines;
using testing::TempDir;

using Lines = std::vector<std::string>;

const std::string header_lines = "1\n0.1 200\n0.001 1\n10 1000\n";
const std::vector<std::string> model_1_options{"--model", "1",       "--start", "0.1,200",
                                               "--lower", "0.001,1", "--upper", "10,1000"};

// The reports of a run cut into one block per fit: from the model name line to the line before
// the next input's first line (" DATA FILE PATH:" or " DATA TABLE:", each after an empty line),
// or to the summary, or to the end. The lines naming the input are thus left out.
[[nodiscard]] std::vector<Lines> fit_blocks(const std::string& out) {
  const Lines lines = split_lines(out);
  std::vector<Lines> blocks;
  bool in = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    const bool next_input = l.rfind(" DATA FILE PATH:", 0) == 0 ||
                            l.rfind(" DATA TABLE:", 0) == 0 ||
                            l.rfind(" Summary of the fits", 0) == 0;
    if (next_input) {
      if (in && !blocks.back().empty()) blocks.back().pop_back();  // the empty line before it
      in = false;
      continue;
    }
    if (l == " ONE SITE MICHAELIS-MENTEN MODEL" || l == " USER-DEFINED EQUATION") {
      blocks.emplace_back();
      in = true;
    }
    if (in) blocks.back().push_back(l);
  }
  return blocks;
}

struct Curve {
  const char* name;
  std::vector<std::pair<std::string, std::string>> points;  // conc, rate as written
};

// Puromycin, untreated and treated cells (Treloar 1974), and a third curve of our own.
const std::vector<Curve>& curves() {
  static const std::vector<Curve> all{
      {"untreated",
       {{"0.02", "67"},
        {"0.02", "51"},
        {"0.06", "84"},
        {"0.06", "86"},
        {"0.11", "98"},
        {"0.11", "115"},
        {"0.22", "131"},
        {"0.22", "124"},
        {"0.56", "144"},
        {"0.56", "158"},
        {"1.10", "160"}}},
      {"treated",
       {{"0.02", "76"},
        {"0.02", "47"},
        {"0.06", "97"},
        {"0.06", "107"},
        {"0.11", "123"},
        {"0.11", "139"},
        {"0.22", "159"},
        {"0.22", "152"},
        {"0.56", "191"},
        {"0.56", "201"},
        {"1.10", "207"},
        {"1.10", "200"}}},
      {"third",
       {{"0.5", "31.5"},
        {"0.05", "9.8"},
        {"0.2", "22.1"},
        {"1.0", "36.0"},
        {"0.1", "15.2"},
        {"2.0", "40.9"}}},
  };
  return all;
}

TEST(BatchTable, GroupedCurvesMatchSeparateDataFilesInEveryPrintedCharacter) {
  REQUIRE_EXE();
  TempDir dir;
  // The table interleaves the curves' rows (first appearance: untreated, treated, third),
  // quotes some cells, and holds a row with an empty rate and one without a group value.
  std::string table = "note,curve,conc,rate\n";
  std::vector<std::string> files;
  std::size_t longest = 0;
  for (const Curve& c : curves()) longest = std::max(longest, c.points.size());
  for (std::size_t i = 0; i < longest; ++i) {
    for (const Curve& c : curves()) {
      if (i >= c.points.size()) continue;
      const auto& [x, y] = c.points[i];
      table += (i == 0 ? "\"first, of " + std::string(c.name) + "\"" : std::string()) + "," +
               c.name + ",\"" + x + "\"," + y + "\n";
    }
    if (i == 3) table += "a gap,treated,0.3,\n,,0.5,99\n";
  }
  dir.write("plate.csv", table);
  for (const Curve& c : curves()) {
    std::string text = header_lines;
    for (const auto& [x, y] : c.points) text += x + " " + y + "\n";
    dir.write(std::string(c.name) + ".dat", text);
    files.push_back(std::string(c.name) + ".dat");
  }

  std::vector<std::string> grouped = model_1_options;
  for (const char* a : {"--group", "curve", "--x1", "conc", "--y", "rate", "--json", "t.json",
                        "--summary-csv", "s.csv", "plate.csv"}) {
    grouped.emplace_back(a);
  }
  const CommandResult t = run_batch_exe(grouped, dir.path());
  ASSERT_EQ(t.status, 0) << t.err;
  std::vector<std::string> separate{"--json", "f.json"};
  separate.insert(separate.end(), files.begin(), files.end());
  const CommandResult f = run_batch_exe(separate, dir.path());
  ASSERT_EQ(f.status, 0) << f.err;

  const std::vector<Lines> from_table = fit_blocks(t.out);
  const std::vector<Lines> from_files = fit_blocks(f.out);
  ASSERT_EQ(from_table.size(), 3U) << t.out;
  ASSERT_EQ(from_files.size(), 3U) << f.out;
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(curves()[k].name);
    EXPECT_GT(from_table[k].size(), 40U);
    EXPECT_EQ(from_table[k], from_files[k]);
  }
  // The columns and the rows used and skipped are reported before each curve's fit.
  EXPECT_NE(t.out.find(" GROUP: curve = treated\n COLUMNS: X1 = conc, Y = rate\n DATA ROWS: 12 "
                       "used, 1 row skipped (an empty cell)\n"),
            std::string::npos)
      << t.out;
  EXPECT_NE(
      t.out.find(" GROUP: curve = third\n COLUMNS: X1 = conc, Y = rate\n DATA ROWS: 6 used\n"),
      std::string::npos);
  EXPECT_NE(t.out.find("1 row without a group value skipped"), std::string::npos);
  EXPECT_NE(t.out.find(" Summary of the fits, one per value of \"curve\":"), std::string::npos);

  // The JSON entries carry the group values and the same numbers as the files' entries.
  const json tj = json::parse(read_file(dir.path() / "t.json"));
  const json fj = json::parse(read_file(dir.path() / "f.json"));
  ASSERT_EQ(tj["files"].size(), 3U);
  // The points as fitted, without the row or line each came from.
  const auto fitted_points = [](json points) {
    for (json& p : points) p.erase("row");
    return points;
  };
  // A data file's points are on its lines 5 on; the table's rows interleave the curves.
  for (std::size_t i = 0; i < fj["files"][1]["points"].size(); ++i) {
    EXPECT_EQ(fj["files"][1]["points"][i]["row"], 5 + static_cast<int>(i));
  }
  EXPECT_EQ(tj["files"][1]["points"][0]["row"], 3);
  EXPECT_EQ(tj["files"][1]["points"][1]["row"], 6);
  for (std::size_t k = 0; k < 3; ++k) {
    const json& a = tj["files"][k];
    const json& b = fj["files"][k];
    EXPECT_EQ(a["group"], curves()[k].name);
    EXPECT_EQ(a["table"]["group_column"], "curve");
    EXPECT_EQ(a["parameters"], b["parameters"]);
    EXPECT_EQ(a["statistics"], b["statistics"]);
    EXPECT_EQ(fitted_points(a["points"]), fitted_points(b["points"]));
    EXPECT_EQ(a["start"], b["start"]);
  }
  EXPECT_EQ(tj["files"][1]["table"]["rows_skipped"], 1);

  // The summary file: one row per group, the numbers of the JSON to the last bit.
  const Lines s = split_lines(read_file(dir.path() / "s.csv"));
  ASSERT_GE(s.size(), 4U);
  EXPECT_EQ(s[0].rfind("file,group,status,p1_name,p1,p1_se,p2_name,p2,p2_se,r_squared", 0), 0U);
  for (std::size_t k = 0; k < 3; ++k) {
    std::vector<std::string> cells;
    std::stringstream row(s[k + 1]);
    for (std::string c; std::getline(row, c, ',');) cells.push_back(c);
    ASSERT_GE(cells.size(), 10U) << s[k + 1];
    EXPECT_EQ(cells[1], curves()[k].name);
    EXPECT_EQ(std::stod(cells[4]), tj["files"][k]["parameters"][0]["value"].get<double>());
    EXPECT_EQ(std::stod(cells[8]), tj["files"][k]["parameters"][1]["standard_error"].get<double>());
    EXPECT_EQ(std::stod(cells[9]), tj["files"][k]["statistics"]["r_squared"].get<double>());
  }
}

TEST(BatchTable, EveryFormOfTheSameTableFitsAlike) {
  REQUIRE_EXE();
  TempDir dir;
  const Curve& c = curves()[1];
  struct Form {
    const char* name;
    std::string text;
  };
  std::string plain = "conc,rate\n", crlf = "\xEF\xBB\xBF\"conc\",\"rate\"\r\n",
              tabs = "conc\trate\tnote\n", blanks = "conc , rate\n";
  for (const auto& [x, y] : c.points) {
    plain += x + "," + y + "\n";
    crlf += "\"" + x + "\"," + y + "\r\n";
    tabs += x + "\t" + y + "\tsome, text\n";
    blanks += " " + x + " ,\t" + y + " \n";
  }
  tabs += "\t\t\n";  // an all-empty row is skipped
  const std::vector<Form> forms{{"plain.csv", plain},
                                {"crlf_bom.csv", crlf},
                                {"tabs.tsv", tabs},
                                {"blanks.csv", blanks},
                                {"tabs.txt", tabs}};
  std::vector<Lines> blocks;
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    dir.write(f.name, f.text);
    std::vector<std::string> args = model_1_options;
    if (std::string(f.name).ends_with(".txt")) args.emplace_back("--table");
    args.emplace_back(f.name);
    const CommandResult r = run_batch_exe(args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<Lines> b = fit_blocks(r.out);
    ASSERT_EQ(b.size(), 1U) << r.out;
    blocks.push_back(b[0]);
    EXPECT_EQ(blocks.front(), b[0]);
  }
}

TEST(BatchTable, ErrorsNameTheirPlaceAndNothingOfTheTableIsFitted) {
  REQUIRE_EXE();
  TempDir dir;
  std::string rows;
  for (int i = 1; i <= 30; ++i) {
    rows += (i <= 15 ? "A," : "B,") + std::to_string(i) + "," + std::to_string(10 * i) + "\n";
  }
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> extra;
    std::string message;
  };
  const std::vector<Case> cases{
      {"unknown column",
       "well,S,v\n" + rows,
       {"--x1", "conc"},
       "no column \"conc\" in the table; its columns are \"well\", \"S\", \"v\""},
      {"text cell in the last group, --strict",
       "well,S,v\n" + rows + "B,31,abc\n",
       {"--strict"},
       "row 32, column \"v\": \"abc\" is not a number"},
      {"decimal comma",
       "well\tS\tv\n" + std::string("A\t1,5\t2\n"),
       {"--x1", "S", "--y", "v", "--strict"},
       "row 2, column \"S\": \"1,5\" is not a number (write decimals with a point, or give "
       "--decimal-comma)"},
      {"ragged row", "well,S,v\n" + rows + "B,1\n", {}, "row 32 has 2 cells, the header row 3"},
      {"unclosed quote",
       "well,S,v\nA,\"1,2\n",
       {},
       "row 2: a quoted cell is not closed (a '\"' is missing)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name =
        std::string(c.what).find("comma") != std::string::npos ? "t.tsv" : "t.csv";
    dir.write(name, c.text);
    std::vector<std::string> args = model_1_options;
    args.insert(args.end(), {"--group", "well"});
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.insert(args.end(), {"--json", "out.json", name});
    const CommandResult r = run_batch_exe(args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("rivolantrex-batch: " + name + ": " + c.message + "\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("Iter"), std::string::npos) << "a fit started:\n" << r.out;
    const json doc = json::parse(read_file(dir.path() / "out.json"));
    ASSERT_EQ(doc["files"].size(), 1U);
    EXPECT_EQ(doc["files"][0]["status"], "refused");
    EXPECT_EQ(doc["files"][0]["reason"]["kind"], "table");
  }
}

// A table may be as large as a data file, 16 MiB: a larger one is refused unread, as a data
// file is, and the run goes on.
TEST(BatchTable, ATableLargerThanADataFileMayBeIsRefusedUnread) {
  REQUIRE_EXE();
  TempDir dir;
  const std::filesystem::path big = dir.write("big.csv", "S,v\n1,2\n");
  std::filesystem::resize_file(big, (std::uintmax_t{16} << 20) + 1);
  dir.write("p.dat", read_file(std::string(RIVO_EXAMPLES_DIR) + "/puromycin.dat"));
  const CommandResult r =
      run_batch_exe({"--model", "1", "--json", "-", "big.csv", "p.dat"}, dir.path());
  EXPECT_EQ(r.status, 1);
  const json doc = json::parse(r.out);
  ASSERT_EQ(doc["files"].size(), 2U);
  EXPECT_EQ(doc["files"][0]["reason"]["kind"], "too_large");
  EXPECT_EQ(doc["files"][0]["reason"]["message"],
            "the file is larger than 16 MiB, the most a data file may hold");
  EXPECT_EQ(doc["files"][1]["status"], "fitted");
  EXPECT_NE(r.err.find("rivolantrex-batch: big.csv: the file is larger than 16 MiB, the most a "
                       "data file may hold\n"),
            std::string::npos)
      << r.err;
}

// When the memory runs out as a table is read (here a 40 MB address space for 15 MiB of commas,
// one header of 15 million names), that table is refused and the next input is fitted, the JSON
// document whole.
TEST(BatchTable, ATableTheMemoryDoesNotSufficeForIsRefusedAndTheRunGoesOn) {
  REQUIRE_EXE();
  RIVO_LINUX_ONLY("ulimit");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow memory cannot be mapped under an address-space limit";
#endif
  TempDir dir;
  dir.write("c.csv", std::string(std::size_t{15} << 20, ','));
  dir.write("p.dat", read_file(std::string(RIVO_EXAMPLES_DIR) + "/puromycin.dat"));
  std::string err;
  const int status =
      testing::run_shell("ulimit -v 40000 && " + testing::quoted(RIVO_BATCH_EXE_PATH) +
                             " -j 1 --model 1 --json o.json c.csv p.dat >/dev/null",
                         dir.path(), err);
  EXPECT_EQ(status, 1) << err;
  EXPECT_EQ(err,
            "rivolantrex-batch: c.csv: the memory ran out while the table was read; it is not "
            "fitted\nrivolantrex-batch: 1 of 2 fits not done\n");
  const json doc = json::parse(read_file(dir.path() / "o.json"));
  ASSERT_EQ(doc["files"].size(), 2U);
  EXPECT_EQ(doc["files"][0]["reason"]["kind"], "out_of_memory");
  EXPECT_EQ(doc["files"][1]["status"], "fitted");
  // With the memory it needs, the same table is read and refused for what it is.
  const CommandResult r = run_batch_exe({"-j", "1", "--model", "1", "c.csv"}, dir.path());
  EXPECT_EQ(r.err,
            "rivolantrex-batch: c.csv: the table holds no data rows\n"
            "rivolantrex-batch: 1 of 1 fit not done\n");
}

// A group value that a spreadsheet would run as a formula reaches the summary file as text; one
// that is a number stays a number.
TEST(BatchTable, GroupValuesThatBeginLikeAFormulaAreTextInTheSummaryFile) {
  REQUIRE_EXE();
  TempDir dir;
  std::string table = "g,conc,rate\n";
  for (const char* group : {"=cmd|' /C calc'!A0", "-1.5"}) {
    for (const auto& [conc, rate] : curves()[1].points) {
      table += std::string("\"") + group + "\"," + conc + "," + rate + "\n";
    }
  }
  dir.write("t.csv", table);
  const CommandResult r = run_batch_exe(
      {"--model", "1", "--group", "g", "--summary-csv", "s.csv", "t.csv"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const Lines rows = split_lines(read_file(dir.path() / "s.csv"));
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[1].rfind("t.csv,\"'=cmd|' /C calc'!A0\",fitted,", 0), 0U) << rows[1];
  EXPECT_EQ(rows[2].rfind("t.csv,-1.5,fitted,", 0), 0U) << rows[2];
}

// The columns of a fit are the ones named, or the only ones there are; the text and the JSON
// say which column fills which role, and a table whose columns are not clear is refused with
// its columns and the options to name them, before any fit.
TEST(BatchTable, ColumnsAreNamedOrUnambiguousAndReported) {
  REQUIRE_EXE();
  TempDir dir;
  std::string rows;
  for (const auto& [conc, rate] : curves()[1].points) {
    rows += std::string(conc) + ",1,0," + rate + ",2\n";
    rows += std::string(conc) + ",2,5," + rate + ",2\n";
  }
  dir.write("inh.csv", "S_uM,rep,I_uM,rate,sd\n" + rows);
  {
    const CommandResult r = run_batch_exe({"--model", "3", "--json", "-", "inh.csv"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("rivolantrex-batch: inh.csv: X1, X2 and Y are not named, and besides the "
                         "named columns the table has 5 columns of numbers (\"S_uM\", \"rep\", "
                         "\"I_uM\", \"rate\", \"sd\") for 3 roles: name the columns with --x1 "
                         "NAME, --x2 NAME and --y NAME; the table's columns are \"S_uM\", "
                         "\"rep\", \"I_uM\", \"rate\", \"sd\"\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("Iter"), std::string::npos);
    const json doc = json::parse(r.out.substr(r.out.find('{')));
    EXPECT_EQ(doc["files"][0]["reason"]["kind"], "table");
    EXPECT_FALSE(doc["files"][0]["table"].contains("columns"));
  }
  {
    const CommandResult r =
        run_batch_exe({"--model", "3", "--x1", "S_uM", "--x2", "I_uM", "--y", "rate", "--weight",
                       "sd", "--sd", "sd", "--json", "out.json", "inh.csv"},
                      dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n COLUMNS: X1 = S_uM, X2 = I_uM, Y = rate, SD = sd\n DATA ROWS: 24 "
                         "used\n"),
              std::string::npos)
        << r.out;
    const json doc = json::parse(read_file(dir.path() / "out.json"));
    EXPECT_EQ(doc["files"][0]["table"]["columns"],
              json::parse(R"({"X1": "S_uM", "X2": "I_uM", "Y": "rate", "SD": "sd"})"));
  }
  {
    // Without the replicate and SD columns, the three columns of numbers are X1, X2 and Y.
    std::string narrow = "well,S_uM,I_uM,rate\n";
    for (const auto& [conc, rate] : curves()[1].points) {
      narrow += "A1," + std::string(conc) + ",0," + rate + "\n";
      narrow += "A2," + std::string(conc) + ",5," + rate + "\n";
    }
    dir.write("narrow.csv", narrow);
    const CommandResult r =
        run_batch_exe({"--model", "3", "--json", "out.json", "narrow.csv"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n COLUMNS: X1 = S_uM, X2 = I_uM, Y = rate\n"), std::string::npos);
    const json doc = json::parse(read_file(dir.path() / "out.json"));
    EXPECT_EQ(doc["files"][0]["table"]["columns"],
              json::parse(R"({"X1": "S_uM", "X2": "I_uM", "Y": "rate"})"));
  }
}

TEST(BatchEquation, TextsAcceptedAndRefused) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("p.dat",
            "any text: line 1 is not read\n0.1 200\n0.001 1\n10 1000\n0.02 76\n"
            "0.06 97\n0.11 123\n0.22 159\n0.56 191\n1.10 207\n");
  struct Case {
    std::string equation;
    int status;
    std::string err;  // a line of standard error
  };
  const std::vector<Case> cases{
      {"Y = P2*X1/(P1 + X1)", 0, ""},
      {"y = p2*x1/(p1 + x1)", 0, ""},
      {"Y = P2*(1 - EXP(-X1/P1))", 0, ""},
      {"Y = P2*TANH(X1/P1)", 0, ""},
      {"P2*X1/(P1 + X1)", 2,
       "rivolantrex-batch: --equation: CleanEquation failed: No equal sign "
       "found in equation string"},
      {"Y = Vmax*X1/(Km + X1)", 0, ""},
      {"v = Vmax*X1/(Km + X1)", 0, ""},
      {"Y = Vmax*S/(Km + S)", 2,
       "rivolantrex-batch: --equation: the equation names no X column, so \"Vmax\", \"S\", "
       "\"Km\" would all be parameters: name the X columns with --x1 NAME (and --x2, --x3 NAME), "
       "as --x1 S for the substrate S"},
      {"Y = Vmax*X1/(Km + SQR(X1))", 2,
       "rivolantrex-batch: --equation: \"SQR\" is followed by '(' but is no function; the "
       "functions are COS, SIN, TAN, TANH, SQRT, ABS, EXP, LN, LOG, ACOS, ASIN, ATAN"},
      {"Y = P2*X1/(Km + X1)", 2,
       "rivolantrex-batch: --equation: the equation names parameters both by name (\"Km\") and "
       "as P1 ... P10: write them all one way"},
      {"v = v*X1", 2,
       "rivolantrex-batch: --equation: \"v\" names Y (the left side) and cannot also stand on "
       "the right"},
      {"Y = P2*X1/(P1 + X1) + 1e-60", 2,
       "rivolantrex-batch: --equation: the number \"1e-60\" has more than 48 characters written "
       "out in digits, more than the equation's numbers hold"},
      {"Y = P2*X1/(P1 + X1) + 1e-3", 0, ""},
      {"Y = P2*X1/(P1 + Vmax)", 2,
       "rivolantrex-batch: --equation: the equation names parameters both by name (\"Vmax\") and "
       "as P1 ... P10: write them all one way"},
      {"Y = P2*X1/(P1 + X1", 2,
       "rivolantrex-batch: --equation: the equation has more '(' than ')': 1 is not closed"},
      {"Y = P2*X1/(P1 + 2X1)", 2,
       "rivolantrex-batch: --equation: Tokenization failed: Missing operator or ')' after "
       "number: 2"},
      {"Y = P2*X1/(P1 + X1) +", 2,
       "rivolantrex-batch: --equation: an operator or a function has nothing to work on (as "
       "after the \"*\" of \"P1*\", or in \"()\")"},
      {"Y = P2*X1/(P1 + X1)" + std::string(510, ' ') + "+", 2,
       "rivolantrex-batch: --equation: an operator or a function has nothing to work on (as "
       "after the \"*\" of \"P1*\", or in \"()\")"},
      {"Y = P2*X1/(P1 + X1))", 2, "rivolantrex-batch: --equation: a ')' has no '(' before it"},
      {"Y = P3*X1", 2,
       "rivolantrex-batch: --equation: P1 does not occur in the equation, but P3 does: number "
       "the parameters from P1 on without a gap (a parameter that does not occur cannot be "
       "fitted)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.equation);
    const CommandResult r = run_batch_exe({"--equation", c.equation, "p.dat"}, dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
      EXPECT_NE(r.out.find("Final parameters"), std::string::npos);
      continue;
    }
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(split_lines(r.err).at(0), c.err);
    EXPECT_NE(r.err.find("An equation reads \"Y = <expression>\""), std::string::npos);
  }
}

// Blanks that make the text longer than its 512 characters cut nothing off: the whole equation
// is fitted, its sum of squares that of the equation at the parameters found.
TEST(BatchEquation, APaddedEquationIsFittedWhole) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("p.dat", read_file(std::string(RIVO_EXAMPLES_DIR) + "/puromycin.dat"));
  const CommandResult r = run_batch_exe(
      {"--equation", "Y = P2*X1/(P1+X1)" + std::string(500, ' ') + "+ 100.0", "--start", "0.1,200",
       "--lower", "0.001,1", "--upper", "10,1000", "--json", "o.json", "p.dat"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json f = json::parse(read_file(dir.path() / "o.json"))["files"][0];
  EXPECT_EQ(f["equation"], "Y=P2*X1/(P1+X1)+100.0");
  const double km = f["parameters"][0]["value"];
  const double vmax = f["parameters"][1]["value"];
  double ssr = 0.0;
  for (const json& point : f["points"]) {
    const double s = point["x1"];
    const double e = point["y_obs"].get<double>() - (vmax * s / (km + s) + 100.0);
    ssr += e * e;
  }
  EXPECT_NEAR(f["statistics"]["ssr"].get<double>(), ssr, 1e-9 * ssr);
}

TEST(BatchEquation, TheCatalogueEquationWrittenOutFitsAsTheCatalogueModel) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("p.dat", read_file(std::string(RIVO_EXAMPLES_DIR) + "/puromycin.dat"));
  // Both named alike: the names stand in the final lines of both reports.
  const CommandResult model = run_batch_exe(
      {"--model", "1", "--names", "Km,Vmax", "--json", "m.json", "p.dat"}, dir.path());
  const CommandResult own = run_batch_exe(
      {"--equation", "y = P2*X1 / (X1 + P1)", "--names", "Km,Vmax", "--json", "e.json", "p.dat"},
      dir.path());
  ASSERT_EQ(model.status, 0);
  ASSERT_EQ(own.status, 0) << own.err;
  std::vector<Lines> a = fit_blocks(model.out);
  std::vector<Lines> b = fit_blocks(own.out);
  ASSERT_EQ(a.size(), 1U);
  ASSERT_EQ(b.size(), 1U);
  // Only the model's name differs: the first line and the plot's title.
  EXPECT_EQ(b[0].front(), " USER-DEFINED EQUATION");
  const auto without_name = [](Lines lines, const std::string& name) {
    std::erase_if(lines, [&](const std::string& l) { return l.find(name) != std::string::npos; });
    return lines;
  };
  const Lines plain = without_name(a[0], "ONE SITE MICHAELIS-MENTEN MODEL");
  EXPECT_EQ(plain.size() + 2, a[0].size());
  EXPECT_EQ(plain, without_name(b[0], "USER-DEFINED EQUATION"));
  const json m = json::parse(read_file(dir.path() / "m.json"))["files"][0];
  const json e = json::parse(read_file(dir.path() / "e.json"))["files"][0];
  EXPECT_EQ(e["model"], nullptr);
  EXPECT_EQ(e["rescaled"],
            (json{{"x1", 0}, {"x2", 0}, {"y", 0}, {"units", {{"Km", "X1"}, {"Vmax", "Y"}}}}));
  EXPECT_EQ(e["equation"], "Y=P2*X1/(X1+P1)");
  EXPECT_EQ(e["parameters"][0]["name"], "Km");
  EXPECT_EQ(e["parameters"][1]["name"], "Vmax");
  EXPECT_EQ(e["parameters"][1]["value"], m["parameters"][1]["value"]);
  EXPECT_EQ(e["statistics"], m["statistics"]);
}

TEST(BatchEquation, OptionsOverrideTheFileHeaderAndCountsAreChecked) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("p.dat", read_file(std::string(RIVO_EXAMPLES_DIR) + "/puromycin.dat"));
  const CommandResult r = run_batch_exe(
      {"--model", "1", "--start", "0.05,150", "--json", "o.json", "p.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json f = json::parse(read_file(dir.path() / "o.json"))["files"][0];
  EXPECT_EQ(f["start"], json::parse("[0.05, 150.0]"));
  EXPECT_EQ(f["lower"], json::parse("[0.001, 1.0]"));  // the file's line 3
}

TEST(BatchEquation, BadUsageIsTwo) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("p.dat", header_lines + "1 2\n");
  dir.write("t.csv", "S,v\n1,2\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases{
      {{"t.csv"}, "a table names no model: give --model N or --equation TEXT"},
      {{"--equation", "Y=P1*X1", "t.csv"},
       "an equation fitted to a table needs --start, --lower and --upper"},
      {{"--x1", "S", "p.dat"},
       "--x1, --x2, --x3, --y and --group apply to tables (.csv and .tsv files, or any file "
       "with --table)"},
      {{"--compare", "--equation", "Y=P1*X1", "p.dat"},
       "--compare ranks the catalogue models of a file's family; it does not apply to "
       "--equation"},
      {{"--model", "1", "--start", "1,2,3", "p.dat"},
       "--start has 3 values, the model has 2 parameters"},
      {{"--model", "1", "--equation", "Y=P1*X1", "p.dat"},
       "--model and --equation cannot be given together"},
      // 0 is no model number: it must not fall back on the file's own model.
      {{"--model", "0", "p.dat"}, "--model takes a model number from 1 to 6"},
      {{"--model", "-1", "p.dat"}, "--model takes a model number from 1 to 6"},
      {{"--model", "7", "p.dat"}, "--model takes a model number from 1 to 6"},
      {{"--start", "1,2", "p.dat"},
       "--start needs --model or --equation (the data files' own models may differ in their "
       "number of parameters)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandResult r = run_batch_exe(c.args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(r.err, "rivolantrex-batch: " + c.err + "\n");
  }
}

}  // namespace
}  // namespace rivo
