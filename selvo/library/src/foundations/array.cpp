#include "selvo/library/foundations/array.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

#include "direct_answer.hpp"
#include "selvo/library/foundations/int_range.hpp"
#include "selvo/library/foundations/limits.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/utils/timing.hpp"
#include "stable_sort.hpp"

namespace selvo::library {

CastInfo FromValue<Array>::info() { return CastInfo::of(Kind::Array); }

utils::Expected<Array, HintedString> FromValue<Array>::cast(const Value& v) {
  if (v.is(Kind::Array)) return v.as_array();
  return utils::unexpected(info().error(v));
}

CastInfo FromValue<ToArray>::info() {
  return CastInfo::of(Kind::Array) + CastInfo::of(Kind::Bytes) + CastInfo::of(Kind::Version);
}

utils::Expected<ToArray, HintedString> FromValue<ToArray>::cast(const Value& v) {
  std::vector<Value> items;
  switch (v.kind()) {
    case Kind::Array: return ToArray{v.as_array()};
    case Kind::Bytes:
      items.reserve(v.as_bytes().size());
      for (std::uint8_t byte : v.as_bytes().as_slice()) items.push_back(Value::from_int(byte));
      return ToArray{Array(std::move(items))};
    case Kind::Version:
      for (std::uint32_t component : v.as_version().components()) {
        items.push_back(Value::from_int(component));
      }
      return ToArray{Array(std::move(items))};
    default: return utils::unexpected(info().error(v));
  }
}

std::optional<IntRange> int_range(std::int64_t start, std::int64_t end, bool inclusive,
                                  std::int64_t step) {
  const auto within = [&](std::int64_t x) {
    if (step > 0) return inclusive ? x <= end : x < end;
    return inclusive ? x >= end : x > end;
  };
  // The number of items, counted before any is made.
  if (!within(start)) return IntRange{start, step, 0};
  const unsigned __int128 span =
      step > 0 ? static_cast<unsigned __int128>(static_cast<__int128>(end) - start)
               : static_cast<unsigned __int128>(static_cast<__int128>(start) - end);
  const unsigned __int128 stride = static_cast<unsigned __int128>(
      step > 0 ? static_cast<__int128>(step) : -static_cast<__int128>(step));
  const unsigned __int128 items = span / stride + ((inclusive || span % stride != 0) ? 1 : 0);
  if (items > kMaxArrayLength) return std::nullopt;
  return IntRange{start, step, static_cast<std::uint64_t>(items)};
}

namespace array {
namespace {

// The items of an array that is being consumed: moved out when nobody else
// holds them, copied otherwise.
std::vector<Value> take_items(Array& array) {
  if (array.empty()) return {};
  return std::move(array.make_mut());
}

SharedString message(std::string text) { return SharedString(text); }

// The position an index denotes: an existing item, or with `gap` a place
// between items (len meaning the end). None when out of bounds, including
// a negative index whose sum with the length overflows.
std::optional<std::size_t> resolve(std::size_t len, std::int64_t index, bool gap) {
  std::int64_t pos = index;
  if (index < 0 && __builtin_add_overflow(static_cast<std::int64_t>(len), index, &pos)) {
    return std::nullopt;
  }
  if (pos < 0) return std::nullopt;
  const auto upos = static_cast<std::uint64_t>(pos);
  if (gap ? upos > len : upos >= len) return std::nullopt;
  return static_cast<std::size_t>(upos);
}

SharedString out_of_bounds(std::int64_t index, std::size_t len) {
  return message("array index out of bounds (index: " + std::to_string(index) +
                 ", len: " + std::to_string(len) + ")");
}

SharedString out_of_bounds_no_default(std::int64_t index, std::size_t len) {
  return message("array index out of bounds (index: " + std::to_string(index) +
                 ", len: " + std::to_string(len) + ") and no default value was specified");
}

// Calls a test function and reads its answer as a boolean; any other answer
// is the cast error at the function's span.
DiagResult<bool> ask(Engine& engine, const Context& context, const Func& test,
                     std::span<const Value> arguments) {
  SELVO_TRY(Value answer, test.call(engine, context, arguments));
  if (!answer.is(Kind::Bool)) {
    return utils::unexpected(cast_error(test.span(), FromValue<bool>::info().error(answer)));
  }
  return answer.as_bool();
}

}  // namespace

// ---- The type ----------------------------------------------------------------------

Array construct(ToArray value) { return std::move(value.array); }

DiagResult<Array> range(Args& args, bool inclusive, std::int64_t step) {
  SELVO_TRY(std::optional<std::int64_t> one, args.eat<std::int64_t>());
  if (!one) return utils::unexpected(DiagList{args.missing_argument("end")});
  SELVO_TRY(std::optional<std::int64_t> two, args.eat<std::int64_t>());
  const std::int64_t start = two ? *one : 0;
  const std::int64_t end = two ? *two : *one;
  const std::optional<IntRange> items = int_range(start, end, inclusive, step);
  if (!items) {
    return utils::unexpected(error_at_span(
        args.span, SharedString("range is too long: arrays hold at most " +
                                std::to_string(kMaxArrayLength) + " items")));
  }
  std::vector<Value> out;
  out.reserve(items->count);
  for (std::uint64_t i = 0; i < items->count; ++i) out.push_back(Value::from_int(items->at(i)));
  return Array(std::move(out));
}

MessageResult<Array> repeat(const Array& array, std::uint64_t n) {
  const unsigned __int128 total = static_cast<unsigned __int128>(array.size()) * n;
  // Beyond 64 bits is the language's limit; beyond the buffer bound the
  // allocation itself would exhaust memory.
  if (total > kMaxBufferBytes / sizeof(Value)) {
    return utils::unexpected(message("cannot repeat this array " + std::to_string(n) + " times"));
  }
  if (total == 0) return Array();
  std::vector<Value> out;
  out.reserve(static_cast<std::size_t>(total));
  for (std::uint64_t i = 0; i < n; ++i) out.insert(out.end(), array.begin(), array.end());
  return Array(std::move(out));
}

void add_assign(Array& lhs, Array rhs) {
  if (rhs.empty()) return;
  if (lhs.empty()) {
    lhs = std::move(rhs);
    return;
  }
  std::vector<Value>& items = lhs.make_mut();
  // No exact reserve: growing geometrically keeps appends in a loop linear.
  // The items of an array held elsewhere too are copied straight in, not
  // into a copy of the array first.
  if (rhs.is_unique()) {
    for (Value& item : rhs.make_mut()) items.push_back(std::move(item));
  } else {
    items.insert(items.end(), rhs.begin(), rhs.end());
  }
}

Array add(Array lhs, Array rhs) {
  add_assign(lhs, std::move(rhs));
  return lhs;
}

std::string repr(const Array& array) { return library::repr(Value::from_array(array)); }

Value pair_into_value(Value first, Value second) {
  std::vector<Value> items;
  items.reserve(2);
  items.push_back(std::move(first));
  items.push_back(std::move(second));
  return Value::from_array(Array(std::move(items)));
}

// ---- Access, mutation and search -----------------------------------------------------

MessageResult<Value> first(const Array& array, std::optional<Value> fallback) {
  if (!array.empty()) return array.front();
  if (fallback) return std::move(*fallback);
  return utils::unexpected(message("array is empty"));
}

MessageResult<Value> last(const Array& array, std::optional<Value> fallback) {
  if (!array.empty()) return array.back();
  if (fallback) return std::move(*fallback);
  return utils::unexpected(message("array is empty"));
}

MessageResult<Value> at(const Array& array, std::int64_t index, std::optional<Value> fallback) {
  if (auto pos = resolve(array.size(), index, false)) return array[*pos];
  if (fallback) return std::move(*fallback);
  return utils::unexpected(out_of_bounds_no_default(index, array.size()));
}

MessageResult<Value*> at_mut(Array& array, std::int64_t index) {
  auto pos = resolve(array.size(), index, false);
  if (!pos) return utils::unexpected(out_of_bounds(index, array.size()));
  return &array.at_mut(*pos);
}

MessageResult<Value*> first_mut(Array& array) {
  if (array.empty()) return utils::unexpected(message("array is empty"));
  return &array.at_mut(0);
}

MessageResult<Value*> last_mut(Array& array) {
  if (array.empty()) return utils::unexpected(message("array is empty"));
  return &array.at_mut(array.size() - 1);
}

MessageResult<void> insert(Array& array, std::int64_t index, Value value) {
  auto pos = resolve(array.size(), index, true);
  if (!pos) return utils::unexpected(out_of_bounds(index, array.size()));
  array.insert(*pos, std::move(value));
  return {};
}

MessageResult<Value> remove(Array& array, std::int64_t index, std::optional<Value> fallback) {
  auto pos = resolve(array.size(), index, false);
  if (!pos) {
    if (fallback) return std::move(*fallback);
    return utils::unexpected(out_of_bounds_no_default(index, array.size()));
  }
  std::vector<Value>& items = array.make_mut();
  Value removed = std::move(items[*pos]);
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(*pos));
  if (items.empty()) array.clear();
  return removed;
}

MessageResult<Value> pop(Array& array) {
  if (array.empty()) return utils::unexpected(message("array is empty"));
  std::vector<Value>& items = array.make_mut();
  Value removed = std::move(items.back());
  items.pop_back();
  if (items.empty()) array.clear();
  return removed;
}

MessageResult<Array> slice(const Array& array, std::int64_t start, std::optional<std::int64_t> end,
                           std::optional<std::int64_t> count) {
  if (end && count) return utils::unexpected(message("`end` and `count` are mutually exclusive"));
  const std::size_t len = array.size();
  auto s = resolve(len, start, true);
  if (!s) return utils::unexpected(out_of_bounds(start, len));
  std::int64_t end_index = static_cast<std::int64_t>(len);
  if (end) {
    end_index = *end;
  } else if (count) {
    // A plain 64-bit addition that wraps around on overflow.
    end_index = static_cast<std::int64_t>(static_cast<std::uint64_t>(*s) +
                                          static_cast<std::uint64_t>(*count));
  }
  auto e = resolve(len, end_index, true);
  if (!e) return utils::unexpected(out_of_bounds(end_index, len));
  if (*e <= *s) return Array();
  return Array(std::vector<Value>(array.begin() + static_cast<std::ptrdiff_t>(*s),
                                  array.begin() + static_cast<std::ptrdiff_t>(*e)));
}

bool contains(const Array& array, const Value& value) {
  for (const Value& item : array) {
    if (ops::equal(item, value)) return true;
  }
  return false;
}

DiagResult<std::optional<std::size_t>> position(Engine& engine, const Context& context,
                                                const Array& array, const Func& searcher) {
  for (std::size_t i = 0; i < array.size(); ++i) {
    SELVO_TRY(bool hit, ask(engine, context, searcher, std::span(&array[i], 1)));
    if (hit) return std::optional<std::size_t>(i);
  }
  return std::optional<std::size_t>();
}

DiagResult<std::optional<Value>> find(Engine& engine, const Context& context, const Array& array,
                                      const Func& searcher) {
  SELVO_TRY(std::optional<std::size_t> pos, position(engine, context, array, searcher));
  if (!pos) return std::optional<Value>();
  return std::optional<Value>(array[*pos]);
}

Array split(const Array& array, const Value& at) {
  std::vector<Value> pieces;
  auto piece_start = array.begin();
  for (auto it = array.begin(); it != array.end(); ++it) {
    if (!ops::equal(*it, at)) continue;
    pieces.push_back(Value::from_array(Array(std::vector<Value>(piece_start, it))));
    piece_start = it + 1;
  }
  pieces.push_back(Value::from_array(Array(std::vector<Value>(piece_start, array.end()))));
  return Array(std::move(pieces));
}

// ---- Joining, zipping and conversion ---------------------------------------------------

MessageResult<Value> join(Array array, std::optional<Value> separator, std::optional<Value> last,
                          std::optional<Value> fallback) {
  if (array.empty()) return fallback.value_or(Value());
  if (!separator && !last) {
    // Arrays joined without a separator (a list of rows flattened) are laid
    // into one vector of their whole length: joined one by one, the result
    // grows step by step. The rows are read where they lie, and their items
    // moved out of those that nobody else holds.
    std::size_t total = 0;
    const bool arrays = std::all_of(array.begin(), array.end(), [&total](const Value& item) {
      if (!item.is_array()) return false;
      total += item.as_array().size();
      return true;
    });
    if (arrays && total <= kMaxArrayLength) {
      std::vector<Value> flat;
      flat.reserve(total);
      if (array.is_unique()) {
        for (Value& item : array.make_mut()) {
          Array& row = item.as_array_mut();
          if (row.is_unique()) {
            for (Value& entry : row.make_mut()) flat.push_back(std::move(entry));
          } else {
            flat.insert(flat.end(), row.begin(), row.end());
          }
        }
      } else {
        for (const Value& item : array) {
          flat.insert(flat.end(), item.as_array().begin(), item.as_array().end());
        }
      }
      return Value::from_array(Array(std::move(flat)));
    }
  }
  std::vector<Value> items = take_items(array);
  Value result;
  auto append = [&](Value next) -> MessageResult<void> {
    auto joined = ops::join(std::move(result), std::move(next));
    if (!joined.has_value()) return utils::unexpected(SharedString(joined.error()));
    result = std::move(joined).value();
    return {};
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      MessageResult<void> done;
      if (i + 1 == items.size() && last) {
        done = append(std::move(*last));
      } else if (separator) {
        done = append(*separator);
      }
      if (!done.has_value()) return utils::unexpected(std::move(done).error());
    }
    SELVO_CHECK(append(std::move(items[i])));
  }
  return result;
}

DiagResult<Array> zip(Array array, Args& args, bool exact) {
  std::vector<Spanned<Value>> others;
  while (auto value = args.eat_value()) others.push_back(std::move(*value));
  const std::size_t n = array.size();
  std::vector<Value> rows;

  if (others.empty()) {
    rows.reserve(n);
    for (Value& item : take_items(array)) rows.push_back(Value::from_array(Array({std::move(item)})));
    return Array(std::move(rows));
  }

  std::vector<Array> arrays;
  std::vector<SourceDiagnostic> errors;
  for (const Spanned<Value>& other : others) {
    auto cast = FromValue<Array>::cast(other.v);
    if (!cast.has_value()) {
      for (const SourceDiagnostic& error : cast_error(other.span, cast.error())) errors.push_back(error);
      continue;
    }
    arrays.push_back(std::move(cast).value());
  }
  if (!errors.empty()) return utils::unexpected(DiagList(std::move(errors)));

  if (exact) {
    for (std::size_t k = 0; k < arrays.size(); ++k) {
      const std::size_t m = arrays[k].size();
      if (m == n) continue;
      std::string text = arrays.size() == 1 ? "second array has different length ("
                                            : "array has different length (";
      text += std::to_string(m) + ") from first array (" + std::to_string(n) + ")";
      errors.push_back(SourceDiagnostic::error(others[k].span, text));
    }
    if (!errors.empty()) return utils::unexpected(DiagList(std::move(errors)));
  }

  std::size_t rows_count = n;
  for (const Array& other : arrays) rows_count = std::min(rows_count, other.size());
  rows.reserve(rows_count);
  std::vector<Value> items = take_items(array);
  for (std::size_t i = 0; i < rows_count; ++i) {
    if (arrays.size() == 1) {
      rows.push_back(pair_into_value(std::move(items[i]), arrays[0][i]));
      continue;
    }
    std::vector<Value> row;
    row.reserve(arrays.size() + 1);
    row.push_back(std::move(items[i]));
    for (const Array& other : arrays) row.push_back(other[i]);
    rows.push_back(Value::from_array(Array(std::move(row))));
  }
  return Array(std::move(rows));
}

MessageResult<Dict> to_dict(Array array) {
  Dict out;
  for (Value& item : take_items(array)) {
    if (!item.is(Kind::Array)) {
      return utils::unexpected(message("expected (str, any) pairs, found " +
                                       std::string(item.ty().long_name())));
    }
    Array pair = std::move(item.as_array_mut());
    if (pair.size() != 2) {
      return utils::unexpected(message("expected pairs of length 2, found length " +
                                       std::to_string(pair.size())));
    }
    std::vector<Value> parts = take_items(pair);
    auto key = FromValue<Str>::cast(parts[0]);
    if (!key.has_value()) {
      return utils::unexpected(message("expected key of type str, found " +
                                       std::string(parts[0].ty().long_name())));
    }
    out.insert(std::move(key).value(), std::move(parts[1]));
  }
  return out;
}

// ---- Iteration, folding and transformation ---------------------------------------------

DiagResult<Array> map(Engine& engine, const Context& context, Array array, const Func& mapper) {
  // The types of a large table's cells or the lengths of its rows are
  // answered here rather than by a call per item. Calls are timed, so the
  // direct answers are left aside while timings are taken.
  if (const DirectAnswer direct = direct_answer(mapper);
      direct != nullptr && !utils::ENABLED.load(std::memory_order_relaxed)) {
    if (array.is_unique()) {
      for (Value& item : array.make_mut()) {
        if (direct(item, item)) continue;
        SELVO_TRY(Value value, mapper.call(engine, context, std::span(&item, 1)));
        item = std::move(value);
      }
      return array;
    }
    std::vector<Value> mapped(array.size());
    for (std::size_t i = 0; i < mapped.size(); ++i) {
      const Value& item = array[i];
      if (direct(item, mapped[i])) continue;
      SELVO_TRY(Value value, mapper.call(engine, context, std::span(&item, 1)));
      mapped[i] = std::move(value);
    }
    return Array(std::move(mapped));
  }
  // An array held nowhere else takes the results in its own slots (a
  // mapper sees only its item, never the array).
  if (array.is_unique()) {
    std::vector<Value>& items = array.make_mut();
    for (Value& item : items) {
      SELVO_TRY(Value value, mapper.call(engine, context, std::span(&item, 1)));
      item = std::move(value);
    }
    return array;
  }
  // Each call takes its item as an argument of its own, so the items are
  // read where they are: an array also bound elsewhere is not copied first.
  std::vector<Value> mapped;
  mapped.reserve(array.size());
  for (const Value& item : array) {
    SELVO_TRY(Value value, mapper.call(engine, context, std::span(&item, 1)));
    mapped.push_back(std::move(value));
  }
  return Array(std::move(mapped));
}

DiagResult<Array> filter(Engine& engine, const Context& context, Array array, const Func& test) {
  // An array held nowhere else keeps its items by moving them down in its
  // own buffer: nothing is allocated or copied.
  if (array.is_unique()) {
    std::vector<Value>& items = array.make_mut();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      SELVO_TRY(bool keep, ask(engine, context, test, std::span(&items[i], 1)));
      if (!keep) continue;
      if (kept != i) items[kept] = std::move(items[i]);
      ++kept;
    }
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
    if (items.empty()) array.clear();
    return array;
  }
  std::vector<Value> kept;
  for (const Value& item : array) {
    SELVO_TRY(bool keep, ask(engine, context, test, std::span(&item, 1)));
    if (keep) kept.push_back(item);
  }
  return Array(std::move(kept));
}

DiagResult<bool> any(Engine& engine, const Context& context, Array array, const Func& test) {
  for (const Value& item : take_items(array)) {
    SELVO_TRY(bool hit, ask(engine, context, test, std::span(&item, 1)));
    if (hit) return true;
  }
  return false;
}

DiagResult<bool> all(Engine& engine, const Context& context, Array array, const Func& test) {
  for (const Value& item : take_items(array)) {
    SELVO_TRY(bool hit, ask(engine, context, test, std::span(&item, 1)));
    if (!hit) return false;
  }
  return true;
}

namespace {
DiagResult<Value> fold_from(Engine& engine, const Context& context, std::vector<Value> items,
                            std::size_t begin, Value accumulator, const Func& folder) {
  for (std::size_t i = begin; i < items.size(); ++i) {
    std::array<Value, 2> pair{std::move(accumulator), std::move(items[i])};
    SELVO_TRY(accumulator, folder.call(engine, context, pair));
  }
  return accumulator;
}

HintedResult<Value> combine(Array array, std::optional<Value> fallback, std::string_view what,
                            ops::Result (*op)(Value, Value)) {
  if (array.empty()) {
    if (fallback) return std::move(*fallback);
    return utils::unexpected(HintedString{
        "cannot calculate " + std::string(what) + " of empty array with no default", {}});
  }
  std::vector<Value> items = take_items(array);
  Value accumulator = std::move(items[0]);
  for (std::size_t i = 1; i < items.size(); ++i) {
    SELVO_TRY(auto next, op(std::move(accumulator), std::move(items[i])));
    accumulator = std::move(next);
  }
  return accumulator;
}

void flatten_into(std::vector<Value>& out, std::vector<Value> items) {
  for (Value& item : items) {
    if (item.is(Kind::Array)) {
      Array inner = std::move(item.as_array_mut());
      flatten_into(out, take_items(inner));
    } else {
      out.push_back(std::move(item));
    }
  }
}
}  // namespace

DiagResult<Value> fold(Engine& engine, const Context& context, Array array, Value init,
                       const Func& folder) {
  return fold_from(engine, context, take_items(array), 0, std::move(init), folder);
}

DiagResult<Value> reduce(Engine& engine, const Context& context, Array array, const Func& reducer) {
  if (array.empty()) return Value();
  std::vector<Value> items = take_items(array);
  Value first_item = std::move(items[0]);
  return fold_from(engine, context, std::move(items), 1, std::move(first_item), reducer);
}

HintedResult<Value> sum(Array array, std::optional<Value> fallback) {
  return combine(std::move(array), std::move(fallback), "sum", &ops::add);
}

HintedResult<Value> product(Array array, std::optional<Value> fallback) {
  return combine(std::move(array), std::move(fallback), "product", &ops::mul);
}

MessageResult<Array> enumerate(Array array, std::int64_t start) {
  std::vector<Value> items = take_items(array);
  std::vector<Value> out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::int64_t index;
    if (i > static_cast<std::size_t>(INT64_MAX) ||
        __builtin_add_overflow(start, static_cast<std::int64_t>(i), &index)) {
      return utils::unexpected(message("array index is too large"));
    }
    out.push_back(pair_into_value(Value::from_int(index), std::move(items[i])));
  }
  return Array(std::move(out));
}

Array flatten(Array array) {
  std::vector<Value> out;
  out.reserve(array.size());
  flatten_into(out, take_items(array));
  return Array(std::move(out));
}

Array rev(Array array) {
  std::vector<Value> items = take_items(array);
  std::reverse(items.begin(), items.end());
  return Array(std::move(items));
}

Array intersperse(Array array, const Value& separator) {
  if (array.empty()) return Array();
  std::vector<Value> items = take_items(array);
  std::vector<Value> out;
  out.reserve(2 * items.size() - 1);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(separator);
    out.push_back(std::move(items[i]));
  }
  return Array(std::move(out));
}

Array chunks(const Array& array, std::uint64_t size, bool exact) {
  const std::size_t n = array.size();
  const std::size_t count = exact ? n / size : (n + size - 1) / size;
  std::vector<Value> out;
  out.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t begin = k * size;
    const std::size_t end = std::min<std::size_t>(begin + size, n);
    out.push_back(Value::from_array(Array(std::vector<Value>(
        array.begin() + static_cast<std::ptrdiff_t>(begin), array.begin() + static_cast<std::ptrdiff_t>(end)))));
  }
  return Array(std::move(out));
}

MessageResult<Array> windows(const Array& array, std::uint64_t size) {
  const std::size_t n = array.size();
  if (n < size) return Array();
  // Every window holds its own items: n - size + 1 windows of size items.
  if (static_cast<unsigned __int128>(n - size + 1) * size > kMaxArrayLength) {
    return utils::unexpected(SharedString("windows of " + std::to_string(size) + " items over " +
                                          std::to_string(n) + " items are too many items for arrays"));
  }
  std::vector<Value> out;
  out.reserve(n - size + 1);
  for (std::size_t k = 0; k + size <= n; ++k) {
    out.push_back(Value::from_array(Array(std::vector<Value>(
        array.begin() + static_cast<std::ptrdiff_t>(k),
        array.begin() + static_cast<std::ptrdiff_t>(k + size)))));
  }
  return Array(std::move(out));
}

// ---- Sorting and deduplication -----------------------------------------------------------

namespace {

// The first failure met during a sort; later ones are dropped.
struct ErrorSlot {
  std::optional<DiagList> first;
  void offer(DiagList error) {
    if (!first) first = std::move(error);
  }
};

DiagResult<Value> key_of(Engine& engine, const Context& context, const std::optional<Func>& key,
                         const Value& item) {
  if (!key) return item;
  return key->call(engine, context, std::span(&item, 1));
}

}  // namespace

DiagResult<Array> sorted(Engine& engine, const Context& context, Array array,
                         const std::optional<Func>& key, const std::optional<Func>& by, Span span) {
  ErrorSlot slot;
  if (!by) {
    std::vector<Value> items = take_items(array);
    auto less = [&](const Value& a, const Value& b) {
      auto order = ops::compare(a, b);
      if (order.has_value()) return order.value() == std::strong_ordering::less;
      if (!slot.first) {
        SourceDiagnostic error = SourceDiagnostic::error(span, order.error());
        error.hint(key ? "consider defining the comparison with `by` or choosing a different `key`"
                       : "consider choosing a `key` or defining the comparison with `by`");
        slot.offer(DiagList{std::move(error)});
      }
      return false;
    };
    const bool whole_numbers =
        std::all_of(items.begin(), items.end(), [](const Value& item) { return item.kind() == Kind::Int; });
    if (!key && whole_numbers) {
      // Two equal integers are the same value, so no order among equals can
      // be seen: the numbers are sorted by themselves, without the stable
      // sort's buffer or a call per comparison, and written back in place.
      std::vector<std::int64_t> numbers;
      numbers.reserve(items.size());
      for (const Value& item : items) numbers.push_back(item.as_int());
      std::sort(numbers.begin(), numbers.end());
      for (std::size_t i = 0; i < items.size(); ++i) items[i] = Value::from_int(numbers[i]);
      return Array(std::move(items));
    }
    if (!key) {
      // The items are their own keys: compared where they lie, not copied.
      detail::stable_sort(items, less);
    } else {
      detail::stable_sort(items, [&](const Value& a, const Value& b) {
        auto key_a = key_of(engine, context, key, a);
        auto key_b = key_of(engine, context, key, b);
        if (!key_a.has_value()) {
          slot.offer(std::move(key_a).error());
          return false;
        }
        if (!key_b.has_value()) {
          slot.offer(std::move(key_b).error());
          return false;
        }
        return less(key_a.value(), key_b.value());
      });
    }
    if (slot.first) return utils::unexpected(std::move(*slot.first));
    return Array(std::move(items));
  }

  struct Entry {
    std::size_t position = 0;
    Value item;
  };
  std::vector<Entry> entries;
  {
    std::vector<Value> items = take_items(array);
    entries.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) entries.push_back({i, std::move(items[i])});
  }
  // Whether the earlier item x and the later item y are in order.
  auto in_order = [&](const Value& x, const Value& y) -> DiagResult<bool> {
    SELVO_TRY(Value kx, key_of(engine, context, key, x));
    SELVO_TRY(Value ky, key_of(engine, context, key, y));
    std::array<Value, 2> pair{std::move(kx), std::move(ky)};
    SELVO_TRY(Value answer, by->call(engine, context, pair));
    if (!answer.is(Kind::Bool)) {
      return utils::unexpected(error_at_span(
          span, SharedString("expected boolean from `by` function, got " +
                             std::string(answer.ty().long_name()))));
    }
    return answer.as_bool();
  };
  detail::stable_sort(entries, [&](const Entry& a, const Entry& b) {
    if (a.position == b.position) return false;
    const bool a_first = a.position < b.position;
    auto ordered = a_first ? in_order(a.item, b.item) : in_order(b.item, a.item);
    if (!ordered.has_value()) {
      slot.offer(std::move(ordered).error());
      return false;
    }
    return a_first ? ordered.value() : !ordered.value();
  });
  if (slot.first) return utils::unexpected(std::move(*slot.first));
  std::vector<Value> out;
  out.reserve(entries.size());
  for (Entry& entry : entries) out.push_back(std::move(entry.item));
  return Array(std::move(out));
}

namespace {

// A bucket for deduplication that equal values always share (the language's
// equality decides within a bucket): integers, floats and decimals with the
// same small integral value share one, other numbers share one, strings go
// by their bytes, and every other value by its kind (lengths, ratios and
// relative lengths together, as they compare equal across kinds).
std::uint64_t equality_bucket(const Value& value) {
  constexpr double kExact = 9007199254740992.0;  // 2^53: integers below are exact doubles
  const auto integral = [](std::int64_t n) -> std::uint64_t {
    return std::hash<std::int64_t>{}(n) ^ 0x9e3779b97f4a7c15u;
  };
  constexpr std::uint64_t kOtherNumber = 1;
  switch (value.kind()) {
    case Kind::Int: {
      const std::int64_t n = value.as_int();
      return n > -(std::int64_t{1} << 53) && n < (std::int64_t{1} << 53) ? integral(n) : kOtherNumber;
    }
    case Kind::Float: {
      const double f = value.as_float();
      if (f > -kExact && f < kExact && f == std::trunc(f)) return integral(static_cast<std::int64_t>(f));
      return kOtherNumber;
    }
    case Kind::Decimal: {
      const Decimal& d = value.as_decimal();
      if (d != d.trunc()) return kOtherNumber;
      const std::optional<std::int64_t> n = d.to_i64();
      if (n && *n > -(std::int64_t{1} << 53) && *n < (std::int64_t{1} << 53)) return integral(*n);
      return kOtherNumber;
    }
    case Kind::Str: return std::hash<std::string_view>{}(value.as_str().view());
    case Kind::Length:
    case Kind::Ratio:
    case Kind::Relative: return 2;
    default: return 3 + static_cast<std::uint64_t>(value.kind());
  }
}

// ops::equal, answered without its dispatch for the keys a run of
// duplicates most often has: one type, or one integer (a length).
bool equal_in_run(const Value& a, const Value& b) {
  if (a.kind() == b.kind()) {
    if (a.kind() == Kind::Type) return a.as_type() == b.as_type();
    if (a.kind() == Kind::Int) return a.as_int() == b.as_int();
  }
  return ops::equal(a, b);
}

}  // namespace

DiagResult<Array> dedup(Engine& engine, const Context& context, Array array,
                        const std::optional<Func>& key) {
  std::vector<Value> items = take_items(array);
  std::vector<Value> out;
  out.reserve(items.size());
  // The keys of the kept items, by bucket: each key is computed once and
  // compared only with the keys it could equal.
  std::vector<Value> kept_keys;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> buckets;
  // The kept key the last item was, or equalled: the items of a long list
  // come in runs of one key (the types of a table's cells, the lengths of
  // its rows), each then told a duplicate by one comparison. An item equal
  // to that key is one whatever else it equals; equality is not always
  // transitive, so it is the kept key, not the last item, that is compared.
  std::optional<std::size_t> last;
  // Without a key, an item is compared where it lies and copied only when
  // kept.
  std::optional<Value> computed;
  for (Value& item : items) {
    if (key) {
      SELVO_TRY(Value item_key, key->call(engine, context, std::span(&item, 1)));
      computed = std::move(item_key);
    }
    const Value& item_key = key ? *computed : item;
    if (last && equal_in_run(item_key, kept_keys[*last])) continue;
    std::vector<std::size_t>& bucket = buckets[equality_bucket(item_key)];
    bool duplicate = false;
    for (std::size_t kept : bucket) {
      if (ops::equal(item_key, kept_keys[kept])) {
        duplicate = true;
        last = kept;
        break;
      }
    }
    if (duplicate) continue;
    last = kept_keys.size();
    bucket.push_back(kept_keys.size());
    kept_keys.push_back(key ? std::move(*computed) : item);
    out.push_back(std::move(item));
  }
  return Array(std::move(out));
}

}  // namespace array
}  // namespace selvo::library
