/*
 * Tells whether a block of bytes reads as text by decoding a leading sample strictly and asking
 * whether the result is plausible. A byte order mark settles the encoding; without one, UTF-8 is
 * tried first and detection is the fallback. Input that fills the sample is treated as cut, which
 * allows for a split last character.
 */
#include "pilvar/text/sniff.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "detect.hpp"
#include "encoding_standard.hpp"
#include "utf.hpp"

namespace pilvar::text::sniff {
namespace {

using detail::EncodingSpec;

// Decodes strictly; when the input was cut, up to three more tries drop
// one more trailing byte each, since the cut may split a character.
std::optional<std::string> decode_tries(const EncodingSpec& spec, std::string_view data,
                                        bool cut) {
  // Dropping 0 to 3 bytes is enough for UTF-8, where a split four-byte character leaves at most
  // three, and for half a UTF-16 surrogate pair, which is two.
  const std::size_t tries = cut ? 4 : 1;
  for (std::size_t drop = 0; drop < tries && drop <= data.size(); ++drop) {
    if (auto text = detail::decode_strict(spec, data.substr(0, data.size() - drop))) return text;
  }
  return std::nullopt;
}

bool plausible(const std::optional<std::string>& text) {
  return text && detail::is_plausible(*text);
}

}  // namespace

bool looks_like_text(std::string_view bytes) {
  if (bytes.empty()) return true;
  const bool cut = bytes.size() >= detail::kDetectSample;
  const std::string_view sample = bytes.substr(0, std::min(bytes.size(), detail::kDetectSample));

  // Must come before the UTF-16 test: the little-endian UTF-32 mark begins with the UTF-16 one.
  if (sample.size() >= 4 && (sample.starts_with(std::string_view{"\xFF\xFE\x00\x00", 4}) ||
                             sample.starts_with(std::string_view{"\x00\x00\xFE\xFF", 4}))) {
    const bool big_endian = sample[0] == '\0';
    detail::Utf32Decoded decoded =
        detail::decode_utf32(sample.substr(0, sample.size() / 4 * 4), big_endian);
    return decoded.replaced == 0 && detail::is_plausible(decoded.text);
  }
  if (sample.starts_with("\xEF\xBB\xBF")) {
    return plausible(decode_tries(detail::encoding_named("UTF-8"), sample.substr(3), cut));
  }
  const bool le = sample.starts_with("\xFF\xFE");
  if (le || sample.starts_with("\xFE\xFF")) {
    std::string_view rest = sample.substr(2);
    rest = rest.substr(0, rest.size() / 2 * 2);
    return plausible(
        decode_tries(detail::encoding_named(le ? "UTF-16LE" : "UTF-16BE"), rest, cut));
  }

  // Only input without a byte order mark gets here; UTF-16 text is full of zero bytes and has to
  // be handled before this test.
  if (std::memchr(sample.data(), 0, sample.size()) != nullptr) return false;
  const detail::Utf8Check check = detail::check_utf8(sample);
  const EncodingSpec& spec = (check.valid || (cut && check.truncated_at_end))
                                 ? detail::encoding_named("UTF-8")
                                 : detail::detect(sample);
  return plausible(decode_tries(spec, sample, cut));
}

}  // namespace pilvar::text::sniff
