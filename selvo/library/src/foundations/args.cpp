/*
 * Holds the arguments of a call and hands them out to the function that receives them. `ArgList`
 * stores the items in one block that several lists can share, so changes go through `make_mut`.
 * Receivers take positional and named items out of `Args` step by step, and `finish` then reports
 * the first one left over. The casts at the end convert values to argument keys, argument lists,
 * functions, elements and dictionaries.
 */
#include "selvo/library/foundations/args.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/types.hpp"
#include "selvo/library/foundations/value_bridge.hpp"
#include "selvo/library/math/natives.hpp"
#include "selvo/utils/fault.hpp"
#include "repr_writer.hpp"

namespace selvo::library {

DiagList cast_error(Span span, const HintedString& failure) {
  return error_at_span(span, failure);
}

std::string Arg::repr() const {
  std::string text = library::repr(value.v);
  if (!name) return text;
  return name->str() + ": " + text;
}

// The list itself counts as one level: no arguments give 1, and a deepest value of depth 3 gives
// 4.
std::uint32_t nesting_depth(const Args& args) {
  std::uint32_t deepest = 0;
  for (const Arg& arg : args.items) deepest = std::max(deepest, arg.value.v.depth());
  return deepest + 1;
}

// ---- Item list ------------------------------------------------------------------

ArgList::ArgList(std::vector<Arg> items) {
  if (items.empty()) return;
  reserve(items.size());
  for (Arg& item : items) push_back(std::move(item));
}

// Moves the list to a new block; `capacity` must be at least the current size. Items are moved out
// only if no other list shares the old block, otherwise they are copied so that the other owners
// keep theirs.
void ArgList::regrow(std::size_t capacity) {
  const std::size_t count = size();
  auto* block = static_cast<Block*>(::operator new(sizeof(Block) + capacity * sizeof(Arg)));
  new (block) Block{{1}, 0, capacity};
  auto* target = reinterpret_cast<Arg*>(reinterpret_cast<char*>(block) + sizeof(Block));
  const bool alone = is_unique();
  try {
    // `block->size` grows only after an item has been constructed, so if a copy throws, `destroy`
    // ends exactly the items that exist.
    for (Arg* source = items(); block->size < count; ++source, ++block->size) {
      if (alone) {
        new (target + block->size) Arg(std::move(*source));
      } else {
        new (target + block->size) Arg(*source);
      }
    }
  } catch (...) {
    destroy(block, nullptr);
    throw;
  }
  // The old block is given up last, because the loop reads its items until then.
  release();
  block_ = block;
}

void ArgList::erase(Arg* first, Arg* last) {
  // Also covers the empty list, which has no block to read a size from.
  if (first == last) return;
  Arg* end = items() + block_->size;
  // Closes the gap by moving the tail forward, then destroys the leftover slots at the end.
  // Erasing items 1 and 2 of five moves items 3 and 4 to places 1 and 2 and leaves a size of 3.
  Arg* kept_end = std::move(last, end, first);
  std::destroy(kept_end, end);
  block_->size -= static_cast<std::size_t>(end - kept_end);
  // An empty list owns no storage.
  if (block_->size == 0) release();
}

// Appends first, so that `push_back` deals with growth, then rotates the new item into place: x at
// index 1 of a, b, c goes from a, b, c, x to a, x, b, c. The index may equal the old size but not
// exceed it.
void ArgList::insert(std::size_t index, Arg item) {
  push_back(std::move(item));
  Arg* end = items() + block_->size;
  std::rotate(items() + index, end - 1, end);
}

// The header's size decides how many items are destroyed, so it must match the number constructed
// at any time.
void ArgList::destroy(void* block, const void* /*context*/) noexcept {
  auto* header = static_cast<Block*>(block);
  auto* first = reinterpret_cast<Arg*>(static_cast<char*>(block) + sizeof(Block));
  std::destroy(first, first + header->size);
  header->~Block();
  ::operator delete(block);
}

// ---- Argument list --------------------------------------------------------------

Args Args::from_values(Span span, std::span<const Value> values) {
  Args args(span);
  args.items.reserve(values.size());
  for (const Value& value : values) args.items.push_back(Arg{span, std::nullopt, {value, span}});
  return args;
}

// The index must be in range; it is not checked here.
Arg Args::remove_at(std::size_t index) {
  ArgList::Mut list = items.make_mut();
  Arg arg = std::move(list[index]);
  list.erase(list.begin() + index);
  return arg;
}

namespace detail {

// The index returned counts all items, named ones included, so it can be used directly on the
// list. A null `test` accepts any positional argument.
std::optional<std::size_t> find_positional(const Args& args, bool (*test)(const Value&)) {
  for (std::size_t i = 0; i < args.items.size(); ++i) {
    const Arg& arg = args.items[i];
    if (!arg.name && (test == nullptr || test(arg.value.v))) return i;
  }
  return std::nullopt;
}

bool has_name(const Arg& arg, std::string_view name) {
  return arg.name && arg.name->view() == name;
}

}  // namespace detail

std::optional<Spanned<Value>> Args::eat_value() {
  auto index = detail::find_positional(*this, nullptr);
  if (!index) return std::nullopt;
  // The value moves out of the list directly, not through a whole item:
  // every call of a native takes its arguments this way.
  ArgList::Mut list = items.make_mut();
  std::optional<Spanned<Value>> value(std::move(list[*index].value));
  list.erase(list.begin() + *index);
  return value;
}

// Takes the first `n` positional arguments and leaves everything else in order. From `1, a: 2, 3,
// 4` with `n` = 2 it takes 1 and 3 and keeps `a: 2, 4`. If there are too few, the error is
// returned after those found have already left the list.
DiagResult<std::vector<Arg>> Args::consume(std::size_t n) {
  std::vector<Arg> taken;
  taken.reserve(std::min(n, items.size()));
  if (n != 0 && !items.empty()) {
    // One pass that closes the gaps, rather than one erase per argument.
    ArgList::Mut list = items.make_mut();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!list[i].name && taken.size() < n) {
        taken.push_back(std::move(list[i]));
        continue;
      }
      // Skips the move while no gap has opened, as the item would be moved onto itself.
      if (kept != i) list[kept] = std::move(list[i]);
      ++kept;
    }
    list.erase(list.begin() + kept, list.end());
  }
  if (taken.size() < n) {
    return utils::unexpected(DiagList{SourceDiagnostic::error(span, std::string_view("not enough arguments"))});
  }
  return taken;
}

void Args::insert(std::size_t index, Span value_span, Value value) {
  // An index equal to the size is allowed and appends.
  if (index > items.size()) utils::fault("argument inserted past the end of the list");
  items.insert(index, Arg{span, std::nullopt, {std::move(value), value_span}});
}

// Leaves this list empty but still with its span, so later errors about missing arguments can be
// placed.
Args Args::take() {
  Args taken(span);
  std::swap(taken.items, items);
  return taken;
}

DiagResult<void> Args::finish() && {
  // Meant to be called once everything expected has been taken; whatever remains is unexpected,
  // and only the first such item is reported.
  if (items.empty()) return {};
  const Arg& first = items[0];
  SharedString message = first.name ? SharedString("unexpected argument: " + first.name->str())
                                    : SharedString("unexpected argument");
  return utils::unexpected(DiagList{SourceDiagnostic::error(first.span, std::move(message))});
}

DiagList PositionalArgs::surplus() const {
  // Reads the item at `next_` unchecked, so at least one argument must still be left.
  return DiagList{SourceDiagnostic::error(items_[next_].span, SharedString("unexpected argument"))};
}

// Only the arguments not yet consumed are passed on. `next_` ends at the size, so nothing remains
// to be taken here afterwards.
Args PositionalArgs::into_args() && {
  ArgList list;
  list.reserve(items_.size() - next_);
  for (; next_ < items_.size(); ++next_) {
    PositionalArg& item = items_[next_];
    list.push_back(Arg{item.span, std::nullopt, std::move(item.value)});
  }
  return Args(span, std::move(list));
}

SourceDiagnostic PositionalArgs::missing_argument(std::string_view name) const {
  return SourceDiagnostic::error(span, "missing argument: " + std::string(name));
}

SourceDiagnostic Args::missing_argument(std::string_view name) const {
  // If the caller wrote the positional argument with its name, the error points at that item and
  // suggests dropping the name, instead of calling it missing.
  for (const Arg& arg : items) {
    if (!detail::has_name(arg, name)) continue;
    std::string quoted(name);
    return SourceDiagnostic::error(arg.span, "the argument `" + quoted + "` is positional")
        .with_hint("try removing `" + quoted + ":`");
  }
  return SourceDiagnostic::error(span, "missing argument: " + std::string(name));
}

MessageResult<Value> Args::field(std::string_view name) const {
  // Searches from the back, so with `a: 1, a: 2` the field `a` is 2.
  for (std::size_t i = items.size(); i-- > 0;) {
    if (detail::has_name(items[i], name)) return items[i].value.v;
  }
  return utils::unexpected(SharedString("no named argument " + string_literal(name)));
}

Array Args::to_pos() const {
  std::vector<Value> values;
  for (const Arg& arg : items) {
    if (!arg.name) values.push_back(arg.value.v);
  }
  return Array(std::move(values));
}

Dict Args::to_named() const {
  Dict dict;
  for (const Arg& arg : items) {
    if (arg.name) dict.insert(*arg.name, arg.value.v);
  }
  return dict;
}

std::string Args::repr() const { return repr_writer::whole(*this, repr_writer::write_args); }

// Positional arguments are compared in order and named ones by name, so `1, a: 2` equals `a: 2,
// 1`. Spans play no part.
bool operator==(const Args& a, const Args& b) {
  Array left_pos = a.to_pos();
  Array right_pos = b.to_pos();
  if (left_pos.size() != right_pos.size()) return false;
  for (std::size_t i = 0; i < left_pos.size(); ++i) {
    if (!ops::equal(left_pos[i], right_pos[i])) return false;
  }
  Dict left_named = a.to_named();
  Dict right_named = b.to_named();
  if (left_named.size() != right_named.size()) return false;
  for (const auto& [name, value] : left_named) {
    const Value* other = right_named.find(name);
    if (other == nullptr || !ops::equal(value, *other)) return false;
  }
  return true;
}

Args operator+(Args a, Args b) {
  ArgList joined;
  joined.reserve(a.size() + b.size());
  // Keeps every positional argument of `a` but drops a named one that `b` gives again. `1, x: 2`
  // joined with `x: 3, 4` gives `1, x: 3, 4`.
  for (const Arg& arg : a.items) {
    bool replaced = arg.name && std::any_of(b.items.begin(), b.items.end(), [&](const Arg& other) {
                      return other.name && *other.name == *arg.name;
                    });
    if (!replaced) joined.push_back(arg);
  }
  if (!b.items.empty()) {
    for (Arg& arg : b.items.make_mut()) joined.push_back(std::move(arg));
  }
  return Args(Span::detached(), std::move(joined));
}

// Spans enter the hash although `==` ignores them, so lists that compare equal can still hash
// differently.
void hash_into(utils::StableHasher& hasher, const Args& args) {
  hasher.write_usize(args.span.raw());
  hasher.write_usize(args.items.size());
  for (const Arg& arg : args.items) {
    hasher.write_usize(arg.span.raw());
    hash_into(hasher, arg.name);
    hash_into(hasher, arg.value.v);
    hasher.write_usize(arg.value.span.raw());
  }
}

// ---- Casts --------------------------------------------------------------------------

CastInfo FromValue<ArgumentKey>::info() { return CastInfo::of(Kind::Int) + CastInfo::of(Kind::Str); }

utils::Expected<ArgumentKey, HintedString> FromValue<ArgumentKey>::cast(const Value& value) {
  if (value.is(Kind::Int)) return ArgumentKey{value.as_int()};
  // Symbols are accepted as names through the string cast; if that fails, the general error below
  // is used.
  if (value.is(Kind::Str) || value.is(Kind::Symbol)) {
    auto name = FromValue<Str>::cast(value);
    if (name.has_value()) return ArgumentKey{std::move(name).value()};
  }
  return utils::unexpected(info().error(value));
}

bool FromValue<ArgumentKey>::castable(const Value& value) {
  return value.is(Kind::Int) || value.is(Kind::Str) || value.is(Kind::Symbol);
}

CastInfo FromValue<Args>::info() { return CastInfo::of(Kind::Args); }
bool FromValue<Args>::castable(const Value& value) { return is_args(value); }

utils::Expected<Args, HintedString> FromValue<Args>::cast(const Value& value) {
  if (const Args* args = value_as_args(value)) return *args;
  return utils::unexpected(info().error(value));
}

CastInfo FromValue<Func>::info() { return CastInfo::of(Kind::Func); }
// A quick test by kind only. The cast can still fail, for example for a type without a
// constructor.
bool FromValue<Func>::castable(const Value& value) {
  return is_func(value) || value.is(Kind::Type) || value.is(Kind::Symbol);
}

utils::Expected<Func, HintedString> FromValue<Func>::cast(const Value& value) {
  if (const Func* func = value_as_func(value)) return *func;
  if (value.is(Kind::Symbol)) {
    // A symbol turns into a function only if one of the two math lookups serves it; otherwise
    // their error is passed on without hints.
    auto func = value.as_symbol().func<Func>(&math::get_accent_func, &math::get_lr_wrapper_func);
    if (!func.has_value()) return utils::unexpected(HintedString{func.error().str(), {}});
    return std::move(func).value();
  }
  if (value.is(Kind::Type)) {
    // Calls such as `str(i)` take this way on every evaluation.
    if (const NativeFuncData* constructor = constructor_of(value.as_type())) return Func(*constructor);
    // Reached only when the type has no constructor, so this call serves just to obtain the error
    // text.
    return utils::unexpected(HintedString{type_constructor(value.as_type()).error().str(), {}});
  }
  return utils::unexpected(info().error(value));
}

CastInfo FromValue<Element>::info() { return FromValue<Func>::info(); }

bool FromValue<Element>::castable(const Value& value) { return FromValue<Func>::castable(value); }

utils::Expected<Element, HintedString> FromValue<Element>::cast(const Value& value) {
  SELVO_TRY(auto func, FromValue<Func>::cast(value));
  // Any value that casts to a function gets this far, but only a function that belongs to an
  // element passes.
  if (std::optional<Element> element = func.element()) return *element;
  return utils::unexpected(HintedString{"expected element", {}});
}

CastInfo FromValue<Dict>::info() { return CastInfo::of(Kind::Dict); }

utils::Expected<Dict, HintedString> FromValue<Dict>::cast(const Value& value) {
  if (value.is(Kind::Dict)) return value.as_dict();
  return utils::unexpected(info().error(value));
}

SharedString no_positional_argument(std::int64_t index) {
  return SharedString("no positional argument at index " + std::to_string(index) +
                      " and no default value was specified");
}

SharedString no_named_argument(std::string_view name) {
  return SharedString("no named argument " + string_literal(name) +
                      " and no default value was specified");
}

}  // namespace selvo::library
