// The lexer must be lossless (token texts concatenate to the input), always
// make progress, and never crash, in every mode and when the mode changes
// between tokens as the parser changes it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "selvo/syntax/lexer.hpp"

namespace {

using selvo::syntax::Lexer;
using selvo::syntax::SyntaxKind;
using selvo::syntax::SyntaxMode;

void check(bool condition) {
  if (!condition) std::abort();
}

// Lexes the whole text; `switching` cycles through the modes token by token.
void lex_all(std::string_view text, SyntaxMode mode, bool switching) {
  Lexer lexer(text, mode);
  std::string joined;
  unsigned turn = 0;
  for (;;) {
    std::size_t before = lexer.cursor();
    auto [kind, node] = lexer.next();
    if (kind == SyntaxKind::End) {
      check(node.len() == 0 && lexer.cursor() == text.size());
      break;
    }
    check(lexer.cursor() > before);
    check(node.len() == lexer.cursor() - before);
    check(node.kind() == kind);
    joined += node.full_text();
    if (switching) lexer.set_mode(static_cast<SyntaxMode>(++turn % 3));
  }
  check(joined == text);
}

// Code's quick way for its most common tokens must give what the general
// way gives, token for token.
void compare_quick_tokens(std::string_view text) {
  Lexer quick(text, SyntaxMode::Code);
  Lexer general(text, SyntaxMode::Code);
  general.set_fast_tokens(false);
  for (;;) {
    auto [kind, node] = quick.next();
    auto [general_kind, general_node] = general.next();
    check(kind == general_kind && node.tag() == general_node.tag());
    check(node.full_text() == general_node.full_text() && node.error_message() == general_node.error_message());
    check(node.hints().size() == general_node.hints().size());
    for (std::size_t i = 0; i < node.hints().size(); ++i) {
      check(node.hints()[i].text == general_node.hints()[i].text);
    }
    check(quick.newline() == general.newline() && quick.cursor() == general.cursor());
    if (kind == SyntaxKind::End) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (SyntaxMode mode : {SyntaxMode::Markup, SyntaxMode::Math, SyntaxMode::Code}) lex_all(text, mode, false);
  lex_all(text, SyntaxMode::Markup, true);
  compare_quick_tokens(text);
  return 0;
}
