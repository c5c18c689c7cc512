/*
 * Holds the fixed list of encoding labels and derives from each label a slug, which goes into the
 * view and also forms the catalogue key of the short name. The order of the list is the order
 * views returns.
 */
#include "pilvar/core/encodings.hpp"

#include <algorithm>
#include <array>

#include "pilvar/core/i18n.hpp"
#include "pilvar/core/utf8.hpp"

namespace pilvar::core::encodings {
namespace {

constexpr std::array<std::string_view, 21> kLabels = {
    "UTF-8",        "UTF-16LE",     "UTF-16BE",     "windows-1252", "ISO-8859-15",
    "windows-1250", "windows-1251", "KOI8-R",       "windows-1253", "windows-1254",
    "windows-1255", "windows-1256", "windows-1257", "windows-1258", "macintosh",
    "Shift_JIS",    "EUC-JP",       "gb18030",      "Big5",         "EUC-KR",
    "IBM866",
};

}  // namespace

std::vector<EncodingView> views() {
  std::vector<EncodingView> out;
  out.reserve(kLabels.size());
  for (std::string_view label : kLabels) out.push_back({std::string(label), slug(label)});
  return out;
}

std::string slug(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  for (std::size_t pos = 0; pos < label.size();) {
    // Stepping by code point rather than by byte gives one underscore per character outside ASCII
    // letters and digits; "ISO-8859-15" becomes "iso_8859_15".
    const char32_t c = utf8::next(label, pos);
    if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('_');
    }
  }
  return out;
}

std::string short_name(std::string_view label, Lang lang) {
  const std::string key = "encoding.short." + slug(label);
  // The key is tested first because i18n::t returns the key itself when there is no entry, which
  // would hide the fallback to the label.
  if (i18n::has_key(lang, key)) return i18n::t(lang, key);
  return std::string(label);
}

bool is_listed(std::string_view label) {
  return std::find(kLabels.begin(), kLabels.end(), label) != kLabels.end();
}

}  // namespace pilvar::core::encodings
