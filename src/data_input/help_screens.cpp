// The help screens and the about notice. Each ends with "ENTER <CR>" and waits for a line, so the
// screen stays until the user presses Enter.
#include "data_input/help_screens.hpp"

#include <array>
#include <string>

#include "util/keyboard.hpp"
#include "util/layout.hpp"
#include "util/model_catalogue.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

// The reply only holds the screen: its text is dropped, so nothing typed here changes what
// follows.
void wait_for_enter(Console& con) {
  write_free(con.out, {"ENTER <CR>"});
  static_cast<void>(read_line(con, 1));
}

// The title and disclaimer come from the shared writers, so a change to those also changes the
// start-up banner. The command hints come after the pause, once the notice itself is out.
void about_notice(Console& con) {
  write_program_title(con.out);
  write_free_lines(con.out, {"", ownership_line, ""});
  write_disclaimer(con.out);
  write_free_lines(con.out, {"        " + std::string(web_line), ""});
  pause_after_flush(con, 5);
  write_free_lines(con.out, {"", "ENTER FILE NAME: ? FOR HELP ON INPUT DATA FILE.",
                             "ENTER FILE NAME: ?? FOR HELP ON MODEL TYPES.",
                             "ENTER FILE NAME: X TO QUIT PROGRAM.", ""});
  wait_for_enter(con);
}

// The heading lines are fixed text, while the models come from the catalogue through
// write_model_forms, so a new catalogue entry shows up here without an edit.
void model_types_screen(Console& con) {
  write_free_lines(
      con.out, {"", "ENTER FILE NAME: ? FOR HELP ON INPUT DATA FILE.", "",
                "FIT X1,Y OR X1,X2,Y DATA TO THE FOLLOWING MODELS:",
                "  WHERE X\"s ARE INDEPENDENT VARIABLES, ", "  Y\"s IS THE DEPENDENT VARIABLE AND ",
                "  P\"s ARE THE MODEL PARAMETERS. ", "",
                "ENTER MODEL FUNCTION # IN 1ST LINE OF FILENAME.DAT FILE", ""});
  write_model_forms(con.out);
  wait_for_enter(con);
}

// The example file: five curves of seven points (X1, X2, Y), the first line of each curve and
// the second of curve 1 carrying a comment.
void example_data_lines(Console& con) {
  // Each of the three fields takes five characters and three blanks, so "0.032" just fits and a
  // longer figure would be cut. The second layout adds one more blank, which starts the comment at
  // column 26.
  static const Layout plain("3(A5,3X)");
  static const Layout commented("3(A5,3X), 1X,A");
  // The figures are texts, not numbers, so they print as typed and 0.080 keeps its last zero.
  static constexpr std::array<std::string_view, 7> x1{" 50", "100", "200", "250",
                                                      "333", "500", "700"};
  static constexpr std::array<std::string_view, 5> x2{"0", "100", "200", "300", "400"};
  // Rows follow x2 and columns follow x1, so the sizes must stay in step. For example y[2][3],
  // 0.036, belongs to X1 = 250 and X2 = 200.
  static constexpr std::array<std::array<std::string_view, 7>, 5> y{{
      {"0.032", "0.055", "0.080", "0.090", "0.102", "0.116", "0.130"},
      {"0.017", "0.028", "0.045", "0.050", "0.065", "0.072", "0.078"},
      {"0.010", "0.018", "0.030", "0.036", "0.041", "0.048", "0.052"},
      {"0.006", "0.012", "0.019", "0.023", "0.027", "0.030", "0.035"},
      {"0.004", "0.008", "0.012", "0.014", "0.015", "0.022", "0.024"},
  }};
  for (std::size_t curve = 0; curve < y.size(); ++curve) {
    for (std::size_t point = 0; point < x1.size(); ++point) {
      std::string comment;
      if (point == 0) comment = "! Curve #" + std::to_string(curve + 1) + ": X1,X2,Y";
      // This needs point 1 and the test above point 0, so no curve heading is overwritten. Six of
      // the 35 lines get a comment.
      if (curve == 0 && point == 1) comment = "! [S],[I],Yobs";
      if (comment.empty()) {
        write_layout(con.out, plain, {x1[point], x2[curve], y[curve][point]});
      } else {
        write_layout(con.out, commented, {x1[point], x2[curve], y[curve][point], comment});
      }
    }
  }
}

// One example file is built from three writes in order: the parameter lines, the data rows and the
// legend after the closing rule. The model number 4 with its three estimates and bounds is plain
// text, not read from the catalogue, so renumbering the models means changing it here too.
void data_file_screen(Console& con) {
  write_free_lines(con.out, {"", "ENTER FILE NAME: ?? FOR HELP ON MODEL TYPES.", "",
                             "EXAMPLE INPUT DATA FILE STRUCTURE (DATA.IN):", "",
                             "NOTE: MODELS WITH ONE INDEPENDENT VARIABLE X1",
                             "ENTER X1 AND Y DATA PAIRS (X1,Y) ONLY!", "",
                             "NOTE: MODELS WITH TWO INDEPENDENT VARIABLES X1, X2",
                             "ENTER X1, X2, AND Y DATA PAIRS (X1,X2,Y)!", "",
                             "ENTER DATA IN COLUMNS ON 1ST LINE OF TEXT FILE.", tilde_rule,
                             "4                       ! NONCOMPETITIVE MODEL NUMBER",
                             "100.0, 100.0, 100.0\t ! INITIAL P1, P2, P3 ESTIMATES",
                             "0.10, 0.10, 0.10\t !P1, P2, P3 LOWER BOUNDS",
                             "1.0E3, 1.0E3, 1.0E3\t !P1, P2, P3 UPPER BOUNDS"});
  example_data_lines(con);
  write_free_lines(
      con.out, {"", tilde_rule, "OPTIONAL APPENDED COMMENTS OF TEXT FILE BELOW:", "",
                "INPUT DATA FILE STRUCTURE", "Line 1      : MODEL NUMBER",
                "Line 2      : INITIAL PARAMETER ESTIMATES", "Line 3      : PARAMETER LOWER BOUNDS",
                "Line 4      : PARAMETER UPPER BOUNDS", "Line 5...N      : X1, X2, Y DATA", ""});
  wait_for_enter(con);
}

}  // namespace

void write_program_title(std::ostream& out) {
  write_free_lines(
      out, {"", tilde_rule, " Rivolantrex NONLINEAR REGRESSION MODELING SOFTWARE", rights_line});
}

void write_disclaimer(std::ostream& out) {
  write_free_lines(out,
                   {" NO CLAIM OR WARRANTY IS MADE WITH", " RESPECT TO THE FITNESS OF THIS",
                    " SOFTWARE FOR A SPECIFIC APPLICATION,", " AND THE RESPONSIBILITY IS ENTIRELY",
                    " WITH THE USER FOR ITS INSTALLATION", " AND FUNCTIONALITY.", tilde_rule, "",
                    indented_rights_line, indented_location_line, indented_reserved_line});
}

void write_model_forms(std::ostream& out) {
  for (const ModelEntry& entry : model_catalogue()) {
    write_free_lines(out, {entry.heading, entry.textbook_form, entry.parameter_form,
                           entry.column_note, tilde_rule});
  }
}

// The match is exact and in capitals, so "license" shows nothing. Nothing is returned, and
// dialogue_pass goes on with the same reply.
void help1(Console& con, std::string_view reply) {
  const std::string_view word = trimmed(reply);
  if (word.empty() || word == "LICENSE") about_notice(con);
}

void help2(Console& con, std::string_view reply) {
  const std::string_view word = trimmed(reply);
  if (word == "??") {
    model_types_screen(con);
  } else if (word == "?") {
    data_file_screen(con);
  }
}

}  // namespace rivo
