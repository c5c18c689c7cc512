// The one rule that decides which links of converted documents stay links.

#include "selvo/utils/link_scheme.hpp"

#include <array>

namespace selvo::utils {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Bytes that never belong in a kept target: controls and the space (the
// bytes of other scripts pass; they are text of the address).
bool is_refused_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7F;
}

// The scheme before the first colon, lower-cased, when the text starts
// with one (a letter, then letters, digits, "+", "-" or "."); else empty.
std::string scheme_of(std::string_view target) {
  std::string scheme;
  for (std::size_t i = 0; i < target.size(); ++i) {
    const char c = target[i];
    if (c == ':') return i == 0 ? std::string() : scheme;
    const bool allowed = is_letter(c) || (i > 0 && (is_digit(c) || c == '+' || c == '-' || c == '.'));
    if (!allowed) return {};
    scheme += lower(c);
  }
  return {};
}

}  // namespace

LinkTargetKind classify_link_target(std::string_view target) {
  if (target.empty() || target.size() > kMaxLinkTargetLength) return LinkTargetKind::Refused;
  for (const char c : target) {
    if (is_refused_byte(c)) return LinkTargetKind::Refused;
  }
  if (target.front() == '#') return target.size() > 1 ? LinkTargetKind::Internal : LinkTargetKind::Refused;
  const std::string scheme = scheme_of(target);
  // A scheme alone ("https:") points nowhere.
  if (scheme.size() + 1 == target.size()) return LinkTargetKind::Refused;
  if (scheme == "http" || scheme == "https") return LinkTargetKind::Web;
  if (scheme == "mailto" || scheme == "tel") return LinkTargetKind::Contact;
  return LinkTargetKind::Refused;
}

std::string refused_link_message(std::string_view target) {
  constexpr std::size_t kShown = 80;
  std::string shown(target.substr(0, kShown));
  // Never cut a character of several bytes in two.
  while (shown.size() < target.size() && !shown.empty() &&
         (static_cast<unsigned char>(target[shown.size()]) & 0xC0) == 0x80) {
    shown.pop_back();
  }
  if (shown.size() < target.size()) shown += "...";
  return "link to \"" + shown + "\" is shown as plain text: only http, https, mailto and tel links and links "
         "within the document are kept";
}

}  // namespace selvo::utils
