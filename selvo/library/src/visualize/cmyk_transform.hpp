#pragma once
// The CMYK-to-sRGB transform through the program's embedded CMYK input
// profile: made once on first use, then shared read-only by all threads.

#include <array>
#include <cstdint>
#include <span>

namespace selvo::library {

// Four ink bytes (0 no ink, 255 full ink) to three sRGB bytes. A profile
// that cannot be read or a transform that cannot be made is an internal
// fault: the profile is part of the program.
std::array<std::uint8_t, 3> cmyk_transform(std::array<std::uint8_t, 4> ink);

// The embedded profile's bytes (an ICC version 2 input profile).
std::span<const std::uint8_t> cmyk_profile_bytes();

}  // namespace selvo::library
