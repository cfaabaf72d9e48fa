// The column form: the postfix steps turned into a graph of nodes (equal operations merged,
// unused ones dropped), split into the operations done once per sweep and those done per block,
// and the block kernels. The arithmetic kernels use two-lane vectors (baseline SSE2): a lane
// performs the same IEEE operation as the scalar code, so the grouping changes no bit. pow and the
// functions stay scalar library calls, one per point.
#include "feq_parser/column_program.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "feq_parser/square_sum.hpp"
#include "util/lanes.hpp"

namespace rivo {

namespace {

using Op = FrameInstruction::Op;
using Node = ColumnProgram::Node;
using Kernel = decltype(Node::kernel);

using Kind = ColumnProgram::Kind;

// Operand x at point i: its scalar, its column x[i], or its table x[index[i]].
template <Kind k>
[[nodiscard]] double one(const double* x, double s, const std::uint8_t* index, std::size_t i) {
  if constexpr (k == Kind::scalar) return s;
  if constexpr (k == Kind::column) return x[i];
  if constexpr (k == Kind::table) return x[index[i]];
}

// The same for points i and i + 1.
template <Kind k>
[[nodiscard]] Lanes two(const double* x, double s, const std::uint8_t* index, std::size_t i) {
  if constexpr (k == Kind::scalar) return Lanes{s, s};
  if constexpr (k == Kind::column) return load_lanes(x + i);
  if constexpr (k == Kind::table) return Lanes{x[index[i]], x[index[i + 1]]};
}

// out[i] = a op b at points 0 ... n - 1; two points at a time where the operation is arithmetic.
template <Op op, Kind ka, Kind kb>
void kernel(const double* a, double as, const std::uint8_t* ai, const double* b, double bs,
            const std::uint8_t* bi, double* out, std::size_t n, FunctionCode function) {
  std::size_t i = 0;
  if constexpr (op != Op::power && op != Op::function) {
    for (; i + 2 <= n; i += 2) {
      store_lanes(out + i, operate<op>(two<ka>(a, as, ai, i), two<kb>(b, bs, bi, i), function));
    }
  }
  for (; i < n; ++i) out[i] = operate<op>(one<ka>(a, as, ai, i), one<kb>(b, bs, bi, i), function);
}

using SumKernel = decltype(Node::sum_kernel);

// The arithmetic kernel with the sum of squares of y - out carried along, one point at a time.
template <Op op, Kind ka, Kind kb>
double sum_kernel(const double* a, double as, const std::uint8_t* ai, const double* b, double bs,
                  const std::uint8_t* bi, double* out, std::size_t n, const double* y, double sum) {
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const Lanes f = operate<op>(two<ka>(a, as, ai, i), two<kb>(b, bs, bi, i), FunctionCode::none);
    store_lanes(out + i, f);
    sum = add_squares(sum, load_lanes(y + i), f);
  }
  for (; i < n; ++i) {
    out[i] = operate<op>(one<ka>(a, as, ai, i), one<kb>(b, bs, bi, i), FunctionCode::none);
    sum = add_square(sum, y[i], out[i]);
  }
  return sum;
}

// The kernels for each pair of operand kinds that occurs: a varying operation has at least one
// varying operand, and one that reads a table and otherwise only scalars is itself tabled.
template <template <Op, Kind, Kind> class Pick, Op op>
[[nodiscard]] auto pick_kinds(Kind ka, Kind kb) {
  using S = decltype(Pick<op, Kind::column, Kind::column>::value);
  constexpr Kind sc = Kind::scalar, co = Kind::column, ta = Kind::table;
  if (ka == sc && kb == co) return S{Pick<op, sc, co>::value};
  if (ka == co && kb == sc) return S{Pick<op, co, sc>::value};
  if (ka == co && kb == co) return S{Pick<op, co, co>::value};
  if (ka == ta && kb == co) return S{Pick<op, ta, co>::value};
  if (ka == co && kb == ta) return S{Pick<op, co, ta>::value};
  if (ka == ta && kb == ta) return S{Pick<op, ta, ta>::value};
  throw std::logic_error("ColumnProgram: no kernel for these operands");
}

template <Op op, Kind ka, Kind kb>
struct PickKernel {
  static constexpr Kernel value = kernel<op, ka, kb>;
};

// Only an arithmetic result carries the sum along: a library call's own instructions leave the
// additions nothing to overlap.
template <Op op, Kind ka, Kind kb>
struct PickSumKernel {
  static constexpr SumKernel pick() {
    if constexpr (op == Op::power || op == Op::function) {
      return nullptr;
    } else {
      return sum_kernel<op, ka, kb>;
    }
  }
  static constexpr SumKernel value = pick();
};

// The kernel of `Pick` (PickKernel or PickSumKernel) for an operation and its operands' kinds.
template <template <Op, Kind, Kind> class Pick>
[[nodiscard]] auto kernel_for(Op op, Kind ka, Kind kb) {
  switch (op) {
    case Op::add:
      return pick_kinds<Pick, Op::add>(ka, kb);
    case Op::subtract:
      return pick_kinds<Pick, Op::subtract>(ka, kb);
    case Op::multiply:
      return pick_kinds<Pick, Op::multiply>(ka, kb);
    case Op::divide:
      return pick_kinds<Pick, Op::divide>(ka, kb);
    case Op::power:
      return pick_kinds<Pick, Op::power>(ka, kb);
    case Op::negate:
      return pick_kinds<Pick, Op::negate>(ka, Kind::scalar);
    case Op::function:
      return pick_kinds<Pick, Op::function>(ka, Kind::scalar);
  }
  return decltype(pick_kinds<Pick, Op::add>(ka, kb)){};
}

// The scalar of one operation, as the register form computes it.
[[nodiscard]] double compute(const Node& node, double x, double y) {
  return operate(node.op, node.function, x, y);
}

[[nodiscard]] bool unary(Op op) { return op == Op::negate || op == Op::function; }

// Builds the node graph; an equal node (same bits of a constant, same value, same operation on
// the same operands) is reused, so a repeated subexpression is one node.
class GraphBuilder {
 public:
  explicit GraphBuilder(std::uint64_t varying) : varying_(varying) {}

  std::uint16_t constant(double value) {
    for (std::size_t k = 0; k < nodes_.size(); ++k) {
      const Node& n = nodes_[k];
      if (n.kind == Node::Kind::constant && std::memcmp(&n.constant, &value, sizeof value) == 0) {
        return static_cast<std::uint16_t>(k);
      }
    }
    Node n;
    n.constant = value;
    return add(n);
  }

  std::uint16_t value(std::uint32_t index) {
    for (std::size_t k = 0; k < nodes_.size(); ++k) {
      const Node& n = nodes_[k];
      if (n.kind == Node::Kind::value && n.a == index) return static_cast<std::uint16_t>(k);
    }
    Node n;
    n.kind = Node::Kind::value;
    n.a = static_cast<std::uint16_t>(index);
    n.deps = std::uint64_t{1} << index;
    n.varying = (varying_ & n.deps) != 0;
    return add(n);
  }

  std::uint16_t operation(Op op, FunctionCode function, std::uint16_t a, std::uint16_t b) {
    for (std::size_t k = 0; k < nodes_.size(); ++k) {
      const Node& n = nodes_[k];
      if (n.kind == Node::Kind::operation && n.op == op && n.function == function && n.a == a &&
          n.b == b) {
        return static_cast<std::uint16_t>(k);
      }
    }
    Node n;
    n.kind = Node::Kind::operation;
    n.op = op;
    n.function = function;
    n.a = a;
    n.b = b;
    n.deps = nodes_[a].deps | nodes_[b].deps;
    n.varying = nodes_[a].varying || nodes_[b].varying;
    return add(n);
  }

  std::vector<Node> take() { return std::move(nodes_); }

 private:
  std::uint16_t add(const Node& n) {
    nodes_.push_back(n);
    return static_cast<std::uint16_t>(nodes_.size() - 1);
  }

  std::uint64_t varying_;
  std::vector<Node> nodes_;
};

}  // namespace

std::optional<ColumnProgram> ColumnProgram::compile(const PostfixProgram& program,
                                                    std::uint64_t varying) {
  if (!program.has_register_form) return std::nullopt;
  GraphBuilder graph(varying);
  // The number stack of the register form, holding nodes; its checks passed when that form was
  // built, so no pop here meets an empty stack.
  std::vector<std::uint16_t> stack;
  const auto pop = [&] {
    const std::uint16_t top = stack.back();
    stack.pop_back();
    return top;
  };
  for (const PostfixStep& step : program.steps) {
    const std::optional<StackEffect> effect = stack_effect(step);
    if (!effect) return std::nullopt;
    switch (effect->push) {
      case StackEffect::Push::constant:
        for (int k = 0; k < effect->pops; ++k) pop();
        stack.push_back(graph.constant(effect->constant));
        break;
      case StackEffect::Push::value:
        if (effect->index > 63) return std::nullopt;
        stack.push_back(graph.value(effect->index));
        break;
      case StackEffect::Push::operation: {
        const std::uint16_t b = pop();
        // A unary operation reads its one operand as both.
        const std::uint16_t a = effect->pops == 2 ? pop() : b;
        stack.push_back(graph.operation(effect->op, effect->function, a, b));
        break;
      }
      case StackEffect::Push::nothing:
        break;
    }
  }
  if (stack.empty()) return std::nullopt;

  ColumnProgram column;
  column.nodes_ = graph.take();
  column.result_ = stack.back();
  column.varying_ = varying;
  std::vector<Node>& nodes = column.nodes_;

  // Only what the result needs runs (operands always come before their operation).
  std::vector<bool>& used = column.used_;
  used.assign(nodes.size(), false);
  used[column.result_] = true;
  for (std::size_t k = nodes.size(); k-- > 0;) {
    if (!used[k] || nodes[k].kind != Node::Kind::operation) continue;
    used[nodes[k].a] = true;
    used[nodes[k].b] = true;
  }
  // The constants stay in place in the scalars from here on.
  column.scalars_.assign(nodes.size(), 0.0);
  std::uint64_t keyed = 0;  // columns read alone (with values that do not vary) by an operation
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    Node& n = nodes[k];
    if (n.kind == Node::Kind::constant) column.scalars_[k] = n.constant;
    if (!used[k] || n.kind != Node::Kind::operation) continue;
    if (!n.varying) {
      column.scalar_ops_.push_back(static_cast<std::uint16_t>(k));
      continue;
    }
    const std::uint64_t read = n.deps & varying;
    if ((read & (read - 1)) == 0) keyed |= read;
  }
  for (std::uint16_t v = 0; v < 64; ++v) {
    if ((keyed >> v) & 1U) {
      ColumnKey key;
      key.value = v;
      column.keys_.push_back(std::move(key));
    }
  }
  column.make_plan(0);
  return column;
}

std::uint64_t ColumnProgram::reads() const { return nodes_[result_].deps; }

void ColumnProgram::fix_columns(bool fixed) {
  fixed_ = fixed;
  // The next evaluation compares every column once.
  for (ColumnKey& key : keys_) {
    key.checked = false;
    key.source = nullptr;
  }
}

void ColumnProgram::make_plan(std::uint64_t mask) {
  plan_mask_ = mask;
  table_ops_.clear();
  steps_.clear();
  slot_count_ = 0;
  table_size_ = 0;
  std::array<std::uint8_t, 64> key_of{};
  for (std::size_t j = 0; j < keys_.size(); ++j)
    key_of[keys_[j].value] = static_cast<std::uint8_t>(j);
  for (Node& n : nodes_) {
    const std::uint64_t read = n.deps & varying_;
    n.tabled = n.varying && (read & mask) != 0 && (read & (read - 1)) == 0;
    n.key = n.tabled ? key_of[std::countr_zero(read)] : 0;
    n.table = 0;
    n.slot = 0;
  }
  // The operand kinds, and so the kernels, follow the plan; a tabled result is gathered.
  const auto kind = [&](std::uint16_t o, bool in_table) {
    const Node& on = nodes_[o];
    if (!on.varying) return Kind::scalar;
    return !in_table && on.tabled && on.kind == Node::Kind::operation ? Kind::table : Kind::column;
  };
  for (std::size_t k = 0; k < nodes_.size(); ++k) {
    Node& n = nodes_[k];
    if (!used_[k] || n.kind != Node::Kind::operation || !n.varying) continue;
    const auto index = static_cast<std::uint16_t>(k);
    const Kind ka = kind(n.a, n.tabled);
    const Kind kb = unary(n.op) ? Kind::scalar : kind(n.b, n.tabled);
    n.kernel = kernel_for<PickKernel>(n.op, ka, kb);
    n.sum_kernel = k == result_ && !n.tabled ? kernel_for<PickSumKernel>(n.op, ka, kb) : nullptr;
    if (n.tabled) {
      n.table = static_cast<std::uint32_t>(table_size_);
      table_size_ += keys_[n.key].distinct.size();
      table_ops_.push_back(index);
      if (k != result_) continue;
    }
    n.slot = static_cast<std::uint16_t>(slot_count_++);
    steps_.push_back(Step{index, n.tabled});
  }
  tables_.resize(table_size_);
  find_fused();
  // The block slots hold the passes' intermediate values; a fused loop keeps its own in
  // registers, so a fused program (every catalogue model) has none to fill.
  const std::size_t slot_values = fused_ != nullptr ? 0 : slot_count_ * column_block;
  slots_.resize(slot_values);
  perturbed_slots_.resize(slot_values);
}

void ColumnProgram::find_fused() {
  fused_ = nullptr;
  // Only a result computed per block, by the last step.
  if (!result_direct() || steps_.empty() || steps_.back().node != result_ ||
      steps_.size() > fused::max_steps) {
    return;
  }
  fused::Shape shape;
  std::array<std::size_t, 3>& leaf_count = fused_counts_;
  leaf_count.fill(0);
  const auto leaf =
      [&](fused::From from, std::uint16_t id,
          std::array<std::uint16_t, fused::max_leaves>& ids) -> std::optional<fused::Operand> {
    std::size_t& count = leaf_count[static_cast<std::size_t>(from)];
    for (std::size_t j = 0; j < count; ++j) {
      if (ids[j] == id) return fused::Operand{from, static_cast<std::uint8_t>(j)};
    }
    if (count == fused::max_leaves) return std::nullopt;
    ids[count] = id;
    return fused::Operand{from, static_cast<std::uint8_t>(count++)};
  };
  const auto operand = [&](std::uint16_t k) -> std::optional<fused::Operand> {
    const Node& o = nodes_[k];
    if (!o.varying) return leaf(fused::From::scalar, k, fused_scalars_);
    if (o.kind == Node::Kind::value) return leaf(fused::From::column, o.a, fused_columns_);
    if (o.tabled) return leaf(fused::From::table, k, fused_tables_);
    for (std::size_t s = 0; s < shape.count; ++s) {
      if (steps_[s].node == k)
        return fused::Operand{fused::From::step, static_cast<std::uint8_t>(s)};
    }
    return std::nullopt;
  };
  for (const Step& step : steps_) {
    const Node& node = nodes_[step.node];
    fused::Step& out = shape.steps[shape.count];
    std::optional<fused::Operand> a, b = fused::Operand{};
    if (step.gather) {
      out.gather = true;
      a = leaf(fused::From::table, step.node, fused_tables_);
    } else {
      out.op = node.op;
      if (node.op == Op::function) out.function = node.function;
      a = operand(node.a);
      if (!unary(node.op)) b = operand(node.b);
    }
    if (!a || !b) return;
    out.a = *a;
    out.b = *b;
    ++shape.count;
  }
  const fused::Match match = fused::find(shape);
  fused_ = match.kernels;
  if (fused_ == nullptr) return;
  // The leaves in the shape's numbering, which may read the operands of + and * swapped.
  std::array<std::array<std::uint16_t, fused::max_leaves>*, 3> ids{&fused_scalars_, &fused_columns_,
                                                                   &fused_tables_};
  for (std::size_t kind = 0; kind < ids.size(); ++kind) {
    const std::array<std::uint16_t, fused::max_leaves> program = *ids[kind];
    for (std::size_t j = 0; j < leaf_count[kind]; ++j)
      (*ids[kind])[match.leaf[kind][j]] = program[j];
  }
}

void ColumnProgram::bind(fused::Leaves& in, std::span<const double> scalars, const double* tables,
                         std::span<const double* const> columns) const {
  const auto [scalar_count, column_count, table_count] = fused_counts_;
  for (std::size_t j = 0; j < scalar_count; ++j) in.scalars[j] = scalars[fused_scalars_[j]];
  for (std::size_t j = 0; j < column_count; ++j) in.columns[j] = columns[fused_columns_[j]];
  for (std::size_t j = 0; j < table_count; ++j) {
    const Node& t = nodes_[fused_tables_[j]];
    in.tables[j] = tables + t.table;
    in.index[j] = keys_[t.key].index.data();
  }
}

void ColumnProgram::prepare(std::span<const double* const> columns, std::size_t points) {
  // Up to this many distinct values, and at most a quarter of the points.
  constexpr std::size_t most_distinct = 64;
  std::uint64_t mask = 0;
  for (ColumnKey& key : keys_) {
    const double* data = columns[key.value];
    // Only a key that serves tables must match the values: one with too many distinct values
    // decides nothing, so the column at the same place is not compared again.
    const bool trusted = key.source == data && (!key.tabled || (fixed_ && key.checked));
    const bool same =
        key.copy.size() == points &&
        (points == 0 || trusted || std::memcmp(key.copy.data(), data, points * sizeof *data) == 0);
    key.source = data;
    key.checked = fixed_;
    if (!same) {
      key.copy.assign(data, data + points);
      key.distinct.clear();
      key.index.resize(points);
      key.tabled = false;
      std::size_t last = 0;
      bool few = true;
      for (std::size_t i = 0; i < points && few; ++i) {
        const auto bits = std::bit_cast<std::uint64_t>(data[i]);
        const auto is = [&](std::size_t j) {
          return std::bit_cast<std::uint64_t>(key.distinct[j]) == bits;
        };
        if (last >= key.distinct.size() || !is(last)) {
          last = 0;
          while (last < key.distinct.size() && !is(last)) ++last;
          if (last == key.distinct.size()) {
            few = last < most_distinct;
            key.distinct.push_back(data[i]);
          }
        }
        key.index[i] = static_cast<std::uint8_t>(last);
      }
      key.tabled = few && 4 * key.distinct.size() <= points;
      // A key that changes its number of distinct values moves the tables.
      plan_mask_ = ~std::uint64_t{0};
    }
    if (key.tabled) mask |= std::uint64_t{1} << key.value;
  }
  if (mask != plan_mask_) make_plan(mask);
}

void ColumnProgram::check_inputs(std::span<const double> vals,
                                 std::span<const double* const> columns) const {
  for (const Node& n : nodes_) {
    if (n.kind != Node::Kind::value) continue;
    const bool covered =
        n.varying ? n.a < columns.size() && columns[n.a] != nullptr : n.a < vals.size();
    if (!covered)
      throw std::invalid_argument("ColumnProgram: a value the program reads is missing");
  }
}

void ColumnProgram::set_scalars(std::span<const double> vals) {
  std::span<double> scalars = scalars_;
  for (std::size_t k = 0; k < nodes_.size(); ++k) {
    const Node& n = nodes_[k];
    if (n.kind == Node::Kind::value && !n.varying) scalars[k] = vals[n.a];
  }
  for (const std::uint16_t k : scalar_ops_) {
    const Node& n = nodes_[k];
    scalars[k] = compute(n, scalars[n.a], scalars[n.b]);
  }
}

void ColumnProgram::perturb_scalars(std::span<double> scalars, std::size_t index,
                                    double value) const {
  const std::uint64_t bit = std::uint64_t{1} << index;
  for (std::size_t k = 0; k < nodes_.size(); ++k) {
    const Node& n = nodes_[k];
    if (n.kind == Node::Kind::value && n.a == index) scalars[k] = value;
  }
  for (const std::uint16_t k : scalar_ops_) {
    const Node& n = nodes_[k];
    if (n.deps & bit) scalars[k] = compute(n, scalars[n.a], scalars[n.b]);
  }
}

void ColumnProgram::fill_tables(std::span<const double> scalars, double* tables,
                                std::uint64_t only) const {
  for (const std::uint16_t k : table_ops_) {
    const Node& node = nodes_[k];
    if ((node.deps & only) == 0) continue;
    const ColumnKey& key = keys_[node.key];
    // Every varying operand of a tabled operation is tabled on the same column.
    const auto operand = [&](std::uint16_t o, double& scalar) -> const double* {
      const Node& on = nodes_[o];
      if (!on.varying) {
        scalar = scalars[o];
        return nullptr;
      }
      return on.kind == Node::Kind::value ? key.distinct.data() : tables + on.table;
    };
    double as = 0.0, bs = 0.0;
    const double* a = operand(node.a, as);
    const double* b = operand(node.b, bs);
    node.kernel(a, as, nullptr, b, bs, nullptr, tables + node.table, key.distinct.size(),
                node.function);
  }
}

void ColumnProgram::run_block(std::span<const double> scalars, std::span<const double> base_scalars,
                              const double* tables, const double* base_tables,
                              std::span<const double* const> columns, std::size_t first,
                              std::size_t n, std::uint64_t only, double* slots,
                              const double* base_slots, double* result, const double* y,
                              double* sum, const std::vector<char>* need) const {
  // Operand node k of an operation: its column over the block, its table and the points'
  // indices, or null and its scalar.
  const auto operand = [&](std::uint16_t k, double& scalar,
                           const std::uint8_t*& index) -> const double* {
    const Node& o = nodes_[k];
    const bool own = (o.deps & only) != 0;
    if (!o.varying) {
      scalar = own ? scalars[k] : base_scalars[k];
      return nullptr;
    }
    if (o.kind == Node::Kind::value) return columns[o.a] + first;
    if (o.tabled) {
      index = keys_[o.key].index.data() + first;
      return (own ? tables : base_tables) + o.table;
    }
    return (own ? slots : base_slots) + o.slot * column_block;
  };
  for (const Step& step : steps_) {
    const std::uint16_t k = step.node;
    const Node& node = nodes_[k];
    if ((node.deps & only) == 0) continue;
    if (need != nullptr && (*need)[k] == 0) continue;
    double* dst = k == result_ && result != nullptr ? result : slots + node.slot * column_block;
    if (step.gather) {
      const double* table = tables + node.table;
      const std::uint8_t* index = keys_[node.key].index.data() + first;
      for (std::size_t i = 0; i < n; ++i) dst[i] = table[index[i]];
    } else {
      double as = 0.0, bs = 0.0;
      const std::uint8_t *ai = nullptr, *bi = nullptr;
      const double* a = operand(node.a, as, ai);
      const double* b = operand(node.b, bs, bi);
      if (k == result_ && sum != nullptr && node.sum_kernel != nullptr) {
        *sum = node.sum_kernel(a, as, ai, b, bs, bi, dst, n, y + first, *sum);
        continue;
      }
      node.kernel(a, as, ai, b, bs, bi, dst, n, node.function);
    }
    if (k == result_ && sum != nullptr) {
      for (std::size_t i = 0; i < n; ++i) *sum = add_square(*sum, y[first + i], dst[i]);
    }
  }
}

void ColumnProgram::copy_result(std::span<const double> scalars,
                                std::span<const double* const> columns, std::size_t first,
                                std::size_t n, const double* slots, double* out) const {
  const Node& r = nodes_[result_];
  if (!r.varying) {
    std::fill_n(out, n, scalars[result_]);
  } else if (r.kind == Node::Kind::value) {
    std::copy_n(columns[r.a] + first, n, out);
  } else {
    std::copy_n(slots + r.slot * column_block, n, out);
  }
}

bool ColumnProgram::result_direct() const {
  return nodes_[result_].kind == Node::Kind::operation && nodes_[result_].varying;
}

void ColumnProgram::evaluate(std::span<const double> vals, std::span<const double* const> columns,
                             std::span<double> out) {
  check_inputs(vals, columns);
  prepare(columns, out.size());
  set_scalars(vals);
  constexpr std::uint64_t all = ~std::uint64_t{0};
  fill_tables(scalars_, tables_.data(), all);
  if (fused_ != nullptr) {
    bind(leaves_, scalars_, tables_.data(), columns);
    fused_->values(leaves_, 0, out.size(), out.data());
    return;
  }
  // A result computed per block goes straight into `out`.
  const bool direct = result_direct();
  for (std::size_t first = 0; first < out.size(); first += column_block) {
    const std::size_t n = std::min(column_block, out.size() - first);
    double* f = out.data() + first;
    run_block(scalars_, scalars_, tables_.data(), tables_.data(), columns, first, n, all,
              slots_.data(), slots_.data(), direct ? f : nullptr);
    if (!direct) copy_result(scalars_, columns, first, n, slots_.data(), f);
  }
}

double ColumnProgram::evaluate_squares(std::span<const double> vals,
                                       std::span<const double* const> columns,
                                       std::span<const double> y, std::span<double> out) {
  if (y.size() < out.size()) throw std::invalid_argument("ColumnProgram: fewer Y than points");
  check_inputs(vals, columns);
  prepare(columns, out.size());
  set_scalars(vals);
  constexpr std::uint64_t all = ~std::uint64_t{0};
  fill_tables(scalars_, tables_.data(), all);
  if (fused_ != nullptr) {
    bind(leaves_, scalars_, tables_.data(), columns);
    return fused_->squares(leaves_, out.size(), y.data(), out.data());
  }
  const bool direct = result_direct();
  double sum = 0.0;
  for (std::size_t first = 0; first < out.size(); first += column_block) {
    const std::size_t n = std::min(column_block, out.size() - first);
    double* f = out.data() + first;
    if (direct) {
      run_block(scalars_, scalars_, tables_.data(), tables_.data(), columns, first, n, all,
                slots_.data(), slots_.data(), f, y.data(), &sum);
      continue;
    }
    run_block(scalars_, scalars_, tables_.data(), tables_.data(), columns, first, n, all,
              slots_.data(), slots_.data(), nullptr);
    copy_result(scalars_, columns, first, n, slots_.data(), f);
    for (std::size_t i = 0; i < n; ++i) sum = add_square(sum, y[first + i], f[i]);
  }
  return sum;
}

void ColumnProgram::evaluate_perturbed(std::span<const double> vals,
                                       std::span<const double* const> columns, std::size_t points,
                                       std::span<const std::size_t> indices,
                                       std::span<const double> plus, std::span<const double> minus,
                                       const PerturbedBlock& take) {
  check_inputs(vals, columns);
  const std::size_t count = nodes_.size();
  const std::size_t pairs = indices.size();
  for (const std::size_t index : indices) {
    if (index > 63 || index >= vals.size() ||
        std::any_of(nodes_.begin(), nodes_.end(), [&](const Node& n) {
          return n.kind == Node::Kind::value && n.a == index && n.varying;
        })) {
      throw std::invalid_argument("ColumnProgram: only a value that does not vary is perturbed");
    }
  }
  prepare(columns, points);
  // The scalars and tables at vals, then at plus[k] and at minus[k] for each k.
  constexpr std::uint64_t all = ~std::uint64_t{0};
  set_scalars(vals);
  fill_tables(scalars_, tables_.data(), all);
  perturbed_scalars_.resize(2 * pairs * count);
  perturbed_tables_.resize(2 * pairs * table_size_);
  const auto scalars_of = [&](std::size_t k, int side) {
    return std::span<double>(perturbed_scalars_).subspan((2 * k + side) * count, count);
  };
  const auto tables_of = [&](std::size_t k, int side) {
    return perturbed_tables_.data() + (2 * k + side) * table_size_;
  };
  for (std::size_t k = 0; k < pairs; ++k) {
    const std::uint64_t bit = std::uint64_t{1} << indices[k];
    for (int side = 0; side < 2; ++side) {
      const std::span<double> s = scalars_of(k, side);
      std::copy(scalars_.begin(), scalars_.end(), s.begin());
      perturb_scalars(s, indices[k], side == 0 ? plus[k] : minus[k]);
      double* t = tables_of(k, side);
      std::copy(tables_.begin(), tables_.end(), t);
      fill_tables(s, t, bit);
    }
  }

  std::array<double, column_block> fplus, fminus;
  if (fused_ != nullptr) {
    // Each side runs the whole program: an operation the perturbed value does not reach has the
    // same operands as at vals, and so the same result.
    perturbed_leaves_.resize(2 * pairs);
    for (std::size_t k = 0; k < pairs; ++k) {
      for (int side = 0; side < 2; ++side) {
        bind(perturbed_leaves_[2 * k + side], scalars_of(k, side), tables_of(k, side), columns);
      }
    }
    for (std::size_t first = 0; first < points; first += column_block) {
      const std::size_t n = std::min(column_block, points - first);
      for (std::size_t k = 0; k < pairs; ++k) {
        fused_->pair(perturbed_leaves_[2 * k], perturbed_leaves_[2 * k + 1], first, n, fplus.data(),
                     fminus.data());
        take(k, first, std::span<const double>(fplus.data(), n),
             std::span<const double>(fminus.data(), n));
      }
    }
    return;
  }

  // The unperturbed run computes only what the perturbed runs read from it: the operands they
  // do not recompute, and the result where a perturbed value does not reach it.
  base_need_.assign(count, 0);
  for (const std::size_t index : indices) {
    const std::uint64_t bit = std::uint64_t{1} << index;
    if ((nodes_[result_].deps & bit) == 0) base_need_[result_] = 1;
    for (const Step& step : steps_) {
      const Node& node = nodes_[step.node];
      if ((node.deps & bit) == 0 || step.gather) continue;
      for (const std::uint16_t o : {node.a, node.b}) {
        if ((nodes_[o].deps & bit) == 0) base_need_[o] = 1;
      }
    }
  }
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
    const Node& node = nodes_[step->node];
    if (base_need_[step->node] == 0 || step->gather) continue;
    base_need_[node.a] = 1;
    base_need_[node.b] = 1;
  }

  for (std::size_t first = 0; first < points; first += column_block) {
    const std::size_t n = std::min(column_block, points - first);
    run_block(scalars_, scalars_, tables_.data(), tables_.data(), columns, first, n, all,
              slots_.data(), slots_.data(), nullptr, nullptr, nullptr, &base_need_);
    for (std::size_t k = 0; k < pairs; ++k) {
      const std::uint64_t bit = std::uint64_t{1} << indices[k];
      const bool reads_it = (nodes_[result_].deps & bit) != 0;
      for (int side = 0; side < 2; ++side) {
        double* f = side == 0 ? fplus.data() : fminus.data();
        const std::span<const double> s = scalars_of(k, side);
        if (!reads_it) {
          copy_result(scalars_, columns, first, n, slots_.data(), f);
          continue;
        }
        run_block(s, scalars_, tables_of(k, side), tables_.data(), columns, first, n, bit,
                  perturbed_slots_.data(), slots_.data(), f);
        if (nodes_[result_].varying) continue;
        copy_result(s, columns, first, n, perturbed_slots_.data(), f);
      }
      take(k, first, std::span<const double>(fplus.data(), n),
           std::span<const double>(fminus.data(), n));
    }
  }
}

}  // namespace rivo
