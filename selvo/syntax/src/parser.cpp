/*
 * Builds syntax trees from markup, code or math by recursive descent. One token of lookahead is
 * held; eating it pushes its node onto a flat list and lexes the next, whose leading trivia goes
 * straight to that list. A construct notes the list's length at its start and later folds what
 * lies above into one inner node, so the list works as a stack. Errors become nodes and parsing
 * goes on. As the lookahead is lexed early, a change of lexer mode or newline rule goes through
 * helpers that reread it. Ambiguous parentheses are parsed, rewound and memoized.
 */
#include "selvo/syntax/parser.hpp"

#include <fmt/format.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "selvo/syntax/ast.hpp"
#include "selvo/syntax/chars.hpp"
#include "selvo/syntax/lexer.hpp"
#include "message_cache.hpp"
#include "quote_scan.hpp"
#include "selvo/utils/math_class.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::syntax {
namespace {

using K = SyntaxKind;
using utils::SharedString;

// A set of kinds: one bit per kind.
class KindSet {
 public:
  constexpr KindSet() = default;
  constexpr KindSet(std::initializer_list<K> kinds) {
    for (K kind : kinds) add(kind);
  }
  // The kind's number picks a word and a bit in it: kind 70 lands in word 1 (70 / 64) at bit 6 (70
  // % 64). The one is 64 bits wide before the shift, since shifting a plain int that far would be
  // undefined.
  constexpr void add(K kind) { bits_[index(kind) / 64] |= std::uint64_t{1} << (index(kind) % 64); }
  constexpr void remove(K kind) { bits_[index(kind) / 64] &= ~(std::uint64_t{1} << (index(kind) % 64)); }
  constexpr bool contains(K kind) const { return (bits_[index(kind) / 64] >> (index(kind) % 64)) & 1; }
  constexpr KindSet operator|(KindSet other) const {
    KindSet out = *this;
    for (int i = 0; i < 3; ++i) out.bits_[i] |= other.bits_[i];
    return out;
  }
  constexpr KindSet without(std::initializer_list<K> kinds) const {
    KindSet out = *this;
    for (K kind : kinds) out.remove(kind);
    return out;
  }

 private:
  static constexpr unsigned index(K kind) { return static_cast<unsigned>(kind); }
  std::uint64_t bits_[3] = {0, 0, 0};
  // Three words hold 192 bits. A kind numbered beyond that would index past the array; raising the
  // limit means a longer array and a longer loop in `operator|`.
  static_assert(kKindCount <= 8 * sizeof bits_, "one bit per kind");
};

// Tokens that can begin a code expression. `code_exprs` and the lists test this first and eat
// anything else as unexpected, so a new form of expression needs an entry here as well as a case
// in `code_expr_prec`.
constexpr KindSet kCodeExprStart = {
    K::Raw,  K::Label,  K::LeftBrace, K::LeftBracket, K::LeftParen, K::Underscore, K::Dollar,   K::Plus,
    K::Minus, K::Not,   K::None,      K::Auto,        K::Let,       K::Set,        K::Show,     K::Context,
    K::If,   K::For,    K::While,     K::Break,       K::Continue,  K::Return,     K::Import,   K::Include,
    K::Ident, K::Bool,  K::Int,       K::Float,       K::Numeric,   K::Str};
// Leaves out the tokens that `code_expr_prec` rejects when called with `atomic` set.
constexpr KindSet kAtomicStart = kCodeExprStart.without({K::Underscore, K::Plus, K::Minus, K::Not});
constexpr KindSet kPatternStart = kAtomicStart | KindSet{K::Underscore};
constexpr KindSet kParamStart = kPatternStart | KindSet{K::Dots};
constexpr KindSet kItemStart = kCodeExprStart | KindSet{K::Dots};
// `not in` is absent because it takes two tokens, which `code_expr_prec` handles apart. A kind
// added here without a case in `binary_precedence` would bind as weakly as an assignment.
constexpr KindSet kBinaryOps = {K::Star, K::Slash, K::Plus,   K::Minus,  K::EqEq,   K::ExclEq,
                                K::Lt,   K::LtEq,  K::Gt,     K::GtEq,   K::In,     K::And,
                                K::Or,   K::Eq,    K::PlusEq, K::HyphEq, K::StarEq, K::SlashEq};
constexpr KindSet kStmtStart = {K::Let, K::Set, K::Show, K::Import, K::Include, K::Return};
constexpr KindSet kMathExprStart = {K::Linebreak, K::Escape,    K::MathText,  K::MathIdent,    K::MathFieldAccess,
                                     K::MathShorthand, K::MathAlignPoint, K::MathPrimes, K::Hash, K::LeftBrace,
                                     K::RightBrace, K::LeftParen, K::RightParen, K::Comma,     K::Semicolon,
                                     K::Dot,       K::Root,      K::Bang,      K::Str};
// Meeting one of these inside a parenthesized list means that the closing parenthesis is missing.
// The list stops in front of it, so an enclosing block still finds its own closing token.
constexpr KindSet kUnclosedAt = {K::End, K::RightBrace, K::RightBracket, K::Semicolon};
// The dollar is a stop so that an argument list left open ends with its equation and does not run
// into the text after it.
constexpr KindSet kMathArgStop = {K::End, K::RightParen, K::Comma, K::Semicolon, K::Dollar};

constexpr std::uint32_t kMaxDepth = kMaxParseDepth;
// The bytes of text per node of the parser's list that its first reserve
// counts on.
constexpr std::size_t kBytesPerNode = 8;

// Binding strengths of code operators, weakest first. `not` binds its
// operand like a comparison; unary plus and minus bind tighter than any
// binary operator.
namespace code_prec {
constexpr int kAssign = 1;
constexpr int kOr = 2;
constexpr int kAnd = 3;
constexpr int kCompare = 4;
constexpr int kAdd = 5;
constexpr int kMul = 6;
constexpr int kUnarySign = 7;
}  // namespace code_prec

// Binding strengths of math operators, weakest first: fractions, then
// attachments (sub- and superscripts, primes), then factorials.
namespace math_prec {
constexpr int kFrac = 1;
constexpr int kAttach = 2;
constexpr int kFactorial = 3;
}  // namespace math_prec

// Callers test `kBinaryOps` first: the default case gives any other kind the strength of an
// assignment.
int binary_precedence(K kind) {
  switch (kind) {
    case K::Star:
    case K::Slash:
      return code_prec::kMul;
    case K::Plus:
    case K::Minus:
      return code_prec::kAdd;
    case K::EqEq:
    case K::ExclEq:
    case K::Lt:
    case K::LtEq:
    case K::Gt:
    case K::GtEq:
    case K::In:
      return code_prec::kCompare;
    case K::And:
      return code_prec::kAnd;
    case K::Or:
      return code_prec::kOr;
    default:
      return code_prec::kAssign;
  }
}

bool is_assignment(K kind) {
  return kind == K::Eq || kind == K::PlusEq || kind == K::HyphEq || kind == K::StarEq || kind == K::SlashEq;
}

// Decides whether math text joins a parenthesis right after it, as in `f(x)`. A single character
// also passes when its math class is alphabetic; longer text needs letters throughout, so `ab`
// passes and `a1` does not.
bool math_text_is_alphabetic(std::string_view text) {
  if (text.empty()) return true;
  auto letter = [](char32_t c) {
    // Setting bit 0x20 folds ASCII capitals onto small letters: `Q` (0x51) becomes `q` (0x71),
    // while `[` (0x5B) becomes `{` (0x7B) and stays outside the range. Unicode has no letters from
    // 0x80 to 0xA9, so the slower lookup starts at 0xAA.
    return (c < 128 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) || (c >= 0xAA && detail::is_alphabetic_slow(c));
  };
  auto first = utf8::decode(text, 0);
  if (first.len == text.size()) {
    return letter(first.c) || utils::default_math_class(first.c) == utils::MathClass::Alphabetic;
  }
  for (std::size_t pos = 0; pos < text.size();) {
    auto [c, len] = utf8::decode(text, pos);
    if (!letter(c)) return false;
    pos += len;
  }
  return true;
}

// What to do with a token that follows a line break: keep its kind, or show it as `K::End` so that
// the running construct stops. One rule is in force at a time; a nested construct replaces it and
// puts it back.
struct NewlineMode {
  enum class Tag : std::uint8_t { Continue, Stop, StopUnlessElseOrDot, StopAtParbreak, RequireIndent };
  Tag tag = Tag::Continue;
  std::size_t column = 0;

  static NewlineMode continue_() { return {Tag::Continue, 0}; }
  static NewlineMode stop() { return {Tag::Stop, 0}; }
  static NewlineMode stop_unless_else_or_dot() { return {Tag::StopUnlessElseOrDot, 0}; }
  static NewlineMode stop_at_parbreak() { return {Tag::StopAtParbreak, 0}; }
  static NewlineMode require_indent(std::size_t column) { return {Tag::RequireIndent, column}; }
};

struct Newline {
  // Filled in markup mode only. Elsewhere it stays empty, and an empty column passes the
  // indentation rule.
  std::optional<std::size_t> column;
  bool parbreak = false;
};

// The lookahead. `node` is what was lexed, while `kind` may say `K::End` instead when the newline
// rule hides the token, so the real kind can be recovered from the node. The last `n_trivia` nodes
// of the list are the trivia before this token, and `prev_end` is where that trivia begins.
struct Token {
  K kind = K::End;
  SyntaxNode node;
  std::size_t n_trivia = 0;
  std::optional<Newline> newline;
  std::size_t start = 0;
  std::size_t prev_end = 0;
};

// What a rewind needs. The list is merely cut back to `nodes_len`, so restoring is right only
// while the nodes below that length are unchanged. The trivia before the token lies below it and
// survives.
struct Checkpoint {
  Token token;
  std::size_t cursor;
  SyntaxMode mode;
  std::size_t nodes_len;
};

// A finished parse from one parenthesis on: its nodes as a range of `arena_`, and the state to go
// on from. Offsets are kept, since the arena may move its storage when it grows.
struct MemoEntry {
  std::size_t arena_start;
  std::size_t arena_end;
  Token token;
  std::size_t cursor;
  SyntaxMode mode;
};

// An item of a list parsed ahead on its own: the nodes the item's parse
// pushes from its first token on, and the state it leaves, which is the
// comma after it.
struct ReadyItem {
  std::size_t start = 0;
  std::vector<SyntaxNode> nodes;
  Token token;
  std::size_t cursor = 0;
  // Set if the parse stopped at the very comma that the scan of the plain text had predicted.
  bool ok = false;
};

// A list whose items starting with a parenthesis span at least this many
// bytes has them parsed side by side; each task takes items of about
// `kItemTaskBytes`.
constexpr std::size_t kParallelItemBytes = std::size_t{1} << 16;
constexpr std::size_t kItemTaskBytes = std::size_t{1} << 14;

// Where the balanced group that opens at `open` (a parenthesis) ends, just
// after its closing parenthesis, if it holds nothing but parentheses,
// commas, white space, strings, and the plain characters of names,
// numbers and pairs. Within such a group only a string can hide a
// parenthesis, so the parser's group ends at the same place; anything
// else (a comment, a content block, raw text, math) gives no end, and
// `seen` tells how far the look went.
std::optional<std::size_t> plain_group_end(std::string_view text, std::size_t open, std::size_t& seen) {
  std::size_t depth = 0;
  for (std::size_t pos = open; pos < text.size(); ++pos) {
    const char c = text[pos];
    switch (c) {
      case '(':
        ++depth;
        break;
      case ')':
        // The scan starts on an opening parenthesis, so the depth is at least 1 here and cannot
        // wrap. In `((1), 2)` it goes 1, 2, 1, 0, and the end is the offset just after the eighth
        // character.
        if (--depth == 0) {
          seen = pos + 1;
          return pos + 1;
        }
        break;
      case '"':
        // As the lexer reads a string: a backslash takes the byte after it.
        for (++pos;; pos += 2) {
          // In `"a\"b"` with the opening quote at 0, the search starts at 1, finds the backslash
          // at 2, skips to 4 and finds the closing quote at 5.
          pos = find_quote_or_backslash(text, pos);
          if (pos >= text.size()) {
            seen = pos;
            return std::nullopt;
          }
          if (text[pos] == '"') break;
        }
        break;
      case ',':
      case ' ':
      case '\t':
      case '\n':
      case '\r':
      case '.':
      case '_':
      case '-':
      case '+':
      case '*':
      case ':':
        break;
      default:
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
          seen = pos;
          return std::nullopt;
        }
    }
  }
  seen = text.size();
  return std::nullopt;
}

bool is_plain_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class Parser {
 public:
  Parser(std::string_view text, SyntaxMode mode) : text_(text), lexer_(text, mode, &messages_, &blocks_) {
    // The list holds the top level's children and, above them, the nodes of
    // the constructs still open. Markup has about one top-level node per ten
    // bytes (a run of words is one text node); reserving one per eight spares
    // the copies of a list that doubles its way up, and what the text does
    // not fill is never written.
    nodes_.reserve(text.size() / kBytesPerNode + 1);
    lex();
  }

  // A parser for items parsed ahead in code mode; it parses nothing
  // ahead itself.
  struct ForItems {};
  // Lexes nothing yet: `parse_item` has to place the lexer and fetch the first token.
  Parser(std::string_view text, ForItems) : text_(text), lexer_(text, SyntaxMode::Code, &messages_, &blocks_), ahead_(false) {}

  // Takes the list, so the parser is spent afterwards. Trivia at the end of the text is in the
  // list by then, as it was pushed while looking for the end.
  SyntaxNode finish(K kind) { return SyntaxNode::inner(kind, std::move(nodes_)); }

  // Parses the list item at `start` (a parenthesis) as an item of a
  // parenthesized list at `depth` would be, up to the comma expected at
  // `comma`.
  ReadyItem parse_item(std::size_t start, std::size_t comma, std::uint32_t depth) {
    // One parser serves a whole batch. The list was moved out by the item before, so clearing it
    // gives it a known state, and the memo's entries belong to text already passed.
    nodes_.clear();
    memo_.clear();
    arena_.clear();
    lexer_.set_mode(SyntaxMode::Code);
    lexer_.jump(start);
    nl_mode_ = NewlineMode::continue_();
    depth_ = depth;
    token_ = Token();
    lex();
    code_expr();
    ReadyItem item;
    item.start = start;
    // The parser that takes this item resumes from the comma. Code mode is demanded here, so the
    // item need not record a mode.
    item.ok = token_.kind == K::Comma && token_.start == comma && lexer_.mode() == SyntaxMode::Code;
    item.nodes = std::move(nodes_);
    item.token = std::move(token_);
    item.cursor = lexer_.cursor();
    return item;
  }

  // ---- Grammar entry points --------------------------------------------------
  void markup_exprs(bool at_start, KindSet stop);
  void code_exprs(KindSet stop);
  std::size_t math_exprs(KindSet stop);

 private:
  // ---- Token handling ----------------------------------------------------------
  K stop_at(const Newline& newline, K kind) const {
    switch (nl_mode_.tag) {
      case NewlineMode::Tag::Continue:
        return kind;
      case NewlineMode::Tag::Stop:
        return K::End;
      case NewlineMode::Tag::StopUnlessElseOrDot:
        // Lets `else` and a chained `.field` open the next line of a statement, while other tokens
        // there end it.
        return kind == K::Else || kind == K::Dot ? kind : K::End;
      case NewlineMode::Tag::StopAtParbreak:
        return newline.parbreak ? K::End : kind;
      case NewlineMode::Tag::RequireIndent:
        // With a marker at column 4, a token on a later line at column 4 or less ends the item,
        // and one at column 5 stays in it.
        return newline.column && *newline.column <= nl_mode_.column ? K::End : kind;
    }
    return kind;
  }

  // Lexes the next token, with the trivia before it, into `token_`.
  void lex() {
    Token& token = token_;
    // The cursor stands right behind the token just eaten, in front of any trivia.
    token.prev_end = lexer_.cursor();
    token.start = token.prev_end;
    token.n_trivia = 0;
    token.newline.reset();
    K kind = lexer_.next_into(token.node);
    bool had_newline = false;
    bool parbreak = false;
    while (is_trivia(kind)) {
      had_newline = had_newline || lexer_.newline();
      parbreak = parbreak || kind == K::Parbreak;
      // Trivia enters the list before the token it precedes, which keeps the list in the order of
      // the text and lets `before_trivia` find the end of the last construct by subtraction.
      nodes_.push_back(std::move(token.node));
      ++token.n_trivia;
      token.start = lexer_.cursor();
      kind = lexer_.next_into(token.node);
    }
    if (had_newline) {
      Newline newline;
      // The column is that of the token after the trivia, so blank lines and comments before it do
      // not affect indentation.
      if (lexer_.mode() == SyntaxMode::Markup) newline.column = lexer_.column(token.start);
      newline.parbreak = parbreak;
      token.newline = newline;
      token.kind = stop_at(newline, kind);
    } else {
      token.kind = kind;
    }
  }

  void recompute_kind() {
    // Starts from the node's own kind, so a token hidden under the old rule can reappear and a
    // visible one can become hidden.
    K kind = token_.node.kind();
    token_.kind = token_.newline ? stop_at(*token_.newline, kind) : kind;
  }

  K current() const { return token_.kind; }
  bool at(K kind) const { return token_.kind == kind; }
  bool at_set(KindSet set) const { return set.contains(token_.kind); }
  bool directly_at(K kind) const { return at(kind) && token_.n_trivia == 0; }
  bool had_trivia() const { return token_.n_trivia > 0; }
  bool had_newline() const { return token_.newline.has_value(); }
  std::string_view current_text() const { return token_.node.text().view(); }
  bool end() const { return at(K::End); }

  std::size_t marker() const { return nodes_.size(); }
  std::size_t before_trivia() const { return nodes_.size() - token_.n_trivia; }

  // Pushes the current token and lexes the next; returns the index of the pushed node.
  std::size_t eat() {
    // The index stays good until a node is inserted, erased or wrapped below it. Trivia lexed by
    // the next call lands above it.
    std::size_t index = nodes_.size();
    nodes_.push_back(std::move(token_.node));
    lex();
    return index;
  }
  bool eat_if(K kind) {
    if (!at(kind)) return false;
    eat();
    return true;
  }
  void convert_and_eat(K kind) {
    token_.node.convert_to_kind(kind);
    eat();
  }

  void wrap(std::size_t from, K kind) {
    // Trailing trivia stays outside the new node: with `a`, `+`, `b` and a space in the list,
    // wrapping from 0 leaves the new node and the space. Indices above `from` mean nothing
    // afterwards.
    std::size_t to = before_trivia();
    // A start noted after trivia can lie past the end when nothing followed it, as in a heading
    // without text. The clamp then puts an empty node in front of that trivia.
    from = std::min(from, to);
    SyntaxNode node = SyntaxNode::inner_from(kind, std::span<SyntaxNode>(nodes_.data() + from, to - from), &blocks_);
    const auto first = nodes_.begin() + static_cast<std::ptrdiff_t>(from);
    if (from == to) {
      nodes_.insert(first, std::move(node));
    } else {
      // The first moved-from slot takes the new node; the rest close up.
      *first = std::move(node);
      nodes_.erase(first + 1, nodes_.begin() + static_cast<std::ptrdiff_t>(to));
    }
  }

  void flush_trivia() {
    // Makes the trivia part of the content, so the next wrap takes it in. Moving `prev_end` past
    // it keeps `enter_modes` from going back and lexing it a second time.
    token_.n_trivia = 0;
    token_.prev_end = token_.start;
  }

  template <class F>
  void enter_modes(SyntaxMode mode, NewlineMode nl_mode, F&& body) {
    // Call this while the opening token is still the lookahead. The body eats that token, and so
    // the first token behind it is already read in the new mode.
    SyntaxMode previous_mode = lexer_.mode();
    NewlineMode previous_nl = nl_mode_;
    lexer_.set_mode(mode);
    nl_mode_ = nl_mode;
    body();
    nl_mode_ = previous_nl;
    // The lookahead was judged by the inner newline rule and has to be judged again by the outer
    // one, even when the mode does not change.
    recompute_kind();
    if (mode != previous_mode) {
      lexer_.set_mode(previous_mode);
      // The token after the construct was lexed in the inner mode. It and its trivia are dropped
      // and read again from the end of the last eaten token, since the same characters can give
      // different tokens in the outer mode.
      lexer_.jump(token_.prev_end);
      nodes_.resize(nodes_.size() - token_.n_trivia);
      lex();
    }
  }

  template <class F>
  void with_nl_mode(NewlineMode nl_mode, F&& body) {
    NewlineMode previous = nl_mode_;
    // The current token keeps its kind here, and only tokens lexed from now on meet the new rule.
    // A statement's first token often follows a line break and would otherwise end the statement
    // before it began.
    nl_mode_ = nl_mode;
    body();
    nl_mode_ = previous;
    recompute_kind();
  }

  // A parenthesised, comma-separated list in which newlines do not end
  // anything: eats the opening paren, runs `after_open`, then calls `item`
  // for each item that starts with a token of `start`, until the closing
  // paren. The node at `open` becomes an error when the list is left
  // unclosed. Answers whether any item was followed by a comma.
  template <class F, class G>
  bool paren_items(std::size_t open, KindSet start, G&& after_open, F&& item) {
    // `open` must be the index that the parenthesis is about to take, which is `marker()` at the
    // time of the call.
    bool any_comma = false;
    with_nl_mode(NewlineMode::continue_(), [&] {
      eat();
      after_open();
      for (;;) {
        if (eat_if(K::RightParen)) break;
        if (at_set(kUnclosedAt)) {
          nodes_[open].convert_to_error(messages_.get("unclosed delimiter"));
          break;
        }
        if (!at_set(start)) {
          // Eats the token, so the loop moves on even when nothing fits.
          unexpected();
          continue;
        }
        item();
        // No comma is needed before a terminator, so a trailing one is optional. When one is
        // missing between items, the error is noted and the next item is parsed all the same.
        if (!is_terminator(current()) && expect(K::Comma)) any_comma = true;
      }
    });
    return any_comma;
  }
  template <class F>
  bool paren_items(std::size_t open, KindSet start, F&& item) {
    return paren_items(open, start, [] {}, std::forward<F>(item));
  }

  // ---- Errors ---------------------------------------------------------------------
  bool after_error() const {
    std::size_t m = before_trivia();
    return m > 0 && nodes_[m - 1].kind() == K::Error;
  }

  void trim_errors() {
    // Drops errors that cover no text and stand at the end of the list, so that an error with real
    // text behind them is not reported twice.
    std::size_t end = before_trivia();
    std::size_t start = end;
    while (start > 0 && nodes_[start - 1].kind() == K::Error && nodes_[start - 1].len() == 0) --start;
    nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(start), nodes_.begin() + static_cast<std::ptrdiff_t>(end));
  }

  void expected_at(std::size_t at, std::string_view what) {
    nodes_.insert(nodes_.begin() + static_cast<std::ptrdiff_t>(at),
                  SyntaxNode::error(messages_.format("expected {}", what), SharedString()));
  }

  void expected(std::string_view what) {
    // One mistake should give one message. An error token from the lexer is eaten and speaks for
    // itself, and nothing is added right after an existing error. Otherwise an empty error goes in
    // before the trivia, next to the construct that lacks something.
    if (at(K::Error)) {
      trim_errors();
      eat();
    } else if (!after_error()) {
      expected_at(before_trivia(), what);
    }
  }

  bool expect(K kind) {
    if (at(kind)) {
      eat();
      return true;
    }
    // A keyword in the place of a name is eaten and marked as the error. Left in place, it would
    // begin a construct of its own and cause further errors.
    if (kind == K::Ident && is_keyword(current())) {
      trim_errors();
      nodes_[eat()].expected("identifier");
      return false;
    }
    expected(name(kind));
    return false;
  }

  void unexpected() {
    trim_errors();
    // `eat` may move the list's storage, but it runs before the element is looked up, and the
    // index it returns is that of the eaten node.
    nodes_[eat()].unexpected();
  }

  void hint_last(std::string_view text) {
    std::size_t m = before_trivia();
    if (m == 0) return;
    SyntaxNode& node = nodes_[m - 1];
    // The grammar only hints at errors it just made; anything else is left alone.
    if (node.tag() == SyntaxNode::Tag::Error || node.tag() == SyntaxNode::Tag::Warning) {
      node.hint(messages_.get(text));
    }
  }

  // ---- Depth limit -------------------------------------------------------------------
  // Gives back, on leaving a scope, the depth it was entered at; `deeper`
  // may raise it within the scope.
  struct DepthScope {
    explicit DepthScope(std::uint32_t& depth) : depth_(depth), entered_(depth) {}
    ~DepthScope() { depth_ = entered_; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;
    std::uint32_t& depth_;
    std::uint32_t entered_;
  };
  struct DepthGuard : DepthScope {
    // The base has saved the old depth by now, so its destructor undoes this step and whatever
    // `deeper` adds within the scope.
    explicit DepthGuard(std::uint32_t& depth) : DepthScope(depth) { ++depth; }
  };

  // One more level for a construct that wraps what was parsed before it
  // (an operator chain, a call on a call, an `else if`): the tree grows as
  // deep with such chains as with nesting, so they count against the same
  // limit. At the limit the next group becomes the depth error and the
  // chain ends there.
  bool deeper() {
    if (depth_ >= kMaxDepth) {
      depth_exceeded(std::nullopt);
      return false;
    }
    ++depth_;
    return true;
  }
  // For the wraps of a loop that wraps its own result again and again: the
  // first makes the level that the loop's function already counts, and each
  // one after it a level more.
  bool next_link(bool& linked) {
    // In `a.b.c` the field `b` uses the level already counted and `c` adds one, so a chain of n
    // links adds n - 1 levels.
    if (!linked) {
      linked = true;
      return true;
    }
    return deeper();
  }

  // Covers one bracketed group (or, with a stop set, everything up to it)
  // with one error node, without recursing.
  void depth_exceeded(std::optional<KindSet> stop) {
    // Taken behind the current token's trivia, which therefore stays outside the error.
    std::size_t m = nodes_.size();
    NewlineMode previous = nl_mode_;
    // Line breaks inside the skipped group must not end it, so the newline rule is lifted until
    // the group is eaten.
    nl_mode_ = NewlineMode::continue_();
    recompute_kind();
    int balance = 0;
    bool ate = false;
    for (;;) {
      if (end()) break;
      if (stop && balance == 0 && at_set(*stop)) break;
      // For `((a)) b` without a stop set the balance runs 1, 2, 2, 1, 0, and the loop ends before
      // `b`. A token that is no bracket is eaten alone, which still makes progress.
      if (!stop && ate && balance == 0) break;
      K kind = current();
      if (kind == K::LeftBrace || kind == K::LeftBracket || kind == K::LeftParen) ++balance;
      if ((kind == K::RightBrace || kind == K::RightBracket || kind == K::RightParen) && balance > 0) --balance;
      eat();
      ate = true;
    }
    nl_mode_ = previous;
    recompute_kind();
    std::size_t to = before_trivia();
    std::size_t from = std::min(m, to);
    std::size_t len = 0;
    // The eaten nodes lie side by side in the text and end at `prev_end`, so their total length
    // gives the slice that the single error node must carry.
    for (std::size_t i = from; i < to; ++i) len += nodes_[i].len();
    std::size_t text_end = token_.prev_end;
    SyntaxNode error = SyntaxNode::error(messages_.get("maximum parsing depth exceeded"),
                                         SharedString(text_.substr(text_end - len, len)));
    nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(from), nodes_.begin() + static_cast<std::ptrdiff_t>(to));
    nodes_.insert(nodes_.begin() + static_cast<std::ptrdiff_t>(from), std::move(error));
  }

  // ---- Checkpoints and the parenthesis memo -------------------------------------------
  Checkpoint checkpoint() const { return {token_, lexer_.cursor(), lexer_.mode(), nodes_.size()}; }

  void restore(const Checkpoint& cp) {
    // Items parsed ahead follow the first way through the text only.
    ready_.clear();
    ready_next_ = 0;
    // Cuts off what was parsed since the checkpoint. The lexer then resumes behind the saved
    // token, which is put back as the lookahead without being lexed again.
    nodes_.resize(cp.nodes_len);
    lexer_.jump(cp.cursor);
    lexer_.set_mode(cp.mode);
    token_ = cp.token;
  }

  bool memo_lookup(std::size_t key) {
    auto found = memo_.find(key);
    if (found == memo_.end()) return false;
    const MemoEntry& entry = found->second;
    // The nodes are copied rather than moved, as a further rewind can ask for the same entry
    // again.
    nodes_.insert(nodes_.end(), arena_.begin() + static_cast<std::ptrdiff_t>(entry.arena_start),
                  arena_.begin() + static_cast<std::ptrdiff_t>(entry.arena_end));
    lexer_.jump(entry.cursor);
    lexer_.set_mode(entry.mode);
    token_ = entry.token;
    return true;
  }

  void memo_store(std::size_t key, const Checkpoint& cp) {
    std::size_t start = arena_.size();
    // Stores the nodes from the parenthesis on. Trivia behind the expression is among them and
    // belongs to the stored token's count.
    arena_.insert(arena_.end(), nodes_.begin() + static_cast<std::ptrdiff_t>(cp.nodes_len), nodes_.end());
    memo_[key] = MemoEntry{start, arena_.size(), token_, lexer_.cursor(), lexer_.mode()};
  }

  // ---- Markup ------------------------------------------------------------------------
  void markup_expr(bool at_start, int& nesting);
  void strong_or_emph(K delimiter, K kNodeKind);
  void heading();
  void list_or_enum_item(K kNodeKind);
  void term_item();
  std::size_t marker_column() const {
    // A marker after a line break has its column at hand; one at the start of the text or of a
    // content block has to be measured.
    if (token_.newline && token_.newline->column) return *token_.newline->column;
    return lexer_.column(token_.start);
  }
  void reference();
  void embedded_code_expr();
  void content_block();

  // ---- Code ----------------------------------------------------------------------------
  void code_block();
  void code_expr() { code_expr_prec(false, 0); }
  // `code_expr` for an item of a parenthesized list, which may have been
  // parsed ahead.
  void item_expr() {
    if (!take_ready_item()) code_expr();
  }
  bool take_ready_item();
  void parse_items_ahead();
  void code_expr_prec(bool atomic, int min_prec);
  void expr_with_paren(bool atomic);
  K parenthesized_or_array_or_dict();
  void args();
  void block();
  void let_binding();
  void set_rule();
  void show_rule();
  void contextual(bool atomic);
  void conditional();
  void while_loop();
  void for_loop();
  void module_import();
  void import_items();
  void keyword_alone(K kNodeKind);
  void func_return();
  using Names = std::unordered_set<std::string>;
  void pattern(bool reassignment, Names& names, std::optional<std::string_view> word);
  void pattern_leaf(bool reassignment, Names& names, std::optional<std::string_view> word);
  void destructuring_or_parenthesized(bool reassignment, Names& names);
  void params(std::size_t marker);

  // ---- Math ----------------------------------------------------------------------------
  void equation();
  void math_expr_prec(int min_prec, KindSet script_stop);
  void math_delimited();
  void math_unparen(std::size_t marker);
  void math_args();

  std::string_view text_;
  MessageCache messages_;  // before the lexer, which uses it
  NodeArena blocks_;       // likewise
  Lexer lexer_;
  NewlineMode nl_mode_;
  Token token_;
  std::vector<SyntaxNode> nodes_;
  std::vector<SyntaxNode> arena_;
  std::unordered_map<std::size_t, MemoEntry> memo_;
  std::uint32_t depth_ = 0;
  // Items parsed ahead, in the order of the text, from `ready_next_` on
  // not yet taken; none are parsed ahead again before `scanned_to_`.
  bool ahead_ = true;
  std::vector<ReadyItem> ready_;
  std::size_t ready_next_ = 0;
  std::size_t scanned_to_ = 0;
};

// ==== Markup ==============================================================================

void Parser::markup_exprs(bool at_start, KindSet stop) {
  if (depth_ >= kMaxDepth) {
    depth_exceeded(stop);
    return;
  }
  int nesting = 0;
  // A right bracket ends the run only when no left bracket of this run is open. In `[a [b] c]` the
  // inner pair becomes text, and the last bracket closes the block.
  while (!(at_set(stop) && !(at(K::RightBracket) && nesting > 0))) {
    markup_expr(at_start, nesting);
    // Markers for headings, lists and terms count only for the first token after a line break.
    at_start = had_newline();
  }
}

void Parser::markup_expr(bool at_start, int& nesting) {
  if (depth_ >= kMaxDepth) {
    depth_exceeded(std::nullopt);
    return;
  }
  DepthGuard guard(depth_);
  switch (current()) {
    case K::Text:
    case K::Linebreak:
    case K::Escape:
    case K::Shorthand:
    case K::SmartQuote:
    case K::Raw:
    case K::Link:
    case K::Label:
      eat();
      return;
    case K::LeftBracket:
      ++nesting;
      // A bare bracket in markup is text. The content blocks of references and embedded calls are
      // taken by their own parsers and do not get here.
      convert_and_eat(K::Text);
      return;
    case K::RightBracket:
      if (nesting > 0) {
        --nesting;
        convert_and_eat(K::Text);
      } else {
        unexpected();
        hint_last("try using a backslash escape: \\]");
      }
      return;
    case K::Colon:
      convert_and_eat(K::Text);
      return;
    case K::HeadingMarker:
      if (at_start) return heading();
      return convert_and_eat(K::Text);
    case K::ListMarker:
      if (at_start) return list_or_enum_item(K::ListItem);
      return convert_and_eat(K::Text);
    case K::EnumMarker:
      if (at_start) return list_or_enum_item(K::EnumItem);
      return convert_and_eat(K::Text);
    case K::TermMarker:
      if (at_start) return term_item();
      return convert_and_eat(K::Text);
    case K::RefMarker:
      return reference();
    case K::Star:
      return strong_or_emph(K::Star, K::Strong);
    case K::Underscore:
      return strong_or_emph(K::Underscore, K::Emph);
    case K::Dollar:
      return equation();
    case K::Hash:
      return embedded_code_expr();
    default:
      return unexpected();
  }
}

void Parser::strong_or_emph(K delimiter, K kNodeKind) {
  std::size_t m = marker();
  bool closed = false;
  with_nl_mode(NewlineMode::stop_at_parbreak(), [&] {
    eat();
    // Placed before the trivia, so white space behind the opening delimiter belongs to the body.
    // The flush below does the same for white space before the closing one.
    std::size_t b = before_trivia();
    markup_exprs(had_newline(), {K::End, K::RightBracket, delimiter});
    flush_trivia();
    wrap(b, K::Markup);
    closed = eat_if(delimiter);
    // Must come before the wrap: until then index `m` is the opening delimiter, and afterwards it
    // is the whole node.
    if (!closed) nodes_[m].convert_to_error(messages_.get("unclosed delimiter"));
    wrap(m, kNodeKind);
  });
  // Each delimiter is one byte, so a closed node of length 2 has nothing between them. The warning
  // does not stop the node from being used.
  if (closed && nodes_[m].len() == 2) {
    bool strong = kNodeKind == K::Strong;
    nodes_[m].warn(messages_.get(strong ? "no text within stars" : "no text within underscores"));
    nodes_[m].hint(messages_.get(strong ? "using multiple consecutive stars (e.g. **) has no additional effect"
                                        : "using multiple consecutive underscores (e.g. __) has no additional effect"));
  }
}

void Parser::heading() {
  std::size_t m = marker();
  with_nl_mode(NewlineMode::stop(), [&] {
    eat();
    // Unlike the body of strong text, this starts after the white space and is wrapped without a
    // flush, so the spaces around a heading's text stay outside its body.
    std::size_t b = marker();
    markup_exprs(had_newline(), {K::End, K::Label, K::RightBracket});
    wrap(b, K::Markup);
    wrap(m, K::Heading);
  });
}

void Parser::list_or_enum_item(K kNodeKind) {
  std::size_t column = marker_column();
  std::size_t m = marker();
  // The item goes on over later lines that are indented further than its marker, which is also
  // what nests one list in another.
  with_nl_mode(NewlineMode::require_indent(column), [&] {
    eat();
    std::size_t b = marker();
    markup_exprs(true, {K::End, K::RightBracket});
    wrap(b, K::Markup);
    wrap(m, kNodeKind);
  });
}

void Parser::term_item() {
  std::size_t column = marker_column();
  std::size_t m = marker();
  with_nl_mode(NewlineMode::stop(), [&] {
    eat();
    std::size_t b = marker();
    markup_exprs(had_newline(), {K::End, K::Colon, K::RightBracket});
    wrap(b, K::Markup);
    // The term must fit on one line, but its description may go on over indented lines. The rule
    // changes while the lookahead is the colon or whatever stands in its place, so that token is
    // judged anew.
    nl_mode_ = NewlineMode::require_indent(column);
    recompute_kind();
    expect(K::Colon);
    b = marker();
    markup_exprs(true, {K::End, K::RightBracket});
    wrap(b, K::Markup);
    wrap(m, K::TermItem);
  });
}

void Parser::reference() {
  std::size_t m = marker();
  eat();
  // Only a bracket that touches the reference belongs to it; after a space it is ordinary text.
  if (directly_at(K::LeftBracket)) content_block();
  wrap(m, K::Ref);
}

void Parser::embedded_code_expr() {
  enter_modes(SyntaxMode::Code, NewlineMode::stop(), [&] {
    // Eats the hash with code mode already set, so the token behind it is read as code.
    eat();
    if (had_trivia() || end()) {
      expected("expression");
      return;
    }
    // Noted before parsing, because the first token is gone afterwards and it decides how the
    // expression must end.
    bool statement = at_set(kStmtStart);
    code_expr_prec(true, 0);
    if (statement) {
      // Under the stop rule a line break reads as the end, so a statement may close with a line
      // break, a semicolon or the bracket of the block around it.
      if (end() || at(K::RightBracket)) return;
      if (!eat_if(K::Semicolon)) expected("semicolon or line break");
    } else if (directly_at(K::Semicolon)) {
      eat();
    }
  });
}

void Parser::content_block() {
  std::size_t m = marker();
  enter_modes(SyntaxMode::Markup, NewlineMode::continue_(), [&] {
    eat();
    // White space after the bracket goes into the body, and the flush takes in that before the
    // closing one, since it can matter to the content.
    std::size_t b = before_trivia();
    markup_exprs(true, {K::End, K::RightBracket});
    flush_trivia();
    wrap(b, K::Markup);
    if (!eat_if(K::RightBracket)) nodes_[m].convert_to_error(messages_.get("unclosed delimiter"));
  });
  wrap(m, K::ContentBlock);
}

// ==== Code ================================================================================

void Parser::code_exprs(KindSet stop) {
  if (depth_ >= kMaxDepth) {
    depth_exceeded(stop);
    return;
  }
  while (!at_set(stop)) {
    // Applied to each statement and lifted in between: a line break shows as the end within the
    // statement, and on leaving, the hidden token gets its kind back and starts the next round.
    with_nl_mode(NewlineMode::stop_unless_else_or_dot(), [&] {
      if (at_set(kCodeExprStart)) {
        code_expr();
        // The stop set has to contain `K::End`, or a statement ended by a line break would be
        // asked for a semicolon.
        if (!at_set(stop) && !eat_if(K::Semicolon)) {
          expected("semicolon or line break");
          if (at(K::Label)) {
            hint_last("labels can only be applied in markup mode");
            hint_last("try wrapping your code in a markup block (`[ ]`)");
          }
        }
      } else {
        unexpected();
      }
    });
  }
}

void Parser::code_block() {
  std::size_t m = marker();
  enter_modes(SyntaxMode::Code, NewlineMode::continue_(), [&] {
    eat();
    std::size_t b = marker();
    code_exprs({K::End, K::RightBrace, K::RightBracket, K::RightParen});
    wrap(b, K::Code);
    if (!eat_if(K::RightBrace)) nodes_[m].convert_to_error(messages_.get("unclosed delimiter"));
  });
  wrap(m, K::CodeBlock);
}

void Parser::code_expr_prec(bool atomic, int min_prec) {
  if (depth_ >= kMaxDepth) {
    depth_exceeded(std::nullopt);
    return;
  }
  DepthGuard guard(depth_);
  std::size_t m = marker();

  switch (current()) {
    case K::Plus:
    case K::Minus:
    case K::Not:
      if (atomic) {
        unexpected();
        hint_last("to use a unary operator here, wrap the entire expression in parentheses");
      } else {
        // `not a in b` parses its operand from strength 4 and takes in the whole comparison, while
        // `-a + b` parses from 7 and leaves the plus to the loop below.
        int operand = current() == K::Not ? code_prec::kCompare : code_prec::kUnarySign;
        eat();
        code_expr_prec(false, operand);
        wrap(m, K::Unary);
      }
      break;
    case K::Raw:
    case K::Label:
    case K::None:
    case K::Auto:
    case K::Bool:
    case K::Int:
    case K::Float:
    case K::Numeric:
    case K::Str:
      eat();
      break;
    case K::LeftBrace:
      code_block();
      break;
    case K::LeftBracket:
      content_block();
      break;
    case K::LeftParen:
      expr_with_paren(atomic);
      break;
    case K::Underscore:
      if (atomic) {
        unexpected();
      } else {
        // An underscore is no expression by itself. It is accepted as the target of `_ = x` or as
        // the parameter of `_ => x`; otherwise the node already pushed is turned into the error.
        std::size_t underscore = eat();
        if (eat_if(K::Eq)) {
          code_expr();
          wrap(m, K::DestructAssignment);
        } else if (at(K::Arrow)) {
          wrap(m, K::Params);
          eat();
          code_expr();
          wrap(m, K::Closure);
        } else {
          nodes_[underscore].expected("expression");
        }
      }
      break;
    case K::Dollar:
      equation();
      break;
    case K::Let:
      let_binding();
      break;
    case K::Set:
      set_rule();
      break;
    case K::Show:
      show_rule();
      break;
    case K::Context:
      contextual(atomic);
      break;
    case K::If:
      conditional();
      break;
    case K::While:
      while_loop();
      break;
    case K::For:
      for_loop();
      break;
    case K::Import:
      module_import();
      break;
    case K::Include: {
      eat();
      code_expr();
      wrap(m, K::ModuleInclude);
      break;
    }
    case K::Break:
      keyword_alone(K::LoopBreak);
      break;
    case K::Continue:
      keyword_alone(K::LoopContinue);
      break;
    case K::Return:
      func_return();
      break;
    case K::Ident:
      eat();
      // A name before an arrow is a parameter list of one, so it is wrapped as such before the
      // arrow and the body join it in the closure.
      if (!atomic && at(K::Arrow)) {
        wrap(m, K::Params);
        eat();
        code_expr();
        wrap(m, K::Closure);
      }
      break;
    default:
      if (atomic) {
        unexpected();
      } else {
        expected("expression");
      }
      break;
  }

  bool linked = false;
  for (;;) {
    // Arguments must touch what they are applied to: `f(x)` is a call, and `f (x)` is not.
    if ((at(K::LeftParen) || at(K::LeftBracket)) && !had_trivia()) {
      if (!next_link(linked)) continue;
      args();
      wrap(m, K::FuncCall);
      continue;
    }
    bool attached_field = false;
    if (directly_at(K::Dot)) {
      // The copy looks one token past the dot without moving the real lexer. After an embedded
      // `#x` the dot may just end a sentence, so it counts as a field access only when a name
      // comes directly after it.
      Lexer ahead = lexer_;
      attached_field = ahead.next().first == K::Ident;
    }
    // Comes before the binary operators, so `#a + b` embeds `a` alone.
    if (atomic && !attached_field) break;
    if (at(K::Dot)) {
      if (!next_link(linked)) break;
      eat();
      expect(K::Ident);
      wrap(m, K::FieldAccess);
      continue;
    }

    std::optional<int> precedence;
    bool right_assoc = false;
    if (at_set(kBinaryOps)) {
      precedence = binary_precedence(current());
      right_assoc = is_assignment(current());
    } else if (min_prec <= code_prec::kCompare && eat_if(K::Not)) {
      if (!at(K::In)) {
        expected("keyword `in`");
        break;
      }
      precedence = code_prec::kCompare;
    } else {
      break;
    }
    if (*precedence < min_prec) break;
    if (!next_link(linked)) break;
    eat();
    // One strength more makes an operator group to the left: after `1 - 2` the right side, parsed
    // from 6, leaves the next minus (5) to this loop. An assignment passes its own strength, so `a
    // = b = c` becomes `a = (b = c)`.
    code_expr_prec(false, right_assoc ? *precedence : *precedence + 1);
    wrap(m, K::Binary);
  }
}

void Parser::expr_with_paren(bool atomic) {
  // An atomic expression cannot be a closure or an assignment, so there is nothing to rewind for.
  if (atomic) {
    parenthesized_or_array_or_dict();
    return;
  }
  // What the parenthesis means shows only after its closing partner. Each level that turns out to
  // be a parameter list or pattern is parsed twice, so without the memo, n nested levels could
  // cost 2 to the power n parses.
  std::size_t key = token_.start;
  if (memo_lookup(key)) return;
  Checkpoint cp = checkpoint();
  K kind = parenthesized_or_array_or_dict();
  if (at(K::Eq)) {
    // `(a) = 1` stays as it is, and the operator loop of the caller makes it an ordinary
    // assignment. An array or dictionary before the equals sign is parsed again as a pattern.
    if (kind == K::Parenthesized) return;
    restore(cp);
    std::size_t m = marker();
    Names names;
    // The targets exist already, so with `reassignment` set they may be any atomic expression,
    // such as a field, and are not checked for repeated names.
    destructuring_or_parenthesized(true, names);
    if (!expect(K::Eq)) return;
    code_expr();
    wrap(m, K::DestructAssignment);
  } else if (at(K::Arrow)) {
    restore(cp);
    std::size_t m = marker();
    params(m);
    wrap(m, K::Params);
    if (!expect(K::Arrow)) return;
    code_expr();
    wrap(m, K::Closure);
  } else {
    return;
  }
  memo_store(key, cp);
}

bool Parser::take_ready_item() {
  // Items are parsed ahead only if they start with a parenthesis.
  if (!at(K::LeftParen)) return false;
  const std::size_t start = token_.start;
  while (ready_next_ < ready_.size() && ready_[ready_next_].start < start) ++ready_next_;
  // The scan runs only in the state that `parse_item` sets up for itself, code mode with line
  // breaks ignored; otherwise its result could differ from a parse in place.
  if (ahead_ && ready_next_ == ready_.size() && start >= scanned_to_ && lexer_.mode() == SyntaxMode::Code &&
      nl_mode_.tag == NewlineMode::Tag::Continue) {
    parse_items_ahead();
  }
  if (ready_next_ == ready_.size() || ready_[ready_next_].start != start) return false;
  // The current token is the item's first, which the item's own parse has
  // read again.
  ReadyItem& item = ready_[ready_next_++];
  // The trivia before the item is in the list already. The item's nodes start at its parenthesis,
  // so they follow on directly.
  nodes_.insert(nodes_.end(), std::make_move_iterator(item.nodes.begin()), std::make_move_iterator(item.nodes.end()));
  token_ = std::move(item.token);
  lexer_.jump(item.cursor);
  // Frees the emptied item now instead of when the whole list has been used up.
  item = ReadyItem();
  if (ready_next_ == ready_.size()) {
    ready_.clear();
    ready_next_ = 0;
  }
  return true;
}

void Parser::parse_items_ahead() {
  // The items that follow one another from here, each a plain group then a
  // comma; the parser reaches each of them just as it reaches this one.
  // Once they add up to a long run, every stretch of them found goes to a
  // task while the look for the rest goes on.
  struct Span {
    std::size_t start;
    std::size_t comma;
  };
  struct Batch {
    std::vector<Span> spans;
    std::vector<ReadyItem> ready;
  };
  std::deque<Batch> batches;  // its elements stay put while more are added
  std::vector<Span> pending;  // found and not handed out yet
  std::size_t found = 0;
  bool apart = false;
  // The tasks get copies of the text view and the depth instead of a pointer to this parser, which
  // goes on scanning while they run. The depth makes the limit strike at the same place as in a
  // parse in place.
  const std::uint32_t depth = depth_;
  const std::string_view text = text_;
  tbb::task_group group;
  const auto hand_out = [&] {
    Batch& batch = batches.emplace_back();
    // The moved-from vector is cleared next, because its contents are unspecified and more spans
    // are pushed into it.
    batch.spans = std::move(pending);
    pending.clear();
    group.run([&batch, text, depth] {
      Parser items(text, ForItems{});
      batch.ready.reserve(batch.spans.size());
      for (const Span& span : batch.spans) batch.ready.push_back(items.parse_item(span.start, span.comma, depth));
    });
  };
  // Isolated, so that this parse waits for nothing but its own items.
  tbb::this_task_arena::isolate([&] {
    std::size_t pos = token_.start;
    // Past the furthest byte looked at, so that no text is looked at twice
    // however the lists nest.
    std::size_t seen = pos + 1;
    while (pos < text_.size() && text_[pos] == '(') {
      const std::optional<std::size_t> end = plain_group_end(text_, pos, seen);
      if (!end) break;
      std::size_t comma = *end;
      while (comma < text_.size() && is_plain_space(text_[comma])) ++comma;
      seen = comma + 1;
      if (comma >= text_.size() || text_[comma] != ',') break;
      pending.push_back({pos, comma});
      ++found;
      pos = comma + 1;
      while (pos < text_.size() && is_plain_space(text_[pos])) ++pos;
      seen = pos + 1;
      // With items of 1000 bytes, commas included, the run becomes long enough at the 66th item.
      // These 66 form the first batch, and later ones hold 17 items each, as 16 fall just short of
      // 16384 bytes.
      if (!apart && found >= 2 && comma - token_.start >= kParallelItemBytes) apart = true;
      if (apart && comma - pending.front().start >= kItemTaskBytes) hand_out();
    }
    scanned_to_ = std::max(seen, token_.start + 1);
    if (apart && !pending.empty()) hand_out();
    // The tasks write to `batches`, which is local, so they must be done before this function goes
    // on or returns.
    group.wait();
  });
  // An item that did not end at its comma breaks the chain: the items after
  // it are parsed in place.
  std::vector<ReadyItem> ready;
  ready.reserve(found);
  // Batches were added in the order of the text and each task keeps the order of its spans, so the
  // result is sorted by start, as `take_ready_item` needs to skip forward.
  for (Batch& batch : batches) {
    for (ReadyItem& item : batch.ready) {
      if (!item.ok) {
        ready_ = std::move(ready);
        ready_next_ = 0;
        return;
      }
      ready.push_back(std::move(item));
    }
  }
  ready_ = std::move(ready);
  ready_next_ = 0;
}

K Parser::parenthesized_or_array_or_dict() {
  std::size_t m = marker();
  std::size_t count = 0;
  std::optional<K> guess;
  bool group = true;
  std::unordered_set<std::string> keys;
  // A lone colon after the parenthesis marks the empty dictionary, `(:)`, since `()` is the empty
  // array.
  auto empty_dict = [&] {
    if (eat_if(K::Colon)) guess = K::Dict;
  };
  bool any_comma = paren_items(m, kItemStart, empty_dict, [&] {
    std::size_t i = marker();
    if (eat_if(K::Dots)) {
      code_expr();
      wrap(i, K::Spread);
      group = false;
    } else {
      item_expr();
      if (eat_if(K::Colon)) {
        code_expr();
        // Looked up only after the value is parsed, because pushing nodes can move the list. The
        // kind of the pair is settled before a repeated key may become an error node.
        SyntaxNode& key = nodes_[i];
        K pair = key.kind() == K::Ident ? K::Named : K::Keyed;
        std::optional<std::string> text;
        if (key.kind() == K::Ident) text = key.text().str();
        // Names and strings share one set, so `(a: 1, "a": 2)` reports the second key as a
        // duplicate.
        if (auto str = ast::Str::from_untyped(key)) text = str->get().str();
        if (text && !keys.insert(*text).second) {
          key.convert_to_error(messages_.format("duplicate key: {}", *text));
        }
        wrap(i, pair);
        group = false;
        // The first item that is no spread settles what the list is, and later ones of the other
        // sort are marked. In `(1, a: 2)` the pair becomes the error.
        if (guess == K::Array) {
          nodes_[i].expected("expression");
        } else {
          guess = K::Dict;
        }
      } else if (guess == K::Dict) {
        nodes_[i].expected("named or keyed pair");
      } else {
        guess = K::Array;
      }
    }
    ++count;
  });
  if (any_comma) group = false;
  // `(1)` is a plain group, but `(1,)` is an array because of its comma, and `(..x)` is one
  // because a spread rules out a group. With no items and no colon the guess is empty, which gives
  // an array.
  K kind = count == 1 && group ? K::Parenthesized : guess.value_or(K::Array);
  wrap(m, kind);
  return kind;
}

void Parser::args() {
  if (!directly_at(K::LeftParen) && !directly_at(K::LeftBracket)) {
    expected("argument list");
    // The error was just put in front of the space, so the hint attaches to it. The arguments are
    // still parsed below, in spite of the space.
    if (at(K::LeftParen) || at(K::LeftBracket)) hint_last("there may not be any spaces before the argument list");
  }
  // Taken after the checks above, since inserting their error shifts the indices.
  std::size_t a = marker();
  if (at(K::LeftParen)) {
    Names names;
    paren_items(a, kItemStart, [&] {
      std::size_t i = marker();
      if (eat_if(K::Dots)) {
        code_expr();
        wrap(i, K::Spread);
        return;
      }
      // Copied before parsing: once the token is eaten and perhaps wrapped, its text is no longer
      // the current one.
      std::string text(current_text());
      code_expr();
      if (eat_if(K::Colon)) {
        if (nodes_[i].kind() == K::Ident) {
          if (!names.insert(text).second) {
            nodes_[i].convert_to_error(messages_.format("duplicate argument: {}", text));
          }
        } else {
          nodes_[i].expected("identifier");
        }
        code_expr();
        wrap(i, K::Named);
      }
    });
  }
  while (directly_at(K::LeftBracket)) content_block();
  // Content blocks that touch the list, as in `f(x)[a][b]`, are further arguments of the same
  // call.
  wrap(a, K::Args);
}

void Parser::block() {
  if (at(K::LeftBrace)) {
    code_block();
  } else if (at(K::LeftBracket)) {
    content_block();
  } else {
    expected("block");
  }
}

void Parser::let_binding() {
  std::size_t m = marker();
  eat();
  std::size_t d = marker();
  bool closure = false;
  bool required = false;
  if (eat_if(K::Ident)) {
    // `let f(x) = y` defines a function only if the parenthesis touches the name.
    if (directly_at(K::LeftParen)) {
      std::size_t e = marker();
      params(e);
      wrap(e, K::Params);
      closure = true;
      required = true;
    }
  } else {
    Names names;
    pattern(false, names, std::nullopt);
    required = true;
  }
  // `let x` may stand without a value, but a function needs its body and a pattern needs something
  // to take apart.
  bool has_value = required ? expect(K::Eq) : eat_if(K::Eq);
  if (has_value) code_expr();
  // Starts at the name, so the closure holds the name, the parameters, the equals sign and the
  // body.
  if (closure) wrap(d, K::Closure);
  wrap(m, K::LetBinding);
}

void Parser::set_rule() {
  std::size_t m = marker();
  eat();
  std::size_t t = marker();
  expect(K::Ident);
  // Keeps the levels that a long dotted target adds from counting against the arguments and
  // whatever follows the rule.
  DepthScope scope(depth_);
  while (at(K::Dot) && deeper()) {
    eat();
    expect(K::Ident);
    wrap(t, K::FieldAccess);
  }
  args();
  if (eat_if(K::If)) code_expr();
  wrap(m, K::SetRule);
}

void Parser::show_rule() {
  std::size_t m = marker();
  eat();
  // Remembers the place right behind the keyword. A missing colon is found only after the selector
  // has been parsed, and its error goes in here.
  std::size_t s = before_trivia();
  if (!at(K::Colon)) code_expr();
  if (eat_if(K::Colon)) {
    code_expr();
  } else {
    expected_at(s, "colon");
  }
  wrap(m, K::ShowRule);
}

void Parser::contextual(bool atomic) {
  std::size_t m = marker();
  eat();
  // Passes `atomic` on, so that in markup `#context a + b` takes in `a` only.
  code_expr_prec(atomic, 0);
  wrap(m, K::Contextual);
}

void Parser::conditional() {
  std::size_t m = marker();
  eat();
  code_expr();
  block();
  if (eat_if(K::Else)) {
    if (at(K::If)) {
      // Each `else if` nests in the conditional before it, so a long chain deepens the tree and
      // the recursion just as brackets do.
      DepthScope scope(depth_);
      if (deeper()) conditional();
    } else {
      block();
    }
  }
  wrap(m, K::Conditional);
}

void Parser::while_loop() {
  std::size_t m = marker();
  eat();
  code_expr();
  block();
  wrap(m, K::WhileLoop);
}

void Parser::for_loop() {
  std::size_t m = marker();
  eat();
  Names names;
  pattern(false, names, std::nullopt);
  if (at(K::Comma)) {
    // `for a, b in c` is a likely slip. The comma becomes the error with a hint, and the second
    // name is parsed too, so that the rest of the loop still reads properly.
    std::size_t comma = eat();
    nodes_[comma].unexpected();
    nodes_[comma].hint(messages_.get("destructuring patterns must be wrapped in parentheses"));
    if (at_set(kPatternStart)) pattern(false, names, std::nullopt);
  }
  expect(K::In);
  code_expr();
  block();
  wrap(m, K::ForLoop);
}

void Parser::module_import() {
  std::size_t m = marker();
  eat();
  code_expr();
  if (eat_if(K::As)) expect(K::Ident);
  if (eat_if(K::Colon)) {
    if (at(K::LeftParen)) {
      // Within parentheses the items may spread over several lines; without them a line break
      // follows the rule of the statement around.
      with_nl_mode(NewlineMode::continue_(), [&] {
        std::size_t p = marker();
        eat();
        import_items();
        if (!eat_if(K::RightParen)) nodes_[p].convert_to_error(messages_.get("unclosed delimiter"));
      });
    } else if (!eat_if(K::Star)) {
      import_items();
    }
  }
  wrap(m, K::ModuleImport);
}

void Parser::import_items() {
  std::size_t m = marker();
  // Each round eats at least one token, either the name or the unexpected one, so the loop ends
  // even on malformed input.
  while (!is_terminator(current())) {
    std::size_t i = marker();
    if (!eat_if(K::Ident)) unexpected();
    while (eat_if(K::Dot)) {
      if (at(K::Ident)) {
        eat();
      } else if (is_keyword(current())) {
        nodes_[eat()].expected("identifier");
      } else if (at(K::Error)) {
        trim_errors();
        eat();
      } else {
        expected("identifier");
      }
    }
    // `a.b as c` is first wrapped as the path `a.b`; the renamed item then starts at the same
    // index and encloses that path.
    wrap(i, K::ImportItemPath);
    if (eat_if(K::As)) {
      expect(K::Ident);
      wrap(i, K::RenamedImportItem);
    }
    if (!is_terminator(current())) expect(K::Comma);
  }
  wrap(m, K::ImportItems);
}

void Parser::keyword_alone(K kNodeKind) {
  std::size_t m = marker();
  eat();
  wrap(m, kNodeKind);
}

void Parser::func_return() {
  std::size_t m = marker();
  eat();
  // A value is optional, and one on the next line does not count where line breaks end statements,
  // because its first token then reads as the end.
  if (at_set(kCodeExprStart)) code_expr();
  wrap(m, K::FuncReturn);
}

void Parser::pattern(bool reassignment, Names& names, std::optional<std::string_view> word) {
  if (depth_ >= kMaxDepth) {
    depth_exceeded(std::nullopt);
    return;
  }
  DepthGuard guard(depth_);
  if (at(K::LeftParen)) {
    destructuring_or_parenthesized(reassignment, names);
  } else if (!eat_if(K::Underscore)) {
    pattern_leaf(reassignment, names, word);
  }
}

void Parser::pattern_leaf(bool reassignment, Names& names, std::optional<std::string_view> word) {
  if (is_keyword(current())) {
    nodes_[eat()].expected("pattern");
    return;
  }
  if (!at_set(kAtomicStart)) {
    expected("pattern");
    return;
  }
  // Kept for the check of repeated names, since the token is eaten by then.
  std::string text(current_text());
  std::size_t n = marker();
  // Parses a whole atomic expression even where only a name will do, so that `f(x)` in a pattern
  // gives one error over all of it and not a string of smaller ones.
  code_expr_prec(true, 0);
  // An assignment to existing targets needs neither the name test nor the duplicate test.
  if (reassignment || n >= nodes_.size()) return;
  SyntaxNode& node = nodes_[n];
  if (node.kind() != K::Ident) {
    node.expected("pattern");
  } else if (!names.insert(text).second) {
    node.convert_to_error(messages_.format("duplicate {}: {}", word.value_or("binding"), text));
  }
}

void Parser::destructuring_or_parenthesized(bool reassignment, Names& names) {
  std::size_t count = 0;
  bool group = true;
  bool sink = false;
  std::size_t m = marker();
  with_nl_mode(NewlineMode::continue_(), [&] {
    eat();
    while (!is_terminator(current())) {
      if (!at_set(kParamStart)) {
        unexpected();
        continue;
      }
      std::size_t i = marker();
      if (eat_if(K::Dots)) {
        // The sink may be nameless: a bare `..` takes up the remaining values without binding
        // them.
        if (at_set(kAtomicStart)) pattern_leaf(reassignment, names, std::nullopt);
        wrap(i, K::Spread);
        if (sink) nodes_[i].convert_to_error(messages_.get("only one destructuring sink is allowed"));
        sink = true;
      } else {
        Checkpoint cp = checkpoint();
        // Tries `name:` by hand before the general pattern. That path would record the key as a
        // binding, and then `(x: x)` would report its own value as a duplicate.
        bool named = eat_if(K::Ident) && at(K::Colon);
        if (!named) {
          restore(cp);
          pattern(reassignment, names, std::nullopt);
          named = at(K::Colon);
        }
        if (named) {
          eat();
          if (nodes_[i].kind() != K::Ident) nodes_[i].expected("identifier");
          pattern(reassignment, names, std::nullopt);
          wrap(i, K::Named);
          group = false;
        }
      }
      ++count;
      if (!is_terminator(current()) && expect(K::Comma)) group = false;
    }
    if (!eat_if(K::RightParen)) nodes_[m].convert_to_error(messages_.get("unclosed delimiter"));
  });
  // `(a)` merely groups its pattern, while `(a,)`, `(..a)` and `(a: b)` take a value apart.
  wrap(m, !sink && count == 1 && group ? K::Parenthesized : K::Destructuring);
}

void Parser::params(std::size_t p) {
  // One set covers all parameters, those in nested patterns included. A repeat at this level is
  // called a duplicate parameter, but one inside a nested pattern is called a duplicate binding,
  // as the word is not passed down.
  Names names;
  bool sink = false;
  paren_items(p, kParamStart, [&] {
    std::size_t i = marker();
    if (eat_if(K::Dots)) {
      if (at_set(kAtomicStart)) pattern_leaf(false, names, "parameter");
      wrap(i, K::Spread);
      if (sink) nodes_[i].convert_to_error(messages_.get("only one argument sink is allowed"));
      sink = true;
      return;
    }
    pattern(false, names, "parameter");
    if (eat_if(K::Colon)) {
      // Only a plain name can have a default value, so `(a, b): 1` puts the error on the pattern.
      if (nodes_[i].kind() != K::Ident) nodes_[i].expected("identifier");
      code_expr();
      wrap(i, K::Named);
    }
  });
}

// ==== Math ================================================================================

void Parser::equation() {
  std::size_t m = marker();
  enter_modes(SyntaxMode::Math, NewlineMode::continue_(), [&] {
    eat();
    std::size_t b = marker();
    math_exprs({K::End, K::Dollar});
    wrap(b, K::Math);
    if (!eat_if(K::Dollar)) nodes_[m].convert_to_error(messages_.get("unclosed delimiter"));
  });
  wrap(m, K::Equation);
}

std::size_t Parser::math_exprs(KindSet stop) {
  if (depth_ >= kMaxDepth) {
    depth_exceeded(stop);
    // The depth error is one node, so a caller that counts expressions sees one.
    return 1;
  }
  std::size_t count = 0;
  while (!at_set(stop)) {
    if (at_set(kMathExprStart)) {
      math_expr_prec(0, {});
    } else {
      unexpected();
    }
    ++count;
  }
  return count;
}

// Parses one math expression with its operators of at least `min_prec`. `script_stop` names the
// scripts that an enclosing attachment wants for itself.
void Parser::math_expr_prec(int min_prec, KindSet script_stop) {
  if (depth_ >= kMaxDepth) {
    depth_exceeded(std::nullopt);
    return;
  }
  DepthGuard guard(depth_);
  std::size_t m = marker();
  bool may_join = false;
  switch (current()) {
    case K::Linebreak:
    case K::MathShorthand:
    case K::MathAlignPoint:
      eat();
      break;
    case K::Escape:
    case K::MathPrimes:
    case K::Str:
      eat();
      may_join = true;
      break;
    case K::MathText:
      // Read before the token is eaten, because `current_text` then belongs to the next one.
      may_join = math_text_is_alphabetic(current_text());
      eat();
      break;
    case K::MathIdent:
    case K::MathFieldAccess:
      eat();
      // An identifier that touches a parenthesis is a call with arguments. Other joinable tokens
      // are only tied to the group further down, where commas stay plain text.
      if (min_prec <= math_prec::kAttach && directly_at(K::LeftParen)) {
        math_args();
        wrap(m, K::MathCall);
      } else {
        may_join = true;
      }
      break;
    case K::Hash:
      embedded_code_expr();
      break;
    case K::LeftBrace:
    case K::LeftParen:
      math_delimited();
      break;
    case K::RightBrace:
      convert_and_eat(current_text() == "|]" ? K::MathShorthand : K::MathText);
      break;
    case K::RightParen:
    case K::Comma:
    case K::Semicolon:
    case K::Dot:
    case K::Bang:
      // These mean something only in special places, such as between arguments. Met on their own
      // they are shown as text.
      convert_and_eat(K::MathText);
      break;
    case K::Root: {
      eat();
      std::size_t r = marker();
      // The operand takes its scripts and factorial with it but leaves a slash alone, so the root
      // covers `x^2` and not the fraction in `√x^2/3`.
      math_expr_prec(math_prec::kAttach, {});
      math_unparen(r);
      wrap(m, K::MathRoot);
      break;
    }
    default:
      expected("expression");
      break;
  }

  // Ties `f(x)` together as one operand, so that `f(x)/2` has all of it as numerator. With a space
  // between, only the group would be.
  if (may_join && min_prec <= math_prec::kAttach && !had_trivia() && (at(K::LeftBrace) || at(K::LeftParen))) {
    math_delimited();
    wrap(m, K::Math);
  }

  bool linked = false;
  for (;;) {
    if (at_set(script_stop)) break;
    K op = current();
    int precedence;
    K kNodeKind;
    std::optional<int> right;
    switch (op) {
      case K::Bang:
        if (had_trivia()) return;
        // Binds tightest, so `a_n!` has `n!` as its subscript: the right side is parsed from
        // strength 2, and 3 passes.
        precedence = math_prec::kFactorial;
        kNodeKind = K::Math;
        break;
      case K::Underscore:
      case K::Hat:
        precedence = math_prec::kAttach;
        kNodeKind = K::MathAttach;
        right = math_prec::kAttach;
        break;
      case K::MathPrimes:
        if (had_trivia()) return;
        precedence = math_prec::kAttach;
        kNodeKind = K::MathAttach;
        break;
      case K::Slash:
        precedence = math_prec::kFrac;
        kNodeKind = K::MathFrac;
        right = math_prec::kAttach;
        // The right side does not accept another slash, of strength 1, so `a/b/c` groups as
        // `(a/b)/c`.
        break;
      default:
        return;
    }
    if (precedence < min_prec) return;
    if (!next_link(linked)) return;

    KindSet scripts;
    if (op == K::Underscore || op == K::Hat || op == K::MathPrimes) {
      // The script that may still be added to the same base. In `a_b^c` the right side is parsed
      // with `^` in its stop set and ends after `b`; the loop below then attaches `c` to `a`. In
      // `a^b^c` the second hat is not in the set, so it goes to `b`.
      scripts = KindSet{K::Underscore, K::Hat};
      scripts.remove(op);
    }
    if (op == K::Bang) {
      convert_and_eat(K::MathText);
    } else {
      eat();
    }
    // The numerator is everything from `m` on, wrapped by now into one node, so its outer
    // parentheses can be taken as grouping.
    if (op == K::Slash) math_unparen(m);
    if (right) {
      std::size_t r = marker();
      math_expr_prec(*right, scripts);
      math_unparen(r);
    }
    // In `a_b'^c` the primes belong to `b`, but the hat was claimed by the attachment to `a`, so
    // it must not be picked up here.
    if (!(op == K::MathPrimes && at_set(script_stop))) {
      while (at_set(scripts)) {
        // Removed when used, so a base gets each sort of script at most once in this loop.
        scripts.remove(current());
        eat();
        std::size_t r = marker();
        math_expr_prec(math_prec::kAttach, scripts);
        math_unparen(r);
      }
    }
    wrap(m, kNodeKind);
  }
}

void Parser::math_delimited() {
  std::size_t m = marker();
  // The argument is worked out before the call, so this still tests the opening token's own text.
  convert_and_eat(current_text() == "[|" ? K::MathShorthand : K::MathText);
  std::size_t b = marker();
  // Commas and semicolons are not stops, so in `f((a, b))` the inner comma is text and does not
  // separate arguments.
  math_exprs({K::End, K::RightBrace, K::RightParen, K::Dollar});
  // A group left open is no error in math; it becomes plain content. Opening and closing signs
  // need not match, so the half-open interval `[0, 1)` is one group.
  if (!at(K::RightBrace) && !at(K::RightParen)) {
    wrap(m, K::Math);
    return;
  }
  wrap(b, K::Math);
  convert_and_eat(current_text() == "|]" ? K::MathShorthand : K::MathText);
  wrap(m, K::MathDelimited);
}

void Parser::math_unparen(std::size_t m) {
  if (m >= nodes_.size()) return;
  SyntaxNode& node = nodes_[m];
  if (node.kind() != K::MathDelimited) return;
  auto children = node.children();
  // Only round parentheses vanish as grouping in fractions, scripts and roots. Other pairs, and
  // groups with a mixed pair, keep their delimiters.
  if (children.size() < 2 || children.front().text() != "(" || children.back().text() != ")") return;
  auto mutable_children = node.children_mut();
  // The parentheses stay in the tree with kinds of their own, which tell them apart from visible
  // math text, and the node stops being a delimited group.
  mutable_children.front().convert_to_kind(K::LeftParen);
  mutable_children.back().convert_to_kind(K::RightParen);
  node.convert_to_kind(K::Math);
}

void Parser::math_args() {
  std::size_t m = marker();
  eat();
  Names names;
  // Whether the argument being parsed follows a semicolon.
  bool after_semicolon = false;
  if (!at_set({K::End, K::RightParen, K::Dollar})) {
    for (;;) {
      std::size_t a = marker();
      // Spreads and names are looked for in the text itself, because tokens lexed in math mode
      // need not end where this syntax does.
      std::string_view rest = text_.substr(token_.start);
      bool spread = false;
      if (rest.size() > 2 && rest.substr(0, 2) == "..") {
        std::string_view after = rest.substr(2);
        char32_t c = utf8::decode(after, 0).c;
        // The dots must touch an expression. `..x` spreads, while `.. x`, `...` and dots before a
        // comma or a closing parenthesis are ordinary math.
        spread = !is_whitespace(c) && after.substr(0, 2) != "//" && after.substr(0, 2) != "/*" &&
                 std::u32string_view(U",.$);").find(c) == std::u32string_view::npos;
      }
      std::string_view ident;
      if (!spread && !rest.empty() && is_id_start(utf8::decode(rest, 0).c)) {
        Scanner s(rest);
        s.eat();
        s.eat_while([](char32_t c) { return is_id_continue(c); });
        std::string_view after = s.after();
        // A colon that begins `:=` or `::=` is part of an operator, so `f(a := b)` and `f(a:=b)`
        // have no named argument.
        if (!after.empty() && after.front() == ':' && after.substr(0, 2) != ":=" && after.substr(0, 3) != "::=") {
          ident = s.before();
        }
      }

      if (spread) {
        // Replaces the lookahead by hand: the lexer moves to just behind the two dots, and `eat`
        // then pushes the new node and lexes from there.
        lexer_.jump(token_.start + 2);
        token_.node = SyntaxNode::leaf(K::Dots, SharedString(".."));
        token_.kind = K::Dots;
        eat();
        std::size_t b = marker();
        // An argument is kept as one node: a single expression stands for itself, and none or
        // several are wrapped together.
        if (math_exprs(kMathArgStop) != 1) wrap(b, K::Math);
        wrap(a, K::Spread);
      } else if (!ident.empty()) {
        lexer_.jump(token_.start + ident.size());
        // An underscore cannot name an argument, so it becomes an error, but the colon and value
        // are still parsed as those of a named argument.
        token_.node = ident == "_" ? SyntaxNode::error(messages_.get("expected identifier, found underscore"),
                                                       SharedString(ident))
                                   : SyntaxNode::leaf(K::Ident, SharedString(ident));
        token_.kind = token_.node.kind();
        std::size_t name = eat();
        convert_and_eat(K::Colon);
        if (ident != "_" && !names.insert(std::string(ident)).second) {
          nodes_[name].convert_to_error(messages_.format("duplicate argument: {}", ident));
        }
        std::size_t b = marker();
        std::size_t count = math_exprs(kMathArgStop);
        // A name without a value gets the error first, and the wrap then takes it in as the
        // content of the value.
        if (count == 0) expected("expression");
        if (count != 1) wrap(b, K::Math);
        wrap(a, K::Named);
      } else {
        const std::size_t count = math_exprs(kMathArgStop);
        // Semicolons only end rows: nothing between two of them, before the
        // first or after the last is an argument (`mat(1, 2;)`, `f(1;;2)`,
        // `f(; x)`), while an empty slot between commas is one.
        const bool no_argument =
            count == 0 && (at(K::Semicolon) ||
                           (after_semicolon && at_set({K::End, K::RightParen, K::Dollar})));
        if (count != 1 && !no_argument) wrap(a, K::Math);
      }

      if (at_set({K::End, K::RightParen, K::Dollar})) break;
      // Read before the separator is eaten, for the next round's test of an empty slot.
      after_semicolon = at(K::Semicolon);
      if (at(K::Comma) || at(K::Semicolon)) {
        eat();
      } else if (at(K::Error)) {
        trim_errors();
        eat();
      } else {
        expected("comma or semicolon");
      }
    }
  }
  // The loop also stops at the end of the text and at the dollar, so a missing parenthesis shows
  // here and the error goes to the opening one.
  if (!eat_if(K::RightParen)) nodes_[m].convert_to_error(messages_.get("unclosed delimiter"));
  wrap(m, K::MathArgs);
}

}  // namespace

SyntaxNode parse(std::string_view text) {
  auto scope = utils::TimingScope::create("parse");
  Parser p(text, SyntaxMode::Markup);
  // Starts as if after a line break, so a marker on the very first line counts. The end of the
  // text is the only stop, so a stray right bracket becomes an error node within the tree.
  p.markup_exprs(true, {K::End});
  return p.finish(K::Markup);
}

SyntaxNode parse_code(std::string_view text) {
  auto scope = utils::TimingScope::create("parse code");
  Parser p(text, SyntaxMode::Code);
  // Runs under the default newline rule between statements, as in a code block, but without braces
  // around it.
  p.code_exprs({K::End});
  return p.finish(K::Code);
}

SyntaxNode parse_math(std::string_view text) {
  auto scope = utils::TimingScope::create("parse math");
  Parser p(text, SyntaxMode::Math);
  // The count only matters to argument lists and is dropped here. A dollar sign is no stop at this
  // level and is eaten as unexpected.
  p.math_exprs({K::End});
  return p.finish(K::Math);
}

}  // namespace selvo::syntax
