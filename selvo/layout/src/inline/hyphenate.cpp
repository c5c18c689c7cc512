// Hyphenation with libhyphen over the pattern files embedded at build time.
// Each file is loaded on first use, converted to UTF-8 when its first line
// names another character set, and then shared read-only by all threads.

#include "inline/hyphenate.hpp"

#include <hyphen.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "inline/patterns.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define SELVO_HYPHEN_LOAD_LEAKS_IGNORED 1
#endif
#endif
#include "selvo/utils/fault.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::layout::inline_ {

namespace {

namespace utf8 = utils::utf8;

// The fewest characters a hyphen may leave before and after it. They follow
// each language's typesetting custom; a file that asks for more wins.
struct MinLengths {
  std::string_view code;
  int left;
  int right;
};
constexpr std::array<MinLengths, 8> kMinLengths{{
    {"cs", 2, 3},
    {"en", 2, 3},
    {"fr", 2, 3},
    {"pt", 2, 3},
    {"sv", 1, 2},
    {"da", 2, 2},
    {"de", 2, 2},
    {"pl", 2, 2},
}};
constexpr int kDefaultMin = 2;

MinLengths min_lengths(std::string_view code) {
  for (const MinLengths& entry : kMinLengths) {
    if (entry.code == code) return entry;
  }
  return {code, kDefaultMin, kDefaultMin};
}

// The pattern file as UTF-8: ICU knows the single-byte sets the files name,
// spelled with a dash after "ISO".
std::string to_utf8(std::span<const unsigned char> bytes) {
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t eol = all.find('\n');
  std::string charset(all.substr(0, eol));
  while (!charset.empty() && (charset.back() == '\r' || charset.back() == ' ')) charset.pop_back();
  const std::string_view body = eol == std::string_view::npos ? std::string_view() : all.substr(eol + 1);
  if (charset == "UTF-8") return std::string(all);
  if (charset.rfind("ISO8859-", 0) == 0) charset.insert(3, "-");
  UErrorCode status = U_ZERO_ERROR;
  std::string out = "UTF-8\n";
  const std::size_t prefix = out.size();
  out.resize(prefix + body.size() * 4 + 4);
  const int32_t written =
      ucnv_convert("UTF-8", charset.c_str(), out.data() + prefix, static_cast<int32_t>(out.size() - prefix),
                   body.data(), static_cast<int32_t>(body.size()), &status);
  if (U_FAILURE(status)) utils::fault("embedded hyphenation patterns in an unknown character set");
  out.resize(prefix + static_cast<std::size_t>(written));
  return out;
}

struct DictFree {
  void operator()(HyphenDict* dict) const { hnj_hyphen_free(dict); }
};

struct LoadedPatterns {
  std::once_flag once;
  std::unique_ptr<HyphenDict, DictFree> dict;
};

HyphenDict* load(std::size_t index) {
  static const auto slots = std::make_unique<LoadedPatterns[]>(embedded_pattern_count());
  LoadedPatterns& slot = slots[index];
  std::call_once(slot.once, [&] {
    std::string text = to_utf8(embedded_patterns(index).bytes);
    FILE* file = fmemopen(text.data(), text.size(), "r");
    if (file == nullptr) utils::fault("cannot read embedded hyphenation patterns");
    // Loading some files (the Polish one) loses a few hundred bytes inside
    // the library, once per process; the leak checker is told to ignore
    // them so that it keeps watching everything else.
#ifdef SELVO_HYPHEN_LOAD_LEAKS_IGNORED
    __lsan_disable();
#endif
    slot.dict.reset(hnj_hyphen_load_file(file));
#ifdef SELVO_HYPHEN_LOAD_LEAKS_IGNORED
    __lsan_enable();
#endif
    std::fclose(file);
    if (!slot.dict) utils::fault("cannot load embedded hyphenation patterns");
  });
  return slot.dict.get();
}

std::optional<std::size_t> pattern_index(std::string_view code) {
  const std::size_t count = embedded_pattern_count();
  for (std::size_t i = 0; i < count; ++i) {
    if (embedded_patterns(i).code == code) return i;
  }
  return std::nullopt;
}

}  // namespace

bool has_hyphenation_patterns(std::string_view code) { return pattern_index(code).has_value(); }

std::vector<std::size_t> hyphenation_points(std::string_view code, std::string_view word) {
  std::vector<std::size_t> out;
  const std::optional<std::size_t> index = pattern_index(code);
  if (!index || word.empty()) return out;

  // The patterns are lower case; lowering may change a character's length,
  // so each character's end is kept in both spellings.
  std::string lowered;
  std::vector<std::size_t> word_ends;
  for (std::size_t at = 0; at < word.size();) {
    const char32_t c = utf8::next(word, at);
    utf8::append(lowered, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
    word_ends.push_back(at);
    if (word_ends.size() > kMaxHyphenatedWordChars) return out;
  }

  HyphenDict* dict = load(*index);
  const MinLengths mins = min_lengths(code);
  std::vector<char> hyphens(lowered.size() + 5, '0');
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  const int failed = hnj_hyphen_hyphenate3(dict, lowered.data(), static_cast<int>(lowered.size()), hyphens.data(),
                                           nullptr, &rep, &pos, &cut, mins.left, mins.right, mins.left, mins.right);
  const auto release = [&] {
    if (rep != nullptr) {
      for (std::size_t i = 0; i < lowered.size(); ++i) std::free(rep[i]);
      std::free(rep);
    }
    std::free(pos);
    std::free(cut);
  };
  if (failed != 0) {
    release();
    return out;
  }
  // The marks of UTF-8 patterns come back one per character: an odd one
  // allows a hyphen after it. A point that changes the spelling around it
  // (a replacement) is passed over, since the word's syllables must
  // concatenate to the word.
  for (std::size_t k = 0; k + 1 < word_ends.size(); ++k) {
    if ((hyphens[k] - '0') % 2 == 1 && (rep == nullptr || rep[k] == nullptr)) out.push_back(word_ends[k]);
  }
  release();
  return out;
}

}  // namespace selvo::layout::inline_
