// Lookups in the MathML operator dictionary. The table, the fence runs and
// the inline-axis list are written by tools/gen_operators.py.

#include "selvo/html/operators.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "operators_data.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::html::mathml {

namespace {

// Widths in em, counted in eighteenths. build_operator compares them exactly with an item's
// spacing.
constexpr double kThick = 5.0 / 18.0;
constexpr double kMedium = 4.0 / 18.0;
constexpr double kThin = 3.0 / 18.0;

constexpr std::uint8_t kStretchy = OperatorProperties::kStretchy;
constexpr std::uint8_t kSymmetric = OperatorProperties::kSymmetric;
constexpr std::uint8_t kLargeop = OperatorProperties::kLargeop;
constexpr std::uint8_t kMovablelimits = OperatorProperties::kMovablelimits;

// The records by category: Default, ForceDefault, then A to M.
enum class Category : std::uint8_t { Default = 0, ForceDefault = 1, A, B, C, D, E, F, G, H, I, J, K, L, M };

// Indexed by Category's number, so the order must follow the enum, as must kCategoryNames. Default
// and ForceDefault hold equal values; they differ in how OperatorInfo::of treats them.
constexpr std::array<OperatorInfo, 15> kRecords = {{
    {kThick, kThick, {}, std::nullopt},
    {kThick, kThick, {}, std::nullopt},
    {kThick, kThick, {kStretchy}, Form::Infix},
    {kMedium, kMedium, {}, Form::Infix},
    {kThin, kThin, {}, Form::Infix},
    {0, 0, {}, Form::Prefix},
    {0, 0, {}, Form::Postfix},
    {0, 0, {kStretchy | kSymmetric}, Form::Prefix},
    {0, 0, {kStretchy | kSymmetric}, Form::Postfix},
    {kThin, kThin, {kSymmetric | kLargeop}, Form::Prefix},
    {0, 0, {kStretchy}, Form::Postfix},
    {kThin, kThin, {kSymmetric | kLargeop | kMovablelimits}, Form::Prefix},
    {0, 0, {}, Form::Infix},
    {kThin, 0, {}, Form::Prefix},
    {0, kThin, {}, Form::Infix},
}};

constexpr std::array<std::string_view, 15> kCategoryNames = {
    "Default", "ForceDefault", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M"};

// The table's category codes to categories; codes that do not occur map to
// Default.
constexpr std::array<Category, 16> kCodes = {
    Category::A, Category::D, Category::E, Category::Default, Category::B, Category::F, Category::G, Category::Default,
    Category::C, Category::H, Category::I, Category::Default, Category::K, Category::J, Category::Default, Category::Default};

// The two-character operators; a pair's key is kPairBase plus its position.
constexpr std::uint16_t kPairBase = 0x320;
// The position is part of the key, so the order must match the dictionary table: "!=" is second
// and gets 0x321.
constexpr std::array<std::string_view, 18> kPairs = {"!!", "!=", "&&", "**", "*=", "++", "+=", "--", "-=",
                                                     "->", "//", "/=", ":=", "<=", "<>", "==", ">=", "||"};

// The pairs are ASCII, so their two bytes are two characters; a single character of two bytes
// matches none of them.
std::optional<std::uint16_t> pair_key(std::string_view text) {
  if (text.size() != 2) return std::nullopt;
  for (std::size_t i = 0; i < kPairs.size(); ++i) {
    if (kPairs[i] == text) return static_cast<std::uint16_t>(kPairBase + i);
  }
  return std::nullopt;
}

// Up to three characters of a text and how many it holds (three meaning
// three or more).
struct Chars {
  std::array<char32_t, 3> c{};
  std::size_t count = 0;
};

Chars first_chars(std::string_view text) {
  Chars out;
  std::size_t pos = 0;
  while (pos < text.size() && out.count < 3) out.c[out.count++] = utils::utf8::next(text, pos);
  return out;
}

// The last entry whose start is not above `key`, found with a fixed number
// of halvings whatever the key.
Category table_lookup(std::uint16_t key) {
  const auto& table = data::kDictionary;
  std::size_t base = 0;
  std::size_t size = table.size();
  // The entry sought lies within the size entries from base on, and each round shrinks that
  // stretch. The table must be sorted by start and not empty.
  while (size > 1) {
    const std::size_t half = size / 2;
    base = table[base + half].start <= key ? base + half : base;
    size -= half;
  }
  const data::DictEntry& entry = table[base];
  // The low four bits hold the run length minus one: a run with 4 there covers its start and the
  // next four keys, and a key five above falls to Default. The first test catches a key below the
  // first entry.
  if (entry.start > key || key - entry.start > (entry.category_run & 0x0F)) return Category::Default;
  return kCodes[entry.category_run >> 4];
}

Category category_of(std::string_view text, Form form) {
  const Chars chars = first_chars(text);
  std::size_t units = 0;
  // Length is counted in UTF-16 units, so one character above U+FFFF counts as two. Three
  // characters reach at least three units and end as Default.
  for (std::size_t i = 0; i < chars.count; ++i) units += chars.c[i] > 0xFFFF ? 2 : 1;
  if (units != 1 && units != 2) return Category::Default;
  std::uint16_t key = 0;
  if (chars.count == 1 && chars.c[0] > 0xFFFF) {
    const bool arabic_arrow = chars.c[0] == 0x1EEF0 || chars.c[0] == 0x1EEF1;
    return form == Form::Postfix && arabic_arrow ? Category::I : Category::Default;
  }
  if (chars.count == 2 && chars.c[1] != 0x338 && chars.c[1] != 0x20D2) {
    const std::optional<std::uint16_t> pair = pair_key(text);
    if (!pair) return Category::Default;
    key = *pair;
  } else {
    // One character, or one with a negating overlay that takes the entry of
    // the character it negates.
    const char32_t c = chars.c[0];
    // The pairs' keys start in this range, so a single character from it must not reach the table.
    if (c >= 0x320 && c <= 0x3FF) return Category::Default;
    if (form == Form::Infix) {
      if (c == U',' || c == U':' || c == U';') return Category::M;
      // ForceDefault is not Default, so OperatorInfo::of stops here instead of trying the other
      // forms.
      if (c == U'|' || c == 0x223C) return Category::ForceDefault;
    } else if (form == Form::Prefix) {
      if (c == 0x2145 || c == 0x2146 || c == 0x2202 || (c >= 0x221A && c <= 0x221C)) return Category::L;
    }
    if (c < 0x400) {
      key = static_cast<std::uint16_t>(c);
    } else if (c >= 0x2000 && c <= 0x2BFF) {
      // Moves U+2000 to U+2BFF down to 0x400 to 0xFFF, directly after the low characters: U+2211
      // becomes 0x611.
      key = static_cast<std::uint16_t>(c - 0x1C00);
    } else {
      return Category::Default;
    }
  }
  // Keys stay below 0x1000 up to here, so each form gets a band of its own in the table.
  return table_lookup(static_cast<std::uint16_t>(key + static_cast<std::uint16_t>(form) * 0x1000));
}

}  // namespace

std::string_view form_name(Form form) {
  switch (form) {
    case Form::Infix: return "infix";
    case Form::Prefix: return "prefix";
    case Form::Postfix: return "postfix";
  }
  return "infix";
}

// An exact request, or one that finds a category, gets the record for its own form. Otherwise the
// forms are tried in a fixed order and the first hit wins; with no hit the Default record comes
// back. The reference points into kRecords, which category() relies on.
const OperatorInfo& OperatorInfo::of(std::string_view text, Form form, bool exact) {
  const Category found = category_of(text, form);
  if (exact || found != Category::Default) return kRecords[static_cast<std::size_t>(found)];
  for (const Form other : {Form::Infix, Form::Postfix, Form::Prefix}) {
    const Category fallback = category_of(text, other);
    if (fallback != Category::Default) return kRecords[static_cast<std::size_t>(fallback)];
  }
  return kRecords[static_cast<std::size_t>(Category::Default)];
}

// Uses the record's position in kRecords, so it works on a reference from of(), not on a copy.
std::string_view OperatorInfo::category() const {
  return kCategoryNames[static_cast<std::size_t>(this - kRecords.data())];
}

bool is_fence(std::string_view text) {
  std::uint32_t key = 0;
  if (const std::optional<std::uint16_t> pair = pair_key(text)) {
    key = *pair;
  } else {
    const Chars chars = first_chars(text);
    if (chars.count != 1) return false;
    key = chars.c[0];
  }
  return std::any_of(data::kFenceRuns.begin(), data::kFenceRuns.end(), [&](const data::FenceRun& run) {
    // The first test keeps the subtraction from wrapping below zero.
    return key >= run.start && key - run.start < run.count;
  });
}

// Characters above U+FFFF are settled before the cast to 16 bits, which would cut them down to
// another character. The list must be sorted for the binary search.
bool stretches_horizontally(char32_t c) {
  if (c > 0xFFFF) return c == 0x1EEF0 || c == 0x1EEF1;
  return std::binary_search(data::kInlineAxis.begin(), data::kInlineAxis.end(), static_cast<std::uint16_t>(c));
}

// True for a lone letter or sign that a browser turns italic in an identifier element; longer
// texts keep their look and give false. The Greek capitals skip 0x3A2, which is unassigned.
bool will_auto_transform(std::string_view text) {
  const Chars chars = first_chars(text);
  if (chars.count != 1) return false;
  const char32_t c = chars.c[0];
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || c == 0x131 || c == 0x237 ||
         (c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3A9) || (c >= 0x3B1 && c <= 0x3C9) ||
         c == 0x3D1 || c == 0x3D5 || c == 0x3D6 || c == 0x3F0 || c == 0x3F1 || c == 0x3F4 || c == 0x3F5 ||
         c == 0x2202 || c == 0x2207;
}

}  // namespace selvo::html::mathml
