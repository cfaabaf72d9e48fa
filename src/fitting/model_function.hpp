// The model value of one data point: the prepared equation, evaluated through a cached parser that
// is rebuilt only when the caller asks (iflag = 1). One instance serves a whole run.
#pragma once

#include <memory>
#include <ostream>
#include <span>
#include <string>

namespace rivo {

class ModelFunctionState;  // the cached parser and its texts

class ModelFunction {
 public:
  // Parser warning and failure lines go to `out`.
  explicit ModelFunction(std::ostream& out);
  ~ModelFunction();
  ModelFunction(const ModelFunction&) = delete;
  ModelFunction& operator=(const ModelFunction&) = delete;
  ModelFunction(ModelFunction&&) noexcept;
  ModelFunction& operator=(ModelFunction&&) noexcept;

  // iflag = 1 rebuilds the parser from `eqn` (names P1..P8, X1..X3, C1..C3 substituted by the
  // parser's letters) before evaluating; any other value evaluates the cached parser. `vars`
  // holds np + nx + nc values (parameters, X values, constants). On return `eqn` holds the text
  // of the last rebuild.
  double func(int iflag, int nc, int np, int nx, std::string& eqn, std::span<const double> vars);

 private:
  std::ostream* out_;
  std::unique_ptr<ModelFunctionState> state_;
};

}  // namespace rivo
