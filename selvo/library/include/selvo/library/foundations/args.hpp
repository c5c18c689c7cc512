#pragma once
// Argument lists: the positional and named arguments of one call in the
// order they were written, each with its spans. A native function takes its
// parameters out of the list one by one (expect, eat, find, named, all, or
// `take` with a parameter declaration); whatever is left is reported by
// `finish`. The list is also a value of the language (type `arguments`).
//
// The typed extractions are thin templates over one cast per target type
// (`FromValue<T>`: `info()` and `cast()`, plus an optional kind test
// `castable()` for `find`); the scanning and the errors are shared code.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/utils/drop.hpp"
#include "selvo/utils/expected.hpp"

namespace selvo::library {

// One argument.
struct Arg {
  // The whole argument, for a named one its name, the colon and the value.
  Span span;
  std::optional<Str> name;
  // Casts report their errors at the value's span.
  Spanned<Value> value;

  // "name: repr" or the value's representation.
  std::string repr() const;
};

// The items of an argument list. One counted block holds the count, the room
// and the items themselves, so that building a list of known length costs a
// single allocation (every call of a native builds one). Copies share the
// block; a change to a shared block copies it first. The empty list
// allocates nothing.
class ArgList final {
 public:
  // Changing access to the items, taken by `make_mut` on a list this holder
  // alone has. Valid until the list is changed otherwise.
  class Mut final {
   public:
    Arg* begin() const { return list_->items(); }
    Arg* end() const { return list_->items() + list_->size(); }
    std::size_t size() const { return list_->size(); }
    bool empty() const { return list_->empty(); }
    Arg& operator[](std::size_t index) const { return list_->items()[index]; }
    // Removes the items in [first, last), closing the gap; a list left
    // empty lets its block go.
    void erase(Arg* first, Arg* last) const { list_->erase(first, last); }
    void erase(Arg* at) const { list_->erase(at, at + 1); }
    void clear() const { list_->clear(); }

   private:
    friend class ArgList;
    explicit Mut(ArgList& list) : list_(&list) {}
    ArgList* list_;
  };

  ArgList() = default;
  explicit ArgList(std::vector<Arg> items);
  ArgList(const ArgList& other) noexcept : block_(other.block_) {
    if (block_ != nullptr) block_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  ArgList(ArgList&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  ArgList& operator=(const ArgList& other) noexcept {
    ArgList(other).swap(*this);
    return *this;
  }
  ArgList& operator=(ArgList&& other) noexcept {
    ArgList(std::move(other)).swap(*this);
    return *this;
  }
  ~ArgList() { release(); }

  std::size_t size() const { return block_ != nullptr ? block_->size : 0; }
  bool empty() const { return size() == 0; }
  const Arg& operator[](std::size_t index) const { return items()[index]; }
  const Arg* begin() const { return items(); }
  const Arg* end() const { return items() + size(); }

  // The items for changing in place; copies them first if they are shared.
  Mut make_mut() {
    if (block_ != nullptr && !is_unique()) regrow(block_->capacity);
    return Mut(*this);
  }
  // Room for `capacity` items without a further allocation, in a block this
  // holder alone has; no room at all is no block.
  void reserve(std::size_t capacity) {
    if (capacity == 0) return;
    if (block_ == nullptr || block_->capacity < capacity || !is_unique()) {
      regrow(std::max(capacity, size()));
    }
  }
  // Room for `more` items beyond the present ones, growing the block at
  // least twofold when it must grow, so that a run of such calls (one per
  // spread argument) copies each item a bounded number of times.
  void reserve_more(std::size_t more) {
    const std::size_t needed = size() + more;
    if (block_ != nullptr && block_->capacity >= needed && is_unique()) return;
    reserve(std::max(needed, 2 * size()));
  }
  void push_back(Arg item) {
    if (block_ == nullptr || block_->size == block_->capacity || !is_unique()) {
      regrow(std::max<std::size_t>(kFirstCapacity, 2 * size()));
    }
    new (items() + block_->size) Arg(std::move(item));
    ++block_->size;
  }
  // Inserts at `index`, which may be at most size().
  void insert(std::size_t index, Arg item);
  void clear() noexcept { release(); }
  void swap(ArgList& other) noexcept { std::swap(block_, other.block_); }

  // Whether this holder alone has the (non-empty) block.
  bool is_unique() const {
    return block_ != nullptr && block_->refs.load(std::memory_order_acquire) == 1;
  }
  // Whether both share one block (identity, not equality).
  bool shares_with(const ArgList& other) const { return block_ == other.block_; }

 private:
  // The items follow the header in the same allocation.
  struct Block {
    std::atomic<std::size_t> refs;
    std::size_t size;
    std::size_t capacity;
  };
  static_assert(sizeof(Block) % alignof(Arg) == 0, "the items follow the header unpadded");
  static constexpr std::size_t kFirstCapacity = 4;

  Arg* items() const {
    return block_ != nullptr ? reinterpret_cast<Arg*>(reinterpret_cast<char*>(block_) + sizeof(Block))
                             : nullptr;
  }
  // Moves (alone) or copies (shared) the items into a new block of the
  // given room, at least size().
  void regrow(std::size_t capacity);
  void erase(Arg* first, Arg* last);
  void release() noexcept {
    Block* block = std::exchange(block_, nullptr);
    if (block == nullptr || block->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Items may hold values nested as deep as a loop made them; a list
    // emptied by its natives holds none and is freed at once.
    if (block->size == 0) {
      destroy(block, nullptr);
    } else {
      utils::drop_later(&destroy, block);
    }
  }
  static void destroy(void* block, const void* context) noexcept;

  Block* block_ = nullptr;
};

// The error list for a failed cast of the value at `span`.
DiagList cast_error(Span span, const HintedString& failure);

// The typed extractions of positional arguments, written once for each
// source of arguments (`Args`, `PositionalArgs`) over its own `eat_value`,
// `missing_argument` and `all_spanned`.
template <class Source>
class TakesPositional {
 public:
  // Removes the first positional argument and casts it; none when there is
  // no positional argument.
  template <class T>
  DiagResult<std::optional<T>> eat();
  // `eat`, or the missing-argument error for `name` when there is nothing.
  template <class T>
  DiagResult<T> expect(std::string_view name);
  // The same, keeping the span of the argument's value.
  template <class T>
  DiagResult<Spanned<T>> expect_spanned(std::string_view name);
  // Every remaining positional argument, cast; the errors of all of them
  // come back together.
  template <class T>
  DiagResult<std::vector<T>> all();

 private:
  Source& self() { return static_cast<Source&>(*this); }
};

class Args final : public TakesPositional<Args> {
 public:
  Args() = default;
  explicit Args(Span span) : span(span) {}
  Args(Span span, std::vector<Arg> items) : span(span), items(std::move(items)) {}
  Args(Span span, ArgList items) : span(span), items(std::move(items)) {}

  // One positional argument per value, each spanned at `span` (argument and
  // value alike).
  static Args from_values(Span span, std::span<const Value> values);

  // The span of the whole list; for a list built by the engine, the called
  // function's span.
  Span span = Span::detached();
  // Shared by copies of the list and copied before a change.
  ArgList items;

  std::size_t size() const { return items.size(); }
  bool empty() const { return items.empty(); }

  // ---- Typed extraction (and eat, expect, expect_spanned, all) ---------------

  // Removes the first positional argument whose kind T can take, and casts it.
  template <class T>
  DiagResult<std::optional<T>> find();
  // Removes every argument named `name`, casting each; the last one wins and
  // the first failing cast ends the search.
  template <class T>
  DiagResult<std::optional<T>> named(std::string_view name);

  // The same, keeping the value's span beside the cast value; all_spanned
  // removes every positional argument and casts each, all failures
  // together.
  template <class T>
  DiagResult<std::optional<Spanned<T>>> named_spanned(std::string_view name);
  template <class T>
  DiagResult<std::vector<Spanned<T>>> all_spanned();
  // The same, each value as Item (Spanned<T> or T alone): what `all` and
  // `all_spanned` share.
  template <class T, class Item>
  DiagResult<std::vector<Item>> cast_rest();
  // Removes every positional argument, handing each value to `take` in
  // order; the named arguments stay in the list, in their order.
  template <class Take>
  void take_positional(Take&& take);

  // ---- Untyped operations ----------------------------------------------------

  // The first positional argument, removed; none when there is none.
  std::optional<Spanned<Value>> eat_value();
  // The first n positional arguments in order, named ones left in place;
  // "not enough arguments" at the list's span when there are fewer.
  DiagResult<std::vector<Arg>> consume(std::size_t n);
  // Inserts a positional argument; its span is the list's, its value's
  // span the given one. The index may be at most size().
  void insert(std::size_t index, Span value_span, Value value);
  // Moves all items into a new list with the same span, leaving this one
  // empty (with its span).
  Args take();
  // Success for an empty list; otherwise the error for the first argument
  // left: "unexpected argument: name" or "unexpected argument".
  DiagResult<void> finish() &&;
  // The error for a required positional parameter that was not given.
  SourceDiagnostic missing_argument(std::string_view name) const;

  // Field access on an arguments value: the last named argument `name`.
  MessageResult<Value> field(std::string_view name) const;
  // The positional values in order.
  Array to_pos() const;
  // The named values; a repeated name keeps its first position and takes
  // its last value.
  Dict to_named() const;

  // "arguments(1, key: 3)".
  std::string repr() const;
  // Positional values pairwise, named ones as dictionaries; no spans.
  friend bool operator==(const Args& a, const Args& b);
  // The left items without the names the right list also names, then the
  // right items; the span is detached.
  friend Args operator+(Args a, Args b);
  friend void hash_into(utils::StableHasher& hasher, const Args& args);

 private:
  // Removes item `index`, copying shared storage first.
  Arg remove_at(std::size_t index);
};

// ---- Casts used by the extraction ----------------------------------------------

namespace detail {

// The kind test of `find` and of the wrappers: the target's own `castable`.
// Every target taken through them declares one; a target that judges every
// value itself (a colour space, a citation style source) answers yes to all,
// so that its cast makes its own message.
template <class T>
bool castable(const Value& value) {
  if constexpr (requires { FromValue<T>::castable(value); }) {
    return FromValue<T>::castable(value);
  } else {
    static_assert(sizeof(T) == 0, "the cast of T needs a kind test (`castable`)");
    return false;
  }
}

template <class T>
DiagResult<T> cast_at(Spanned<Value>&& value) {
  // Any value, and an array or dictionary taken as itself, moves out of the
  // value it came in, which the caller drops, so that taking it changes no
  // count.
  if constexpr (std::is_same_v<T, Value>) {
    return std::move(value.v);
  } else if constexpr (std::is_same_v<T, Array>) {
    if (value.v.is(Kind::Array)) return std::move(value.v.as_array_mut());
  } else if constexpr (std::is_same_v<T, Dict>) {
    if (value.v.is(Kind::Dict)) return std::move(value.v.as_dict_mut());
  }
  auto cast = FromValue<T>::cast(value.v);
  if (!cast.has_value()) return utils::unexpected(cast_error(value.span, cast.error()));
  return std::move(cast).value();
}

// The positional values of a call cast one by one, as `all_spanned` (Item
// Spanned<T>) or `all` (Item T) gives them: every value, or the errors of
// all that failed together.
template <class T, class Item = Spanned<T>>
class CastAll final {
 public:
  // Room for the values, when their count is known.
  void reserve(std::size_t count) { values_.reserve(count); }
  void add(Spanned<Value>&& value) {
    const Span span = value.span;
    auto cast = cast_at<T>(std::move(value));
    if (cast.has_value()) {
      if constexpr (std::is_same_v<Item, T>) {
        values_.push_back(std::move(cast).value());
      } else {
        values_.push_back(Spanned<T>{std::move(cast).value(), span});
      }
    } else {
      for (const SourceDiagnostic& error : cast.error()) errors_.push_back(error);
    }
  }
  DiagResult<std::vector<Item>> finish() && {
    if (!errors_.empty()) return utils::unexpected(DiagList(std::move(errors_)));
    return std::move(values_);
  }

 private:
  std::vector<Item> values_;
  std::vector<SourceDiagnostic> errors_;
};

// The position of the first positional item passing `test` (or any when
// null), scanning without copying.
std::optional<std::size_t> find_positional(const Args& args, bool (*test)(const Value&));
// Whether an item is named exactly `name`.
bool has_name(const Arg& arg, std::string_view name);

}  // namespace detail

// Any value, uncast.
template <>
struct FromValue<Value> {
  static CastInfo info() { return CastInfo::any(); }
  static bool castable(const Value&) { return true; }
  static utils::Expected<Value, HintedString> cast(const Value& value) { return value; }
};

template <class Source>
template <class T>
DiagResult<std::optional<T>> TakesPositional<Source>::eat() {
  auto value = self().eat_value();
  if (!value) return std::optional<T>();
  SELVO_TRY(auto cast, detail::cast_at<T>(std::move(*value)));
  return std::optional<T>(std::move(cast));
}

template <class Source>
template <class T>
DiagResult<T> TakesPositional<Source>::expect(std::string_view name) {
  auto value = self().eat_value();
  if (!value) return utils::unexpected(DiagList{self().missing_argument(name)});
  return detail::cast_at<T>(std::move(*value));
}

template <class Source>
template <class T>
DiagResult<Spanned<T>> TakesPositional<Source>::expect_spanned(std::string_view name) {
  auto value = self().eat_value();
  if (!value) return utils::unexpected(DiagList{self().missing_argument(name)});
  Span span = value->span;
  SELVO_TRY(auto cast, detail::cast_at<T>(std::move(*value)));
  return Spanned<T>{std::move(cast), span};
}

template <class Source>
template <class T>
DiagResult<std::vector<T>> TakesPositional<Source>::all() {
  return self().template cast_rest<T, T>();
}

template <class T>
DiagResult<std::optional<T>> Args::find() {
  auto index = detail::find_positional(*this, &detail::castable<T>);
  if (!index) return std::optional<T>();
  SELVO_TRY(auto cast, detail::cast_at<T>(std::move(remove_at(*index).value)));
  return std::optional<T>(std::move(cast));
}

template <class T>
DiagResult<std::optional<Spanned<T>>> Args::named_spanned(std::string_view name) {
  std::optional<Spanned<T>> found;
  std::size_t i = 0;
  while (i < items.size()) {
    if (!detail::has_name(items[i], name)) {
      ++i;
      continue;
    }
    // The next item moves into position i.
    Spanned<Value> value = std::move(remove_at(i).value);
    Span span = value.span;
    SELVO_TRY(auto cast, detail::cast_at<T>(std::move(value)));
    found = Spanned<T>{std::move(cast), span};
  }
  return found;
}

template <class T>
DiagResult<std::optional<T>> Args::named(std::string_view name) {
  SELVO_TRY(auto found, named_spanned<T>(name));
  if (!found) return std::optional<T>();
  return std::optional<T>(std::move(found->v));
}

template <class T>
DiagResult<std::vector<Spanned<T>>> Args::all_spanned() {
  return cast_rest<T, Spanned<T>>();
}

template <class T, class Item>
DiagResult<std::vector<Item>> Args::cast_rest() {
  detail::CastAll<T, Item> cast;
  if (items.empty()) return std::move(cast).finish();
  // Named items stay, so this is at most the room the values need.
  cast.reserve(items.size());
  take_positional([&cast](Spanned<Value> value) { cast.add(std::move(value)); });
  return std::move(cast).finish();
}

template <class Take>
void Args::take_positional(Take&& take) {
  if (items.empty()) return;
  ArgList::Mut list = items.make_mut();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].name) {
      if (kept != i) list[kept] = std::move(list[i]);
      ++kept;
      continue;
    }
    take(std::move(list[i].value));
  }
  list.erase(list.begin() + kept, list.end());
}


// ---- Positional values alone ---------------------------------------------------------

// One argument of a call written with positional values alone.
struct PositionalArg {
  // The span of the whole argument, where a surplus one is reported.
  Span span;
  Spanned<Value> value;
};

// The arguments of a call that gives positional values alone, as most calls
// do: taken in order like an argument list's, with the same casts, errors
// and spans, without building one. A native function's glue takes its
// parameters from either (see native.hpp); named parameters find nothing.
class PositionalArgs final : public TakesPositional<PositionalArgs> {
 public:
  PositionalArgs(Span span, std::span<PositionalArg> items) : span(span), items_(items) {}

  // The span of the call's arguments, as Args::span.
  Span span;

  // The next value where it lies, to be moved out of; null when all were
  // taken.
  Spanned<Value>* eat_value() {
    if (next_ == items_.size()) return nullptr;
    return &items_[next_++].value;
  }

  template <class T>
  DiagResult<std::optional<T>> named(std::string_view /*name*/) {
    return std::optional<T>();
  }
  // The rest of the values, cast; the errors of all of them come back
  // together, as from Args::all_spanned.
  template <class T>
  DiagResult<std::vector<Spanned<T>>> all_spanned() {
    return cast_rest<T, Spanned<T>>();
  }
  // The same, each value as Item (Spanned<T> or T alone).
  template <class T, class Item>
  DiagResult<std::vector<Item>> cast_rest() {
    detail::CastAll<T, Item> cast;
    cast.reserve(items_.size() - next_);
    for (; next_ < items_.size(); ++next_) cast.add(std::move(items_[next_].value));
    return std::move(cast).finish();
  }

  // Fails with the first value not taken, as Args::finish.
  DiagResult<void> finish() {
    if (next_ == items_.size()) return {};
    return utils::unexpected(surplus());
  }
  // The values not taken yet, as an argument list.
  Args into_args() &&;
  // As Args::missing_argument for a list without named arguments.
  SourceDiagnostic missing_argument(std::string_view name) const;

 private:
  // The error of the first value not taken.
  DiagList surplus() const;

  std::span<PositionalArg> items_;
  std::size_t next_ = 0;
};

// ---- Wrappers ------------------------------------------------------------------------

// T or none. None is decided before T is asked, so a T that would also take
// none never sees it.
template <class T>
struct FromValue<std::optional<T>> {
  static CastInfo info() { return FromValue<T>::info() + CastInfo::of(Kind::None); }
  static bool castable(const Value& value) { return value.is_none() || detail::castable<T>(value); }
  static utils::Expected<std::optional<T>, HintedString> cast(const Value& value) {
    if (value.is_none()) return std::optional<T>();
    if (!detail::castable<T>(value)) return utils::unexpected(info().error(value));
    SELVO_TRY(auto inner, FromValue<T>::cast(value));
    return std::optional<T>(std::move(inner));
  }
};

// An array whose items are cast one by one; the first failing item ends the
// cast with its failure (reported at the array's span by the caller).
template <class T>
struct FromValue<std::vector<T>> {
  static CastInfo info() { return CastInfo::of(Kind::Array); }
  static bool castable(const Value& value) { return value.is(Kind::Array); }
  static utils::Expected<std::vector<T>, HintedString> cast(const Value& value) {
    if (!value.is(Kind::Array)) return utils::unexpected(info().error(value));
    std::vector<T> items;
    items.reserve(value.as_array().size());
    for (const Value& item : value.as_array()) {
      SELVO_TRY(auto cast, FromValue<T>::cast(item));
      items.push_back(std::move(cast));
    }
    return items;
  }
};

// ---- Argument keys ---------------------------------------------------------------

// How `arguments.at` addresses an argument: a position among the positional
// arguments, or a name.
struct ArgumentKey {
  std::variant<std::int64_t, Str> key;
};

template <>
struct FromValue<ArgumentKey> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<ArgumentKey, HintedString> cast(const Value& value);
};

template <>
struct FromValue<Args> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<Args, HintedString> cast(const Value& value);
};

// A function, or a type as its constructor.
template <>
struct FromValue<Func> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<Func, HintedString> cast(const Value& value);
};

// The element kind that a function (or a symbol or type standing for one)
// constructs; "expected element" for a function of no element.
template <>
struct FromValue<Element> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<Element, HintedString> cast(const Value& value);
};

template <>
struct FromValue<Dict> {
  static CastInfo info();
  static bool castable(const Value& value) { return value.is(Kind::Dict); }
  static utils::Expected<Dict, HintedString> cast(const Value& value);
};

// The failure texts of `arguments.at`.
SharedString no_positional_argument(std::int64_t index);
SharedString no_named_argument(std::string_view name);

}  // namespace selvo::library
