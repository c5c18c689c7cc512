#include "pilvar/emit/formats/xml_pretty.hpp"

#include <cstdint>
#include <vector>

namespace pilvar::emit::formats::xml::pretty {
namespace {

enum class TokenKind : std::uint8_t {
  Text,   // character data between markup
  CData,  // a CDATA section: character data too
  Start,
  End,
  Empty,  // an empty-element tag
  Other,  // comment, processing instruction, document type
};

struct Token {
  TokenKind kind;
  std::size_t begin;
  std::size_t end;
  // For a start tag: the index of its end tag. For text: whether it holds
  // anything but white space.
  std::size_t match = 0;
  bool solid = false;
  // For a start tag: whether its content is written as in the source.
  bool verbatim = false;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_name_end(char c) { return is_space(c) || c == '>' || c == '/'; }

class Tokenizer final {
 public:
  explicit Tokenizer(std::string_view text) : text_(text) {}

  // The tokens with start and end tags matched, or nothing.
  std::optional<std::vector<Token>> run() {
    while (at_ < text_.size()) {
      if (text_[at_] != '<') {
        if (!text()) return std::nullopt;
      } else if (!markup()) {
        return std::nullopt;
      }
    }
    if (!open_.empty()) return std::nullopt;
    return std::move(tokens_);
  }

 private:
  struct Open {
    std::size_t token;
    std::string_view name;
    bool has_text = false;
    bool has_child = false;
  };

  bool text() {
    const std::size_t next = text_.find('<', at_);
    const std::size_t end = next == std::string_view::npos ? text_.size() : next;
    Token token{TokenKind::Text, at_, end};
    for (std::size_t i = at_; i < end && !token.solid; ++i) token.solid = !is_space(text_[i]);
    if (token.solid) {
      if (open_.empty()) return false;
      open_.back().has_text = true;
    }
    tokens_.push_back(token);
    at_ = end;
    return true;
  }

  // Moves past `terminator` searched from `from`; false when it is missing.
  bool skip_to(std::size_t from, std::string_view terminator) {
    const std::size_t found = text_.find(terminator, from);
    if (found == std::string_view::npos) return false;
    at_ = found + terminator.size();
    return true;
  }

  // A document type declaration: up to the ">" outside quotes and outside
  // the internal subset's brackets, with comments in the subset skipped.
  bool doctype() {
    int brackets = 0;
    std::size_t i = at_ + 2;
    while (i < text_.size()) {
      const char c = text_[i];
      if (c == '"' || c == '\'') {
        const std::size_t close = text_.find(c, i + 1);
        if (close == std::string_view::npos) return false;
        i = close + 1;
        continue;
      }
      if (text_.substr(i, 4) == "<!--") {
        const std::size_t close = text_.find("-->", i + 4);
        if (close == std::string_view::npos) return false;
        i = close + 3;
        continue;
      }
      if (c == '[') ++brackets;
      if (c == ']') --brackets;
      if (c == '>' && brackets <= 0) {
        at_ = i + 1;
        return true;
      }
      ++i;
    }
    return false;
  }

  // A start or empty-element tag: up to the ">" outside attribute quotes.
  bool start_tag() {
    std::size_t i = at_ + 1;
    while (i < text_.size() && !is_name_end(text_[i])) ++i;
    const std::string_view name = text_.substr(at_ + 1, i - at_ - 1);
    if (name.empty()) return false;
    while (i < text_.size() && text_[i] != '>') {
      const char c = text_[i];
      if (c == '"' || c == '\'') {
        const std::size_t close = text_.find(c, i + 1);
        if (close == std::string_view::npos) return false;
        i = close;
      }
      ++i;
    }
    if (i >= text_.size()) return false;
    const bool empty = text_[i - 1] == '/';
    const std::size_t begin = at_;
    at_ = i + 1;
    child();
    tokens_.push_back(Token{empty ? TokenKind::Empty : TokenKind::Start, begin, at_});
    if (!empty) open_.push_back(Open{tokens_.size() - 1, name});
    return true;
  }

  bool end_tag() {
    std::size_t i = at_ + 2;
    while (i < text_.size() && !is_name_end(text_[i])) ++i;
    const std::string_view name = text_.substr(at_ + 2, i - at_ - 2);
    while (i < text_.size() && is_space(text_[i])) ++i;
    if (i >= text_.size() || text_[i] != '>') return false;
    if (open_.empty() || open_.back().name != name) return false;
    const Open open = open_.back();
    open_.pop_back();
    Token& start = tokens_[open.token];
    start.match = tokens_.size();
    start.verbatim = open.has_text || !open.has_child;
    tokens_.push_back(Token{TokenKind::End, at_, i + 1});
    at_ = i + 1;
    return true;
  }

  bool markup() {
    const std::size_t begin = at_;
    const std::string_view rest = text_.substr(at_);
    TokenKind kind = TokenKind::Other;
    bool ok = false;
    if (rest.starts_with("<?")) {
      ok = skip_to(at_ + 2, "?>");
    } else if (rest.starts_with("<!--")) {
      ok = skip_to(at_ + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      kind = TokenKind::CData;
      ok = skip_to(at_ + 9, "]]>");
    } else if (rest.starts_with("<!")) {
      ok = doctype();
    } else if (rest.starts_with("</")) {
      return end_tag();
    } else {
      return start_tag();
    }
    if (!ok) return false;
    if (kind == TokenKind::CData) {
      if (open_.empty()) return false;
      open_.back().has_text = true;
    } else {
      child();
    }
    tokens_.push_back(Token{kind, begin, at_});
    return true;
  }

  void child() {
    if (!open_.empty()) open_.back().has_child = true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::vector<Token> tokens_;
  std::vector<Open> open_;
};

// Walks the tokens twice: once counting the output's bytes, so that an
// oversized result is refused before anything is allocated, then writing.
class Layout final {
 public:
  Layout(std::string_view text, const std::vector<Token>& tokens) : text_(text), tokens_(tokens) {}

  // The output size, or nothing past `max_output_bytes`.
  std::optional<std::size_t> measure() {
    out_ = nullptr;
    size_ = 0;
    if (!walk()) return std::nullopt;
    return size_;
  }

  std::string write(std::size_t size) {
    std::string out;
    out.reserve(size);
    out_ = &out;
    size_ = 0;
    walk();
    return out;
  }

 private:
  bool new_line(std::size_t level) {
    if (size_ == 0) return true;
    size_ += 1 + 2 * level;
    if (size_ > max_output_bytes) return false;
    if (out_ != nullptr) {
      out_->push_back('\n');
      out_->append(2 * level, ' ');
    }
    return true;
  }

  bool append(std::size_t begin, std::size_t end) {
    size_ += end - begin;
    if (size_ > max_output_bytes) return false;
    if (out_ != nullptr) out_->append(text_, begin, end - begin);
    return true;
  }

  bool walk() {
    std::size_t depth = 0;  // open elements whose children go on their own lines
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
      const Token& token = tokens_[i];
      switch (token.kind) {
        case TokenKind::Text:
          // Solid text lives only inside verbatim elements, skipped whole.
          continue;
        case TokenKind::End:
          --depth;
          if (!new_line(depth) || !append(token.begin, token.end)) return false;
          continue;
        case TokenKind::Start:
          if (!new_line(depth)) return false;
          if (token.verbatim) {
            if (!append(token.begin, tokens_[token.match].end)) return false;
            i = token.match;
          } else {
            if (!append(token.begin, token.end)) return false;
            ++depth;
          }
          continue;
        case TokenKind::CData:
        case TokenKind::Empty:
        case TokenKind::Other:
          if (!new_line(depth) || !append(token.begin, token.end)) return false;
          continue;
      }
    }
    return true;
  }

  std::string_view text_;
  const std::vector<Token>& tokens_;
  std::string* out_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

std::optional<std::string> reindent(std::string_view text) {
  const std::optional<std::vector<Token>> tokens = Tokenizer(text).run();
  if (!tokens) return std::nullopt;
  Layout layout(text, *tokens);
  const std::optional<std::size_t> size = layout.measure();
  if (!size) return std::nullopt;
  return layout.write(*size);
}

}  // namespace pilvar::emit::formats::xml::pretty
