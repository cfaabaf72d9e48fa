// The column form of a postfix program: the same operations run over a block of points at a time
// (columns of X values and of intermediate results), so the interpretation is paid once per
// operation and block instead of once per point. Operations that read no varying value run once
// per sweep, an operation repeated with the same operands runs once, and an operation whose
// result is never used does not run. Every point still sees exactly the IEEE operations of the
// register form in the same order, so every value is the same bit for bit. It exists only for
// programs with a register form (no empty pop, no unreadable number text): those cannot warn or
// stop, so evaluating the points in another grouping cannot be observed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "feq_parser/postfix_program.hpp"

namespace rivo {

// Points per block: the intermediate columns of a block stay in the first-level cache.
inline constexpr std::size_t column_block = 256;

class ColumnProgram {
 public:
  // The column form of `program` for the value indices set in `varying` (bit v: value v differs
  // from point to point); nothing when the program has no register form or reads a value index
  // beyond 63.
  [[nodiscard]] static std::optional<ColumnProgram> compile(const PostfixProgram& program,
                                                            std::uint64_t varying);

  // The value at each of the `out.size()` points: value v is columns[v][i] at point i when v is
  // varying, vals[v] otherwise. `vals` and `columns` must cover every index the program reads
  // (std::invalid_argument otherwise).
  void evaluate(std::span<const double> vals, std::span<const double* const> columns,
                std::span<double> out);

  // As evaluate, and returns the sum of (y[i] - out[i])^2 over the points: one running sum from 0
  // in point order, added as each block's values come out (for an arithmetic result within the
  // same loop, where the additions' latency hides the operation's).
  [[nodiscard]] double evaluate_squares(std::span<const double> vals,
                                        std::span<const double* const> columns,
                                        std::span<const double> y, std::span<double> out);

  // `take(k, first, fplus, fminus)` receives the values of points first, first + 1, ...
  using PerturbedBlock =
      std::function<void(std::size_t k, std::size_t first, std::span<const double> fplus,
                         std::span<const double> fminus)>;
  // Central differences, block by block: for each entry k of `indices` (values that do not vary),
  // the values at all points with value indices[k] replaced by plus[k] and by minus[k]. Only the
  // operations that read that value run again; the others run once per block, at `vals`.
  void evaluate_perturbed(std::span<const double> vals, std::span<const double* const> columns,
                          std::size_t points, std::span<const std::size_t> indices,
                          std::span<const double> plus, std::span<const double> minus,
                          const PerturbedBlock& take);

  // Value indices the result depends on (bit v for value v).
  [[nodiscard]] std::uint64_t reads() const;

  // One constant, value or operation of the program.
  struct Node {
    enum class Kind : std::uint8_t { constant, value, operation };
    Kind kind = Kind::constant;
    FrameInstruction::Op op = FrameInstruction::Op::add;
    FunctionCode function = FunctionCode::none;
    std::uint16_t a = 0, b = 0;  // the operand nodes of an operation; the index of a value
    double constant = 0.0;
    std::uint64_t deps = 0;  // value indices read, directly or through the operands
    bool varying = false;    // depends on a varying value
    std::uint16_t slot = 0;  // block column of a varying operation
    // out[i] = a op b over n points; a scalar operand (pointer null) is the same at every point.
    void (*kernel)(const double* a, double as, const double* b, double bs, double* out,
                   std::size_t n, FunctionCode function) = nullptr;
    // The same, also adding (y[i] - out[i])^2 to `sum` point by point; returns the sum. Only
    // for the arithmetic operations.
    double (*sum_kernel)(const double* a, double as, const double* b, double bs, double* out,
                         std::size_t n, const double* y, double sum) = nullptr;
  };

 private:
  ColumnProgram() = default;
  void check_inputs(std::span<const double> vals, std::span<const double* const> columns) const;
  void set_scalars(std::span<const double> vals, std::span<double> scalars) const;
  void perturb_scalars(std::span<double> scalars, std::size_t index, double value) const;
  // Runs the varying operations whose dependencies meet `only` over points first ... first + n - 1
  // into `slots` (the result's operation into `result` unless that is null); operands outside
  // `only` come from `base_scalars` and `base_slots`.
  void run_block(std::span<const double> scalars, std::span<const double> base_scalars,
                 std::span<const double* const> columns, std::size_t first, std::size_t n,
                 std::uint64_t only, double* slots, const double* base_slots, double* result,
                 const double* y = nullptr, double* sum = nullptr) const;
  // The result column of a block run (or the scalar result spread over the block).
  void copy_result(std::span<const double> scalars, std::span<const double* const> columns,
                   std::size_t first, std::size_t n, const double* slots, double* out) const;

  std::vector<Node> nodes_;
  std::vector<double> constants_;           // the scalars with every constant node filled
  std::vector<std::uint16_t> scalar_ops_;   // nodes computed once per sweep, in order
  std::vector<std::uint16_t> varying_ops_;  // nodes computed per block, in order
  std::uint16_t result_ = 0;
  std::size_t slot_count_ = 0;
  // Scratch of a sweep: the scalars, the block columns and their perturbed copies.
  std::vector<double> scalars_, perturbed_scalars_, slots_, perturbed_slots_;
};

}  // namespace rivo
