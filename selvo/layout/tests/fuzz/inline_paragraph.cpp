// Prepares arbitrary text as a paragraph (its bytes made well-formed first,
// as collection guarantees), with the direction, fallback and CJK-Latin
// spacing taken from the first byte, then cuts every run at each of its
// character boundaries and builds its frame, checking that the glyphs keep
// within their runs; then finds its break opportunities (with hyphenation
// and, by the flags, Japanese segmentation) and breaks it both ways, with
// measured and with built lines, checking that the opportunities rise at
// character boundaries to a forced end and that the lines tile the text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../inline/fixtures.hpp"
#include "../support/paragraph_breaks.hpp"
#include "selvo/layout/inline/prepare.hpp"
#include "selvo/layout/inline/shaped.hpp"
#include "selvo/utils/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace selvo::layout::inline_;
  using namespace selvo::layout::inline_::testing;
  namespace utf8 = selvo::utils::utf8;
  if (size == 0 || size > 4096) return 0;
  const std::uint8_t flags = data[0];
  const std::string_view raw(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string text;
  for (std::size_t at = 0; at < raw.size();) utf8::append(text, utf8::next(raw, at));

  TextStyles styles;
  styles.fonts({family("gamma", "[a-m]"), family("alpha"), family("hebr"), family("beta")}).fallback((flags & 1) != 0);
  ParLayoutSettings settings;
  settings.dir = (flags & 2) != 0 ? Dir::RTL : Dir::LTR;
  settings.cjk_latin_spacing = (flags & 4) != 0;
  settings.hyphenate = (flags & 16) != 0 ? std::optional<bool>(true) : std::nullopt;
  settings.justify = (flags & 32) != 0;
  settings.lang = *Lang::from_code((flags & 64) != 0 ? "ja" : "en");
  settings.font_size = Abs::pt(10);
  const Tracked<World> world(test_world());
  std::vector<collect::Segment> segments{collect::StyledText{text.size(), styles.chain()}};
  const PreparedParagraph p = prepare(world, settings, text, std::move(segments), SpanMap{{{text.size(), {}}}});
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!p.items[p.index_at(at)].range.contains(at)) __builtin_trap();
  }
  for (const ItemEntry& entry : p.items) {
    const ShapedText* run = entry.item.text();
    if (run == nullptr) continue;
    for (const ShapedGlyph& glyph : run->glyphs.all()) {
      if (glyph.range.start < entry.range.start || glyph.range.end > entry.range.end) __builtin_trap();
    }
    (void)build(*run, world, p.spans, (flags & 8) != 0 ? -1.0 : 0.5, Abs::pt(1));
    for (std::size_t at = entry.range.start; at < entry.range.end;) {
      at += utf8::decode(text, at).len;
      const ShapedText head = reshape(*run, world, entry.range.start, at);
      const ShapedText tail = reshape(*run, world, at, entry.range.end);
      if (head.text.size() + tail.text.size() != entry.range.size()) __builtin_trap();
    }
  }
  paragraph_breaks::check(p, world, text, flags);
  return 0;
}
