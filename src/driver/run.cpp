// Placeholder entry until the run driver lands.
#include "driver/run.hpp"

namespace rivo {

int run_program(Console& con, const std::filesystem::path&) {
  con.out.flush();
  return 0;
}

}  // namespace rivo
