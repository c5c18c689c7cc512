#pragma once
// The texts the page shows for an engine error: the catalogue message of
// its code with the variables filled from what it carries, and its hint.
// Making them never fails: a key missing from the Spanish catalogue falls
// back to the English text.

#include <cstdint>
#include <optional>
#include <string>

#include "pilvar/core/lang.hpp"
#include "pilvar/render/engine_error.hpp"

namespace pilvar::engine {

// An amount of bytes as people read it: the nearest whole mebibyte, halves
// going up, as "{} MB" with the language's digit grouping. Computed without
// adding, so no amount can overflow.
std::string megabytes(core::Lang lang, std::uint64_t bytes);

// The catalogue text of "error." followed by the error's code, in `lang`.
std::string message(const render::EngineError& error, core::Lang lang);

// The catalogue text of the error's hint key in `lang`, when it has one.
// Hints take no variables.
std::optional<std::string> hint(const render::EngineError& error, core::Lang lang);

}  // namespace pilvar::engine
