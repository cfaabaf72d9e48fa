// Fuzzes the free read of a text and of a multi-line source with mixed integer and double targets.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/free_read.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::int32_t model = 0;
  double values[4] = {0, 0, 0, 0};
  const rivo::ReadTarget one[] = {&values[0]};
  (void)rivo::read_free_text(text, one);

  rivo::RecordSource source(text);
  const rivo::ReadTarget header[] = {&model};
  const rivo::ReadTarget row[] = {&values[0], &values[1], &values[2], &values[3]};
  (void)source.read_free(header);
  for (int i = 0; i < 8; ++i) {
    if (source.read_free(row).status == rivo::ReadStatus::end_of_input) break;
  }
  std::string line;
  source.rewind();
  while (source.next_line(line)) {
  }
  return 0;
}
