// Helpers shared by the fuzz targets: a stream that swallows everything written to it, a working
// directory of this process's own under the system's temporary directory, and whole-file I/O.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace rivo::fuzzing {

// The parser's lines of an input nobody reads: every character is taken and none is kept, so
// all formatting runs as on a real stream.
inline std::ostream& discard() {
  class NullBuffer : public std::streambuf {
   protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  };
  static NullBuffer buffer;
  static std::ostream stream(&buffer);
  return stream;
}

// One directory per process, so that parallel fuzzing jobs never share files; it is removed
// when the fuzzer exits normally. The removal is registered only once the path is complete, so
// that it runs before the path itself is destroyed.
inline const std::filesystem::path& work_directory() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path p = std::filesystem::temp_directory_path() /
                              ("rivo_fuzz_" + std::to_string(static_cast<long>(::getpid())));
    std::filesystem::create_directories(p);
    return p;
  }();
  static const bool cleanup_registered = [] {
    return std::atexit([] {
             std::error_code ec;
             std::filesystem::remove_all(work_directory(), ec);
           }) == 0;
  }();
  static_cast<void>(cleanup_registered);
  return dir;
}

inline void write_file(const std::filesystem::path& file, std::string_view content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

[[nodiscard]] inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace rivo::fuzzing
