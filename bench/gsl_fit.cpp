// The GSL program of the whole-process comparison: fits each data file named on the command line
// with GSL's multifit_nlinear and prints one line per file (parameters, sum of squares, GSL's
// iteration count and status), the least a peer program does with a fit.
#include <gsl/gsl_errno.h>

#include <cstdio>
#include <exception>

#include "gsl_peer.hpp"

int main(int argc, char** argv) {
  gsl_set_error_handler_off();  // a failed fit is reported by its status, not an abort
  int status = 0;
  for (int a = 1; a < argc; ++a) {
    try {
      const peer::Result r = peer::fit(peer::read_file(argv[a]));
      std::printf("%s:", argv[a]);
      for (const double p : r.p) std::printf(" %.6E", p);
      std::printf("  SSR %.5E  iterations %zu  status %d\n", r.ssr, r.iterations, r.status);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "gsl_fit: %s\n", e.what());
      status = 1;
    }
  }
  return status;
}
