#include "detect.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "selvo/utils/utf8.hpp"

namespace pilvar::text::detail {
namespace {

bool is_ascii_letter(int b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }
bool is_ascii_lower(int b) { return b >= 'a' && b <= 'z'; }
bool is_ascii_digit(int b) { return b >= '0' && b <= '9'; }
bool is_blank(int b) { return b == ' ' || b == '\t' || b == '\n' || b == '\f' || b == '\r'; }

// The encoding a detector's answer names, or nothing for an answer that
// says nothing about bytes known not to be UTF-8: no answer, a name no
// decoder here knows, UTF-8, UTF-16 and the other decoders detection may
// not give, and plain ASCII (the bytes that are not UTF-8 lie past what the
// detector saw). `unknown` is set for a name no decoder here knows.
const EncodingSpec* from_detector(std::string_view answer, bool* unknown) {
  if (answer.empty() || answer == "ASCII") return nullptr;
  const EncodingSpec* spec = detector_encoding(answer);
  if (spec == nullptr) {
    if (unknown != nullptr) *unknown = true;
    return nullptr;
  }
  switch (spec->kind) {
    case DecoderKind::Utf8:
    case DecoderKind::Utf16Le:
    case DecoderKind::Utf16Be:
    case DecoderKind::Replacement:
    case DecoderKind::XUserDefined:
      return nullptr;
    default:
      return spec;
  }
}

// The detector's guesses in turn, until one names an encoding detection may
// give. First over the sample, told that the input ended only when the
// sample is the whole input; then, when it has no answer before the end,
// once told the end; last, over the bytes that make the input not UTF-8:
// from the start of the line holding the first invalid sequence.
const EncodingSpec* guess(std::string_view bytes, std::string_view sample, const DetectorMaker& make, bool* unknown) {
  const bool whole = bytes.size() <= kDetectSample;
  std::unique_ptr<CharsetDetector> detector = make();
  detector->feed(sample);
  if (whole) detector->end();
  std::string answer = detector->guess();
  if (const EncodingSpec* spec = from_detector(answer, unknown)) return spec;
  if (!whole && answer.empty()) {
    detector->end();
    if (const EncodingSpec* spec = from_detector(detector->guess(), unknown)) return spec;
  }

  const std::size_t invalid = selvo::utils::utf8::valid_prefix(bytes);
  if (invalid >= bytes.size()) return nullptr;
  const std::size_t line_feed = bytes.rfind('\n', invalid);
  const std::size_t from = line_feed == std::string_view::npos ? 0 : line_feed + 1;
  if (from == 0 && whole) return nullptr;  // the same bytes again
  const std::string_view rest = bytes.substr(from, kDetectSample);
  std::unique_ptr<CharsetDetector> again = make();
  again->feed(rest);
  if (from + rest.size() >= bytes.size()) again->end();
  answer = again->guess();
  if (answer.empty() && from + rest.size() < bytes.size()) {
    again->end();
    answer = again->guess();
  }
  return from_detector(answer, unknown);
}

}  // namespace

namespace {

bool iso_8859_15_clue(std::string_view sample) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(sample[i]); };
  const auto strong = [](int b) { return is_ascii_letter(b) || b >= 0xC0; };
  for (std::size_t i = 0; i < sample.size(); ++i) {
    const int b = at(i);
    if (b == 0xA4) return true;
    if (b == 0xA6 || b == 0xA8 || b == 0xBC || b == 0xBD) {
      if ((i > 0 && strong(at(i - 1))) || (i + 1 < sample.size() && strong(at(i + 1)))) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

namespace {

// The non-ASCII characters of a sample read in a multi-byte encoding, by
// script.
struct Reading {
  std::size_t non_ascii = 0;
  std::size_t hangul = 0;    // syllables and letters
  std::size_t korean = 0;    // Hangul, Hanja and the symbols, box drawing and punctuation Korean text sets with them
  std::size_t kana = 0;      // full-width hiragana and katakana
  std::size_t japanese = 0;  // kana, ideographs and the symbols and punctuation Japanese text sets with them
};

// Reads the sample strictly; a character cut off by the end of a sample
// shorter than the input is dropped. Nothing when the sample does not
// decode.
std::optional<Reading> read_sample(const EncodingSpec& encoding, std::string_view sample, bool cut) {
  std::optional<std::string> text;
  for (std::size_t drop = 0; drop <= (cut ? 2U : 0U) && !text && drop < sample.size(); ++drop) {
    text = decode_strict(encoding, sample.substr(0, sample.size() - drop));
  }
  if (!text) return std::nullopt;
  Reading reading;
  for (const char32_t c : selvo::utils::utf8::chars(*text)) {
    if (c < 0x80) continue;
    ++reading.non_ascii;
    const bool hangul = (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x3131 && c <= 0x318E);
    if (hangul) ++reading.hangul;
    if (hangul || (c >= 0x2010 && c <= 0x27FF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0x3200 && c <= 0x32FF) ||
        (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF01 && c <= 0xFFEE)) {
      ++reading.korean;
    }
    const bool kana = (c >= 0x3041 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF);
    if (kana) ++reading.kana;
    if (kana || (c >= 0x2010 && c <= 0x27FF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x4DBF) ||
        (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF01 && c <= 0xFF60)) {
      ++reading.japanese;
    }
  }
  return reading;
}

// Whether some pair of non-ASCII bytes has a byte below 0xA1, which the
// EUC encodings (both bytes in 0xA1-0xFE) do not make. For text that
// decodes strictly as Johab, where every non-ASCII byte leads a pair.
bool has_pair_outside_euc(std::string_view sample) {
  for (std::size_t i = 0; i + 1 < sample.size(); ++i) {
    const auto lead = static_cast<std::uint8_t>(sample[i]);
    if (lead < 0x80) continue;
    if (lead < 0xA1 || static_cast<std::uint8_t>(sample[i + 1]) < 0xA1) return true;
    ++i;
  }
  return false;
}

// Korean text in Johab, which the detector does not know and takes for
// GB18030 or a single-byte code page: the sample decodes as Johab without
// a fault, holds a few Hangul syllables and nine in ten of its characters
// are Korean text (Hangul, Hanja, and the symbols and box drawing set with
// them, which tables of Korean text are drawn with). Johab's
// letter code rejects the byte pairs of other encodings' text within a few
// characters, except the EUC encodings' pairs (kana of EUC-JP are valid
// syllables): those leave the answer to the detector.
constexpr std::size_t kMinJohabLetters = 4;

bool reads_as_johab(std::string_view sample, bool cut) {
  static const EncodingSpec& kJohab = encoding_named("Johab");
  const std::optional<Reading> reading = read_sample(kJohab, sample, cut);
  return reading && reading->hangul >= kMinJohabLetters && reading->korean * 10 >= reading->non_ascii * 9 &&
         has_pair_outside_euc(sample);
}

// Short Japanese text with a little ASCII is often taken for a single-byte
// code page. It stands as Japanese when it decodes in a Japanese encoding
// without a fault to Japanese characters only, kana among them: pairs of
// bytes of single-byte text do not make kana.
const EncodingSpec* reads_as_japanese(std::string_view sample, bool cut) {
  for (const std::string_view name : {"EUC-JP", "Shift_JIS"}) {
    const EncodingSpec& encoding = encoding_named(name);
    const std::optional<Reading> reading = read_sample(encoding, sample, cut);
    if (reading && reading->kana > 0 && reading->japanese == reading->non_ascii) return &encoding;
  }
  return nullptr;
}

bool has_c1_byte(std::string_view sample) {
  return std::any_of(sample.begin(), sample.end(), [](char c) {
    const auto b = static_cast<std::uint8_t>(c);
    return b >= 0x80 && b <= 0x9F;
  });
}

// Whether the encoding reads some byte of the sample as a C1 control (or
// not at all) where windows-1252 has a quote, dash, ellipsis or bullet,
// and every such byte is one of those: Western punctuation the detector
// took for another code page.
bool quotes_read_as_controls(const EncodingSpec& encoding, std::string_view sample) {
  static const EncodingSpec& kWindows1252 = encoding_named("windows-1252");
  bool any = false;
  for (const char byte : sample) {
    const auto b = static_cast<std::uint8_t>(byte);
    if (b < 0x80 || b > 0x9F) continue;
    const std::optional<char32_t> read = decode_single_byte(encoding, b);
    if (read && *read != 0xFFFD && (*read < 0x80 || *read > 0x9F)) continue;
    const std::optional<char32_t> western = decode_single_byte(kWindows1252, b);
    const bool punctuation = western && ((*western >= 0x2013 && *western <= 0x2014) ||
                                         (*western >= 0x2018 && *western <= 0x201E) || *western == 0x2022 ||
                                         *western == 0x2026 || *western == 0x2039 || *western == 0x203A);
    if (!punctuation) return false;
    any = true;
  }
  return any;
}

// The Windows code page that sets the letters of an ISO code page where it
// does, with quotes and dashes where the ISO page has C1 controls; nothing
// for the others.
const EncodingSpec* windows_page_of(const EncodingSpec& encoding) {
  struct Sibling {
    std::string_view iso;
    std::string_view windows;
  };
  static constexpr Sibling kSiblings[] = {{"ISO-8859-2", "windows-1250"},  {"ISO-8859-16", "windows-1250"},
                                          {"ISO-8859-4", "windows-1257"},  {"ISO-8859-13", "windows-1257"},
                                          {"ISO-8859-7", "windows-1253"},  {"ISO-8859-8", "windows-1255"},
                                          {"ISO-8859-8-I", "windows-1255"}};
  for (const Sibling& sibling : kSiblings) {
    if (encoding.name == sibling.iso) return &encoding_named(sibling.windows);
  }
  return nullptr;
}

// The Mac code pages of Latin letters, which set letters where windows-1252
// has its quotes and dashes.
bool is_mac_latin(const EncodingSpec& encoding) {
  return encoding.name == "macintosh" || encoding.name == "x-mac-centraleurroman";
}

// Ukrainian text in KOI8-U, which the detector takes for KOI8-R: where
// KOI8-U sets the Ukrainian letters є, і, ї and ґ (and their capitals),
// KOI8-R has box drawing, which never stands between two letters. One such
// byte between two Cyrillic letters makes the answer KOI8-U, whose other
// letters are KOI8-R's.
bool ukrainian_letter_inside_a_word(std::string_view sample) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(sample[i]); };
  const auto ukrainian = [](std::uint8_t b) {
    return b == 0xA4 || b == 0xA6 || b == 0xA7 || b == 0xAD || b == 0xB4 || b == 0xB6 || b == 0xB7 || b == 0xBD;
  };
  for (std::size_t i = 1; i + 1 < sample.size(); ++i) {
    if (ukrainian(at(i)) && at(i - 1) >= 0xC0 && at(i + 1) >= 0xC0) return true;
  }
  return false;
}

}  // namespace

int score_sample(const EncodingSpec& encoding, std::string_view sample) {
  constexpr int kNone = -1;  // no neighbour: the byte is at an end of the sample
  int score = 0;
  const auto at = [&](std::size_t i) { return static_cast<int>(static_cast<std::uint8_t>(sample[i])); };
  for (std::size_t i = 0; i < sample.size(); ++i) {
    const int b = at(i);
    if (b < 0x80) continue;
    const int before = i > 0 ? at(i - 1) : kNone;
    const int after = i + 1 < sample.size() ? at(i + 1) : kNone;
    const std::optional<char32_t> decoded = decode_single_byte(encoding, static_cast<std::uint8_t>(b));
    if (!decoded || *decoded == 0xFFFD || (*decoded >= 0x80 && *decoded <= 0x9F)) {
      score -= 1;
      continue;
    }
    const auto c = static_cast<UChar32>(*decoded);
    if (u_hasBinaryProperty(c, UCHAR_LOWERCASE)) {
      if (is_ascii_lower(before) || is_ascii_lower(after)) ++score;
    } else if (c >= 0xC0 && u_hasBinaryProperty(c, UCHAR_UPPERCASE)) {
      if (!is_ascii_letter(before) && is_ascii_lower(after)) ++score;
    } else if (c == 0x2013 || c == 0x2014) {
      // An em dash is also set closed up between words ("here—now").
      if (before == kNone || is_blank(before) || after == kNone || is_blank(after) ||
          (is_ascii_digit(before) && is_ascii_digit(after)) ||
          (c == 0x2014 && is_ascii_letter(before) && is_ascii_letter(after))) {
        ++score;
      }
    } else if (c == 0x2018 || c == 0x2019) {
      if (is_ascii_letter(before) || is_ascii_letter(after)) ++score;
    } else if (c == 0x201C) {
      if (is_ascii_letter(after)) ++score;
    } else if (c == 0x201D || c == 0x2026) {
      if (is_ascii_letter(before)) ++score;
    }
  }
  return score;
}

const EncodingSpec& detect(std::string_view bytes, bool* unknown) { return detect(bytes, make_uchardet, unknown); }

const EncodingSpec& detect(std::string_view bytes, const DetectorMaker& make, bool* unknown) {
  const std::string_view sample = bytes.substr(0, std::min(bytes.size(), kDetectSample));
  static const EncodingSpec& kWindows1252 = encoding_named("windows-1252");
  bool named_unknown = false;
  const EncodingSpec* found = guess(bytes, sample, make, &named_unknown);
  if (unknown != nullptr) *unknown = false;
  const bool cut = bytes.size() > sample.size();
  if (reads_as_johab(sample, cut)) return encoding_named("Johab");
  const bool single_byte = found == nullptr || found->kind == DecoderKind::Sbcs || found->kind == DecoderKind::Table;
  if (single_byte) {
    if (const EncodingSpec* japanese = reads_as_japanese(sample, cut)) return *japanese;
  }
  if (found == nullptr) {
    if (unknown != nullptr) *unknown = named_unknown;
    return refine_windows_1252(sample);
  }
  if (found == &kWindows1252) return refine_windows_1252(sample);
  // On a few words the detector takes Western text for another single-byte
  // code page: its curly quotes and dashes for C1 controls, or for the
  // letters a Mac code page sets there. Only those readings are set aside:
  // any other answer stands, whatever a count of likely neighbours says.
  // A Mac code page, like macintosh in the refinement, stands against
  // windows-1252 only with a strictly better reading.
  if (single_byte) {
    if (quotes_read_as_controls(*found, sample)) {
      // The detector's letters stand: the Windows code page of the same
      // letters sets the quotes there.
      if (const EncodingSpec* windows = windows_page_of(*found); windows && !quotes_read_as_controls(*windows, sample)) {
        return *windows;
      }
      return refine_windows_1252(sample);
    }
    if (found->name == "KOI8-R" && ukrainian_letter_inside_a_word(sample)) return encoding_named("KOI8-U");
    if (is_mac_latin(*found) && has_c1_byte(sample) &&
        score_sample(kWindows1252, sample) >= score_sample(*found, sample)) {
      return refine_windows_1252(sample);
    }
  }
  return *found;
}

const EncodingSpec& refine_windows_1252(std::string_view sample) {
  static const EncodingSpec& kWindows1252 = encoding_named("windows-1252");
  if (has_c1_byte(sample)) {
    static const EncodingSpec& kMacintosh = encoding_named("macintosh");
    return score_sample(kMacintosh, sample) > score_sample(kWindows1252, sample) ? kMacintosh
                                                                                  : kWindows1252;
  }
  if (iso_8859_15_clue(sample)) return encoding_named("ISO-8859-15");
  return kWindows1252;
}

}  // namespace pilvar::text::detail
