// CSL style files from outside input, read and compiled straight by the
// style reader and compiler (the memoised loading above them would keep
// every input).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "csl/style.hpp"
#include "model/csl_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto style = selvo::library::read_csl_style(text);
  if (style.has_value()) (void)selvo::library::csl::compile_style((*style)->root());
  return 0;
}
