// The memory a table costs the batch tool, against its size in bytes: the most the reading
// holds at once (peak_per_byte) and what the read table holds while its curves are fitted
// (held_per_byte), for tables of 15 MiB made the ways that cost most: one line of commas, short
// rows of one curve, and a group per row. Every allocation of the program is counted here.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "batch/table_input.hpp"

namespace {

// ---- Counting every allocation -------------------------------------------------------------

std::atomic<std::size_t> held_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

// Each block carries its size in front of it, aligned for any type.
constexpr std::size_t front = alignof(std::max_align_t);

void* counted_new(std::size_t size) {
  void* block = std::malloc(size + front);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  const std::size_t now = held_bytes.fetch_add(size) + size;
  std::size_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + front;
}

void counted_delete(void* p) noexcept {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - front;
  held_bytes.fetch_sub(*static_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return counted_new(size); }
void* operator new[](std::size_t size) { return counted_new(size); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
void operator delete(void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_delete(p); }

namespace {

using namespace rivo;

constexpr std::size_t table_bytes = std::size_t{15} << 20;

// A table of about table_bytes: the header, then `row(k)` for k = 0, 1, ... while it fits.
template <class Row>
std::filesystem::path write_table(const std::string& name, const std::string& header,
                                  const Row& row) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
  std::string text = header;
  for (std::size_t k = 0;; ++k) {
    const std::string next = row(k);
    if (text.size() + next.size() > table_bytes) break;
    text += next;
  }
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

void read_table(benchmark::State& state, const std::filesystem::path& path,
                const ColumnRequest& request) {
  ModelChoice choice;
  choice.model = 1;
  const double size = static_cast<double>(std::filesystem::file_size(path));
  for (auto _ : state) {
    const std::size_t before = held_bytes.load();
    peak_bytes.store(before);
    const TableInput table = read_table_input(path, request, choice);
    benchmark::DoNotOptimize(table.ok);
    state.counters["peak_per_byte"] = static_cast<double>(peak_bytes.load() - before) / size;
    state.counters["held_per_byte"] = static_cast<double>(held_bytes.load() - before) / size;
    state.counters["curves"] = static_cast<double>(table.curve_count());
  }
  std::filesystem::remove(path);
}

void one_line_of_commas(benchmark::State& state) {
  const std::filesystem::path path =
      write_table("rivo_bench_commas.csv", "", [](std::size_t) { return std::string(","); });
  read_table(state, path, {{""}, "", {}});
}

void rows_of_one_curve(benchmark::State& state) {
  const std::filesystem::path path =
      write_table("rivo_bench_rows.csv", "x,y\n", [](std::size_t) { return std::string("1,1\n"); });
  read_table(state, path, {{""}, "", {}});
}

void a_group_per_row(benchmark::State& state) {
  const std::filesystem::path path =
      write_table("rivo_bench_groups.csv", "g,x,y\n",
                  [](std::size_t k) { return std::to_string(k) + ",1,1\n"; });
  read_table(state, path, {{""}, "", "g"});
}

BENCHMARK(one_line_of_commas)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(rows_of_one_curve)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(a_group_per_row)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
