// Control characters of the inputs (a data file's values, a table's header and group values,
// file names, the command line's texts) reach the terminal escaped as \xHH, never as the bytes
// that retitle it or clear it; a NUL ends the value shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "batch/batch_support.hpp"

namespace rivo {
namespace {

using testing::CommandResult;
using testing::run_batch_exe;
using testing::TempDir;

const std::string header = "1 ! model\n0.5 10\n0.01 0.01\n100 100\n";
const std::string points = "1 5\n2 6.7\n4 8\n8 8.9\n";

// Where a byte below 0x20 other than the line end, or 0x7F, stands in a program's output.
[[nodiscard]] std::string::size_type raw_control(const std::string& text) {
  const auto at = std::find_if(text.begin(), text.end(), [](char c) {
    const auto code = static_cast<unsigned char>(c);
    return (code < 0x20 && c != '\n') || code == 0x7F;
  });
  return at == text.end() ? std::string::npos : static_cast<std::size_t>(at - text.begin());
}

TEST(BatchControlCharacters, InputTextIsShownEscapedInMessagesAndReports) {
  REQUIRE_EXE();
  struct Case {
    const char* what;
    std::string file;  // the input's name
    std::string content;
    std::vector<std::string> options;
    std::string shown;  // a line, or part of one, of the output or the messages
    bool names_hold_controls = false;
  };
  const std::string nul_file(15'000'000, '\0');
  const std::vector<Case> cases = {
      {"a terminal title in a data value",
       "title.dat",
       header + "1 \x1b]0;owned\x07\n",
       {},
       "rivolantrex-batch: title.dat: bad value \"\\x1b]0;owned\\x07\" in line 5, item 2\n"},
      {"a screen clear as the model number",
       "clear.dat",
       "\x1b[2J\n0.5 10\n",
       {},
       "rivolantrex-batch: clear.dat: bad value \"\\x1b[2J\" in line 1, item 1\n"},
      {"15 MB of NUL bytes",
       "zeros.dat",
       nul_file,
       {},
       "rivolantrex-batch: zeros.dat: bad value \"\\x00\" in line 1, item 1\n"},
      {"a group value",
       "groups.csv",
       "g,x,y\n\x1b[31m,1,5\n\x1b[31m,2,6.7\n\x1b[31m,4,8\n",
       {"--model", "1", "--group", "g"},
       " GROUP: g = \\x1b[31m\n"},
      {"a header cell",
       "header.csv",
       "x,\x1b]0;t\x07\n1,5\n",
       {"--model", "1", "--y", "y"},
       "no column \"y\" in the table; its columns are \"x\", \"\\x1b]0;t\\x07\"\n"},
      {"a cell that is no number",
       "cell.csv",
       "x,y\n1,\x1b[2J\n",
       {"--model", "1", "--x1", "x", "--y", "y", "--strict"},
       "row 2, column \"y\": \"\\x1b[2J\" is not a number\n"},
      {"a cell that is no number, its row left out",
       "left.csv",
       "x,y\n1,5\n2,\x1b[2J\n4,8\n8,9\n",
       {"--model", "1"},
       " 1 row left out: row 3 \"\\x1b[2J\" in column y\n"},
      {"a group value whose rows all have an empty cell",
       "empty.csv",
       "g,x,y\n\x1b[31m,1,\n\x1b[31m,2,\n",
       {"--model", "1", "--group", "g", "--x1", "x", "--y", "y"},
       "rivolantrex-batch: empty.csv: group \"\\x1b[31m\": every row has an empty cell in a "
       "chosen column\n"},
      {"a file name", "\x1b[2J\x07.dat", header + points, {}, "/\\x1b[2J\\x07.dat\n", true},
      {"the name of a file whose start is no number",
       "\x1b[2J.dat",
       header + points,
       {"--equation", "Y = SQRT(0.0-C1)*P1*P2"},
       "rivolantrex-batch: \\x1b[2J.dat: the sum of squares at the start values is NaN",
       true},
      {"a parameter name",
       "mm.dat",
       header + points,
       {"--model", "1", "--profile", "--names", "K\x1b[2Jm,V"},
       "   K\\x1b[2Jm (P1)  symmetric ",
       true},
      {"an option the program does not know",
       "mm.dat",
       header + points,
       {"--x\x1b[2J"},
       "The following argument was not expected: --x\\x1b[2J\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (testing::on_windows && c.names_hold_controls) {
      // Windows names and command lines cannot hold these characters.
      continue;
    }
    TempDir dir;
    dir.write(c.file, c.content);
    std::vector<std::string> args = c.options;
    args.push_back(c.file);
    const CommandResult r = run_batch_exe(args, dir.path());
    EXPECT_NE(r.status, -1);
    EXPECT_NE((r.out + r.err).find(c.shown), std::string::npos) << r.out << r.err;
    EXPECT_EQ(raw_control(r.out), std::string::npos) << r.out;
    EXPECT_EQ(raw_control(r.err), std::string::npos) << r.err;
    EXPECT_LT(r.err.size(), 4096u);
  }
}

}  // namespace
}  // namespace rivo
