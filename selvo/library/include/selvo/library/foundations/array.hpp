#pragma once
// Arrays of the language (type `array`): the constructor and `range`,
// repetition and concatenation, and the methods (access and mutation by the
// index rule, search, joining and zipping, iteration and folding, sorting and
// deduplication). The storage is the shared copy-on-write vector behind
// `Array`; operations that take an array by value move its items out when
// nobody else holds them.
//
// Operations that know no location fail with a message; the native methods
// (array_natives.cpp) place it at the call's arguments. Operations that call
// document functions return the calls' diagnostics unchanged.

#include <cstdint>
#include <optional>
#include <string>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/value.hpp"

namespace selvo::library {

struct Context;
struct Engine;
struct NativeTypeData;

// The constructor's argument: an array, or the bytes or the components of a
// version as integers.
struct ToArray {
  Array array;
};

SELVO_DECLARE_FROM_VALUE(Array);
SELVO_DECLARE_FROM_VALUE(ToArray);

namespace array {

// ---- The type ----------------------------------------------------------------------

Array construct(ToArray value);
// `range` after its wrapper took `inclusive` and the non-zero `step`: reads
// `start` and `end` from the positional arguments left in `args`.
DiagResult<Array> range(Args& args, bool inclusive, std::int64_t step);
// The items n times; "cannot repeat this array {} times" when the length
// does not fit.
MessageResult<Array> repeat(const Array& array, std::uint64_t n);
// Appends the items of `rhs`, moved when nobody else holds them.
void add_assign(Array& lhs, Array rhs);
Array add(Array lhs, Array rhs);
std::string repr(const Array& array);
// The two-item array of a pair.
Value pair_into_value(Value first, Value second);

// ---- Access, mutation and search -----------------------------------------------------

// A copy of the first or last item, `fallback` for the empty array, else
// "array is empty".
MessageResult<Value> first(const Array& array, std::optional<Value> fallback);
MessageResult<Value> last(const Array& array, std::optional<Value> fallback);
MessageResult<Value> at(const Array& array, std::int64_t index, std::optional<Value> fallback);
// The item in place for assignments (storage made unique first).
MessageResult<Value*> at_mut(Array& array, std::int64_t index);
// The first or last item in place, for assignments to `first()` and
// `last()`; "array is empty" for the empty array.
MessageResult<Value*> first_mut(Array& array);
MessageResult<Value*> last_mut(Array& array);
MessageResult<void> insert(Array& array, std::int64_t index, Value value);
MessageResult<Value> remove(Array& array, std::int64_t index, std::optional<Value> fallback);
MessageResult<Value> pop(Array& array);
MessageResult<Array> slice(const Array& array, std::int64_t start, std::optional<std::int64_t> end,
                           std::optional<std::int64_t> count);
bool contains(const Array& array, const Value& value);
// The first item for which `searcher` answers true; a non-boolean answer is
// the cast error at the searcher's span.
DiagResult<std::optional<Value>> find(Engine& engine, const Context& context, const Array& array,
                                      const Func& searcher);
DiagResult<std::optional<std::size_t>> position(Engine& engine, const Context& context,
                                                const Array& array, const Func& searcher);
// The pieces between the items equal to `at`.
Array split(const Array& array, const Value& at);

// ---- Joining, zipping and conversion ---------------------------------------------------

// Joins the items with the language's joining. A given `last` (none counts
// as given) stands before the final item instead of the separator.
MessageResult<Value> join(Array array, std::optional<Value> separator, std::optional<Value> last,
                          std::optional<Value> fallback);
// Zips with the arrays among the positional arguments left in `args`.
DiagResult<Array> zip(Array array, Args& args, bool exact);
MessageResult<Dict> to_dict(Array array);

// ---- Iteration, folding and transformation ---------------------------------------------

DiagResult<Array> map(Engine& engine, const Context& context, Array array, const Func& mapper);
DiagResult<Array> filter(Engine& engine, const Context& context, Array array, const Func& test);
DiagResult<bool> any(Engine& engine, const Context& context, Array array, const Func& test);
DiagResult<bool> all(Engine& engine, const Context& context, Array array, const Func& test);
DiagResult<Value> fold(Engine& engine, const Context& context, Array array, Value init,
                       const Func& folder);
DiagResult<Value> reduce(Engine& engine, const Context& context, Array array, const Func& reducer);
HintedResult<Value> sum(Array array, std::optional<Value> fallback);
HintedResult<Value> product(Array array, std::optional<Value> fallback);
MessageResult<Array> enumerate(Array array, std::int64_t start);
Array flatten(Array array);
Array rev(Array array);
Array intersperse(Array array, const Value& separator);
// `size` is at least 1.
Array chunks(const Array& array, std::uint64_t size, bool exact);
// "windows of {size} items over {n} items are too many items for arrays"
// when they would hold more than kMaxArrayLength items in all.
MessageResult<Array> windows(const Array& array, std::uint64_t size);

// ---- Sorting and deduplication -----------------------------------------------------------

// Sorts stably by value, by `key`, or by the comparison `by`; an answer of
// `by` that is inconsistent never breaks the sort. Only the first failure
// met is reported, after the sort has run; `span` places the sort's own
// messages.
DiagResult<Array> sorted(Engine& engine, const Context& context, Array array,
                         const std::optional<Func>& key, const std::optional<Func>& by, Span span);
DiagResult<Array> dedup(Engine& engine, const Context& context, Array array,
                        const std::optional<Func>& key);

}  // namespace array

// The type record's native part: the constructor `array` and the methods.
extern const NativeTypeData kArrayType;
// `range`, also bound in the global scope.
extern const NativeFuncData kArrayRange;

}  // namespace selvo::library
