// Hexadecimal colour strings from documents, and the colour operations on
// whatever parses: conversions into every space, text forms and mixing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "selvo/library/visualize/color.hpp"

using namespace selvo::library;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = ProcessColor::from_str(text);
  if (!parsed) return 0;
  // The hexadecimal form reads back as an equal colour.
  auto again = ProcessColor::from_str(parsed->to_hex());
  if (!again || !(*again == *parsed)) std::abort();
  for (int s = 0; s < kProcessColorSpaceCount; ++s) {
    ProcessColor converted = parsed->to_space(static_cast<ProcessColorSpace>(s));
    if (!(converted == converted)) std::abort();
    (void)converted.repr();
    (void)converted.negate(ProcessColorSpace::Oklab);
    const WeightedColor pair[] = {{*parsed, 1}, {converted, 2}};
    (void)mix(pair, ColorSpace(static_cast<ProcessColorSpace>(s)));
  }
  return 0;
}
