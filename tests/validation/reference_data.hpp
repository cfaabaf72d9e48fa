// The published data sets behind the shipped example files, with their certified or published
// figures, written out here so that the validation does not depend on the files it checks.
#pragma once

#include <array>
#include <vector>

namespace rivo::validation {

// One observation: substrate X1, inhibitor X2 (0 for one-column models) and the observed Y.
struct Observation {
  double x1 = 0.0;
  double x2 = 0.0;
  double y = 0.0;
};

// NIST StRD nonlinear regression, Misra1d (average difficulty): y = b1*b2*x/(1 + b2*x), which is
// Michaelis-Menten with Vmax = b1 and Km = 1/b2.
inline std::vector<Observation> misra1d() {
  constexpr std::array<double, 14> x{77.6,  114.9, 141.1, 190.8, 239.9, 289.0, 332.8,
                                     378.4, 434.8, 477.3, 536.8, 593.1, 689.1, 760.0};
  constexpr std::array<double, 14> y{10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02,
                                     44.82, 50.76, 55.05, 61.01, 66.40, 75.47, 81.78};
  std::vector<Observation> rows;
  for (std::size_t i = 0; i < x.size(); ++i) rows.push_back({x[i], 0.0, y[i]});
  return rows;
}

// The certified values of Misra1d (residual degrees of freedom 12).
namespace misra1d_certified {
inline constexpr double b1 = 4.3736970754E+02;
inline constexpr double sd_b1 = 3.6489174345E+00;
inline constexpr double b2 = 3.0227324449E-04;
inline constexpr double sd_b2 = 2.9334354479E-06;
inline constexpr double rss = 5.6419295283E-02;
inline constexpr double residual_sd = 6.8568272111E-02;
// In the program's parameters: Km = 1/b2 and, by the delta method, SE(Km) = SD(b2)/b2^2.
inline constexpr double km = 1.0 / b2;
inline constexpr double se_km = sd_b2 / (b2 * b2);
}  // namespace misra1d_certified

// Treloar's puromycin data, cells treated with puromycin (Bates and Watts, data set Puromycin).
inline std::vector<Observation> puromycin_treated() {
  constexpr std::array<double, 12> conc{0.02, 0.02, 0.06, 0.06, 0.11, 0.11,
                                        0.22, 0.22, 0.56, 0.56, 1.10, 1.10};
  constexpr std::array<double, 12> rate{76, 47, 97, 107, 123, 139, 159, 152, 191, 201, 207, 200};
  std::vector<Observation> rows;
  for (std::size_t i = 0; i < conc.size(); ++i) rows.push_back({conc[i], 0.0, rate[i]});
  return rows;
}

// The data set vmkmki of the nlstools package: duplicate velocities at every substrate and
// inhibitor level; the twelve rows with S = 0 are measured zeros and belong to the data.
inline std::vector<Observation> vmkmki() {
  constexpr std::array<double, 6> substrate{200, 100, 50, 25, 12.5, 0};
  constexpr std::array<double, 6> inhibitor{0, 6.25, 12.5, 25, 50, 100};
  // v[s][i] holds the two measurements at substrate s and inhibitor i.
  constexpr std::array<std::array<std::array<double, 2>, 6>, 6> v{{
      {{{18.1, 18.8}, {17.7, 18.1}, {16.4, 17.6}, {13.7, 15.5}, {11.0, 12.7}, {8.2, 7.7}}},
      {{{15.4, 17.6}, {15.6, 16.7}, {16.2, 15.7}, {12.8, 14.1}, {11.3, 11.3}, {7.6, 7.8}}},
      {{{14.7, 13.7}, {13.5, 13.4}, {12.7, 12.9}, {11.2, 10.9}, {9.9, 9.2}, {7.8, 7.9}}},
      {{{7.2, 10.4}, {7.8, 10.3}, {8.3, 10.8}, {9.5, 8.7}, {6.0, 7.8}, {5.5, 6.6}}},
      {{{5.9, 7.7}, {7.1, 7.7}, {6.7, 6.8}, {6.6, 6.9}, {5.6, 4.9}, {4.9, 5.5}}},
      {{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
  }};
  std::vector<Observation> rows;
  for (std::size_t s = 0; s < substrate.size(); ++s) {
    for (std::size_t i = 0; i < inhibitor.size(); ++i) {
      for (const double rate : v[s][i]) rows.push_back({substrate[s], inhibitor[i], rate});
    }
  }
  return rows;
}

// The example of the help screen: five inhibitor levels of seven substrate concentrations.
inline std::vector<Observation> help_screen_example() {
  constexpr std::array<double, 7> s{50, 100, 200, 250, 333, 500, 700};
  constexpr std::array<double, 5> inhibitor{0, 100, 200, 300, 400};
  constexpr std::array<std::array<double, 7>, 5> rates{{
      {0.032, 0.055, 0.080, 0.090, 0.102, 0.116, 0.130},
      {0.017, 0.028, 0.045, 0.050, 0.065, 0.072, 0.078},
      {0.010, 0.018, 0.030, 0.036, 0.041, 0.048, 0.052},
      {0.006, 0.012, 0.019, 0.023, 0.027, 0.030, 0.035},
      {0.004, 0.008, 0.012, 0.014, 0.015, 0.022, 0.024},
  }};
  std::vector<Observation> rows;
  for (std::size_t c = 0; c < inhibitor.size(); ++c) {
    for (std::size_t i = 0; i < s.size(); ++i) rows.push_back({s[i], inhibitor[c], rates[c][i]});
  }
  return rows;
}

}  // namespace rivo::validation
