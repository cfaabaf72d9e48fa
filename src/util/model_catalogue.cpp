// The model catalogue table.
#include "util/model_catalogue.hpp"

#include <stdexcept>

namespace rivo {
namespace {

// Keeps the built-in models as one compile-time table and hands out read-only references to it.
// The unit and name sets below are shared between rows and matched by position, so entry i of both
// describes parameter P(i+1). A lookup turns the model number straight into a row index.
constexpr std::string_view note_one_x = "NOTE: DATA.IN file requires X1,Y data columns";
constexpr std::string_view note_two_x = "NOTE: DATA.IN file requires X1,X2=I,Y data columns";

// The columns whose units the parameters carry.
using Units = std::array<ParameterUnit, 4>;
constexpr Units km_vmax{ParameterUnit::x1, ParameterUnit::y, ParameterUnit::none,
                        ParameterUnit::none};
constexpr Units km_vmax_n = km_vmax;  // the Hill exponent is a pure number
// P3 divides X2 in models 3 to 5, so it must carry the units of X2 for the ratio to be a pure
// number.
constexpr Units km_vmax_ki{ParameterUnit::x1, ParameterUnit::y, ParameterUnit::x2,
                           ParameterUnit::none};
constexpr Units km_vmax_ki1_ki2{ParameterUnit::x1, ParameterUnit::y, ParameterUnit::x2,
                                ParameterUnit::x2};

// The parameters' names in the textbook forms.
using Names = std::array<std::string_view, 4>;
constexpr Names michaelis_menten_names{"Km", "Vmax", "", ""};
constexpr Names hill_names{"IC50", "Vmax", "n", ""};
constexpr Names inhibition_names{"Km", "Vmax", "Ki", ""};
constexpr Names mixed_names{"Km", "Vmax", "Ki1", "Ki2"};

// Rows must stand in number order without gaps, because model_entry goes by position and does not
// check the number field. The fitted equations are the display forms multiplied through by X1,
// with C1 in place of 1.0: in model 1, P1 = 2, P2 = 10 and X1 = 2 give 5 either way, but only the
// fitted form can be evaluated at X1 = 0.
constexpr std::array<ModelEntry, 6> catalogue{{
    {1, "ONE SITE MICHAELIS-MENTEN MODEL", 2, 1, 1, "y = P2*X1 / (X1 + P1)",
     "#1 - ONE SITE MICHAELIS-MENTEN MODEL", "Y = Vmax / (1 + (Km/S))", "Y = P2 / ( 1.0 + P1/X1 )",
     note_one_x, km_vmax, michaelis_menten_names},
    {2, "ONE SITE SIGMOIDAL HILL MODEL", 3, 1, 1, "y = P2*(X1^P3) / ( X1^P3 + P1^P3 )",
     "#2 - ONE SITE SIGMOIDAL HILL MODEL", "Y = Vmax / (1 + (IC50 / S)^n)",
     "Y = ( P2 / ( 1.0 + ( P1/X1 )^P3 ))", note_one_x, km_vmax_n, hill_names},
    {3, "COMPETITIVE INHIBITION MODEL", 3, 2, 1, "y = P2 * X1 / (P1 * (C1 + X2 / P3) + X1)",
     "#3 - COMPETITIVE INHIBITION MODEL", "Y = Vmax / (1 + Km/S * (1 + I/Ki))",
     "Y = P2 / (1.0 + P1 / X1 * (1.0 + X2 / P3))", note_two_x, km_vmax_ki, inhibition_names},
    {4, "NONCOMPETITIVE INHIBITION MODEL", 3, 2, 1, "y = (P2*X1/(C1 + X2 / P3)) / (X1 + P1)",
     "#4 - NONCOMPETITIVE INHIBITION MODEL", "Y = Vmax / ((1 + Km/S) * (1 + I/aKI))",
     "Y = P2 / ((1.0 + P1 / X1) * (1.0 + X2 / P3))", note_two_x, km_vmax_ki, inhibition_names},
    {5, "UNCOMPETITIVE INHIBITION MODEL", 3, 2, 1, "y = P2 * X1 / (P1 + X1*(C1 + X2 / P3))",
     "#5 - UNCOMPETITIVE INHIBITION MODEL", "Y = Vmax / ((Km/S) + (1 + I/Ki))",
     "Y = P2 / ((P1 / X1) + (1.0 + X2 / P3))", note_two_x, km_vmax_ki, inhibition_names},
    {6, "MIXED NONCOMPETITIVE MODEL", 4, 2, 1,
     "y = P2 * X1 / (P1 * (C1 + X2 / P3) + X1*(C1 + X2 / P4))", "#6 - MIXED NONCOMPETITIVE MODEL",
     "Y = Vmax / ((Km/S)*(1 + I/Ki1) + (1 + I/Ki2))",
     "Y = P2 / ((P1/X1)*(1.0 + X2/P3) + (1.0 + X2/P4))", note_two_x, km_vmax_ki1_ki2, mixed_names},
}};

}  // namespace

const std::array<ModelEntry, 6>& model_catalogue() { return catalogue; }

const ModelEntry& model_entry(int model) {
  if (model < 1 || model > highest_model) throw std::out_of_range("model number out of range");
  // The range check must come first: model 0 would become -1 and wrap to a huge index, which
  // operator[] need not catch. Model 6 reads index 5, the last row.
  return catalogue[static_cast<std::size_t>(model - 1)];
}

}  // namespace rivo
