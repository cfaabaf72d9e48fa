// Fuzzes the field count of a start-value line and the other text helpers on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "util/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string copy = text;
  (void)rivo::s_col_count(copy);
  copy = text;
  rivo::s_adjustl(copy);
  copy = text;
  rivo::removesp(copy);
  rivo::uppercase(copy);
  (void)rivo::replace_1_to_4("SQRT", 'S', copy);
  (void)rivo::replace_1_to_4("LN", 'V', copy);
  (void)rivo::ch_index(text, '.');
  return 0;
}
