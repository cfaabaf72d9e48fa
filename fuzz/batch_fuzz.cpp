// Fuzzes the batch tool on an arbitrary data file or table: the import or the table's read and
// check, the fit (unweighted or with each weighting), the model comparison or the profile limits
// (for short inputs of odd length: the profile refits many times), the JSON entry and the plot.
// An input that begins with a letter or a quote is a table (its header row; a data file's line 1
// holds the model number), fitted with a catalogue model chosen by its size, its columns taken
// by their names S, I, v, g (the group) and sd where the header has them; its first two curves
// and its last are fitted. Every JSON document must parse back, and every plot must be valid UTF-8
// without NUL and with its tags properly nested.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_json.hpp"
#include "batch/fit_plot.hpp"
#include "batch/input_fit.hpp"
#include "batch/options.hpp"
#include "batch/table.hpp"
#include "batch/table_input.hpp"
#include "fuzz_support.hpp"
#include "util/console.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t len = 0;
    char32_t cp = 0;
    if (b < 0x80) {
      len = 1;
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
      cp = b & 0x07;
    } else {
      return false;
    }
    if (i + len > text.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// Whether the elements of an XML text nest properly: every start tag is closed by an end tag of
// its name, and quoted attribute values may hold '>'. Declarations and comments are skipped.
bool tags_nest(std::string_view svg) {
  std::vector<std::string_view> open;
  std::size_t i = 0;
  while ((i = svg.find('<', i)) != std::string_view::npos) {
    if (svg.substr(i, 4) == "<!--") {
      const std::size_t end = svg.find("-->", i + 4);
      if (end == std::string_view::npos) return false;
      i = end + 3;
      continue;
    }
    if (svg.substr(i, 2) == "<?" || svg.substr(i, 2) == "<!") {
      const std::size_t end = svg.find('>', i);
      if (end == std::string_view::npos) return false;
      i = end + 1;
      continue;
    }
    std::size_t j = i + 1;
    char quote = 0;
    while (j < svg.size() && (quote != 0 || svg[j] != '>')) {
      if (quote == 0 && (svg[j] == '"' || svg[j] == '\'')) {
        quote = svg[j];
      } else if (quote != 0 && svg[j] == quote) {
        quote = 0;
      } else if (quote == 0 && svg[j] == '<') {
        return false;
      }
      ++j;
    }
    if (j == svg.size()) return false;
    const std::string_view tag = svg.substr(i + 1, j - i - 1);
    const bool closing = !tag.empty() && tag.front() == '/';
    const bool empty_element = !tag.empty() && tag.back() == '/';
    const std::string_view body = closing ? tag.substr(1) : tag;
    const std::string_view name = body.substr(0, body.find_first_of(" \t\r\n/"));
    if (name.empty()) return false;
    if (closing) {
      if (open.empty() || open.back() != name) return false;
      open.pop_back();
    } else if (!empty_element) {
      open.push_back(name);
    }
    i = j + 1;
  }
  return open.empty();
}

// The checks of one outcome: its JSON entry, and the plot of a fit with the options that `size`
// chooses.
void check_outcome(const rivo::FileOutcome& outcome, const rivo::BatchOptions& options,
                   std::size_t size) {
  std::ostringstream document;
  rivo::begin_document(document);
  rivo::write_entry(document, rivo::file_json(outcome), true);
  rivo::end_document(document);
  const nlohmann::json parsed = nlohmann::json::parse(document.str());
  check(parsed.at("files").size() == 1);
  // A weighted fit says so; an unweighted one writes no weighting.
  check(parsed["files"][0].contains("weighting") ==
        (outcome.fitted && options.choice.weighting != rivo::Weighting::none));
  if (!outcome.fitted) return;

  // The plot's options in turn as well: each a bit of the size.
  rivo::PlotOptions plot;
  plot.log_x = (size & 8U) != 0;
  plot.band = (size & 16U) != 0;
  plot.replicate_means = (size & 32U) != 0;
  plot.lineweaver_burk = (size & 64U) != 0;
  const rivo::PlotOutcome drawn = rivo::svg_for(outcome, plot);
  // A plot is drawn unless it is refused, and only --log-x refuses one.
  check(drawn.svg.empty() == !drawn.refusal.empty());
  check(drawn.refusal.empty() || plot.log_x);
  const std::string& svg = drawn.svg;
  check(svg.find('\0') == std::string::npos);
  check(valid_utf8(svg));
  check(svg.empty() || tags_nest(svg));
}

// A table: read and checked whole, then a few of its curves fitted.
void fuzz_table(std::string_view text, rivo::BatchOptions& options, std::size_t size) {
  const rivo::TableDelimiter delimiter = rivo::guess_delimiter(text);
  const std::string name = (rivo::fuzzing::work_directory() /
                            (delimiter == rivo::TableDelimiter::tab ? "fuzz.tsv" : "fuzz.csv"))
                               .string();
  rivo::fuzzing::write_file(name, text);
  options.files = {name};
  options.choice.model = 1 + static_cast<int>(size / 128 % rivo::highest_model);
  rivo::TableReader reader(text, delimiter);
  rivo::TableRecord header;
  if (reader.read_header(header)) {
    // The columns by name where the header has them, else the first ones in order.
    if (header.find("S")) options.columns.x[0] = "S";
    if (header.find("I") && options.choice.info().nx > 1) options.columns.x[1] = "I";
    if (header.find("v")) options.columns.y = "v";
    if (header.find("g")) options.columns.group = "g";
    if (options.choice.weighting == rivo::Weighting::sd) options.columns.sd = "sd";
  }
  // Options the command line would refuse are not what a run meets.
  if (!rivo::usage_refusal(options).empty()) return;

  std::ostream& sink = rivo::fuzzing::discard();
  const rivo::TableInput table = rivo::read_table_input(name, options.columns, options.choice);
  if (!table.ok) {
    check(!table.error.empty());
    const rivo::FileOutcome refused = rivo::refused_table(name, table, sink, sink);
    check(!refused.fitted && refused.refusal.has_value());
    check_outcome(refused, options, size);
    return;
  }
  const std::size_t curves = table.curve_count();
  check(curves > 0);
  for (const std::size_t c : {std::size_t{0}, std::size_t{1}, curves - 1}) {
    if (c >= curves || (c == curves - 1 && c < 2)) continue;
    const rivo::FileOutcome outcome = rivo::fit_curve(name, table, c, options, sink, sink);
    // Every curve is counted whole, and one of more points than a fit takes is refused.
    check(outcome.data.ndata == table.data.curve(c).points);
    check(!outcome.fitted || !rivo::too_many_points(outcome.data.ndata));
    check_outcome(outcome, options, size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  rivo::BatchOptions options;
  constexpr std::size_t longest_profiled = 600;
  options.profile = size % 2 == 1 && size <= longest_profiled;
  options.compare = !options.profile;
  // Every weighting in turn, so that the weighted sweeps and the weight refusals are fuzzed too.
  constexpr rivo::Weighting weightings[] = {rivo::Weighting::none, rivo::Weighting::relative,
                                            rivo::Weighting::poisson, rivo::Weighting::sd};
  options.choice.weighting = weightings[size / 2 % 4];
  if (size > 0 && (std::isalpha(data[0]) != 0 || data[0] == '"')) {
    fuzz_table(text, options, size);
    return 0;
  }

  const std::filesystem::path file = rivo::fuzzing::work_directory() / "fuzz.dat";
  rivo::fuzzing::write_file(file, text);
  rivo::FileOutcome outcome;
  try {
    std::ostream& sink = rivo::fuzzing::discard();
    outcome = rivo::fit_file(file.string(), options, sink, sink);
  } catch (const rivo::FatalStop&) {
    return 0;
  }
  check_outcome(outcome, options, size);
  return 0;
}
