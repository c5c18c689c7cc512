// The `name` table lookup and the trimming of style words from family names.

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <string>

#include "selvo/library/text/font.hpp"
#include "sfnt.hpp"

namespace selvo::library {

namespace {

// Mac OS Roman above 0x7F.
constexpr std::array<char16_t, 128> kMacRoman = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// U8_APPEND_UNSAFE does no checking, so callers must pass a Unicode scalar value; decode_utf16be
// keeps to this by turning away unpaired surrogates first.
void append_utf8(std::string& out, UChar32 c) {
  char buffer[U8_MAX_LENGTH];
  std::int32_t length = 0;
  U8_APPEND_UNSAFE(buffer, length, c);
  out.append(buffer, static_cast<std::size_t>(length));
}

// Decoding is all or nothing: an odd byte count or a surrogate without its partner gives nullopt,
// which lets lookup_name go on to a later record.
std::optional<std::string> decode_utf16be(sfnt::View bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    // The even length checked above guarantees two bytes at i. The trail unit at i + 2 does need a
    // test, as the string may end after a lead.
    char32_t unit = *bytes.u16(i);
    if (U16_IS_LEAD(unit)) {
      auto trail = bytes.u16(i + 2);
      if (!trail || !U16_IS_TRAIL(*trail)) return std::nullopt;
      // D83D followed by DE00 becomes U+1F600. The extra step over the trail adds to the loop's
      // own, four bytes in total.
      append_utf8(out, U16_GET_SUPPLEMENTARY(unit, *trail));
      i += 2;
    } else if (U16_IS_TRAIL(unit)) {
      return std::nullopt;
    } else {
      append_utf8(out, static_cast<UChar32>(unit));
    }
  }
  return out;
}

std::string decode_mac_roman(sfnt::View bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t byte : bytes.bytes()) {
    // Bytes from 0x80 up index the table from zero, so 0x8E reads entry 14, U+00E9. Each byte
    // value has a mapping, hence no failure case.
    append_utf8(out, byte < 0x80 ? byte : kMacRoman[byte - 0x80]);
  }
  return out;
}

// Compared with the lowercased name, so entries must be lowercase. No entry is the tail of
// another, so their order does not affect the result.
constexpr std::array<std::string_view, 32> kStyleSuffixes = {
    "normal", "italic", "oblique", "slanted", "thin",  "th",        "hairline", "light",
    "lt",     "regular", "medium", "med",     "md",    "bold",      "bd",       "demi",
    "extb",   "black",  "blk",     "bk",      "heavy", "narrow",    "condensed", "cond",
    "cn",     "cd",     "compressed", "expanded", "exp", "vf",      "var",      "variable"};

// Removed only in front of a style suffix: "Foo Ultra" stays whole. "ex" must precede "x", since
// the search stops at the first match and "x" would find an "e", not a separator, before it.
constexpr std::array<std::string_view, 10> kStyleModifiers = {
    "extra", "ext", "ex", "x", "semi", "sem", "sm", "demi", "dem", "ultra"};

bool is_separator(char c) { return c == ' ' || c == '-' || c == '_'; }

}  // namespace

// Returns the first record with this id that decodes; the language field is not consulted. A
// truncated record, a string outside the storage or a platform above 4 ends the lookup, even on a
// record for another name, because those checks come before the id test.
std::optional<std::string> lookup_name(hb_face_t* face, std::uint16_t name_id) {
  sfnt::View table = sfnt::table(face, Tag::from_bytes("name"));
  auto count = table.u16(2);
  auto storage_offset = table.u16(4);
  if (!count || !storage_offset) return std::nullopt;
  sfnt::View storage = table.from(*storage_offset).value_or(sfnt::View());
  for (std::size_t i = 0; i < *count; ++i) {
    // Records of 12 bytes follow a 6-byte header, so record 2 starts at byte 30. The slice covers
    // the whole record, which is why its fields are read without tests.
    auto record = table.slice(6 + i * 12, 12);
    if (!record) return std::nullopt;
    std::uint16_t platform = *record->u16(0);
    std::uint16_t encoding = *record->u16(2);
    std::uint16_t id = *record->u16(6);
    auto bytes = storage.slice(*record->u16(10), *record->u16(8));
    if (platform > 4 || !bytes) return std::nullopt;
    if (id != name_id) continue;
    std::optional<std::string> text;
    if (platform == 0 || (platform == 3 && (encoding == 0 || encoding == 1))) {
      text = decode_utf16be(*bytes);
    } else if (platform == 1 && encoding == 0) {
      text = decode_mac_roman(*bytes);
    }
    if (text) return text;
  }
  return std::nullopt;
}

// Cuts style words from the end in rounds: "Foo Bold Italic" loses " Italic" first, then " Bold".
// A cut needs a separator before the word or its modifier, so "Cobold" stays whole, as does a
// family named just "Black".
std::string trim_style_suffixes(std::string_view family) {
  // Unicode white space at both ends, then leading full stops.
  std::size_t start = 0;
  std::size_t end = family.size();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(family.data());
  const auto length = static_cast<std::int32_t>(family.size());
  while (start < end) {
    auto at = static_cast<std::int32_t>(start);
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = static_cast<std::size_t>(at);
  }
  while (end > start) {
    auto at = static_cast<std::int32_t>(end);
    UChar32 c;
    U8_PREV(bytes, static_cast<std::int32_t>(start), at, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = static_cast<std::size_t>(at);
  }
  while (start < end && family[start] == '.') ++start;
  std::string_view text = family.substr(start, end - start);

  // Byte positions of the lowercased copy equal those of the text.
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }

  // trimmed is the end accepted so far; t is the tentative end within a round and is dropped if no
  // separator confirms it.
  std::size_t trimmed = lower.size();
  for (;;) {
    const std::size_t before = trimmed;
    std::size_t t = trimmed;
    bool removed = false;
    for (std::size_t i = 0; i < kStyleSuffixes.size();) {
      std::string_view word = kStyleSuffixes[i];
      if (std::string_view(lower).substr(0, t).ends_with(word)) {
        t -= word.size();
        removed = true;
        // Start over, since another word may now be at the end: "bolditalic" loses "italic", then
        // "bold".
        i = 0;
      } else {
        ++i;
      }
    }
    if (!removed) break;
    if (t > 0 && is_separator(lower[t - 1])) {
      --t;
      trimmed = t;
    }
    std::string_view rest = std::string_view(lower).substr(0, t);
    for (std::string_view word : kStyleModifiers) {
      if (!rest.ends_with(word)) continue;
      // The size test keeps the index from going below zero. For "noto sans semibold", t is 14
      // after "bold" is cut, "semi" matches, the space is at 9, and 9 becomes the new end.
      if (word.size() < t && is_separator(lower[t - word.size() - 1])) {
        trimmed = t - word.size() - 1;
      }
      break;
    }
    // Each further round needs a shorter end than the last, so the loop must finish.
    if (trimmed >= before) break;
  }
  return std::string(text.substr(0, trimmed));
}

}  // namespace selvo::library
