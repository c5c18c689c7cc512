#pragma once
// The state of one realization call and the steps that the main file, the
// grouping and the text rules share.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// Brings the styles, the diagnostics and the forward declarations of the
// engine, the locator and the rule map.
#include "selvo/realize/realize.hpp"
// The span of a match.
#include "selvo/library/foundations/regex.hpp"

namespace selvo::realize {

using library::Element;
using library::ElementVtable;
using library::Recipe;
using library::RecipeIndex;
using library::Span;

// Finishes in one loop of grouping before realization gives up: far beyond
// what documents need, and short of a hang when rules keep regrouping.
inline constexpr std::size_t kMaxFinishes = 512;
inline constexpr std::string_view kGroupingDepthMessage = "maximum grouping depth exceeded";

struct State;

// Counts the finishes of one finishing loop that made no progress. A finish
// that replaced a match of a text show rule consumed text, and the rule's
// output is realized with that rule revoked, so a loop that finishes one
// match after another over a long paragraph ends by itself; only finishes
// without a match in between count against kMaxFinishes.
class FinishBudget final {
 public:
  explicit FinishBudget(const State& state);
  // Counts one more finish; whether it goes beyond the budget.
  bool exhausted();

 private:
  const State& state_;
  std::size_t matches_seen_;
  std::size_t finishes_ = 0;
};

// What an element is to a grouping rule.
enum class Role : std::uint8_t {
  None,       // does not belong
  Trigger,    // starts a grouping and may continue it
  Inner,      // continues a grouping; trailing ones are trimmed off
  Splitting,  // continues a grouping but marks it as split
};

using FinishFn = DiagResult<void> (*)(State& state, std::size_t start);
using Kinds = std::span<const ElementVtable* const>;

// One kind of grouping. Roles and interruptions are tables of element
// kinds; the paragraph rule alone also classifies HTML elements.
struct GroupRule {
  std::string_view name;
  Kinds triggers;
  Kinds inner;
  // Styles for these kinds end the grouping; `interrupt_all`: any style does.
  Kinds interrupts;
  bool interrupt_all = false;
  // HTML elements are triggers when they group into paragraphs and
  // splitting members otherwise.
  bool html = false;
  FinishFn finish = nullptr;
  // A grouping opens only on top of one of strictly lower priority.
  std::uint8_t priority = 0;
  // Whether introspection tags stay inside (else they are revisited after).
  bool tags = false;

  Role classify(const Content& content) const;
  bool interrupts_on(Element elem) const;
};

extern const GroupRule kTextualRule;
extern const GroupRule kParagraphRule;
extern const GroupRule kCitationsRule;
extern const GroupRule kListRule;
extern const GroupRule kEnumRule;
extern const GroupRule kTermsRule;

struct ActiveGroup {
  std::size_t start = 0;
  const GroupRule* rule = nullptr;
  bool interrupted = false;
  bool split = false;
};

// At most one grouping per priority level is open at a time.
class GroupStack final {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  ActiveGroup& innermost() { return groups_[size_ - 1]; }
  ActiveGroup& bottom() { return groups_[0]; }
  ActiveGroup& operator[](std::size_t i) { return groups_[i]; }
  const ActiveGroup& operator[](std::size_t i) const { return groups_[i]; }
  void push(ActiveGroup group);
  ActiveGroup pop() { return groups_[--size_]; }
  void clear() { size_ = 0; }

 private:
  std::array<ActiveGroup, 3> groups_{};
  std::size_t size_ = 0;
};

using PairList = std::pmr::vector<Pair>;

// What the show rules of one style list hold for elements: whether any has
// a selector that can match an element (text rules match none), and how
// many recipes it has. Remembered per list, since a realization visits
// the same elements under the same lists again and again (each match of a
// text rule revisits its run), and walking hundreds of text rules per
// visit made that quadratic.
struct LinkRules {
  std::size_t size = 0;
  std::size_t recipes = 0;
  bool for_elements = false;
};

// How the next space of a run fares: dropped after something destructive,
// kept after something supportive unless something destructive follows it.
enum class SpaceState : std::uint8_t { Destructive, Supportive, Pending };

// Where the next search of a run of text picks up after a match was
// replaced: the pairs in front of it were searched and stay as they were, so
// that a run with many matches is not searched, collapsed and walked from
// its start once per match. Taken by the next finish of the run's text
// grouping, which uses it only when it finishes the same run; any other
// finish drops it.
struct RunResume {
  // A point of the run: the pair there, the offset in the joined text and
  // the space state in front of it (never pending: a space pending there
  // may still be dropped by what comes after, changing the text in front),
  // and what the pairs in front hold for the replacement of a match: the
  // first of them that is no tag, and whether they stay where they are.
  struct Point {
    std::size_t index = 0;
    std::size_t offset = 0;
    SpaceState state = SpaceState::Destructive;
    std::optional<std::size_t> opens;
    bool kept = true;
  };
  // The start of the run it belongs to, and the count of finished
  // groupings when it was left: the next finish must be the run's own.
  std::size_t run_start = 0;
  std::size_t finishes = 0;
  // Where the stretch of equal styles in progress at `at` began: the
  // stretches in front of it hold no match.
  Point stretch;
  // Where the search picks up: `stretch` itself, or a point inside the
  // stretch behind the text in front of the last match, `prefix`. That text
  // is all that is left of a stretch `chain`'s recipes were searched in,
  // whose leftmost match of each recipe `firsts` holds (from the stretch's
  // start): what lies within the prefix is known from them.
  Point at;
  std::string prefix;
  StyleChain chain;
  std::vector<std::optional<library::MatchSpan>> firsts;
};

// What the searches of text show rules learnt about the run being finished.
// Each replaced match regroups the run and searches it again; without this,
// a run with many matches under many rules is searched whole by every rule
// once per match. Forgotten when a run finishes without a match.
struct TextSearchMemo {
  // The links of a chain, each link's list by identity, as `same_links`
  // compares them.
  using ChainKey = std::vector<std::pair<const void*, std::size_t>>;
  struct Stretch {
    ChainKey chain;
    std::string text;
  };
  // The stretch a match was last found in, with the leftmost match of each
  // recipe of its chain in the order the chain is walked (none for recipes
  // without a regular expression or without a match): the text after the
  // match comes back as a stretch of its own.
  struct Matched {
    Stretch stretch;
    // Where the stretch begins in `stretch.text`: the rest of an earlier
    // stretch keeps that one's text instead of a copy of its own.
    std::size_t start = 0;
    std::size_t match_end = 0;
    std::vector<std::optional<library::MatchSpan>> firsts;
    // Whether the stretch was the text of one element: the rest that the
    // match cuts off that element is then the rest of the stretch.
    bool whole = false;
  };

  // Stretches known to hold no match, by a hash of chain and text.
  std::unordered_multimap<std::uint64_t, Stretch> clean;
  std::optional<Matched> matched;
  // Counts the matches found, so that a rest stored behind one is not
  // taken for the rest of a later one.
  std::uint64_t generation = 0;
  // The text of the rest stored behind the last match of a whole stretch.
  // Held here, its bytes cannot change or be freed: a stretch that is this
  // very text is the rest of the matched stretch, known without reading it.
  library::Str rest;
  // What one search builds, kept between searches, so that a text without
  // a match allocates nothing: the run's text, its chain's key and the
  // leftmost match of each recipe.
  std::string text;
  ChainKey key;
  std::vector<std::optional<library::MatchSpan>> firsts;
  // Where the next search of the run picks up, left by the last match's
  // replacement.
  std::optional<RunResume> resume;
};

// How many show-set lists of one element are kept without an allocation.
inline constexpr std::size_t kFewSets = 8;

struct State {
  RealizeMode mode;
  library::Engine* engine;
  library::SplitLocator& locator;
  Arenas& arenas;
  const library::NativeRuleMap& native_rules;
  std::vector<Pair> sink;
  std::span<const GroupRule* const> rules;
  GroupStack groupings;
  // Outside of every container and show rule: set rules seen here are
  // marked outside.
  bool outside = false;
  // Attach spacing that follows may survive (right after a paragraph).
  bool may_attach = false;
  bool saw_parbreak = false;
  // The matches of text show rules replaced so far.
  std::size_t text_matches = 0;
  // The groupings finished so far: a run left behind by a replacement
  // stays as it was left while no grouping finishes.
  std::size_t finishes = 0;
  TextSearchMemo text_search{};

  // The summary of each style list met, by its entries' address.
  std::unordered_map<const void*, LinkRules> link_rules{};
  // The rests of texts that matches cut off, in slots of the arenas that
  // the next match cutting the rest again gives back for the next rest: a
  // long text matched many times over holds one copy of what is left of it,
  // not one per match.
  std::unordered_set<const Content*> rests{};
  std::vector<Content*> spare_rests{};
  // The show-set lists of the recipes that last matched an element (newest
  // first) and their merge: the lines of a long listing under the same set
  // rules share one merged list, not one each. The lists are held, so that
  // no other list takes their storage while it is compared with theirs.
  struct MergedSets {
    std::array<Styles, kFewSets> sets{};
    std::size_t count = 0;
    Styles merged;
  };
  MergedSets last_merged{};

  RealizeMode::Kind kind() const { return mode.kind(); }
  LinkRules link_rules_of(std::span<const library::StyleEntry> list);
  // The lists applied one after another, as `Styles::apply` does.
  Styles merge_sets(std::span<const Styles* const> sets);
  const Content& store(Content content) { return arenas.store(std::move(content)); }
  PairList scratch() { return PairList(arenas.bump()); }
  // Moves sink[start..] out into a scratch list.
  PairList take_from(std::size_t start);
};

// A found match of a text show rule.
struct TextRuleMatch {
  // Byte offset in the joined text of the run.
  std::size_t offset = 0;
  std::string text;
  RecipeIndex id = 0;
  const Recipe* recipe = nullptr;
  StyleChain styles;
};

// ---- Realization (realize.cpp) ----

DiagResult<void> visit(State& state, const Content& content, const StyleChain& styles);
// The number of recipes in the chain.
std::size_t count_recipes(const StyleChain& styles);
// The error of a grouping loop that would not end.
library::DiagList grouping_depth_error(Span span);

// ---- Grouping (grouping.cpp) ----

DiagResult<bool> visit_grouping_rules(State& state, const Content& content,
                                      const StyleChain& styles);
DiagResult<void> finish_interrupted(State& state, const Styles& local);
DiagResult<void> finish_innermost(State& state);
// Whether the realization is a fragment of inline content only so far.
bool fully_inline(const State& state);
// The element a style entry concerns: a property's element, or the element
// of a recipe whose selector is an element selector.
std::optional<Element> concerned_element(const library::StyleEntry& entry);
// Whether both chains have the same links, each the same list (identity,
// not equality): copies of one chain in different places compare equal.
bool same_links(const StyleChain& a, const StyleChain& b);
// Narrows `trunk`, of `depth` links, to the longest outer part it shares
// with `other` link by link; `depth` becomes its number of links.
StyleChain common_trunk(const StyleChain& trunk, std::size_t& depth, const StyleChain& other);
// The span of the first pair that has one, else the detached span.
Span select_span(std::span<const Pair> pairs);
bool is_tag(const Content& content);

// ---- Text show rules and spaces (spaces.cpp) ----

DiagResult<void> finish_textual(State& state, std::size_t start);
// When `rest` is given, it receives the text of the rest stored behind the
// match, if there is one.
DiagResult<void> visit_match(State& state, std::span<const Pair> pairs, const TextRuleMatch& match,
                             library::Str* rest = nullptr);
// Replaces every match of the text show rules in a text or symbol visited
// on its own (in math); false when there is none.
DiagResult<bool> visit_text_alone(State& state, const Content& content, const StyleChain& styles);
// Removes the spaces of sink[start..] that would be invisible or doubled.
void collapse_spaces(std::vector<Pair>& sink, std::size_t start);
// The same from `start` on, entered in space state `state`; each of
// `tracked`, an index of the sink, moves to where its pair ends up (to the
// pair behind it when its own is dropped).
void collapse_spaces(std::vector<Pair>& sink, std::size_t start, SpaceState state,
                     std::span<std::size_t* const> tracked);

// ---- Answers the HTML target gives once its tags exist (html.cpp) ----

// Whether an HTML element goes into a paragraph (else it splits one).
bool html_groups_into_pars(const Content& content);
// Whether an HTML element ends a pending space in space collapsing.
bool html_destructs_space(const Content& content);

}  // namespace selvo::realize
