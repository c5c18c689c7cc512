/*
 * Lowercases text, byte by byte when it is pure ASCII and through ICU otherwise.
 */
#include "formats/zipread/fold.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdint>

namespace pilvar::emit::formats::zipread {

std::string fold_case(std::string_view text) {
  bool ascii = true;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  std::string out;
  if (ascii) {
    out.assign(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  icu::UnicodeString wide = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  // The root locale keeps the result independent of the machine's settings: under a Turkish locale
  // "I" would become a dotless i.
  wide.toLower(icu::Locale::getRoot());
  wide.toUTF8String(out);
  return out;
}

}  // namespace pilvar::emit::formats::zipread
