// The peer the benchmarks compare with: GSL's multifit_nlinear (trust-region Levenberg-Marquardt,
// Jacobian by centred differences, tolerances 1e-8) fitting the six models, written as plain C++
// functions, to the same data. GSL has no bounds; the benchmark files' optimum lies inside them,
// so both fits reach the same optimum. The damping is Levenberg's (the identity): with GSL's
// default Moré scaling the mixed model's fit from the file's start values wanders off to
// Ki1 = -1.7e9 with ten times the sum of squares. Also a plain reader of the data files for the
// GSL program.
#pragma once

#include <gsl/gsl_blas.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

#include <cmath>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace peer {

struct Data {
  int model = 0;
  std::vector<double> start;
  std::vector<double> x1, x2, y;
};

struct Result {
  std::vector<double> p;
  double ssr = 0.0;
  std::size_t iterations = 0;
  std::size_t evaluations = 0;  // sweeps over the data (the Jacobian's included)
  int status = 0;               // GSL's status (0: converged)
};

inline std::size_t parameter_count(int model) { return model == 1 ? 2 : model == 6 ? 4 : 3; }

// The model value at one point (the equations of the catalogue).
inline double model_value(int model, const double* p, double x1, double x2) {
  switch (model) {
    case 1:
      return p[1] * x1 / (x1 + p[0]);
    case 2: {
      const double xn = std::pow(x1, p[2]);
      return p[1] * xn / (xn + std::pow(p[0], p[2]));
    }
    case 3:
      return p[1] * x1 / (p[0] * (1.0 + x2 / p[2]) + x1);
    case 4:
      return (p[1] * x1 / (1.0 + x2 / p[2])) / (x1 + p[0]);
    case 5:
      return p[1] * x1 / (p[0] + x1 * (1.0 + x2 / p[2]));
    default:
      return p[1] * x1 / (p[0] * (1.0 + x2 / p[2]) + x1 * (1.0 + x2 / p[3]));
  }
}

inline int residuals(const gsl_vector* x, void* params, gsl_vector* f) {
  const Data& d = *static_cast<const Data*>(params);
  const double* p = gsl_vector_const_ptr(x, 0);
  for (std::size_t i = 0; i < d.y.size(); ++i) {
    const double x2 = d.x2.empty() ? 0.0 : d.x2[i];
    gsl_vector_set(f, i, model_value(d.model, p, d.x1[i], x2) - d.y[i]);
  }
  return GSL_SUCCESS;
}

// One complete fit from the start values.
inline Result fit(const Data& d) {
  const std::size_t n = d.y.size();
  const std::size_t np = parameter_count(d.model);
  gsl_multifit_nlinear_parameters params = gsl_multifit_nlinear_default_parameters();
  params.trs = gsl_multifit_nlinear_trs_lm;
  params.scale = gsl_multifit_nlinear_scale_levenberg;
  params.fdtype = GSL_MULTIFIT_NLINEAR_CTRDIFF;
  gsl_multifit_nlinear_fdf fdf{};
  fdf.f = residuals;
  fdf.df = nullptr;  // centred differences
  fdf.fvv = nullptr;
  fdf.n = n;
  fdf.p = np;
  fdf.params = const_cast<Data*>(&d);
  gsl_multifit_nlinear_workspace* w =
      gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &params, n, np);
  gsl_vector_const_view x0 = gsl_vector_const_view_array(d.start.data(), np);
  gsl_multifit_nlinear_init(&x0.vector, &fdf, w);
  int info = 0;
  Result r;
  r.status = gsl_multifit_nlinear_driver(1000, 1e-8, 1e-8, 1e-8, nullptr, nullptr, &info, w);
  const gsl_vector* x = gsl_multifit_nlinear_position(w);
  for (std::size_t k = 0; k < np; ++k) r.p.push_back(gsl_vector_get(x, k));
  const gsl_vector* f = gsl_multifit_nlinear_residual(w);
  gsl_blas_ddot(f, f, &r.ssr);
  r.iterations = gsl_multifit_nlinear_niter(w);
  r.evaluations = fdf.nevalf;
  gsl_multifit_nlinear_free(w);
  return r;
}

// A data file read plainly: line 1 the model, line 2 the start values, lines 3 and 4 (bounds)
// skipped, then X1 [X2] Y per line up to an empty line or a note.
inline Data read_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  Data d;
  std::string line;
  std::getline(in, line);
  d.model = std::stoi(line);
  if (d.model < 1 || d.model > 6) throw std::runtime_error("bad model in " + path);
  std::getline(in, line);
  std::istringstream starts(line);
  d.start.resize(parameter_count(d.model));
  for (double& s : d.start) starts >> s;
  std::getline(in, line);
  std::getline(in, line);
  const bool two_x = d.model >= 3;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    double a = 0.0, b = 0.0, c = 0.0;
    if (!(row >> a >> b)) break;
    if (two_x) {
      if (!(row >> c)) break;
      d.x2.push_back(b);
      d.y.push_back(c);
    } else {
      d.y.push_back(b);
    }
    d.x1.push_back(a);
  }
  return d;
}

}  // namespace peer
