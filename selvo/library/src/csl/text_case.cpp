// Text cases by Unicode simple case mapping, one character at a time.

#include "csl/text_case.hpp"

#include <algorithm>
#include <array>

#include <unicode/uchar.h>

#include "selvo/utils/utf8.hpp"

namespace selvo::library::csl {
namespace {

// Words that title case leaves in lower case unless they come first or last.
constexpr std::array<std::string_view, 27> kStopWords = {
    "a",  "an",   "and",  "as",   "at",   "but",  "by", "down", "for", "from", "in", "into", "nor", "of",
    "on", "onto", "or",   "over", "so",   "the",  "till", "to", "up", "via",  "with", "yet", "v"};

// Both the straight apostrophe and U+2019 belong to a word, so `don't` is one word and its `t`
// never counts as a word start. A hyphen does not, so `well-known` is two words.
bool word_char(char32_t c) { return u_isalnum(static_cast<UChar32>(c)) || c == '\'' || c == 0x2019; }

// `next` moves `at` past the character it decodes, which is what ends the loop. Each character
// maps to exactly one other, so `ß` stays `ß` in upper case, but the byte length of the result may
// differ from that of the input.
std::string map_chars(std::string_view text, bool upper) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const char32_t c = utils::utf8::next(text, at);
    const UChar32 mapped = upper ? u_toupper(static_cast<UChar32>(c)) : u_tolower(static_cast<UChar32>(c));
    utils::utf8::append(out, static_cast<char32_t>(mapped));
  }
  return out;
}

bool has_upper(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (u_isupper(static_cast<UChar32>(utils::utf8::next(text, at)))) return true;
  }
  return false;
}

bool has_lower(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (u_islower(static_cast<UChar32>(utils::utf8::next(text, at)))) return true;
  }
  return false;
}

// The texts of the output in order.
void gather(std::vector<OutputElem>& elems, std::vector<std::string*>& out) {
  for (OutputElem& elem : elems) {
    if (auto* piece = std::get_if<TextPiece>(&elem.value)) {
      out.push_back(&piece->text);
    } else if (auto* group = std::get_if<Group>(&elem.value)) {
      gather(group->children, out);
    } else if (auto* link = std::get_if<Link>(&elem.value)) {
      out.push_back(&link->text.text);
    }
  }
}

}  // namespace

// Only the bytes of the first character are mapped. Callers append the rest of the word from the
// length of the original character, not of the mapped one, since the two can differ.
std::string first_character_upper(std::string_view text) {
  if (text.empty()) return {};
  const std::size_t len = utils::utf8::decode(text, 0).len;
  return map_chars(text.substr(0, len), true);
}

std::string fold_case(std::string_view text) { return map_chars(text, false); }

// `gather` collects pointers into the element tree. They stay valid because only the strings are
// replaced and no vector of elements is resized.
void apply_text_case(std::vector<OutputElem>& elems, TextCase text_case) {
  std::vector<std::string*> texts;
  gather(elems, texts);
  if (text_case == TextCase::lowercase || text_case == TextCase::uppercase) {
    for (std::string* text : texts) *text = map_chars(*text, text_case == TextCase::uppercase);
    return;
  }
  std::string whole;
  for (const std::string* text : texts) whole += *text;
  // Judged over all pieces together, so one capitalised piece in a mixed text does not count as
  // all upper case. Digits and letters without case have no say, and a text without any upper case
  // letter gives false.
  const bool all_upper = has_upper(whole) && !has_lower(whole);
  // Words are found in the whole text; the pieces are rewritten word by word.
  bool first_word = true;
  // These flags live outside the loop over the pieces, so `hel` followed by a piece `lo` is one
  // word and the `l` is not taken for a new start.
  bool in_word = false;
  bool capitalize_sentence_done = false;
  for (std::string* text : texts) {
    std::string out;
    std::size_t at = 0;
    while (at < text->size()) {
      const std::size_t start = at;
      const char32_t c = utils::utf8::next(*text, at);
      if (!word_char(c)) {
        utils::utf8::append(out, c);
        // The first word ends at the first separator after it, so opening quotes or spaces before
        // it do not use the flag up.
        if (in_word) first_word = false;
        // After a colon or a sentence's end a subtitle starts like a title.
        if (c == ':' || c == '?' || c == '!') first_word = true;
        in_word = false;
        continue;
      }
      if (in_word) {
        out += text->substr(start, at - start);
        continue;
      }
      // The start of a word: take the word to the end of this piece.
      std::size_t end = at;
      while (end < text->size()) {
        std::size_t next = end;
        if (!word_char(utils::utf8::next(*text, next))) break;
        end = next;
      }
      std::string word = text->substr(start, end - start);
      at = end;
      in_word = true;
      switch (text_case) {
        case TextCase::capitalize_first:
          // The flag is set after the first word of the whole output, even one that starts with a
          // digit: `3 cats` keeps its small `c`.
          if (!capitalize_sentence_done) word = first_character_upper(word) + word.substr(utils::utf8::decode(word, 0).len);
          break;
        case TextCase::capitalize_all:
          word = first_character_upper(word) + word.substr(utils::utf8::decode(word, 0).len);
          break;
        case TextCase::sentence:
          if (all_upper) word = map_chars(word, false);
          if (!capitalize_sentence_done) word = first_character_upper(word) + word.substr(utils::utf8::decode(word, 0).len);
          break;
        case TextCase::title: {
          const std::string lower = map_chars(word, false);
          const bool stop = std::find(kStopWords.begin(), kStopWords.end(), lower) != kStopWords.end();
          if (all_upper) word = lower;
          // A word that already holds a capital, such as `iPhone`, stays as written. Otherwise `a
          // tale of cities: the end` becomes `A Tale of Cities: The End`, where the colon makes
          // `the` a first word again.
          if (!has_upper(word) && (!stop || first_word)) {
            word = first_character_upper(word) + word.substr(utils::utf8::decode(word, 0).len);
          }
          break;
        }
        default: break;
      }
      capitalize_sentence_done = true;
      out += word;
    }
    *text = std::move(out);
  }
}

}  // namespace selvo::library::csl
