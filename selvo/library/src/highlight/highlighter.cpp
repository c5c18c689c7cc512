#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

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

bool blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }
bool at_margin(std::string_view line) { return !blank(line) && line[0] != ' ' && line[0] != '\t'; }

// Where the chunks of about `chunk_lines` lines begin. A chunk pays off only
// where the parser is back at the top level when it begins, which in most
// languages is likeliest at a line at the margin after a blank line, else
// at one after another line at the margin. The first such line within half
// a chunk of the even cut begins a chunk; without one the cut is left out.
std::vector<std::size_t> chunk_starts(std::span<const std::string_view> lines, std::size_t chunk_lines) {
  std::vector<std::size_t> starts{0};
  for (std::size_t cut = chunk_lines; cut < lines.size(); cut += chunk_lines) {
    const std::size_t first = std::max(cut, starts.back() + 1);
    const std::size_t last = std::min(lines.size(), cut + chunk_lines / 2);
    std::size_t start = 0;
    for (std::size_t i = first; i < last && start == 0; ++i) {
      if (at_margin(lines[i]) && blank(lines[i - 1])) start = i;
    }
    for (std::size_t i = first; i < last && start == 0; ++i) {
      if (at_margin(lines[i]) && at_margin(lines[i - 1])) start = i;
    }
    if (start != 0) starts.push_back(start);
  }
  return starts;
}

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

// Lines of at most this many bytes are remembered once met a second time,
// and at most this many of them, each in a few states of at most a few
// open rules: code repeats short lines (closing brackets, blank lines,
// common statements) far more often than long ones, most lines of data
// are met once, and deep states would make each record large. Lines met
// once are known by the hash of their text, for at most so many texts.
constexpr std::size_t kMaxSeenBytes = 256;
constexpr std::size_t kMaxSeenLines = 4096;
constexpr std::size_t kMaxSeenStates = 4;
constexpr std::size_t kMaxSeenDepth = 16;
constexpr std::size_t kMaxSightings = 65536;

struct LineTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Styles are resolved once per distinct scope stack.
struct LineHighlighter::Cache final : PieceSink {
  const ThemeHighlighter* theme = nullptr;
  std::string_view line;
  std::vector<StyledPiece>* out = nullptr;
  std::unordered_map<std::string, Style> styles;
  std::string key;

  // A line parsed before from a state: the same text from the same state
  // gives the same pieces and leaves the same state, so it is not parsed
  // again. Pieces are kept as their styles, starts and lengths. The lines
  // are shared by the highlighters of one text's chunks, which parse side
  // by side under one theme.
  struct Seen {
    TokenizerState::Snapshot before;
    TokenizerState::Snapshot after;
    std::vector<std::pair<Style, std::pair<std::size_t, std::size_t>>> pieces;
  };
  struct SeenLines {
    std::mutex mutex;
    std::unordered_map<std::string, std::vector<Seen>, LineTextHash, std::equal_to<>> lines;
    std::unordered_set<std::size_t> sighted;
  };
  std::shared_ptr<SeenLines> seen = std::make_shared<SeenLines>();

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
  TokenizerState& state = *tokenizer_.state_;
  std::vector<StyledPiece> out;
  bool remember = false;
  std::optional<TokenizerState::Snapshot> before;
  if (line.size() <= kMaxSeenBytes && state.depth() <= kMaxSeenDepth) {
    Cache::SeenLines& seen = *cache_->seen;
    const std::lock_guard lock(seen.mutex);
    const auto it = seen.lines.find(line);
    if (it != seen.lines.end()) {
      for (const Cache::Seen& entry : it->second) {
        if (!state.same_as(entry.before)) continue;
        state.restore(entry.after);
        out.reserve(entry.pieces.size());
        for (const auto& [style, range] : entry.pieces) {
          out.push_back(StyledPiece{style, line.substr(range.first, range.second)});
        }
        return out;
      }
    }
    if (it != seen.lines.end()) {
      remember = it->second.size() < kMaxSeenStates;
    } else if (const std::size_t hash = LineTextHash{}(line); seen.sighted.contains(hash)) {
      remember = seen.lines.size() < kMaxSeenLines;
    } else if (seen.sighted.size() < kMaxSightings) {
      seen.sighted.insert(hash);
    }
  }
  if (remember) before = state.snapshot();
  cache_->line = line;
  cache_->out = &out;
  const bool ok = state.tokenize(line, *cache_);
  cache_->out = nullptr;
  if (!ok) return utils::unexpected(too_complex());
  if (remember && state.depth() <= kMaxSeenDepth) {
    Cache::Seen entry{std::move(*before), state.snapshot(), {}};
    entry.pieces.reserve(out.size());
    for (const StyledPiece& piece : out) {
      entry.pieces.push_back({piece.style, {static_cast<std::size_t>(piece.text.data() - line.data()), piece.text.size()}});
    }
    Cache::SeenLines& seen = *cache_->seen;
    const std::lock_guard lock(seen.mutex);
    std::vector<Cache::Seen>& states = seen.lines.try_emplace(std::string(line)).first->second;
    if (states.size() < kMaxSeenStates) states.push_back(std::move(entry));
  }
  return out;
}

std::vector<StyledPiece> LineHighlighter::highlight_line_or_plain(std::string_view line) {
  auto pieces = highlight_line(line);
  if (pieces) return std::move(*pieces);
  if (line.empty()) return {};
  return {StyledPiece{theme_.base(), line}};
}

ChunkedLines highlight_in_chunks(const Syntax& syntax, const Theme& theme,
                                 std::span<const std::string_view> lines, std::size_t chunk_lines,
                                 const ForEachIndex& for_each) {
  ChunkedLines out;
  out.lines.resize(lines.size());
  const auto parse = [&](LineHighlighter& parser, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) out.lines[i] = parser.highlight_line_or_plain(lines[i]);
  };
  const std::vector<std::size_t> starts = chunk_starts(lines, std::max<std::size_t>(chunk_lines, 1));
  const std::size_t count = starts.size();
  const auto end_of = [&](std::size_t index) { return index + 1 < count ? starts[index + 1] : lines.size(); };
  if (count < 2 || !for_each) {
    LineHighlighter parser(syntax, theme);
    parse(parser, 0, lines.size());
    return out;
  }
  std::vector<std::unique_ptr<LineHighlighter>> parsers(count);
  const auto seen = std::make_shared<LineHighlighter::Cache::SeenLines>();
  for_each(count, [&](std::size_t index) {
    auto parser = std::make_unique<LineHighlighter>(syntax, theme);
    parser->cache_->seen = seen;
    if (index > 0) parser->state().assume_earlier_lines();
    parse(*parser, starts[index], end_of(index));
    parsers[index] = std::move(parser);
  });
  // The state every chunk after the first assumed at its start.
  const LineHighlighter assumed(syntax, theme);
  assumed.state().assume_earlier_lines();
  // The parser that has read every line so far in order.
  LineHighlighter* in_order = parsers.front().get();
  for (std::size_t index = 1; index < count; ++index) {
    if (in_order->state().same_as(assumed.state())) {
      in_order = parsers[index].get();
    } else {
      parse(*in_order, starts[index], end_of(index));
      ++out.reparsed_chunks;
    }
  }
  return out;
}

}  // namespace selvo::library::highlight
