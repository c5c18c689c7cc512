// The one rule that decides which links of converted documents stay links.

#include "selvo/utils/link_scheme.hpp"

#include "selvo/utils/utf8.hpp"

namespace selvo::utils {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Characters that never belong in a kept target: controls and white space
// of any script (a viewer would cut the address there or show it unlike
// the text); the letters of other scripts pass, they are text of the
// address.
bool is_refused_char(char32_t c) {
  return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Ill-formed UTF-8 and refused characters.
bool has_refused_char(std::string_view target) {
  for (std::size_t pos = 0; pos < target.size();) {
    const utf8::Decoded d = utf8::decode(target, pos);
    if (is_refused_char(d.c) || utf8::is_ill_formed(target, pos, d)) return true;
    pos += d.len;
  }
  return false;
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
  if (has_refused_char(target)) return LinkTargetKind::Refused;
  if (target.front() == '#') return target.size() > 1 ? LinkTargetKind::Internal : LinkTargetKind::Refused;
  const std::string scheme = scheme_of(target);
  // A scheme alone ("https:") points nowhere.
  if (scheme.size() + 1 == target.size()) return LinkTargetKind::Refused;
  if (scheme == "http" || scheme == "https") return LinkTargetKind::Web;
  if (scheme == "mailto" || scheme == "tel") return LinkTargetKind::Contact;
  return LinkTargetKind::Refused;
}

bool is_web_address(std::string_view text) {
  // A web target's scheme is "http" or "https": written out in full, two
  // slashes follow its colon.
  return classify_link_target(text) == LinkTargetKind::Web &&
         text.substr(scheme_of(text).size() + 1).starts_with("//");
}

std::string shown_link_target(std::string_view target) {
  constexpr std::size_t kShown = 80;
  if (target.size() <= kShown) return utf8::to_valid(target);
  // Never cut a character of several bytes in two.
  return utf8::to_valid(target.substr(0, utf8::floor_boundary(target, kShown))) + "...";
}

std::string refused_link_message(std::string_view target) {
  return "link to \"" + shown_link_target(target) +
         "\" is shown as plain text: only http, https, mailto and tel links and links within the document are kept";
}

}  // namespace selvo::utils
