// The six built-in models: names, counts, the fitted equation texts and the display forms shown
// by the start-up list and the help screen. Defined once, used everywhere.
#pragma once

#include <array>
#include <string_view>

namespace rivo {

// The data column whose units a parameter carries: Km those of [S] (X1), Vmax those of the rate
// (Y), an inhibition constant those of [I] (X2); the Hill exponent has none.
enum class ParameterUnit { x1, x2, y, none };

struct ModelEntry {
  int number;
  std::string_view name;                         // "ONE SITE MICHAELIS-MENTEN MODEL"
  int np;                                        // parameters
  int nx;                                        // X columns
  int nc;                                        // constants
  std::string_view equation;                     // the fitted equation, in P1..P4, X1, X2, C1
  std::string_view heading;                      // "#1 - ONE SITE MICHAELIS-MENTEN MODEL"
  std::string_view textbook_form;                // "Y = Vmax / (1 + (Km/S))"
  std::string_view parameter_form;               // "Y = P2 / ( 1.0 + P1/X1 )"
  std::string_view column_note;                  // "NOTE: DATA.IN file requires X1,Y data columns"
  std::array<ParameterUnit, 4> parameter_units;  // P1..Pnp; the entries after np are unused
  std::array<std::string_view, 4> parameter_names;  // "Km", "Vmax", ...; after np unused
};

inline constexpr int highest_model = 6;

[[nodiscard]] const std::array<ModelEntry, 6>& model_catalogue();
// The entry of a model number from 1 to 6.
[[nodiscard]] const ModelEntry& model_entry(int model);

}  // namespace rivo
