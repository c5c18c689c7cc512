#include "pilvar/text/decode.hpp"

#include <algorithm>

#include "detect.hpp"
#include "encoding_standard.hpp"
#include "utf.hpp"

namespace pilvar::text::decode {
namespace {

using detail::EncodingSpec;
using detail::DecoderKind;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr std::string_view kUtf32LeBom{"\xFF\xFE\x00\x00", 4};
constexpr std::string_view kUtf32BeBom{"\x00\x00\xFE\xFF", 4};
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Bytes the UTF-16 guess looks at.
constexpr std::size_t kGuessSample = 4096;

// Counts replacements as the caller reports them: U+FFFD written by the
// decoder, not those the UTF-8 input already held, and at least one when
// the decoder saw malformed input at all.
std::uint64_t replacement_count(const detail::Replaced& decoded, const EncodingSpec& spec,
                                std::string_view input) {
  if (!decoded.malformed) return 0;
  std::uint64_t count = detail::count_occurrences(decoded.text, kReplacementUtf8);
  if (spec.kind == DecoderKind::Utf8) {
    const std::uint64_t present = detail::count_occurrences(input, kReplacementUtf8);
    count = count > present ? count - present : 0;
  }
  return std::max<std::uint64_t>(count, 1);
}

Decoded finish(std::string text, std::string_view encoding, std::uint64_t replaced,
               EncodingSource source, const TextFilter& filter) {
  Decoded out;
  out.encoding = encoding;
  out.replaced = replaced;
  out.source = source;
  text = detail::unify_line_endings(std::move(text));
  if (filter) {
    if (std::optional<Filtered> result = filter(text)) {
      text = std::move(result->text);
      out.filtered = result->count;
    }
  }
  detail::Cleaned cleaned = detail::remove_controls(std::move(text));
  out.text = std::move(cleaned.text);
  out.removed = cleaned.removed + out.filtered;
  return out;
}

Decoded decode_replacing(const EncodingSpec& spec, std::string_view input,
                         std::size_t skip, EncodingSource source, const TextFilter& filter) {
  detail::Replaced decoded = detail::decode_replacing(spec, input.substr(skip));
  const std::uint64_t replaced = replacement_count(decoded, spec, input);
  return finish(std::move(decoded.text), spec.name, replaced, source, filter);
}

// The UTF-16 byte order suggested by the zero bytes of the first 4 KiB.
const EncodingSpec* guess_utf16(std::string_view bytes) {
  const std::size_t n = std::min(bytes.size(), kGuessSample);
  std::size_t even_zeros = 0;
  std::size_t odd_zeros = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] == '\0') ++((i % 2 == 0) ? even_zeros : odd_zeros);
  }
  const double evens = static_cast<double>((n + 1) / 2);
  const double odds = static_cast<double>(n / 2);
  const bool even_heavy = odds > 0 && static_cast<double>(even_zeros) / evens >= 0.3;
  const bool odd_heavy = odds > 0 && static_cast<double>(odd_zeros) / odds >= 0.3;
  if (even_heavy && !odd_heavy) return &detail::encoding_named("UTF-16BE");
  if (odd_heavy && !even_heavy) return &detail::encoding_named("UTF-16LE");
  return nullptr;
}

// The ISO-2022 encoding of 7-bit text that designates a character set by
// escape sequence: ESC $ (a set of two-byte characters) or ESC ( I / ESC ( J
// (Japanese one-byte sets), confirmed by the detector. Terminal escape
// codes are none of these.
const EncodingSpec* seven_bit_iso_2022(std::string_view bytes) {
  bool designates = false;
  for (std::size_t at = bytes.find('\x1B'); at != std::string_view::npos && at + 2 < bytes.size();
       at = bytes.find('\x1B', at + 1)) {
    const char next = bytes[at + 1];
    const char set = bytes[at + 2];
    if (next == '$' || (next == '(' && (set == 'I' || set == 'J'))) {
      designates = true;
      break;
    }
  }
  if (!designates) return nullptr;
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return nullptr;
  }
  const EncodingSpec& found = detail::detect(bytes);
  return found.name.starts_with("ISO-2022-") ? &found : nullptr;
}

// Replaces every C1 control (U+0080-U+009F) with U+FFFD; returns how many.
std::uint64_t replace_c1_controls(std::string& text) {
  std::uint64_t count = 0;
  for (std::size_t at = text.find('\xC2'); at != std::string::npos && at + 1 < text.size();
       at = text.find('\xC2', at + 1)) {
    const auto next = static_cast<unsigned char>(text[at + 1]);
    if (next >= 0x80 && next <= 0x9F) ++count;
  }
  if (count == 0) return 0;
  std::string out;
  out.reserve(text.size() + count);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (text[i] == '\xC2' && next >= 0x80 && next <= 0x9F) {
      out += kReplacementUtf8;
      ++i;
    } else {
      out += text[i];
    }
  }
  text = std::move(out);
  return count;
}

}  // namespace

Decoded decode_with(std::string_view bytes, std::optional<std::string_view> chosen,
                    const TextFilter& filter) {
  // 1. The caller's choice; its own mark is skipped, any other is data.
  if (chosen) {
    if (const EncodingSpec* spec = detail::lookup_label(*chosen)) {
      std::size_t skip = 0;
      if (spec->kind == DecoderKind::Utf8 && bytes.starts_with(kUtf8Bom)) skip = 3;
      if (spec->kind == DecoderKind::Utf16Le && bytes.starts_with(kUtf16LeBom)) skip = 2;
      if (spec->kind == DecoderKind::Utf16Be && bytes.starts_with(kUtf16BeBom)) skip = 2;
      return decode_replacing(*spec, bytes, skip, EncodingSource::Chosen, filter);
    }
  }

  // 2. Byte-order marks; UTF-32LE before the UTF-16LE mark it begins with.
  if (bytes.starts_with(kUtf32LeBom) || bytes.starts_with(kUtf32BeBom)) {
    const bool big_endian = bytes.starts_with(kUtf32BeBom);
    detail::Utf32Decoded decoded = detail::decode_utf32(bytes, big_endian);
    return finish(std::move(decoded.text), big_endian ? "UTF-32BE" : "UTF-32LE",
                  decoded.replaced, EncodingSource::Bom, filter);
  }
  if (bytes.starts_with(kUtf8Bom)) {
    return decode_replacing(detail::encoding_named("UTF-8"), bytes, 3, EncodingSource::Bom,
                            filter);
  }
  if (bytes.starts_with(kUtf16LeBom)) {
    return decode_replacing(detail::encoding_named("UTF-16LE"), bytes, 2, EncodingSource::Bom,
                            filter);
  }
  if (bytes.starts_with(kUtf16BeBom)) {
    return decode_replacing(detail::encoding_named("UTF-16BE"), bytes, 2, EncodingSource::Bom,
                            filter);
  }

  // 3. Valid UTF-8 without zero bytes is the text as it is, unless it is
  // 7-bit text switching character sets by escape sequences.
  const bool valid_utf8 = detail::is_valid_utf8(bytes);
  // Not memchr: an empty view may have no data pointer at all.
  const bool has_zero = bytes.find('\0') != std::string_view::npos;
  if (valid_utf8 && !has_zero) {
    if (const EncodingSpec* iso_2022 = seven_bit_iso_2022(bytes)) {
      return decode_replacing(*iso_2022, bytes, 0, EncodingSource::Detected, filter);
    }
    return finish(std::string(bytes), "UTF-8", 0, EncodingSource::Utf8, filter);
  }

  // 4. UTF-16 guessed from zero bytes, kept only when it decodes strictly
  // to plausible text.
  if (bytes.size() >= 2 && bytes.size() % 2 == 0) {
    if (const EncodingSpec* guess = guess_utf16(bytes)) {
      std::optional<std::string> text = detail::decode_strict(*guess, bytes);
      if (text && detail::is_plausible(*text)) {
        return finish(std::move(*text), guess->name, 0, EncodingSource::Utf16Guess, filter);
      }
    }
  }

  // UTF-32 without a mark, taken only when every unit is a character and
  // the text reads as text (with some ASCII in it: a space, a line end):
  // its zero bytes are no faults to clean away.
  if (has_zero && bytes.size() % 4 == 0) {
    for (const bool big_endian : {false, true}) {
      detail::Utf32Decoded decoded = detail::decode_utf32_units(bytes, big_endian);
      const bool some_ascii = std::any_of(decoded.text.begin(), decoded.text.end(),
                                          [](char c) { return c >= '\t' && c <= '~'; });
      if (decoded.replaced == 0 && some_ascii && detail::is_plausible(decoded.text)) {
        return finish(std::move(decoded.text), big_endian ? "UTF-32BE" : "UTF-32LE", 0, EncodingSource::Detected,
                      filter);
      }
    }
  }

  // 5. UTF-8 whose only oddity is zero bytes (cleaning removes them), or
  // whatever detection finds.
  if (valid_utf8) return finish(std::string(bytes), "UTF-8", 0, EncodingSource::Utf8, filter);
  bool unknown = false;
  const EncodingSpec& detected = detail::detect(bytes, &unknown);
  detail::Replaced decoded = detail::decode_replacing(detected, bytes);
  std::uint64_t replaced = replacement_count(decoded, detected, bytes);
  // A C1 control is no character of any text: a byte decoding to one was
  // not written in the detected encoding, and is shown and counted as
  // unreadable rather than silently removed.
  replaced += replace_c1_controls(decoded.text);
  // The detector named an encoding nothing here decodes: the fallback's
  // reading is reported as not to be trusted.
  if (unknown) replaced = std::max<std::uint64_t>(replaced, 1);
  return finish(std::move(decoded.text), detected.name, replaced, EncodingSource::Detected, filter);
}

}  // namespace pilvar::text::decode
