// Names of parameterised tests made from their cases, so that each test keeps its name from one
// build to the next (`ctest -R`, failure history): without a name generator GoogleTest prints a
// case as its raw bytes, pointers included.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace rivo::testing {

// A case's text as a test name, which GoogleTest allows only letters, digits and underscores in:
// letters and digits stay, each sign is spelled as a word between underscores ("Y=b*c" becomes
// "Y_is_b_times_c"), blanks and other characters become one underscore, and trailing blanks
// "_blanks".
[[nodiscard]] inline std::string test_name(std::string_view text) {
  static constexpr std::pair<char, std::string_view> words[] = {
      {'=', "is"},   {'+', "plus"},  {'-', "minus"}, {'*', "times"},
      {'/', "over"}, {'^', "pow"},   {'(', "open"},  {')', "close"},
      {'.', "dot"},  {',', "comma"}, {'&', "and"},   {'\'', "quote"}};
  std::string name;
  const auto separate = [&name] {
    if (!name.empty() && name.back() != '_') name += '_';
  };
  for (const char c : text) {
    const auto* w = std::find_if(std::begin(words), std::end(words),
                                 [c](const auto& entry) { return entry.first == c; });
    if (w != std::end(words)) {
      separate();
      name += w->second;
      name += '_';
    } else if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      name += c;
    } else {
      separate();
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  // Trailing blanks would leave no trace, and a padded text is a case of its own.
  if (!text.empty() && text.back() == ' ') name += "_blanks";
  return name.empty() ? std::string("empty") : name;
}

[[nodiscard]] inline std::string test_name(double value) {
  std::ostringstream text;
  text << value;
  return test_name(text.str());
}

// A name generator that names each case after one of its fields:
//   INSTANTIATE_TEST_SUITE_P(Examples, Suite, ::testing::Values(...), NamedBy<&Case::text>{});
template <auto Field>
struct NamedBy {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& tested) const {
    return test_name(tested.param.*Field);
  }
};

}  // namespace rivo::testing
