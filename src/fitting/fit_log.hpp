// A solver's log as data: the lines the model's parser printed while the solver evaluated it,
// and the solver's own lines, in the order they came. The solvers print nothing; whoever runs
// them prints their logs (or does not).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace rivo {

// What the parser printed (its warning and failure lines), verbatim.
struct PrintedLines {
  std::string text;
  bool operator==(const PrintedLines&) const = default;
};

// One "Iter" line of the iteration: the pass, the sum of squares in the file's units (as the line
// shows it) and, for an accepted step, the damping after it.
struct IterationLine {
  int pass = 0;
  double ssr = 0.0;
  std::optional<double> lambda;
  bool operator==(const IterationLine&) const = default;
};

class FitLog {
 public:
  using Entry = std::variant<PrintedLines, IterationLine>;

  // Printed text joins the text just before it; an empty text adds nothing.
  void add_printed(std::string text) {
    if (text.empty()) return;
    if (!entries_.empty()) {
      if (auto* last = std::get_if<PrintedLines>(&entries_.back())) {
        last->text += text;
        return;
      }
    }
    entries_.emplace_back(PrintedLines{std::move(text)});
  }
  void add(const IterationLine& line) { entries_.emplace_back(line); }

  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }
  // The iteration's lines alone, in order.
  [[nodiscard]] std::vector<IterationLine> iterations() const {
    std::vector<IterationLine> lines;
    for (const Entry& e : entries_) {
      if (const auto* line = std::get_if<IterationLine>(&e)) lines.push_back(*line);
    }
    return lines;
  }
  // Everything the parser printed, in order.
  [[nodiscard]] std::string printed() const {
    std::string text;
    for (const Entry& e : entries_) {
      if (const auto* p = std::get_if<PrintedLines>(&e)) text += p->text;
    }
    return text;
  }

 private:
  std::vector<Entry> entries_;
};

}  // namespace rivo
