#include "detect.hpp"

#include <uchardet/uchardet.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace pilvar::text::detail {
namespace {

struct DetectorDeleter {
  void operator()(uchardet_t detector) const { uchardet_delete(detector); }
};

bool is_ascii_letter(int b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }
bool is_ascii_lower(int b) { return b >= 'a' && b <= 'z'; }
bool is_ascii_digit(int b) { return b >= '0' && b <= '9'; }
bool is_blank(int b) { return b == ' ' || b == '\t' || b == '\n' || b == '\f' || b == '\r'; }

// Maps the detector's answer onto the standard's set. Names that are not
// labels of the standard, and answers outside what detection may give,
// fall back to windows-1252 as the most common legacy encoding.
const EncodingSpec& from_detector(const char* answer) {
  static const EncodingSpec& kFallback = encoding_named("windows-1252");
  if (answer == nullptr || *answer == '\0') return kFallback;
  const std::string_view name(answer);
  const EncodingSpec* spec = lookup_label(name);
  if (spec == nullptr) {
    // Detector names that are no label of the standard but one of its
    // encodings under another name.
    if (name == "UHC" || name == "CP949") spec = lookup_label("windows-949");
    else if (name == "CP932") spec = lookup_label("shift_jis");
    else if (name == "MAC-CYRILLIC") spec = lookup_label("x-mac-cyrillic");
    else if (name == "MAC-ROMAN") spec = lookup_label("macintosh");
  }
  if (spec == nullptr) return kFallback;
  switch (spec->kind) {
    case DecoderKind::Utf8:
    case DecoderKind::Utf16Le:
    case DecoderKind::Utf16Be:
    case DecoderKind::Replacement:
    case DecoderKind::XUserDefined:
      return kFallback;
    default:
      return *spec;
  }
}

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
      if (before == kNone || is_blank(before) || after == kNone || is_blank(after) ||
          (is_ascii_digit(before) && is_ascii_digit(after))) {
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

const EncodingSpec& detect(std::string_view bytes) {
  const std::string_view sample = bytes.substr(0, std::min(bytes.size(), kDetectSample));
  std::unique_ptr<struct uchardet, DetectorDeleter> detector(uchardet_new());
  // The detector only answers once told the input ended, so it is told so
  // for a cut sample too; the sample is all it sees either way.
  uchardet_handle_data(detector.get(), sample.data(), sample.size());
  uchardet_data_end(detector.get());
  const EncodingSpec& guess = from_detector(uchardet_get_charset(detector.get()));

  static const EncodingSpec& kWindows1252 = encoding_named("windows-1252");
  return &guess == &kWindows1252 ? refine_windows_1252(sample) : guess;
}

const EncodingSpec& refine_windows_1252(std::string_view sample) {
  static const EncodingSpec& kWindows1252 = encoding_named("windows-1252");
  const bool has_c1_byte = std::any_of(sample.begin(), sample.end(), [](char c) {
    const auto b = static_cast<std::uint8_t>(c);
    return b >= 0x80 && b <= 0x9F;
  });
  if (has_c1_byte) {
    static const EncodingSpec& kMacintosh = encoding_named("macintosh");
    return score_sample(kMacintosh, sample) > score_sample(kWindows1252, sample) ? kMacintosh
                                                                                  : kWindows1252;
  }
  if (iso_8859_15_clue(sample)) return encoding_named("ISO-8859-15");
  return kWindows1252;
}

}  // namespace pilvar::text::detail
