// Text show rules over runs of text, and space collapsing. A run's text is
// joined once per stretch of equal styles and searched for the leftmost
// match of the regular-expression recipes in force; the matched stretch is
// replaced by the recipe's output, cutting text at the match's edges.

#include <algorithm>
#include <utility>

#include "selvo/library/elements/foundations.hpp"
#include "selvo/library/elements/html.hpp"
#include "selvo/library/elements/layout.hpp"
#include "selvo/library/elements/text.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/regex.hpp"
#include "selvo/utils/bitset.hpp"
#include "state.hpp"

namespace selvo::realize {

namespace {

using library::foundations::SymbolElem;
using library::html::HtmlElem;
using library::layout::HElem;
using library::text::LinebreakElem;
using library::text::SmartQuoteElem;
using library::text::SpaceElem;
using library::text::TextElem;

// How the next space fares: dropped after something destructive, kept
// after something supportive unless something destructive follows it.
enum class SpaceState : std::uint8_t { Destructive, Supportive, Pending };

// The text of a text or symbol element, else none.
std::optional<std::string_view> own_text(const Content& content) {
  if (const auto* text = content.to_packed<TextElem>()) return (*text)->text.view();
  if (const auto* symbol = content.to_packed<SymbolElem>()) return (*symbol)->text.view();
  return std::nullopt;
}

// The length of an element in the joined text: its text's bytes, one for
// the other textual elements, none for tags.
std::size_t run_length(const Content& content) {
  if (is_tag(content)) return 0;
  if (std::optional<std::string_view> text = own_text(content)) return text->size();
  return 1;
}

// A copy of a text or symbol element holding only text[from..to).
Content cut(const Content& content, std::size_t from, std::size_t to) {
  Content copy = content;
  if (auto* text = copy.to_packed_mut<TextElem>()) {
    library::Str& own = text->fields_mut().text;
    own = library::Str(own.view().substr(from, to - from));
  } else if (auto* symbol = copy.to_packed_mut<SymbolElem>()) {
    library::Str& own = symbol->fields_mut().text;
    own = library::Str(own.view().substr(from, to - from));
  }
  return copy;
}

bool smart_quote_double(const Content& content, const StyleChain& styles) {
  const auto& own = library::fields_of<SmartQuoteElem>(content).double_;
  if (own.is_set()) return own.get();
  static const std::uint8_t kDouble = *SmartQuoteElem::elem().field_id("double");
  return styles.get(SmartQuoteElem::elem(), kDouble, true);
}

bool weak_spacing(const Content& content, const StyleChain& styles) {
  const auto& own = library::fields_of<HElem>(content).weak;
  if (own.is_set()) return own.get();
  static const std::uint8_t kWeak = *HElem::elem().field_id("weak");
  return styles.get(HElem::elem(), kWeak, false);
}

}  // namespace

// ---- Finding matches ---------------------------------------------------------------------

std::optional<TextRuleMatch> find_match_in_str(std::string_view text, const StyleChain& styles) {
  utils::SmallBitSet revoked;
  std::optional<std::size_t> depth;
  std::size_t r = 0;
  std::optional<library::MatchSpan> kept;
  TextRuleMatch found;
  styles.walk([&](const library::StyleEntry& entry) {
    if (const library::Revocation* revocation = entry.revocation()) {
      revoked.insert(revocation->index);
      return false;
    }
    const Recipe* recipe = entry.recipe();
    if (recipe == nullptr) return false;
    ++r;
    const library::Regex* regex = recipe->selector ? recipe->selector->as_regex() : nullptr;
    if (regex == nullptr) return false;
    std::optional<library::MatchSpan> match = regex->find_at(text, 0);
    if (!match || match->start == match->end) return false;
    // Among matches at one position the newer recipe, seen first, wins.
    if (kept && kept->start <= match->start) return false;
    if (!depth) depth = count_recipes(styles);
    const RecipeIndex index = *depth - (r - 1);
    if (revoked.contains(index)) return false;
    kept = match;
    found.id = index;
    found.recipe = recipe;
    return false;
  });
  if (!kept) return std::nullopt;
  found.offset = kept->start;
  found.text = std::string(text.substr(kept->start, kept->end - kept->start));
  found.styles = styles;
  return found;
}

std::optional<TextRuleMatch> find_match_in_run(std::span<const Pair> pairs) {
  std::string buffer;
  std::size_t base = 0;
  const StyleChain* current = nullptr;
  SpaceState state = SpaceState::Destructive;
  for (const Pair& pair : pairs) {
    const Content& content = *pair.content;
    if (is_tag(content)) continue;
    // A space right before a line break is not part of the text.
    if (content.is<LinebreakElem>() && state == SpaceState::Pending && !buffer.empty()) {
      buffer.pop_back();
    }
    if (current != nullptr && !same_links(pair.styles, *current) && !buffer.empty()) {
      // A pattern never spans two stretches of different styles.
      if (std::optional<TextRuleMatch> match = find_match_in_str(buffer, *current)) {
        match->offset += base;
        return match;
      }
      base += buffer.size();
      buffer.clear();
    }
    current = &pair.styles;
    if (content.is<SpaceElem>()) {
      if (state == SpaceState::Supportive) {
        buffer += ' ';
        state = SpaceState::Pending;
      }
    } else if (content.is<LinebreakElem>()) {
      buffer += '\n';
      state = SpaceState::Destructive;
    } else if (content.is<SmartQuoteElem>()) {
      buffer += smart_quote_double(content, pair.styles) ? '"' : '\'';
      state = SpaceState::Supportive;
    } else if (std::optional<std::string_view> text = own_text(content)) {
      buffer += *text;
      state = SpaceState::Supportive;
    }
  }
  if (current == nullptr || buffer.empty()) return std::nullopt;
  std::optional<TextRuleMatch> match = find_match_in_str(buffer, *current);
  if (match) match->offset += base;
  return match;
}

// ---- Applying a match ----------------------------------------------------------------------

DiagResult<void> visit_match(State& state, std::span<const Pair> pairs,
                             const TextRuleMatch& match) {
  const std::size_t match_start = match.offset;
  const std::size_t match_end = match.offset + match.text.size();
  std::size_t cursor = 0;
  bool applied = false;
  for (const Pair& pair : pairs) {
    const Content& content = *pair.content;
    if (is_tag(content)) {
      SELVO_CHECK(visit(state, content, pair.styles));
      continue;
    }
    const std::size_t start = cursor;
    const std::size_t end = cursor + run_length(content);
    cursor = end;
    if (end <= match_start || start >= match_end) {
      SELVO_CHECK(visit(state, content, pair.styles));
      continue;
    }
    const bool textual = own_text(content).has_value();
    if (start < match_start && textual) {
      SELVO_CHECK(visit(state, state.store(cut(content, 0, match_start - start)), pair.styles));
    }
    if (!applied) {
      applied = true;
      ++state.text_matches;
      Content piece;
      if (match_end <= end && textual) {
        piece = cut(content, match_start - start, match_end - start);
      } else {
        library::text::TextElem text{};
        text.text = library::Str(match.text);
        piece = Content::pack(std::move(text)).spanned(content.span());
      }
      const library::Context context{std::nullopt, &match.styles};
      SELVO_TRY(Content output, match.recipe->apply(*state.engine, context, std::move(piece)));
      // The output is realized with this recipe revoked, so that text it
      // contains again does not loop; other recipes still apply.
      library::Styles revocation;
      revocation.push(library::StyleEntry(library::Style(library::Revocation{match.id})));
      const StyleChain& outer = state.arenas.store(match.styles);
      const StyleChain inner = outer.chain(state.arenas.store(std::move(revocation)));
      SELVO_CHECK(visit(state, state.store(std::move(output)), inner));
    }
    if (end > match_end && textual) {
      SELVO_CHECK(
          visit(state, state.store(cut(content, match_end - start, end - start)), pair.styles));
    }
  }
  return {};
}

// ---- The textual finisher ----------------------------------------------------------------------

DiagResult<void> finish_textual(State& state, std::size_t start) {
  start = std::min(start, state.sink.size());
  if (std::optional<TextRuleMatch> match =
          find_match_in_run(std::span(state.sink).subspan(start))) {
    collapse_spaces(state.sink, start);
    const PairList run = state.take_from(start);
    return visit_match(state, run, *match);
  }

  auto in_open_paragraph = [&state] {
    ActiveGroup& innermost = state.groupings.innermost();
    return innermost.rule == &kParagraphRule && !innermost.interrupted;
  };
  if (!state.groupings.empty()) {
    // The text stays in the paragraph it is part of.
    if (in_open_paragraph()) return {};
    const PairList moved = state.take_from(start);
    FinishBudget finishes(state);
    while (!state.groupings.empty() && !in_open_paragraph()) {
      if (finishes.exhausted()) {
        return utils::unexpected(grouping_depth_error(Span::detached()));
      }
      SELVO_CHECK(finish_innermost(state));
    }
    start = state.sink.size();
    state.sink.insert(state.sink.end(), moved.begin(), moved.end());
  }
  if (state.groupings.empty() &&
      std::find(state.rules.begin(), state.rules.end(), &kParagraphRule) != state.rules.end()) {
    state.groupings.push({start, &kParagraphRule, false, false});
  }
  return {};
}

// ---- Space collapsing ---------------------------------------------------------------------------

void collapse_spaces(std::vector<Pair>& sink, std::size_t start) {
  SpaceState state = SpaceState::Destructive;
  std::size_t pending = 0;
  std::size_t k = start;
  auto destruct = [&] {
    if (state == SpaceState::Pending) {
      std::move(sink.begin() + static_cast<std::ptrdiff_t>(pending + 1),
                sink.begin() + static_cast<std::ptrdiff_t>(k),
                sink.begin() + static_cast<std::ptrdiff_t>(pending));
      --k;
    }
    state = SpaceState::Destructive;
  };
  for (std::size_t i = start; i < sink.size(); ++i) {
    const Content& content = *sink[i].content;
    if (content.is<SpaceElem>()) {
      if (state != SpaceState::Supportive) continue;
      state = SpaceState::Pending;
      pending = k;
    } else if (content.is<LinebreakElem>()) {
      destruct();
    } else if (content.is<HElem>()) {
      const bool fractional = library::fields_of<HElem>(content).amount.is_fractional();
      if (fractional || weak_spacing(content, sink[i].styles)) destruct();
    } else if (content.is<HtmlElem>()) {
      if (html_destructs_space(content)) {
        destruct();
      } else {
        state = SpaceState::Supportive;
      }
    } else if (!is_tag(content)) {
      state = SpaceState::Supportive;
    }
    sink[k++] = sink[i];
  }
  destruct();
  sink.resize(k);
}

}  // namespace selvo::realize
