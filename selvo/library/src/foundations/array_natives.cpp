// The native functions of the type `array`: the constructor, `range` and the
// method table, declared in tools/natives/array.txt.

#include "selvo/library/foundations/array.hpp"

#include "direct_answer.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/natives.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/library/foundations/types.hpp"

namespace selvo::library {
namespace {

CastInfo returns_any_or_none() { return CastInfo::any() + CastInfo::of(Kind::None); }

// A message of the method becomes an error at the call's arguments.
template <class T, class E>
DiagResult<Value> placed(const CallSite& call, utils::Expected<T, E> result) {
  // An error here is only a message without a position, so call.span is added to turn it into a
  // diagnostic. The value is read only after this check has passed.
  if (!result.has_value()) return utils::unexpected(error_at_span(call.span, result.error()));
  // The branch is chosen at compile time from T, so a method's return type alone decides how its
  // result is wrapped. Array and Dict need their own factory, void has no value to move and gives
  // Value(), and whatever else comes must convert to the return type by itself.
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

// Makes an explicit none equal to an argument that was left out: an empty optional stays empty, an
// optional holding none becomes empty, and another value passes through unchanged. Only array_join
// uses it here, for two of its three optional arguments.
std::optional<Value> unless_none(std::optional<Value> value) {
  if (value && value->is_none()) return std::nullopt;
  return value;
}

}  // namespace

#include "array_natives.inc"

namespace {

// ---- The type ----------------------------------------------------------------------

DiagResult<Value> array_construct(const CallSite&, ToArray value) {
  // The wrapper has no failure path of its own: the ToArray parameter is already built when the
  // body starts, and array::construct returns a plain Array.
  return Value::from_array(array::construct(std::move(value)));
}

// The named settings come in as typed parameters, while args still holds the positional ones. An
// error from array::range leaves through SELVO_TRY as it is, without placed adding call.span.
DiagResult<Value> array_range(const CallSite&, bool inclusive, NonZeroI64 step, Args& args) {
  // One positional argument is the end, two are the start and the end, so
  // the body reads them itself.
  SELVO_TRY(Array items, array::range(args, inclusive, step.get));
  return Value::from_array(std::move(items));
}

// ---- Access, mutation and search -----------------------------------------------------

DiagResult<Value> array_len(const CallSite&, Array self) { return size_into_value(self.size()); }

// The fallback goes on as an optional, so array::first can tell a missing default from a given
// one. The same holds for array_last, array_at and array_remove.
DiagResult<Value> array_first(const CallSite& call, Array self, std::optional<Value> fallback) {
  return placed(call, array::first(self, std::move(fallback)));
}

DiagResult<Value> array_last(const CallSite& call, Array self, std::optional<Value> fallback) {
  return placed(call, array::last(self, std::move(fallback)));
}

// The index stays signed and is passed on unchecked. Which indices are valid, and when the
// fallback is used, is decided in array::at.
DiagResult<Value> array_at(const CallSite& call, Array self, std::int64_t index, std::optional<Value> fallback) {
  return placed(call, array::at(self, index, std::move(fallback)));
}

// The mutating methods work on the wrapper's own copy; only their result
// remains (the evaluator applies them to stored arrays itself).
DiagResult<Value> array_push(const CallSite&, Array self, Value value) {
  // Appending yields no message to place, so the wrapper answers with Value() directly and does
  // not go through placed.
  self.push_back(std::move(value));
  return Value();
}

DiagResult<Value> array_pop(const CallSite& call, Array self) { return placed(call, array::pop(self)); }

// The index is handed over without a check, and a message about it comes back through placed,
// which puts it at the call.
DiagResult<Value> array_insert(const CallSite& call, Array self, std::int64_t index, Value value) {
  return placed(call, array::insert(self, index, std::move(value)));
}

DiagResult<Value> array_remove(const CallSite& call, Array self, std::int64_t index, std::optional<Value> fallback) {
  return placed(call, array::remove(self, index, std::move(fallback)));
}

// The end is optional twice: the outer level is empty when no end was passed in, the inner one
// when an end was passed in that holds no number.
DiagResult<Value> array_slice(const CallSite& call, Array self, std::int64_t start,
                              std::optional<std::optional<std::int64_t>> end, std::optional<std::int64_t> count) {
  // Both empty forms of the end collapse into one: a missing end and an end without a number each
  // give nullopt, while an end of 3 gives 3. The count is passed along even when an end is
  // present, so any rule about the pair belongs to array::slice.
  return placed(call, array::slice(self, start, end ? *end : std::nullopt, count));
}

DiagResult<Value> array_contains(const CallSite&, Array self, Value value) {
  return Value::from_bool(array::contains(self, value));
}

// Methods that take a function also need the engine and the context to call it. Their errors are
// returned unchanged by SELVO_TRY and get no call.span here, unlike the messages that go through
// placed.
DiagResult<Value> array_find(const CallSite& call, Array self, Func searcher) {
  SELVO_TRY(std::optional<Value> found, array::find(call.engine, call.context, self, searcher));
  // No match is answered with Value(), so a caller cannot tell it from a matching element that is
  // itself none.
  return found ? std::move(*found) : Value();
}

DiagResult<Value> array_position(const CallSite& call, Array self, Func searcher) {
  SELVO_TRY(std::optional<std::size_t> found, array::position(call.engine, call.context, self, searcher));
  // The test is on the optional and not on the number, so a match at the first element returns 0
  // and only a missing match returns Value().
  return found ? Value::from_int(static_cast<std::int64_t>(*found)) : Value();
}

DiagResult<Value> array_split(const CallSite&, Array self, Value at) {
  return Value::from_array(array::split(self, at));
}

// ---- Joining, zipping and conversion ---------------------------------------------------

DiagResult<Value> array_join(const CallSite& call, Array self, std::optional<Value> separator,
                             std::optional<Value> last, std::optional<Value> fallback) {
  // Separator and fallback pass through unless_none, so an explicit none acts as if the argument
  // were absent. The last separator does not, so a none given there reaches array::join as a
  // value.
  return placed(call, array::join(std::move(self), unless_none(std::move(separator)), std::move(last),
                                  unless_none(std::move(fallback))));
}

// The arrays to zip with are not parameters; they are still in args, and array::zip takes them
// from there. Note that it expects args before exact, the reverse of the order here.
DiagResult<Value> array_zip(const CallSite&, Array self, bool exact, Args& args) {
  SELVO_TRY(Array rows, array::zip(std::move(self), args, exact));
  return Value::from_array(std::move(rows));
}

DiagResult<Value> array_to_dict(const CallSite& call, Array self) {
  return placed(call, array::to_dict(std::move(self)));
}

// ---- Iteration, folding and transformation ---------------------------------------------

DiagResult<Value> array_filter(const CallSite& call, Array self, Func test) {
  // The array is moved in because the wrapper has no further use for its copy. If the call fails,
  // SELVO_TRY returns at once and no partial array is wrapped.
  SELVO_TRY(Array kept, array::filter(call.engine, call.context, std::move(self), test));
  return Value::from_array(std::move(kept));
}

DiagResult<Value> array_map(const CallSite& call, Array self, Func mapper) {
  SELVO_TRY(Array mapped, array::map(call.engine, call.context, std::move(self), mapper));
  return Value::from_array(std::move(mapped));
}

DiagResult<Value> array_any(const CallSite& call, Array self, Func test) {
  SELVO_TRY(bool answer, array::any(call.engine, call.context, std::move(self), test));
  return Value::from_bool(answer);
}

DiagResult<Value> array_all(const CallSite& call, Array self, Func test) {
  SELVO_TRY(bool answer, array::all(call.engine, call.context, std::move(self), test));
  return Value::from_bool(answer);
}

DiagResult<Value> array_enumerate(const CallSite& call, Array self, std::int64_t start) {
  return placed(call, array::enumerate(std::move(self), start));
}

// The result of array::fold can be returned as it stands, value or error, so neither placed nor
// SELVO_TRY is needed; array_reduce does the same but has no initial value to pass.
DiagResult<Value> array_fold(const CallSite& call, Array self, Value init, Func folder) {
  return array::fold(call.engine, call.context, std::move(self), std::move(init), folder);
}

DiagResult<Value> array_reduce(const CallSite& call, Array self, Func reducer) {
  return array::reduce(call.engine, call.context, std::move(self), reducer);
}

// Without a fallback the empty optional is passed on, and a message from array::sum, if there is
// one, is placed at the call. array_product follows the same pattern.
DiagResult<Value> array_sum(const CallSite& call, Array self, std::optional<Value> fallback) {
  return placed(call, array::sum(std::move(self), std::move(fallback)));
}

DiagResult<Value> array_product(const CallSite& call, Array self, std::optional<Value> fallback) {
  return placed(call, array::product(std::move(self), std::move(fallback)));
}

DiagResult<Value> array_flatten(const CallSite&, Array self) {
  return Value::from_array(array::flatten(std::move(self)));
}

DiagResult<Value> array_rev(const CallSite&, Array self) { return Value::from_array(array::rev(std::move(self))); }

DiagResult<Value> array_intersperse(const CallSite&, Array self, Value separator) {
  return Value::from_array(array::intersperse(std::move(self), separator));
}

// The size arrives in a wrapper type and is unpacked with get. The result is a plain Array and
// needs no placed, while array_windows can return a message and does.
DiagResult<Value> array_chunks(const CallSite&, Array self, NonZeroU64 chunk_size, bool exact) {
  return Value::from_array(array::chunks(self, chunk_size.get, exact));
}

DiagResult<Value> array_windows(const CallSite& call, Array self, NonZeroU64 window_size) {
  return placed(call, array::windows(self, window_size.get));
}

// ---- Sorting and deduplication -----------------------------------------------------------

DiagResult<Value> array_sorted(const CallSite& call, Array self, std::optional<Func> key, std::optional<Func> by) {
  // SELVO_TRY adds no position to an error that comes back, so call.span is handed to
  // array::sorted itself. Both key and by are passed on even when both are set; the wrapper does
  // not choose between them.
  SELVO_TRY(Array out, array::sorted(call.engine, call.context, std::move(self), key, by, call.span));
  return Value::from_array(std::move(out));
}

DiagResult<Value> array_dedup(const CallSite& call, Array self, std::optional<Func> key) {
  SELVO_TRY(Array out, array::dedup(call.engine, call.context, std::move(self), key));
  return Value::from_array(std::move(out));
}

// A function and not a plain pointer, because kArrayType stores the constructor as something to
// call.
const NativeFuncData* array_constructor() { return &kArrayConstruct; }

}  // namespace

namespace array {

// Offers a shortcut for two natives that need only one value and no call site. The function is
// recognised by the address of its native data, so a function that merely shares a name does not
// match. The returned callable reports true when it has filled the answer; false means the answer
// was left untouched and the ordinary call is still needed.
DirectAnswer direct_answer(const Func& func) {
  const NativeFuncData* data = func.native();
  if (data == &kTypeConstruct) {
    // Every value has a type, so this callable has no case in which it declines.
    return [](const Value& value, Value& answer) {
      answer = Value::from_type(type_of(value));
      return true;
    };
  }
  if (data == &kArrayLen) {
    return [](const Value& value, Value& answer) {
      // This test must come before as_array, since the callable can be handed a value of another
      // kind, for which it declines.
      if (!value.is_array()) return false;
      answer = size_into_value(value.as_array().size());
      return true;
    };
  }
  // Null means that there is no shortcut for this function, so a caller must test the result
  // before using it.
  return nullptr;
}

}  // namespace array

// With constinit the table is complete before any code runs, so other static initialisers can
// refer to it in any order. It works only while each field is a constant, such as a literal, a
// function address or a lambda without captures.
constinit const NativeTypeData kArrayType{
    .type = [] { return Type::of(Kind::Array); },
    .docs = "A sequence of values.",
    .source_file = "foundations/array.cpp",
    .path = "Array",
    .constructor = &array_constructor,
    .define_scope = &bind_array_natives,
};

}  // namespace selvo::library
