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
      if (depth > 0) --depth;
      continue;
    }
    if (token->kind != TokenKind::Open && token->kind != TokenKind::SelfClosing) continue;
    const std::vector<std::string_view> attributes = lexer::attributes(token->text(text));
    if (attributes.size() > kMaxAttributes) return parse::FoundProblem{parse::ProblemKind::TooComplex, token->start};
    for (const std::string_view attribute : attributes) {
      if (attribute.size() >= 5 && attribute.starts_with("xmlns")) ++declarations;
    }
    if (declarations > kMaxNamespaceDeclarations) {
      return parse::FoundProblem{parse::ProblemKind::TooComplex, token->start};
    }
    if (token->kind == TokenKind::Open && ++depth > kMaxDepth) {
      return parse::FoundProblem{parse::ProblemKind::TooDeep, token->start};
    }
  }
  return std::nullopt;
}

}  // namespace pilvar::emit::formats::xml::prescan
