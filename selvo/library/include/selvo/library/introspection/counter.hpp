#pragma once
// Counters: what a counter counts (its key), what it holds at a place (a
// state: numbers, outermost level first), how a state changes (an update),
// and how a counter is read. A counter never stores numbers: its value at a
// place is recomputed from the document by folding, in document order, the
// updates of every element that changes it.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/element_glue.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/introspection/introspection.hpp"
#include "selvo/library/introspection/selector.hpp"
#include "selvo/library/introspection/tag.hpp"
#include "selvo/library/model/numbering.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

struct Context;
struct Engine;
class StyleChain;

// ---- Keys ----------------------------------------------------------------------

class CounterKey final {
 public:
  struct Page {
    friend bool operator==(Page, Page) = default;
  };
  // In this order; the order is the variant index that hashing writes.
  using Variant = std::variant<Page, Selector, Str>;

  static CounterKey page() { return CounterKey(Page{}); }
  static CounterKey selector(Selector selector) { return CounterKey(std::move(selector)); }
  static CounterKey str(Str name) { return CounterKey(std::move(name)); }

  const Variant& variant() const { return value_; }
  bool is_page() const { return std::holds_alternative<Page>(value_); }
  const Selector* as_selector() const { return std::get_if<Selector>(&value_); }
  const Str* as_str() const { return std::get_if<Str>(&value_); }

  // The inner form of the counter's repr: "page", the selector's repr, or
  // the string as a literal.
  std::string repr() const;

  // A string, a label, an element function (the page element gives the
  // page key), a location or a selector; the cast error otherwise.
  static utils::Expected<CounterKey, HintedString> cast(const Value& value);

  friend bool operator==(const CounterKey&, const CounterKey&) = default;
  // The variant index as a word; then the selector, or the string's bytes
  // and 0xFF.
  friend void hash_into(utils::StableHasher& hasher, const CounterKey& key);

 private:
  explicit CounterKey(Variant value) : value_(std::move(value)) {}
  Variant value_;
};

// The key as a value (how update elements are matched by key): the page
// element's function, the selector, or the string.
Value field_value(const CounterKey& key);

// ---- States ----------------------------------------------------------------------

// The numbers of a counter at one place. Up to three levels live inside
// the value; deeper counters move to the heap.
class CounterState final {
 public:
  CounterState() = default;
  CounterState(std::initializer_list<std::uint64_t> numbers) { assign(numbers); }
  explicit CounterState(std::span<const std::uint64_t> numbers) { assign(numbers); }

  std::span<const std::uint64_t> numbers() const {
    return heap_.empty() ? std::span<const std::uint64_t>(inline_.data(), size_)
                         : std::span<const std::uint64_t>(heap_);
  }
  std::size_t size() const { return numbers().size(); }
  // The first number, 1 when there is none.
  std::uint64_t first() const { return size() == 0 ? 1 : numbers()[0]; }

  // Adds `by` at the level (counting from 1; saturating), filling missing
  // levels with 0 and dropping deeper ones. `level` must be positive.
  void step(std::uint64_t level, std::uint64_t by);

  // An array of integers (a number beyond the integers becomes a float).
  Value into_value() const;
  // An integer, or an array of non-negative integers.
  static utils::Expected<CounterState, HintedString> cast(const Value& value);

  friend bool operator==(const CounterState& a, const CounterState& b) {
    auto x = a.numbers();
    auto y = b.numbers();
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
  }
  // The count of numbers, then each number, as words.
  friend void hash_into(utils::StableHasher& hasher, const CounterState& state) {
    hash_into(hasher, state.numbers());
  }

 private:
  void assign(std::span<const std::uint64_t> numbers);

  static constexpr std::size_t kInline = 3;
  std::array<std::uint64_t, kInline> inline_{};
  std::uint8_t size_ = 0;
  // Used (and then holds every number) only beyond kInline numbers.
  std::vector<std::uint64_t> heap_;
};

// ---- Updates ----------------------------------------------------------------------

class CounterUpdate final {
 public:
  struct Step {
    std::uint64_t level;  // positive
    friend bool operator==(const Step&, const Step&) = default;
  };
  // In this order (the variant index of hashing).
  using Variant = std::variant<CounterState, Step, Func>;

  static CounterUpdate set(CounterState state) { return CounterUpdate(std::move(state)); }
  static CounterUpdate step(std::uint64_t level) { return CounterUpdate(Step{level}); }
  static CounterUpdate func(Func func) { return CounterUpdate(std::move(func)); }

  const Variant& variant() const { return value_; }

  // An integer or an array: a set; a function (or what casts to one): a
  // function update; the cast error otherwise.
  static utils::Expected<CounterUpdate, HintedString> cast(const Value& value);

  std::string debug() const;

  friend bool operator==(const CounterUpdate& a, const CounterUpdate& b);
  // The variant index as a word, then the state, the level, or the
  // function's hash and its span.
  friend void hash_into(utils::StableHasher& hasher, const CounterUpdate& update);

 private:
  explicit CounterUpdate(Variant value) : value_(std::move(value)) {}
  Variant value_;
};

// Applies an update to a state. A function update calls the function (with
// the numbers as integers and no context) through the engine; its errors
// pass on, and a result that is no state fails at the function's span; on
// any error the state is left as it was.
DiagResult<void> apply_update(CounterState& state, Engine& engine, const CounterUpdate& update);

// The update an element contributes to a counter whose selector matches it:
// an update element its own; an element without a counting rule steps at
// level 1.
std::optional<CounterUpdate> count_update(const Content& element);

// ---- Counters ----------------------------------------------------------------------

class Counter final {
 public:
  explicit Counter(CounterKey key) : key_(std::move(key)) {}

  const CounterKey& key() const { return key_; }

  // "counter(" and the key's inner form and ")".
  std::string repr() const { return "counter(" + key_.repr() + ")"; }

  // The selector of the elements that change the counter (the introspector
  // is asked, tracked, whether the location lies in a bundle document).
  Selector select(const utils::Tracked<Introspector>& introspector, Location location) const;

  // The states after each changing element, in document order, each with
  // the page it lies on; entry 0 is the initial state on page 1. Memoised
  // per key and selector over the engine's tracked inputs.
  struct Entry {
    CounterState state;
    std::uint64_t page;
    friend bool operator==(const Entry&, const Entry&) = default;
    friend void hash_into(utils::StableHasher& hasher, const Entry& entry) {
      utils::hash_fields(hasher, entry.state, entry.page);
    }
  };
  using Sequence = SharedVec<Entry>;
  static DiagResult<Sequence> state_sequence(const CounterKey& key, const Selector& selector,
                                             Engine& engine);

  // The content that changes the counter where it is placed.
  Content step(std::uint64_t level, Span span) const;
  Content update(CounterUpdate update, Span span) const;

  // What the numbering makes of the state at `at` (the context's location
  // when absent); with `both`, of the current and the final first numbers.
  // An auto numbering is the page's for the page counter, the counted
  // element's (or its kind's in the context's styles) for a counter of
  // headings, figures, equations or footnotes, else "1.1".
  DiagResult<Value> display(Engine& engine, const Context& context, std::optional<Location> at,
                            const Smart<Numbering>& numbering, bool both, Span span) const;
  // The state at the location written by the numbering (a function is
  // called in a context of the location and the styles), as content.
  DiagResult<Content> display_at(Engine& engine, Location location, const StyleChain& styles,
                                 const Numbering& numbering, Span span) const;

  friend bool operator==(const Counter&, const Counter&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Counter& counter) {
    hash_into(hasher, counter.key_);
  }

 private:
  CounterKey key_;
};

// The counter as a language value (a dynamic value of type counter), and
// back.
const TypeRecord& counter_type();
Value field_value(const Counter& counter);
std::optional<Counter> counter_from_value(const Value& value);

// The show rule of the counter display element (every target): the
// counter's display at the element's own location, as content.
DiagResult<Content> counter_display_rule(const Content& content, Engine& engine, const StyleChain& styles);

// ---- Reading a counter -----------------------------------------------------------------

std::string debug_field(const CounterKey& key);

// The fields of the counter kinds: the counter, a location (for the final
// state it serves only the page counter), the span of the call.
struct CounterQuestion {
  CounterQuestion(CounterKey key, Location location, Span span)
      : key(std::move(key)), location(location), span(span) {}
  CounterKey key;
  Location location;
  Span span;
  auto fields() const { return std::tie(key, location, span); }
};

// The state at a location.
SELVO_INTROSPECTION_KIND(CounterAtIntrospection, CounterQuestion, DiagResult<CounterState>);
// The state at the end of the document.
SELVO_INTROSPECTION_KIND(CounterFinalIntrospection, CounterQuestion, DiagResult<CounterState>);
// The first number at the location and the first number at the end.
SELVO_INTROSPECTION_KIND(CounterBothIntrospection, CounterQuestion, DiagResult<CounterState>);

// ---- The page counter of page finishing --------------------------------------------------

// Numbers pages while layout finishes them in order: for each page, visit
// its tags (applying page-counter updates found there), take `logical` as
// the page's number, then step.
class ManualPageCounter final {
 public:
  std::uint64_t physical() const { return physical_; }
  std::uint64_t logical() const { return logical_; }

  // Applies the page-counter updates among the page's tags, in order. An
  // error stops the walk; `logical` keeps the last successful update.
  DiagResult<void> visit(Engine& engine, std::span<const ElementTag> tags);
  void step();

 private:
  std::uint64_t physical_ = 1;
  std::uint64_t logical_ = 1;
};

}  // namespace selvo::library
