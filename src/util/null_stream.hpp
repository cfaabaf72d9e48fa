// An output stream that takes every character and keeps none, so that all formatting runs exactly
// as on a real console: for text nobody reads (the batch tool's comparison fits and plot
// evaluations, the benchmarks, the fuzz targets).
#pragma once

#include <ostream>
#include <streambuf>

namespace rivo {

class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

class NullStream : public std::ostream {
 public:
  // The base only stores the buffer's address; nothing is written before the buffer exists.
  NullStream() : std::ostream(&buffer_) {}

 private:
  NullBuffer buffer_;
};

}  // namespace rivo
