#pragma once
// The kind of every token and syntax node, and the three modes of the markup
// language. The numbering is fixed: tables indexed by kind depend on it, and
// the keyword kinds are contiguous so that `is_keyword` is one range test.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace selvo::syntax {

enum class SyntaxKind : std::uint8_t {
#define SELVO_SYNTAX_KIND(variant, display) variant,
#include "selvo/syntax/kinds.inc"
#undef SELVO_SYNTAX_KIND
};

// Number of kinds; valid kinds are 0 .. kKindCount - 1.
inline constexpr std::size_t kKindCount = 0
#define SELVO_SYNTAX_KIND(variant, display) +1
#include "selvo/syntax/kinds.inc"
#undef SELVO_SYNTAX_KIND
    ;

// The display name used in messages ("end of tokens", "group", ...).
std::string_view name(SyntaxKind kind);
// The variant name used in debug output ("MathFieldAccess").
std::string_view variant_name(SyntaxKind kind);
// Writes the variant name.
std::ostream& operator<<(std::ostream& out, SyntaxKind kind);

// Spaces, comments, the shebang and paragraph breaks: attached between the
// nodes the parser builds and skipped by sibling navigation.
constexpr bool is_trivia(SyntaxKind kind) {
  switch (kind) {
    case SyntaxKind::Shebang:
    case SyntaxKind::LineComment:
    case SyntaxKind::BlockComment:
    case SyntaxKind::Space:
    case SyntaxKind::Parbreak:
      return true;
    default:
      return false;
  }
}

// `Not` through `As`, including `None` and `Auto`.
constexpr bool is_keyword(SyntaxKind kind) {
  return kind >= SyntaxKind::Not && kind <= SyntaxKind::As;
}

// Kinds that end an expression or a statement list.
constexpr bool is_terminator(SyntaxKind kind) {
  switch (kind) {
    case SyntaxKind::End:
    case SyntaxKind::Semicolon:
    case SyntaxKind::RightBrace:
    case SyntaxKind::RightParen:
    case SyntaxKind::RightBracket:
      return true;
    default:
      return false;
  }
}

// Opening and closing braces, brackets and parentheses.
constexpr bool is_grouping(SyntaxKind kind) {
  switch (kind) {
    case SyntaxKind::LeftBrace:
    case SyntaxKind::RightBrace:
    case SyntaxKind::LeftBracket:
    case SyntaxKind::RightBracket:
    case SyntaxKind::LeftParen:
    case SyntaxKind::RightParen:
      return true;
    default:
      return false;
  }
}

constexpr bool is_error(SyntaxKind kind) { return kind == SyntaxKind::Error; }

// The mode in which text is read. The lexer treats every mode other than
// Markup and Math as Code.
enum class SyntaxMode : std::uint8_t { Markup = 0, Math = 1, Code = 2 };

std::ostream& operator<<(std::ostream& out, SyntaxMode mode);

}  // namespace selvo::syntax
