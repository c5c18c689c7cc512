#pragma once
// The packed CSL locale files the build writes (tools/pack_csl_locales.py),
// sorted by their codes.
#include <cstddef>
#include <string_view>

#include "packed.hpp"

namespace selvo::library::csl::embedded {

struct PackedLocale {
  std::string_view code;
  PackedRange range;
};

const unsigned char* packed_start();
const unsigned char* packed_end();
extern const std::size_t kLocaleCount;
extern const PackedLocale kLocales[];

}  // namespace selvo::library::csl::embedded
