// Fused sweeps of the column form: for a block program of one of the shapes listed here, one
// loop runs the whole program on two points at a time with its intermediate values in registers,
// and carries the sum of squares along in the same loop. A sweep's running sum is a chain of
// dependent additions; in one loop with the sum the other operations overlap its latency, while
// one pass per operation pays for each pass beside it. Each step is the column form's operation
// on the same operands in the same order, so every value is the same bit for bit; a program of
// any other shape runs the column form's passes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "feq_parser/functions.hpp"
#include "feq_parser/postfix_program.hpp"

namespace rivo::fused {

using Op = FrameInstruction::Op;

// Where a step's operand comes from: a value that does not vary (one for all points), a varying
// value's column, a table of an operation's results per distinct value chosen by each point's
// index, or the result of an earlier step.
enum class From : std::uint8_t { scalar, column, table, step };

// Leaves of each kind are numbered in the order the steps first read them (operand a before b).
struct Operand {
  From from = From::scalar;
  std::uint8_t index = 0;
  friend constexpr bool operator==(const Operand&, const Operand&) = default;
};

// One step per point: a op b (b unused by negate and the functions), or, for a gather, the table
// operand a itself.
struct Step {
  Op op = Op::add;
  FunctionCode function = FunctionCode::none;
  bool gather = false;
  Operand a, b;
  friend constexpr bool operator==(const Step&, const Step&) = default;
};

inline constexpr std::size_t max_steps = 12;
inline constexpr std::size_t max_leaves = 8;

// A block program in that numbering: its steps in order, the last one the result.
struct Shape {
  std::size_t count = 0;
  std::array<Step, max_steps> steps{};
  friend constexpr bool operator==(const Shape&, const Shape&) = default;
};

// The leaves of one evaluation: scalars, whole columns, and the tables with the points' indices.
struct Leaves {
  std::array<double, max_leaves> scalars{};
  std::array<const double*, max_leaves> columns{};
  std::array<const double*, max_leaves> tables{};
  std::array<const std::uint8_t*, max_leaves> index{};
};

struct Kernels {
  // out[j] = the value at point first + j, j < n.
  void (*values)(const Leaves& in, std::size_t first, std::size_t n, double* out);
  // The values of points 0 ... n - 1 into out, returning the sum of (y[i] - out[i])^2 from 0 in
  // point order.
  double (*squares)(const Leaves& in, std::size_t n, const double* y, double* out);
  // Two evaluations side by side: points first ... first + n - 1 at `plus` and at `minus`.
  void (*pair)(const Leaves& plus, const Leaves& minus, std::size_t first, std::size_t n,
               double* fplus, double* fminus);
};

// A block program matched with one of the fused shapes: its kernels, and for each kind of leaf
// (scalar, column, table) the shape's number of the program's leaf j.
struct Match {
  const Kernels* kernels = nullptr;
  std::array<std::array<std::uint8_t, max_leaves>, 3> leaf{};
};

// The fused shape of `shape`, or no kernels when it has none. The two operands of an addition or
// a multiplication match in either order (IEEE + and * commute bit for bit, and every NaN is the
// same NaN to the program), so P1+X1 is fused as X1+P1 is.
[[nodiscard]] Match find(const Shape& shape);

}  // namespace rivo::fused
