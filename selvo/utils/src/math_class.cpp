#include "selvo/utils/math_class.hpp"

#include <algorithm>
#include <iterator>

#include "math_class_table.hpp"

namespace selvo::utils {

std::optional<MathClass> default_math_class(char32_t c) {
  // Where math mode's typesetting conventions differ from the Unicode data.
  switch (c) {
    case U'.':
    case U'/':
    case U'\u22A5':  // up tack
    case U'\u22EE':  // vertical ellipsis
    case U'\u22EF':  // midline horizontal ellipsis
    case U'\u22F0':  // up right diagonal ellipsis
    case U'\u22F1':  // down right diagonal ellipsis
      return MathClass::Normal;
    case U':':
      return MathClass::Relation;
    case U'\u060C':  // Arabic comma
      return MathClass::Punctuation;
    case U'\u214B':  // turned ampersand
    case U'\u27C7':  // or with dot inside
      return MathClass::Binary;
    case U'\u23B0':  // upper left or lower right curly bracket section
    case U'\u27C5':  // left s-shaped bag delimiter
      return MathClass::Opening;
    case U'\u23B1':  // upper right or lower left curly bracket section
    case U'\u27C6':  // right s-shaped bag delimiter
      return MathClass::Closing;
    default:
      break;
  }
  const auto& ranges = detail::kMathClassRanges;
  auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                             [](char32_t x, const detail::MathClassRange& r) { return x < r.first; });
  if (it == std::begin(ranges)) return std::nullopt;
  --it;
  if (c > it->last) return std::nullopt;
  return it->math_class;
}

}  // namespace selvo::utils
