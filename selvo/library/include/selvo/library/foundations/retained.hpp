#pragma once
// What a value holds beyond its own object, for the byte budget of
// memoised results (utils::kMemoByteBudget).

#include <cstddef>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/value.hpp"

namespace selvo::library {

// The bytes of the value's strings, byte buffers and collection items,
// counted wherever they are reached (storage shared by several holders
// counts once per holder). Content and other handles count their handle
// alone. The walk uses no recursion and visits at most kRetainedWalk
// values; a collection counts all its items' objects at once, so a
// large one counts as large even where the walk stops.
std::size_t retained_bytes(const Value& value);
// A value's bytes, or the diagnostics' list alone.
std::size_t retained_bytes(const DiagResult<Value>& result);

inline constexpr std::size_t kRetainedWalk = 4096;

}  // namespace selvo::library
