// Text show rules over runs of text, and space collapsing. A run's text is
// joined once per stretch of equal styles and searched for the leftmost
// match of the regular-expression recipes in force; the matched stretch is
// replaced by the recipe's output, cutting text at the match's edges.

#include <algorithm>
#include <array>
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
#include "selvo/utils/fault.hpp"

namespace selvo::realize {

namespace {

using library::foundations::SymbolElem;
using library::html::HtmlElem;
using library::layout::HElem;
using library::text::LinebreakElem;
using library::text::SmartQuoteElem;
using library::text::SpaceElem;
using library::text::TextElem;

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

// An upper bound on the bytes that any match of a pattern covers; none when
// a repetition is unbounded, or the bound too large for the windows it
// sizes to be worth their search. Read conservatively: every character,
// class or escape counts as the longest code point, an alternation as its
// longest branch, a repetition as its most repeats; a construct not read
// here counts as unbounded.
class LengthBound final {
 public:
  static std::optional<std::size_t> of(std::string_view pattern) {
    LengthBound reader(pattern);
    const std::size_t bound = reader.alternation();
    if (!reader.ok_ || reader.at_ != pattern.size() || bound > kLargest) return std::nullopt;
    return bound;
  }

 private:
  static constexpr std::size_t kLargest = 256;
  // Beyond any bound worth a window, and far from overflowing when added.
  static constexpr std::size_t kUnbounded = std::size_t{1} << 40;
  static constexpr std::size_t kCodePoint = 4;

  explicit LengthBound(std::string_view pattern) : pattern_(pattern) {}

  bool more() const { return at_ < pattern_.size(); }
  char peek() const { return pattern_[at_]; }
  static std::size_t add(std::size_t a, std::size_t b) { return std::min(a + b, kUnbounded); }
  static std::size_t times(std::size_t a, std::size_t n) {
    return a == 0 ? 0 : (n >= kUnbounded / a ? kUnbounded : a * n);
  }

  std::size_t alternation() {
    std::size_t longest = sequence();
    while (ok_ && more() && peek() == '|') {
      ++at_;
      longest = std::max(longest, sequence());
    }
    return longest;
  }

  std::size_t sequence() {
    std::size_t sum = 0;
    while (ok_ && more() && peek() != '|' && peek() != ')') sum = add(sum, repeated(atom()));
    return sum;
  }

  // The atom's bound times the most repeats its quantifiers allow.
  std::size_t repeated(std::size_t bound) {
    while (ok_ && more()) {
      const char c = peek();
      if (c == '*' || c == '+') {
        ++at_;
        bound = bound == 0 ? 0 : kUnbounded;
      } else if (c == '?') {
        ++at_;
      } else if (c == '{') {
        const std::optional<std::size_t> most = repeats();
        if (!most) return bound;
        bound = times(bound, *most);
      } else {
        return bound;
      }
      // A lazy quantifier matches no more than a greedy one.
      if (more() && peek() == '?') ++at_;
    }
    return bound;
  }

  // Reads `{n}`, `{n,}` or `{n,m}` and gives the most repeats; a brace that
  // opens none of them is a literal and is left unread.
  std::optional<std::size_t> repeats() {
    std::size_t i = at_ + 1;
    auto number = [&](std::size_t& value) {
      const std::size_t from = i;
      value = 0;
      while (i < pattern_.size() && pattern_[i] >= '0' && pattern_[i] <= '9' && value < kUnbounded) {
        value = value * 10 + static_cast<std::size_t>(pattern_[i] - '0');
        ++i;
      }
      return i > from;
    };
    std::size_t least = 0;
    if (!number(least)) return std::nullopt;
    std::size_t most = least;
    if (i < pattern_.size() && pattern_[i] == ',') {
      ++i;
      if (!number(most)) most = kUnbounded;
    }
    if (i >= pattern_.size() || pattern_[i] != '}') return std::nullopt;
    at_ = i + 1;
    return most;
  }

  std::size_t atom() {
    const char c = peek();
    if (c == '(') return group();
    if (c == '[') {
      skip_class();
      return kCodePoint;
    }
    if (c == '\\') return escape();
    ++at_;
    return c == '^' || c == '$' ? 0 : kCodePoint;
  }

  std::size_t group() {
    ++at_;
    if (more() && peek() == '?') {
      ++at_;
      if (more() && (peek() == 'P' || peek() == '<')) {
        while (more() && peek() != '>') ++at_;
        if (!more()) return fail();
        ++at_;
      } else {
        // Flags, alone or for the group that follows their colon.
        while (more() && peek() != ':' && peek() != ')') ++at_;
        if (!more()) return fail();
        if (peek() == ')') {
          ++at_;
          return 0;
        }
        ++at_;
      }
    }
    const std::size_t inner = alternation();
    if (!more() || peek() != ')') return fail();
    ++at_;
    return inner;
  }

  void skip_class() {
    ++at_;
    if (more() && peek() == '^') ++at_;
    // A `]` right after the opening (or its negation) is a member.
    if (more() && peek() == ']') ++at_;
    while (ok_ && more() && peek() != ']') {
      if (peek() == '\\') {
        (void)escape();
      } else if (peek() == '[' && at_ + 1 < pattern_.size() && pattern_[at_ + 1] == ':') {
        const std::size_t close = pattern_.find(":]", at_ + 2);
        if (close == std::string_view::npos) {
          (void)fail();
          return;
        }
        at_ = close + 2;
      } else {
        ++at_;
      }
    }
    if (!more()) {
      (void)fail();
      return;
    }
    ++at_;
  }

  std::size_t escape() {
    ++at_;
    if (!more()) return fail();
    const char c = peek();
    ++at_;
    // Quoted text runs to its end marker: not read here.
    if (c == 'Q') return fail();
    if ((c == 'x' || c == 'p' || c == 'P') && more() && peek() == '{') {
      const std::size_t close = pattern_.find('}', at_);
      if (close == std::string_view::npos) return fail();
      at_ = close + 1;
    } else if (c == 'x') {
      for (int digits = 0; digits < 2 && more(); ++digits) ++at_;
    } else if (c == 'p' || c == 'P') {
      if (more()) ++at_;
    } else if (c >= '0' && c <= '7') {
      for (int digits = 1; digits < 3 && more() && peek() >= '0' && peek() <= '7'; ++digits) ++at_;
    }
    return kCodePoint;
  }

  std::size_t fail() {
    ok_ = false;
    return kUnbounded;
  }

  std::string_view pattern_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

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

// Walks the chain's regular-expression recipes as the search meets them,
// newest first. `visit(r, recipe, regex, revoked)` gets the recipe's number
// among all the recipes walked (counted from 1) and what the entries walked
// before it revoked; it returns true to stop the walk.
template <class Visit>
void walk_regex_recipes(const StyleChain& styles, Visit&& visit) {
  utils::SmallBitSet revoked;
  std::size_t r = 0;
  styles.walk([&](const library::StyleEntry& entry) {
    if (const library::Revocation* revocation = entry.revocation()) {
      revoked.insert(revocation->index);
      return false;
    }
    const Recipe* recipe = entry.recipe();
    if (recipe == nullptr) return false;
    ++r;
    const library::Regex* regex = recipe->selector ? recipe->selector->as_regex() : nullptr;
    return regex != nullptr && visit(r, *recipe, *regex, std::as_const(revoked));
  });
}

// The leftmost match among the regex recipes of the chain, with `first`
// giving the leftmost match of the r-th recipe walked (counted from 1).
template <class First, class TextOf>
std::optional<TextRuleMatch> choose_match(const StyleChain& styles, First&& first, TextOf&& text_of) {
  std::optional<std::size_t> depth;
  std::optional<library::MatchSpan> kept;
  TextRuleMatch found;
  walk_regex_recipes(styles, [&](std::size_t r, const Recipe& recipe, const library::Regex& regex,
                                 const utils::SmallBitSet& revoked) {
    std::optional<library::MatchSpan> match = first(r, regex);
    if (!match || match->start == match->end) return false;
    // Among matches at one position the newer recipe, seen first, wins.
    if (kept && kept->start <= match->start) return false;
    if (!depth) depth = count_recipes(styles);
    const RecipeIndex index = *depth - (r - 1);
    if (revoked.contains(index)) return false;
    kept = match;
    found.id = index;
    found.recipe = &recipe;
    return false;
  });
  if (!kept) return std::nullopt;
  found.offset = kept->start;
  found.text = text_of(*kept);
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

// Whether a regular-expression recipe of the chain may be in force. The
// output of a match is realized with its recipe revoked, and is a stretch
// of its own that the search of each match meets once: with the only rule
// revoked, it has nothing to search for. Revocations are looked at for such
// an output alone, whose innermost list is its revocation; elsewhere the
// search sorts them out.
bool any_rule_in_force(const StyleChain& styles) {
  bool any_rule = false;
  styles.walk([&](const library::StyleEntry& entry) {
    const Recipe* recipe = entry.recipe();
    any_rule = recipe != nullptr && recipe->selector && recipe->selector->as_regex() != nullptr;
    return any_rule;
  });
  const std::span<const library::StyleEntry> head = styles.head();
  const bool output = std::any_of(head.begin(), head.end(),
                                  [](const library::StyleEntry& entry) { return entry.revocation() != nullptr; });
  if (!any_rule || !output) return any_rule;
  // As the search walks the chain: a revocation counts for the recipes
  // walked after it.
  const std::size_t depth = count_recipes(styles);
  bool in_force = false;
  walk_regex_recipes(styles, [&](std::size_t r, const Recipe&, const library::Regex&,
                                 const utils::SmallBitSet& revoked) {
    in_force = !revoked.contains(depth - (r - 1));
    return in_force;
  });
  return in_force;
}

// Whether the matches of every regular-expression recipe of the chain have
// a bounded length.
bool all_bounded(const StyleChain& styles) {
  bool unbounded = false;
  styles.walk([&unbounded](const library::StyleEntry& entry) {
    const Recipe* recipe = entry.recipe();
    const library::Regex* regex = recipe != nullptr && recipe->selector ? recipe->selector->as_regex() : nullptr;
    unbounded = regex != nullptr && !LengthBound::of(regex->pattern());
    return unbounded;
  });
  return !unbounded;
}

// The text of a stretch in front of the point a search picks up at, and the
// leftmost match of each recipe (counted from 1 as walked) in the stretch
// searched last, whose front it is.
struct KnownPrefix {
  std::string_view text;
  const std::vector<std::optional<library::MatchSpan>>* firsts = nullptr;
};

// What the search of the stretch a match was found in tells the next one.
struct StretchFacts {
  // Whether every regular-expression recipe of its chain has a
  // context-free pattern whose matches have a bounded length.
  bool bounded = false;
  // The leftmost match of each recipe in the stretch, from its start.
  std::vector<std::optional<library::MatchSpan>> firsts;
};

// The leftmost match of a context-free pattern, whose matches cover at most
// `bound` bytes, in a stretch that is `prefix` followed by `text`, given its
// leftmost match in `text`. Nothing in front of the recipe's leftmost match
// in the stretch searched last matched there, within the prefix; so a match
// that ends within the prefix is that very match, and any other starts at
// most `bound` bytes in front of the joint: a window around the joint holds
// it, and the long text in front is not read again.
std::optional<library::MatchSpan> leftmost_behind_prefix(const library::Regex& regex, std::size_t bound,
                                                         const KnownPrefix& prefix, std::size_t r,
                                                         std::string_view text,
                                                         std::optional<library::MatchSpan> in_text) {
  const std::size_t size = prefix.text.size();
  const std::optional<library::MatchSpan> known =
      r <= prefix.firsts->size() ? (*prefix.firsts)[r - 1] : std::nullopt;
  if (known && known->start + bound <= size) return known;
  const std::size_t from = size > bound ? size - bound : 0;
  std::string window(prefix.text.substr(from));
  window.append(text.substr(0, std::min(bound, text.size())));
  if (std::optional<library::MatchSpan> joint = regex.find_at(window, 0); joint && joint->start < size - from) {
    return library::MatchSpan{joint->start + from, joint->end + from};
  }
  if (!in_text) return std::nullopt;
  return library::MatchSpan{in_text->start + size, in_text->end + size};
}

// Finds the leftmost match in one stretch of a run, using and feeding what
// the memo knows: stretches without a match are not searched again, and in
// the rest of a stretch after its match a recipe with a context-free
// pattern whose leftmost match lay beyond the match is not searched again
// either. With `prefix`, the stretch is the prefix followed by `text`, and
// what the memo knows is about `text`. `facts` receives the leftmost match
// of each recipe in the stretch.
std::optional<TextRuleMatch> search_stretch(TextSearchMemo& memo, std::string_view text,
                                            const StyleChain& styles, bool whole,
                                            const KnownPrefix* prefix, StretchFacts& facts) {
  if (!any_rule_in_force(styles)) return std::nullopt;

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
  // the rest after every match would read a long text once per match. A
  // text behind a prefix may match where the text alone does not.
  std::optional<std::uint64_t> hash;
  if (before == nullptr && prefix == nullptr) {
    hash = stretch_hash(key, text);
    if (known_clean(memo, *hash, key, text)) return std::nullopt;
  }
  const std::size_t shift = prefix != nullptr ? prefix->text.size() : 0;
  std::vector<std::optional<library::MatchSpan>>& firsts = memo.firsts;
  firsts.clear();
  facts.firsts.clear();
  bool all_free = true;
  bool bounded = true;
  std::optional<TextRuleMatch> found = choose_match(
      styles,
      [&](std::size_t r, const library::Regex& regex) {
        const bool free = context_free(regex.pattern());
        all_free = all_free && free;
        const std::optional<std::size_t> bound =
            free && prefix != nullptr ? LengthBound::of(regex.pattern()) : std::nullopt;
        bounded = bounded && bound.has_value();
        std::optional<library::MatchSpan> match =
            before != nullptr ? leftmost_match(regex, text, r, before->firsts, before->match_end, free)
                              : regex.find_at(text, 0);
        if (firsts.size() < r) firsts.resize(r);
        firsts[r - 1] = match;
        if (prefix != nullptr) {
          match = bound ? leftmost_behind_prefix(regex, *bound, *prefix, r, text, match)
                        : regex.find_at(std::string(prefix->text).append(text), 0);
          if (facts.firsts.size() < r) facts.firsts.resize(r);
          facts.firsts[r - 1] = match;
        }
        return match;
      },
      [&](library::MatchSpan span) {
        std::string piece;
        if (span.start < shift) piece.assign(prefix->text.substr(span.start, std::min(span.end, shift) - span.start));
        if (span.end > shift) {
          const std::size_t from = std::max(span.start, shift) - shift;
          piece.append(text.substr(from, span.end - shift - from));
        }
        return piece;
      });
  if (!found) {
    if (prefix == nullptr) add_clean(memo, hash ? *hash : stretch_hash(key, text), key, text);
    return found;
  }
  // The text before the match comes back as a stretch of its own, which
  // context-free patterns cannot match.
  if (prefix == nullptr && all_free && found->offset > 0) {
    const std::string_view front = text.substr(0, found->offset);
    add_clean(memo, stretch_hash(key, front), key, front);
  }
  // Whether the next search may pick up inside this stretch, behind the
  // text in front of the match.
  facts.bounded = all_free && (prefix != nullptr ? bounded : all_bounded(styles));
  if (prefix == nullptr) facts.firsts = firsts;
  ++memo.generation;
  memo.rest = {};
  const std::size_t found_end = found->offset + found->text.size();
  // A match ends behind the prefix, since what the prefix holds alone was
  // no match; the memo's stretch is the text behind it.
  if (found_end <= shift) {
    memo.matched.reset();
    return found;
  }
  const std::size_t match_end = found_end - shift;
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
  return choose_match(
      styles,
      [&](std::size_t r, const library::Regex& regex) {
        const std::optional<library::MatchSpan> match =
            known ? leftmost_match(regex, text, r, firsts, shift, context_free(regex.pattern()))
                  : regex.find_at(text, 0);
        if (firsts.size() < r) firsts.resize(r);
        firsts[r - 1] = match;
        return match;
      },
      [&](library::MatchSpan span) { return std::string(text.substr(span.start, span.end - span.start)); });
}

// What a search of a run learnt besides its match, for the point the next
// search picks up at. Indices count the run's pairs.
struct RunScan {
  // Where the stretch the match lies in began, and the latest start of a
  // stretch at or in front of it whose space state is not pending.
  RunResume::Point stretch;
  RunResume::Point safe;
  StretchFacts facts;
  StyleChain chain;
  // The stretch's text in front of the match: the first `kept_prefix` bytes
  // of the prefix the search picked up behind, then `added`.
  std::size_t kept_prefix = 0;
  std::string added;
};

// Finds the leftmost match in the run `pairs`, from the point `resume`
// leaves when given (its indices are the sink's, the run starting at
// `run_start`).
std::optional<TextRuleMatch> find_match_in_run(std::span<const Pair> pairs, TextSearchMemo& memo,
                                               const RunResume* resume, std::size_t run_start, RunScan& scan) {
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
  std::size_t i = 0;
  std::size_t base = 0;
  const StyleChain* current = nullptr;
  SpaceState state = SpaceState::Destructive;
  RunResume::Point stretch_start;
  std::optional<KnownPrefix> prefix;
  if (resume != nullptr) {
    i = resume->at.index - run_start;
    state = resume->at.state;
    stretch_start = resume->stretch;
    stretch_start.index -= run_start;
    base = stretch_start.offset;
    if (!resume->prefix.empty()) {
      prefix = KnownPrefix{resume->prefix, &resume->firsts};
      current = &resume->chain;
    }
  }
  RunResume::Point safe = stretch_start;
  auto filled = [&] { return prefix.has_value() || !stretch().empty(); };
  auto search = [&](const StyleChain& chain) {
    std::optional<TextRuleMatch> match =
        search_stretch(memo, stretch(), chain, alone.has_value(), prefix ? &*prefix : nullptr, scan.facts);
    if (!match) return match;
    scan.stretch = stretch_start;
    scan.safe = safe;
    scan.chain = chain;
    const std::size_t kept = prefix ? prefix->text.size() : 0;
    scan.kept_prefix = std::min(match->offset, kept);
    scan.added.assign(match->offset > kept ? stretch().substr(0, match->offset - kept) : std::string_view());
    match->offset += base;
    return match;
  };
  for (; i < pairs.size(); ++i) {
    const Pair& pair = pairs[i];
    const Content& content = *pair.content;
    if (is_tag(content)) continue;
    // A space right before a line break is not part of the text.
    if (content.is<LinebreakElem>() && state == SpaceState::Pending && !buffer.empty()) {
      buffer.pop_back();
    }
    if (current != nullptr && !same_links(pair.styles, *current) && filled()) {
      // A pattern never spans two stretches of different styles.
      if (std::optional<TextRuleMatch> match = search(*current)) return match;
      base += (prefix ? prefix->text.size() : 0) + stretch().size();
      buffer.clear();
      alone.reset();
      prefix.reset();
      stretch_start = RunResume::Point{i, base, state, std::nullopt, true};
      if (state != SpaceState::Pending) safe = stretch_start;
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
  if (current == nullptr || !filled()) return std::nullopt;
  return search(*current);
}

}  // namespace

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

// The space state behind the pairs sink[from..to): that of the last pair
// that is no tag, else `state`. A space that collapsing kept is pending.
SpaceState state_behind(std::span<const Pair> sink, std::size_t from, std::size_t to, SpaceState state) {
  for (std::size_t i = to; i > from; --i) {
    const Content& content = *sink[i - 1].content;
    if (is_tag(content)) continue;
    if (content.is<SpaceElem>()) return SpaceState::Pending;
    if (content.is<LinebreakElem>()) return SpaceState::Destructive;
    return SpaceState::Supportive;
  }
  return state;
}

// Replaces the match in the collapsed run sink[start..]. Visiting the run
// again would put every pair the match does not touch back as it was, so
// a match costs what it touches rather than the whole run: the pairs in
// front stay where they are, with the grouping their first text opened,
// and the pairs behind go back as a whole while the grouping is open to
// take them. The walk to the first pair the match touches starts where the
// search picked up (`resume`); the point the next search picks up at is
// left behind when the run is left as the search saw it, but for the match.
DiagResult<void> replace_match(State& state, std::size_t start, TextRuleMatch match, RunResume* resume,
                               RunScan& scan) {
  const std::vector<Pair>& sink = state.sink;
  const std::size_t finishes = state.finishes;
  const std::size_t match_start = match.offset;
  const std::size_t match_end = match.offset + match.text.size();
  RunResume::Point from{start, 0, SpaceState::Destructive, std::nullopt, true};
  if (resume != nullptr) from = match.offset >= resume->at.offset ? resume->at : resume->stretch;
  // The first pair the match touches, and where the grouping opens when
  // the pairs in front are visited again.
  std::size_t first = from.index;
  std::size_t cursor = from.offset;
  std::optional<std::size_t> opens = from.opens;
  bool kept = from.kept;
  // The points of the run the next search may pick up at, as the walk
  // passes them; those in front of it are where this search picked up.
  std::optional<RunResume::Point> stretch_point;
  std::optional<RunResume::Point> safe_point;
  auto passed = [&](const RunResume::Point& point, std::optional<RunResume::Point>& into) {
    if (point.index == first && point.offset == cursor) {
      into = RunResume::Point{first, cursor, point.state, opens, kept};
    }
  };
  if (resume != nullptr) {
    for (const RunResume::Point* known : {&resume->stretch, &resume->at}) {
      auto same = [&](const RunResume::Point& point) {
        return point.index < first && point.index == known->index && point.offset == known->offset;
      };
      if (same(scan.stretch)) stretch_point = *known;
      if (same(scan.safe)) safe_point = *known;
    }
  }
  for (; first < sink.size(); ++first) {
    passed(scan.stretch, stretch_point);
    passed(scan.safe, safe_point);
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
  // The bytes of the touched pair in front of the match stay, cut off.
  const std::size_t front = match.offset;
  const std::span<const Pair> touched = std::span(run).first(behind - first);
  SELVO_CHECK(visit_match(state, touched, match, &behind_match));
  remember_rest();
  give_back_rests(state, touched);
  const std::span<const Pair> rest = std::span(run).subspan(behind - first);
  if (textual_open(state) && std::all_of(rest.begin(), rest.end(), put_back)) {
    state.sink.insert(state.sink.end(), rest.begin(), rest.end());
  } else {
    for (const Pair& pair : rest) {
      SELVO_CHECK(visit(state, *pair.content, pair.styles));
    }
  }

  // The pairs in front of `first` are as the search saw them unless some
  // grouping finished on the way.
  if (state.finishes != finishes || !textual_open(state) || !stretch_point || !safe_point) return {};
  RunResume next;
  next.run_start = start;
  next.finishes = state.finishes;
  const bool stretch_safe = scan.stretch.state != SpaceState::Pending;
  next.stretch = stretch_safe ? *stretch_point : *safe_point;
  next.at = next.stretch;
  // Inside the stretch, the search picks up behind the text in front of
  // the match: the piece cut off the touched pair, which went in first, or
  // the pairs in front of it.
  if (stretch_safe && scan.facts.bounded && match_start > next.stretch.offset) {
    std::optional<RunResume::Point> at;
    if (front > 0) {
      const std::optional<std::string_view> piece =
          first < sink.size() ? own_text(*sink[first].content) : std::nullopt;
      if (piece && piece->size() == front && same_links(sink[first].styles, scan.chain)) {
        at = RunResume::Point{first + 1, match_start, SpaceState::Supportive, opens ? opens : first,
                              opens ? kept : true};
      }
    } else {
      const SpaceState behind_front = state_behind(sink, next.stretch.index, first, next.stretch.state);
      if (behind_front != SpaceState::Pending) at = RunResume::Point{first, match_start, behind_front, opens, kept};
    }
    if (at) {
      std::string prefix = resume != nullptr && scan.kept_prefix > 0 ? std::move(resume->prefix) : std::string();
      prefix.resize(scan.kept_prefix);
      prefix += scan.added;
      if (prefix.size() == match_start - next.stretch.offset) {
        next.at = *at;
        next.prefix = std::move(prefix);
        next.chain = scan.chain;
        next.firsts = std::move(scan.facts.firsts);
      }
    }
  }
  if (next.at.index > sink.size()) return {};
  memo.resume = std::move(next);
  return {};
}

}  // namespace

DiagResult<void> finish_textual(State& state, std::size_t start) {
  start = std::min(start, state.sink.size());
  TextSearchMemo& memo = state.text_search;
  // The point left behind by the last replacement holds when this finish
  // is the first since, and of the same run.
  std::optional<RunResume> resume = std::exchange(memo.resume, std::nullopt);
  if (resume && (resume->finishes + 1 != state.finishes || resume->run_start != start ||
                 resume->at.index > state.sink.size())) {
    resume.reset();
  }
  RunScan scan;
  if (std::optional<TextRuleMatch> match = find_match_in_run(std::span(state.sink).subspan(start), memo,
                                                             resume ? &*resume : nullptr, start, scan)) {
    scan.stretch.index += start;
    scan.safe.index += start;
    std::size_t* const tracked[] = {&scan.stretch.index, &scan.safe.index};
    // The pairs in front of the point the search picked up at were
    // collapsed before and end in a state that what follows cannot change.
    if (resume) {
      collapse_spaces(state.sink, resume->at.index, resume->at.state, tracked);
    } else {
      collapse_spaces(state.sink, start, SpaceState::Destructive, tracked);
    }
    return replace_match(state, start, std::move(*match), resume ? &*resume : nullptr, scan);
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
  collapse_spaces(sink, start, SpaceState::Destructive, {});
}

void collapse_spaces(std::vector<Pair>& sink, std::size_t start, SpaceState state,
                     std::span<std::size_t* const> tracked) {
  std::size_t pending = 0;
  std::size_t k = start;
  // Where each tracked pair went, once passed.
  std::array<std::optional<std::size_t>, 4> moved{};
  if (tracked.size() > moved.size()) utils::fault("too many pairs tracked through space collapsing");
  auto destruct = [&] {
    if (state == SpaceState::Pending) {
      std::move(sink.begin() + static_cast<std::ptrdiff_t>(pending + 1),
                sink.begin() + static_cast<std::ptrdiff_t>(k),
                sink.begin() + static_cast<std::ptrdiff_t>(pending));
      --k;
      for (std::optional<std::size_t>& to : moved) {
        if (to && *to > pending) --*to;
      }
    }
    state = SpaceState::Destructive;
  };
  for (std::size_t i = start; i < sink.size(); ++i) {
    for (std::size_t t = 0; t < tracked.size(); ++t) {
      if (*tracked[t] == i) moved[t] = k;
    }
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
  const std::size_t size = sink.size();
  destruct();
  for (std::size_t t = 0; t < tracked.size(); ++t) {
    if (moved[t]) {
      *tracked[t] = *moved[t];
    } else if (*tracked[t] >= size) {
      *tracked[t] = k;
    }
  }
  sink.resize(k);
}

}  // namespace selvo::realize
