#pragma once
// The values of the text element's internal style fields that case
// changes, small capitals and sub- and superscripts push, and that shaping
// and text layout read back. The decorations are in decoration.hpp.

#include <cstdint>
#include <optional>

#include "selvo/library/layout/em.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

// The stored numbers are the published order of each enumeration.
enum class Case : std::uint8_t { Lower = 0, Upper = 1 };
enum class Smallcaps : std::uint8_t { Minuscules = 0, All = 1 };
enum class ScriptKind : std::uint8_t { Sub = 0, Super = 1 };

// How a sub- or superscript is set. An absent shift or size is `auto`: the
// font's script metrics decide, else the defaults below.
struct ShiftSettings {
  bool typographic = true;
  std::optional<Em> shift;  // upwards
  std::optional<Em> size;
  ScriptKind kind = ScriptKind::Sub;

  friend bool operator==(const ShiftSettings&, const ShiftSettings&) = default;
  friend void hash_into(utils::StableHasher& hasher, const ShiftSettings& settings) {
    hash_fields(hasher, settings.typographic, settings.shift, settings.size, settings.kind);
  }
};

}  // namespace selvo::library
