// Keyboard reads on scripted input: line ends, cutting and padding, the integer field and the
// stop at end of input.
#include "util/keyboard.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "util/text.hpp"

namespace rivo {
namespace {

// Screen output that remembers how much had been written when it was last flushed.
class FlushRecorder : public std::stringbuf {
 public:
  std::size_t flushed_size = 0;
  int flushes = 0;

 protected:
  // Flushing an ostream ends up here. Returning 0 reports success; -1 would make the stream set
  // badbit and refuse later output.
  int sync() override {
    flushed_size = str().size();
    ++flushes;
    return 0;
  }
};

// Members are built in the order they are declared, so screen must come before out, which takes
// its address, and the streams before con, which is made from them.
struct Keyboard {
  explicit Keyboard(std::string typed) : in(std::move(typed)), out(&screen) {}
  std::istringstream in;
  FlushRecorder screen;
  std::ostream out;
  std::ostringstream err;
  Console con{in, out, err, [](int) {}};
};

// Only an exception ends the loop: the FatalStop that read_line throws at end of input is the
// normal way out, and the lines gathered so far are returned. A read that returned blanks there
// instead would never finish.
std::vector<std::string> read_all_lines(const std::string& typed, std::size_t length) {
  Keyboard kb(typed);
  std::vector<std::string> lines;
  try {
    for (;;) lines.push_back(read_line(kb.con, length));
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.status(), 2);
  }
  return lines;
}

TEST(Keyboard, LineEndsOfEveryKind) {
  // LF, CR LF and a lone CR each end one line, and jkl counts as a line although nothing ends it.
  EXPECT_EQ(read_all_lines("abc\ndef\r\nghi\rjkl", 5),
            (std::vector<std::string>{"abc  ", "def  ", "ghi  ", "jkl  "}));
  EXPECT_EQ(read_all_lines("\r\nx\n", 2), (std::vector<std::string>{"  ", "x "}));
  // CR, then CR LF, then LF: three empty lines. Taking the pair as two ends would give a fourth.
  EXPECT_EQ(read_all_lines("\r\r\n\n", 1), (std::vector<std::string>{" ", " ", " "}));
  EXPECT_EQ(read_all_lines("", 3), std::vector<std::string>{});
  EXPECT_EQ(read_all_lines("last", 4), (std::vector<std::string>{"last"}));
}

TEST(Keyboard, LineIsCutOrPaddedAndKeptAsTyped) {
  const std::string long_line(100, 'n');
  EXPECT_EQ(read_all_lines(long_line + "\nnext\n", 80),
            (std::vector<std::string>{std::string(80, 'n'), padded("next", 80)}));
  EXPECT_EQ(read_all_lines("\n", 80), (std::vector<std::string>{std::string(80, ' ')}));
  EXPECT_EQ(read_all_lines("  abc\n", 80), (std::vector<std::string>{padded("  abc", 80)}));
  // The length is passed because a string built from the bare literal would end at the NUL after
  // a. The nine characters include the LF; the other eight come back unchanged.
  EXPECT_EQ(read_all_lines(std::string("a\0\t,\"'b\x07\n", 9), 8),
            (std::vector<std::string>{std::string("a\0\t,\"'b\x07", 8)}));
  EXPECT_EQ(read_all_lines("yes\n", 1), (std::vector<std::string>{"y"}));
}

// A keyboard that types `length` copies of one character, then the rest, without holding the
// long line anywhere.
class LongLine : public std::streambuf {
 public:
  LongLine(std::size_t length, char c, std::string rest)
      : left_(length), chunk_(1 << 16, c), rest_(std::move(rest)) {}

 protected:
  // Called when the current characters are used up. The same chunk is offered again and again
  // until left_ reaches zero: (1 << 24) + 3 characters take 256 full chunks of 65536 and one of 3.
  int_type underflow() override {
    if (left_ > 0) {
      const std::size_t n = std::min(left_, chunk_.size());
      left_ -= n;
      setg(chunk_.data(), chunk_.data(), chunk_.data() + n);
    } else if (!rest_done_) {
      rest_done_ = true;
      if (rest_.empty()) return traits_type::eof();
      setg(rest_.data(), rest_.data(), rest_.data() + rest_.size());
    } else {
      return traits_type::eof();
    }
    // The conversion keeps a character with a negative value from being mistaken for eof.
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::size_t left_;
  std::string chunk_;
  std::string rest_;
  bool rest_done_ = false;
};

// Only the characters a read can use are kept; the rest of the line is read and dropped, so the
// next read starts on the next line whatever the length of this one.
TEST(Keyboard, LongLinesKeepTheFieldAndDropTheRest) {
  const struct {
    std::size_t length;
    char c;
    std::string rest;
  } cases[] = {
      {200, 'n', "\n2\n"},
      {1 << 20, 'y', "\r\n2\n"},
      {(1 << 24) + 3, '\0', "\r2\n"},
      {100'000'000, ' ', "\n2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    LongLine typed(c.length, c.c, c.rest);
    std::istream in(&typed);
    std::ostringstream out;
    std::ostringstream err;
    Console con{in, out, err, [](int) {}};
    EXPECT_EQ(read_line(con, 80), std::string(80, c.c));
    EXPECT_EQ(read_line(con, 3), "2  ");
    EXPECT_THROW(static_cast<void>(read_line(con, 3)), FatalStop);
  }
  LongLine digits(1 << 20, '7', "\n5\n");
  std::istream in(&digits);
  std::ostringstream out;
  std::ostringstream err;
  Console con{in, out, err, [](int) {}};
  std::int32_t value = 42;
  // Only the first three of the 1048576 sevens make up the number, so the value is 777 and nothing
  // overflows; the next read starts at 5.
  EXPECT_EQ(read_int_field(con, 3, value), FieldStatus::ok);
  EXPECT_EQ(value, 777);
  EXPECT_EQ(read_int_field(con, 3, value), FieldStatus::ok);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(read_int_field(con, 3, value), FieldStatus::end_of_input);
}

TEST(Keyboard, EndOfInputStopsTheProgram) {
  Keyboard kb("");
  try {
    static_cast<void>(read_line(kb.con, 80));
    FAIL() << "no stop";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.status(), 2);
    EXPECT_STREQ(stop.what(), "Error: end of keyboard input");
  }
  EXPECT_THROW(stop_on_end_of_keyboard(), FatalStop);
}

TEST(Keyboard, ScreenIsFlushedBeforeEveryRead) {
  Keyboard kb("a\n7\n");
  kb.out << "Prompt: ";
  static_cast<void>(read_line(kb.con, 1));
  // The first prompt has eight characters and the second adds eight more, which gives the 16
  // below. One flush for each read makes two.
  EXPECT_EQ(kb.screen.flushed_size, 8U);
  kb.out << "Number: ";
  std::int32_t value = 0;
  EXPECT_EQ(read_int_field(kb.con, 3, value), FieldStatus::ok);
  EXPECT_EQ(kb.screen.flushed_size, 16U);
  EXPECT_EQ(kb.screen.flushes, 2);
}

struct FieldCase {
  std::string typed;
  int width;
  FieldStatus status;
  std::int32_t expected;  // the value after the read; 42 means unchanged
};

// The line is cut to the width first, then blanks are dropped wherever they stand: " 1 2" is cut
// to " 1 " and gives 1, while "1 2" gives 12. A field with nothing but blanks is 0, but a sign
// alone is an error.
TEST(Keyboard, IntegerField) {
  constexpr auto ok = FieldStatus::ok;
  constexpr auto error = FieldStatus::error;
  const std::vector<FieldCase> cases = {
      {"7", 3, ok, 7},
      {"", 3, ok, 0},
      {"   ", 3, ok, 0},
      {"1234", 3, ok, 123},
      {" 1 2", 3, ok, 1},
      {"1 2", 3, ok, 12},
      {"  2  x", 3, ok, 2},  // only the first three columns count
      {"-5", 3, ok, -5},
      {"+5", 3, ok, 5},
      {" -1", 3, ok, -1},
      {"- 1", 3, ok, -1},
      {"007", 3, ok, 7},
      {"x", 3, error, 42},
      {"2.5", 3, error, 42},
      {"12x", 3, error, 42},
      {"-", 3, error, 42},
      {"+  ", 3, error, 42},
      {"1-", 3, error, 42},
      {"--1", 3, error, 42},
      {"+-1", 3, error, 42},
      {"\t1", 3, error, 42},
      {"1,2", 3, error, 42},
      {std::string("\0"
                   "1",
                   2),
       3, error, 42},
      {"2147483647", 10, ok, 2147483647},
      {"-2147483648", 11, ok, -2147483647 - 1},
      {"2147483648", 10, error, 42},
      {"-2147483649", 11, error, 42},
  };
  for (const FieldCase& c : cases) {
    Keyboard kb(c.typed + "\n");
    // No successful read in the table gives 42, so finding it afterwards shows that a failed read
    // left the value alone.
    std::int32_t value = 42;
    EXPECT_EQ(read_int_field(kb.con, c.width, value), c.status) << '[' << c.typed << ']';
    EXPECT_EQ(value, c.expected) << '[' << c.typed << ']';
  }
}

TEST(Keyboard, IntegerFieldLinesAndEndOfInput) {
  // Four lines with four endings: CR, CR LF, LF and none. The fourth 7 of 7777 is dropped with its
  // line, so the next read finds 8.
  Keyboard kb("5\r6\r\n7777\n8");
  std::int32_t value = 42;
  const std::vector<std::int32_t> expected = {5, 6, 777, 8};
  for (const std::int32_t e : expected) {
    ASSERT_EQ(read_int_field(kb.con, 3, value), FieldStatus::ok);
    EXPECT_EQ(value, e);
  }
  EXPECT_EQ(read_int_field(kb.con, 3, value), FieldStatus::end_of_input);
  EXPECT_EQ(value, 8);
  EXPECT_EQ(read_int_field(kb.con, 3, value), FieldStatus::end_of_input);
}

}  // namespace
}  // namespace rivo
