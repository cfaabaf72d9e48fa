// Student's t quantiles for the tests, independent of the program's incomplete beta function:
// P(|T| <= t) in the closed forms of Abramowitz and Stegun 26.7.3 (odd dof) and 26.7.4 (even
// dof), finite sums in theta = atan(t / sqrt(dof)), inverted by bisection to the last bit.
#pragma once

#include <cmath>
#include <numbers>

namespace rivo::testing {

// A(t | dof) = P(-t <= T <= t).
[[nodiscard]] inline double student_central(double t, int dof) {
  const double theta = std::atan(t / std::sqrt(static_cast<double>(dof)));
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  if (dof % 2 == 0) {
    // sin(theta) (1 + 1/2 cos^2 + 1*3/(2*4) cos^4 + ... + 1*3..(dof-3)/(2*4..(dof-2)) cos^(dof-2))
    double term = 1.0;
    double sum = 1.0;
    for (int k = 2; k <= dof - 2; k += 2) {
      term *= static_cast<double>(k - 1) / static_cast<double>(k) * c * c;
      sum += term;
    }
    return s * sum;
  }
  // 2/pi (theta + sin(theta) (cos + 2/3 cos^3 + ... + 2*4..(dof-3)/(1*3..(dof-2)) cos^(dof-2)))
  double sum = 0.0;
  if (dof > 1) {
    double term = c;
    sum = c;
    for (int k = 3; k <= dof - 2; k += 2) {
      term *= static_cast<double>(k - 1) / static_cast<double>(k) * c * c;
      sum += term;
    }
  }
  return 2.0 / std::numbers::pi * (theta + s * sum);
}

// The t with P(|T| <= t) = central (0 < central < 1).
[[nodiscard]] inline double student_quantile(double central, int dof) {
  double low = 0.0;
  double high = 1.0;
  while (student_central(high, dof) < central) high *= 2.0;
  for (int i = 0; i < 2000; ++i) {
    const double mid = low + 0.5 * (high - low);
    if (mid <= low || mid >= high) break;
    (student_central(mid, dof) < central ? low : high) = mid;
  }
  return 0.5 * (low + high);
}

// F(0.95; 1, dof) = t(0.975; dof)^2.
[[nodiscard]] inline double f95_one(int dof) {
  const double t = student_quantile(0.95, dof);
  return t * t;
}

}  // namespace rivo::testing
