// Data in memory as a table: the text its columns become reads back to the same bits, the options
// are refused as on the command line, and a fit in memory is the fit of the same table's file.
#include "batch/memory_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "batch/batch_json.hpp"
#include "batch/input_fit.hpp"
#include "batch/table.hpp"
#include "support/scripted_console.hpp"

namespace rivo {
namespace {

using testing::TempDir;

// Taking the columns by value lets a test write them as a braced list. The text is made with the
// default limit on its length.
[[nodiscard]] MemoryTableText text_of(std::vector<MemoryColumn> columns) {
  return memory_table_text(columns);
}

TEST(MemoryInput, NumbersReadBackToTheSameBitsAndTextsAsTheyAre) {
  // The values sit at the edges of a double: 5e-324 is the smallest above zero,
  // 1.7976931348623157e308 the largest finite one, and 1/3 needs all its digits to read back. The
  // last two, NaN and infinity, have no ordinary number as text and are checked apart.
  const std::vector<double> numbers{0.1,           1.0 / 3.0,
                                    2e-300,        5e-324,
                                    -0.0,          1.7976931348623157e308,
                                    123456789.125, -2.5e-7,
                                    std::nan(""),  std::numeric_limits<double>::infinity()};
  // Commas, quotes and line breaks would split a cell unless it is quoted, and blanks, a tab or an
  // empty text must survive as they are. There have to be as many texts as numbers.
  const std::vector<std::string> texts{"a", "b,c", "say \"x\"", "two\nlines", " pad ",
                                       "",  "=1",  "-",         "\t",         "last"};
  const MemoryTableText t = text_of({{"x, y", numbers}, {"label", texts}});
  ASSERT_TRUE(t.ok) << t.error;
  const TableParse parsed = parse_table(t.text, TableDelimiter::comma);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.table.header, (std::vector<std::string>{"x, y", "label"}));
  ASSERT_EQ(parsed.table.rows.size(), numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::vector<std::string>& cells = parsed.table.rows[i].cells;
    EXPECT_EQ(cells[1], texts[i]);
    if (std::isnan(numbers[i])) {
      EXPECT_TRUE(is_missing(cells[0])) << "NaN is a missing cell";
    } else if (std::isinf(numbers[i])) {
      // An infinity is written out, not turned into a missing cell, so that a reader of numbers
      // refuses it instead of passing over it in silence.
      EXPECT_EQ(cells[0], "inf");
      EXPECT_FALSE(decimal_number(cells[0])) << "no cell of numbers takes an infinity";
    } else {
      const std::optional<double> back = decimal_number(cells[0]);
      ASSERT_TRUE(back) << cells[0];
      // The bits are compared because == would take -0.0 for 0.0 and let a lost sign go by.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(numbers[i]))
          << cells[0];
    }
  }
}

TEST(MemoryInput, ColumnsMustMakeATable) {
  EXPECT_EQ(text_of({}).error, "the table has no columns");
  // The first column sets the length, and a later one that differs is named together with it.
  EXPECT_EQ(text_of({{"S", std::vector<double>{1, 2}}, {"v", std::vector<double>{3}}}).error,
            "column \"v\" has 1 values, column \"S\" 2");
}

// The starting point that each test changes: one named X column S, with the other two left empty,
// Y from v and curves by g. It is accepted as it stands.
[[nodiscard]] MemoryRequest request(int model) {
  MemoryRequest r;
  r.model = model;
  r.columns = {{"S", "", ""}, "v", std::string("g")};
  return r;
}

// The options a command line could not give either, refused with its messages.
TEST(MemoryInput, OptionsAreRefusedAsOnTheCommandLine) {
  using Change = void (*)(MemoryRequest&);
  struct Case {
    const char* what;
    Change change;
    const char* error;
  };
  // Each change breaks one rule in a request that is otherwise good. Lambdas without captures
  // convert to the plain function pointer Change, so a case that needed a captured variable would
  // not compile here.
  const Case cases[] = {
      {"no model", [](MemoryRequest& r) { r.model.reset(); },
       "a table names no model: give --model N or --equation TEXT"},
      {"model 0", [](MemoryRequest& r) { r.model = 0; },
       "--model takes a model number from 1 to 6"},
      {"model and equation", [](MemoryRequest& r) { r.equation = "Y = P1*X1"; },
       "--model and --equation cannot be given together"},
      {"start count",
       [](MemoryRequest& r) {
         r.start = std::vector<double>{1, 2, 3};
       },
       "--start has 3 values, the model has 2 parameters"},
      {"start not a number",
       [](MemoryRequest& r) {
         r.start = std::vector<double>{NAN, 2};
       },
       "--start: \"NaN\" is not a number"},
      {"name with a comma",
       [](MemoryRequest& r) {
         r.names = {{"K,m", "V"}};
       },
       "--names: \"K,m\" holds a comma, which separates the names"},
      {"unknown weighting", [](MemoryRequest& r) { r.weighting = "square"; },
       "--weight takes none, relative, poisson or sd, not \"square\""},
      {"sd without its weighting", [](MemoryRequest& r) { r.columns.sd = "e"; },
       "--sd names a table's SD column for --weight sd"},
      {"sd weighting without sd", [](MemoryRequest& r) { r.weighting = "sd"; },
       "--weight sd needs --sd NAME, the table column that holds the standard deviations"},
      {"equation without lists",
       [](MemoryRequest& r) {
         r.model.reset();
         r.equation = "Y = P1*X1";
       },
       "an equation fitted to a table needs --start, --lower and --upper"},
  };
  for (const Case& c : cases) {
    // Every case starts from a new request, so one change cannot reach the next.
    MemoryRequest r = request(1);
    c.change(r);
    const MemoryOptions m = memory_options(r);
    EXPECT_FALSE(m.ok) << c.what;
    EXPECT_EQ(m.error, c.error) << c.what;
  }
  // The unchanged request passes, which shows that the refusals above come from the changes.
  const MemoryOptions fine = memory_options(request(1));
  EXPECT_TRUE(fine.ok) << fine.error;
  EXPECT_GE(fine.options.jobs, 1U) << "0 jobs means the machine's cores";
}

// A grouped table with an empty cell and a row without a group, as numbers in memory and as the
// text of a file.
const std::vector<MemoryColumn> plate{
    {"g", std::vector<std::string>{"A", "A", "A", "A", "", "B", "B", "B", "B", "B"}},
    {"S", std::vector<double>{0.5, 1, 2, 4, 8, 0.5, 1, 2, 4, 8}},
    {"v", std::vector<double>{3.1, 5.2, 7.9, std::nan(""), 9, 1.9, 3.4, 5.1, 6.6, 7.2}},
};
// This text must stay byte for byte what memory_table_text makes of the columns above, because a
// later test compares the two. The NaN in v is an empty cell, and the empty group name leaves a
// line that starts with a comma.
constexpr const char* plate_csv =
    "g,S,v\nA,0.5,3.1\nA,1,5.2\nA,2,7.9\nA,4,\n,8,9\nB,0.5,1.9\nB,1,3.4\nB,2,5.1\nB,4,6.6\n"
    "B,8,7.2\n";

// The file entry is the one difference expected between the two sources. Comparing the dumped text
// covers the order of the keys as well as the values.
[[nodiscard]] std::string without_file(const FileOutcome& o) {
  nlohmann::ordered_json entry = file_json(o);
  entry.erase("file");
  return entry.dump();
}

TEST(MemoryInput, AFitInMemoryIsTheFitOfTheSameTableFile) {
  for (const char* weighting : {"none", "relative"}) {
    MemoryRequest r = request(1);
    r.weighting = weighting;
    r.profile = true;
    const MemoryOptions m = memory_options(r);
    ASSERT_TRUE(m.ok) << m.error;
    const TableInput memory = memory_table_input(plate, m.options);
    ASSERT_TRUE(memory.ok) << memory.error;
    TempDir dir;
    const TableInput file =
        read_table_input(dir.write("plate.csv", plate_csv), m.options.columns, m.options.choice);
    ASSERT_TRUE(file.ok) << file.error;
    ASSERT_EQ(memory.curve_count(), 2U);
    ASSERT_EQ(file.curve_count(), 2U);
    // The row with S = 8 and no group belongs to neither A nor B, so it is counted here and makes
    // no third curve.
    EXPECT_EQ(memory.skipped_without_group(), 1);
    for (std::size_t k = 0; k < 2; ++k) {
      const MemoryFit in_memory = fit_memory_curve(memory, k, m.options);
      std::ostringstream text;
      std::ostringstream err;
      const FileOutcome from_file = fit_curve("plate.csv", file, k, m.options, text, err);
      ASSERT_TRUE(in_memory.outcome.fitted);
      EXPECT_EQ(without_file(in_memory.outcome), without_file(from_file)) << weighting;
      // The file's report names the table's path, which data in memory do not have.
      std::string report = text.str();
      const std::size_t line = report.find(" DATA TABLE: ");
      ASSERT_NE(line, std::string::npos);
      // Removes the whole line with its line end: the length runs from the start of the label to
      // one past the next newline. What is left must equal the report made from memory, character
      // for character.
      report.erase(line, report.find('\n', line) + 1 - line);
      EXPECT_EQ(in_memory.report, report) << weighting;
      EXPECT_EQ(in_memory.report.find("DATA TABLE"), std::string::npos);
    }
  }
}

// Data in memory are held to what the table reader counts, not to a data file's size; a text
// longer than the limit is refused whole, and its writing stops there.
TEST(MemoryInput, ATextLongerThanTheLimitIsRefused) {
  const std::size_t size = std::string_view(plate_csv).size();
  const std::string message = "the table is longer than " + std::to_string(size - 1) +
                              " bytes as text, the most a "
                              "table may hold";
  // The limit is inclusive: a text of exactly size bytes passes, and one byte less in the limit
  // refuses it.
  const MemoryTableText exact = memory_table_text(plate, size);
  ASSERT_TRUE(exact.ok) << exact.error;
  EXPECT_EQ(exact.text, plate_csv);
  const MemoryTableText longer = memory_table_text(plate, size - 1);
  EXPECT_FALSE(longer.ok);
  EXPECT_TRUE(longer.too_large);
  EXPECT_EQ(longer.error, message);
  // A refusal leaves no shortened text behind that could be mistaken for a complete table.
  EXPECT_TRUE(longer.text.empty());

  const MemoryOptions m = memory_options(request(1));
  ASSERT_TRUE(m.ok) << m.error;
  const TableInput whole = memory_table_input(plate, m.options, size);
  EXPECT_TRUE(whole.ok) << whole.error;
  const TableInput refused = memory_table_input(plate, m.options, size - 1);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.refusal, TableRefusal::too_large);
  EXPECT_EQ(refused.error, message);
  EXPECT_EQ(refused.curve_count(), 0U);

  // Reading text directly obeys the same limit with the same message, so the way in which the data
  // arrive makes no difference.
  const TableInput text =
      read_table_text(plate_csv, TableFormat{}, m.options.columns, m.options.choice, size - 1);
  EXPECT_EQ(text.refusal, TableRefusal::too_large);
  EXPECT_EQ(text.error, message);
  EXPECT_TRUE(read_table_text(plate_csv, TableFormat{}, m.options.columns, m.options.choice).ok);
}

// A count of fits at once is lowered as -j is: to the one curve of a table without groups, to 4
// times the cores for a grouped one; said only for a count the caller gave.
TEST(MemoryInput, JobsAreLoweredAsTheBatchToolLowersThem) {
  // hardware_concurrency may return 0 when the count is not known, and the expected numbers below
  // need at least one core.
  const unsigned cores = std::max(std::thread::hardware_concurrency(), 1U);
  const std::string cores_text = std::to_string(cores) + (cores == 1 ? " core" : " cores");
  MemoryRequest grouped = request(1);
  grouped.jobs = 100000;
  MemoryOptions m = memory_options(grouped);
  ASSERT_TRUE(m.ok) << m.error;
  EXPECT_EQ(m.options.jobs, 4 * cores);
  EXPECT_EQ(m.jobs_note,
            "-j 100000 is lowered to " + std::to_string(4 * cores) + ", 4 times the " + cores_text);
  // Two jobs stay under four times the cores even on a machine with one core, so nothing is
  // lowered and there is no note.
  grouped.jobs = 2;
  m = memory_options(grouped);
  EXPECT_EQ(m.options.jobs, 2U);
  EXPECT_EQ(m.jobs_note, "");
  grouped.jobs = 0;
  m = memory_options(grouped);
  EXPECT_EQ(m.options.jobs, cores);
  EXPECT_EQ(m.jobs_note, "");

  MemoryRequest one = request(1);
  // Without a group column the table is a single curve, so a second job would have nothing to do.
  one.columns.group.reset();
  one.jobs = 8;
  m = memory_options(one);
  ASSERT_TRUE(m.ok) << m.error;
  EXPECT_EQ(m.options.jobs, 1U);
  EXPECT_EQ(m.jobs_note, "-j 8 is lowered to 1, the one input");
  one.jobs = 0;
  m = memory_options(one);
  EXPECT_EQ(m.options.jobs, 1U);
  EXPECT_EQ(m.jobs_note, "") << "the default is lowered without a word";
}

TEST(MemoryInput, CurvesFittedSideBySideGiveTheRowsOfOneAfterTheOther) {
  std::vector<std::string> group;
  std::vector<double> s;
  std::vector<double> v;
  for (int curve = 0; curve < 24; ++curve) {
    for (const double x : {0.25, 0.5, 1.0, 2.0, 4.0, 8.0}) {
      group.push_back("c" + std::to_string(curve));
      s.push_back(x);
      // Michaelis-Menten with Km 1 + curve/8 and a small alternating error.
      const double km = 1.0 + curve / 8.0;
      // The size of s is taken after its push, so the first point of a curve has an odd size and
      // gets the factor 0.98, the next 1.02. In curve 0, where Km is 1, the third point has S = 1
      // and becomes 5 * 0.98 = 4.9.
      v.push_back(10.0 * x / (km + x) * (1.0 + (s.size() % 2 == 0 ? 0.02 : -0.02)));
    }
  }
  // One curve the weights refuse: a rate of 0 under relative weights.
  v[6 * 5 + 2] = 0.0;
  const std::vector<MemoryColumn> columns{{"g", group}, {"S", s}, {"v", v}};
  MemoryRequest r = request(1);
  r.weighting = "relative";
  std::vector<std::string> documents;
  for (const unsigned jobs : {1U, 4U, 16U}) {
    r.jobs = jobs;
    const MemoryOptions m = memory_options(r);
    ASSERT_TRUE(m.ok) << m.error;
    const TableInput table = memory_table_input(columns, m.options);
    ASSERT_TRUE(table.ok) << table.error;
    const std::vector<SummaryRow> rows = fit_memory_curves(table, m.options);
    ASSERT_EQ(rows.size(), 24U);
    // Index 6 * 5 + 2 is the third point of curve 5. That curve is refused but keeps its place in
    // the list, and curve 6 after it is fitted as usual.
    EXPECT_FALSE(rows[5].fitted);
    EXPECT_TRUE(rows[6].fitted);
    documents.push_back(summary_csv(rows));
    if (jobs == 1) {
      std::vector<SummaryRow> one_by_one;
      for (std::size_t k = 0; k < table.curve_count(); ++k) {
        one_by_one.push_back(summary_row(fit_memory_curve(table, k, m.options).outcome));
      }
      // With one job, the rows must also match those of a plain loop over fit_memory_curve, which
      // ties the two ways of fitting together.
      EXPECT_EQ(summary_csv(one_by_one), documents.back());
    }
  }
  // The summaries are compared as text, so neither the order of the rows nor any digit may depend
  // on which fit finishes first.
  EXPECT_EQ(documents[1], documents[0]);
  EXPECT_EQ(documents[2], documents[0]);
}

}  // namespace
}  // namespace rivo
