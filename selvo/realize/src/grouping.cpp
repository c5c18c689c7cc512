// Grouping: runs of inline content become paragraphs, runs of items become
// lists, enumerations and term lists, runs of citations become citation
// groups, and runs of text go to the text show rules. The rules are data;
// the stack of active groupings lives in the realization state.

#include <algorithm>
#include <utility>

#include "selvo/library/elements/html/html_elem.hpp"
#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/elements/layout/box_elem.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/layout/inline_elem.hpp"
#include "selvo/library/elements/model/cite_elem.hpp"
#include "selvo/library/elements/model/cite_group.hpp"
#include "selvo/library/elements/model/enum_elem.hpp"
#include "selvo/library/elements/model/enum_item.hpp"
#include "selvo/library/elements/model/list_elem.hpp"
#include "selvo/library/elements/model/list_item.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/model/parbreak_elem.hpp"
#include "selvo/library/elements/model/term_item.hpp"
#include "selvo/library/elements/model/terms_elem.hpp"
#include "selvo/library/elements/text/linebreak_elem.hpp"
#include "selvo/library/elements/text/smart_quote_elem.hpp"
#include "selvo/library/elements/text/space_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/introspection/tag.hpp"
#include "selvo/library/model/lists.hpp"
#include "state.hpp"

namespace selvo::realize {

namespace {

using library::Location;
using library::introspection::TagElem;
using namespace library::layout;
using namespace library::model;
using namespace library::text;
using library::html::HtmlElem;

// Declared ahead because the rule constants below store the addresses of these functions, while
// the definitions need helpers that come later.
DiagResult<void> finish_paragraph(State& state, std::size_t start);
DiagResult<void> finish_citations(State& state, std::size_t start);
template <class Made, class Item>
DiagResult<void> finish_list_like(State& state, std::size_t start);

constexpr const ElementVtable* kTextualTriggers[] = {&TextElem::kVtable, &LinebreakElem::kVtable,
                                                      &SmartQuoteElem::kVtable};
// Spaces are missing here on purpose of the lookup: a space can stand inside a paragraph but
// cannot open one, so white space between blocks makes no paragraph.
constexpr const ElementVtable* kParagraphTriggers[] = {
    &TextElem::kVtable,        &HElem::kVtable,      &LinebreakElem::kVtable,
    &SmartQuoteElem::kVtable,  &InlineElem::kVtable, &BoxElem::kVtable};
constexpr const ElementVtable* kSpace[] = {&SpaceElem::kVtable};
// Paragraph breaks are members of list groupings, so items separated by a blank line stay in one
// list; finish_list_like reads the break as a sign of a loose list.
constexpr const ElementVtable* kSpaceOrParbreak[] = {&SpaceElem::kVtable, &ParbreakElem::kVtable};
constexpr const ElementVtable* kCite[] = {&CiteElem::kVtable};
constexpr const ElementVtable* kListItem[] = {&ListItem::kVtable};
constexpr const ElementVtable* kEnumItem[] = {&EnumItem::kVtable};
constexpr const ElementVtable* kTermItem[] = {&TermItem::kVtable};
constexpr const ElementVtable* kParagraphInterrupts[] = {&ParElem::kVtable, &AlignElem::kVtable};
constexpr const ElementVtable* kCitationInterrupts[] = {&ParElem::kVtable, &CiteGroup::kVtable,
                                                         &AlignElem::kVtable};
constexpr const ElementVtable* kListInterrupts[] = {&ListElem::kVtable, &AlignElem::kVtable};
constexpr const ElementVtable* kEnumInterrupts[] = {&EnumElem::kVtable, &AlignElem::kVtable};
constexpr const ElementVtable* kTermsInterrupts[] = {&TermsElem::kVtable, &AlignElem::kVtable};

// Kinds are compared by the address of their vtable, so equality here means the same element type.
// The lists are short enough to scan.
bool contains(Kinds kinds, const ElementVtable& vtable) {
  return std::find(kinds.begin(), kinds.end(), &vtable) != kinds.end();
}

}  // namespace

// With the highest priority, a text run can open on top of a paragraph, list or citation grouping.
// It lists no interrupting elements because a style entry for any element ends it.
const GroupRule kTextualRule{.name = "textual",
                             .triggers = kTextualTriggers,
                             .inner = kSpace,
                             .interrupts = {},
                             .interrupt_all = true,
                             .finish = &finish_textual,
                             .priority = 3,
                             .tags = true};
// The lowest priority lets the other groupings open on top of an unfinished paragraph. It is the
// one rule here that sets html, so only paragraphs can take splitting members.
const GroupRule kParagraphRule{.name = "paragraph",
                               .triggers = kParagraphTriggers,
                               .inner = kSpace,
                               .interrupts = kParagraphInterrupts,
                               .html = true,
                               .finish = &finish_paragraph,
                               .priority = 1,
                               .tags = true};
const GroupRule kCitationsRule{.name = "citations",
                               .triggers = kCite,
                               .inner = kSpace,
                               .interrupts = kCitationInterrupts,
                               .finish = &finish_citations,
                               .priority = 2};
// The three list rules share a priority, so none opens inside another: an enumeration item that
// meets an open list finishes that list first.
const GroupRule kListRule{.name = "list",
                          .triggers = kListItem,
                          .inner = kSpaceOrParbreak,
                          .interrupts = kListInterrupts,
                          .finish = &finish_list_like<ListElem, ListItem>,
                          .priority = 2};
const GroupRule kEnumRule{.name = "enumeration",
                          .triggers = kEnumItem,
                          .inner = kSpaceOrParbreak,
                          .interrupts = kEnumInterrupts,
                          .finish = &finish_list_like<EnumElem, EnumItem>,
                          .priority = 2};
const GroupRule kTermsRule{.name = "term list",
                           .triggers = kTermItem,
                           .inner = kSpaceOrParbreak,
                           .interrupts = kTermsInterrupts,
                           .finish = &finish_list_like<TermsElem, TermItem>,
                           .priority = 2};

// Triggers are tested before inner kinds. An HTML element gets a role only from a rule with html
// set: it either counts as inline content or is taken as a member that later splits the run.
Role GroupRule::classify(const Content& content) const {
  const ElementVtable& vtable = content.vtable();
  if (contains(triggers, vtable)) return Role::Trigger;
  if (contains(inner, vtable)) return Role::Inner;
  if (html && content.is<HtmlElem>()) {
    return html_groups_into_pars(content) ? Role::Trigger : Role::Splitting;
  }
  return Role::None;
}

bool GroupRule::interrupts_on(Element elem) const {
  return interrupt_all || contains(interrupts, elem.vtable());
}

bool is_tag(const Content& content) { return content.is<TagElem>(); }

namespace {

// Compares where the lists are stored and how long they are, not what they hold. This is cheap,
// but equal styles stored in two places count as different.
bool same_head(const StyleChain& a, const StyleChain& b) {
  return a.head().data() == b.head().data() && a.head().size() == b.head().size();
}

}  // namespace

bool same_links(const StyleChain& a, const StyleChain& b) {
  const StyleChain* x = &a;
  const StyleChain* y = &b;
  for (; x != nullptr && y != nullptr; x = x->tail(), y = y->tail()) {
    // Reaching the very same link means that everything further out is shared, so the rest need
    // not be walked.
    if (x == y) return true;
    if (!same_head(*x, *y)) return false;
  }
  // Equal only if both chains ended together; a chain that is merely the outer part of the other
  // leaves one pointer set.
  return x == y;
}

// Shortens the trunk to the part it shares with another chain. On entry depth must equal the
// trunk's number of links; on return it is the number of links in the result, so callers can fold
// a whole run without counting the trunk again.
StyleChain common_trunk(const StyleChain& trunk, std::size_t& depth, const StyleChain& other) {
  StyleChain mine = trunk;
  StyleChain theirs = other;
  std::size_t length = theirs.links();
  for (; depth > length; --depth) mine = mine.pop();
  for (; length > depth; --length) theirs = theirs.pop();
  // Both have `depth` links now: the shared part lies below the innermost
  // link whose lists differ, found in one walk.
  StyleChain shared = mine;
  std::size_t shared_depth = depth;
  std::size_t level = depth;
  // The walk goes from the innermost link outwards and does not stop at a match, since a link
  // further out may still differ. The last difference found decides: with three links each that
  // differ only at level 2, the result is the single link at level 1, although level 3 matches.
  for (const StyleChain *x = &mine, *y = &theirs; x != nullptr && y != nullptr;
       x = x->tail(), y = y->tail(), --level) {
    if (!same_head(*x, *y)) {
      shared = x->pop();
      shared_depth = level - 1;
    }
  }
  depth = shared_depth;
  return shared;
}

// Takes the first span that points into source, so a group that begins with generated content
// still gets a position for diagnostics.
Span select_span(std::span<const Pair> pairs) {
  for (const Pair& pair : pairs) {
    if (!pair.content->span().is_detached()) return pair.content->span();
  }
  return Span::detached();
}

// The element a style entry is about: a property's own element, or the one that a show rule
// selects directly. Rules without a selector, or with another kind of selector, give nothing and
// so end no grouping in finish_interrupted.
std::optional<Element> concerned_element(const library::StyleEntry& entry) {
  if (const library::Property* property = entry.property()) return property->elem;
  if (const Recipe* recipe = entry.recipe(); recipe != nullptr && recipe->selector) {
    if (const library::Selector::Elem* elem = recipe->selector->as_elem()) return elem->element;
  }
  return std::nullopt;
}

// Tells whether a fragment has so far been one single run of inline content: no paragraph break,
// only the paragraph grouping open, and nothing in front of it but tags and HTML elements that
// stay out of paragraphs. While this holds, finish_interrupted leaves the paragraph unfinished.
bool fully_inline(const State& state) {
  if (state.kind() != RealizeMode::Kind::Fragment || state.saw_parbreak) return false;
  if (state.groupings.size() != 1 || state.groupings[0].rule != &kParagraphRule) return false;
  const std::size_t start = std::min(state.groupings[0].start, state.sink.size());
  for (std::size_t i = 0; i < start; ++i) {
    const Content& content = *state.sink[i].content;
    const bool stays_inline =
        is_tag(content) || (content.is<HtmlElem>() && !html_groups_into_pars(content));
    if (!stays_inline) return false;
  }
  return true;
}

namespace {

void open_group(State& state, const GroupRule& rule, const Content& content,
                const StyleChain& styles) {
  // The start is recorded before the push, so the trigger that opens the grouping is its first
  // member.
  state.groupings.push({state.sink.size(), &rule, false, false});
  state.sink.push_back({&content, styles});
}

// Adds the content to the innermost grouping if that one takes it.
bool join_innermost(State& state, const Content& content, const StyleChain& styles) {
  ActiveGroup& active = state.groupings.innermost();
  // An interrupted grouping stays on the stack but takes nothing more; the next content that
  // reaches it makes visit_grouping_rules finish it.
  if (active.interrupted) return false;
  const Role role = active.rule->classify(content);
  if (role == Role::None) return false;
  state.sink.push_back({&content, styles});
  // Remembered so that finish_innermost separates the splitting members from the runs around them.
  if (role == Role::Splitting) active.split = true;
  return true;
}

// ---- Tags at the edges of a grouping ----

std::optional<Location> tag_location(const Content& content) {
  // A tag is either a start or an end, so the end can be read without a test once the start is
  // ruled out. A start may lack a location, and then it matches no partner.
  const library::ElementTag& tag = library::fields_of<TagElem>(content).tag;
  if (const auto* start = tag.as_start()) return start->location();
  return tag.as_end()->location;
}

// Locations of tags, scanned while few and searched by halving beyond.
class LocationSet final {
 public:
  explicit LocationSet(std::pmr::memory_resource* arena) : locations_(arena) {}

  void add(std::optional<Location> location) {
    if (location) locations_.push_back(*location);
  }
  // Must run after the last add and before the first lookup, because larger sets are searched by
  // halving and need sorted entries. Both methods test the same threshold; they have to change
  // together.
  void seal() {
    if (locations_.size() > kScanned) std::sort(locations_.begin(), locations_.end());
  }
  bool contains(std::optional<Location> location) const {
    if (!location) return false;
    if (locations_.size() > kScanned) {
      return std::binary_search(locations_.begin(), locations_.end(), *location);
    }
    return std::find(locations_.begin(), locations_.end(), *location) != locations_.end();
  }

 private:
  static constexpr std::size_t kScanned = 15;
  std::pmr::vector<Location> locations_;
};

// Moves the grouping's edges over the tags around it whose partners lie
// inside it, so that an element opened before a paragraph's first text and
// closed inside it ends up inside the paragraph.
void take_edge_tags(State& state, std::size_t& start, std::size_t& end) {
  const std::vector<Pair>& sink = state.sink;
  std::size_t before_start = start;
  while (before_start > 0 && is_tag(*sink[before_start - 1].content)) --before_start;
  std::size_t after_end = end;
  while (after_end < sink.size() && is_tag(*sink[after_end].content)) ++after_end;
  // Without tags at either edge nothing moves, and the tags inside need not
  // be read.
  if (before_start == start && after_end == end) return;

  LocationSet before(state.arenas.bump());
  LocationSet after(state.arenas.bump());
  for (std::size_t i = before_start; i < start; ++i) before.add(tag_location(*sink[i].content));
  for (std::size_t i = end; i < after_end; ++i) after.add(tag_location(*sink[i].content));
  before.seal();
  after.seal();
  // The tags inside are read only for an edge tag whose partner is not at
  // the other edge: a text finished once per match of its text rules, in an
  // element whose tags enclose it, is not read whole each time.
  std::optional<LocationSet> inside;
  // The old edges are kept because the set of inside tags is built on first use, which may be
  // after start has already moved.
  const std::size_t old_start = start;
  const std::size_t old_end = end;
  auto inside_contains = [&](std::optional<Location> location) {
    if (!location) return false;
    if (!inside) {
      inside.emplace(state.arenas.bump());
      for (std::size_t i = old_start; i < old_end; ++i) {
        if (is_tag(*sink[i].content)) inside->add(tag_location(*sink[i].content));
      }
      inside->seal();
    }
    return inside->contains(location);
  };

  // Stops at the outermost tag that has a partner and takes everything from there on. With "open
  // A, open B, text, close B", A has no partner in reach and stays outside, while B matches the
  // tag behind the text and becomes the new start.
  for (std::size_t i = before_start; i < old_start; ++i) {
    const std::optional<Location> location = tag_location(*sink[i].content);
    if (after.contains(location) || inside_contains(location)) {
      start = i;
      break;
    }
  }
  std::size_t new_end = end;
  // There is no early exit here: the last tag with a partner sets the end, and tags between it and
  // the old end come along even without one.
  for (std::size_t i = end; i < after_end; ++i) {
    const std::optional<Location> location = tag_location(*sink[i].content);
    if (before.contains(location) || inside_contains(location)) new_end = i + 1;
  }
  end = new_end;
}

// Replaces the grouped pairs sink[start..] by the grouped element, trimming
// trailing inner pairs off first and revisiting them afterwards.
DiagResult<void> core_finish(State& state, const GroupRule& rule, std::size_t start) {
  std::vector<Pair>& sink = state.sink;
  // The sink may have become shorter than the recorded start, so the start is clamped before it is
  // used as an index.
  start = std::min(start, sink.size());
  // The last trigger, found from the back: a long run's text is finished
  // once per match of its text rules.
  std::size_t end = start;
  for (std::size_t i = sink.size(); i > start; --i) {
    if (rule.classify(*sink[i - 1].content) == Role::Trigger) {
      end = i;
      break;
    }
  }

  if (rule.tags) {
    // Trailing spaces of a paragraph are dropped rather than visited again. This has to come
    // before the edge tags are taken: in "text, space, closing tag" the tag only then touches the
    // paragraph's edge.
    if (&rule == &kParagraphRule) {
      auto tail = sink.begin() + static_cast<std::ptrdiff_t>(end);
      sink.erase(std::remove_if(tail, sink.end(),
                                [](const Pair& pair) { return pair.content->is<SpaceElem>(); }),
                 sink.end());
    }
    const std::size_t old_start = start;
    take_edge_tags(state, start, end);
    // Groupings around this one cover the tags it took in front as well.
    if (start < old_start) {
      // This grouping is already off the stack, so the ones left surround it. If their starts were
      // not moved too, they would point into the middle of the pairs that the finisher is about to
      // replace.
      for (std::size_t i = 0; i < state.groupings.size(); ++i) {
        state.groupings[i].start = std::min(state.groupings[i].start, start);
      }
    }
  }

  // Everything behind the last trigger leaves the sink, so the grouped pairs are its final part
  // and the finisher can drop them by cutting the sink at start.
  PairList tail = state.take_from(end);
  PairList tags = state.scratch();
  // Rules that do not keep tags have them lifted out of the run, in order, so the finisher sees
  // only members. They are visited after the new element.
  if (!rule.tags) {
    auto grouped = sink.begin() + static_cast<std::ptrdiff_t>(start);
    for (auto it = grouped; it != sink.end(); ++it) {
      if (is_tag(*it->content)) tags.push_back(*it);
    }
    sink.erase(std::remove_if(grouped, sink.end(),
                              [](const Pair& pair) { return is_tag(*pair.content); }),
               sink.end());
  }

  SELVO_CHECK(rule.finish(state, start));
  for (const Pair& pair : tags) {
    SELVO_CHECK(visit(state, *pair.content, pair.styles));
  }
  // With this grouping gone, the trailing pairs can join an outer one or be handled on their own:
  // a space after the last list item is offered to the paragraph around the list.
  for (const Pair& pair : tail) {
    SELVO_CHECK(visit(state, *pair.content, pair.styles));
  }
  return {};
}

// A grouping that took splitting members (HTML elements that stay out of
// paragraphs): each run of them is visited on its own, and each other run
// is grouped from its first trigger on.
DiagResult<void> finish_split(State& state, const GroupRule& rule, std::size_t start) {
  // The whole run is taken off the sink first, because the visits below push their results to the
  // same place.
  const PairList pairs = state.take_from(std::min(start, state.sink.size()));
  std::size_t i = 0;
  while (i < pairs.size()) {
    const bool splitting = rule.classify(*pairs[i].content) == Role::Splitting;
    std::size_t j = i;
    while (j < pairs.size() &&
           (rule.classify(*pairs[j].content) == Role::Splitting) == splitting) {
      ++j;
    }
    // Equal to j means that no trigger was found, and then the loop below visits the entire run.
    // That covers splitting runs as well as runs of spaces alone. In "text, block, space, text"
    // the space is visited by itself and the last text is grouped.
    std::size_t trigger = j;
    if (!splitting) {
      for (std::size_t k = i; k < j; ++k) {
        if (rule.classify(*pairs[k].content) == Role::Trigger) {
          trigger = k;
          break;
        }
      }
    }
    for (std::size_t k = i; k < trigger; ++k) {
      SELVO_CHECK(visit(state, *pairs[k].content, pairs[k].styles));
    }
    if (trigger < j) {
      // Measured after the visits above, since they may have added pairs that do not belong to
      // this group.
      const std::size_t at = state.sink.size();
      state.sink.insert(state.sink.end(), pairs.begin() + static_cast<std::ptrdiff_t>(trigger),
                        pairs.begin() + static_cast<std::ptrdiff_t>(j));
      SELVO_CHECK(core_finish(state, rule, at));
    }
    i = j;
  }
  return {};
}

// ---- Finishers ----

DiagResult<void> finish_paragraph(State& state, std::size_t start) {
  // Collapsing can remove pairs, so it must come before the view of the sink is taken.
  collapse_spaces(state.sink, start);
  const std::span<const Pair> pairs = std::span(state.sink).subspan(start);
  const Span span = select_span(pairs);

  std::size_t depth = 0;
  std::optional<StyleChain> trunk;
  for (const Pair& pair : pairs) {
    // Tags do not influence the shared styles; otherwise a tag from an outer level would shorten
    // the trunk and push common styles down onto each child.
    if (is_tag(*pair.content)) continue;
    if (!trunk) {
      trunk = pair.styles;
      depth = pair.styles.links();
    } else {
      trunk = common_trunk(*trunk, depth, pair.styles);
    }
  }
  if (!trunk) trunk = pairs.empty() ? StyleChain() : pairs.front().styles;
  // Counted anew for a run of nothing but tags, where the trunk comes from the first pair and
  // depth is still 0.
  depth = trunk->links();

  std::vector<Content> children;
  std::size_t i = 0;
  while (i < pairs.size()) {
    std::size_t j = i + 1;
    while (j < pairs.size() && same_links(pairs[j].styles, pairs[i].styles)) ++j;
    // Only the styles beyond the trunk are attached to the children. If the middle one of three
    // texts is bold, the body becomes the first text, a styled second one and the third, while the
    // shared styles go to the paragraph itself.
    Styles local = pairs[i].styles.suffix(depth);
    if (local.empty()) {
      for (std::size_t k = i; k < j; ++k) children.push_back(*pairs[k].content);
    } else if (j - i == 1) {
      children.push_back(Content(*pairs[i].content).styled_with_map(std::move(local)));
    } else {
      std::vector<Content> run;
      for (std::size_t k = i; k < j; ++k) run.push_back(*pairs[k].content);
      children.push_back(Content::sequence(std::move(run)).styled_with_map(std::move(local)));
    }
    i = j;
  }

  ParElem par{};
  par.body = Content::sequence(std::move(children));
  const StyleChain kept_trunk = *trunk;
  // The pairs view is invalid from here on, so the span, the children and the trunk were all taken
  // before.
  state.sink.resize(start);
  // The sink keeps only pointers to content, so the new element is put in the arena before it is
  // visited.
  const Content& stored = state.store(Content::pack(std::move(par)).spanned(span));
  return visit(state, stored, kept_trunk);
}

DiagResult<void> finish_citations(State& state, std::size_t start) {
  const std::span<const Pair> pairs = std::span(state.sink).subspan(start);
  // A grouping keeps the trigger it opened with, so this is never empty.
  if (pairs.empty()) return {};
  const Span span = select_span(pairs);
  // The group takes the first member's whole chain, without working out a shared trunk as
  // paragraphs and lists do.
  const StyleChain trunk = pairs.front().styles;
  CiteGroup group{};
  for (const Pair& pair : pairs) group.children.push_back(*pair.content);
  state.sink.resize(start);
  return visit(state, state.store(Content::pack(std::move(group)).spanned(span)), trunk);
}

// Lets one finisher serve every list kind: where the children are a general array, the item is
// wrapped as a value, and otherwise it is stored as it is. The choice is made at compile time.
template <class Children>
void add_child(Children& children, Content item) {
  if constexpr (std::is_same_v<Children, library::Array>) {
    children.push_back(library::Value::from_content(std::move(item)));
  } else {
    children.push_back(std::move(item));
  }
}

template <class Made, class Item>
DiagResult<void> finish_list_like(State& state, std::size_t start) {
  const std::span<const Pair> pairs = std::span(state.sink).subspan(start);
  if (pairs.empty()) return {};
  const Span span = select_span(pairs);
  bool tight = true;
  std::size_t depth = 0;
  std::optional<StyleChain> trunk;
  for (const Pair& pair : pairs) {
    // Only breaks between items count, because core_finish has already cut off what follows the
    // last trigger: "item, break, item" is loose, while "item, item, break" stays tight.
    if (pair.content->is<ParbreakElem>()) tight = false;
    // Spaces and breaks neither shape the trunk nor become children.
    if (!pair.content->is<Item>()) continue;
    if (!trunk) {
      trunk = pair.styles;
      depth = pair.styles.links();
    } else {
      trunk = common_trunk(*trunk, depth, pair.styles);
    }
  }
  if (!trunk) trunk = pairs.front().styles;

  Made made{};
  made.tight = tight;
  for (const Pair& pair : pairs) {
    if (!pair.content->is<Item>()) continue;
    // Each item keeps the styles it has beyond the trunk, so a style set for one item does not
    // spread to the rest of the list.
    add_child(made.children, library::model::list_item_styled(*pair.content, pair.styles.suffix(depth)));
  }
  const StyleChain kept_trunk = *trunk;
  state.sink.resize(start);
  return visit(state, state.store(Content::pack(std::move(made)).spanned(span)), kept_trunk);
}

}  // namespace

// ---- Visiting by grouping rules -------------------------------------------------------------

DiagResult<bool> visit_grouping_rules(State& state, const Content& content,
                                      const StyleChain& styles) {
  const GroupRule* matching = nullptr;
  // The first rule in the list that is triggered wins, so the order of state.rules matters where
  // rules share triggers, as the text and paragraph rules do.
  for (const GroupRule* rule : state.rules) {
    if (rule->classify(content) == Role::Trigger) {
      matching = rule;
      break;
    }
  }

  FinishBudget finishes(state);
  while (true) {
    if (matching != nullptr) {
      // Only a strictly higher priority nests. A list item (2) opens on top of a paragraph (1),
      // but a further list item falls through and joins the list that is already open.
      if (state.groupings.empty() ||
          matching->priority > state.groupings.innermost().rule->priority) {
        open_group(state, *matching, content, styles);
        return true;
      }
    } else if (state.groupings.empty()) {
      // Tells the caller that no grouping wants the content, which is therefore not in the sink
      // yet.
      return false;
    }
    if (join_innermost(state, content, styles)) return true;
    if (finishes.exhausted()) return utils::unexpected(grouping_depth_error(content.span()));
    // Finishing visits the grouped element and the pairs behind it, which can open groupings
    // again. The loop therefore looks at the stack afresh each time, and the budget keeps it from
    // going on forever.
    SELVO_CHECK(finish_innermost(state));
  }
}

DiagResult<void> finish_interrupted(State& state, const Styles& local) {
  std::optional<Element> last;
  for (const library::StyleEntry& entry : local.entries()) {
    const std::optional<Element> elem = concerned_element(entry);
    // Neighbouring entries for one element need a single check, as with several text properties
    // set together.
    if (!elem || elem == last) continue;
    last = elem;
    FinishBudget finishes(state);
    while (true) {
      bool interrupts = false;
      // The whole stack is searched, but groupings are finished from the top. An interrupted
      // paragraph under an open text run thus has the run finished first, and the loop goes on
      // until no affected grouping is left.
      for (std::size_t i = 0; i < state.groupings.size(); ++i) {
        interrupts = interrupts || state.groupings[i].rule->interrupts_on(*elem);
      }
      if (!interrupts) break;
      if (fully_inline(state)) {
        // The mark replaces finishing, and the break is needed with it: the paragraph stays on the
        // stack and would be found again in every round.
        state.groupings.bottom().interrupted = true;
        break;
      }
      if (finishes.exhausted()) {
        return utils::unexpected(grouping_depth_error(Span::detached()));
      }
      SELVO_CHECK(finish_innermost(state));
    }
  }
  return {};
}

DiagResult<void> finish_innermost(State& state) {
  ++state.finishes;
  // Popped before any finishing work, so that the visits made by the finisher see only the
  // groupings around this one.
  const ActiveGroup group = state.groupings.pop();
  if (group.split) return finish_split(state, *group.rule, group.start);
  return core_finish(state, *group.rule, group.start);
}

}  // namespace selvo::realize
