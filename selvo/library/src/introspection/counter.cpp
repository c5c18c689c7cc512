/*
 * Works out counter values by replaying updates in the order the introspector returns them. A
 * Counter's key gives a selector, state_sequence runs each matched element through count_update
 * and apply_update, and the result lists the state after each one, starting with the initial
 * state. state_at picks an entry by counting the matches before a location, and state_final takes
 * the last. Page counters also advance by the pages between entries. The introspection types wrap
 * these two reads, while ManualPageCounter follows page updates from tags without using the
 * sequence.
 */
#include "selvo/library/introspection/counter.hpp"

#include <algorithm>
#include <limits>

#include "selvo/library/elements/introspection/counter_update_elem.hpp"
#include "selvo/library/elements/layout/page_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/model/figure_elem.hpp"
#include "selvo/library/elements/model/footnote_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/par_line_marker.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/introspection/location_value.hpp"
#include "selvo/library/introspection/query.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

// ---- Keys ----------------------------------------------------------------------------

std::string CounterKey::repr() const {
  if (is_page()) return "page";
  if (const Selector* selector = as_selector()) return selector->repr();
  // Neither page nor selector leaves only the string case, so as_str is not null here.
  return string_literal(as_str()->view());
}

void hash_into(utils::StableHasher& hasher, const CounterKey& key) {
  // The variant index goes first so that keys of different sorts feed different input. A page key
  // adds nothing else.
  hasher.write_usize(key.value_.index());
  if (const Selector* selector = key.as_selector()) {
    hash_into(hasher, *selector);
  } else if (const Str* name = key.as_str()) {
    hash_into(hasher, *name);
  }
}

std::string debug_field(const CounterKey& key) { return key.repr(); }

utils::Expected<CounterKey, HintedString> CounterKey::cast(const Value& value) {
  if (value.is(Kind::Str)) return CounterKey::str(value.as_str());
  if (value.is(Kind::Symbol)) return CounterKey::str(Str(value.as_symbol().get()));
  if (value.is(Kind::Func) || value.is(Kind::Type)) {
    // A type stands for its constructor; the page element counts pages.
    SELVO_TRY(auto func, FromValue<Func>::cast(value));
    // Any other function leaves this block and is tried as a selector below, which is how an
    // element function becomes a selector key.
    if (func.element() == layout::PageElem::elem()) return CounterKey::page();
  }
  // Separates two failures: a value of the wrong kind gets an error listing what is accepted,
  // while a selector that cannot be used here gets the error of locatable_selector.
  if (!is_selector_like(value)) {
    return utils::unexpected((CastInfo::of(Kind::Str) + locatable_selector_info()).error(value));
  }
  SELVO_TRY(auto selector, locatable_selector(value));
  return CounterKey::selector(std::move(selector));
}

Value field_value(const CounterKey& key) {
  // Page is written as the page element's function, which CounterKey::cast turns back into the
  // page key.
  if (key.is_page()) return Value::from_func(Func::element(layout::PageElem::elem()));
  if (const Selector* selector = key.as_selector()) return selector_value(*selector);
  return Value::from_str(*key.as_str());
}

// ---- States ----------------------------------------------------------------------------

void CounterState::assign(std::span<const std::uint64_t> numbers) {
  // The span must not view this state's own heap_, which is emptied before the copy. step meets
  // this by working on a separate vector.
  heap_.clear();
  if (numbers.size() <= kInline) {
    std::copy(numbers.begin(), numbers.end(), inline_.begin());
    size_ = static_cast<std::uint8_t>(numbers.size());
  } else {
    heap_.assign(numbers.begin(), numbers.end());
    // The numbers are in heap_ now, so a size_ of 0 does not by itself mean an empty state. The
    // other branch leaves heap_ empty.
    size_ = 0;
  }
}

// Levels count from 1. The number at the level grows, missing ones before it become 0 and deeper
// ones are dropped: {2, 3, 4} stepped at level 2 by 1 gives {2, 4}, and {1} stepped at level 3
// gives {1, 0, 1}. A step by 0 still cuts the state to the level.
void CounterState::step(std::uint64_t level, std::uint64_t by) {
  // Level 0 would make the index level - 1 wrap around.
  if (level == 0) utils::fault("counter stepped at level 0");
  std::vector<std::uint64_t> numbers(this->numbers().begin(), this->numbers().end());
  if (numbers.size() < level) numbers.resize(level, 0);
  std::uint64_t& at = numbers[level - 1];
  // Compares before adding, so the sum saturates at the largest value and does not wrap.
  at = at > std::numeric_limits<std::uint64_t>::max() - by ? std::numeric_limits<std::uint64_t>::max()
                                                           : at + by;
  // The earlier resize only lengthens; this one removes the deeper levels, so that a new section
  // restarts its subsections.
  numbers.resize(level);
  assign(numbers);
}

Value CounterState::into_value() const {
  std::vector<Value> items;
  items.reserve(size());
  for (std::uint64_t number : numbers()) {
    // Numbers beyond the signed 64-bit range become floats, which may round them, because a cast
    // to int64 could not hold them.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      items.push_back(Value::from_float(static_cast<double>(number)));
    } else {
      items.push_back(Value::from_int(static_cast<std::int64_t>(number)));
    }
  }
  return Value::from_array(Array(std::move(items)));
}

utils::Expected<CounterState, HintedString> CounterState::cast(const Value& value) {
  if (value.is(Kind::Int)) {
    SELVO_TRY(auto number, FromValue<std::uint64_t>::cast(value));
    return CounterState{number};
  }
  if (value.is(Kind::Array)) {
    std::vector<std::uint64_t> numbers;
    // Each item must convert by itself, and the first failure ends the cast. An empty array gives
    // a state without numbers.
    for (const Value& item : value.as_array()) {
      SELVO_TRY(auto number, FromValue<std::uint64_t>::cast(item));
      numbers.push_back(number);
    }
    return CounterState(std::span<const std::uint64_t>(numbers));
  }
  return utils::unexpected((CastInfo::of(Kind::Int) + CastInfo::of(Kind::Array)).error(value));
}

// ---- Updates ----------------------------------------------------------------------------

utils::Expected<CounterUpdate, HintedString> CounterUpdate::cast(const Value& value) {
  // Integers and arrays become a fixed state at once. A function is only stored here; apply_update
  // calls it when the sequence is replayed and checks its result then.
  if (value.is(Kind::Int) || value.is(Kind::Array)) {
    SELVO_TRY(auto state, CounterState::cast(value));
    return CounterUpdate::set(std::move(state));
  }
  if (FromValue<Func>::castable(value)) {
    SELVO_TRY(auto func, FromValue<Func>::cast(value));
    return CounterUpdate::func(std::move(func));
  }
  return utils::unexpected(
      (CastInfo::of(Kind::Int) + CastInfo::of(Kind::Array) + CastInfo::of(Kind::Func)).error(value));
}

std::string CounterUpdate::debug() const {
  if (const auto* state = std::get_if<CounterState>(&value_)) {
    std::string out = "Set(";
    bool first = true;
    for (std::uint64_t number : state->numbers()) {
      out += (first ? "" : ", ") + std::to_string(number);
      first = false;
    }
    return out + ")";
  }
  if (const auto* step = std::get_if<Step>(&value_)) return "Step(" + std::to_string(step->level) + ")";
  return "Func(" + std::get<Func>(value_).repr() + ")";
}

bool operator==(const CounterUpdate& a, const CounterUpdate& b) { return a.value_ == b.value_; }

void hash_into(utils::StableHasher& hasher, const CounterUpdate& update) {
  hasher.write_usize(update.value_.index());
  if (const auto* state = std::get_if<CounterState>(&update.value_)) {
    hash_into(hasher, *state);
  } else if (const auto* step = std::get_if<CounterUpdate::Step>(&update.value_)) {
    hasher.write_usize(step->level);
  } else {
    const Func& func = std::get<Func>(update.value_);
    hash_into(hasher, func);
    // apply_update places a bad result's error at this span, so the same function written in two
    // places has to hash differently.
    hash_into(hasher, func.span());
  }
}

// Applies one update to the state in place. A set replaces all numbers, a step adds 1 at its
// level, and a function receives the current numbers as separate arguments and returns the new
// state. If the call or the cast of its result fails, the state keeps its old value.
DiagResult<void> apply_update(CounterState& state, Engine& engine, const CounterUpdate& update) {
  if (const auto* set = std::get_if<CounterState>(&update.variant())) {
    state = *set;
    return {};
  }
  if (const auto* step = std::get_if<CounterUpdate::Step>(&update.variant())) {
    state.step(step->level, 1);
    return {};
  }
  const Func& func = std::get<Func>(update.variant());
  std::vector<Value> numbers;
  for (std::uint64_t number : state.numbers()) numbers.push_back(field_value(number));
  // The context is empty, so the function is given neither a location nor styles.
  SELVO_TRY(Value result, func.call(engine, Context{}, numbers));
  auto cast = CounterState::cast(result);
  if (!cast) return utils::unexpected(error_at_span(func.span(), cast.error()));
  state = std::move(*cast);
  return {};
}

namespace {

// Whether a numbered element is numbered: its own numbering, else the
// field's default.
bool numbered(const Settable<std::optional<Numbering>>& own, bool by_default) {
  // A numbering explicitly set to none counts as set, so it turns numbering off even where the
  // default is on, as for figures.
  return own.is_set() ? own.get().has_value() : by_default;
}

// The heading's level from its own fields: the level when it is a number,
// else offset plus depth (0 and 1 when unset).
std::uint64_t heading_level(const model::HeadingElem& heading) {
  // A numeric level wins over offset and depth. Without one, an offset of 2 and an unset depth
  // give level 3.
  if (heading.level.is_set() && heading.level.get().custom()) return heading.level.get().custom()->get;
  const std::uint64_t offset = heading.offset.is_set() ? heading.offset.get() : 0;
  const std::uint64_t depth = heading.depth.is_set() ? heading.depth.get().get : 1;
  // Saturating: a level beyond every number is still a level.
  return offset > std::numeric_limits<std::uint64_t>::max() - depth
             ? std::numeric_limits<std::uint64_t>::max()
             : offset + depth;
}

}  // namespace

// Says what one element does to a counter that selects it; nullopt means it leaves the numbers
// alone. An explicit update element carries its own update, headings step at their level, and any
// element without a rule here steps level 1. Only the element's own fields are read, as no styles
// are passed in.
std::optional<CounterUpdate> count_update(const Content& element) {
  if (const auto* update = element.to_packed<introspection::CounterUpdateElem>()) {
    return (*update)->update;
  }
  if (element.is<model::ParLineMarker>()) return std::nullopt;
  // Headings, figures and block equations step only while numbered; the
  // defaults are none for headings and equations and "1" for figures.
  if (const auto* heading = element.to_packed<model::HeadingElem>()) {
    if (!numbered((*heading)->numbering, false)) return std::nullopt;
    return CounterUpdate::step(heading_level(**heading));
  }
  if (const auto* figure = element.to_packed<model::FigureElem>()) {
    if (!numbered((*figure)->numbering, true)) return std::nullopt;
    return CounterUpdate::step(1);
  }
  if (const auto* equation = element.to_packed<math::EquationElem>()) {
    // An unset block field counts as inline, so such an equation does not step.
    const bool block = (*equation)->block.is_set() && (*equation)->block.get();
    if (!block || !numbered((*equation)->numbering, false)) return std::nullopt;
    return CounterUpdate::step(1);
  }
  // A footnote that points to another one by label shares its number.
  if (const auto* footnote = element.to_packed<model::FootnoteElem>()) {
    if ((*footnote)->body.as_label()) return std::nullopt;
  }
  return CounterUpdate::step(1);
}

// ---- Counters ----------------------------------------------------------------------------

namespace {

Selector update_elements(const CounterKey& key) {
  // Field 0 holds the key. Filtering on it keeps the updates of other counters out of the query.
  return Selector::elem(introspection::CounterUpdateElem::elem(),
                        std::vector<FieldFilter>{FieldFilter{0, field_value(key)}});
}

}  // namespace

// A string key matches only its explicit updates. A selector key also matches the counted elements
// themselves. A page key is limited to the document that contains the location, if one is found,
// so that documents do not share page updates.
Selector Counter::select(const utils::Tracked<Introspector>& introspector, Location location) const {
  Selector base = update_elements(key_);
  if (const Selector* selector = key_.as_selector()) return Selector::or_({base, *selector});
  if (key_.is_page()) {
    if (std::optional<Location> document = tracked::lookup_location(introspector, location)) {
      return Selector::within(base, Selector::location(*document));
    }
  }
  return base;
}

namespace {

// Entry n holds the state after the first n matched elements, with the initial state as entry 0,
// so there is one more entry than matches. For page counters each entry also records its page,
// from which readers add the pages that follow.
DiagResult<Counter::Sequence> compute_sequence(const CounterKey& key, const Selector& selector,
                                               Engine& engine) {
  // Page counting begins on page 1, while other counters are at 0 until something steps them.
  CounterState state = key.is_page() ? CounterState{1} : CounterState{0};
  std::uint64_t page = 1;
  std::vector<Counter::Entry> entries{{state, page}};
  for (const Content& element : tracked::query(engine.introspector, selector)) {
    if (key.is_page()) {
      std::optional<Location> location = element.location();
      if (!location) utils::fault("queried element without a location");
      std::uint64_t now = tracked::page(engine.introspector, *location).value_or(1);
      // Pages passed since the last element are added before its update, so a set is not shifted
      // by them. With an update to 10 on page 4, the state first goes from 1 to 4 and then becomes
      // 10, stored with page 4. If the page number falls, only the remembered page changes.
      if (now != page) {
        if (now > page) state.step(1, now - page);
        page = now;
      }
    }
    if (std::optional<CounterUpdate> update = count_update(element)) {
      SELVO_CHECK(apply_update(state, engine, *update));
    }
    // Added even when the element caused no update, because state_at uses the count of matched
    // elements as its index.
    entries.push_back({state, page});
  }
  return Counter::Sequence(std::move(entries));
}

}  // namespace

// Memoizes compute_sequence, so that reading a counter at many locations need not replay its
// updates each time.
DiagResult<Counter::Sequence> Counter::state_sequence(const CounterKey& key, const Selector& selector,
                                                      Engine& engine) {
  using Cache = utils::MemoCache<DiagResult<Sequence>, Tracked<World>, Tracked<Introspector>,
                                 Tracked<TracedSpan>, TrackedMut<Sink>, Tracked<Route>>;
  // Allocated once and never destroyed, so no destructor runs on it at program exit.
  static auto& cache = *new Cache;
  const RoutineTable* routines = engine.routines;
  return cache.call(
      utils::memo_key(key, selector, reinterpret_cast<std::uintptr_t>(routines)),
      [&](Tracked<World> world, Tracked<Introspector> introspector, Tracked<TracedSpan> traced,
          TrackedMut<Sink> sink, Tracked<Route> route) {
        // The computation runs on an Engine rebuilt from the arguments the cache hands in, not on
        // the caller's, so that its reads go through those arguments.
        Engine inner{routines, world, introspector, traced, sink, Route::extend(route)};
        return compute_sequence(key, selector, inner);
      },
      engine.world, engine.introspector, engine.traced, engine.sink, engine.route.track());
}

Content Counter::step(std::uint64_t level, Span span) const {
  return update(CounterUpdate::step(level), span);
}

// Changes no state itself: it returns an element that takes effect where it is placed, once
// select's query finds it.
Content Counter::update(CounterUpdate update, Span span) const {
  return Content::pack(introspection::CounterUpdateElem{key_, std::move(update)}).spanned(span);
}

namespace {

// Carries a Counter inside a dynamic language value. field_value wraps a counter in it and
// counter_from_value recognises it by its dynamic type, so both must use this class.
class CounterBounds final : public Bounds {
 public:
  explicit CounterBounds(Counter counter) : counter_(std::move(counter)) {}

  const Counter& counter() const { return counter_; }

  const TypeRecord& type() const override { return counter_type(); }
  std::string repr() const override { return counter_.repr(); }
  std::string debug() const override { return "Counter(" + counter_.key().repr() + ")"; }
  void hash(utils::StableHasher& hasher) const override {
    // The fixed word sets a counter's hash input apart from that of other dynamic types.
    hash_into(hasher, std::string_view("counter"));
    hash_into(hasher, counter_);
  }
  bool equals(const Bounds& other) const override {
    const auto* same = dynamic_cast<const CounterBounds*>(&other);
    return same != nullptr && same->counter_ == counter_;
  }
  std::uint32_t nesting_depth() const override {
    // One level for the counter itself, on top of whatever its key nests.
    return 1 + library::nesting_depth(counter_.key().variant());
  }

 private:
  Counter counter_;
};

}  // namespace

const TypeRecord& counter_type() {
  static constexpr TypeRecord kCounter{"counter", "counter", "Counter"};
  return kCounter;
}

Value field_value(const Counter& counter) {
  return Value::from_dynamic(std::make_shared<const CounterBounds>(counter));
}

// Returns a copy of the counter. A value that is not dynamic and a dynamic value of another type
// both give nullopt.
std::optional<Counter> counter_from_value(const Value& value) {
  if (!value.is_dynamic()) return std::nullopt;
  const auto* held = dynamic_cast<const CounterBounds*>(&value.as_dynamic());
  if (held == nullptr) return std::nullopt;
  return held->counter();
}

// ---- Reading --------------------------------------------------------------------------------

namespace {

// The state at the location, page adjustment included.
DiagResult<CounterState> state_at(const CounterKey& key, Location location, Engine& engine) {
  Counter counter(key);
  // The same selector must serve the sequence and the count below; otherwise the index would refer
  // to a different list of elements.
  Selector selector = counter.select(engine.introspector, location);
  SELVO_TRY(Counter::Sequence sequence, Counter::state_sequence(key, selector, engine));
  std::uint64_t index = tracked::query_count_before(engine.introspector, selector, location);
  // At most all matches lie before the location, and the sequence has one entry more than that, so
  // a larger index means the two queries disagree.
  if (index >= sequence.size()) utils::fault("counter update count beyond its sequence");
  const Counter::Entry& entry = (sequence)[index];
  CounterState state = entry.state;
  if (key.is_page()) {
    std::uint64_t page = tracked::page(engine.introspector, location).value_or(1);
    // Adds the pages since the entry. A state of 10 stored on page 4 reads 12 on page 6. The step
    // also runs with 0, which cuts a page state to its first number.
    state.step(1, page > entry.page ? page - entry.page : 0);
  }
  return state;
}

DiagResult<CounterState> state_final(const CounterKey& key, Location location, Engine& engine) {
  Counter counter(key);
  // The location does not limit which updates count. It selects the document for a page counter
  // and is passed on to the page count below.
  Selector selector = counter.select(engine.introspector, location);
  SELVO_TRY(Counter::Sequence sequence, Counter::state_sequence(key, selector, engine));
  // The sequence starts with the initial state, so back() is valid even when nothing matched.
  const Counter::Entry& last = sequence.back();
  CounterState state = last.state;
  if (key.is_page()) {
    std::uint64_t pages = tracked::page_count(engine.introspector, location).value_or(1);
    // Adds the pages after the last update: a state of 10 stored on page 4 of 9 ends at 15.
    state.step(1, pages > last.page ? pages - last.page : 0);
  }
  return state;
}

std::string numbers_text(const CounterState& state) {
  std::string out;
  for (std::uint64_t number : state.numbers()) {
    if (!out.empty()) out += ", ";
    out += std::to_string(number);
  }
  return out;
}

// Builds the warning shared by the three introspections, with the value seen in each of six
// observations as a hint. The caller must supply at least six.
SourceDiagnostic diagnose_counter(Span span, const CounterKey& key,
                                  const Observations<DiagResult<CounterState>>& observed) {
  std::string what = key.is_page() ? "the page counter" : "`" + Counter(key).repr() + "`";
  SourceDiagnostic warning = SourceDiagnostic::warning(span, "value of " + what + " did not converge");
  std::array<std::string, 6> values;
  for (std::size_t i = 0; i < 6; ++i) {
    const auto& output = observed[i].output;
    // An observation that failed has no numbers to show, so a fixed word takes its place.
    values[i] = output.has_value() ? numbers_text(output.value()) : "(errored)";
  }
  warning.hints.push_back(values_hint("values", values));
  return warning;
}

}  // namespace

CounterAtIntrospection::Output CounterAtIntrospection::introspect(Engine& engine) const {
  return state_at(key, location, engine);
}

SourceDiagnostic CounterAtIntrospection::diagnose(const Observations<Output>& observed) const {
  return diagnose_counter(span, key, observed);
}

CounterFinalIntrospection::Output CounterFinalIntrospection::introspect(Engine& engine) const {
  return state_final(key, location, engine);
}

SourceDiagnostic CounterFinalIntrospection::diagnose(const Observations<Output>& observed) const {
  return diagnose_counter(span, key, observed);
}

CounterBothIntrospection::Output CounterBothIntrospection::introspect(Engine& engine) const {
  SELVO_TRY(CounterState at, state_at(key, location, engine));
  SELVO_TRY(CounterState final_state, state_final(key, location, engine));
  // Only the first number of each state is used: {3, 2} here and {12} at the end give {3, 12}, the
  // current value followed by the total.
  return CounterState{at.first(), final_state.first()};
}

SourceDiagnostic CounterBothIntrospection::diagnose(const Observations<Output>& observed) const {
  return diagnose_counter(span, key, observed);
}

// ---- The page counter ----------------------------------------------------------------------

DiagResult<void> ManualPageCounter::visit(Engine& engine, std::span<const ElementTag> tags) {
  // Tags are handled in order, so a later page update builds on the result of an earlier one.
  // Other tags, including end tags, and updates of other counters are skipped.
  for (const ElementTag& tag : tags) {
    const ElementTag::Start* start = tag.as_start();
    if (start == nullptr || !start->is<introspection::CounterUpdateElem>()) continue;
    const Content element = start->held();
    const auto* update = element.to_packed<introspection::CounterUpdateElem>();
    if (update == nullptr || !(*update)->key.is_page()) continue;
    // The update sees a state with the logical number alone, and only the first number of its
    // result is kept: a set to {5, 2} leaves 5. After an error, logical_ stays as the last
    // successful update left it.
    CounterState state{logical_};
    SELVO_CHECK(apply_update(state, engine, (*update)->update));
    logical_ = state.first();
  }
  return {};
}

// Moves on by one page. Only visit changes logical_ separately, so the two can differ: after an
// update to 1 on physical page 4, the next step gives 5 and 2.
void ManualPageCounter::step() {
  if (physical_ != std::numeric_limits<std::uint64_t>::max()) ++physical_;
  ++logical_;
}

}  // namespace selvo::library
