#include "foundations/text_support.hpp"

#include <cstdint>

namespace selvo::library::detail {

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\u{0}"; break;
      default: out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

std::string format_array_like(std::span<const std::string> parts, bool trailing_comma) {
  std::size_t length = 0;
  for (const std::string& part : parts) length += part.size() + 2;
  if (!parts.empty()) length -= 2;
  std::string out;
  if (length <= 50) {
    out.push_back('(');
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) out += ", ";
      out += parts[i];
    }
    if (trailing_comma) out.push_back(',');
    out.push_back(')');
    return out;
  }
  out += "(\n";
  for (const std::string& part : parts) {
    std::string_view trimmed = part;
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\n' ||
                                trimmed.front() == '\t' || trimmed.front() == '\r'))
      trimmed.remove_prefix(1);
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\n' ||
                                trimmed.back() == '\t' || trimmed.back() == '\r'))
      trimmed.remove_suffix(1);
    // Every line of a part is indented, so nested layouts stay aligned.
    std::string_view rest = trimmed;
    bool first = true;
    while (true) {
      std::size_t newline = rest.find('\n');
      std::string_view line = rest.substr(0, newline);
      if (!first) out.push_back('\n');
      out += "  ";
      out += line;
      first = false;
      if (newline == std::string_view::npos) break;
      rest.remove_prefix(newline + 1);
    }
    out += ",\n";
  }
  out.push_back(')');
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
  while (i < n) {
    std::uint8_t b = byte(i);
    std::size_t len = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b < 0x80) len = 1;
    else if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    // Consume the longest valid prefix; a broken sequence becomes one U+FFFD.
    std::size_t k = 1;
    for (; k < len && i + k < n; ++k) {
      std::uint8_t c = byte(i + k);
      std::uint8_t min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
      if (c < min || c > max) break;
    }
    if (k == len) {
      out.append(bytes.substr(i, len));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += k;
  }
  return out;
}

}  // namespace selvo::library::detail
