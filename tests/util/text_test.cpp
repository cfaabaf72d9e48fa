// Helpers on blank-padded texts, the file-unit search and the file-name existence query.
#include "util/text.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/scripted_console.hpp"

namespace rivo {
namespace {

TEST(TextHelpers, TrimmedLength) {
  EXPECT_EQ(s_len_trim(""), 0);
  EXPECT_EQ(s_len_trim("     "), 0);
  EXPECT_EQ(s_len_trim("ab  "), 2);
  EXPECT_EQ(s_len_trim("ab\t"), 3);
  EXPECT_EQ(s_len_trim("  a b"), 5);
  EXPECT_EQ(trimmed("name.dat    "), "name.dat");
  EXPECT_EQ(trimmed("   "), "");
  EXPECT_EQ(trimmed("x\t "), "x\t");
}

TEST(TextHelpers, Padded) {
  EXPECT_EQ(padded("abc", 5), "abc  ");
  EXPECT_EQ(padded("abcdef", 3), "abc");
  EXPECT_EQ(padded("", 2), "  ");
  EXPECT_EQ(padded("abc", 0), "");
}

TEST(TextHelpers, AdjustLeft) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"\t  abc   ", "abc      "},
      {"\t \t  ", "     "},
      {"  a\tb  ", "a\tb    "},
      {"abc", "abc"},
      {"", ""},
      {"    ", "    "},
      {" \t", "  "},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    s_adjustl(text);
    EXPECT_EQ(text, c.expected) << '[' << c.text << ']';
  }
}

TEST(TextHelpers, CharacterIndexAndSpace) {
  EXPECT_EQ(ch_index("name.dat    ", '.'), 5);
  EXPECT_EQ(ch_index("name    ", '.'), 0);
  EXPECT_EQ(ch_index("name    ", ' '), 0);  // trailing blanks are never found
  EXPECT_EQ(ch_index("a b     ", ' '), 2);
  EXPECT_EQ(ch_index("a.b.c", '.'), 2);

  for (int code = 0; code < 256; ++code) {
    const bool expected = code == 32 || (code >= 9 && code <= 13);
    EXPECT_EQ(ch_is_space(static_cast<char>(code)), expected) << code;
  }
}

TEST(TextHelpers, ColumnCount) {
  struct Case {
    std::string text;
    int expected;
  };
  const std::vector<Case> cases = {
      {"100.0, 100.0, 100.0\t! INITIAL P1, P2, P3 ESTIMATES", 3},
      {"  50   0   0.032", 3},
      {"0.10,0.10", 1},
      {"1.0, 2.0, 3.0", 3},
      {"1.0,2.0,3.0", 1},
      {"! comment", 0},
      {"   ! comment 1 2", 0},
      {"        ", 0},
      {"", 0},
      {"2.0!x 3", 1},
      {"1 2 !3 4", 2},
      {"\t1\t2\t3", 3},
      {std::string("1\x01"
                   "2"),
       2},
      {"1\x0b"
       "2\r3\f4",
       4},
      {"1\xe9"
       "2",
       2},
      {std::string("1\0"
                   "2",
                   3),
       2},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(s_col_count(text), c.expected) << '[' << c.text << ']';
  }
}

TEST(TextHelpers, RemoveSpaces) {
  std::string equation = padded(" Y = P2 / ( 1.0 + P1/X1 )", 40);
  removesp(equation);
  EXPECT_EQ(equation, padded("Y=P2/(1.0+P1/X1)", 40));

  std::string controls = std::string(
      "a\tb\x01"
      "c\0d\xe9 ",
      9);
  removesp(controls);
  EXPECT_EQ(controls, std::string("abcd\xe9    ", 9));

  std::string blanks = "    ";
  removesp(blanks);
  EXPECT_EQ(blanks, "    ");

  std::string path = "/home/my data/ ";
  removesp(path);
  EXPECT_EQ(path, "/home/mydata/  ");
}

TEST(TextHelpers, Uppercase) {
  std::string text = "abc xyz{}@[`09 \xe9  ";
  uppercase(text);
  EXPECT_EQ(text, "ABC XYZ{}@[`09 \xe9  ");
}

TEST(TextHelpers, ReplaceOneToFour) {
  struct Case {
    std::string pattern;
    char replacement;
    std::string text;
    bool found;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"EXP ", 'U', "EXP(X1)", true, " U (X1)"},
      {"LN  ", 'V', "LN(X1)", true, " V(X1)"},
      {"TANH", 'W', "TANH(X1)+TANH(X2)  ", true, " W  (X1)+ W  (X2)  "},
      {"SIN ", 'S', "ASIN(X1)", true, "A S (X1)"},
      {"COS ", 'C', "EXP(X1)", false, "EXP(X1)"},
      {"exp ", 'U', "EXP(X1)", false, "EXP(X1)"},  // case matters
      {"SQRT", 'R', "SQR ", false, "SQR "},        // text shorter than the pattern
      {"AA  ", 'R', "AAA", true, " RA"},
      // The scan goes on over the text as changed: the letter put in can start a new match.
      {"AA  ", 'A', "AAA", true, "  A"},
      // A one-letter pattern is replaced by the letter alone, the text keeps its length.
      {"X   ", 'Y', "AXBX  ", true, "AYBY  "},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(replace_1_to_4(c.pattern, c.replacement, text), c.found) << c.pattern << c.text;
    EXPECT_EQ(text, c.expected) << c.pattern << c.text;
  }
}

TEST(TextHelpers, GetUnit) {
  UnitTable units;
  EXPECT_EQ(get_unit(20, units), 20);
  units.connect(20);
  EXPECT_EQ(get_unit(20, units), 21);
  EXPECT_EQ(get_unit(5, units), 5);
  EXPECT_EQ(get_unit(6, units), 6);
  EXPECT_EQ(get_unit(9, units), 9);
  EXPECT_EQ(get_unit(3, units), 103);
  units.connect(103);
  EXPECT_EQ(get_unit(3, units), 104);
  // A suggestion that lands below 10 after adding 100 passes over the reserved units.
  EXPECT_EQ(get_unit(-95, units), 7);
  units.disconnect(20);
  EXPECT_EQ(get_unit(20, units), 20);

  for (int u = 20; u < 120; ++u) units.connect(u);
  EXPECT_EQ(get_unit(20, units), 20);  // all in use: the suggestion comes back
  units.disconnect(119);
  EXPECT_EQ(get_unit(20, units), 119);
}

class FileNameExists : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_ / "a.dat") << "1\n";
    std::ofstream(dir_ / "my file.dat") << "1\n";
    std::filesystem::create_directory(dir_ / "sub");
  }
  testing::TempDir temp_;
  std::filesystem::path dir_ = temp_.path();
};

TEST_F(FileNameExists, RelativeAbsoluteAndTrailingBlanks) {
  EXPECT_TRUE(file_name_exists(padded("a.dat", 200), dir_));
  EXPECT_TRUE(file_name_exists("my file.dat  ", dir_));
  EXPECT_TRUE(file_name_exists("sub", dir_));  // a directory exists too
  EXPECT_TRUE(file_name_exists((dir_ / "a.dat").string() + "   ", "/nonexistent"));
  EXPECT_FALSE(file_name_exists("b.dat", dir_));
  EXPECT_FALSE(file_name_exists(" a.dat", dir_));  // leading blanks are part of the name
  EXPECT_FALSE(file_name_exists("", dir_));
  EXPECT_FALSE(file_name_exists("     ", dir_));
  EXPECT_FALSE(file_name_exists("a.dat", dir_ / "sub"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "b.dat"));  // nothing was created
}

}  // namespace
}  // namespace rivo

namespace rivo {
namespace {

// Each byte outside a well-formed sequence becomes one U+FFFD; non-characters are dropped;
// everything else, NUL and control characters included, is kept byte for byte.
TEST(ValidUtf8, ReplacesBadBytesAndDropsNonCharacters) {
  const std::string r = "\xef\xbf\xbd";
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain.dat", "plain.dat"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xff.dat", r + ".dat"},
      {"caf\xe9.dat", "caf" + r + ".dat"},
      {"\xc0\xaf", r + r},                                 // overlong "/"
      {"\xe0\x80\xaf", r + r + r},                         // overlong, three bytes
      {"\xed\xa0\x80", r + r + r},                         // a surrogate
      {"\xf4\x90\x80\x80", r + r + r + r},                 // past U+10FFFF
      {"a\xe2\x82", "a" + r + r},                          // cut at the end
      {"\x80x", r + "x"},                                  // stray continuation byte
      {"\xef\xbf\xbe.dat", ".dat"},                        // U+FFFE
      {"\xef\xbf\xbf\xef\xb7\x90\xf4\x8f\xbf\xbe!", "!"},  // U+FFFF, U+FDD0, U+10FFFE
      {"\xef\xb7\xaf\xef\xb7\xb0", "\xef\xb7\xb0"},        // U+FDEF dropped, U+FDF0 kept
      {std::string("a\0b\x01", 4), std::string("a\0b\x01", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(valid_utf8(c.in), c.out);
  }
}

}  // namespace
}  // namespace rivo

namespace rivo {
namespace {

// A control character of an input is shown as \xHH, a NUL ends the text; printable text, UTF-8
// and bytes that are not UTF-8 included, is shown as it is.
TEST(Printable, ShowsControlCharactersEscapedAndEndsAtNul) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"puromycin.dat", "puromycin.dat"},
      {"my data/caf\xc3\xa9 \xe2\x82\xac.dat", "my data/caf\xc3\xa9 \xe2\x82\xac.dat"},
      {"caf\xe9\xff.dat", "caf\xe9\xff.dat"},
      {"", ""},
      {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},  // a terminal title
      {"\x1b[2J", "\\x1b[2J"},                     // clear the screen
      {"a\tb\rc\nd", "a\\x09b\\x0dc\\x0ad"},
      {"\x01\x1f\x7f~", "\\x01\\x1f\\x7f~"},
      {"\\x1b", "\\x1b"},  // a backslash is kept as it is
      {std::string("12\0abc", 6), "12\\x00"},
      {std::string(1000, '\0'), "\\x00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(printable(c.in), c.out);
  }
}

}  // namespace
}  // namespace rivo
