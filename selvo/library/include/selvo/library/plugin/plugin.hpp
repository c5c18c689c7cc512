#pragma once
// WebAssembly plugins: the `plugin` function, whose module holds a function
// for every function the WebAssembly module exports, and the budgets every
// call of such a function runs with.

#include <cstdint>

#include "selvo/library/foundations/native.hpp"

namespace selvo::library {

// Instructions one call of a plugin function may execute: a plugin that
// loops forever ends with "out of fuel" instead of hanging the render.
inline constexpr std::uint64_t kPluginFuel = 1'000'000'000;
// Pages of 64 KiB a plugin's memory may grow to (1 GiB).
inline constexpr std::uint32_t kMaxPluginMemoryPages = 16384;

// The record bound in the global scope; `plugin.transition` is in its scope.
extern const NativeFuncData kPluginLoad;

}  // namespace selvo::library
