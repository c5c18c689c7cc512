/*
 * Cuts source text into tokens for three modes: markup, math and code. The general path eats one
 * character, picks a routine by that character and the mode, and takes the text from the token's
 * start to the cursor as the token. Routines therefore work by moving the shared scanner and
 * returning a kind. Two members carry anything beyond that: a pending error with its hints, and a
 * finished inner node for raw text or math field access. Both are cleared before each general
 * token, and an error wins over a built node.
 */
#include "selvo/syntax/lexer.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>

#include "message_cache.hpp"
#include "quote_scan.hpp"
#include "selvo/syntax/chars.hpp"
#include "selvo/utils/grapheme.hpp"
#include "selvo/utils/math_class.hpp"

namespace selvo::syntax {
namespace {

using utils::SharedString;

constexpr bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alnum(char32_t c) {
  // Setting bit 0x20 folds upper case onto lower case: `A` is 0x41 and becomes 0x61, which is `a`.
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

std::string char_text(char32_t c) {
  std::string out;
  utf8::append(out, c);
  return out;
}

// The message for a character that cannot stand in code, formatted on the
// stack: junk in code repeats it once per character, and the parse's cache
// then shares it without allocating.
class InvalidCharacter final {
 public:
  explicit InvalidCharacter(char32_t c) {
    fmt::format_to(std::back_inserter(text_), "the character `{}` is not valid in code", char_text(c));
  }
  // The view points into text_ and lasts only as long as this object. A temporary passed to
  // error() lives until that call has returned.
  operator std::string_view() const { return {text_.data(), text_.size()}; }  // NOLINT: read as text

 private:
  // A character takes at most four bytes in UTF-8, so the message needs at most 15 + 4 + 22 = 41
  // bytes and stays in the inline storage.
  fmt::basic_memory_buffer<char, 64> text_;
};

// ASCII characters that stop a markup text run; other characters stop it
// only when they are Unicode whitespace.
constexpr std::array<bool, 128> kTextStops = [] {
  // Any character that has a case of its own in text() must be listed here, or the run would pass
  // over it without the lookahead. A listed character without such a case ends the run.
  std::array<bool, 128> table{};
  for (char c : std::string_view(" \t\n\x0b\x0c\r\\/[]~-.'\"*_:h`$<>@#")) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}();

std::optional<SyntaxKind> keyword(std::string_view ident) {
  using K = SyntaxKind;
  static constexpr std::pair<std::string_view, K> kKeywords[] = {
      {"none", K::None},     {"auto", K::Auto},       {"true", K::Bool},     {"false", K::Bool},
      {"not", K::Not},       {"and", K::And},         {"or", K::Or},         {"let", K::Let},
      {"set", K::Set},       {"show", K::Show},       {"context", K::Context}, {"if", K::If},
      {"else", K::Else},     {"for", K::For},         {"in", K::In},         {"while", K::While},
      {"break", K::Break},   {"continue", K::Continue}, {"return", K::Return}, {"import", K::Import},
      {"include", K::Include}, {"as", K::As},
  };
  // The shortest keywords have two bytes and the longest, `continue`, has eight. A keyword outside
  // these bounds would need them widened, or it would never be found.
  if (ident.size() < 2 || ident.size() > 8) return std::nullopt;
  for (const auto& [text, kind] : kKeywords) {
    if (text == ident) return kind;
  }
  return std::nullopt;
}

bool is_whitespace_only(std::string_view line) {
  for (std::size_t pos = 0; pos < line.size();) {
    auto [c, len] = utf8::decode(line, pos);
    if (!is_whitespace(c)) return false;
    pos += len;
  }
  return true;
}

// Counts characters, not bytes, so that indentation can be compared between lines; prefix_bytes
// turns such a count back into a byte length for one line.
std::size_t leading_whitespace_chars(std::string_view line) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < line.size(); ++count) {
    auto [c, len] = utf8::decode(line, pos);
    if (!is_whitespace(c)) break;
    pos += len;
  }
  return count;
}

// Byte length of the first `chars` characters of `line` (all of it if shorter).
std::size_t prefix_bytes(std::string_view line, std::size_t chars) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < chars && pos < line.size(); ++i) pos += utf8::decode(line, pos).len;
  return pos;
}

}  // namespace

// ---- Driver -------------------------------------------------------------------

SharedString Lexer::shared(std::string_view text) const {
  // The cache is optional; without one, each call makes its own string.
  return messages_ != nullptr ? messages_->get(text) : SharedString(text);
}

// Only records the error, because the token's text is not final until the routine returns;
// general_token builds the node. It returns the Error kind so that callers can end with it. A
// second call replaces the first error and its hints.
SyntaxKind Lexer::error(std::string_view message) {
  error_ = PendingError{shared(message), {}};
  return SyntaxKind::Error;
}

// Hints attach to the pending error, so error() must come first; without one the hint is dropped.
void Lexer::hint(std::string_view text) {
  if (!error_) return;
  // No error has more than two hints; one allocation serves them.
  if (error_->hints.empty()) error_->hints.reserve(2);
  error_->hints.push_back({shared(text), {}});
}

std::pair<SyntaxKind, SyntaxNode> Lexer::next() {
  std::pair<SyntaxKind, SyntaxNode> token;
  token.first = next_into(token.second);
  return token;
}

SyntaxKind Lexer::general_token(SyntaxNode& node) {
  // A leftover error or node from the previous token would otherwise be taken for this one.
  error_.reset();
  built_.reset();
  std::size_t start = s_.cursor();
  char32_t c = s_.eat();
  if (c == Scanner::kNone) {
    node = SyntaxNode::leaf(SyntaxKind::End, SharedString());
    return SyntaxKind::End;
  }

  // The same split between predicates is made in whitespace(), which eats the rest of the run; the
  // two must agree.
  bool whitespace_char = mode_ == SyntaxMode::Markup ? is_markup_space(c) : is_whitespace(c);
  SyntaxKind kind;
  if (whitespace_char) {
    kind = whitespace(start);
  } else if (c == '#' && start == 0 && s_.eat_if(U'!')) {
    // A shebang counts only at the very start of the text. The newline is left for the next token,
    // as it is after a line comment.
    s_.eat_until(is_newline);
    kind = SyntaxKind::Shebang;
  } else if (c == '/' && s_.eat_if(U'/')) {
    s_.eat_until(is_newline);
    kind = SyntaxKind::LineComment;
  } else if (c == '/' && s_.eat_if(U'*')) {
    kind = block_comment();
  } else if (c == '*' && s_.eat_if(U'/')) {
    kind = error("unexpected end of block comment");
    hint("consider escaping the `*` with a backslash or opening the block comment with `/*`");
  } else if (c == '`' && mode_ != SyntaxMode::Math) {
    kind = raw();
  } else if (mode_ == SyntaxMode::Markup) {
    kind = markup(start, c);
  } else if (mode_ == SyntaxMode::Math) {
    kind = math(start, c);
  } else {
    kind = code(start, c);
  }

  // Checked before built_ and whatever kind came back: once an error is pending, everything eaten
  // since start becomes one error node.
  if (error_) {
    node = SyntaxNode::error(std::move(error_->message), SharedString(s_.from(start)), std::move(error_->hints));
    error_.reset();
    return SyntaxKind::Error;
  }
  if (built_) {
    node = std::move(*built_);
    built_.reset();
  } else {
    node.assign_leaf(kind, s_.from(start));
  }
  return kind;
}

std::optional<SyntaxKind> Lexer::plain_code_token(SyntaxNode& node) {
  // Code written by a program (the long literals a converted table makes)
  // is mostly strings, commas, single spaces and brackets, which need no
  // character decoded and no error or built node: they are taken here, and
  // anything else (or any doubt, such as an unclosed string) goes the
  // general way, which gives the same token for what is taken here.
  const std::string_view text = s_.string();
  // Each way out without a token leaves the cursor and the node untouched, so the general path can
  // start again from the same place.
  const std::size_t start = s_.cursor();
  if (start >= text.size()) return std::nullopt;
  using K = SyntaxKind;
  K kind;
  std::size_t end = start + 1;
  switch (text[start]) {
    case ',': kind = K::Comma; break;
    case '(': kind = K::LeftParen; break;
    case ')': kind = K::RightParen; break;
    case '[': kind = K::LeftBracket; break;
    case ']': kind = K::RightBracket; break;
    case '{': kind = K::LeftBrace; break;
    case '}': kind = K::RightBrace; break;
    case ';': kind = K::Semicolon; break;
    case ':': kind = K::Colon; break;
    case ' ': {
      // As in `whitespace`: one space before a printable ASCII character.
      if (end >= text.size()) return std::nullopt;
      const auto next = static_cast<unsigned char>(text[end]);
      // A byte up to 0x20 may be more whitespace, and one from 0x80 up may begin a Unicode space.
      // Both need the decoding loop in whitespace().
      if (next <= 0x20 || next >= 0x80) return std::nullopt;
      kind = K::Space;
      break;
    }
    case '"': {
      // As in `string`: a backslash takes the byte after it.
      std::size_t pos = end;
      for (;;) {
        pos = find_quote_or_backslash(text, pos);
        // No closing quote was found, so string() gets the token and reports the error.
        if (pos >= text.size()) return std::nullopt;
        if (text[pos] == '"') break;
        // In `"a\"b"` the search stops at the backslash at 2, resumes at 4 and finds the closing
        // quote at 5, so end becomes 6.
        pos += 2;
      }
      end = pos + 1;
      kind = K::Str;
      break;
    }
    default:
      return std::nullopt;
  }
  // Every token taken here ends with an ASCII character.
  s_.jump_to_boundary(end);
  node.assign_leaf(kind, text.substr(start, end - start));
  return kind;
}

// Counts the characters between the start of the line and index, from zero, by walking backwards.
// An index inside a character counts as that character's start. For index 4 in `ab`, a newline and
// `cd`, it passes `c`, meets the newline and gives 1. The cost grows with the length of the line.
std::size_t Lexer::column(std::size_t index) const {
  std::string_view text = s_.string();
  std::size_t pos = utf8::floor_boundary(text, index);
  std::size_t count = 0;
  while (pos > 0) {
    std::size_t prev = utf8::prev_boundary(text, pos);
    if (is_newline(utf8::decode(text, prev).c)) break;
    pos = prev;
    ++count;
  }
  return count;
}

// ---- Shared by all modes -------------------------------------------------------

SyntaxKind Lexer::whitespace(std::size_t start) {
  // Most whitespace is one space before a printable ASCII character (the
  // space after a comma, between words): nothing more to eat, no newline.
  const std::string_view text = s_.string();
  const std::size_t next = s_.cursor();
  if (text[start] == ' ' && next < text.size() && static_cast<unsigned char>(text[next]) > 0x20 &&
      static_cast<unsigned char>(text[next]) < 0x80) {
    return SyntaxKind::Space;
  }
  if (mode_ == SyntaxMode::Markup) {
    s_.eat_while(is_markup_space);
  } else {
    s_.eat_while([](char32_t d) { return is_whitespace(d); });
  }
  std::size_t newlines = 0;
  // A second scanner walks the eaten run, so that newlines are counted by eat_newline's rules and
  // the main cursor stays at the token's end.
  Scanner run(s_.from(start));
  while (!run.done()) {
    if (run.eat_newline()) {
      ++newlines;
    } else {
      run.eat();
    }
  }
  newline_ = newlines > 0;
  // Two newlines mean a blank line, which separates paragraphs only in markup; in code and math it
  // is still a plain space.
  return mode_ == SyntaxMode::Markup && newlines >= 2 ? SyntaxKind::Parbreak : SyntaxKind::Space;
}

SyntaxKind Lexer::block_comment() {
  int depth = 1;
  char32_t previous = Scanner::kNone;
  while (!s_.done()) {
    char32_t c = s_.eat();
    if (previous == '/' && c == '*') {
      ++depth;
      previous = Scanner::kNone;  // a used pair takes no part in the next one
      continue;
    }
    if (previous == '*' && c == '/') {
      if (--depth == 0) break;
      previous = Scanner::kNone;
      continue;
    }
    previous = c;
  }
  return SyntaxKind::BlockComment;
}

// ---- Raw text ---------------------------------------------------------------------

// The children of a raw node: each one covers the text from the end of the
// previous child to the cursor, so together they cover the token exactly.
class Lexer::RawBuilder {
 public:
  // The vector is borrowed from the lexer and emptied at both ends of a build, so only one builder
  // may be at work at a time.
  RawBuilder(Scanner& s, std::size_t start, std::vector<SyntaxNode>& nodes, NodeArena* arena)
      : s_(s), last_(start), nodes_(nodes), arena_(arena) {
    nodes_.clear();
  }
  // If the cursor has not moved since the last push, the child is empty.
  void push(SyntaxKind kind) {
    nodes_.push_back(SyntaxNode::leaf(kind, SharedString(s_.from(last_))));
    last_ = s_.cursor();
  }
  SyntaxNode finish() {
    SyntaxNode node = SyntaxNode::inner_from(SyntaxKind::Raw, nodes_, arena_);
    nodes_.clear();
    return node;
  }

 private:
  Scanner& s_;
  std::size_t last_;
  std::vector<SyntaxNode>& nodes_;
  NodeArena* arena_;
};

// What a raw block warns about, if anything.
struct Lexer::RawWarning {
  // TagMismatch means that only the front of the candidate is an identifier, NoTag that the
  // candidate does not start with one, and EmptyWithTag that the tag is all there is.
  enum class Kind : std::uint8_t { TagMismatch, NoTag, EmptyWithTag };
  Kind kind;
  std::string_view tag;
  std::size_t candidate_len;
};

SyntaxKind Lexer::raw() {
  // general_token has already eaten the first backtick, so the token starts one byte back.
  std::size_t start = s_.cursor() - 1;
  std::size_t backticks = 1 + s_.eat_while(U'`').size();
  RawBuilder builder(s_, start, raw_children_, arena_);

  // Two backticks are an empty raw text: an opening and a closing delimiter with no text child
  // between them.
  if (backticks == 2) {
    s_.jump(start + 1);
    builder.push(SyntaxKind::RawDelim);
    s_.jump(start + 2);
    builder.push(SyntaxKind::RawDelim);
    built_ = builder.finish();
    return SyntaxKind::Raw;
  }

  // A run of at least `backticks` backticks closes after its first `backticks`.
  std::size_t found = 0;
  while (found < backticks) {
    char32_t c = s_.eat();
    // The search has reached the end of the text, so the error token covers everything from the
    // opening backticks on.
    if (c == Scanner::kNone) return error("unclosed raw text");
    // Only an unbroken run counts; any other character starts the count again. The loop stops at
    // the required number, and further backticks are left for the next token.
    found = c == '`' ? found + 1 : 0;
  }
  std::size_t end = s_.cursor();
  // With three backticks around one letter and start at 0, end is 7, inner_start is 3 and
  // inner_end is 4.
  std::size_t inner_start = start + backticks;
  std::size_t inner_end = end - backticks;

  // The first pass only found the end. Now the scanner goes back to split the inner text into
  // children.
  s_.jump(inner_start);
  builder.push(SyntaxKind::RawDelim);
  std::optional<RawWarning> warning;
  if (backticks >= 3) {
    warning = block_raw(builder, inner_start, inner_end);
  } else {
    inline_raw(builder, inner_end);
  }
  s_.jump(end);
  builder.push(SyntaxKind::RawDelim);

  SyntaxNode node = builder.finish();
  // The warning waits for the finished node, since it is attached to the node itself.
  if (warning) warn_raw(node, *warning, backticks);
  built_ = std::move(node);
  return SyntaxKind::Raw;
}

// Each newline becomes a trimmed piece between two text pieces. A text piece may be empty, as when
// the inner text starts with a newline.
void Lexer::inline_raw(RawBuilder& raw, std::size_t inner_end) {
  while (s_.cursor() < inner_end) {
    if (is_newline(s_.peek())) {
      raw.push(SyntaxKind::Text);
      s_.eat_newline();
      raw.push(SyntaxKind::RawTrimmed);
    } else {
      s_.eat();
    }
  }
  raw.push(SyntaxKind::Text);
}

std::optional<Lexer::RawWarning> Lexer::block_raw(RawBuilder& raw, std::size_t inner_start,
                                                  std::size_t inner_end) {
  std::string_view inner = s_.get(inner_start, inner_end);

  // The candidate tag runs up to the first whitespace or backtick; the tag
  // itself is the identifier at its start.
  Scanner probe(inner);
  std::string_view candidate = probe.eat_until([](char32_t c) { return c == '`' || is_whitespace(c); });
  std::string_view tag;
  bool mismatch = false;
  if (!candidate.empty()) {
    // For `c++` the tag is `c`, one byte against a candidate of three, so this is a mismatch.
    // Neither whitespace nor a backtick continues an identifier, so the tag cannot run past the
    // candidate.
    if (is_id_start(utf8::decode(candidate, 0).c)) {
      s_.eat();
      s_.eat_while([](char32_t c) { return is_id_continue(c); });
      tag = s_.from(inner_start);
      raw.push(SyntaxKind::RawLang);
      mismatch = tag.size() < candidate.size();
    } else {
      mismatch = true;
    }
  }

  // The split starts after the tag, and gives at least one line even for empty text, so back()
  // below has something to return.
  auto lines = split_newlines(s_.get(s_.cursor(), inner_end));

  // Indentation to remove: the least among the lines after the first that
  // hold more than whitespace, and the last line, whatever it holds.
  std::size_t dedent = leading_whitespace_chars(lines.back());
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    if (!is_whitespace_only(lines[i])) dedent = std::min(dedent, leading_whitespace_chars(lines[i]));
  }

  // A reference, not a copy: shortening it below shortens the stored line. It must not be used
  // once the line has been popped.
  std::string_view& last_line = lines.back();
  if (is_whitespace_only(last_line)) {
    lines.pop_back();  // its text goes into the final trimmed piece
  } else if (last_line.back() == ' ') {
    // One space may separate a closing backtick in the text from the delimiter.
    std::size_t end = last_line.size();
    // The line is known to hold something other than whitespace, so this walk back stops inside
    // it.
    while (is_whitespace(utf8::decode(last_line, utf8::prev_boundary(last_line, end)).c)) {
      end = utf8::prev_boundary(last_line, end);
    }
    // Only one space goes, however many there are; it ends up in the final trimmed piece.
    if (last_line[end - 1] == '`') last_line.remove_suffix(1);
  }

  if (!lines.empty()) {
    std::string_view first = lines.front();
    if (is_whitespace_only(first)) {
      // Nothing is pushed for a blank first line; the next push covers it together with the
      // newline.
      s_.jump(s_.cursor() + first.size());
    } else {
      std::size_t rest = first.size();
      // The single space that separates the delimiter or the tag from the text is not content;
      // further spaces are kept.
      if (first.front() == ' ') {
        s_.eat();
        raw.push(SyntaxKind::RawTrimmed);
        --rest;
      }
      s_.jump(s_.cursor() + rest);
      raw.push(SyntaxKind::Text);
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
      std::string_view line = lines[i];
      s_.eat_newline();
      // A blank line may be shorter than dedent. The byte length is then that of the whole line,
      // which leaves an empty text piece.
      std::size_t trimmed = prefix_bytes(line, dedent);
      s_.jump(s_.cursor() + trimmed);
      raw.push(SyntaxKind::RawTrimmed);
      s_.jump(s_.cursor() + (line.size() - trimmed));
      raw.push(SyntaxKind::Text);
    }
  }
  // Whatever the lines left over, such as a blank last line or the dropped space, is pushed here,
  // so that the closing delimiter's child starts exactly at inner_end.
  if (s_.cursor() < inner_end) {
    s_.jump(inner_end);
    raw.push(SyntaxKind::RawTrimmed);
  }

  if (mismatch) return RawWarning{tag.empty() ? RawWarning::Kind::NoTag : RawWarning::Kind::TagMismatch, tag,
                                  candidate.size()};
  // The tag fills the whole inner text, as with `py` directly between the delimiters, so there is
  // nothing left to show.
  if (!tag.empty() && tag.size() == inner.size()) {
    return RawWarning{RawWarning::Kind::EmptyWithTag, tag, candidate.size()};
  }
  return std::nullopt;
}

// Ranges are relative to the start of the token; the inner text starts at n.
void Lexer::warn_raw(SyntaxNode& node, const RawWarning& warning, std::size_t n) {
  // With three backticks before `c++`, n is 3, the tag `c` ends at 4, and the mismatch warning
  // covers 3 to 6.
  std::size_t tag_end = n + warning.tag.size();
  switch (warning.kind) {
    case RawWarning::Kind::TagMismatch:
      node.warn_with_range(n, n + warning.candidate_len,
                           SharedString("no whitespace between language tag and raw text"));
      node.hint(SharedString(fmt::format("currently, Selvo is treating `{}` as the language tag", warning.tag)));
      node.hint(SharedString(
          "in the next version of Selvo, this will change and we will treat all text until the first whitespace "
          "as the language tag"));
      node.hint_with_range(
          n, tag_end,
          SharedString(fmt::format("if the current behavior is correct, please add a space after `{}`", warning.tag)));
      node.hint_with_range(n, tag_end, SharedString("otherwise, add a space or newline after the initial backticks"));
      return;
    case RawWarning::Kind::NoTag:
      node.warn_with_range(n, n + warning.candidate_len, SharedString("no whitespace before raw text"));
      node.hint(SharedString(
          "in the next version of Selvo, this text will be treated as the language tag for this element"));
      node.hint(SharedString("to avoid this, add a space after the initial backticks"));
      return;
    case RawWarning::Kind::EmptyWithTag:
      node.warn(SharedString("empty raw text"));
      node.hint(SharedString(fmt::format("Selvo is treating `{}` as the language tag", warning.tag)));
      node.hint_with_range(n, tag_end, SharedString("to treat this as text, add a space after the initial backticks"));
      return;
  }
}

// ---- Markup -------------------------------------------------------------------------

SyntaxKind Lexer::markup(std::size_t start, char32_t c) {
  using K = SyntaxKind;
  switch (c) {
    case '\\':
      return backslash();
    case 'h':
      // The scheme is eaten as a whole, slashes included; otherwise its `//` would start a line
      // comment.
      if (s_.eat_if("ttp://") || s_.eat_if("ttps://")) return link();
      break;
    case '<':
      if (s_.at(is_id_continue)) return label();
      break;
    case '@':
      if (s_.at(is_id_continue)) return ref_marker();
      break;
    case '\'':
    case '"':
      return K::SmartQuote;
    case '~':
      return K::Shorthand;
    case '.':
      if (s_.eat_if("..")) return K::Shorthand;
      break;
    case '-':
      // The longer form comes first, or `---` would be split after its second hyphen.
      if (s_.eat_if("--") || s_.eat_if(U'-') || s_.eat_if(U'?')) return K::Shorthand;
      // Only the hyphen is taken; the digits after it form their own token.
      if (s_.at(is_numeric)) return K::Shorthand;
      if (space_or_end()) return K::ListMarker;
      break;
    case '+':
      if (space_or_end()) return K::EnumMarker;
      break;
    case '/':
      if (space_or_end()) return K::TermMarker;
      break;
    case '=':
      // All equals signs belong to one marker. If no space follows, those already eaten become the
      // start of a text token.
      s_.eat_while(U'=');
      if (space_or_end()) return K::HeadingMarker;
      break;
    case '*':
      if (!in_word()) return K::Star;
      break;
    case '_':
      if (!in_word()) return K::Underscore;
      break;
    case '#':
      return K::Hash;
    case '$':
      return K::Dollar;
    case '[':
      return K::LeftBracket;
    case ']':
      return K::RightBracket;
    case ':':
      return K::Colon;
    default:
      if (is_ascii_digit(c)) return numbering(start);
      break;
  }
  // Reached when a case did not apply. Text carries on from the cursor, so anything the case has
  // eaten stays in the token.
  return text();
}

SyntaxKind Lexer::backslash() {
  if (s_.eat_if("u{")) {
    std::string_view hex = s_.eat_while(is_ascii_alnum);
    if (!s_.eat_if(U'}')) return error("unclosed Unicode escape sequence");
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    // Refuses an empty or overflowing number, one with characters that are not hex digits, values
    // above 0x10FFFF and the surrogate range, which holds no characters.
    bool valid = !hex.empty() && ec == std::errc() && end == hex.data() + hex.size() && value <= 0x10FFFF &&
                 !(value >= 0xD800 && value <= 0xDFFF);
    if (!valid) return error(fmt::format("invalid Unicode codepoint: {}", hex));
    return SyntaxKind::Escape;
  }
  // The whitespace itself is not eaten; it becomes the next token.
  if (s_.done() || s_.at([](char32_t c) { return is_whitespace(c); })) return SyntaxKind::Linebreak;
  s_.eat();
  return SyntaxKind::Escape;
}

SyntaxKind Lexer::link() {
  auto [prefix, balanced] = link_prefix(s_.after());
  // Moves on before the balance is checked, so that the error covers the whole link.
  s_.jump(s_.cursor() + prefix.size());
  if (!balanced) {
    return error(
        "automatic links cannot contain unbalanced brackets, use the `link` function instead");
  }
  return SyntaxKind::Link;
}

SyntaxKind Lexer::numbering(std::size_t start) {
  s_.eat_while(is_ascii_digit);
  std::string_view digits = s_.from(start);
  // `12. ` gives a marker of three bytes. In `3.5` the dot is eaten but no space follows, so both
  // go on as text.
  if (s_.eat_if(U'.') && space_or_end()) {
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number too large for 64 bits is not a marker and stays text.
    if (ec == std::errc() && end == digits.data() + digits.size()) return SyntaxKind::EnumMarker;
  }
  return text();
}

SyntaxKind Lexer::ref_marker() {
  // `@fig:a.` gives the marker `@fig:a`: the inner colon stays and the last dot goes back to the
  // text. The giving back stops at the `@` at the latest.
  s_.eat_while(is_valid_in_label_literal);
  // Trailing dots and colons end a sentence rather than the reference.
  while (s_.scout(-1) == '.' || s_.scout(-1) == ':') s_.uneat();
  return SyntaxKind::RefMarker;
}

SyntaxKind Lexer::label() {
  std::string_view label = s_.eat_while(is_valid_in_label_literal);
  if (label.empty()) return text();
  if (!s_.eat_if(U'>')) return error("unclosed label");
  return SyntaxKind::Label;
}

// Runs from stop character to stop character and looks past each one to see whether it is ordinary
// text. The caller has already eaten a character, so the token is never empty, even if the next
// one ends it at once.
SyntaxKind Lexer::text() {
  for (;;) {
    s_.eat_until([](char32_t c) { return c < 128 ? kTextStops[c] : is_whitespace(c); });
    // A copy looks ahead; the real cursor moves only when the run goes on, so the stop character
    // is otherwise left for the next token.
    Scanner look = s_;
    char32_t c = look.eat();
    bool go_on = false;
    switch (c) {
      case ' ':
        // One space between words stays in the text, while two spaces, or a space before a symbol,
        // end it.
        go_on = look.at(is_alphanumeric);
        break;
      case '/':
        go_on = !look.at(U'/') && !look.at(U'*');
        break;
      case '-':
        go_on = !look.at(U'-') && !look.at(U'?');
        break;
      case '.':
        go_on = !look.at("..");
        break;
      case 'h':
        go_on = !look.at("ttp://") && !look.at("ttps://");
        break;
      case '@':
        go_on = !look.at(is_valid_in_label_literal);
        break;
      default:
        break;
    }
    if (!go_on) break;
    s_ = look;
  }
  return SyntaxKind::Text;
}

// A comment counts as space, so a marker directly followed by one is still a marker.
bool Lexer::space_or_end() const {
  return s_.done() || s_.at([](char32_t c) { return is_whitespace(c); }) || s_.at("//") || s_.at("/*");
}

bool Lexer::in_word() const {
  // CJK text is often written without spaces, so its characters do not count as word characters;
  // there `*` and `_` still work as delimiters between letters.
  auto wordy = [](char32_t c) { return c != Scanner::kNone && is_alphanumeric(c) && !is_cjk_script(c); };
  // The delimiter has just been eaten, so the character before it is two back and the one after it
  // is next.
  return wordy(s_.scout(-2)) && wordy(s_.peek());
}

// ---- Math ---------------------------------------------------------------------------

SyntaxKind Lexer::math(std::size_t start, char32_t c) {
  using K = SyntaxKind;
  switch (c) {
    case '\\':
      return backslash();
    case '"':
      return string();
    case '#':
      return K::Hash;
    case '$':
      return K::Dollar;
    case '&':
      return K::MathAlignPoint;
    case '\'':
      s_.eat_while(U'\'');
      return K::MathPrimes;
    case '(':
      return K::LeftParen;
    case ')':
      return K::RightParen;
    case ',':
      return K::Comma;
    case ';':
      return K::Semicolon;
    case '/':
      return K::Slash;
    case '^':
      return K::Hat;
    case '_':
      return K::Underscore;
    case '!':
      return s_.eat_if(U'=') ? K::MathShorthand : K::Bang;
    case '.':
      return s_.eat_if("..") ? K::MathShorthand : K::Dot;
    case 0x221A:
    case 0x221B:
    case 0x221C:
      return K::Root;
    default:
      break;
  }
  // Shorthands come before the general case, so that `->` is one token and not two pieces of text.
  if (auto kind = math_shorthand(c)) return *kind;
  return math_general(start, c);
}

std::optional<SyntaxKind> Lexer::math_shorthand(char32_t c) {
  constexpr SyntaxKind shorthand = SyntaxKind::MathShorthand;
  // Takes the first tail that matches, so each list must put a longer tail before its own prefix.
  // With `=` ahead of `==>`, the text `<==>` would be cut after `<=`.
  auto any = [this](std::initializer_list<std::string_view> tails) {
    for (std::string_view tail : tails) {
      if (s_.eat_if(tail)) return true;
    }
    return false;
  };
  switch (c) {
    case '*':
      return shorthand;
    case '-':
      // The result is ignored because a lone hyphen is a shorthand too; the tilde below works the
      // same way.
      any({">>", ">", "->"});
      return shorthand;
    case '~':
      any({"~>", ">"});
      return shorthand;
    case ':':
      if (any({"=", ":="})) return shorthand;
      return std::nullopt;
    case '=':
      if (any({"=>", ":", ">"})) return shorthand;
      return std::nullopt;
    case '>':
      if (any({"->", ">>", ">", "="})) return shorthand;
      return std::nullopt;
    case '|':
      if (any({"->", "=>"})) return shorthand;
      // `|]` and `[|` get the same kinds as the delimiters that math_general finds by class.
      if (s_.eat_if("]")) return SyntaxKind::RightBrace;
      if (s_.eat_if("|")) return shorthand;
      return std::nullopt;
    case '[':
      if (s_.eat_if("|")) return SyntaxKind::LeftBrace;
      return std::nullopt;
    case '<':
      if (any({"==>", "-->", "--", "-<", "->", "<-", "<<", "=>", "==", "~~", "-", "<", "=", "~"})) {
        return shorthand;
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

SyntaxKind Lexer::math_general(std::size_t start, char32_t c) {
  auto math_class = utils::default_math_class(c);
  if (math_class == utils::MathClass::Opening) return SyntaxKind::LeftBrace;
  if (math_class == utils::MathClass::Closing) return SyntaxKind::RightBrace;

  // An identifier needs at least two characters: `xy` is one, while `x` falls through to the end
  // and becomes text.
  if (is_math_id_start(c) && s_.at(is_math_id_continue)) {
    s_.eat_while(is_math_id_continue);
    // A letter with combining marks is text, not an identifier.
    if (utils::grapheme::next_end(s_.string(), start) == s_.cursor()) return SyntaxKind::MathText;

    SyntaxKind kind = SyntaxKind::MathIdent;
    SyntaxNode node = SyntaxNode::leaf(kind, SharedString(s_.from(start)));
    // A dot is part of the token only if a field name can start right after it, so the dot ending
    // a sentence stays outside.
    auto at_field = [this] { return s_.at(U'.') && is_math_id_start(s_.scout(1)); };
    // Each round wraps what has been read so far as the first child of a new access, so `ab.c.d`
    // becomes the access of `d` on `ab.c`. At most kMaxParseDepth - 1 fields are accepted.
    for (std::uint32_t fields = 1; at_field(); ++fields) {
      if (fields == kMaxParseDepth) {
        // Each field nests the access one level deeper: a chain that would
        // pass the parser's depth limit is one error token instead.
        while (at_field()) {
          // The two single steps take the dot and the first character of the field, which at_field
          // has just checked.
          s_.eat();
          s_.eat();
          s_.eat_while(is_math_id_continue);
        }
        return error("maximum parsing depth exceeded");
      }
      s_.eat();
      std::size_t field_start = s_.cursor();
      s_.eat();
      s_.eat_while(is_math_id_continue);
      kind = SyntaxKind::MathFieldAccess;
      std::vector<SyntaxNode> children;
      children.push_back(std::move(node));
      children.push_back(SyntaxNode::leaf(SyntaxKind::Dot, SharedString(".")));
      children.push_back(SyntaxNode::leaf(SyntaxKind::MathIdent, SharedString(s_.from(field_start))));
      node = SyntaxNode::inner(kind, std::move(children));
    }
    // A plain identifier needs no built node; general_token makes its leaf from the text.
    if (kind == SyntaxKind::MathFieldAccess) built_ = std::move(node);
    return kind;
  }

  if (is_numeric(c)) {
    s_.eat_while(is_numeric);
    Scanner look = s_;
    // The dot is taken only with digits after it: `1.5` is one token, while `1.` leaves the dot.
    if (look.eat_if(U'.') && !look.eat_while(is_numeric).empty()) s_ = look;
  } else {
    // Moves to the end of the grapheme cluster, so that a base character is not parted from its
    // combining marks.
    s_.jump(utils::grapheme::next_end(s_.string(), start));
  }
  return SyntaxKind::MathText;
}

// ---- Code -----------------------------------------------------------------------------

SyntaxKind Lexer::code(std::size_t start, char32_t c) {
  using K = SyntaxKind;
  // This comes before the comparison operators, so `a<b` reads `<b` as an unclosed label; a
  // less-than sign needs a space before a name.
  if (c == '<' && s_.at(is_id_continue)) return label();
  // Tested before the dot operators, so `.5` is a number.
  if (is_ascii_digit(c) || (c == '.' && s_.at(is_ascii_digit))) return number(start, c);
  switch (c) {
    case '"':
      return string();
    case '=':
      if (s_.eat_if(U'=')) return K::EqEq;
      if (s_.eat_if(U'>')) return K::Arrow;
      return K::Eq;
    case '!':
      if (s_.eat_if(U'=')) return K::ExclEq;
      return invalid(start, c);
    case '<':
      return s_.eat_if(U'=') ? K::LtEq : K::Lt;
    case '>':
      return s_.eat_if(U'=') ? K::GtEq : K::Gt;
    case '+':
      return s_.eat_if(U'=') ? K::PlusEq : K::Plus;
    case '-':
    case 0x2212:
      return s_.eat_if(U'=') ? K::HyphEq : K::Minus;
    case '*':
      return s_.eat_if(U'=') ? K::StarEq : K::Star;
    case '/':
      return s_.eat_if(U'=') ? K::SlashEq : K::Slash;
    case '.':
      return s_.eat_if(U'.') ? K::Dots : K::Dot;
    case '{':
      return K::LeftBrace;
    case '}':
      return K::RightBrace;
    case '[':
      return K::LeftBracket;
    case ']':
      return K::RightBracket;
    case '(':
      return K::LeftParen;
    case ')':
      return K::RightParen;
    case '$':
      return K::Dollar;
    case ',':
      return K::Comma;
    case ';':
      return K::Semicolon;
    case ':':
      return K::Colon;
    default:
      if (is_id_start(c)) return ident(start);
      return invalid(start, c);
  }
}

SyntaxKind Lexer::number(std::size_t start, char32_t c) {
  int base = 10;
  if (c == '0') {
    if (s_.eat_if(U'x')) {
      base = 16;
    } else if (s_.eat_if(U'o')) {
      base = 8;
    } else if (s_.eat_if(U'b')) {
      base = 2;
    }
  }
  if (base == 16) {
    // Takes all letters, not just hex digits, so that `0xfg` is reported as one invalid number
    // rather than cut at the `g`.
    s_.eat_while(is_ascii_alnum);
  } else {
    s_.eat_while(is_ascii_digit);
  }

  bool is_float = false;
  if (base == 10) {
    if (c == '.') {
      // A dot after the digits is left alone when it starts `..` or a name: `1..2` and `1.max`
      // both begin with the integer 1, while `1.5` and `1.` are floats.
      is_float = true;
    } else if (!s_.at("..") && !is_id_start(s_.scout(1)) && s_.eat_if(U'.')) {
      s_.eat_while(is_ascii_digit);
      is_float = true;
    }
    // `2em` is a length, so its `e` must not be read as an exponent. An exponent without digits,
    // as in `1e`, is still eaten and fails the float check below.
    if (!s_.at("em") && (s_.eat_if(U'e') || s_.eat_if(U'E'))) {
      if (!s_.eat_if(U'+')) s_.eat_if(U'-');
      s_.eat_while(is_ascii_digit);
      is_float = true;
    }
  }

  std::string_view number = s_.from(start);
  // Takes every letter, digit and percent sign that follows, so an unknown unit lands in the same
  // token as its number.
  std::string_view suffix = s_.eat_while([](char32_t d) { return is_ascii_alnum(d) || d == '%'; });

  auto parses_as_double = [](std::string_view text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
  };
  if (base == 10 && !is_float) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    bool fits = ec == std::errc() && end == number.data() + number.size();
    // An integer above the 64-bit signed range becomes a float instead of an error:
    // 9223372036854775807 is an integer, and one more is a float.
    if (!fits && parses_as_double(number)) is_float = true;
  }

  // The suffix: none, a unit, or an error.
  static constexpr std::string_view kUnits[] = {"pt", "mm", "cm", "in", "em", "fr", "deg", "rad", "%"};
  bool unit = false;
  std::optional<std::string> suffix_error;
  if (!suffix.empty()) {
    for (std::string_view u : kUnits) unit = unit || u == suffix;
    if (!unit) suffix_error = fmt::format("invalid number suffix: `{}`", suffix);
  }

  std::optional<std::string> number_error;
  if (is_float) {
    // from_chars refuses the leading "." that the language allows.
    std::string padded;
    if (number.front() == '.') padded.push_back('0');
    padded.append(number);
    if (!parses_as_double(padded)) number_error = fmt::format("invalid floating point number: `{}`", number);
  } else if (base != 10) {
    std::string_view name = base == 2 ? "binary" : base == 8 ? "octal" : "hexadecimal";
    // Skips the two characters of the base prefix. In `0b12` the parse stops at the 2, which makes
    // the whole number invalid.
    std::string_view digits = number.substr(2);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty()) {
      number_error = base == 2 ? "expected a binary number"
                     : base == 8 ? "expected an octal number"
                                 : "expected a hexadecimal number";
    } else if (ec != std::errc() || end != digits.data() + digits.size()) {
      number_error = fmt::format("invalid {} number: `{}`", name, number);
    } else if (!suffix.empty()) {
      number_error = fmt::format("{} numbers cannot have a suffix", name);
      // Here the suffix slot carries advice: for `0b10pt` the value is 2, so the hint suggests
      // `2pt`.
      if (unit) suffix_error = fmt::format("try using a decimal number: `{}{}`", value, suffix);
    }
  }

  if (number_error) {
    // With two complaints, the one about the number is the error and the other becomes its hint.
    error(*number_error);
    if (suffix_error) hint(*suffix_error);
    return SyntaxKind::Error;
  }
  if (suffix_error) return error(*suffix_error);
  if (unit) return SyntaxKind::Numeric;
  return is_float ? SyntaxKind::Float : SyntaxKind::Int;
}

SyntaxKind Lexer::string() {
  // Quotes and backslashes are ASCII, which no byte of a longer UTF-8
  // character equals, so the bytes are searched rather than the characters
  // decoded; a backslash takes the byte after it, and the rest of an
  // escaped character is not special either.
  const std::string_view text = s_.string();
  std::size_t pos = s_.cursor();
  for (;;) {
    while (pos < text.size() && text[pos] != '"' && text[pos] != '\\') ++pos;
    if (pos >= text.size()) {
      // After a final backslash pos lies one past the end of the text, so the jump uses the size
      // instead.
      s_.jump(text.size());
      return error("unclosed string");
    }
    if (text[pos] == '"') break;
    pos += 2;
  }
  s_.jump(pos + 1);
  return SyntaxKind::Str;
}

SyntaxKind Lexer::ident(std::size_t start) {
  s_.eat_while([](char32_t c) { return is_id_continue(c); });
  std::string_view ident = s_.from(start);
  std::string_view before = s_.get(0, start);
  // A name after a dot or `@` is not a keyword, so `a.in` can name a field. Two dots are a spread
  // in front of an expression, and there `..none` still reads the keyword.
  bool after_access = !before.empty() && (before.back() == '.' || before.back() == '@');
  bool after_dots = before.size() >= 2 && before.substr(before.size() - 2) == "..";
  if (!after_access || after_dots) {
    if (auto kind = keyword(ident)) return *kind;
  }
  return ident == "_" ? SyntaxKind::Underscore : SyntaxKind::Ident;
}

SyntaxKind Lexer::invalid(std::size_t start, char32_t c) {
  // In `#!` outside the start of the text, the hash is the likely cause of the trouble, so its
  // hints come before those for the single characters.
  if (start > 0 && s_.string()[start - 1] == '#') {
    error(InvalidCharacter(c));
    hint("the preceding hash is causing this to parse in code mode");
    hint("try escaping the preceding hash: `\\#`");
    return SyntaxKind::Error;
  }
  switch (c) {
    case '!':
      error("the character `!` is not valid in code");
      hint("in Selvo, `not` is used for negation");
      hint("or did you mean to write `!=` for not-equal?");
      return SyntaxKind::Error;
    case '#':
      error("the character `#` is not valid in code");
      hint("you are already in code mode");
      hint("try removing the `#`");
      return SyntaxKind::Error;
    case '&':
      // Eats the second character too, so that one error covers the whole operator; a lone `&`
      // gets the general message.
      if (s_.eat_if(U'&')) {
        error("`&&` is not valid in code");
        hint("in Selvo, `and` is used for logical AND");
        return SyntaxKind::Error;
      }
      break;
    case '|':
      if (s_.eat_if(U'|')) {
        error("`||` is not valid in code");
        hint("in Selvo, `or` is used for logical OR");
        return SyntaxKind::Error;
      }
      break;
    case '~':
      if (s_.eat_if(U'=')) {
        error("`~=` is not valid in code");
        hint("in Selvo, `!=` is used for not-equal");
        return SyntaxKind::Error;
      }
      break;
    default:
      break;
  }
  return error(InvalidCharacter(c));
}

// ---- Free functions ------------------------------------------------------------------

LinkPrefix link_prefix(std::string_view text) {
  std::vector<char> brackets;
  std::size_t end = 0;
  // Runs over bytes. No byte of a multi-byte character is accepted, so the link ends at the first
  // non-ASCII character.
  for (; end < text.size(); ++end) {
    char c = text[end];
    bool take = false;
    if (is_ascii_alnum(static_cast<unsigned char>(c))) {
      take = true;
    } else {
      switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case ',':
        case '-': case '.': case '/': case ':': case ';': case '=': case '?': case '@': case '_':
        case '~':
          take = true;
          break;
        case '(':
        case '[':
          brackets.push_back(c);
          take = true;
          break;
        case ')':
        case ']': {
          char partner = c == ')' ? '(' : '[';
          bool matched = !brackets.empty() && brackets.back() == partner;
          if (!brackets.empty()) brackets.pop_back();
          take = matched;
          break;
        }
        default:
          break;
      }
    }
    if (!take) break;
  }
  while (end > 0 && std::string_view("!,.:;?'").find(text[end - 1]) != std::string_view::npos) --end;
  // Trailing punctuation has been cut off, so `a.b/c.` gives `a.b/c`. A bracket still open, as in
  // `a(b`, makes the result unbalanced.
  return {text.substr(0, end), brackets.empty()};
}

std::vector<std::string_view> split_newlines(std::string_view text) {
  std::vector<std::string_view> lines;
  Scanner s(text);
  std::size_t line_start = 0;
  while (!s.done()) {
    std::size_t here = s.cursor();
    if (s.eat_newline()) {
      lines.push_back(text.substr(line_start, here - line_start));
      line_start = s.cursor();
    } else {
      s.eat();
    }
  }
  // Pushed without a condition, so the result is never empty, and text that ends with a newline
  // gets an empty last line. All lines are views into the caller's text.
  lines.push_back(text.substr(line_start));
  return lines;
}

}  // namespace selvo::syntax
