// Any bytes decode to clean UTF-8: valid, without carriage returns and
// without the control characters cleaning removes; the sniffer answers
// without failing. The first byte picks a chosen encoding, or none.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "pilvar/text/decode.hpp"
#include "pilvar/text/normalize.hpp"
#include "pilvar/text/sniff.hpp"
#include "selvo/utils/utf8.hpp"

namespace {

constexpr std::string_view kLabels[] = {
    "utf-8", "utf-16le", "utf-16be", "windows-1252", "shift_jis", "euc-jp", "iso-2022-jp",
    "gb18030", "big5", "euc-kr", "koi8-u", "windows-874", "iso-8859-16", "x-user-defined",
    "replacement", "utf-32"};

// Valid UTF-8 holding no CR and nothing of the removal set.
bool is_clean(std::string_view s) {
  if (!selvo::utils::utf8::is_valid(s)) return false;
  for (const char32_t c : selvo::utils::utf8::chars(s)) {
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\f') || (c >= 0x7F && c <= 0x9F)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<std::string_view> chosen;
  if (!bytes.empty()) {
    const std::size_t pick = static_cast<std::uint8_t>(bytes.front());
    if (pick < std::size(kLabels)) chosen = kLabels[pick];
    bytes.remove_prefix(1);
  }
  const pilvar::text::Decoded decoded = pilvar::text::decode::decode_with(bytes, chosen);
  if (!is_clean(decoded.text) || decoded.encoding.empty()) std::abort();
  if (decoded.removed < decoded.filtered) std::abort();
  const pilvar::text::Normalized again = pilvar::text::normalize(decoded.text);
  if (again.text != decoded.text && !decoded.text.starts_with("\xEF\xBB\xBF")) std::abort();
  (void)pilvar::text::sniff::looks_like_text(bytes);
  return 0;
}
