// Any text is classified without failing, and a kept link is never one
// the typesetter would refuse or that could leave the document's reach:
// no control bytes or blanks, at most the longest URL, valid UTF-8, and a
// kept address starts with one of the four schemes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "selvo/utils/link_scheme.hpp"
#include "selvo/utils/utf8.hpp"

namespace {

bool starts_with_scheme(std::string_view text) {
  std::string head;
  for (const char c : text.substr(0, 7)) head += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return head.starts_with("http:") || head.starts_with("https:") || head.starts_with("mailto:") ||
         head.starts_with("tel:");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const selvo::utils::LinkTargetKind kind = selvo::utils::classify_link_target(text);
  if (kind != selvo::utils::LinkTargetKind::Refused) {
    if (text.empty() || text.size() > selvo::utils::kMaxLinkTargetLength) std::abort();
    for (const char c : text) {
      if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) std::abort();
    }
    if (!selvo::utils::utf8::is_valid(text)) std::abort();
    const bool internal = kind == selvo::utils::LinkTargetKind::Internal;
    if (internal != text.starts_with('#')) std::abort();
    if (!internal && !starts_with_scheme(text)) std::abort();
  }
  if (selvo::utils::is_web_address(text) && kind != selvo::utils::LinkTargetKind::Web) std::abort();
  const std::string shown = selvo::utils::shown_link_target(text);
  if (shown.size() > 300 || !selvo::utils::utf8::is_valid(shown)) std::abort();
  return 0;
}
