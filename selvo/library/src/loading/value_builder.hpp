#pragma once
// The value builder that the JSON, YAML, TOML and CBOR readers share, so
// that the four formats agree on numbers, maps and datetimes.

#include <cstdint>
#include <string>
#include <string_view>

#include "selvo/library/foundations/value.hpp"

namespace selvo::library::loading {

// The type mismatch of an item the builder takes for an enumeration (a tag
// that no reader resolves): "invalid type: enum, expected a Selvo value".
std::string enum_mismatch();
// Integers: within the signed 64-bit range an int, else the nearest float.
Value build_unsigned(std::uint64_t n);
Value build_i128(__int128 n);
Value build_u128(unsigned __int128 n);
// A finished map: the private form of a TOML datetime becomes the datetime,
// in every format; any other map stays a dictionary.
Value build_map(Dict dict);
inline Str str_of(std::string_view text) { return Str(text); }

}  // namespace selvo::library::loading
