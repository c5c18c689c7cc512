// Written by tools/gen_operators.py from tools/operators.txt; do not edit.
#pragma once

#include <array>
#include <cstdint>

namespace selvo::html::mathml::data {

// A run of keys: the first key, the category code in the high four bits and the
// run length minus one in the low four, and a zero byte.
struct DictEntry {
  std::uint16_t start;
  std::uint8_t category_run;
  std::uint8_t zero;
};

struct FenceRun {
  std::uint16_t start;
  std::uint16_t count;
};

extern const std::array<DictEntry, 236> kDictionary;
extern const std::array<FenceRun, 16> kFenceRuns;
extern const std::array<std::uint16_t, 244> kInlineAxis;

}  // namespace selvo::html::mathml::data
