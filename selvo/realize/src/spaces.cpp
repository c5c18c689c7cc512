// Text show rules over runs of text, and space collapsing. A run's text is
// joined once per stretch of equal styles and searched for the leftmost
// match of the regular-expression recipes in force; the matched stretch is
// replaced by the recipe's output, cutting text at the match's edges.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

#include "state.hpp"
#include "selvo/library/elements/foundations/symbol_elem.hpp"
#include "selvo/library/elements/html/html_elem.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/text/linebreak_elem.hpp"
#include "selvo/library/elements/text/smart_quote_elem.hpp"
#include "selvo/library/elements/text/space_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/regex.hpp"
#include "selvo/utils/bitset.hpp"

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
const library::Str* own_str(const Content& content) {
  if (const auto* text = content.to_packed<TextElem>()) return &(*text)->text;
  if (const auto* symbol = content.to_packed<SymbolElem>()) return &(*symbol)->text;
  return nullptr;
}

std::optional<std::string_view> own_text(const Content& content) {
  if (const library::Str* text = own_str(content)) return text->view();
  return std::nullopt;
}

// The length of an element in the joined text: its text's bytes, one for
// the other textual elements, none for tags.
std::size_t run_length(const Content& content) {
  if (is_tag(content)) return 0;
  if (std::optional<std::string_view> text = own_text(content)) return text->size();
  return 1;
}

// A copy of a text or symbol element holding only text[from..to). The
// rest behind a match shares the text's bytes: a long text matched many
// times over is cut once per match.
Content cut(const Content& content, std::size_t from, std::size_t to) {
  Content copy = content;
  if (auto* text = copy.to_packed_mut<TextElem>()) {
    library::Str& own = text->fields_mut().text;
    own = own.substr(from, to - from);
  } else if (auto* symbol = copy.to_packed_mut<SymbolElem>()) {
    library::Str& own = symbol->fields_mut().text;
    own = own.substr(from, to - from);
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

namespace {

// Whether a pattern has none of the engine's assertions (line and text
// anchors, word boundaries). Whether such a pattern matches at a position
// then depends only on the text from there on, and what it covers only on
// that text: its leftmost match in the rest of a text after a point is the
// first match at or after that point, and a text before a point where it
// had no match holds none. Read conservatively: an escaped `^` or `$`
// inside a class may count as an assertion, never the other way round.
bool context_free(std::string_view pattern) {
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      if (i + 1 < pattern.size() && std::string_view("AzbB").find(pattern[i + 1]) != std::string_view::npos) {
        return false;
      }
      ++i;
    } else if (in_class) {
      in_class = c != ']';
    } else if (c == '[') {
      in_class = true;
      // A `]` right after the opening (or its negation) is a member.
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') ++i;
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') ++i;
    } else if (c == '^' || c == '$') {
      return false;
    }
  }
  return true;
}

// The leftmost match of recipe `r`'s `regex` in `text`, which follows the
// first `shift` bytes of a text whose recipes' leftmost matches `firsts`
// holds. A context-free pattern's match is taken from there unless it lay
// behind the cut; any other is searched.
std::optional<library::MatchSpan> leftmost_match(const library::Regex& regex, std::string_view text, std::size_t r,
                                                 const std::vector<std::optional<library::MatchSpan>>& firsts,
                                                 std::size_t shift, bool free) {
  if (!free || r > firsts.size() || (firsts[r - 1] && firsts[r - 1]->start < shift)) return regex.find_at(text, 0);
  const std::optional<library::MatchSpan>& old = firsts[r - 1];
  if (!old) return std::nullopt;
  return library::MatchSpan{old->start - shift, old->end - shift};
}

// The leftmost match among the regex recipes of the chain, with `first`
// giving the leftmost match of the r-th recipe walked (counted from 1).
template <class First>
std::optional<TextRuleMatch> choose_match(std::string_view text, const StyleChain& styles,
                                          First&& first) {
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
    std::optional<library::MatchSpan> match = first(r, *regex);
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

void chain_key(const StyleChain& styles, TextSearchMemo::ChainKey& key) {
  key.clear();
  key.reserve(styles.links());
  for (const StyleChain* link = &styles; link != nullptr; link = link->tail()) {
    key.emplace_back(link->head().data(), link->head().size());
  }
}

std::uint64_t stretch_hash(const TextSearchMemo::ChainKey& key, std::string_view text) {
  std::uint64_t hash = std::hash<std::string_view>{}(text);
  for (const auto& [data, size] : key) {
    hash = (hash ^ reinterpret_cast<std::uintptr_t>(data)) * 0x100000001b3ULL + size;
  }
  return hash;
}

bool known_clean(const TextSearchMemo& memo, std::uint64_t hash,
                 const TextSearchMemo::ChainKey& key, std::string_view text) {
  auto [it, end] = memo.clean.equal_range(hash);
  for (; it != end; ++it) {
    if (it->second.text == text && it->second.chain == key) return true;
  }
  return false;
}

// Remembers a stretch without a match, once: the same stretch comes back
// at every finish (a space between matches, for one).
void add_clean(TextSearchMemo& memo, std::uint64_t hash, const TextSearchMemo::ChainKey& key,
               std::string_view text) {
  if (!known_clean(memo, hash, key, text)) {
    memo.clean.emplace(hash, TextSearchMemo::Stretch{key, std::string(text)});
  }
}

// Finds the leftmost match in one stretch of a run, using and feeding what
// the memo knows: stretches without a match are not searched again, and in
// the rest of a stretch after its match a recipe with a context-free
// pattern whose leftmost match lay beyond the match is not searched again
// either.
std::optional<TextRuleMatch> search_stretch(TextSearchMemo& memo, std::string_view text,
                                            const StyleChain& styles, bool whole) {
  bool any_rule = false;
  styles.walk([&any_rule](const library::StyleEntry& entry) {
    const Recipe* recipe = entry.recipe();
    any_rule = recipe != nullptr && recipe->selector && recipe->selector->as_regex() != nullptr;
    return any_rule;
  });
  if (!any_rule) return std::nullopt;

  TextSearchMemo::ChainKey& key = memo.key;
  chain_key(styles, key);
  const TextSearchMemo::Matched* before = nullptr;
  if (memo.matched && memo.matched->stretch.chain == key) {
    const TextSearchMemo::Matched& last = *memo.matched;
    const std::string_view behind =
        std::string_view(last.stretch.text).substr(last.start + last.match_end);
    // The rest cut off a whole stretch comes back as the very bytes the memo
    // holds; reading it again after every match would read a long text once
    // per match. Any other stretch is compared.
    const bool same_rest = last.whole && !memo.rest.is_inline() && text.data() == memo.rest.data() &&
                           text.size() == memo.rest.size() && behind.size() == text.size();
    if (same_rest || behind == text) before = &last;
  }
  // The rest of the last match's stretch is searched without looking among
  // the clean stretches: the search answers as the lookup would, and hashing
  // the rest after every match would read a long text once per match.
  std::optional<std::uint64_t> hash;
  if (before == nullptr) {
    hash = stretch_hash(key, text);
    if (known_clean(memo, *hash, key, text)) return std::nullopt;
  }
  std::vector<std::optional<library::MatchSpan>>& firsts = memo.firsts;
  firsts.clear();
  bool all_free = true;
  std::optional<TextRuleMatch> found =
      choose_match(text, styles, [&](std::size_t r, const library::Regex& regex) {
        const bool free = context_free(regex.pattern());
        all_free = all_free && free;
        const std::optional<library::MatchSpan> match =
            before != nullptr ? leftmost_match(regex, text, r, before->firsts, before->match_end, free)
                              : regex.find_at(text, 0);
        if (firsts.size() < r) firsts.resize(r);
        firsts[r - 1] = match;
        return match;
      });
  if (!found) {
    add_clean(memo, hash ? *hash : stretch_hash(key, text), key, text);
    return found;
  }
  // The text before the match comes back as a stretch of its own, which
  // context-free patterns cannot match.
  if (all_free && found->offset > 0) {
    const std::string_view prefix = text.substr(0, found->offset);
    add_clean(memo, stretch_hash(key, prefix), key, prefix);
  }
  const std::size_t match_end = found->offset + found->text.size();
  ++memo.generation;
  memo.rest = {};
  if (before != nullptr) {
    TextSearchMemo::Matched& last = *memo.matched;
    last.start += last.match_end;
    last.match_end = match_end;
    last.firsts.swap(firsts);
    last.whole = whole;
  } else {
    memo.matched = TextSearchMemo::Matched{
        {std::move(key), std::string(text)}, 0, match_end, std::move(firsts), whole};
  }
  return found;
}

// Finds the leftmost match in `text` of the recipes walked. `firsts` holds the
// leftmost match of each recipe in a text that `text` is what follows the
// first `shift` bytes of, when `known`; it then holds them in `text`. As in
// the rest of a stretch, a recipe with a context-free pattern whose leftmost
// match lay behind the cut is not searched again.
std::optional<TextRuleMatch> find_match_in_rest(std::string_view text, const StyleChain& styles,
                                                std::vector<std::optional<library::MatchSpan>>& firsts,
                                                std::size_t shift, bool known) {
  return choose_match(text, styles, [&](std::size_t r, const library::Regex& regex) {
    const std::optional<library::MatchSpan> match =
        known ? leftmost_match(regex, text, r, firsts, shift, context_free(regex.pattern()))
              : regex.find_at(text, 0);
    if (firsts.size() < r) firsts.resize(r);
    firsts[r - 1] = match;
    return match;
  });
}

}  // namespace

std::optional<TextRuleMatch> find_match_in_run(std::span<const Pair> pairs, TextSearchMemo& memo) {
  // A stretch that is the text of one element is searched where it lies;
  // the buffer joins the stretches of several.
  std::string& buffer = memo.text;
  buffer.clear();
  std::optional<std::string_view> alone;
  auto stretch = [&] { return alone ? *alone : std::string_view(buffer); };
  auto join = [&](std::string_view piece) {
    if (alone) {
      buffer.assign(*alone);
      alone.reset();
    }
    buffer += piece;
  };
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
    if (current != nullptr && !same_links(pair.styles, *current) && !stretch().empty()) {
      // A pattern never spans two stretches of different styles.
      if (std::optional<TextRuleMatch> match =
              search_stretch(memo, stretch(), *current, alone.has_value())) {
        match->offset += base;
        return match;
      }
      base += stretch().size();
      buffer.clear();
      alone.reset();
    }
    current = &pair.styles;
    if (content.is<SpaceElem>()) {
      if (state == SpaceState::Supportive) {
        join(" ");
        state = SpaceState::Pending;
      }
    } else if (content.is<LinebreakElem>()) {
      join("\n");
      state = SpaceState::Destructive;
    } else if (content.is<SmartQuoteElem>()) {
      join(smart_quote_double(content, pair.styles) ? "\"" : "'");
      state = SpaceState::Supportive;
    } else if (std::optional<std::string_view> text = own_text(content)) {
      if (stretch().empty()) {
        buffer.clear();
        alone = *text;
      } else {
        join(*text);
      }
      state = SpaceState::Supportive;
    }
  }
  if (current == nullptr || stretch().empty()) return std::nullopt;
  std::optional<TextRuleMatch> match =
      search_stretch(memo, stretch(), *current, alone.has_value());
  if (match) match->offset += base;
  return match;
}

// ---- Applying a match ----------------------------------------------------------------------

namespace {

// Stores the rest of a text behind a match, in a slot given back by an
// earlier rest when there is one.
const Content& store_rest(State& state, Content rest) {
  if (!state.spare_rests.empty()) {
    Content* slot = state.spare_rests.back();
    state.spare_rests.pop_back();
    *slot = std::move(rest);
    return *slot;
  }
  const Content& stored = state.store(std::move(rest));
  state.rests.insert(&stored);
  return stored;
}

// Realizes the output of the recipe for the match, given the piece of text
// it replaces.
DiagResult<void> show_piece(State& state, Content piece, const TextRuleMatch& match) {
  ++state.text_matches;
  const library::Context context{std::nullopt, &match.styles};
  SELVO_TRY(Content output, match.recipe->apply(*state.engine, context, std::move(piece)));
  // The output is realized with this recipe revoked, so that text it
  // contains again does not loop; other recipes still apply.
  library::Styles revocation;
  revocation.push(library::StyleEntry(library::Style(library::Revocation{match.id})));
  const StyleChain& outer = state.arenas.store(match.styles);
  const StyleChain inner = outer.chain(state.arenas.store(std::move(revocation)));
  return visit(state, state.store(std::move(output)), inner);
}

}  // namespace

DiagResult<bool> visit_text_alone(State& state, const Content& content, const StyleChain& styles) {
  const std::optional<std::string_view> text = own_text(content);
  if (!text) return false;
  std::vector<std::optional<library::MatchSpan>> firsts;
  std::optional<TextRuleMatch> match = find_match_in_rest(*text, styles, firsts, 0, false);
  if (!match) return false;
  // Each match leaves the rest of the text to the next one: a loop rather
  // than a visit of the rest, which would nest one call per match.
  Content current = content;
  while (true) {
    const std::size_t size = own_text(current)->size();
    const std::size_t match_start = match->offset;
    const std::size_t match_end = match->offset + match->text.size();
    if (match_start > 0) {
      SELVO_CHECK(visit(state, state.store(cut(current, 0, match_start)), styles));
    }
    SELVO_CHECK(show_piece(state, cut(current, match_start, match_end), *match));
    if (match_end >= size) return true;
    Content rest = cut(current, match_end, size);
    match = find_match_in_rest(*own_text(rest), styles, firsts, match_end, true);
    if (!match) {
      SELVO_CHECK(visit(state, store_rest(state, std::move(rest)), styles));
      return true;
    }
    current = std::move(rest);
  }
}

DiagResult<void> visit_match(State& state, std::span<const Pair> pairs, const TextRuleMatch& match,
                             library::Str* rest) {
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
      Content piece;
      if (match_end <= end && textual) {
        piece = cut(content, match_start - start, match_end - start);
      } else {
        library::text::TextElem text{};
        text.text = library::Str(match.text);
        piece = Content::pack(std::move(text)).spanned(content.span());
      }
      SELVO_CHECK(show_piece(state, std::move(piece), match));
    }
    if (end > match_end && textual) {
      const Content& stored = store_rest(state, cut(content, match_end - start, end - start));
      if (rest != nullptr) *rest = *own_str(stored);
      SELVO_CHECK(visit(state, stored, pair.styles));
    }
  }
  return {};
}

// ---- The textual finisher ----------------------------------------------------------------------

namespace {

// Whether visiting the pair again while the run's text grouping is open
// and innermost only puts it back: a tag, or a member of the grouping. Such
// a pair went through the show rules with these very styles on its way
// into the run, and they had nothing more to do with it.
bool put_back(const Pair& pair) {
  return is_tag(*pair.content) || kTextualRule.classify(*pair.content) != Role::None;
}

bool textual_open(State& state) {
  if (state.groupings.empty()) return false;
  const ActiveGroup& innermost = state.groupings.innermost();
  return innermost.rule == &kTextualRule && !innermost.interrupted;
}

// Gives back the slots of the rests among pairs taken out of the sink that
// a match touched: the match cut each of them into new pieces, and nothing
// else points at it (a rest goes into the sink once, and out with the run).
void give_back_rests(State& state, std::span<const Pair> touched) {
  for (const Pair& pair : touched) {
    if (is_tag(*pair.content) || !state.rests.contains(pair.content)) continue;
    Content* slot = const_cast<Content*>(pair.content);
    *slot = Content();
    state.spare_rests.push_back(slot);
  }
}

// Replaces the match in the collapsed run sink[start..]. Visiting the run
// again would put every pair the match does not touch back as it was, so
// a match costs what it touches rather than the whole run: the pairs in
// front stay where they are, with the grouping their first text opened,
// and the pairs behind go back as a whole while the grouping is open to
// take them.
DiagResult<void> replace_match(State& state, std::size_t start, TextRuleMatch match) {
  const std::vector<Pair>& sink = state.sink;
  const std::size_t match_end = match.offset + match.text.size();
  // The first pair the match touches, and where the grouping opens when
  // the pairs in front are visited again.
  std::size_t first = start;
  std::size_t cursor = 0;
  std::optional<std::size_t> opens;
  bool kept = true;
  for (; first < sink.size(); ++first) {
    const Content& content = *sink[first].content;
    if (is_tag(content)) continue;
    const std::size_t end = cursor + run_length(content);
    if (end > match.offset) break;
    if (!opens) {
      opens = first;
      kept = kTextualRule.classify(content) == Role::Trigger;
    }
    kept = kept && put_back(sink[first]);
    cursor = end;
  }
  // The rest behind the match is remembered for the search that comes
  // next, unless a match found on the way took its place.
  TextSearchMemo& memo = state.text_search;
  const std::uint64_t generation = memo.generation;
  library::Str behind_match;
  auto remember_rest = [&] {
    if (memo.generation == generation) memo.rest = std::move(behind_match);
  };
  if (!kept) {
    const PairList run = state.take_from(start);
    SELVO_CHECK(visit_match(state, run, match, &behind_match));
    remember_rest();
    return {};
  }
  // The pairs behind the last pair the match touches.
  std::size_t behind = first;
  for (std::size_t i = first, at = cursor; i < sink.size() && at < match_end; ++i) {
    const Content& content = *sink[i].content;
    if (is_tag(content)) continue;
    at += run_length(content);
    behind = i + 1;
  }

  const PairList run = state.take_from(first);
  if (opens) state.groupings.push({*opens, &kTextualRule, false, false});
  match.offset -= cursor;
  const std::span<const Pair> touched = std::span(run).first(behind - first);
  SELVO_CHECK(visit_match(state, touched, match, &behind_match));
  remember_rest();
  give_back_rests(state, touched);
  const std::span<const Pair> rest = std::span(run).subspan(behind - first);
  if (textual_open(state) && std::all_of(rest.begin(), rest.end(), put_back)) {
    state.sink.insert(state.sink.end(), rest.begin(), rest.end());
    return {};
  }
  for (const Pair& pair : rest) {
    SELVO_CHECK(visit(state, *pair.content, pair.styles));
  }
  return {};
}

}  // namespace

DiagResult<void> finish_textual(State& state, std::size_t start) {
  start = std::min(start, state.sink.size());
  if (std::optional<TextRuleMatch> match =
          find_match_in_run(std::span(state.sink).subspan(start), state.text_search)) {
    collapse_spaces(state.sink, start);
    return replace_match(state, start, std::move(*match));
  }
  // The stretches known to be clean belong to this run. The last match is
  // kept: the text after it comes back once a stretch in front of it (a
  // space before the next word, say) has been finished without a match.
  state.text_search.clean.clear();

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
