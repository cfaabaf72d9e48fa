// The table reader on small texts: quoting, tabs, empty cells, a byte-order mark, every kind of
// line end, and the refusals with the row and column they name. Expected values follow RFC 4180
// and the documented rules, written out by hand.
#include "batch/table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rivo {
namespace {

using Cells = std::vector<std::vector<std::string>>;

// Keeps just the cells of each row, so a whole table compares with a nested literal in one
// EXPECT_EQ; the row numbers dropped here are compared on their own.
[[nodiscard]] Cells cells_of(const Table& t) {
  Cells c;
  for (const TableRow& r : t.rows) c.push_back(r.cells);
  return c;
}

// Each case gives the text and its delimiter together with the header, cells and row numbers that
// parse_table must return. The delimiter is passed in and not guessed, so the tab case can hold a
// comma inside a cell.
TEST(TableParse, AcceptedTexts) {
  struct Case {
    const char* what;
    std::string text;
    TableDelimiter delimiter;
    std::vector<std::string> header;
    Cells rows;
    // Rows count from 1 at the top of the text, the header and empty lines included. In
    // "\nS,v\n\n1,2\n\n" the header is on row 2 and the one data row is therefore numbered 4.
    std::vector<int> row_numbers;
  };
  const std::vector<Case> cases{
      {"plain comma table",
       "S,v\n1,2\n3,4\n",
       TableDelimiter::comma,
       {"S", "v"},
       {{"1", "2"}, {"3", "4"}},
       {2, 3}},
      {"no line end after the last row",
       "S,v\n1,2",
       TableDelimiter::comma,
       {"S", "v"},
       {{"1", "2"}},
       {2}},
      {"CR LF line ends",
       "S,v\r\n1,2\r\n3,4\r\n",
       TableDelimiter::comma,
       {"S", "v"},
       {{"1", "2"}, {"3", "4"}},
       {2, 3}},
      {"lone CR line ends",
       "S,v\r1,2\r3,4",
       TableDelimiter::comma,
       {"S", "v"},
       {{"1", "2"}, {"3", "4"}},
       {2, 3}},
      {"UTF-8 byte-order mark before the header",
       "\xEF\xBB\xBFS,v\n1,2\n",
       TableDelimiter::comma,
       {"S", "v"},
       {{"1", "2"}},
       {2}},
      {"tabs",
       "S\tv\tnote\n1\t2\tfirst, second\n",
       TableDelimiter::tab,
       {"S", "v", "note"},
       {{"1", "2", "first, second"}},
       {2}},
      {"quoted cells with a delimiter, a doubled quote and a line break",
       "name,v\n\"a,b\",1\n\"say \"\"hi\"\"\",2\n\"two\nlines\",3\n",
       TableDelimiter::comma,
       {"name", "v"},
       {{"a,b", "1"}, {"say \"hi\"", "2"}, {"two\nlines", "3"}},
       {2, 3, 4}},
      {"quoted header names and an empty quoted cell",
       "\"S\",\"v\"\n\"\",2\n",
       TableDelimiter::comma,
       {"S", "v"},
       {{"", "2"}},
       {2}},
      {"empty cells, a trailing delimiter",
       "a,b,c\n1,,3\n,,\n4,5,\n",
       TableDelimiter::comma,
       {"a", "b", "c"},
       {{"1", "", "3"}, {"", "", ""}, {"4", "5", ""}},
       {2, 3, 4}},
      {"empty lines are left out but keep their row numbers",
       "\nS,v\n\n1,2\n\n",
       TableDelimiter::comma,
       {"S", "v"},
       {{"1", "2"}},
       {4}},
      {"blanks around header names are not part of them",
       " S , v\n1,2\n",
       TableDelimiter::comma,
       {"S", "v"},
       {{"1", "2"}},
       {2}},
      {"a quote inside a plain cell is kept",
       "S,v\n12\" plate,2\n",
       TableDelimiter::comma,
       {"S", "v"},
       {{"12\" plate", "2"}},
       {2}},
      {"header only", "S,v\n", TableDelimiter::comma, {"S", "v"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TableParse p = parse_table(c.text, c.delimiter);
    // A refused text leaves no table worth comparing, so the test stops at the first one, and the
    // cases after it do not run.
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.table.header, c.header);
    EXPECT_EQ(cells_of(p.table), c.rows);
    // Collected apart from the cells, so that a numbering mistake is reported separately from a
    // splitting mistake.
    std::vector<int> numbers;
    for (const TableRow& r : p.table.rows) numbers.push_back(r.row);
    EXPECT_EQ(numbers, c.row_numbers);
  }
}

// Every refusal is compared as a whole message, so a change of wording in the parser has to be
// made here too. Rows and cells are counted from 1: in "S,v\n1,\"2\"x\n" the stray x belongs to
// row 2, cell 2.
TEST(TableParse, RefusedTexts) {
  struct Case {
    const char* what;
    // A std::string and not a char pointer, because the UTF-16 case holds zero bytes. Its literal
    // is built with an explicit length of 8: two bytes of byte-order mark, then three characters
    // of two bytes each.
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases{
      {"empty text", "", "the table is empty: there is no header row"},
      {"only empty lines", "\n\r\n\n", "the table is empty: there is no header row"},
      {"unclosed quote", "S,v\n\"1,2\n3,4\n",
       "row 2: a quoted cell is not closed (a '\"' is missing)"},
      {"text after a closing quote", "S,v\n1,\"2\"x\n",
       "row 2, cell 2: text after the closing '\"' of a quoted cell (write a '\"' inside a "
       "quoted cell as '\"\"')"},
      {"too few cells", "S,v,w\n1,2,3\n4,5\n", "row 3 has 2 cells, the header row 3"},
      {"too many cells", "S,v\n1,2,3\n", "row 2 has 3 cells, the header row 2"},
      {"UTF-16 text", std::string("\xFF\xFES\0,\0v\0", 8),
       "the table is UTF-16 text; save it as UTF-8 or plain text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TableParse p = parse_table(c.text, TableDelimiter::comma);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, c.error);
  }
}

// The extension decides without regard to case, and a name with another extension gives nullopt.
// The guess looks at the first line alone, so tabs in the second line do not count, and one comma
// against one tab gives comma.
TEST(TableDelimiterChoice, ByExtensionOrFirstLine) {
  EXPECT_EQ(delimiter_for_name("plate.csv"), TableDelimiter::comma);
  EXPECT_EQ(delimiter_for_name("dir/PLATE.TSV"), TableDelimiter::tab);
  EXPECT_EQ(delimiter_for_name("plate.txt"), std::nullopt);
  EXPECT_EQ(delimiter_for_name("plate.dat"), std::nullopt);
  EXPECT_EQ(guess_delimiter("S\tv\n1,5\t2\n"), TableDelimiter::tab);
  EXPECT_EQ(guess_delimiter("S,v\tw\n"), TableDelimiter::comma);
  EXPECT_EQ(guess_delimiter("S,v\n1\t2\n"), TableDelimiter::comma);
}

TEST(DecimalNumber, FormsAcceptedAndRefused) {
  struct Case {
    const char* cell;
    // Holds no value where the cell must be refused. That keeps a refusal distinct from every
    // number, zero included.
    std::optional<double> value;
  };
  // Blanks and tabs around a number are dropped, but a blank inside it refuses the cell. A point
  // needs a digit on at least one side, an exponent needs digits, and a value too large for a
  // double, such as 1e999, is refused and not turned into infinity.
  const std::vector<Case> cases{
      {"1", 1.0},        {"-2.5", -2.5}, {"+.5", 0.5},   {"3.", 3.0},      {"1e3", 1000.0},
      {"1.5E-2", 0.015}, {" 7 ", 7.0},   {"\t8\t", 8.0}, {"0.1", 0.1},     {"1,5", {}},
      {"abc", {}},       {"1.2.3", {}},  {".", {}},      {"-", {}},        {"1e", {}},
      {"e3", {}},        {"NaN", {}},    {"inf", {}},    {"Infinity", {}}, {"0x10", {}},
      {"1 2", {}},       {"1e999", {}},  {"--1", {}},    {"1d3", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    // Exact equality is meant: "0.1" must give the same double as the literal 0.1, with no
    // tolerance for rounding.
    EXPECT_EQ(decimal_number(c.cell), c.value);
  }
}

// Reads just the header of a comma text. EXPECT is used because googletest's ASSERT macros need a
// function that returns void, so after a failure the caller still receives whatever header was
// filled.
[[nodiscard]] TableRecord header_of(const std::string& text) {
  TableReader reader(text, TableDelimiter::comma);
  TableRecord header;
  EXPECT_TRUE(reader.read_header(header)) << reader.error();
  return header;
}

// The columns a request picks from a table's text, as the batch tool picks them.
[[nodiscard]] ColumnChoice choice_of(const std::string& text, const ColumnRequest& request) {
  // The header has to be read first: it gives the column count for numeric_columns, which then
  // goes through the data rows with the same reader.
  TableReader reader(text, TableDelimiter::comma);
  TableRecord header;
  EXPECT_TRUE(reader.read_header(header)) << reader.error();
  const std::vector<bool> numeric = numeric_columns(reader, header.size());
  // numeric_columns returns just its flags, so a problem met while reading the rows has to be
  // looked up in the reader.
  EXPECT_EQ(reader.error(), "");
  return choose_columns(header, numeric, request);
}

// The numbers of a table's chosen columns, as the batch tool reads them.
[[nodiscard]] TableData data_of(const std::string& text, const ColumnRequest& request,
                                int kept = 1004) {
  TableReader reader(text, TableDelimiter::comma);
  TableRecord header;
  EXPECT_TRUE(reader.read_header(header)) << reader.error();
  // The copy is taken after the header, so both readers stand at the first data row. The scan for
  // numbers uses up the copy, and table_data still gets the original with its rows unread.
  // Scanning with the original would leave table_data without them.
  TableReader check = reader;
  const std::vector<bool> numeric = numeric_columns(check, header.size());
  const ColumnChoice columns = choose_columns(header, numeric, request);
  EXPECT_TRUE(columns.ok) << columns.error;
  // `kept` limits the points stored for a curve, not the points counted.
  return table_data(reader, header, columns, kept);
}

// One number anywhere in a column is enough. "note" counts through its 3 in the second row
// although the first is empty, and "v" counts through its 2 in spite of the "x"; "well" and
// "empty" hold no number at all.
TEST(NumericColumns, AColumnWithOneNumberCounts) {
  TableReader reader("well,S,note,empty,v\nA1,1,,,2\nA2,2,3,,x\n", TableDelimiter::comma);
  TableRecord header;
  ASSERT_TRUE(reader.read_header(header));
  EXPECT_EQ(numeric_columns(reader, header.size()),
            (std::vector<bool>{false, true, true, false, true}));
}

// A role left unnamed is filled only from the columns of numbers not named for another role,
// and only when they are exactly as many as those roles.
TEST(ChooseColumns, NamesAndUnambiguousDefaults) {
  const std::string t = "well,S,I,v\nA,1,0,2\n";
  struct Case {
    const char* what;
    // Written as the X names, the Y name and the group name. The length of the X list sets how
    // many X roles there are to fill.
    ColumnRequest request;
    std::vector<std::size_t> x;
    std::size_t y;
    // Optional because position 0 is a valid group column, as "well" is here, and must differ from
    // having no group.
    std::optional<std::size_t> group;
  };
  const std::vector<Case> cases{
      {"the columns of numbers in order", {{"", ""}, "", {}}, {1, 2}, 3, {}},
      {"the named group is not counted", {{"", ""}, "", "well"}, {1, 2}, 3, 0},
      {"named columns", {{"S", "I"}, "v", "well"}, {1, 2}, 3, 0},
      {"a named Y leaves the others to X1 and X2", {{"", ""}, "S", {}}, {2, 3}, 1, {}},
      {"one named X, two unnamed roles", {{"", "v"}, "", {}}, {1, 3}, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ColumnChoice choice = choice_of(t, c.request);
    ASSERT_TRUE(choice.ok) << choice.error;
    EXPECT_EQ(choice.x, c.x);
    EXPECT_EQ(choice.y, c.y);
    EXPECT_EQ(choice.group, c.group);
  }
  // A column without any number (a note, an empty column) is not counted.
  const ColumnChoice noted = choice_of("S,note,empty,v\n1,ok,,2\n", {{""}, "", {}});
  // S and v are the two columns of numbers for the two roles X1 and Y, so the choice is
  // unambiguous although the table has four columns.
  ASSERT_TRUE(noted.ok) << noted.error;
  EXPECT_EQ(noted.x, (std::vector<std::size_t>{0}));
  EXPECT_EQ(noted.y, 3U);
}

TEST(ChooseColumns, Refusals) {
  // The second "v2" makes that name ambiguous, while "S" and "v" can still be named.
  const std::string t = "S,v,v2,v2\n1,2,3,4\n";
  // "rep" holds numbers but is no role, which gives four candidates for the three roles X1, X2 and
  // Y.
  const std::string plate = "S,rep,I,v\n1,1,0,2\n";
  struct Case {
    const char* what;
    std::string table;
    ColumnRequest request;
    std::string error;
  };
  // Name errors come before counting. The group and X case leaves Y unnamed with three columns of
  // numbers to choose from, yet it reports the clash over "S". The counts in the messages leave
  // out named columns: with S and v named, plate has two candidates, "rep" and "I".
  const std::vector<Case> cases{
      {"unknown column lists the header",
       t,
       {{"conc"}, "", {}},
       "no column \"conc\" in the table; its columns are \"S\", \"v\", \"v2\", \"v2\""},
      {"names are matched exactly",
       t,
       {{"s"}, "", {}},
       "no column \"s\" in the table; its columns are \"S\", \"v\", \"v2\", \"v2\""},
      {"unknown group column",
       t,
       {{""}, "", "well"},
       "no column \"well\" in the table; its columns are \"S\", \"v\", \"v2\", \"v2\""},
      {"a name the header holds twice",
       t,
       {{""}, "v2", {}},
       "the header names more than one column \"v2\""},
      {"one column in two roles",
       t,
       {{"S"}, "S", {}},
       "column \"S\" is chosen both as X1 and as Y"},
      {"group and X", t, {{"S"}, "", "S"}, "column \"S\" is chosen both as X1 and as the group"},
      {"more columns of numbers than roles",
       plate,
       {{"", ""}, "", {}},
       "X1, X2 and Y are not named, and besides the named columns the table has 4 columns of "
       "numbers (\"S\", \"rep\", \"I\", \"v\") for 3 roles: name the columns with --x1 NAME, "
       "--x2 NAME and --y NAME; the table's columns are \"S\", \"rep\", \"I\", \"v\""},
      {"one role left unnamed among two candidates",
       plate,
       {{"S", ""}, "v", {}},
       "X2 is not named, and besides the named columns the table has 2 columns of numbers "
       "(\"rep\", \"I\") for 1 role: name the columns with --x2 NAME; the table's columns are "
       "\"S\", \"rep\", \"I\", \"v\""},
      {"a wide export read as a long table",
       "S,A1,A2,A3\n1,2,3,4\n",
       {{"", ""}, "", {}},
       "X1, X2 and Y are not named, and besides the named columns the table has 4 columns of "
       "numbers (\"S\", \"A1\", \"A2\", \"A3\") for 3 roles: name the columns with --x1 NAME, "
       "--x2 NAME and --y NAME; the table's columns are \"S\", \"A1\", \"A2\", \"A3\""},
      {"fewer columns of numbers than roles",
       "well,S,v\nA,1,2\n",
       {{"", ""}, "", {}},
       "X1, X2 and Y are not named, and besides the named columns the table has 2 columns of "
       "numbers (\"S\", \"v\") for 3 roles: name the columns with --x1 NAME, --x2 NAME and --y "
       "NAME; the table's columns are \"well\", \"S\", \"v\""},
      {"no column of numbers left", "S,v,note\n1,2,x\n", {{"S"}, "v", {}}, ""},
      {"none left for an unnamed role",
       "S,v,note\n1,2,x\n",
       {{"S", ""}, "v", {}},
       "X2 is not named, and besides the named columns the table has no column of numbers for "
       "it: name the columns with --x2 NAME; the table's columns are \"S\", \"v\", \"note\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ColumnChoice choice = choice_of(c.table, c.request);
    // A case without an expected message is one that must be accepted: with S and v both named
    // there is no role left to fill, so the lack of further numbers does no harm.
    EXPECT_EQ(choice.ok, c.error.empty());
    EXPECT_EQ(choice.error, c.error);
  }
  // Too few columns of any kind has its own message, ahead of the count of numeric columns. The
  // table "well,S,v" above has three columns for three roles and so gets the message about
  // numbers.
  EXPECT_EQ(choice_of("S,v\n1,2\n", {{"", ""}, "", {}}).error,
            "the table has 2 columns, too few for X1 to X2 and Y");
  // The group takes S, which leaves one column for two roles. The message still gives the size of
  // the whole table.
  EXPECT_EQ(choice_of("S,v\n1,2\n", {{""}, "", "S"}).error,
            "the table has 2 columns, too few for X1 and Y");
}

// The header is row 1, so the data rows are 2 to 8. Row 4 lacks its rate and row 5 its group; the
// empty cells under "note" skip nothing, because that column has no role.
TEST(TableData, CurvesInOrderOfFirstAppearanceWithSkippedRows) {
  const TableData d = data_of(
      "well,S,v,note\n"
      "B,1,10,x\n"
      "A,1,11,\n"
      "B,2,,missing rate\n"
      ",3,12,no group\n"
      "B,3,30,\n"
      " A ,2,22,blanks around the group value\n"
      "C,\"4\",40,quoted number\n",
      {{"S"}, "v", "well"});
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.curve_count(), 3U);
  // Row 5 belongs to no curve, so it is counted for the table and not in the `skipped` of a curve.
  EXPECT_EQ(d.skipped_without_group, 1);
  const TableCurve b = d.curve(0);
  EXPECT_EQ(b.group, "B");
  // The first index of x is the X role, the second the point. Rows 2 and 6 give B the X1 values 1
  // and 3.
  EXPECT_EQ(b.x[0], (std::vector<double>{1, 3}));
  EXPECT_EQ(b.y, (std::vector<double>{10, 30}));
  EXPECT_EQ(b.rows, (std::vector<int>{2, 6}));
  EXPECT_EQ(b.points, 2);
  // Row 4 names group B but has no rate, so it adds to `skipped` and not to `points`.
  EXPECT_EQ(b.skipped, 1);
  EXPECT_EQ(d.curve(1).group, "A");
  EXPECT_EQ(d.group(1), "A");
  // The 22 comes from row 7, whose group is written " A ": blanks around a group value are dropped
  // before it is matched, so no fourth curve appears.
  EXPECT_EQ(d.curve(1).y, (std::vector<double>{11, 22}));
  EXPECT_EQ(d.curve(1).skipped, 0);
  EXPECT_EQ(d.curve(2).group, "C");
  EXPECT_EQ(d.curve(2).x[0], (std::vector<double>{4}));
}

TEST(TableData, WithoutGroupOneCurve) {
  const TableData d = data_of("S,I,v\n1,0,2\n2,5,\n3,5,4\n", {{"", ""}, "", {}});
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.curve_count(), 1U);
  EXPECT_EQ(d.curve(0).group, "");
  EXPECT_EQ(d.curve(0).x[1], (std::vector<double>{0, 5}));
  EXPECT_EQ(d.curve(0).skipped, 1);
}

// Many groups, their rows interleaved: each curve has its own points, in row order, and its
// first `kept` points are stored while all are counted.
TEST(TableData, ManyGroupsKeepTheirOwnPointsAndOnlyAsManyAsAsked) {
  std::string text = "g,S,v,sd\n";
  const int groups = 3000;
  for (int round = 0; round < 4; ++round) {
    for (int g = 0; g < groups; ++g) {
      // 7919 and 3000 share no factor, so k takes each value from 0 to 2999 once as g runs through
      // them. Changing `groups` to a multiple of 7919 would break this.
      const int k = (g * 7919) % groups;  // every group once a round, in a scrambled order
      // The v value k * 10 + round is different for every row, since round stays below 10. A point
      // stored under the wrong group therefore shows up in the comparison.
      text += "G" + std::to_string(k) + "," + std::to_string(round) + "," +
              std::to_string(k * 10 + round) + "," + std::to_string(round + 1) + "\n";
    }
  }
  ColumnRequest request{{"S"}, "v", "g"};
  request.sd = "sd";
  // Three points are kept of the four each group has, so the last round is counted but not stored.
  const TableData d = data_of(text, request, 3);
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.curve_count(), static_cast<std::size_t>(groups));
  for (std::size_t c = 0; c < d.curve_count(); ++c) {
    const TableCurve curve = d.curve(c);
    const int k = (static_cast<int>(c) * 7919) % groups;  // the order of first appearance
    ASSERT_EQ(curve.group, "G" + std::to_string(k));
    EXPECT_EQ(curve.points, 4);
    EXPECT_EQ(curve.x[0], (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(curve.y, (std::vector<double>{k * 10.0, k * 10.0 + 1, k * 10.0 + 2}));
    EXPECT_EQ(curve.sd, (std::vector<double>{1, 2, 3}));
    // The first round fills rows 2 to 3001, with curve c on row 2 + c, and each later round lies
    // 3000 rows further down. Curve 1 has rows 3, 3003 and 6003; its fourth point, on row 9003, is
    // not stored.
    const int first = 2 + static_cast<int>(c);
    EXPECT_EQ(curve.rows, (std::vector<int>{first, first + groups, first + 2 * groups}));
  }
}

TEST(TableData, ACellThatIsNoNumberNamesItsRowAndColumn) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  };
  // The columns are chosen by default here, so each faulty column also holds a proper number in
  // another row. Without the "2" in row 3, the column with "1,5" would not count as numeric and
  // the choice would fail before the cell was read.
  const std::vector<Case> cases{
      {"text cell", "S,v\n1,2\n2,abc\n", "row 3, column \"v\": \"abc\" is not a number"},
      {"decimal comma", "S,v\n\"1,5\",2\n\"2\",3\n",
       "row 2, column \"S\": \"1,5\" is not a number (write decimals with a point)"},
      {"beyond a double", "S,v\n1,2e999\n2,3\n",
       "row 2, column \"v\": \"2e999\" is beyond the range of numbers"},
      {"a late row is checked too", "S,v\n1,2\n2,3\n3,4\n4,5\n5,OVRFLW\n",
       "row 6, column \"v\": \"OVRFLW\" is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TableData d = data_of(c.text, {{""}, "", {}});
    EXPECT_FALSE(d.ok);
    // One bad cell refuses the whole table: the curves read before it are not handed out.
    EXPECT_EQ(d.curve_count(), 0U);
    EXPECT_EQ(d.error, c.error);
  }
  // A column nobody chose may hold any text.
  EXPECT_TRUE(data_of("S,v,label\n1,2,abc\n", {{""}, "", {}}).ok);
}

// A header of very many columns is named in a message by its first hundred.
TEST(TableData, AMessageNamesAtMostAHundredColumns) {
  std::string header;
  for (int k = 0; k < 250; ++k) header += (k > 0 ? ",c" : "c") + std::to_string(k);
  // The list of numeric flags can stay empty because the refusal is about the name "S", which the
  // header does not hold.
  const ColumnChoice choice = choose_columns(header_of(header + "\n"), {}, {{"S"}, "", {}});
  EXPECT_FALSE(choice.ok);
  // rfind with position 0 can match only at the start, so this tests that the message begins with
  // the text.
  EXPECT_EQ(choice.error.rfind("no column \"S\" in the table; its columns are \"c0\", \"c1\", ", 0),
            0U);
  // Of the 250 names, c0 to c99 are written out, which leaves 150 to be counted.
  EXPECT_NE(choice.error.find("\"c98\", \"c99\" and 150 more"), std::string::npos) << choice.error;
  EXPECT_EQ(choice.error.find("c100"), std::string::npos);
}

}  // namespace
}  // namespace rivo
