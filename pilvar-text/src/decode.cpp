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

  // 3. Valid UTF-8 without zero bytes is the text as it is.
  const bool valid_utf8 = detail::is_valid_utf8(bytes);
  // Not memchr: an empty view may have no data pointer at all.
  const bool has_zero = bytes.find('\0') != std::string_view::npos;
  if (valid_utf8 && !has_zero) {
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

  // 5. UTF-8 whose only oddity is zero bytes (cleaning removes them), or
  // whatever detection finds.
  if (valid_utf8) return finish(std::string(bytes), "UTF-8", 0, EncodingSource::Utf8, filter);
  return decode_replacing(detail::detect(bytes), bytes, 0, EncodingSource::Detected, filter);
}

}  // namespace pilvar::text::decode
