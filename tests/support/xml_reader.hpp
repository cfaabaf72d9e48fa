// A strict little XML reader for the tests of the SVG plots: elements, attributes, character data
// with the predefined entities, comments and the declaration; anything else is not well-formed.
// With helpers that find elements by class, read numeric attributes and the points of a path.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace rivo::testing {

// Turns the text of an SVG plot into a tree of elements and answers questions about it.
// parse_or_fail hands the text to XmlReader, which descends recursively through it over one shared
// offset, pos_; a refusal travels up as an empty optional while error keeps the first reason.
// by_class and attr then query the finished tree, and path_points cuts up path data. by_class
// returns pointers into the tree, so the root must outlive them and stay unchanged.
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;  // character data directly inside, entities decoded
  // The children are held by value inside their own type, which std::vector permits while Element
  // is still incomplete.
  std::vector<Element> children;
};

// Recursive descent without backtracking. A reader serves for one parse, since nothing sets pos_
// back to the start.
class XmlReader {
 public:
  explicit XmlReader(std::string doc) : s_(std::move(doc)) {}

  // The root element, or nothing with `error` set when the text is not well-formed.
  std::optional<Element> parse() {
    skip_space();
    if (s_.compare(pos_, 5, "<?xml") == 0) {
      const auto end = s_.find("?>", pos_);
      if (end == std::string::npos) return fail("unterminated declaration");
      pos_ = end + 2;
    }
    skip_misc();
    std::optional<Element> root = element();
    if (!root) return std::nullopt;
    skip_misc();
    // An element tree may be complete and still be refused here: "<a/><b/>" stops at the second
    // root.
    if (pos_ != s_.size()) return fail("content after the root element");
    return root;
  }
  std::string error;

 private:
  // Returns an empty optional so that callers can write "return fail(...)". The first message
  // wins, and its offset is where reading stood at that moment.
  std::optional<Element> fail(const std::string& why) {
    if (error.empty()) error = why + " at offset " + std::to_string(pos_);
    return std::nullopt;
  }
  void skip_space() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  void skip_misc() {
    for (;;) {
      skip_space();
      if (s_.compare(pos_, 4, "<!--") != 0) return;
      const auto end = s_.find("-->", pos_ + 4);
      pos_ = end == std::string::npos ? s_.size() : end + 3;
    }
  }
  [[nodiscard]] static bool name_char(char c, bool first) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalpha(u) || c == '_' || c == ':' ||
           (!first && (std::isdigit(u) || c == '-' || c == '.'));
  }
  // Gives an empty string and leaves pos_ alone when no name character stands there; element()
  // turns that into an error.
  std::string name() {
    const std::size_t start = pos_;
    if (pos_ < s_.size() && name_char(s_[pos_], true)) ++pos_;
    while (pos_ < s_.size() && name_char(s_[pos_], false)) ++pos_;
    return s_.substr(start, pos_ - start);
  }
  // Character data up to `stop`, with the five predefined entities and numeric references.
  std::optional<std::string> chars(char stop) {
    std::string out;
    // Stops at `stop` without consuming it, or at the end of the text. The two look alike in the
    // result, so callers must test pos_ afterwards.
    while (pos_ < s_.size() && s_[pos_] != stop) {
      const char c = s_[pos_];
      if (c == '<' && stop != '<') return std::nullopt;
      if (c == '&') {
        const auto semi = s_.find(';', pos_);
        if (semi == std::string::npos) return std::nullopt;
        // For "&lt;" at offset 0, semi is 3 and the length 3 - 0 - 1 = 2 cuts out "lt".
        const std::string ent = s_.substr(pos_ + 1, semi - pos_ - 1);
        static const std::map<std::string, char> known{
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        if (const auto it = known.find(ent); it != known.end()) {
          out += it->second;
        } else if (ent.size() > 1 && ent[0] == '#') {
          // A numeric reference is not decoded: "&#176;" yields a single '?', so expected texts
          // must hold '?' in its place.
          out += '?';
        } else {
          return std::nullopt;
        }
        pos_ = semi + 1;
        continue;
      }
      out += c;
      ++pos_;
    }
    return out;
  }
  // Expects pos_ on '<' and on success leaves it just after "/>" or the end tag's '>'.
  std::optional<Element> element() {
    if (pos_ >= s_.size() || s_[pos_] != '<') return fail("expected an element");
    ++pos_;
    Element e;
    e.name = name();
    if (e.name.empty()) return fail("element without a name");
    for (;;) {
      // Remembered to see whether skip_space moved: <a x="1"y="2"> is refused at y. The tests for
      // "/>" and '>' come first because no blank is needed before them.
      const std::size_t before = pos_;
      skip_space();
      if (pos_ >= s_.size()) return fail("unterminated start tag");
      if (s_.compare(pos_, 2, "/>") == 0) {
        pos_ += 2;
        return e;
      }
      if (s_[pos_] == '>') {
        ++pos_;
        break;
      }
      if (pos_ == before) return fail("attributes must be separated by blanks");
      const std::string key = name();
      if (key.empty() || pos_ >= s_.size() || s_[pos_] != '=') return fail("bad attribute");
      ++pos_;
      if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) {
        return fail("unquoted attribute value");
      }
      const char quote = s_[pos_++];
      std::optional<std::string> value = chars(quote);
      // chars also returns a value when the text ran out before the closing quote, hence the
      // second test.
      if (!value || pos_ >= s_.size()) return fail("bad attribute value");
      ++pos_;
      if (!e.attributes.emplace(key, *value).second) return fail("repeated attribute " + key);
    }
    for (;;) {
      std::optional<std::string> text = chars('<');
      if (!text) return fail("bad character data");
      // Text on both sides of a child is joined: "a<b/>c" gives "ac" and one child.
      e.text += *text;
      if (pos_ >= s_.size()) return fail("unclosed element " + e.name);
      if (s_.compare(pos_, 4, "<!--") == 0) {
        skip_misc();
        continue;
      }
      // An end tag also starts with '<', so it must be recognised before the recursive call takes
      // it for a child.
      if (s_.compare(pos_, 2, "</") == 0) {
        pos_ += 2;
        if (name() != e.name) return fail("mismatched end tag for " + e.name);
        skip_space();
        if (pos_ >= s_.size() || s_[pos_] != '>') return fail("bad end tag");
        ++pos_;
        return e;
      }
      std::optional<Element> child = element();
      // The nested call has already recorded its reason.
      if (!child) return std::nullopt;
      e.children.push_back(std::move(*child));
    }
  }

  std::string s_;
  std::size_t pos_ = 0;
};

// Walks parents before children, so matches come in document order. The attribute is compared
// whole: "tick-label x" is not found by asking for "tick-label".
inline void collect(const Element& e, const std::string& cls, std::vector<const Element*>& found) {
  const auto it = e.attributes.find("class");
  if (it != e.attributes.end() && it->second == cls) found.push_back(&e);
  for (const Element& c : e.children) collect(c, cls, found);
}

[[nodiscard]] inline std::vector<const Element*> by_class(const Element& root,
                                                          const std::string& cls) {
  std::vector<const Element*> found;
  collect(root, cls, found);
  return found;
}

// Throws if the attribute is missing or does not start with a number; GoogleTest reports that as a
// failure of the running test.
[[nodiscard]] inline double attr(const Element& e, const std::string& key) {
  return std::stod(e.attributes.at(key));
}

// A point of a path, in screen coordinates.
struct PathPoint {
  double x = 0.0;
  double y = 0.0;
};

// The subpaths of path data written as "Mx,y Lx,y ... [Z]": each M starts one.
[[nodiscard]] inline std::vector<std::vector<PathPoint>> path_points(const std::string& d) {
  std::vector<std::vector<PathPoint>> paths;
  std::istringstream in(d);
  std::string step;
  while (in >> step) {
    // Closing adds no point, so the first point is not repeated at the end of a closed subpath.
    if (step == "Z") continue;
    const char command = step[0];
    EXPECT_TRUE(command == 'M' || command == 'L') << step;
    // In "M10,20" the comma is at 3, so x is the 2 characters from 1 and y is what follows from 4.
    const auto comma = step.find(',');
    if (command == 'M' || paths.empty()) paths.emplace_back();
    paths.back().push_back(
        {std::stod(step.substr(1, comma - 1)), std::stod(step.substr(comma + 1))});
  }
  return paths;
}

// The failed expectation does not end the test: the caller goes on with an empty element, in which
// by_class finds nothing.
[[nodiscard]] inline Element parse_or_fail(const std::string& svg) {
  XmlReader reader(svg);
  std::optional<Element> root = reader.parse();
  EXPECT_TRUE(root.has_value()) << reader.error;
  return root.value_or(Element{});
}

}  // namespace rivo::testing
