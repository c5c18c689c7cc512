// Reads arbitrary bytes as a font file: the face information, an instance
// with its metrics and math constants, and a selection from a book of it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "selvo/library/text/font_book.hpp"
#include "selvo/library/text/instance.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace selvo::library;
  const Bytes bytes = Bytes::copy_from({data, size});
  for (std::uint32_t index : {0u, 1u}) {
    std::optional<Font> font = Font::make(bytes, index);
    if (!font) continue;
    FontBook book;
    book.push(font->info());
    (void)book.select(lowercase_family(font->info().family), FontVariant{});
    (void)book.select_fallback(&font->info(), FontVariant{}, "A\u00E9");
    const FontVariant italic{FontStyle::Italic, {700}, {750}};
    const FontInstance instance = FontInstance::build(
        *font, FontVariations::resolve(font->info().axes, italic, Abs::pt(11)).normalized());
    (void)instance.math();
    (void)instance.y_advance(1);
    (void)instance.edges(TopEdgeMetric::Bounds, BottomEdgeMetric::Bounds, Abs::pt(11),
                         std::uint16_t{1});
  }
  return 0;
}
