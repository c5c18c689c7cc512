/*
 * Maps syntax kinds and modes to text through tables expanded from one list of kinds, so that a
 * kind's numeric value is its index in both.
 */
#include "selvo/syntax/kind.hpp"

#include <array>
#include <ostream>

namespace selvo::syntax {
namespace {

constexpr std::array<std::string_view, kKindCount> kDisplayNames = {
#define SELVO_SYNTAX_KIND(variant, display) display,
#include "selvo/syntax/kinds.inc"
#undef SELVO_SYNTAX_KIND
};

constexpr std::array<std::string_view, kKindCount> kVariantNames = {
#define SELVO_SYNTAX_KIND(variant, display) #variant,
#include "selvo/syntax/kinds.inc"
#undef SELVO_SYNTAX_KIND
};

// These stop the build when the number of kinds changes, or when an insertion or removal shifts
// Not or As.
static_assert(kKindCount == 137);
static_assert(static_cast<int>(SyntaxKind::Not) == 78 && static_cast<int>(SyntaxKind::As) == 97);

}  // namespace

std::string_view name(SyntaxKind kind) {
  auto index = static_cast<std::size_t>(kind);
  // A value outside the table gives an empty name instead of a read past the end.
  return index < kKindCount ? kDisplayNames[index] : std::string_view{};
}

std::string_view variant_name(SyntaxKind kind) {
  auto index = static_cast<std::size_t>(kind);
  return index < kKindCount ? kVariantNames[index] : std::string_view{};
}

std::ostream& operator<<(std::ostream& out, SyntaxKind kind) { return out << variant_name(kind); }

std::ostream& operator<<(std::ostream& out, SyntaxMode mode) {
  switch (mode) {
    case SyntaxMode::Markup:
      return out << "Markup";
    case SyntaxMode::Math:
      return out << "Math";
    case SyntaxMode::Code:
      return out << "Code";
  }
  // Reached only by a value that is no enumerator; it prints as code mode.
  return out << "Code";
}

}  // namespace selvo::syntax
