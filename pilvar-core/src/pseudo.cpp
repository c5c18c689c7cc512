/*
 * Rewrites a text with accented letters, a bracket at each end and a tail of tildes, leaving
 * whatever stands between braces as it was. transform walks the text character by character and
 * asks accented for a substitute; a character without one comes back unchanged, and that equality
 * is how transform knows to copy it.
 */
#include "pilvar/core/pseudo.hpp"

#include "pilvar/core/utf8.hpp"

namespace pilvar::core::i18n::pseudo {
namespace {

char32_t accented(char32_t c) {
  switch (c) {
    case 'A': return 0x00C5;
    case 'a': return 0x00E5;
    case 'C': return 0x00C7;
    case 'c': return 0x00E7;
    case 'E': return 0x00C9;
    case 'e': return 0x00E9;
    case 'I': return 0x00CE;
    case 'i': return 0x00EE;
    case 'N': return 0x00D1;
    case 'n': return 0x00F1;
    case 'O': return 0x00D6;
    case 'o': return 0x00F6;
    case 'S': return 0x0160;
    case 's': return 0x0161;
    case 'U': return 0x00DC;
    case 'u': return 0x00FC;
    case 'Y': return 0x00DD;
    case 'y': return 0x00FD;
    case 'Z': return 0x017D;
    case 'z': return 0x017E;
    default: return c;
  }
}

}  // namespace

std::string transform(std::string_view text) {
  if (text.empty()) return {};
  std::string out;
  out.reserve(text.size() * 2 + 8);
  utf8::append(out, 0x27E6);
  bool in_placeholder = false;
  std::size_t length = 0;
  for (std::size_t pos = 0; pos < text.size(); ++length) {
    const std::size_t start = pos;
    const char32_t c = utf8::next(text, pos);
    if (c == '{') {
      in_placeholder = true;
    } else if (c == '}') {
      in_placeholder = false;
    }
    if (!in_placeholder && c < 0x80 && accented(c) != c) {
      utf8::append(out, accented(c));
    } else {
      // Copies the source bytes, so an ill-formed byte stays as it is and does not become U+FFFD.
      out.append(text.substr(start, pos - start));
    }
  }
  out.push_back(' ');
  // Rounds 35 percent of the character count up: 10 characters give (350 + 99) / 100 = 4 tildes.
  out.append((35 * length + 99) / 100, '~');
  utf8::append(out, 0x27E7);
  return out;
}

}  // namespace pilvar::core::i18n::pseudo
