/*
 * Answers yes-or-no questions about code points from ICU's property, category and script tables,
 * and checks whole identifiers by decoding them one character at a time.
 */
#include "selvo/syntax/chars.hpp"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include "selvo/syntax/utf8.hpp"

namespace selvo::syntax {
namespace detail {

bool is_whitespace_slow(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

bool is_xid_start_slow(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_START); }

bool is_xid_continue_slow(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_CONTINUE);
}

bool is_numeric_slow(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool is_alphabetic_slow(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

}  // namespace detail

bool is_valid_ident(std::string_view text) {
  // Empty text has no start character and is refused here; the loop alone would accept it.
  if (text.empty()) return false;
  for (std::size_t pos = 0; pos < text.size();) {
    auto [c, len] = utf8::decode(text, pos);
    // Only the character at byte 0 meets the start test; the later ones meet the continue test.
    if (pos == 0 ? !is_id_start(c) : !is_id_continue(c)) return false;
    pos += len;
  }
  return true;
}

bool is_cjk_script(char32_t c) {
  // ASCII belongs to none of the scripts below, so it skips the ICU lookup.
  if (c < 0x80) return false;
  UErrorCode status = U_ZERO_ERROR;
  switch (uscript_getScript(static_cast<UChar32>(c), &status)) {
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_HANGUL:
      // A failed lookup counts as not CJK.
      return U_SUCCESS(status);
    default:
      return false;
  }
}

}  // namespace selvo::syntax
