#pragma once
// The lexer: one token per call, driven by the parser, which switches its
// mode, moves it back and asks it for columns. Every token comes with its
// finished node: a leaf, an error node, or the small inner node of a raw block
// or a math field access. Lexing never fails: problems become error tokens.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "selvo/syntax/kind.hpp"
#include "selvo/syntax/node.hpp"
#include "selvo/syntax/scanner.hpp"
#include "selvo/utils/shared_string.hpp"

namespace selvo::syntax {

// The deepest the parser nests the tree it builds, and so the deepest any
// walk over a parsed tree recurses. The lexer keeps the nodes it nests (math
// field accesses) within it too.
inline constexpr std::uint32_t kMaxParseDepth = 256;

class MessageCache;

class Lexer final {
 public:
  // Error and hint texts come from `messages` when given, so that a parse
  // shares the texts that repeat; it must outlive the lexer.
  // The nodes the lexer builds take their blocks from `arena` when one is
  // given; it must outlive the lexer.
  Lexer(std::string_view text, SyntaxMode mode, MessageCache* messages = nullptr, NodeArena* arena = nullptr)
      : s_(text), mode_(mode), messages_(messages), arena_(arena) {}

  // Lexes the token at the cursor and moves past it. At the end: `End` with an
  // empty leaf, again and again.
  std::pair<SyntaxKind, SyntaxNode> next();
  // The same, putting the token's node into `node`.
  SyntaxKind next_into(SyntaxNode& node);

  SyntaxMode mode() const { return mode_; }
  // Applies from the next token on; the cursor stays.
  void set_mode(SyntaxMode mode) { mode_ = mode; }
  std::size_t cursor() const { return s_.cursor(); }
  // Clamped to the text and moved back to a character boundary.
  void jump(std::size_t index) { s_.jump(index); }
  // Whether the last token was whitespace containing a newline.
  bool newline() const { return newline_; }
  // Characters between the last newline before `index` and `index`.
  std::size_t column(std::size_t index) const;
  // Off: every token of code goes the general way, so that tests can
  // compare it with the quick way for the most common tokens.
  void set_fast_tokens(bool on) { fast_tokens_ = on; }

 private:
  struct PendingError {
    utils::SharedString message;
    std::vector<Hint> hints;
  };

  utils::SharedString shared(std::string_view text) const;
  SyntaxKind error(std::string_view message);
  void hint(std::string_view text);

  // The token at the cursor when it is one of the plain tokens of code
  // that need no decoding; nothing is moved otherwise.
  std::optional<SyntaxKind> plain_code_token(SyntaxNode& node);
  // Any token; apart from `next_into`, so that a quick token pays neither
  // for a call into it nor for the registers and stack it needs.
  SyntaxKind general_token(SyntaxNode& node);
  SyntaxKind whitespace(std::size_t start);
  SyntaxKind block_comment();
  SyntaxKind raw();
  struct RawWarning;
  class RawBuilder;
  void inline_raw(RawBuilder& raw, std::size_t inner_end);
  std::optional<RawWarning> block_raw(RawBuilder& raw, std::size_t inner_start, std::size_t inner_end);
  static void warn_raw(SyntaxNode& node, const RawWarning& warning, std::size_t n);

  SyntaxKind markup(std::size_t start, char32_t c);
  SyntaxKind backslash();
  SyntaxKind link();
  SyntaxKind numbering(std::size_t start);
  SyntaxKind ref_marker();
  SyntaxKind label();
  SyntaxKind text();
  bool space_or_end() const;
  bool in_word() const;

  SyntaxKind math(std::size_t start, char32_t c);
  std::optional<SyntaxKind> math_shorthand(char32_t c);
  SyntaxKind math_general(std::size_t start, char32_t c);

  SyntaxKind code(std::size_t start, char32_t c);
  SyntaxKind number(std::size_t start, char32_t c);
  SyntaxKind string();
  SyntaxKind ident(std::size_t start);
  SyntaxKind invalid(std::size_t start, char32_t c);

  Scanner s_;
  SyntaxMode mode_;
  MessageCache* messages_;
  NodeArena* arena_;
  // The children of the raw node being built; kept so that its room is reused.
  std::vector<SyntaxNode> raw_children_;
  bool newline_ = false;
  bool fast_tokens_ = true;
  std::optional<PendingError> error_;
  // A node the token built itself (raw blocks, math field accesses).
  std::optional<SyntaxNode> built_;
};

inline SyntaxKind Lexer::next_into(SyntaxNode& node) {
  newline_ = false;
  if (mode_ == SyntaxMode::Code && fast_tokens_) {
    if (std::optional<SyntaxKind> kind = plain_code_token(node)) return *kind;
  }
  return general_token(node);
}

struct LinkPrefix {
  std::string_view prefix;
  bool balanced = true;
};

// The longest prefix of `text` that can continue an automatic link, and
// whether its brackets are balanced.
LinkPrefix link_prefix(std::string_view text);

// The lines of a text without their terminators (CR LF counts once); at least
// one, and a text ending in a newline ends with an empty line.
std::vector<std::string_view> split_newlines(std::string_view text);

}  // namespace selvo::syntax
