// The reader's text elements (the spans of a text element with the
// positions its lists give each character) and images (embedded as data
// URLs or linked).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "selvo/library/visualize/raster_image.hpp"
#include "selvo/utils/utf8.hpp"
#include "visualize/svg/svg_internal.hpp"
#include "visualize/svg/svg_reader.hpp"
#include "visualize/svg/svg_style.hpp"
#include "visualize/svg/svg_text.hpp"

namespace selvo::library::visualize::svg {

namespace {

// Reads image and text elements into drawing nodes. An image is taken from a data URL or from the
// callbacks, decoded to learn its pixel size and fitted into its box. Text goes through two
// stages: collect_text flattens the element and its descendants into spans, resolving the position
// lists character by character, and text_element trims and counts those spans before
// layout_svg_text outlines them and path_node makes the nodes. Text needs callbacks, whereas an
// embedded image does not.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  std::vector<std::uint8_t> out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : text) {
    int v = -1;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+' || c == '-') v = 62;
    else if (c == '/' || c == '_') v = 63;
    else if (c == '=' || std::isspace(static_cast<unsigned char>(c))) continue;
    else return std::nullopt;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xff));
    }
  }
  return out;
}

// Decodes `%41b` to `Ab`. A percent sign without two hex digits after it is copied as it stands.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

// Returns nothing when the image is hidden, has no readable data or ends up with an empty box, so
// a bad image drops out without failing the document.
std::optional<Node> Reader::image_node(const pugi::xml_node& node, const SvgStyle& style) {
  const std::string_view href = trim_svg_text(href_of(node));
  if (href.empty() || !style.visible) return std::nullopt;
  std::optional<LinkedImage> linked;
  if (href.starts_with("data:")) {
    const std::size_t comma = href.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    // The 5 skips `data:`. For `data:image/png;base64,...` this is `image/png;base64`; only the
    // ending is looked at, since the format is detected from the bytes.
    const std::string_view meta = href.substr(5, comma - 5);
    const std::string_view payload = href.substr(comma + 1);
    std::optional<std::vector<std::uint8_t>> bytes;
    if (meta.ends_with(";base64")) {
      bytes = decode_base64(payload);
    } else {
      const std::string decoded = percent_decode(payload);
      bytes = std::vector<std::uint8_t>(decoded.begin(), decoded.end());
    }
    if (!bytes) return std::nullopt;
    auto format = detect_exchange_format(*bytes);
    if (!format) return std::nullopt;  // nested SVG documents are not drawn
    linked = LinkedImage{Bytes(std::move(*bytes)), *format};
  } else if (callbacks_ != nullptr) {
    linked = callbacks_->load_href(href);
  }
  if (!linked) return std::nullopt;
  // Decoded here for its pixel size and to reject broken data; the node keeps the encoded bytes.
  auto raster = RasterImage::new_impl(linked->data, RasterFormat{linked->format}, std::nullopt);
  if (!raster || raster->width() == 0 || raster->height() == 0) return std::nullopt;
  const double iw = raster->width(), ih = raster->height();
  const double x = length_attr(node, "x", style, 0), y = length_attr(node, "y", style, 1);
  // A negative size, such as the -1 passed here, counts as not given in the cases below.
  double w = length_attr(node, "width", style, 0, -1), h = length_attr(node, "height", style, 1, -1);
  if (w < 0 && h < 0) {
    w = iw;
    h = ih;
  } else if (w < 0) {
    // The missing side follows from the image's proportions: a 200 by 100 image with only a height
    // of 50 becomes 100 wide.
    w = h * iw / ih;
  } else if (h < 0) {
    h = w * ih / iw;
  }
  // The negated test also turns away NaN sizes.
  if (!(w > 0 && h > 0)) return std::nullopt;
  const AspectRule rule = parse_aspect(node.attribute("preserveAspectRatio").value());
  const Affine fit = view_box_transform({0, 0, iw, ih}, rule, w, h);
  auto out = std::make_shared<ImageNode>();
  out->data = linked->data;
  out->format = linked->format;
  // The fit maps pixel space into the box, so its scale sizes the image and its translation moves
  // it from the box's corner. A 200 by 100 image with scale 0.5 and a translation of (0, 25) is
  // drawn 100 by 50, 25 below `y`.
  out->view = {x + fit.e, y + fit.f, iw * fit.a, ih * fit.d};
  // A sliced image covers the box and may stick out of it, so it is cut to the box. With `none` it
  // is stretched to the box and needs no clip.
  if (rule.slice && !rule.none) out->clip = SvgRect{x, y, w, h};
  count_node();
  return Node{Node::Kind::Image, nullptr, nullptr, std::move(out)};
}

// The x, y, dx and dy lists of a text element, which place its characters
// one by one (and those of its descendants that have no lists of their
// own), counted after whitespace is collapsed.
struct TextPositions {
  std::vector<double> x, y, dx, dy;
  std::size_t next = 0;  // the index of the next character
  // Tells whether the element has any list at all, whatever `next` says; elements without one are
  // not made holders.
  bool empty() const { return x.empty() && y.empty() && dx.empty() && dy.empty(); }
};
namespace {

// Reads numbers until the first thing that is not one, and keeps what came before it: `10 20px 30`
// gives 10, 20 and 30. A missing attribute reads as empty text and gives an empty list.
std::vector<double> number_list(const pugi::xml_node& node, const char* name) {
  std::vector<double> out;
  SvgCursor cursor(node.attribute(name).value());
  while (true) {
    cursor.skip_separator();
    const std::size_t start = cursor.pos();
    auto value = cursor.number();
    if (!value) break;
    // Units other than pixels are not written on these lists in practice;
    // a unit is read and dropped.
    while (!cursor.done() && std::isalpha(static_cast<unsigned char>(cursor.peek()))) cursor.advance();
    if (cursor.pos() == start) break;
    out.push_back(*value);
  }
  return out;
}

// The value for the character each holder counts next, from the innermost
// holder that has a list for the attribute; `next` has not moved yet.
std::optional<double> position_of(const std::vector<TextPositions*>& holders,
                                  std::vector<double> TextPositions::*list) {
  for (auto it = holders.rbegin(); it != holders.rend(); ++it) {
    const std::vector<double>& values = (*it)->*list;
    if (values.empty()) continue;
    if ((*it)->next < values.size()) return values[(*it)->next];
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// Appends the text below `node` to `spans` in document order. `holders` is the stack of enclosing
// elements with lists, outermost first, and is left as it was found on return.
void Reader::collect_text(const pugi::xml_node& node, const SvgStyle& style, std::vector<TextSpan>& spans,
                          std::vector<TextPositions*>& holders) {
  // Lives in this call's frame while `holders` points at it, which is why it is popped before the
  // function returns.
  TextPositions own{number_list(node, "x"), number_list(node, "y"), number_list(node, "dx"), number_list(node, "dy"), 0};
  if (!own.empty()) holders.push_back(&own);
  for (const pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      std::string text;
      // Whitespace collapses across element borders: `a ` followed by a tspan holding ` b` gives
      // `a b`. Starting true for the first span drops leading spaces.
      bool space = spans.empty() || (!spans.back().text.empty() && spans.back().text.back() == ' ');
      for (const char c : std::string_view(child.value())) {
        // Line breaks vanish instead of turning into spaces, so words split only by a line break
        // are joined.
        if (c == '\n' || c == '\r') continue;
        if (c == ' ' || c == '\t') {
          if (!space) text.push_back(' ');
          space = true;
        } else {
          text.push_back(c);
          space = false;
        }
      }
      // A new span wherever a character has a position of its own.
      TextSpan span;
      span.style = style;
      std::size_t pos = 0;
      while (pos < text.size()) {
        const std::size_t start = pos;
        utils::utf8::next(text, pos);
        const std::optional<double> x = position_of(holders, &TextPositions::x);
        const std::optional<double> y = position_of(holders, &TextPositions::y);
        const std::optional<double> dx = position_of(holders, &TextPositions::dx);
        const std::optional<double> dy = position_of(holders, &TextPositions::dy);
        // Every holder moves on, even one hidden by an inner list, to keep the outer index in
        // step. With x `0 10 20` on the text and a tspan with its own x around the second
        // character, the third still gets 20.
        for (TextPositions* holder : holders) ++holder->next;
        if (x || y || dx || dy) {
          // Flushes the characters gathered so far, which keep the earlier position.
          if (!span.text.empty()) spans.push_back(std::move(span));
          span = TextSpan{};
          span.style = style;
          span.x = x;
          span.y = y;
          span.dx = dx.value_or(0);
          span.dy = dy.value_or(0);
        }
        span.text.append(text, start, pos - start);
      }
      if (!span.text.empty()) spans.push_back(std::move(span));
    } else if (child.type() == pugi::node_element) {
      const std::string_view name = child.name();
      if (name != "tspan" && name != "a") continue;
      // Skipped before any character is read, so hidden text does not use up list entries.
      if (property(child, "display") == std::optional<std::string_view>("none")) continue;
      const Descent down(depth_);
      collect_text(child, compute_style(child, style), spans, holders);
    }
  }
  if (!own.empty()) holders.pop_back();
}

// Adds one path node per outlined span to `out`, each drawn with its own span's style.
void Reader::text_element(const pugi::xml_node& node, const SvgStyle& style, Group& out) {
  if (callbacks_ == nullptr) return;
  std::vector<TextSpan> spans;
  std::vector<TextPositions*> holders;
  collect_text(node, style, spans, holders);
  if (spans.empty()) return;
  // An element without x or y starts at 0 in that direction.
  if (!spans.front().x) spans.front().x = 0;
  if (!spans.front().y) spans.front().y = 0;
  // Finds the last span with text and drops its trailing space, which would otherwise widen the
  // final chunk and shift middle or end anchored text. Collapsing has left at most one.
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
    if (it->text.empty()) continue;
    if (it->text.back() == ' ') it->text.pop_back();
    break;
  }
  for (const TextSpan& span : spans) {
    // Counts characters by skipping UTF-8 continuation bytes. The total adds up over the reader's
    // text elements, and the limit is checked before the costly shaping starts.
    outlined_ += static_cast<std::size_t>(
        std::count_if(span.text.begin(), span.text.end(), [](char c) { return !utils::utf8::is_continuation(c); }));
  }
  if (outlined_ > kMaxTextCharacters) throw TooLargeSignal{};
  for (SpanOutline& outline : layout_svg_text(*callbacks_, spans)) {
    if (auto made = path_node(std::move(outline.path), spans[outline.span].style)) out.children.push_back(std::move(*made));
  }
}

}  // namespace selvo::library::visualize::svg
