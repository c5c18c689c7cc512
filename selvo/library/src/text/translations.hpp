#pragma once
// The built-in translation texts, in byte order of their names.

#include <array>
#include <cstddef>

#include "selvo/library/text/terms.hpp"

namespace selvo::library {

inline constexpr std::size_t kTranslationCount = 100;
extern const std::array<Translation, kTranslationCount> kTranslations;

}  // namespace selvo::library
