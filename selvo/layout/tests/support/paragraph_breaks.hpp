#pragma once
// The breaking half of the paragraph fuzzer: the break opportunities of a
// prepared paragraph and its lines both ways, measured and built. Apart
// from the fuzzer so that the breaker's templates and the test faces'
// headers compile in files of their own.

#include <cstdint>
#include <string_view>

#include "selvo/layout/inline/prepare.hpp"
#include "selvo/library/engine.hpp"

namespace paragraph_breaks {

// Traps unless the opportunities rise at character boundaries of `text` to
// a forced end and the lines of both breakers, at a width taken from
// `flags`, tile the text (and the built ones have finite widths).
void check(const selvo::layout::inline_::PreparedParagraph& paragraph,
           const selvo::utils::Tracked<selvo::library::World>& world, std::string_view text, std::uint8_t flags);

}  // namespace paragraph_breaks
