/*
 * Walks the tokens of a text once, with no tree built, and gives up at the first tag that breaks a
 * limit on attributes, namespace declarations or open depth. The problem returned carries that
 * tag's start offset; a text within the limits gives no value.
 */
#include "pilvar/emit/formats/xml/prescan.hpp"

#include "pilvar/emit/formats/xml/lexer.hpp"

namespace pilvar::emit::formats::xml::prescan {

std::optional<parse::FoundProblem> check(std::string_view text) {
  using lexer::TokenKind;
  std::size_t depth = 0;
  // Counted over the whole text and never decreased, so declarations spread
  // over many elements add up.
  std::size_t declarations = 0;
  lexer::Tokens walk(text);
  while (const std::optional<lexer::Token> token = walk.next()) {
    if (token->kind == TokenKind::Close) {
      // A close tag with nothing open is skipped, since lowering an unsigned zero would wrap round
      // and report TooDeep at the next start tag.
      if (depth > 0) --depth;
      continue;
    }
    if (token->kind != TokenKind::Open && token->kind != TokenKind::SelfClosing) continue;
    std::size_t attributes = 0;
    lexer::Attributes walk_attributes(token->text(text));
    while (const std::optional<std::string_view> attribute = walk_attributes.next()) {
      ++attributes;
      if (attribute->size() >= 5 && attribute->starts_with("xmlns")) ++declarations;
    }
    if (attributes > kMaxAttributes) return parse::FoundProblem{parse::ProblemKind::TooComplex, token->start};
    if (declarations > kMaxNamespaceDeclarations) {
      return parse::FoundProblem{parse::ProblemKind::TooComplex, token->start};
    }
    // Self-closing tags leave the depth alone, as no close tag follows to lower it.
    if (token->kind == TokenKind::Open && ++depth > kMaxDepth) {
      return parse::FoundProblem{parse::ProblemKind::TooDeep, token->start};
    }
  }
  return std::nullopt;
}

}  // namespace pilvar::emit::formats::xml::prescan
