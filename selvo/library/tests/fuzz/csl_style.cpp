// CSL style files from outside input, read straight by the style reader
// (the memoised loading above it would keep every input).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/csl_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)selvo::library::read_csl_style(text);
  return 0;
}
