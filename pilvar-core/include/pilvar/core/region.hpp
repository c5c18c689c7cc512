#pragma once
// Reading a locale tag into its language and region, and the regions whose
// paper is Letter.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "pilvar/core/page.hpp"

namespace pilvar::core::region {

// Region codes whose default paper is Letter.
inline constexpr std::array<std::string_view, 14> kLetterRegions = {
    "US", "CA", "MX", "PH", "BZ", "CL", "CO", "CR", "DO", "GT", "PA", "PR", "SV", "VE"};

// The region of a tag such as es_MX.UTF-8, zh-Hans-CN or es-419: two letters
// in capitals or three digits; nothing when the tag has none.
std::optional<std::string> region_of_locale(std::string_view tag);

// The language of a tag in small letters (two or three ASCII letters), or
// nothing.
std::optional<std::string> language_of_locale(std::string_view tag);

// The paper for the system locale: Letter for a listed region, for no locale
// and for a locale without a region; A4 for any other region.
PageSize default_paper(std::optional<std::string_view> locale);

}  // namespace pilvar::core::region
