// The native functions of the type `array`: the constructor, `range` and the
// method table, bound in the order of the `array` scope.

#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/library/foundations/types.hpp"

namespace selvo::library {
namespace {

constexpr std::string_view kSource = "foundations/array.cpp";

CastInfo returns_bool() { return CastInfo::of(Kind::Bool); }
CastInfo returns_any_or_none() { return CastInfo::any() + CastInfo::of(Kind::None); }
CastInfo returns_int_or_none() { return CastInfo::of(Kind::Int) + CastInfo::of(Kind::None); }

// A message of the method becomes an error at the call's arguments.
template <class T, class E>
DiagResult<Value> placed(const Args& args, utils::Expected<T, E> result) {
  if (!result.has_value()) return utils::unexpected(error_at_span(args.span, result.error()));
  if constexpr (std::is_same_v<T, Array>) {
    return Value::from_array(std::move(result).value());
  } else if constexpr (std::is_same_v<T, Dict>) {
    return Value::from_dict(std::move(result).value());
  } else if constexpr (std::is_void_v<T>) {
    return Value();
  } else {
    return std::move(result).value();
  }
}

Value zero_default() { return Value::from_int(0); }
Value false_default() { return Value::from_bool(false); }
Value one_default() { return Value::from_int(1); }

constexpr Positional<Array> kSelf{"self", ""};
constexpr const ParamDecl* kSelfOnly[] = {&kSelf.decl};

// ---- The type ----------------------------------------------------------------------

constexpr Positional<ToArray> kValue{"value", "The value that should be converted to an array."};
constexpr const ParamDecl* kConstructParams[] = {&kValue.decl};

DiagResult<Value> construct(Engine&, const Context&, Args& args) {
  SELVO_TRY(ToArray value, take(args, kValue));
  SELVO_CHECK(finish_call(args));
  return Value::from_array(array::construct(std::move(value)));
}

constexpr OptionalPositional<std::int64_t> kRangeStart{"start", "The start of the range (inclusive).",
                                                       &zero_default};
constexpr Positional<std::int64_t> kRangeEnd{"end", "The end of the range."};
constexpr NamedOr<bool> kRangeInclusive{
    "inclusive",
    "Whether `end` is inclusive.\n\n"
    "```example\n"
    "#range(5, inclusive: true) \\\n"
    "#range(2, 5, inclusive: true) \\\n"
    "#range(20, step: 4, inclusive: true) \\\n"
    "#range(21, step: 4, inclusive: true)\n"
    "```",
    &false_default};
constexpr NamedOr<std::int64_t> kRangeStep{"step", "The distance between the generated numbers.",
                                           &one_default};
constexpr const ParamDecl* kRangeParams[] = {&kRangeStart.decl, &kRangeEnd.decl, &kRangeInclusive.decl,
                                             &kRangeStep.decl};

DiagResult<Value> range(Engine&, const Context&, Args& args) {
  SELVO_TRY(bool inclusive, take(args, kRangeInclusive));
  SELVO_TRY(std::optional<NonZeroI64> step, args.named<NonZeroI64>(kRangeStep.decl.name));
  SELVO_TRY(Array items, array::range(args, inclusive, step ? step->get : 1));
  // What is left is rejected by the call's own check.
  return Value::from_array(std::move(items));
}

// ---- Access, mutation and search -----------------------------------------------------

DiagResult<Value> len(Engine&, const Context&, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_CHECK(finish_call(args));
  return size_into_value(self.size());
}

constexpr Named<Value> kEdgeDefault{"default", "A default value to return if the array is empty."};
constexpr const ParamDecl* kEdgeParams[] = {&kSelf.decl, &kEdgeDefault.decl};

template <MessageResult<Value> (*Edge)(const Array&, std::optional<Value>)>
DiagResult<Value> edge(Engine&, const Context&, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(std::optional<Value> fallback, take(args, kEdgeDefault));
  SELVO_CHECK(finish_call(args));
  return placed(args, Edge(self, std::move(fallback)));
}

constexpr Positional<std::int64_t> kAtIndex{
    "index",
    "The index at which to retrieve the item. If negative, indexes from\nthe back."};
constexpr Named<Value> kIndexDefault{"default", "A default value to return if the index is out of bounds."};
constexpr const ParamDecl* kAtParams[] = {&kSelf.decl, &kAtIndex.decl, &kIndexDefault.decl};

DiagResult<Value> at(Engine&, const Context&, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(std::int64_t index, take(args, kAtIndex));
  SELVO_TRY(std::optional<Value> fallback, take(args, kIndexDefault));
  SELVO_CHECK(finish_call(args));
  return placed(args, array::at(self, index, std::move(fallback)));
}

constexpr Positional<Value> kPushValue{"value", "The value to insert at the end of the array."};
constexpr const ParamDecl* kPushParams[] = {&kSelf.decl, &kPushValue.decl};

// The mutating methods work on the wrapper's own copy; only their result
// remains (the evaluator applies them to stored arrays itself).
DiagResult<Value> push(Engine&, const Context&, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(Value value, take(args, kPushValue));
  SELVO_CHECK(finish_call(args));
  self.push_back(std::move(value));
  return Value();
}

DiagResult<Value> pop(Engine&, const Context&, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_CHECK(finish_call(args));
  return placed(args, array::pop(self));
}

constexpr Positional<std::int64_t> kInsertIndex{
    "index",
    "The index at which to insert the item. If negative, indexes from the\nback."};
constexpr Positional<Value> kInsertValue{"value", "The value to insert into the array."};
constexpr const ParamDecl* kInsertParams[] = {&kSelf.decl, &kInsertIndex.decl, &kInsertValue.decl};

DiagResult<Value> insert(Engine&, const Context&, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(std::int64_t index, take(args, kInsertIndex));
  SELVO_TRY(Value value, take(args, kInsertValue));
  SELVO_CHECK(finish_call(args));
  return placed(args, array::insert(self, index, std::move(value)));
}

constexpr Positional<std::int64_t> kRemoveIndex{
    "index",
    "The index at which to remove the item. If negative, indexes from the\nback."};
constexpr const ParamDecl* kRemoveParams[] = {&kSelf.decl, &kRemoveIndex.decl, &kIndexDefault.decl};

DiagResult<Value> remove(Engine&, const Context&, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(std::int64_t index, take(args, kRemoveIndex));
  SELVO_TRY(std::optional<Value> fallback, take(args, kIndexDefault));
  SELVO_CHECK(finish_call(args));
  return placed(args, array::remove(self, index, std::move(fallback)));
}

constexpr Positional<std::int64_t> kSliceStart{"start",
                                               "The start index (inclusive). If negative, indexes from the back."};
constexpr OptionalPositional<NoneOr<std::int64_t>> kSliceEnd{
    "end",
    "The end index (exclusive). If omitted, the whole slice until the end\n"
    "of the array is extracted. If negative, indexes from the back."};
constexpr Named<std::int64_t> kSliceCount{
    "count",
    "The number of items to extract. This is equivalent to passing\n"
    "`start + count` as the `end` position. Mutually exclusive with\n"
    "`end`."};
constexpr const ParamDecl* kSliceParams[] = {&kSelf.decl, &kSliceStart.decl, &kSliceEnd.decl,
                                             &kSliceCount.decl};

DiagResult<Value> slice(Engine&, const Context&, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(std::int64_t start, take(args, kSliceStart));
  SELVO_TRY(std::optional<NoneOr<std::int64_t>> end, take(args, kSliceEnd));
  SELVO_TRY(std::optional<std::int64_t> count, take(args, kSliceCount));
  SELVO_CHECK(finish_call(args));
  return placed(args, array::slice(self, start, end ? end->value : std::nullopt, count));
}

constexpr Positional<Value> kContainsValue{"value", "The value to search for."};
constexpr const ParamDecl* kContainsParams[] = {&kSelf.decl, &kContainsValue.decl};

DiagResult<Value> contains(Engine&, const Context&, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(Value value, take(args, kContainsValue));
  SELVO_CHECK(finish_call(args));
  return Value::from_bool(array::contains(self, value));
}

constexpr Positional<Func> kFindSearcher{"searcher",
                                         "The function to apply to each item. Must return a boolean."};
constexpr const ParamDecl* kFindParams[] = {&kSelf.decl, &kFindSearcher.decl};
constexpr Positional<Func> kPositionSearcher{
    "searcher",
    "The function to apply to each item. Must return a boolean.\n\n"
    "```example\n"
    "#(1, 7, 4).position(x => x > 5) \\\n"
    "#(1, 7, 4).position(calc.even)\n"
    "```"};
constexpr const ParamDecl* kPositionParams[] = {&kSelf.decl, &kPositionSearcher.decl};

DiagResult<Value> find(Engine& engine, const Context& context, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(Func searcher, take(args, kFindSearcher));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(std::optional<Value> found, array::find(engine, context, self, searcher));
  return found ? std::move(*found) : Value();
}

DiagResult<Value> position(Engine& engine, const Context& context, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(Func searcher, take(args, kPositionSearcher));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(std::optional<std::size_t> found, array::position(engine, context, self, searcher));
  return found ? Value::from_int(static_cast<std::int64_t>(*found)) : Value();
}

constexpr Positional<Value> kSplitAt{"at", "The value to split at."};
constexpr const ParamDecl* kSplitParams[] = {&kSelf.decl, &kSplitAt.decl};

DiagResult<Value> split(Engine&, const Context&, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(Value at, take(args, kSplitAt));
  SELVO_CHECK(finish_call(args));
  return Value::from_array(array::split(self, at));
}

// ---- Joining, zipping and conversion ---------------------------------------------------

constexpr OptionalPositional<Value> kJoinSeparator{"separator",
                                                   "A value to insert between each item of the array."};
constexpr Named<Value> kJoinLast{"last", "An alternative separator between the last two items."};
constexpr Named<Value> kJoinDefault{"default", "What to return if the array is empty."};
constexpr const ParamDecl* kJoinParams[] = {&kSelf.decl, &kJoinSeparator.decl, &kJoinLast.decl,
                                            &kJoinDefault.decl};

std::optional<Value> unless_none(std::optional<Value> value) {
  if (value && value->is_none()) return std::nullopt;
  return value;
}

DiagResult<Value> join(Engine&, const Context&, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(std::optional<Value> separator, take(args, kJoinSeparator));
  SELVO_TRY(std::optional<Value> last_separator, take(args, kJoinLast));
  SELVO_TRY(std::optional<Value> fallback, take(args, kJoinDefault));
  SELVO_CHECK(finish_call(args));
  return placed(args, array::join(std::move(self), unless_none(std::move(separator)),
                                  std::move(last_separator), unless_none(std::move(fallback))));
}

constexpr NamedOr<bool> kZipExact{
    "exact",
    "Whether all arrays have to have the same length. For example,\n"
    "`{(1, 2).zip((1, 2, 3), exact: true)}` produces an error.",
    &false_default};
constexpr Variadic<Array> kZipOthers{"others", "The arrays to zip with."};
constexpr const ParamDecl* kZipParams[] = {&kSelf.decl, &kZipExact.decl, &kZipOthers.decl};

DiagResult<Value> zip(Engine&, const Context&, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(bool exact, take(args, kZipExact));
  SELVO_TRY(Array rows, array::zip(std::move(self), args, exact));
  return Value::from_array(std::move(rows));
}

DiagResult<Value> to_dict(Engine&, const Context&, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_CHECK(finish_call(args));
  return placed(args, array::to_dict(std::move(self)));
}

// ---- Iteration, folding and transformation ---------------------------------------------

constexpr Positional<Func> kTest{"test", "The function to apply to each item. Must return a boolean."};
constexpr const ParamDecl* kTestParams[] = {&kSelf.decl, &kTest.decl};
constexpr Positional<Func> kMapper{"mapper", "The function to apply to each item."};
constexpr const ParamDecl* kMapParams[] = {&kSelf.decl, &kMapper.decl};

DiagResult<Value> filter(Engine& engine, const Context& context, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(Func test, take(args, kTest));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(Array kept, array::filter(engine, context, self, test));
  return Value::from_array(std::move(kept));
}

DiagResult<Value> map(Engine& engine, const Context& context, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(Func mapper, take(args, kMapper));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(Array mapped, array::map(engine, context, std::move(self), mapper));
  return Value::from_array(std::move(mapped));
}

template <DiagResult<bool> (*Quantifier)(Engine&, const Context&, Array, const Func&)>
DiagResult<Value> quantify(Engine& engine, const Context& context, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(Func test, take(args, kTest));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(bool answer, Quantifier(engine, context, std::move(self), test));
  return Value::from_bool(answer);
}

constexpr NamedOr<std::int64_t> kEnumerateStart{"start",
                                                "The index returned for the first pair of the returned list.",
                                                &zero_default};
constexpr const ParamDecl* kEnumerateParams[] = {&kSelf.decl, &kEnumerateStart.decl};

DiagResult<Value> enumerate(Engine&, const Context&, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(std::int64_t start, take(args, kEnumerateStart));
  SELVO_CHECK(finish_call(args));
  return placed(args, array::enumerate(std::move(self), start));
}

constexpr Positional<Value> kFoldInit{"init", "The initial value to start with."};
constexpr Positional<Func> kFolder{
    "folder",
    "The folding function. Must have two parameters: One for the\n"
    "accumulated value and one for an item."};
constexpr const ParamDecl* kFoldParams[] = {&kSelf.decl, &kFoldInit.decl, &kFolder.decl};

DiagResult<Value> fold(Engine& engine, const Context& context, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(Value init, take(args, kFoldInit));
  SELVO_TRY(Func folder, take(args, kFolder));
  SELVO_CHECK(finish_call(args));
  return array::fold(engine, context, std::move(self), std::move(init), folder);
}

constexpr Positional<Func> kReducer{
    "reducer",
    "The reducing function. Must have two parameters: One for the\n"
    "accumulated value and one for an item."};
constexpr const ParamDecl* kReduceParams[] = {&kSelf.decl, &kReducer.decl};

DiagResult<Value> reduce(Engine& engine, const Context& context, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(Func reducer, take(args, kReducer));
  SELVO_CHECK(finish_call(args));
  return array::reduce(engine, context, std::move(self), reducer);
}

constexpr Named<Value> kFoldDefault{
    "default",
    "What to return if the array is empty. Must be set if the array can\nbe empty."};
constexpr const ParamDecl* kSumParams[] = {&kSelf.decl, &kFoldDefault.decl};

template <HintedResult<Value> (*Combine)(Array, std::optional<Value>)>
DiagResult<Value> combine(Engine&, const Context&, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(std::optional<Value> fallback, take(args, kFoldDefault));
  SELVO_CHECK(finish_call(args));
  return placed(args, Combine(std::move(self), std::move(fallback)));
}

template <Array (*Rearrange)(Array)>
DiagResult<Value> rearrange(Engine&, const Context&, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_CHECK(finish_call(args));
  return Value::from_array(Rearrange(std::move(self)));
}

constexpr Positional<Value> kIntersperseSeparator{"separator",
                                                  "The value that will be placed between each adjacent element."};
constexpr const ParamDecl* kIntersperseParams[] = {&kSelf.decl, &kIntersperseSeparator.decl};

DiagResult<Value> intersperse(Engine&, const Context&, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(Value separator, take(args, kIntersperseSeparator));
  SELVO_CHECK(finish_call(args));
  return Value::from_array(array::intersperse(std::move(self), separator));
}

constexpr Positional<NonZeroU64> kChunkSize{"chunk-size", "How many elements each chunk may at most contain."};
constexpr NamedOr<bool> kChunksExact{
    "exact", "Whether to discard the remainder if its size is less than\n`chunk-size`.", &false_default};
constexpr const ParamDecl* kChunksParams[] = {&kSelf.decl, &kChunkSize.decl, &kChunksExact.decl};

DiagResult<Value> chunks(Engine&, const Context&, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(NonZeroU64 size, take(args, kChunkSize));
  SELVO_TRY(bool exact, take(args, kChunksExact));
  SELVO_CHECK(finish_call(args));
  return Value::from_array(array::chunks(self, size.get, exact));
}

constexpr Positional<NonZeroU64> kWindowSize{"window-size", "How many elements each window will contain."};
constexpr const ParamDecl* kWindowsParams[] = {&kSelf.decl, &kWindowSize.decl};

DiagResult<Value> windows(Engine&, const Context&, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(NonZeroU64 size, take(args, kWindowSize));
  SELVO_CHECK(finish_call(args));
  return Value::from_array(array::windows(self, size.get));
}

// ---- Sorting and deduplication -----------------------------------------------------------

constexpr Named<Func> kSortedKey{
    "key",
    "If given, applies this function to each element in the array to\n"
    "determine the keys to sort by."};
constexpr Named<Func> kSortedBy{
    "by",
    "If given, uses this function to compare every two elements in the\n"
    "array.\n\n"
    "The function will receive two elements in the array for comparison,\n"
    "and should return a boolean indicating their order: `{true}`\n"
    "indicates that the elements are in order, while `{false}` indicates\n"
    "that they should be swapped. To keep the sort stable, if the two\n"
    "elements are equal, the function should return `{true}`.\n\n"
    "If this function does not order the elements properly (e.g., by\n"
    "returning `{false}` for both `{(x, y)}` and `{(y, x)}`, or for\n"
    "`{(x, x)}`), the resulting array will be in unspecified order.\n\n"
    "When used together with `key`, `by` will be passed the keys instead\n"
    "of the elements.\n\n"
    "```example\n"
    "#(\n"
    "  \"sorted\",\n"
    "  \"by\",\n"
    "  \"decreasing\",\n"
    "  \"length\",\n"
    ").sorted(\n"
    "  key: s => s.len(),\n"
    "  by: (l, r) => l >= r,\n"
    ")\n"
    "```"};
constexpr const ParamDecl* kSortedParams[] = {&kSelf.decl, &kSortedKey.decl, &kSortedBy.decl};

DiagResult<Value> sorted(Engine& engine, const Context& context, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(std::optional<Func> key, take(args, kSortedKey));
  SELVO_TRY(std::optional<Func> by, take(args, kSortedBy));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(Array out, array::sorted(engine, context, std::move(self), key, by, args.span));
  return Value::from_array(std::move(out));
}

constexpr Named<Func> kDedupKey{
    "key",
    "If given, applies this function to each element in the array to\n"
    "determine the keys to deduplicate by.\n\n"
    "```example\n"
    "#(\"apple\", \"banana\", \" apple \").dedup(key: s => s.trim())\n"
    "```"};
constexpr const ParamDecl* kDedupParams[] = {&kSelf.decl, &kDedupKey.decl};

DiagResult<Value> dedup(Engine& engine, const Context& context, Args& args) {
  SELVO_TRY(Array self, take(args, kSelf));
  SELVO_TRY(std::optional<Func> key, take(args, kDedupKey));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(Array out, array::dedup(engine, context, std::move(self), key));
  return Value::from_array(std::move(out));
}

// ---- Records ------------------------------------------------------------------------

#define SELVO_ARRAY_METHOD(var, fn, name_, title_, path_, docs_, params_, returns_) \
  SELVO_NATIVE_FUNC(var, fn, name_, title_, docs_, kSource, path_, params_, returns_)

SELVO_ARRAY_METHOD(kLen, &len, "len", "Length", "Array::len", "The number of values in the array.",
                   kSelfOnly, &returns_int);
SELVO_ARRAY_METHOD(kFirst, &edge<&array::first>, "first", "First", "Array::first",
                   "Returns the first item in the array. May be used on the left-hand side\n"
                   "of an assignment. Returns the default value if the array is empty\n"
                   "or fails with an error if no default value was specified.",
                   kEdgeParams, &returns_any);
SELVO_ARRAY_METHOD(kLast, &edge<&array::last>, "last", "Last", "Array::last",
                   "Returns the last item in the array. May be used on the left-hand side\n"
                   "of an assignment. Returns the default value if the array is empty\n"
                   "or fails with an error if no default value was specified.",
                   kEdgeParams, &returns_any);
SELVO_ARRAY_METHOD(kAt, &at, "at", "At", "Array::at",
                   "Returns the item at the specified index in the array. May be used on\n"
                   "the left-hand side of an assignment. Returns the default value if the\n"
                   "index is out of bounds or fails with an error if no default value was\n"
                   "specified.",
                   kAtParams, &returns_any);
SELVO_ARRAY_METHOD(kPush, &push, "push", "Push", "Array::push", "Adds a value to the end of the array.",
                   kPushParams, &returns_none);
SELVO_ARRAY_METHOD(kPop, &pop, "pop", "Pop", "Array::pop",
                   "Removes the last item from the array and returns it. Fails with an\n"
                   "error if the array is empty.",
                   kSelfOnly, &returns_any);
SELVO_ARRAY_METHOD(kInsert, &insert, "insert", "Insert", "Array::insert",
                   "Inserts a value into the array at the specified index, shifting all\n"
                   "subsequent elements to the right. Fails with an error if the index is\n"
                   "out of bounds.",
                   kInsertParams, &returns_none);
SELVO_ARRAY_METHOD(kRemove, &remove, "remove", "Remove", "Array::remove",
                   "Removes the value at the specified index from the array and return it.",
                   kRemoveParams, &returns_any);
SELVO_ARRAY_METHOD(kSlice, &slice, "slice", "Slice", "Array::slice",
                   "Extracts a subslice of the array. Fails with an error if the start or\n"
                   "end index is out of bounds.",
                   kSliceParams, &returns_array);
SELVO_ARRAY_METHOD(kContains, &contains, "contains", "Contains", "Array::contains",
                   "Whether the array contains the specified value.", kContainsParams, &returns_bool);
SELVO_ARRAY_METHOD(kFind, &find, "find", "Find", "Array::find",
                   "Searches for an item for which the given function returns `{true}` and\n"
                   "returns the first match or `{none}` if there is no match.",
                   kFindParams, &returns_any_or_none);
SELVO_ARRAY_METHOD(kPosition, &position, "position", "Position", "Array::position",
                   "Searches for an item for which the given function returns `{true}` and\n"
                   "returns the index of the first match or `{none}` if there is no match.",
                   kPositionParams, &returns_int_or_none);
SELVO_ARRAY_METHOD(kFilter, &filter, "filter", "Filter", "Array::filter",
                   "Produces a new array with only the items from the original one for\n"
                   "which the given function returns true.",
                   kTestParams, &returns_array);
SELVO_ARRAY_METHOD(kMap, &map, "map", "Map", "Array::map",
                   "Produces a new array in which all items from the original one were\n"
                   "transformed with the given function.",
                   kMapParams, &returns_array);
SELVO_ARRAY_METHOD(kEnumerate, &enumerate, "enumerate", "Enumerate", "Array::enumerate",
                   "Returns a new array with the values alongside their indices.",
                   kEnumerateParams, &returns_array);
SELVO_ARRAY_METHOD(kZip, &zip, "zip", "Zip", "Array::zip",
                   "Zips the array with other arrays.", kZipParams, &returns_array);
SELVO_ARRAY_METHOD(kFold, &fold, "fold", "Fold", "Array::fold",
                   "Folds all items into a single value using an accumulator function.",
                   kFoldParams, &returns_any);
SELVO_ARRAY_METHOD(kSum, &combine<&array::sum>, "sum", "Sum", "Array::sum",
                   "Sums all items (works for all types that can be added).", kSumParams,
                   &returns_any);
SELVO_ARRAY_METHOD(kProduct, &combine<&array::product>, "product", "Product", "Array::product",
                   "Calculates the product all items (works for all types that can be\nmultiplied).",
                   kSumParams, &returns_any);
SELVO_ARRAY_METHOD(kAny, &quantify<&array::any>, "any", "Any", "Array::any",
                   "Whether the given function returns `{true}` for any item in the array.",
                   kTestParams, &returns_bool);
SELVO_ARRAY_METHOD(kAll, &quantify<&array::all>, "all", "All", "Array::all",
                   "Whether the given function returns `{true}` for all items in the array.",
                   kTestParams, &returns_bool);
SELVO_ARRAY_METHOD(kFlatten, &rearrange<&array::flatten>, "flatten", "Flatten", "Array::flatten",
                   "Combine all nested arrays into a single flat one.", kSelfOnly, &returns_array);
SELVO_ARRAY_METHOD(kRev, &rearrange<&array::rev>, "rev", "Reverse", "Array::rev",
                   "Return a new array with the same items, but in reverse order.", kSelfOnly,
                   &returns_array);
SELVO_ARRAY_METHOD(kSplit, &split, "split", "Split", "Array::split",
                   "Split the array at occurrences of the specified value.", kSplitParams,
                   &returns_array);
SELVO_ARRAY_METHOD(kJoin, &join, "join", "Join", "Array::join",
                   "Combine all items in the array into one.", kJoinParams, &returns_any);
SELVO_ARRAY_METHOD(kIntersperse, &intersperse, "intersperse", "Intersperse", "Array::intersperse",
                   "Returns an array with a copy of the separator value placed between\n"
                   "adjacent elements.",
                   kIntersperseParams, &returns_array);
SELVO_ARRAY_METHOD(kChunks, &chunks, "chunks", "Chunks", "Array::chunks",
                   "Splits an array into non-overlapping chunks, starting at the beginning,\n"
                   "ending with a single remainder chunk.",
                   kChunksParams, &returns_array);
SELVO_ARRAY_METHOD(kWindows, &windows, "windows", "Windows", "Array::windows",
                   "Returns sliding windows of `window-size` elements over an array.",
                   kWindowsParams, &returns_array);
SELVO_ARRAY_METHOD(kSorted, &sorted, "sorted", "Sorted", "Array::sorted",
                   "Return a sorted version of this array, optionally by a given key\n"
                   "function. The sorting algorithm used is stable.",
                   kSortedParams, &returns_array);
SELVO_ARRAY_METHOD(kDedup, &dedup, "dedup", "Deduplicate", "Array::dedup",
                   "Deduplicates all items in the array.", kDedupParams, &returns_array);
SELVO_ARRAY_METHOD(kToDict, &to_dict, "to-dict", "To Dict", "Array::to_dict",
                   "Converts an array of pairs into a dictionary. The first value of each\n"
                   "pair is the key, the second the value.",
                   kSelfOnly, &returns_dict);
SELVO_ARRAY_METHOD(kReduce, &reduce, "reduce", "Reduce", "Array::reduce",
                   "Reduces the elements to a single one, by repeatedly applying a\n"
                   "reducing operation.",
                   kReduceParams, &returns_any);
SELVO_ARRAY_METHOD(kArrayConstruct, &construct, "array", "Construct", "Array::construct",
                   "Converts a value to an array.", kConstructParams, &returns_array);

#undef SELVO_ARRAY_METHOD

const NativeFuncData* array_constructor() { return &kArrayConstruct; }

void define_array_scope(Scope& scope) {
  for (const NativeFuncData* method :
       {&kLen, &kFirst, &kLast, &kAt, &kPush, &kPop, &kInsert, &kRemove, &kSlice, &kContains, &kFind,
        &kPosition, &kArrayRange, &kFilter, &kMap, &kEnumerate, &kZip, &kFold, &kSum, &kProduct,
        &kAny, &kAll, &kFlatten, &kRev, &kSplit, &kJoin, &kIntersperse, &kChunks, &kWindows,
        &kSorted, &kDedup, &kToDict, &kReduce}) {
    scope.bind_native_func(*method);
  }
}

}  // namespace

constinit const NativeFuncData kArrayRange{
    .call = &range,
    .name = "range",
    .title = "Range",
    .docs = "Create an array consisting of a sequence of numbers.\n\n"
            "If you pass just one positional parameter, it is interpreted as the\n"
            "`end` of the range. If you pass two, they describe the `start` and `end`\n"
            "of the range.",
    .source_file = kSource,
    .path = "Array::range",
    .params = kRangeParams,
    .returns = &returns_array,
};

constinit const NativeTypeData kArrayType{
    .type = [] { return Type::of(Kind::Array); },
    .docs = "A sequence of values.",
    .source_file = kSource,
    .path = "Array",
    .constructor = &array_constructor,
    .define_scope = &define_array_scope,
};

}  // namespace selvo::library
