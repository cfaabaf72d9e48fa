// The NIST StRD nonlinear regression problems (tests/data/nist, public domain): each file read for
// its data, its two starts and its certified values, with its model written as an equation of
// the program's own, and the number of certified digits a fitted figure matches.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace rivo::testing {

struct NistModel {
  std::string_view name;  // the file's name without ".dat"
  std::string_view equation;
  bool log_y = false;  // the model is of log(y) (Nelson)
};

// The models as the files state them, in the parser's terms (b1 ... = P1 ...; x = X1).
inline constexpr std::array<NistModel, 27> nist_models{{
    {"Bennett5", "Y = P1*(P2 + X1)^(-1/P3)"},
    {"BoxBOD", "Y = P1*(1 - EXP(-P2*X1))"},
    {"Chwirut1", "Y = EXP(-P1*X1)/(P2 + P3*X1)"},
    {"Chwirut2", "Y = EXP(-P1*X1)/(P2 + P3*X1)"},
    {"DanWood", "Y = P1*X1^P2"},
    {"ENSO",
     "Y = P1 + P2*COS(2*3.14159265358979324*X1/12) + P3*SIN(2*3.14159265358979324*X1/12)"
     " + P5*COS(2*3.14159265358979324*X1/P4) + P6*SIN(2*3.14159265358979324*X1/P4)"
     " + P8*COS(2*3.14159265358979324*X1/P7) + P9*SIN(2*3.14159265358979324*X1/P7)"},
    {"Eckerle4", "Y = (P1/P2)*EXP(-0.5*((X1 - P3)/P2)^2)"},
    {"Gauss1", "Y = P1*EXP(-P2*X1) + P3*EXP(-(X1 - P4)^2/P5^2) + P6*EXP(-(X1 - P7)^2/P8^2)"},
    {"Gauss2", "Y = P1*EXP(-P2*X1) + P3*EXP(-(X1 - P4)^2/P5^2) + P6*EXP(-(X1 - P7)^2/P8^2)"},
    {"Gauss3", "Y = P1*EXP(-P2*X1) + P3*EXP(-(X1 - P4)^2/P5^2) + P6*EXP(-(X1 - P7)^2/P8^2)"},
    {"Hahn1", "Y = (P1 + P2*X1 + P3*X1^2 + P4*X1^3)/(1 + P5*X1 + P6*X1^2 + P7*X1^3)"},
    {"Kirby2", "Y = (P1 + P2*X1 + P3*X1^2)/(1 + P4*X1 + P5*X1^2)"},
    {"Lanczos1", "Y = P1*EXP(-P2*X1) + P3*EXP(-P4*X1) + P5*EXP(-P6*X1)"},
    {"Lanczos2", "Y = P1*EXP(-P2*X1) + P3*EXP(-P4*X1) + P5*EXP(-P6*X1)"},
    {"Lanczos3", "Y = P1*EXP(-P2*X1) + P3*EXP(-P4*X1) + P5*EXP(-P6*X1)"},
    {"MGH09", "Y = P1*(X1^2 + X1*P2)/(X1^2 + X1*P3 + P4)"},
    {"MGH10", "Y = P1*EXP(P2/(X1 + P3))"},
    {"MGH17", "Y = P1 + P2*EXP(-X1*P4) + P3*EXP(-X1*P5)"},
    {"Misra1a", "Y = P1*(1 - EXP(-P2*X1))"},
    {"Misra1b", "Y = P1*(1 - (1 + P2*X1/2)^(-2))"},
    {"Misra1c", "Y = P1*(1 - (1 + 2*P2*X1)^(-0.5))"},
    {"Misra1d", "Y = P1*P2*X1*((1 + P2*X1)^(-1))"},
    {"Nelson", "Y = P1 - P2*X1*EXP(-P3*X2)", true},
    {"Rat42", "Y = P1/(1 + EXP(P2 - P3*X1))"},
    {"Rat43", "Y = P1/((1 + EXP(P2 - P3*X1))^(1/P4))"},
    {"Roszman1", "Y = P1 - P2*X1 - ATAN(P3/(X1 - P4))/3.14159265358979324"},
    {"Thurber", "Y = (P1 + P2*X1 + P3*X1^2 + P4*X1^3)/(1 + P5*X1 + P6*X1^2 + P7*X1^3)"},
}};

struct NistProblem {
  std::vector<double> y, x1, x2;  // x2 empty for one predictor; y as the model takes it
  std::array<std::vector<double>, 2> starts;
  std::vector<double> certified, certified_se;
  double certified_ssr = 0.0;
};

// The file's starts, certified values and data block. Its parameter lines read
// "b1 = start1 start2 value sd"; the data follow the line "Data: y x ...".
inline NistProblem read_nist(const std::string& path, bool log_y) {
  std::ifstream in(path);
  NistProblem p;
  std::string line;
  bool data = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (data) {
      std::vector<double> v;
      double d = 0.0;
      std::istringstream numbers(line);
      while (numbers >> d) v.push_back(d);
      if (v.size() < 2) continue;
      p.y.push_back(log_y ? std::log(v[0]) : v[0]);
      p.x1.push_back(v[1]);
      if (v.size() > 2) p.x2.push_back(v[2]);
    } else if (first.size() >= 2 && first[0] == 'b' && line.find('=') != std::string::npos &&
               std::isdigit(static_cast<unsigned char>(first[1])) != 0) {
      std::string eq;
      double s1 = 0.0, s2 = 0.0, value = 0.0, sd = 0.0;
      if (words >> eq >> s1 >> s2 >> value >> sd) {
        p.starts[0].push_back(s1);
        p.starts[1].push_back(s2);
        p.certified.push_back(value);
        p.certified_se.push_back(sd);
      }
    } else if (line.find("Residual Sum of Squares:") != std::string::npos) {
      p.certified_ssr = std::stod(line.substr(line.find(':') + 1));
    } else if (first == "Data:" && line.find(" y ") != std::string::npos &&
               line.find("Variable") == std::string::npos &&
               line.find("Response") == std::string::npos) {
      data = true;
    }
  }
  return p;
}

// The number of certified digits a figure matches (the log relative error), 0 for none and at
// most 11, which is as far as the certified values go.
[[nodiscard]] inline double matching_digits(double value, double certified) {
  if (!std::isfinite(value)) return 0.0;
  const double diff = std::abs(value - certified);
  if (diff == 0.0) return 11.0;
  const double lre = certified != 0.0 ? -std::log10(diff / std::abs(certified)) : -std::log10(diff);
  return std::clamp(lre, 0.0, 11.0);
}

// The bounds the fits take: wide around the starts, on both sides of zero, so that only a wild
// step meets them.
[[nodiscard]] inline double nist_bound(const NistProblem& p, std::size_t j) {
  return 1000.0 * std::max({std::abs(p.starts[0][j]), std::abs(p.starts[1][j]), 1.0});
}

}  // namespace rivo::testing
