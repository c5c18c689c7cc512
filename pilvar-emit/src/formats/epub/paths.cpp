/*
 * Turns an href found in a book into an external address, a path inside the archive with an
 * optional fragment, or a mark that it is unusable. resolve cuts the href apart while it is still
 * percent-encoded, decodes the pieces, joins the path to the base's folder and has the result
 * normalized.
 */
#include "pilvar/emit/formats/epub/paths.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/formats/zipread/names.hpp"

namespace pilvar::emit::formats::epub::paths {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A scheme is a letter followed by letters, digits, "+", "-" or "." up to
// the first ":". One or two characters before the colon are taken as a
// path instead, so that a drive letter ("C:") is never an address.
bool has_scheme(std::string_view href) {
  const std::size_t colon = href.find(':');
  if (colon == std::string_view::npos || colon < 2 || !is_ascii_letter(href[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = href[i];
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string valid_utf8(std::string bytes) {
  if (core::utf8::is_valid(bytes)) return bytes;
  return core::utf8::to_valid(bytes);
}

}  // namespace

// A "%" without two hex digits after it is kept as it stands, so "100%" is unchanged. Bytes are
// gathered before the UTF-8 check because one character may span several escapes, as in "%C3%A9".
std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return valid_utf8(std::move(bytes));
}

// `base` is the path of the document holding the href, not its folder: "c.html" against
// "OEBPS/a.opf" gives "OEBPS/c.html".
Resolved resolve(std::string_view base, std::string_view href) {
  const std::string_view trimmed = core::utf8::trim(href);
  if (trimmed.empty()) return Unusable{};
  if (has_scheme(trimmed)) return External{std::string(trimmed)};

  std::string_view path_part = trimmed;
  std::optional<std::string> fragment;
  // The fragment is cut before the query, so a "?" inside it is not taken for one. Cutting before
  // decoding keeps an escaped "%23" or "%3F" as part of the name.
  if (const std::size_t hash = trimmed.find('#'); hash != std::string_view::npos) {
    path_part = trimmed.substr(0, hash);
    std::string decoded = percent_decode(trimmed.substr(hash + 1));
    if (!decoded.empty()) fragment = std::move(decoded);
  }
  if (const std::size_t query = path_part.find('?'); query != std::string_view::npos) {
    path_part = path_part.substr(0, query);
  }
  // An href of only a fragment or query refers to the base document itself.
  if (path_part.empty()) return LocalRef{std::string(base), std::move(fragment)};

  std::string joined;
  const std::size_t last_slash = base.rfind('/');
  if (last_slash != std::string_view::npos && last_slash > 0 && !path_part.starts_with('/')) {
    joined.reserve(last_slash + 1 + path_part.size());
    joined.append(base.substr(0, last_slash));
    joined += '/';
    joined += percent_decode(path_part);
  } else {
    // A leading slash means the archive's root, so the slashes go and the base is ignored. For a
    // path of slashes alone the search gives npos, and min turns that into removing everything.
    path_part.remove_prefix(std::min(path_part.find_first_not_of('/'), path_part.size()));
    joined = percent_decode(path_part);
  }

  std::optional<std::string> normalized = zipread::normalize(joined);
  if (!normalized || normalized->empty()) return Unusable{};
  return LocalRef{std::move(*normalized), std::move(fragment)};
}

}  // namespace pilvar::emit::formats::epub::paths
