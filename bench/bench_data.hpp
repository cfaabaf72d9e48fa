// The benchmarks' data sets, taken in as the program takes them: the import, the hand-over and
// the fit set-up (sort by X1, the prepared equation, the first parser build), their lines
// discarded. RIVO_BENCH_DATA_DIR is the bench/data folder.
#pragma once

#include <stdexcept>
#include <string>

#include "data_input/data_import.hpp"
#include "driver/fit_setup.hpp"
#include "fitting/model_function.hpp"
#include "util/null_stream.hpp"
#include "util/text.hpp"

namespace rivo::bench {

[[nodiscard]] inline FitProblem load(const std::string& name) {
  NullStream out;
  const ImportResult data = data_import(out, padded(name, 200), RIVO_BENCH_DATA_DIR);
  if (data.status != ImportStatus::imported) throw std::runtime_error("cannot import " + name);
  ModelFunction model(out);
  return set_up_fit(out, data, model);
}

}  // namespace rivo::bench
