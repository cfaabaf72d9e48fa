// The numbers in these lines are written in the layouts of the reports around them.
#include "batch/texts.hpp"

#include <cmath>
#include <span>
#include <string_view>

#include "batch/batch_json.hpp"
#include "util/layout.hpp"
#include "util/number_text.hpp"
#include "util/text.hpp"

namespace rivo {

// Joins the model numbers in the order of c.fits, so the title shows them as the comparison holds
// them. The file name is escaped because it may hold control characters.
[[nodiscard]] std::string comparison_title(const FileOutcome& o, const Comparison& c) {
  std::string models;
  for (std::size_t i = 0; i < c.fits.size(); ++i) {
    // The last separator is " and ", the others ", ". Three fits give "1, 2 and 3": at i = 1 the
    // test 2 == 3 fails, at i = 2 it holds. A single fit gets no separator.
    if (i > 0) models += i + 1 == c.fits.size() ? " and " : ", ";
    models += std::to_string(c.fits[i].model);
  }
  return "Model comparison of " + printable(o.name) + " (models " + models +
         ", ranked by corrected AIC):";
}

namespace {

// " Verdict: at the optimum (largest gradient cosine 0.6462E-10)".
[[nodiscard]] std::string verdict_text(const Verdict& v) {
  const double c = v.optimality;
  // NaN is put in words; any other cosine goes through the E layout of width 12 with 4 decimals.
  const std::string cosine = std::isnan(c) ? std::string("not a number") : e_text(c, 12, 4);
  return std::string(" Verdict: ") + (v.optimum ? "at the optimum" : "not at the optimum") +
         " (largest gradient cosine " + cosine + ")";
}

}  // namespace

std::string summary_line(const FileOutcome& o) {
  std::string line = input_label(o) + ": ";
  // A refused input ends its line here, so the run, its parameters and its verdict are read only
  // after a fit.
  if (!o.fitted) {
    line += "refused ";
    if (o.refusal) {
      line += refusal_kind_name(*o.refusal);
      line += ": " + printable(o.refusal->message);
    }
    return line + '\n';
  }
  line += "fitted";
  const FitProblem& p = o.run.problem;
  const std::vector<std::string> names = parameter_names(o);
  // Only the first np entries of vars are the model's parameters, and names must hold at least
  // that many.
  for (std::size_t j = 0; j < static_cast<std::size_t>(p.layout.np); ++j) {
    line += ' ';
    line += printable(names[j]);
    line += '=';
    line += shortest_text(p.vars[j]);
  }
  line += " ssr=" + shortest_text(o.run.fit.ssr);
  line += " passes=" + std::to_string(iterations(o.run.fit));
  line += " end=" + end_reason(o.run.fit.stop);
  line += o.judgement.verdict.optimum ? " optimum=yes\n" : " optimum=no\n";
  return line;
}

void print_judgement(std::ostream& out, const std::vector<std::string>& names, const Judgement& j,
                     FitStop stop) {
  const std::string_view stop_text = stop_message_text(stop);
  // Some stops have a message of their own. For the others the text is empty, and the message
  // depends only on whether the iteration converged.
  const std::string_view ending =
      stop_text.empty() ? end_message_text(stop == FitStop::converged) : stop_text;
  out << '\n' << verdict_text(j.verdict) << "; the iteration ended with \"" << ending << "\"\n";
  print_trust_flags(out, names, j.flags);
}

void print_continuation(std::ostream& out, const std::vector<std::string>& names,
                        const ContinuationRecord& record, const FitRun& run,
                        const Judgement& judgement) {
  out << '\n';
  // Without an improvement there is no second set of figures, so the block ends after this note
  // and prints no verdict or flags again.
  if (!record.improved) {
    out << " Continued to the optimum: not reached. The bounded trust-region solver found no\n"
           " point at the optimum from where the iteration stopped or from the start values,\n"
           " so the figures above stand.\n";
    return;
  }
  const char* from = record.from == ContinuedFrom::iteration_end ? "where the iteration stopped"
                                                                 : "the start values";
  out << " Continued to the optimum: the bounded trust-region solver from " << from << ", "
      << record.iterations << (record.iterations == 1 ? " iteration" : " iterations") << " ("
      << trust_region_stop_name(record.stop) << ")\n";
  const FitProblem& p = run.problem;
  const auto np = static_cast<std::size_t>(p.layout.np);
  // run holds the solver's result by now, so its parameters, errors and limits are printed here.
  // The span cuts vars down to the np parameters.
  print_final_parameters(out, std::span<const double>(p.vars).first(np), run.uncertainty.se,
                         run.uncertainty.ci);
  // Both sums use the same layout, so they can be compared digit by digit: first the continued
  // fit's, then the one the iteration reached, kept in the record.
  out << " Sum of squares: " << e_text(run.fit.ssr, 13, 6) << " (the iteration's "
      << e_text(record.specified.ssr, 13, 6) << ")\n";
  out << verdict_text(judgement.verdict) << '\n';
  print_trust_flags(out, names, judgement.flags);
}

void print_trust_flags(std::ostream& out, const std::vector<std::string>& names,
                       const std::vector<TrustFlag>& flags) {
  if (flags.empty()) {
    out << " Trust flags: none\n";
    return;
  }
  out << " Trust flags:\n";
  for (const TrustFlag& f : flags) {
    out << "   " << trust_kind_name(f.kind);
    for (std::size_t k = 0; k < f.parameters.size(); ++k) {
      // Parameter numbers are 1-based and go unchanged to parameter_name. Numbers 1 and 2 named Km
      // and Vmax print as " Km (P1), Vmax (P2)".
      out << (k == 0 ? " " : ", ") << printable(parameter_name(names, f.parameters[k])) << " (P"
          << f.parameters[k] << ")";
    }
    // The bound's side is empty for a flag that concerns no bound. With "lower" the line reads
    // "at_bound Km (P1), lower bound: " and then the message.
    if (!f.bound.empty()) out << ", " << f.bound << " bound";
    out << ": " << f.message() << '\n';
  }
}

void write_weighting_line(std::ostream& text, Weighting weighting) {
  // An unweighted fit gets no line, so its report looks the same as one made without the option.
  if (weighting == Weighting::none) return;
  write_free(text, {"WEIGHTING: " + std::string(weighting_name(weighting)) +
                    ", w = " + std::string(weight_formula(weighting)) +
                    "; the sums of squares, R-squared, standard errors and AIC below are "
                    "weighted"});
}

void write_skipped_rows(std::ostream& text, const std::string& name, const TableInput& table) {
  if (table.skipped_without_group() == 0) return;
  write_free(text);
  write_free(
      text,
      {"DATA TABLE: " + printable(name) + ": " + std::to_string(table.skipped_without_group()) +
       (table.skipped_without_group() == 1 ? " row" : " rows") + " without a group value skipped"});
}

}  // namespace rivo
