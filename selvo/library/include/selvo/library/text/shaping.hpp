#pragma once
// What shaping takes from a style chain: the font variant to select, the
// families to try in order, the OpenType features to switch, and the
// language to shape in; and the constant family lists and styles that
// belong to the text settings. Every run of text and every math glyph asks
// for these, so they read the chain once per setting and copy nothing they
// can borrow.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "selvo/library/text/settings.hpp"
#include "selvo/library/text/variant.hpp"

namespace selvo::library {

class StyleChain;
class Styles;

namespace text {

// One feature as the OpenType shaper takes it: the tag's bytes read as a
// big-endian number, its value, and the byte range of the run it applies to
// (always the whole run here).
struct ShapingFeature {
  std::uint32_t tag = 0;
  std::uint32_t value = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0xFFFFFFFFu;

  friend bool operator==(const ShapingFeature&, const ShapingFeature&) = default;
};

// The families to try, in priority order: the chain's font list, then the
// fallback families when fallback is on. Borrows from the chain's styles
// and from the process-wide lists; a family in both comes twice.
class Families final {
 public:
  class Iterator final {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = FontFamily;
    using difference_type = std::ptrdiff_t;
    using pointer = const FontFamily*;
    using reference = const FontFamily&;

    Iterator() = default;
    reference operator*() const { return index_ < first_.size() ? first_[index_] : second_[index_ - first_.size()]; }
    pointer operator->() const { return &**this; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++index_;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

   private:
    friend class Families;
    Iterator(std::span<const FontFamily> first, std::span<const FontFamily> second, std::size_t index)
        : first_(first), second_(second), index_(index) {}

    std::span<const FontFamily> first_;
    std::span<const FontFamily> second_;
    std::size_t index_ = 0;
  };

  Families(std::span<const FontFamily> list, std::span<const FontFamily> fallback)
      : list_(list), fallback_(fallback) {}

  Iterator begin() const { return Iterator(list_, fallback_, 0); }
  Iterator end() const { return Iterator(list_, fallback_, size()); }
  std::size_t size() const { return list_.size() + fallback_.size(); }

 private:
  std::span<const FontFamily> list_;
  std::span<const FontFamily> fallback_;
};

// Style, weight and stretch, with the weight deltas of strong text summed
// (the result always within 100..900) and the emphasis toggles applied.
FontVariant variant(const StyleChain& chain);

Families families(const StyleChain& chain);

// The features the settings switch, in a fixed order, then the raw ones
// (outer set rules first). Nothing is deduplicated: a tag may come twice,
// and the later occurrence is the one the shaper applies last.
std::vector<ShapingFeature> features(const StyleChain& chain);

// The shaper's language: the language code, then "-" and the region when
// there is one, all lowered ("de-ch"); never empty.
std::string language(const StyleChain& chain);

// The families that follow a font list when fallback is on: the default
// text family, then the usual colour emoji families.
std::span<const FontFamily> fallback_families();
// The same after the default math family, for math text.
std::span<const FontFamily> math_families();
// The styles of text inside math: ink bounds as both edges, no overhang.
const Styles& math_text_style();

}  // namespace text

namespace math {

// The families in which math glyphs are looked up: the chain's font list,
// then the math fallback families when fallback is on.
text::Families families(const StyleChain& chain);

}  // namespace math
}  // namespace selvo::library
