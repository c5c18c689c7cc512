/*
 * Walks the break opportunities of a prepared paragraph, then breaks it with the simple and the
 * optimized breaker, first into measured lines and then into built ones, trapping at the first
 * broken rule.
 */
#include "paragraph_breaks.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../inline/measuring_builder.hpp"
#include "selvo/layout/inline/line.hpp"
#include "selvo/layout/inline/linebreak.hpp"
#include "selvo/utils/utf8.hpp"

namespace paragraph_breaks {

void check(const selvo::layout::inline_::PreparedParagraph& p,
           const selvo::utils::Tracked<selvo::library::World>& world, std::string_view text, std::uint8_t flags) {
  using namespace selvo::layout::inline_;
  using namespace selvo::layout::inline_::testing;
  namespace utf8 = selvo::utils::utf8;
  std::size_t last = 0;
  bool ended = false;
  for_each_break_opportunity(p, [&](std::size_t end, BreakKind kind) {
    // Empty text may report its end at 0, equal to the initial `last`; otherwise offsets must
    // strictly rise. The size test comes before the boundary test, which thus gets no offset past
    // the end.
    if (ended || end > text.size() || (end <= last && !text.empty()) || !utf8::is_boundary(text, end)) {
      __builtin_trap();
    }
    ended = end == text.size();
    if (ended && !kind.is_forced()) __builtin_trap();
    last = end;
  });
  if (!ended) __builtin_trap();
  MeasuringBuilder builder(p);
  // Only the top bit of `flags` counts: 0x7f gives 20pt, 0x80 gives 60pt.
  const Abs width = Abs::pt(static_cast<double>(flags >> 7) * 40 + 20);
  for (const auto& lines : {linebreak_simple(p, width, builder), linebreak_optimized(p, width, builder)}) {
    std::size_t at = 0;
    for (const MeasuredLine& line : lines) {
      if (line.range.start != at) __builtin_trap();
      at = line.range.end;
    }
    // Also catches a breaker that returns no lines for non-empty text.
    if (at != text.size()) __builtin_trap();
  }
  line::Builder lines(world, p);
  for (const auto& built : {linebreak_simple(p, width, lines), linebreak_optimized(p, width, lines)}) {
    for (const line::Line& l : built) {
      if (!l.width.is_finite()) __builtin_trap();
    }
  }
}

}  // namespace paragraph_breaks
