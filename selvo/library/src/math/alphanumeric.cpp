// The offsets are those of Unicode's Mathematical Alphanumeric Symbols
// block; the letters that were encoded earlier (in Letterlike Symbols) leave
// holes in it, which the tables of exceptions fill.

#include "selvo/library/math/alphanumeric.hpp"

#include <array>
#include <cstdint>
#include <utility>

#include "selvo/utils/utf8.hpp"

namespace selvo::library::math {
namespace {

// Maps one character to its styled form in a math alphabet and appends it to a string as UTF-8.
// append_styled sorts the character into Latin, dotless, Greek or digit, works out whether it is
// italic, and adds its place in the alphabet to the start of the matching run. Latin letters go
// through latin, which looks in a table of exceptions first; Greek ones go through greek_slot. A
// character without a form in the chosen style is appended unchanged.
constexpr bool is_upper_latin(char32_t c) { return c >= U'A' && c <= U'Z'; }
constexpr bool is_lower_latin(char32_t c) { return c >= U'a' && c <= U'z'; }
constexpr bool is_latin(char32_t c) { return is_upper_latin(c) || is_lower_latin(c); }
constexpr bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
constexpr bool is_dotless(char32_t c) { return c == 0x131 || c == 0x237; }

// The slot of a Greek letter (or of one of the symbols styled with them) in
// the 58-slot runs of the block, else -1.
int greek_slot(char32_t c) {
  // 0x3A2 has no character, and its place, 0x3A2 - 0x391 = 17, goes to 0x3F4 below. Capitals end
  // at slot 24 and 0x2207 takes 25, so the small letters start at 26.
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<int>(c - 0x391);
  if (c >= 0x3B1 && c <= 0x3C9) return 26 + static_cast<int>(c - 0x3B1);
  switch (c) {
    case 0x3F4: return 17;  // capital theta symbol, in the place of final sigma
    case 0x2207: return 25;
    case 0x2202: return 51;
    case 0x3F5: return 52;
    case 0x3D1: return 53;
    case 0x3F0: return 54;
    case 0x3D5: return 55;
    case 0x3F1: return 56;
    case 0x3D6: return 57;
    default: return -1;
  }
}

// The bound also takes in the symbols at 51 to 57, which therefore slant by default like small
// letters, while 0x2207 at 25 stays upright.
constexpr bool is_lower_greek(int slot) { return slot >= 26; }

using Hole = std::pair<char32_t, char32_t>;

// Computed, italic h would be 0x1D434 + 26 + 7 = 0x1D455, which is unassigned.
constexpr std::array<Hole, 1> kItalicHoles{{{U'h', 0x210E}}};
constexpr std::array<Hole, 11> kScriptHoles{{{U'B', 0x212C},
                                             {U'E', 0x2130},
                                             {U'F', 0x2131},
                                             {U'H', 0x210B},
                                             {U'I', 0x2110},
                                             {U'L', 0x2112},
                                             {U'M', 0x2133},
                                             {U'R', 0x211B},
                                             {U'e', 0x212F},
                                             {U'g', 0x210A},
                                             {U'o', 0x2134}}};
constexpr std::array<Hole, 5> kFrakturHoles{
    {{U'C', 0x212D}, {U'H', 0x210C}, {U'I', 0x2111}, {U'R', 0x211C}, {U'Z', 0x2128}}};
constexpr std::array<Hole, 7> kDoubleStruckHoles{{{U'C', 0x2102},
                                                  {U'H', 0x210D},
                                                  {U'N', 0x2115},
                                                  {U'P', 0x2119},
                                                  {U'Q', 0x211A},
                                                  {U'R', 0x211D},
                                                  {U'Z', 0x2124}}};

template <std::size_t N>
char32_t latin(char32_t c, char32_t base, const std::array<Hole, N>& holes) {
  for (const auto& [from, to] : holes) {
    if (from == c) return to;
  }
  // Capitals fill the first 26 places and small letters the next: b from 0x1D400 is 26 + 1 = 27
  // further, 0x1D41B. The caller must pass a Latin letter, as anything else is counted as a small
  // one.
  return base + (is_upper_latin(c) ? c - U'A' : 26 + (c - U'a'));
}

char32_t latin(char32_t c, char32_t base) { return latin(c, base, std::array<Hole, 0>{}); }

}  // namespace

void append_styled(std::string& out, char32_t c, std::optional<MathAlphabet> variant, bool bold,
                   Smart<bool> italic_setting) {
  const MathAlphabet alphabet = variant.value_or(MathAlphabet::Serif);
  const int slot = greek_slot(c);
  const bool default_italic =
      alphabet == MathAlphabet::Serif &&
      (is_latin(c) || is_dotless(c) || (slot >= 0 && is_lower_greek(slot)));
  // An explicit setting wins over the default. With none, a serif x is italic and becomes 0x1D434
  // + 26 + 23 = 0x1D465, while a digit or capital Greek letter stays upright.
  const bool italic = italic_setting.custom().value_or(default_italic);

  char32_t styled = c;
  char32_t selector = 0;
  switch (alphabet) {
    case MathAlphabet::Serif:
      if (is_latin(c)) {
        if (bold && italic) styled = latin(c, 0x1D468);
        else if (bold) styled = latin(c, 0x1D400);
        else if (italic) styled = latin(c, 0x1D434, kItalicHoles);
      } else if (is_dotless(c)) {
        // The two dotless letters have an italic form only, so bold leaves them as they are.
        if (italic && !bold) styled = c == 0x131 ? 0x1D6A4 : 0x1D6A5;
      } else if (slot >= 0) {
        // Small alpha has slot 26, so bold italic gives 0x1D71C + 26 = 0x1D736.
        if (bold && italic) styled = 0x1D71C + slot;
        else if (bold) styled = 0x1D6A8 + slot;
        else if (italic) styled = 0x1D6E2 + slot;
      } else if (is_digit(c) && bold) {
        styled = 0x1D7CE + (c - U'0');
      }
      break;
    case MathAlphabet::SansSerif:
      if (is_latin(c)) {
        if (bold && italic) styled = latin(c, 0x1D63C);
        else if (bold) styled = latin(c, 0x1D5D4);
        else if (italic) styled = latin(c, 0x1D608);
        else styled = latin(c, 0x1D5A0);
      } else if (slot >= 0 && bold) {
        // Sans-serif Greek exists only in bold, upright or italic; without bold the letter is left
        // unchanged.
        styled = (italic ? 0x1D790 : 0x1D756) + slot;
      } else if (is_digit(c)) {
        styled = (bold ? 0x1D7EC : 0x1D7E2) + (c - U'0');
      }
      break;
    case MathAlphabet::Monospace:
      if (is_latin(c)) styled = latin(c, 0x1D670);
      else if (is_digit(c)) styled = 0x1D7F6 + (c - U'0');
      break;
    case MathAlphabet::DoubleStruck:
      if (is_latin(c)) styled = latin(c, 0x1D538, kDoubleStruckHoles);
      else if (is_digit(c)) styled = 0x1D7D8 + (c - U'0');
      break;
    case MathAlphabet::Fraktur:
      // The bold run has no holes, so the exceptions apply to the regular weight only. The script
      // case below differs in the same way.
      if (is_latin(c)) styled = bold ? latin(c, 0x1D56C) : latin(c, 0x1D504, kFrakturHoles);
      break;
    case MathAlphabet::Chancery:
    case MathAlphabet::Roundhand:
      if (is_latin(c)) {
        styled = bold ? latin(c, 0x1D4D0) : latin(c, 0x1D49C, kScriptHoles);
        // The standardized variation sequences tell the two script styles
        // apart for capitals.
        if (is_upper_latin(c)) selector = alphabet == MathAlphabet::Chancery ? 0xFE00 : 0xFE01;
      }
      break;
  }
  utils::utf8::append(out, styled);
  // A variation selector acts on the character right before it, so it has to follow the styled
  // letter at once.
  if (selector != 0) utils::utf8::append(out, selector);
}

}  // namespace selvo::library::math
