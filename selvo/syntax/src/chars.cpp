#include "selvo/syntax/chars.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>

#include <memory>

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
  if (text.empty()) return false;
  for (std::size_t pos = 0; pos < text.size();) {
    auto [c, len] = utf8::decode(text, pos);
    if (pos == 0 ? !is_id_start(c) : !is_id_continue(c)) return false;
    pos += len;
  }
  return true;
}

bool is_cjk_script(char32_t c) {
  if (c < 0x80) return false;
  UErrorCode status = U_ZERO_ERROR;
  switch (uscript_getScript(static_cast<UChar32>(c), &status)) {
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_HANGUL:
      return U_SUCCESS(status);
    default:
      return false;
  }
}

namespace {

// Building a break iterator loads rule data; each thread keeps one.
icu::BreakIterator* character_breaker() {
  thread_local std::unique_ptr<icu::BreakIterator> breaker = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  return breaker.get();
}

}  // namespace

std::size_t grapheme_end(std::string_view text, std::size_t pos) {
  auto first = utf8::decode(text, pos);
  std::size_t after = pos + first.len;
  if (after >= text.size()) return text.size();
  // Two ASCII characters are always separate clusters, except CR LF.
  auto next = static_cast<unsigned char>(text[after]);
  if (first.c < 0x80 && next < 0x80 && !(first.c == '\r' && next == '\n')) return after;

  icu::BreakIterator* breaker = character_breaker();
  if (breaker == nullptr) return after;
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data() + pos,
                             static_cast<std::int64_t>(text.size() - pos), &status);
  if (U_FAILURE(status)) return after;
  breaker->setText(ut, status);
  std::int32_t end = U_SUCCESS(status) ? breaker->following(0) : icu::BreakIterator::DONE;
  // The iterator keeps a shallow clone of `ut`; it is not read again before
  // the next setText replaces it.
  utext_close(ut);
  if (end == icu::BreakIterator::DONE || end <= 0) return after;
  std::size_t result = pos + static_cast<std::size_t>(end);
  if (result < after) return after;
  return utf8::floor_boundary(text, result);
}

}  // namespace selvo::syntax
