// BibLaTeX files from outside input, read straight by the reader (the
// memoised decoding above it would keep every input).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "loading/biblatex.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto entries = selvo::library::loading::read_biblatex(text);
  if (!entries) (void)selvo::library::loading::format_biblatex_error(entries.error());
  return 0;
}
