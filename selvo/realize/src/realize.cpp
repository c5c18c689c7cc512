// Realization: the visit of one element (tags, the rules of the kind, show
// rules, sequences, styled content, grouping, filtering), the show rules
// with preparation, and the checks of set rules.

#include "selvo/realize/realize.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <utility>
#include <variant>
#include <vector>

#include "selvo/library/elements/foundations/context_elem.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/foundations/symbol_elem.hpp"
#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/library/elements/layout/grid_elem.hpp"
#include "selvo/library/elements/layout/page_elem.hpp"
#include "selvo/library/elements/layout/pagebreak_elem.hpp"
#include "selvo/library/elements/layout/v_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/model/document_elem.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/model/parbreak_elem.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/text/space_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/native_rules.hpp"
#include "selvo/library/introspection/locator.hpp"
#include "selvo/library/introspection/tag.hpp"
#include "selvo/library/library.hpp"
#include "selvo/library/model/document_info.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/timing.hpp"
#include "state.hpp"

namespace selvo::realize {

// ---- State ------------------------------------------------------------------------

void GroupStack::push(ActiveGroup group) {
  // Groupings nest only by strictly rising priority, of which there are
  // three levels.
  if (size_ == groups_.size()) utils::fault("a fourth grouping was opened in realization");
  groups_[size_++] = group;
}

FinishBudget::FinishBudget(const State& state) : state_(state), matches_seen_(state.text_matches) {}

bool FinishBudget::exhausted() {
  if (state_.text_matches != matches_seen_) {
    matches_seen_ = state_.text_matches;
    finishes_ = 0;
  }
  return ++finishes_ > kMaxFinishes;
}

PairList State::take_from(std::size_t start) {
  PairList taken = scratch();
  taken.assign(sink.begin() + static_cast<std::ptrdiff_t>(start), sink.end());
  sink.resize(start);
  return taken;
}

std::size_t count_recipes(const StyleChain& styles) {
  std::size_t count = 0;
  styles.walk([&](const library::StyleEntry& entry) {
    if (entry.recipe() != nullptr) ++count;
    return false;
  });
  return count;
}

library::DiagList grouping_depth_error(Span span) {
  return library::error_at_span(span, library::SharedString(kGroupingDepthMessage));
}

namespace {

using library::Engine;
using library::NativeRuleMap;
using library::NativeShowRule;
using library::SourceDiagnostic;
using library::Target;
using namespace library::foundations;
using library::introspection::TagElem;
using library::layout::PageElem;
using library::layout::PagebreakElem;
using library::layout::VElem;
using library::math::EquationElem;
using library::model::DocumentElem;
using library::model::ParbreakElem;
using library::model::ParElem;
using library::text::SpaceElem;
using library::text::TextElem;
using Kind = RealizeMode::Kind;

const GroupRule* const kDocumentRules[] = {
    &kTextualRule, &kParagraphRule, &kCitationsRule, &kListRule, &kEnumRule, &kTermsRule};
const GroupRule* const kParRules[] = {&kTextualRule, &kCitationsRule, &kListRule, &kEnumRule,
                                      &kTermsRule};
const GroupRule* const kMathRules[] = {&kCitationsRule, &kListRule, &kEnumRule, &kTermsRule};

std::span<const GroupRule* const> rules_of(Kind kind) {
  switch (kind) {
    case Kind::Bundle: return {};
    case Kind::Document:
    case Kind::Fragment: return kDocumentRules;
    case Kind::Par: return kParRules;
    case Kind::Math: return kMathRules;
  }
  return {};
}

// A failure for a result of any type: an error value never converts into
// a success of another type by accident.
utils::Unexpected<library::DiagList> fail(Span span, std::string_view message) {
  return utils::unexpected(library::error_at_span(span, library::SharedString(message)));
}

// ---- Kind rules ----

DiagResult<bool> visit_kind_rules(State& state, const Content& content,
                                  const StyleChain& styles) {
  if (state.kind() == Kind::Math) {
    if (const auto* equation = content.to_packed<EquationElem>()) {
      SELVO_CHECK(visit(state, (*equation)->body, styles));
      return true;
    }
    return visit_text_alone(state, content, styles);
  }

  if (content.elem().capability<library::MathMarker>() != nullptr &&
      !content.is<EquationElem>()) {
    EquationElem equation{};
    equation.body = content;
    const Content& stored = state.store(Content::pack(std::move(equation)).spanned(content.span()));
    SELVO_CHECK(visit(state, stored, styles));
    return true;
  }
  if (const auto* symbol = content.to_packed<SymbolElem>()) {
    TextElem text{};
    text.text = (*symbol)->text;
    Content made = Content::pack(std::move(text)).spanned(content.span());
    if (std::optional<library::Label> label = content.label()) made.set_label(*label);
    SELVO_CHECK(visit(state, state.store(std::move(made)), styles));
    return true;
  }
  return false;
}

// ---- Show rules ----

struct RecipeStep {
  const Recipe* recipe;
  RecipeIndex index;
};
using Step = std::variant<std::monostate, RecipeStep, NativeShowRule>;

struct Verdict {
  bool prepared = false;
  // The show-set styles to apply to the element.
  Styles map;
  Step step;
};

bool has_capability(Element elem, library::CapabilityId id) {
  return elem.vtable().capability(id) != nullptr;
}

// The implicit set rules of an element with the capability; none while its
// operation waits.
Styles show_set(const library::ShowSet& capability, const Content& content, const StyleChain& styles) {
  return capability.show_set != nullptr ? capability.show_set(content, styles) : Styles();
}

// Fills the synthesized fields of an element with the capability; an
// element whose operation waits keeps its fields as given.
DiagResult<void> synthesize(const library::Synthesize& capability, Content& content, Engine& engine,
                            const StyleChain& styles) {
  return capability.synthesize != nullptr ? capability.synthesize(content, engine, styles)
                                          : DiagResult<void>();
}

// Whether the selector tests fields of elements of the kind: synthesis
// changes nothing else a selector looks at.
bool tests_fields(const library::Selector& selector, Element elem) {
  const library::Selector::Variant& node = selector.variant();
  if (const auto* one = std::get_if<library::Selector::Elem>(&node)) {
    return one->element == elem && one->filters.has_value();
  }
  const std::vector<library::Selector>* children = nullptr;
  if (const auto* any = std::get_if<library::Selector::Or>(&node)) children = &any->children;
  if (const auto* all = std::get_if<library::Selector::And>(&node)) children = &all->children;
  return children != nullptr && std::any_of(children->begin(), children->end(), [elem](const library::Selector& child) {
           return tests_fields(child, elem);
         });
}

// Which recipe or built-in rule applies, and which show-set styles; none
// when the show rules have nothing to do with the element.
std::optional<Verdict> find_verdict(State& state, const Content& content, const StyleChain& styles) {
  const Element elem = content.elem();
  Verdict verdict;
  verdict.prepared = content.is_lifecycle_member(0);

  // Selectors that test fields may test synthesized ones, so they look at
  // an early synthesis, made when the first of them is met (a long table's
  // cell grid takes long to resolve); its errors come again, and count, in
  // preparation.
  const auto* synthesis = verdict.prepared ? nullptr : elem.capability<library::Synthesize>();
  std::optional<Content> synthesized;
  auto target = [&](const library::Selector& selector) -> const Content& {
    if (synthesis == nullptr || !tests_fields(selector, elem)) return content;
    if (!synthesized) {
      synthesized = content;
      (void)synthesize(*synthesis, *synthesized, *state.engine, styles);
    }
    return *synthesized;
  };

  std::optional<std::size_t> depth;
  std::size_t r = 0;
  // The show-set lists found, newest first: most elements meet few, which
  // are kept without an allocation.
  std::array<const Styles*, kFewSets> few{};
  std::vector<const Styles*> many;
  std::size_t found_sets = 0;
  auto consider = [&](const library::StyleEntry& entry) {
    const Recipe* recipe = entry.recipe();
    if (recipe == nullptr) return false;
    const std::size_t position = r++;
    if (!recipe->selector || !recipe->selector->matches(target(*recipe->selector), &styles)) return false;
    if (const auto* set = std::get_if<Styles>(&recipe->transform)) {
      if (!verdict.prepared) {
        if (found_sets == few.size()) many.assign(few.begin(), few.end());
        if (found_sets < few.size()) few[found_sets] = set;
        else many.push_back(set);
        ++found_sets;
      }
      return false;
    }
    if (!std::holds_alternative<std::monostate>(verdict.step)) return false;
    if (!depth) depth = count_recipes(styles);
    const RecipeIndex index = *depth - position;
    if (content.is_lifecycle_member(index)) return false;
    verdict.step = RecipeStep{recipe, index};
    // An unprepared element still collects the older show-set rules.
    return verdict.prepared;
  };
  // Newest first, as `StyleChain::walk`; a list without element rules only
  // counts its recipes.
  bool stopped = false;
  for (const StyleChain* link = &styles; link != nullptr && !stopped; link = link->tail()) {
    const LinkRules rules = state.link_rules_of(link->head());
    if (!rules.for_elements) {
      r += rules.recipes;
      continue;
    }
    for (std::size_t i = link->head().size(); i-- > 0 && !stopped;) stopped = consider(link->head()[i]);
  }
  verdict.map = state.merge_sets(found_sets <= few.size() ? std::span(few.data(), found_sets)
                                                          : std::span(many.data(), many.size()));

  // The target in force takes a walk over the whole chain: only for an
  // element that some target has a built-in rule for.
  constexpr library::Target kTargets[] = {library::Target::Paged, library::Target::Html,
                                          library::Target::Bundle};
  const bool native = std::any_of(std::begin(kTargets), std::end(kTargets), [&](library::Target target) {
    return state.native_rules.get(target, content).has_value();
  });
  if (native && std::holds_alternative<std::monostate>(verdict.step)) {
    if (std::optional<NativeShowRule> rule =
            state.native_rules.get(library::current_target(styles), content)) {
      verdict.step = *rule;
    }
  }

  if (std::holds_alternative<std::monostate>(verdict.step) && verdict.map.empty()) {
    if (verdict.prepared) return std::nullopt;
    const bool wants_preparation =
        content.label() || content.location() ||
        has_capability(elem, library::ShowSet::kId) ||
        has_capability(elem, library::Locatable::kId) ||
        has_capability(elem, library::Tagged::kId) ||
        has_capability(elem, library::Synthesize::kId);
    if (!wants_preparation) return std::nullopt;
  }
  return verdict;
}

struct Tags {
  std::optional<Content> start;
  std::optional<Content> end;
};

// Applies the element's implicit set rules, synthesizes and materializes
// its fields.
DiagResult<void> prepare_fields(Engine& engine, Content& output, Styles& map, const StyleChain& styles) {
  const Element elem = output.elem();
  if (const auto* implicit = elem.capability<library::ShowSet>()) {
    // The user's show-set rules come after the built-in ones and win.
    map.apply(show_set(*implicit, output, styles));
  }
  const StyleChain chained = styles.chain(map);
  if (const auto* synthesis = elem.capability<library::Synthesize>()) {
    SELVO_CHECK(synthesize(*synthesis, output, engine, chained));
    // Synthesized fields were set in place and may nest deeper than the
    // fields the box was made with.
    for (const library::ElementField& field : elem.vtable().fields) field.raise_box_depth(output);
  }
  for (const library::ElementField& field : elem.vtable().fields) {
    if (field.reads_styles()) field.materialize(output, chained);
  }
  return {};
}

// Whether the prepared element differs from the one it was made from by its
// location alone: preparation left its fields (whose cached hash a change
// clears), label and marks as they were.
bool same_but_location(const Content& before, const Content& prepared) {
  const library::ElementHeader& from = before.header();
  const library::ElementHeader& now = prepared.header();
  const utils::Hash128 hash = now.hash.load();
  return hash != 0 && hash == from.hash.load() && now.label == from.label &&
         now.lifecycle == from.lifecycle;
}

// Whether preparation gives the element a location.
bool gets_location(const Content& content) {
  const Element elem = content.elem();
  return !content.location() &&
         (has_capability(elem, library::Locatable::kId) || content.label().has_value() ||
          has_capability(elem, library::Tagged::kId));
}

// The children of a grid or table whose field hashes one task makes.
constexpr std::size_t kChildHashesPerTask = 256;

// Makes the field hashes of a long grid's or table's children on the
// layout's threads where it lends them, so that the element's own hash,
// made next, reads them from their boxes.
template <class E>
void hash_children_ahead(const Engine& engine, const Content& content) {
  const auto* packed = content.to_packed<E>();
  const library::RoutineTable* routines = engine.routines;
  if (packed == nullptr || routines == nullptr || routines->for_each == nullptr) return;
  const auto& children = (*packed)->children;
  const std::size_t tasks = children.size() / kChildHashesPerTask;
  if (tasks < 2) return;
  routines->for_each(tasks, [&](std::size_t task) {
    const std::size_t end = task + 1 == tasks ? children.size() : (task + 1) * kChildHashesPerTask;
    for (std::size_t i = task * kChildHashesPerTask; i < end; ++i) (void)children[i].content.field_hash();
  });
}

// A table or grid with fewer children than this is prepared in the visit.
constexpr std::size_t kAheadGridChildren = 64;

template <class E>
std::size_t grid_children(const Content& content) {
  const auto* packed = content.to_packed<E>();
  return packed != nullptr ? (*packed)->children.size() : 0;
}

// The field hash of a long table or grid just prepared, taken while one
// box holds it: its start tag's copy and the element that goes on (a copy
// once the prepared bit is set) then both carry it, rather than each walk
// every child and cell again when the run around them is hashed.
void hash_prepared_grid(const Content& content) {
  if (std::max(grid_children<library::model::TableElem>(content),
               grid_children<library::layout::GridElem>(content)) >= kAheadGridChildren) {
    (void)content.field_hash();
  }
}

// A table or grid whose fields were prepared before the visit of its
// sequence: its verdict as found, the hash it is located by, and on success
// the element with its fields prepared (unlocated) under the show-set
// styles that preparation completed, with what preparation sent.
struct AheadFields {
  Verdict verdict;
  utils::Hash128 key = 0;
  Styles map;
  std::optional<Content> output;
  library::Sink sink;
};

// Locates the element, applies its implicit set rules, synthesizes and
// materializes its fields and makes its tags; sets the prepared bit. Fields
// prepared ahead for the same element are taken instead, with what their
// preparation sent.
DiagResult<Tags> prepare(State& state, Content& output, Styles& map, const StyleChain& styles,
                         AheadFields* ahead = nullptr) {
  const Element elem = output.elem();
  if (ahead == nullptr) {
    hash_children_ahead<library::model::TableElem>(*state.engine, output);
    hash_children_ahead<library::layout::GridElem>(*state.engine, output);
  }
  const utils::Hash128 key = utils::hash128(output);
  const bool taken = ahead != nullptr && ahead->output && ahead->key == key;
  if (taken) {
    // The prepared copy holds its box alone: locating it copies nothing.
    output = std::move(*ahead->output);
    map = std::move(ahead->map);
  }
  const bool introspectable = has_capability(elem, library::Locatable::kId) ||
                              output.label().has_value() || output.location().has_value();
  const bool tagged = has_capability(elem, library::Tagged::kId);
  // The element as it came, where something else holds it too: locating
  // it copies the box, and the start tag then takes this one with the
  // location beside it rather than keep the copy. A long listing's lines,
  // which its raw element holds, were held twice until the export ended,
  // and a located element's tag kept a copy of its own beside the prepared
  // one that goes on (a long lyric sheet's paragraphs, a copy each). Those
  // who read a tag's element with its location (queries, footnotes, the
  // export's logical parents) make a located copy of the few they read.
  std::optional<Content> shared;
  if (!output.location() && (introspectable || tagged)) {
    library::Location location = state.locator.next_location(*state.engine, key, output.span());
    if (output.ref_count() > 1) shared = output;
    output = std::move(output).located(location);
  }

  if (taken) {
    library::Sink& sent = ahead->sink;
    if (!sent.introspections().empty() || !sent.delayed().empty() || !sent.warnings().empty() ||
        !sent.values().empty()) {
      state.engine->sink.extend(std::move(sent));
    }
  } else {
    SELVO_CHECK(prepare_fields(*state.engine, output, map, styles));
    hash_prepared_grid(output);
  }

  Tags tags;
  if (std::optional<library::Location> location = output.location()) {
    const library::ElementTagFlags flags{introspectable, tagged};
    // The start tag's copy is taken before the prepared bit is set.
    const bool apart = shared && same_but_location(*shared, output);
    tags.start = library::tag_content(apart ? library::ElementTag::start(*shared, *location, flags)
                                            : library::ElementTag::start(output, flags));
    // Where the start takes the element as it came and the key is its hash,
    // the end holds it too.
    tags.end = library::tag_content(apart && !taken ? library::ElementTag::end(*location, std::move(*shared), flags)
                                                    : library::ElementTag::end(*location, key, flags));
  }
  output.insert_lifecycle(0);
  return tags;
}

// An error of a show rule goes into the sink and leaves empty content, so
// that one failing rule does not end the document.
Content delay(Engine& engine, DiagResult<Content> result) {
  if (result) return std::move(result).value();
  engine.sink.extend_delayed(std::move(result).error());
  return Content::empty();
}

Content apply_step(Engine& engine, const Step& step, Content output, const StyleChain& chained) {
  if (const auto* recipe = std::get_if<RecipeStep>(&step)) {
    // The guard travels with the content the recipe is given, so the same
    // recipe never transforms this element again.
    output.insert_lifecycle(recipe->index);
    const library::Context context{output.location(), &chained};
    return delay(engine, recipe->recipe->apply(engine, context, output));
  }
  const auto& rule = std::get<NativeShowRule>(step);
  auto timing = utils::TimingScope::create(output.elem().name(), output.span().number());
  DiagResult<Content> result = rule.apply(output, engine, chained);
  if (result && result->span().is_detached()) result->set_span(output.span());
  return delay(engine, std::move(result));
}

// ---- Show rules ahead ----

// A sequence with this many children whose show rule is a recipe applies
// their recipes ahead of the visit.
constexpr std::size_t kAheadRecipes = 16;

// A recipe applied to one child of a sequence before the sequence is
// visited: its verdict, the element as prepared for it (its hash and
// location) and the recipe's output, with what the recipe sent.
struct AheadRecipe {
  Verdict verdict;
  std::optional<library::Location> location;
  utils::Hash128 prepared = 0;
  std::optional<Content> output;
  library::Sink sink;
};

// The recipes of a sequence's children applied at once through the routine
// table's `for_each` (on the pool's threads where layout lends them), each
// with a sink of its own. A recipe's output depends on the element as
// prepared, its styles and the engine's tracked inputs, none of which the
// visit of the children before it changes, except for the location drawn
// from the locator: that is drawn ahead from a copy of the locator, and the
// visit takes an output only for an element prepared to the same hash and
// location, replaying its sink where the recipe would have run. Elements
// that realization turns into others first, that synthesize fields (which
// selectors look at, so that finding the verdict would run synthesis
// twice), and locations found through the introspector (measurement) are
// left to the visit.
std::vector<std::optional<AheadRecipe>> recipes_ahead(State& state, std::span<const Content> children,
                                                      const StyleChain& styles) {
  const library::RoutineTable* routines = state.engine->routines;
  if (children.size() < kAheadRecipes || routines == nullptr || routines->for_each == nullptr ||
      state.kind() == Kind::Math) {
    return {};
  }
  // Made when the first recipe is found: most long sequences have none.
  std::vector<std::optional<AheadRecipe>> ahead;
  std::vector<std::size_t> jobs;
  library::SplitLocator locator = state.locator;
  for (std::size_t i = 0; i < children.size(); ++i) {
    // Most long sequences are text and spaces without a recipe: those that
    // show few of them early are left to the visit.
    if (i >= kAheadRecipes && jobs.size() * 2 < i) return {};
    const Content& child = children[i];
    const Element elem = child.elem();
    if (child.is<TagElem>() || child.is<SymbolElem>() || elem.capability<library::MathMarker>() != nullptr ||
        has_capability(elem, library::Synthesize::kId)) {
      continue;
    }
    std::optional<Verdict> verdict = find_verdict(state, child, styles);
    if (!verdict || !std::holds_alternative<RecipeStep>(verdict->step)) continue;
    if (ahead.empty()) ahead.resize(children.size());
    AheadRecipe& entry = ahead[i].emplace();
    entry.location = child.location();
    if (!verdict->prepared && gets_location(child)) {
      const library::LocatorResolution resolution = locator.next_inner(utils::hash128(child)).resolve();
      const auto* hash = std::get_if<library::LocatorResolution::Hash>(&resolution.value);
      if (hash == nullptr) return {};
      entry.location = library::Location(hash->hash);
    }
    entry.verdict = std::move(*verdict);
    jobs.push_back(i);
  }
  if (jobs.size() < kAheadRecipes) return {};
  Engine& engine = *state.engine;
  routines->for_each(jobs.size(), [&](std::size_t j) {
    AheadRecipe& entry = *ahead[jobs[j]];
    Engine task{engine.routines, engine.world, engine.introspector, engine.traced,
                utils::TrackedMut<library::Sink>(entry.sink), library::Route::pass_through(engine.route.track())};
    Content output = children[jobs[j]];
    Styles map = entry.verdict.map;
    if (!entry.verdict.prepared) {
      if (entry.location && !output.location()) output = std::move(output).located(*entry.location);
      if (!prepare_fields(task, output, map, styles)) return;
      output.insert_lifecycle(0);
    }
    entry.prepared = utils::hash128(output);
    entry.output = apply_step(task, entry.verdict.step, std::move(output), styles.chain(map));
  });
  return ahead;
}

// ---- Tables and grids prepared ahead ----

// The fields of a sequence's long tables and grids prepared at once through
// the routine table's `for_each` (on the pool's threads where layout lends
// them), each with a sink of its own: a document of many long tables, as a
// large delimited file makes, resolves their cell grids side by side rather
// than one after another. Preparation depends on the element, its styles
// and the engine's tracked inputs, which the visit of the children before
// it leaves as they are; the grid's resolution does not look at the
// location, which the visit draws as before. A preparation that fails is
// left to the visit, which fails in its place and order.
//
// The entries come in the order of their children, each with its index: a
// long sequence with few tables keeps no entry for every other child.
std::vector<std::pair<std::size_t, AheadFields>> fields_ahead(State& state, std::span<const Content> children,
                                                              const StyleChain& styles) {
  const library::RoutineTable* routines = state.engine->routines;
  if (children.size() < 2 || routines == nullptr || routines->for_each == nullptr ||
      state.kind() == Kind::Math) {
    return {};
  }
  std::vector<std::pair<std::size_t, AheadFields>> ahead;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const Content& child = children[i];
    const std::size_t count = std::max(grid_children<library::model::TableElem>(child),
                                       grid_children<library::layout::GridElem>(child));
    if (count < kAheadGridChildren || child.is_lifecycle_member(0)) continue;
    std::optional<Verdict> verdict = find_verdict(state, child, styles);
    if (!verdict || verdict->prepared) continue;
    ahead.emplace_back(i, AheadFields{}).second.verdict = std::move(*verdict);
  }
  if (ahead.size() < 2) return {};
  Engine& engine = *state.engine;
  routines->for_each(ahead.size(), [&](std::size_t j) {
    AheadFields& entry = ahead[j].second;
    Engine task{engine.routines, engine.world, engine.introspector, engine.traced,
                utils::TrackedMut<library::Sink>(entry.sink), library::Route::pass_through(engine.route.track())};
    const Content& child = children[ahead[j].first];
    hash_children_ahead<library::model::TableElem>(task, child);
    hash_children_ahead<library::layout::GridElem>(task, child);
    entry.key = utils::hash128(child);
    Content output = child;
    Styles map = entry.verdict.map;
    if (!prepare_fields(task, output, map, styles)) return;
    hash_prepared_grid(output);
    entry.map = std::move(map);
    entry.output = std::move(output);
  });
  return ahead;
}

DiagResult<void> visit_styled(State& state, const Content& content, const Styles& local,
                              bool owned, const StyleChain& outer);

// A paragraph as stored once its visit has ended takes the element its
// start tag holds, where that is the same element but for the prepared bit:
// the bit kept its visit from preparing it again, and no grouping is left
// open that could visit it once more. Setting the bit copied the box the
// tag shares, and a long page run (a lyric sheet, a line a paragraph) held
// both copies of every paragraph to the end of its layout.
void share_with_start(State& state, const Content& stored, const Content& start) {
  if (!state.groupings.empty() || stored.ref_count() != 1) return;
  const library::ElementTag::Start* tag = library::fields_of<TagElem>(start).tag.as_start();
  if (tag == nullptr) return;
  Content held = tag->held();
  if (held.elem() != stored.elem() || !held.location() || held.location() != stored.location()) return;
  const library::ElementHeader& kept = held.header();
  const library::ElementHeader& now = stored.header();
  library::LifecycleBits prepared = kept.lifecycle;
  prepared.insert(0);
  if (now.label != kept.label || now.lifecycle != prepared || held.field_hash() != stored.field_hash()) return;
  // The arena holds its contents as they were stored and never moves them:
  // the slot the pairs point at takes the tag's handle in place.
  const_cast<Content&>(stored) = std::move(held);
}

DiagResult<bool> visit_show_rules(State& state, const Content& content, const StyleChain& styles,
                                  AheadRecipe* ahead = nullptr, AheadFields* fields = nullptr) {
  std::optional<Verdict> found = ahead != nullptr    ? std::optional<Verdict>(std::move(ahead->verdict))
                                 : fields != nullptr ? std::optional<Verdict>(std::move(fields->verdict))
                                                     : find_verdict(state, content, styles);
  if (!found) return false;
  Verdict& verdict = *found;

  Content output = content;
  Tags tags;
  if (!verdict.prepared) {
    SELVO_TRY(tags, prepare(state, output, verdict.map, styles, fields));
  }
  // Whether what is stored is the prepared element itself, which differs
  // from the one its start tag holds only by the prepared bit.
  bool as_prepared = !verdict.prepared && std::holds_alternative<std::monostate>(verdict.step);
  if (ahead != nullptr && ahead->output && output.location() == ahead->location &&
      utils::hash128(output) == ahead->prepared) {
    as_prepared = false;
    output = std::move(*ahead->output);
    if (!ahead->sink.introspections().empty() || !ahead->sink.delayed().empty() ||
        !ahead->sink.warnings().empty() || !ahead->sink.values().empty()) {
      state.engine->sink.extend(std::move(ahead->sink));
    }
  } else if (!std::holds_alternative<std::monostate>(verdict.step)) {
    output = apply_step(*state.engine, verdict.step, std::move(output), styles.chain(verdict.map));
  }
  const Content& stored = state.store(std::move(output));

  const Content* start = nullptr;
  if (tags.start) {
    start = &state.store(std::move(*tags.start));
    SELVO_CHECK(visit(state, *start, styles));
  }

  const bool outside = state.outside;
  if (!content.is<ContextElem>()) state.outside = false;
  Engine& engine = *state.engine;
  Engine nested{engine.routines,   engine.world, engine.introspector,
                engine.traced,     engine.sink,  library::Route::extend(engine.route.track())};
  if (library::HintedResult<void> depth = nested.route.track().check_show_depth(); !depth) {
    state.outside = outside;
    return utils::unexpected(library::error_at_span(content.span(), depth.error()));
  }
  state.engine = &nested;
  DiagResult<void> visited = visit_styled(state, stored, verdict.map, true, styles);
  state.engine = &engine;
  state.outside = outside;
  SELVO_CHECK(std::move(visited));
  if (as_prepared && start != nullptr && content.is<ParElem>()) share_with_start(state, stored, *start);

  if (tags.end) {
    SELVO_CHECK(visit(state, state.store(std::move(*tags.end)), styles));
  }
  return true;
}

// ---- Styled content ----

Span entry_span(const library::StyleEntry& entry) {
  if (const library::Property* property = entry.property()) return property->span;
  if (const Recipe* recipe = entry.recipe()) return recipe->span;
  return Span::detached();
}

const Content& shared_pagebreak(bool boundary) {
  static const Content* const kBreaks[2] = {
      new Content(Content::pack(PagebreakElem{.weak = true, .to = {}, .boundary = std::nullopt})),
      new Content(Content::pack(PagebreakElem{.weak = true, .to = {}, .boundary = true})),
  };
  return *kBreaks[boundary ? 1 : 0];
}

bool holds_document_format(const Styles& local) {
  static const std::uint8_t kFormat = *DocumentElem::elem().field_id("format");
  for (const library::StyleEntry& entry : local.entries()) {
    const library::Property* property = entry.property();
    if (property != nullptr && property->is(DocumentElem::elem(), kFormat)) return true;
  }
  return false;
}

// Checks where document and page set rules stand; answers whether the
// styled content needs page breaks around it.
DiagResult<bool> check_set_rules(State& state, const Styles& local, const StyleChain& outer) {
  bool page_break = false;
  for (const library::StyleEntry& entry : local.entries()) {
    const std::optional<Element> elem = concerned_element(entry);
    if (!elem) continue;
    const Span at = entry_span(entry);
    if (*elem == DocumentElem::elem()) {
      switch (state.kind()) {
        case Kind::Bundle: break;
        case Kind::Document:
          state.mode.info()->populate(local);
          if (holds_document_format(local)) {
            return fail(at, "setting the document format is only supported in the bundle target");
          }
          break;
        case Kind::Fragment:
        case Kind::Par:
        case Kind::Math:
          return fail(at, "document set rules are not allowed inside of containers");
      }
    } else if (*elem == TextElem::elem()) {
      if (state.kind() == Kind::Document) state.mode.info()->populate_locale(local);
    } else if (*elem == PageElem::elem()) {
      switch (state.kind()) {
        case Kind::Bundle: break;
        case Kind::Document:
          switch (library::current_target(outer)) {
            case Target::Paged:
              page_break = true;
              state.outside = true;
              break;
            case Target::Html:
              state.engine->sink.warn(
                  SourceDiagnostic::warning(at, "page set rule was ignored during HTML export"));
              break;
            case Target::Bundle: break;
          }
          break;
        case Kind::Fragment:
        case Kind::Par:
        case Kind::Math:
          return fail(at, "page configuration is not allowed inside of containers");
      }
    }
  }
  return page_break;
}

// The entries of `local` up to and including its last page property, so
// that the weak break before the content sees no later style.
const Styles& up_to_last_page_entry(State& state, const Styles& local) {
  std::span<const library::StyleEntry> entries = local.entries();
  std::size_t end = entries.size();
  while (end > 0 && concerned_element(entries[end - 1]) != PageElem::elem()) --end;
  Styles prefix;
  for (std::size_t i = 0; i < end; ++i) prefix.push(entries[i]);
  return state.arenas.store(std::move(prefix));
}

DiagResult<void> visit_styled(State& state, const Content& content, const Styles& local,
                              bool owned, const StyleChain& outer) {
  if (local.empty()) return visit(state, content, outer);

  SELVO_TRY(const bool page_break, check_set_rules(state, local, outer));

  const Styles* list = &local;
  if (state.outside) {
    list = &state.arenas.store(Styles(local).outside());
  } else if (owned) {
    list = &state.arenas.store(local);
  }
  const StyleChain& kept_outer = state.arenas.store(outer);

  if (page_break) {
    const Styles& before = up_to_last_page_entry(state, *list);
    SELVO_CHECK(visit(state, shared_pagebreak(false), kept_outer.chain(before)));
  }
  SELVO_CHECK(finish_interrupted(state, *list));
  SELVO_CHECK(visit(state, content, kept_outer.chain(*list)));
  SELVO_CHECK(finish_interrupted(state, *list));
  if (page_break) {
    SELVO_CHECK(visit(state, shared_pagebreak(true), kept_outer));
  }
  return {};
}

// ---- Filter rules ----

// Whether the element is dropped: spaces, paragraph breaks, and attach
// spacing that does not directly follow a paragraph.
bool filtered(State& state, const Content& content, const StyleChain& styles) {
  switch (state.kind()) {
    case Kind::Bundle:
    case Kind::Document:
    case Kind::Fragment: break;
    case Kind::Par:
    case Kind::Math: return false;
  }
  if (content.is<SpaceElem>()) return true;
  if (content.is<ParbreakElem>()) {
    state.may_attach = false;
    state.saw_parbreak = true;
    return true;
  }
  if (const auto* spacing = content.to_packed<VElem>()) {
    static const std::uint8_t kAttach =
        static_cast<std::uint8_t>(VElem::elem().vtable().fields.size());
    const bool attach = (*spacing)->attach || styles.get(VElem::elem(), kAttach, false);
    if (attach && !state.may_attach) return true;
  }
  state.may_attach = content.is<ParElem>();
  return false;
}

}  // namespace

namespace {

LinkRules summarize(std::span<const library::StyleEntry> list) {
  LinkRules rules{list.size(), 0, false};
  for (const library::StyleEntry& entry : list) {
    const Recipe* recipe = entry.recipe();
    if (recipe == nullptr) continue;
    ++rules.recipes;
    rules.for_elements = rules.for_elements || (recipe->selector && recipe->selector->as_regex() == nullptr);
  }
  return rules;
}

// Lists this short are summarized on the spot: reading them costs less than
// a lookup, and each match of a text rule brings a list of its own (the
// revocation its output is realized under), which would grow the table by
// one entry per match.
constexpr std::size_t kSummarizedOnTheSpot = 4;

}  // namespace

LinkRules State::link_rules_of(std::span<const library::StyleEntry> list) {
  if (list.size() <= kSummarizedOnTheSpot) return summarize(list);
  LinkRules& rules = link_rules[list.data()];
  if (rules.size != list.size()) rules = summarize(list);
  return rules;
}

Styles State::merge_sets(std::span<const Styles* const> sets) {
  if (sets.empty()) return Styles();
  if (sets.size() == 1) return *sets.front();
  MergedSets& last = last_merged;
  const bool same = sets.size() == last.count &&
                    std::equal(sets.begin(), sets.end(), last.sets.begin(),
                               [](const Styles* set, const Styles& held) { return set->shares_with(held); });
  if (same) return last.merged;
  Styles merged;
  for (const Styles* set : sets) merged.apply(*set);
  last.count = sets.size() <= last.sets.size() ? sets.size() : 0;
  for (std::size_t i = 0; i < last.sets.size(); ++i) last.sets[i] = i < last.count ? *sets[i] : Styles();
  last.merged = merged;
  return merged;
}

// ---- Visiting ---------------------------------------------------------------------------

DiagResult<void> visit(State& state, const Content& content, const StyleChain& styles) {
  if (content.is<TagElem>()) {
    state.sink.push_back({&content, styles});
    return {};
  }
  SELVO_TRY(bool handled, visit_kind_rules(state, content, styles));
  if (handled) return {};
  SELVO_TRY(handled, visit_show_rules(state, content, styles));
  if (handled) return {};
  if (const auto* sequence = content.to_packed<SequenceElem>()) {
    const auto& children = (*sequence)->children;
    std::vector<std::optional<AheadRecipe>> ahead = recipes_ahead(state, children, styles);
    std::vector<std::pair<std::size_t, AheadFields>> fields = fields_ahead(state, children, styles);
    std::size_t next_fields = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
      while (next_fields < fields.size() && fields[next_fields].first < i) ++next_fields;
      if (i < ahead.size() && ahead[i]) {
        SELVO_TRY(const bool shown, visit_show_rules(state, children[i], styles, &*ahead[i]));
        if (!shown) utils::fault("a recipe applied ahead without its show rule");
      } else if (next_fields < fields.size() && fields[next_fields].first == i) {
        AheadFields& entry = fields[next_fields++].second;
        SELVO_TRY(const bool shown, visit_show_rules(state, children[i], styles, nullptr, &entry));
        if (!shown) utils::fault("fields prepared ahead without a verdict");
      } else {
        SELVO_CHECK(visit(state, children[i], styles));
      }
    }
    return {};
  }
  if (const auto* styled = content.to_packed<StyledElem>()) {
    return visit_styled(state, (*styled)->child, (*styled)->styles, false, styles);
  }
  SELVO_TRY(handled, visit_grouping_rules(state, content, styles));
  if (handled) return {};
  if (filtered(state, content, styles)) return {};
  state.sink.push_back({&content, styles});
  return {};
}

namespace {

// A document's list of at least this many pairs gives back its unused room
// when it is handed over.
constexpr std::size_t kTrimmedPairs = 4096;

// The pairs as handed over. The list grew by doubling, and a long
// document's (a lyric sheet: three pairs a line) kept up to half of its
// room unused while every layout pass borrowed it; one copy of the pairs
// now, while little else is held, costs less than that room at the peak.
// The lists of fragments live only while their flow is laid out.
std::vector<Pair> handed_over(std::vector<Pair>& sink, Kind kind) {
  if (kind == Kind::Document && sink.size() >= kTrimmedPairs && sink.capacity() - sink.size() > sink.size() / 8) {
    sink.shrink_to_fit();
  }
  return std::move(sink);
}

}  // namespace

DiagResult<std::vector<Pair>> realize(RealizeMode mode, Engine& engine,
                                      library::SplitLocator& locator, Arenas& arenas,
                                      const Content& content, StyleChain styles,
                                      const NativeRuleMap& rules) {
  auto timing = utils::TimingScope::create("realize");
  State state{mode, &engine, locator, arenas, rules, {}, rules_of(mode.kind()), {}};
  state.outside = mode.kind() == Kind::Document;

  SELVO_CHECK(visit(state, content, styles));

  FinishBudget finishes(state);
  while (!state.groupings.empty()) {
    if (fully_inline(state)) {
      *mode.flow() = FragmentFlow::Inline;
      state.groupings.clear();
      collapse_spaces(state.sink, 0);
      return handed_over(state.sink, mode.kind());
    }
    if (finishes.exhausted()) return utils::unexpected(grouping_depth_error(Span::detached()));
    SELVO_CHECK(finish_innermost(state));
  }
  if (mode.kind() == Kind::Par || mode.kind() == Kind::Math) collapse_spaces(state.sink, 0);
  return handed_over(state.sink, mode.kind());
}

DiagResult<std::vector<Pair>> realize(RealizeMode mode, Engine& engine,
                                      library::SplitLocator& locator, Arenas& arenas,
                                      const Content& content, StyleChain styles) {
  // Held for the call: the rules belong to the library.
  const std::shared_ptr<const utils::LazyHash<library::Library>> library = engine.world.library();
  if (library && (*library)->rules) {
    return realize(mode, engine, locator, arenas, content, styles, *(*library)->rules);
  }
  static const NativeRuleMap* const kLibraryRules = new NativeRuleMap();
  return realize(mode, engine, locator, arenas, content, styles, *kLibraryRules);
}

}  // namespace selvo::realize
