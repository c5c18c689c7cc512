#include <unordered_map>

#include "selvo/library/highlight/highlight.hpp"
#include "tokenizer.hpp"

namespace selvo::library::highlight {
namespace {

Error too_long() { return Error{"the line is too long to highlight", {}, {}, {}}; }
Error too_complex() { return Error{"the line is too complex to highlight", {}, {}, {}}; }

class ScopedCollector final : public PieceSink {
 public:
  std::vector<ScopedPiece> pieces;
  void piece(std::size_t start, std::size_t end, std::span<const std::string_view> scopes) override {
    pieces.push_back(ScopedPiece{start, end, std::vector<std::string>(scopes.begin(), scopes.end())});
  }
};

}  // namespace

ScopeTokenizer::ScopeTokenizer(const Syntax& syntax)
    : state_(std::make_unique<TokenizerState>(syntax.grammar())) {}
ScopeTokenizer::~ScopeTokenizer() = default;

Result<std::vector<ScopedPiece>> ScopeTokenizer::tokenize_line(std::string_view line) {
  if (line.size() > kMaxLineBytes) return utils::unexpected(too_long());
  ScopedCollector collector;
  if (!state_->tokenize(line, collector)) return utils::unexpected(too_complex());
  return std::move(collector.pieces);
}

// Styles are resolved once per distinct scope stack.
struct LineHighlighter::Cache final : PieceSink {
  const ThemeHighlighter* theme = nullptr;
  std::string_view line;
  std::vector<StyledPiece>* out = nullptr;
  std::unordered_map<std::string, Style> styles;
  std::string key;

  void piece(std::size_t start, std::size_t end, std::span<const std::string_view> scopes) override {
    key.clear();
    for (std::string_view scope : scopes) {
      key += scope;
      key += ' ';
    }
    auto it = styles.find(key);
    if (it == styles.end()) it = styles.emplace(key, theme->style_for_stack(scopes)).first;
    const Style& style = it->second;
    const std::string_view text = line.substr(start, end - start);
    if (!out->empty() && out->back().style == style &&
        out->back().text.data() + out->back().text.size() == text.data()) {
      out->back().text = std::string_view(out->back().text.data(), out->back().text.size() + text.size());
      return;
    }
    out->push_back(StyledPiece{style, text});
  }
};

LineHighlighter::LineHighlighter(const Syntax& syntax, const Theme& theme)
    : tokenizer_(syntax), theme_(theme), cache_(std::make_unique<Cache>()) {
  cache_->theme = &theme_;
}
LineHighlighter::~LineHighlighter() = default;

Result<std::vector<StyledPiece>> LineHighlighter::highlight_line(std::string_view line) {
  if (line.size() > kMaxLineBytes) return utils::unexpected(too_long());
  std::vector<StyledPiece> out;
  cache_->line = line;
  cache_->out = &out;
  const bool ok = tokenizer_.state_->tokenize(line, *cache_);
  cache_->out = nullptr;
  if (!ok) return utils::unexpected(too_complex());
  return out;
}

std::vector<StyledPiece> LineHighlighter::highlight_line_or_plain(std::string_view line) {
  auto pieces = highlight_line(line);
  if (pieces) return std::move(*pieces);
  if (line.empty()) return {};
  return {StyledPiece{theme_.base(), line}};
}

}  // namespace selvo::library::highlight
