// The summary table and its CSV form. The text is laid out for reading, the CSV for reading
// back: it carries every digit of each double.
#include "batch/summary.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "batch/fit_verdict.hpp"
#include "batch/table.hpp"
#include "util/layout.hpp"
#include "util/number_text.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

// The separator goes before each item but the first, so an empty list gives an empty string and
// nothing trails.
[[nodiscard]] std::string joined(const std::vector<std::string>& items, const char* sep) {
  std::string s;
  for (std::size_t k = 0; k < items.size(); ++k) s += (k > 0 ? sep : "") + items[k];
  return s;
}

// Pads on the right and never cuts: text longer than the width stays whole and pushes the rest of
// its line along. The width counts bytes.
[[nodiscard]] std::string left(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// Decides for the whole table whether the lack-of-fit columns exist: one row with the test is
// enough, and the rows without it then get blanks. The text and the CSV both ask here, so they
// agree.
[[nodiscard]] bool any_lack_of_fit(std::span<const SummaryRow> rows) {
  return std::any_of(rows.begin(), rows.end(),
                     [](const SummaryRow& r) { return r.lack_of_fit.has_value(); });
}

// The row with the most parameters sets how many parameter columns the table has. Refused rows
// hold no values and count as zero.
[[nodiscard]] std::size_t most_parameters(std::span<const SummaryRow> rows) {
  std::size_t n = 0;
  for (const SummaryRow& r : rows) n = std::max(n, r.value.size());
  return n;
}

}  // namespace

// Plain text passes unchanged. Otherwise the cell is quoted and its inner quotes are doubled: a
// "b", c becomes "a ""b"", c". Text that begins like a formula is quoted even without a comma,
// with the apostrophe inside the quotes: =A1 becomes "'=A1".
std::string csv_cell(const std::string& text) {
  // A spreadsheet runs a cell that begins like a formula (a name or group value such as
  // "=cmd|' /C calc'!A0"); an apostrophe first makes it text there. Numbers stay as they are.
  const bool formula = !text.empty() &&
                       std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos &&
                       !decimal_number(text);
  if (!formula && text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string q = formula ? "\"'" : "\"";
  for (const char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// Works in two passes: the labels and names of all rows are measured first, then the heading and
// the rows are written to those widths. Any text from the input goes through printable before it
// is measured or written.
void print_summary(std::ostream& out, const std::string& title, std::span<const SummaryRow> rows) {
  std::size_t label_width = 5;  // "group"
  std::vector<std::string> labels;
  for (const SummaryRow& r : rows) {
    labels.push_back(printable(r.group.empty() ? r.file : r.group));
    label_width = std::max(label_width, labels.back().size());
  }
  // The headings come from the first row with the most names. Rows are matched to them by position
  // only, so a row from a fit with other names still prints under these.
  std::vector<std::string> names;
  for (const SummaryRow& r : rows) {
    if (r.names.size() > names.size()) names = r.names;
  }
  for (std::string& name : names) name = printable(name);
  constexpr std::size_t number_width = 14;  // two blanks, then E12.6
  std::string heading = " " + left("group", label_width);
  // Each parameter takes 28 characters, two blanks and 12 for the value and the same for the SE,
  // which is what the rows below write or fill with blanks.
  for (const std::string& name : names) {
    heading += "  " + left(name, number_width - 2) + "  " + left("SE", number_width - 2);
  }
  const bool lack_of_fit = any_lack_of_fit(rows);
  heading += "  R-squared";
  if (lack_of_fit) heading += "  lack-of-fit p";
  heading += "  optimum  flags";

  write_free(out);
  write_free(out, {title});
  out << heading << '\n';
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const SummaryRow& r = rows[k];
    std::string line = " " + left(labels[k], label_width);
    if (!r.fitted) {
      out << line << "  not fitted: " << printable(r.refusal) << '\n';
      continue;
    }
    for (std::size_t j = 0; j < r.value.size(); ++j) {
      // A fixed parameter says so; a standard error that is no figure leaves its column blank.
      const std::string se = r.is_fixed(j)         ? left("fixed", 12)
                             : std::isnan(r.se[j]) ? std::string(12, ' ')
                                                   : format_e(r.se[j], 12, 6);
      line += "  " + format_e(r.value[j], 12, 6) + "  " + se;
    }
    // A row with fewer parameters than the heading gets 28 blanks for each one missing, so that
    // R-squared stays under its heading.
    for (std::size_t j = r.value.size(); j < names.size(); ++j) {
      line += std::string(2 * number_width, ' ');
    }
    line += " " + format_f(r.r2, 10, 6);
    if (lack_of_fit) {
      // Only the p value is shown here; the CSV carries F as well. The width of 13 is that of the
      // heading "lack-of-fit p".
      line += "  " + left(r.lack_of_fit ? format_f(r.lack_of_fit->second, 13, 5) : "", 13);
    }
    line += "  " + left(r.optimum, 7) + "  " + printable(joined(r.flags, "; "));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << '\n';
  }
}

// Fills the identity and any refusal first, since these exist for every outcome, and reads the run
// only once the fit is known to have been made. The vectors that follow are all indexed by
// parameter, and is_fixed relies on r.fixed being filled before the limits are worked out.
SummaryRow summary_row(const FileOutcome& o) {
  SummaryRow r;
  r.file = o.name;
  if (o.table) r.group = o.table->group;
  r.fitted = o.fitted;
  if (o.refusal) r.refusal = o.refusal->message;
  if (!o.fitted) return r;
  const FitProblem& p = o.run.problem;
  r.names = parameter_names(o);
  // Only the first np entries are parameters to report, so both vars and the standard errors must
  // hold at least np entries here.
  r.value.assign(p.vars.begin(), p.vars.begin() + p.layout.np);
  r.se.assign(o.run.uncertainty.se.begin(), o.run.uncertainty.se.begin() + p.layout.np);
  for (int j = 0; j < p.layout.np; ++j) {
    r.fixed.push_back(p.bounds.pmask[static_cast<std::size_t>(j)] == 0);
  }
  // Standard errors that are no figures (undetermined, no degrees of freedom) are left empty.
  if (o.judgement.withheld() != Withheld::none) {
    // Overwritten rather than removed, so that r.se keeps one entry per parameter; print_summary
    // leaves the column blank for a NaN.
    std::fill(r.se.begin(), r.se.end(), std::numeric_limits<double>::quiet_NaN());
  }
  r.r2 = o.run.statistics.r2;
  r.ssr = o.run.statistics.ssr;
  r.weighting = std::string(weighting_name(p.weighting));
  const Uncertainty& u = o.run.uncertainty;
  for (std::size_t k = 0; k < r.value.size(); ++k) {
    // A parameter held by --fix has no limits, nor has a fit whose figures are withheld.
    const bool defined =
        !u.aborted && k < u.ci.size() && !r.is_fixed(k) && o.judgement.withheld() == Withheld::none;
    // An undefined limit is pushed as an empty optional, which keeps the index equal to the
    // parameter's. A value of 2 with a half-width of 0.5 gives 1.5 and 2.5.
    r.ci_low.push_back(defined ? std::optional<double>(r.value[k] - u.ci[k]) : std::nullopt);
    r.ci_high.push_back(defined ? std::optional<double>(r.value[k] + u.ci[k]) : std::nullopt);
  }
  // Set even when every side turns out open, so that the profile columns appear and their empty
  // cells show that no limit was found.
  if (o.profile) {
    r.profiled = true;
    const auto limit = [](const ProfileSide& side) {
      return side.open() ? std::nullopt : std::optional<double>(side.value);
    };
    for (std::size_t k = 0; k < r.value.size(); ++k) {
      const bool has = k < o.profile->parameters.size();
      r.profile_low.push_back(has ? limit(o.profile->parameters[k].lower) : std::nullopt);
      r.profile_high.push_back(has ? limit(o.profile->parameters[k].upper) : std::nullopt);
    }
  }
  // F first, then p: print_summary and summary_table read the pair in this order.
  if (o.replicates) r.lack_of_fit = std::pair{o.replicates->f, o.replicates->p};
  r.optimum = o.judgement.verdict.optimum() ? "yes" : "no";
  r.verdict = std::string(o.judgement.verdict_name());
  for (const TrustFlag& f : o.judgement.flags) r.flags.push_back(trust_flag_summary(f, r.names));
  return r;
}

// Lays out the columns first, then fills each row cell by cell in the same order. Nothing ties a
// cell to its column but its position, so a change to one part needs the same change in the other.
// With one parameter, no lack-of-fit test and no profile, both come to 15.
SummaryTable summary_table(std::span<const SummaryRow> rows) {
  const std::size_t n = most_parameters(rows);
  SummaryTable t;
  // The columns given true are those whose cells hold numbers or stay empty; the others hold text.
  t.columns = {{"file"}, {"group"}, {"status"}};
  for (std::size_t j = 1; j <= n; ++j) {
    const std::string p = "p" + std::to_string(j);
    t.columns.insert(t.columns.end(), {{p + "_name"}, {p, true}, {p + "_se", true}});
  }
  const bool lack_of_fit = any_lack_of_fit(rows);
  t.columns.push_back({"r_squared", true});
  if (lack_of_fit)
    t.columns.insert(t.columns.end(), {{"lack_of_fit_f", true}, {"lack_of_fit_p", true}});
  t.columns.insert(t.columns.end(), {{"optimum"}, {"flags"}, {"refusal"}});
  const bool profiled =
      std::any_of(rows.begin(), rows.end(), [](const SummaryRow& r) { return r.profiled; });
  // The limits form a second group per parameter, after the refusal, rather than standing beside
  // the values. The profile pair is added for every parameter as soon as one row was profiled.
  for (std::size_t j = 1; j <= n; ++j) {
    const std::string p = "p" + std::to_string(j);
    t.columns.insert(t.columns.end(), {{p + "_ci95_low", true}, {p + "_ci95_high", true}});
    if (profiled) {
      t.columns.insert(t.columns.end(), {{p + "_profile_low", true}, {p + "_profile_high", true}});
    }
  }
  t.columns.insert(t.columns.end(), {{"ssr", true}, {"weighting"}, {"verdict"}});
  // Covers two cases with one empty cell: a vector too short, as in refused rows or rows without a
  // profile, and a limit that is itself undefined.
  const auto optional_cell = [](const std::vector<std::optional<double>>& v, std::size_t j) {
    return j < v.size() && v[j] ? SummaryCell(*v[j]) : SummaryCell();
  };
  for (const SummaryRow& r : rows) {
    std::vector<SummaryCell>& cells = t.rows.emplace_back();
    cells.reserve(t.columns.size());
    cells.emplace_back(r.file);
    cells.emplace_back(r.group);
    cells.emplace_back(std::string(r.fitted ? "fitted" : "refused"));
    // Three cells are added per parameter whatever the row holds: name, value and standard error,
    // or three empty ones. A row with two parameters in a table of three thus still starts
    // r_squared in the right column.
    for (std::size_t j = 0; j < n; ++j) {
      const bool given = r.fitted && j < r.value.size();
      if (given) {
        cells.emplace_back(j < r.names.size() ? r.names[j] : std::string());
        cells.emplace_back(r.value[j]);
        // The standard error of a fixed parameter is left out whatever r.se holds, as it was not
        // estimated.
        if (r.is_fixed(j)) {
          cells.emplace_back();
        } else {
          cells.emplace_back(r.se[j]);
        }
      } else {
        cells.resize(cells.size() + 3);
      }
    }
    // A refused row has no fit to describe, so its cell stays empty instead of showing a number
    // that could pass for a result.
    if (r.fitted) {
      cells.emplace_back(r.r2);
    } else {
      cells.emplace_back();
    }
    // The table-wide flag decides whether these two cells exist, the row only whether they are
    // filled.
    if (lack_of_fit && r.fitted && r.lack_of_fit) {
      cells.emplace_back(r.lack_of_fit->first);
      cells.emplace_back(r.lack_of_fit->second);
    } else if (lack_of_fit) {
      cells.resize(cells.size() + 2);
    }
    cells.emplace_back(r.optimum);
    cells.emplace_back(joined(r.flags, "; "));
    cells.emplace_back(r.refusal);
    for (std::size_t j = 0; j < n; ++j) {
      cells.push_back(optional_cell(r.ci_low, j));
      cells.push_back(optional_cell(r.ci_high, j));
      if (profiled) {
        cells.push_back(optional_cell(r.profile_low, j));
        cells.push_back(optional_cell(r.profile_high, j));
      }
    }
    if (r.fitted) {
      cells.emplace_back(r.ssr);
    } else {
      cells.emplace_back();
    }
    cells.emplace_back(r.weighting);
    cells.emplace_back(r.verdict);
  }
  return t;
}

// Writes the table with a heading line and one line per row, each ended by a newline. Column names
// need no quoting because summary_table makes them itself; text cells go through csv_cell, numbers
// through shortest_digits, and a cell holding neither becomes nothing between its commas.
std::string summary_csv(std::span<const SummaryRow> rows) {
  const SummaryTable t = summary_table(rows);
  std::string doc;
  for (std::size_t k = 0; k < t.columns.size(); ++k) doc += (k > 0 ? "," : "") + t.columns[k].name;
  doc += "\n";
  const auto cell_text = [](const SummaryCell& cell) {
    if (const std::string* text = std::get_if<std::string>(&cell)) return csv_cell(*text);
    if (const double* number = std::get_if<double>(&cell)) return shortest_digits(*number);
    return std::string();
  };
  for (const std::vector<SummaryCell>& cells : t.rows) {
    for (std::size_t k = 0; k < cells.size(); ++k) doc += (k > 0 ? "," : "") + cell_text(cells[k]);
    doc += "\n";
  }
  return doc;
}

}  // namespace rivo
