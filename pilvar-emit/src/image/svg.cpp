// SVG facts: the size an SVG asks for and whether it refers to outside files.

#include <pugixml.hpp>
#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <cstdint>

#include "pilvar/emit/image/info.hpp"
#include "unicode/white_space.hpp"
#include "utf8_text.hpp"

namespace pilvar::emit::image::info {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number as written in SVG attributes: an optional sign, digits
// with an optional fraction (at least one digit in all), and an optional
// exponent. Anything else, "inf" and "nan" included, is not a number.
std::optional<double> parse_decimal(std::string_view s) {
  // Each step below consumes one part of the grammar, so "12.5e3" moves i over "12", ".5" and "e3"
  // and must end exactly at s.size().
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t mantissa = i;
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  // The digits on both sides of the point are counted together, so ".5" and "5." pass while "",
  // "-" and "." stop here.
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t exp = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    // An exponent mark needs digits after it: "1e" and "1e+" are refused rather than read as 1.
    if (i == exp) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // from_chars takes no leading '+'; the sign is applied here.
  const bool negative = mantissa > 0 && s[0] == '-';
  double v = 0;
  // The text has passed the grammar above, so from_chars only converts. On a value out of range it
  // still sets end past the number but leaves v alone, which is why the branch below has to choose
  // a value.
  const auto [end, ec] = std::from_chars(s.data() + mantissa, s.data() + s.size(), v);
  if (end != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too large is infinite and too small is zero, as a reader rounds.
    const std::size_t e = s.find_first_of("eE");
    // from_chars does not tell too large from too small. With an exponent its sign decides:
    // "1e999" is infinite, "1e-999" is zero. Without one, a nonzero digit before the point, or no
    // point at all, means too large.
    const bool big = e != std::string_view::npos
                         ? s[e + 1] != '-'
                         : s.substr(mantissa).find_first_of("123456789") < s.find('.');
    v = big ? HUGE_VAL : 0.0;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

// True at the first href, under any prefix, that is not empty, a "#" fragment or a data: URL.
// Prefixes are compared as text, so "xlink:href" counts whatever namespace it is bound to.
bool has_external_href(const pugi::xml_document& doc) {
  // Iterative walk in document order: nesting depth is the file's to choose.
  for (pugi::xml_node node = doc.document_element(); node;) {
    for (const pugi::xml_attribute attr : node.attributes()) {
      const std::string_view name = attr.name();
      if (name != "href" && !name.ends_with(":href")) continue;
      const std::string_view value = pilvar::emit::detail::trim(attr.value());
      if (value.empty() || value.starts_with('#')) continue;
      // Setting bit 0x20 turns an ASCII capital into its small letter, so "DATA:" matches too.
      const bool data = value.size() >= 5 && (value[0] | 0x20) == 'd' &&
                        (value[1] | 0x20) == 'a' && (value[2] | 0x20) == 't' &&
                        (value[3] | 0x20) == 'a' && value[4] == ':';
      if (!data) return true;
    }
    // Text, comments and other nodes that are not elements carry no attributes, so the walk steps
    // over them here and among the siblings below.
    pugi::xml_node child = node.first_child();
    while (child && child.type() != pugi::node_element) child = child.next_sibling();
    if (child) {
      node = child;
      continue;
    }
    // With no child element, climb until some ancestor has a following sibling element.
    while (node) {
      pugi::xml_node sib = node.next_sibling();
      while (sib && sib.type() != pugi::node_element) sib = sib.next_sibling();
      if (sib) {
        node = sib;
        break;
      }
      node = node.parent();
      // The parent of the root element is the document node, which is no element, so reaching it
      // means the whole tree was seen.
      if (node.type() != pugi::node_element) return false;
    }
  }
  return false;
}

}  // namespace

// Converts a length to pixels: "12.5mm" splits into "12.5" and "mm" and gives about 47.24.
// Relative units give none: "50%" has no factor, and "2em" leaves the run "2e", which
// parse_decimal refuses. Negative lengths pass; svg_info does the check for positive sizes.
std::optional<double> svg_length(std::string_view text) {
  text = pilvar::emit::detail::trim(text);
  std::size_t run = 0;
  while (run < text.size() && (is_digit(text[run]) || text[run] == '+' || text[run] == '-' ||
                               text[run] == '.' || text[run] == 'e')) {
    ++run;
  }
  const std::optional<double> n = parse_decimal(text.substr(0, run));
  if (!n) return std::nullopt;
  const std::string_view unit = pilvar::emit::detail::trim(text.substr(run));
  // Pixels per unit at 96 to the inch: a point is 96/72, a pica 16, a centimetre 96/2.54.
  double per;
  if (unit.empty() || unit == "px") per = 1;
  else if (unit == "pt") per = 1.3333333333333333;
  else if (unit == "pc") per = 16;
  else if (unit == "in") per = 96;
  else if (unit == "cm") per = 37.79527559055118;
  else if (unit == "mm") per = 3.7795275590551185;
  else return std::nullopt;
  return *n * per;
}

namespace {

// Decodes the one code point at `at` and sets `next` past it whether or not it separates, so
// callers can step on either answer. `at` must lie inside s.
bool is_separator(std::string_view s, std::size_t at, std::size_t& next) {
  next = at;
  const char32_t c = selvo::utils::utf8::next(s, next);
  return c == ',' || u_isUWhiteSpace(static_cast<UChar32>(c));
}

}  // namespace

// Hands out one number a call and skips pieces that are not numbers: "0 0 x 100,50" gives 0, 0,
// 100, 50, then none. A run of separators counts as one.
std::optional<double> ViewBoxNumbers::next() {
  while (!rest_.empty()) {
    std::size_t start = 0;
    std::size_t after = 0;
    while (start < rest_.size() && is_separator(rest_, start, after)) start = after;
    std::size_t end = start;
    while (end < rest_.size() && !is_separator(rest_, end, after)) end = after;
    const std::string_view piece = rest_.substr(start, end - start);
    // The piece is dropped before it is parsed, so a bad one is never met again and the loop
    // always moves on.
    rest_ = rest_.substr(end);
    if (piece.empty()) break;
    if (const std::optional<double> v = parse_decimal(piece)) return v;
  }
  rest_ = {};
  return std::nullopt;
}

// None when the bytes are not UTF-8, do not parse as XML or have no root element. A readable file
// without a usable size still gives an SvgInfo, with size unset.
std::optional<SvgInfo> svg_info(std::span<const std::uint8_t> bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!selvo::utils::utf8::is_valid(text)) return std::nullopt;
  text = detail::skip_bom(text);

  pugi::xml_document doc;
  // No external entity is ever fetched: the parser has no such facility.
  const unsigned options = pugi::parse_default | pugi::parse_doctype;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!parsed) return std::nullopt;
  const pugi::xml_node root = doc.document_element();
  if (!root) return std::nullopt;

  std::optional<double> w;
  std::optional<double> h;
  // The viewBox supplies the size first, from its third and fourth numbers; width and height then
  // replace it where they are absolute lengths.
  if (const pugi::xml_attribute vb = root.attribute("viewBox")) {
    ViewBoxNumbers numbers(vb.value());
    double v[4];
    int count = 0;
    while (const std::optional<double> x = numbers.next()) {
      // The guard keeps a fifth number from being written past v; it only raises count to 5, which
      // makes the viewBox be ignored below.
      if (count < 4) v[count] = *x;
      if (++count > 4) break;
    }
    if (count == 4) {
      w = v[2];
      h = v[3];
    }
  }
  if (const pugi::xml_attribute a = root.attribute("width")) {
    // A width such as "100%" has no length, so with viewBox "0 0 640 480" w stays 640.
    if (const std::optional<double> v = svg_length(a.value())) w = v;
  }
  if (const pugi::xml_attribute a = root.attribute("height")) {
    if (const std::optional<double> v = svg_length(a.value())) h = v;
  }

  SvgInfo info;
  if (w && h && *w > 0 && *h > 0) info.size = std::pair{*w, *h};
  info.external_refs = has_external_href(doc);
  return info;
}

}  // namespace pilvar::emit::image::info
