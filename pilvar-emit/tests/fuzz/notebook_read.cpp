// Arbitrary bytes through the notebook reader: it refuses only with the
// notebook kinds, and the size estimate of what it reads grows with what is
// shown and shrinks with the line limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pilvar/emit/formats/notebook/model.hpp"
#include "pilvar/emit/formats/notebook/read.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pilvar::emit::formats;
  const auto result = notebook::read::parse(std::span(data, size));
  if (!result.has_value()) {
    const FormatError& error = result.error();
    switch (error.kind()) {
      case FormatError::Kind::NotebookTooLarge:
      case FormatError::Kind::NotebookOldFormat:
      case FormatError::Kind::NotebookTooComplex:
      case FormatError::Kind::NotebookDamaged:
        break;
      default:
        std::abort();
    }
    if (error.fmt().compare(0, error.code().size(), error.code()) != 0) std::abort();
    return 0;
  }

  const notebook::Notebook& nb = *result.value();
  if (nb.title && nb.title->empty()) std::abort();
  if (nb.language && nb.language->empty()) std::abort();
  const std::uint64_t all_lines = nb.text_len(0, true, true);
  for (const std::uint32_t limit : {0u, 1u, 3u, 200u}) {
    const std::uint64_t full = nb.text_len(limit, true, true);
    const std::uint64_t sources = nb.text_len(limit, true, false);
    const std::uint64_t outputs = nb.text_len(limit, false, true);
    const std::uint64_t prose = nb.text_len(limit, false, false);
    if (prose > sources || prose > outputs || sources > full || outputs > full) std::abort();
    if (full + prose != sources + outputs) std::abort();
    if (full > all_lines) std::abort();
  }
  return 0;
}
