// The column form of a postfix program: the same operations run over a block of points at a time
// (columns of X values and of intermediate results), so the interpretation is paid once per
// operation and block instead of once per point. Operations that read no varying value run once
// per sweep, an operation repeated with the same operands runs once, and an operation whose
// result is never used does not run. An operation that reads one varying column with few distinct
// values (an inhibitor's levels) and otherwise only values that do not vary runs once per distinct
// value, and each point takes its result from that table: the same operation on the same bits.
// Every point still sees exactly the IEEE operations of the register form in the same order, so
// every value is the same bit for bit. It exists only for programs with a register form (no empty
// pop, no unreadable number text): those cannot warn or stop, so evaluating the points in another
// grouping cannot be observed. A block program of a shape fused_program.hpp lists runs as one
// loop over all points instead of one pass per operation and block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "feq_parser/fused_program.hpp"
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

  // Tables are made from a copy of the columns' values, and each evaluation compares its columns
  // with that copy (a column with too many distinct values for tables only when it moved).
  // fix_columns(true) tells that from the next evaluation on, the columns at the addresses that
  // evaluation is given keep their values until fix_columns(false): only that evaluation
  // compares. Either call makes the next evaluation compare every column.
  void fix_columns(bool fixed);

  // Value indices whose columns the last evaluation took through a table of their distinct
  // values (bit v for value v).
  [[nodiscard]] std::uint64_t tabled() const { return plan_mask_; }

  // True when the present plan's block program is one of the fused shapes: the sweeps then run
  // it in one loop over all points (see fused_program.hpp).
  [[nodiscard]] bool fused() const { return fused_ != nullptr; }

  // Where a kernel's operand comes from: one value for all points, a column of the points (or of
  // distinct values, for a tabled operation), or a table entry chosen by each point's index.
  enum class Kind : std::uint8_t { scalar, column, table };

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
    // Under the present plan: computed once per distinct value of one column (`key`), into
    // tables at `table`; per-point operations read it through the point's index, and a tabled
    // result is gathered into its block column.
    bool tabled = false;
    std::uint8_t key = 0;
    std::uint32_t table = 0;
    std::uint16_t slot = 0;  // block column of a varying operation
    // out[i] = a op b over n points, each operand of the kind the plan chose: the scalar as or
    // bs, the column a[i] or b[i], or the table a[ai[i]] or b[bi[i]].
    void (*kernel)(const double* a, double as, const std::uint8_t* ai, const double* b, double bs,
                   const std::uint8_t* bi, double* out, std::size_t n,
                   FunctionCode function) = nullptr;
    // The same, also adding (y[i] - out[i])^2 to `sum` point by point; returns the sum. Only
    // for an arithmetic result.
    double (*sum_kernel)(const double* a, double as, const std::uint8_t* ai, const double* b,
                         double bs, const std::uint8_t* bi, double* out, std::size_t n,
                         const double* y, double sum) = nullptr;
  };

 private:
  // A per-block step: an operation run over the block's points, or a tabled node gathered.
  struct Step {
    std::uint16_t node = 0;
    bool gather = false;
  };
  // The distinct values of one varying column (told apart by their bits, so 0.0 and -0.0, and
  // NaNs of other bits, are distinct) and each point's index among them, for the column's values
  // in `copy`.
  struct ColumnKey {
    std::uint16_t value = 0;         // the value index of the column
    const double* source = nullptr;  // the column of the last evaluation
    bool checked = false;            // compared with the copy while the columns are fixed
    std::vector<double> copy, distinct;
    std::vector<std::uint8_t> index;
    bool tabled = false;  // few enough distinct values for tables
  };

  ColumnProgram() = default;
  void check_inputs(std::span<const double> vals, std::span<const double* const> columns) const;
  // The keys for these columns over `points` points and the plan that goes with them.
  void prepare(std::span<const double* const> columns, std::size_t points);
  void make_plan(std::uint64_t mask);
  // The scalars at `vals` into scalars_ (which holds the constants from the compilation on).
  void set_scalars(std::span<const double> vals);
  void perturb_scalars(std::span<double> scalars, std::size_t index, double value) const;
  // The tabled operations whose dependencies meet `only`, at `scalars`, into `tables`.
  void fill_tables(std::span<const double> scalars, double* tables, std::uint64_t only) const;
  // Runs the block steps whose dependencies meet `only` (and are marked in `need`, when given)
  // over points first ... first + n - 1 into `slots` (the result's step into `result` unless that
  // is null); operands outside `only` come from `base_scalars` and `base_slots`.
  void run_block(std::span<const double> scalars, std::span<const double> base_scalars,
                 const double* tables, const double* base_tables,
                 std::span<const double* const> columns, std::size_t first, std::size_t n,
                 std::uint64_t only, double* slots, const double* base_slots, double* result,
                 const double* y = nullptr, double* sum = nullptr,
                 const std::vector<char>* need = nullptr) const;
  // The result column of a block run (or the scalar result spread over the block).
  void copy_result(std::span<const double> scalars, std::span<const double* const> columns,
                   std::size_t first, std::size_t n, const double* slots, double* out) const;
  [[nodiscard]] bool result_direct() const;
  // The block program of the present plan in the fused numbering, and the nodes behind its
  // leaves; the fused kernels when it is one of their shapes.
  void find_fused();
  // The leaves the shape reads into `in` (filled once, so only those are written).
  void bind(fused::Leaves& in, std::span<const double> scalars, const double* tables,
            std::span<const double* const> columns) const;

  std::vector<Node> nodes_;
  std::vector<bool> used_;
  std::uint64_t varying_ = 0;
  bool fixed_ = false;
  std::vector<std::uint16_t> scalar_ops_;        // nodes computed once per sweep, in order
  std::vector<std::uint16_t> table_ops_;         // nodes computed once per distinct value, in order
  std::vector<Step> steps_;                      // per block, in order
  std::vector<ColumnKey> keys_;                  // columns that tabled operations may read
  std::uint64_t plan_mask_ = ~std::uint64_t{0};  // the tabled columns of the present plan
  std::size_t table_size_ = 0;
  std::uint16_t result_ = 0;
  std::size_t slot_count_ = 0;
  // Scratch of a sweep: the scalars, the tables, the block columns and their perturbed copies.
  std::vector<double> scalars_, perturbed_scalars_, tables_, perturbed_tables_, slots_,
      perturbed_slots_;
  std::vector<char> base_need_;
  // The fused kernels of the present plan (null: the blocked passes), and the node behind each
  // scalar and table leaf and the value index behind each column leaf.
  const fused::Kernels* fused_ = nullptr;
  std::array<std::uint16_t, fused::max_leaves> fused_scalars_{}, fused_columns_{}, fused_tables_{};
  std::array<std::size_t, 3> fused_counts_{};  // of scalar, column and table leaves
  fused::Leaves leaves_;
  std::vector<fused::Leaves> perturbed_leaves_;
};

}  // namespace rivo
