// Inline content: text runs, emphasis, links, breaks, inline code, images
// and inline SVG.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pilvar/core/i18n.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/excerpt.hpp"
#include "pilvar/emit/image/info.hpp"
#include "pilvar/emit/links.hpp"
#include "pilvar/emit/svo/literal.hpp"
#include "pilvar/emit/svo/templates.hpp"
#include "writer.hpp"
#include "ascii_case.hpp"

namespace pilvar::emit::formats::html {

namespace {

using pilvar::emit::detail::equals_ascii_nocase;
using pilvar::emit::detail::starts_with_ascii_nocase;

using core::utf8::trim;

// Turns inline HTML nodes into markup appended to an SvoBuf, with inline_element and
// inline_children calling each other down the tree. Emphasis and links render their children into
// a separate buffer that is then embedded in the outer one, while text, breaks and code go
// straight to the caller's buffer. When `book` is set, pictures, links, ids and inline SVG go
// through the book's hooks; otherwise only data: pictures and links that classify as addresses are
// kept. Pending white space and the `plain` text are writer state shared by these methods, so
// flush_space has to run before visible output is written.
constexpr bool is_counted(std::string_view name) {
  return name == "a" || name == "b" || name == "i" || name == "em" || name == "sub" || name == "sup" ||
         name == "strong";
}

// Elements that make an inline SVG a drawing rather than a frame around one
// picture.
constexpr std::array<std::string_view, 9> kDrawingNames = {"path",    "rect",    "line",     "text", "circle",
                                                          "ellipse", "polygon", "polyline", "use"};

// An absent attribute and a blank one both come back empty, so callers need a single test. The
// result is a view, so the node must outlive it.
std::string_view trimmed_attr(const HtmlNode& node, std::string_view name) {
  const std::optional<std::string_view> value = node.attr(name);
  return value ? trim(*value) : std::string_view();
}

// `image` is the last picture met, so it identifies the picture only when `images` is 1.
struct SvgFacts {
  bool drawing = false;
  std::size_t images = 0;
  const HtmlNode* image = nullptr;
  bool xlink = false;
};

// Results add up over the recursion, so the caller passes in a fresh SvgFacts. The root node is
// examined like its descendants.
void scan_svg(const HtmlNode& node, SvgFacts& facts) {
  if (!node.is_element()) return;
  if (is_one_of(node.name, kDrawingNames)) facts.drawing = true;
  if (node.name == "image") {
    ++facts.images;
    facts.image = &node;
  }
  for (const HtmlAttr& a : node.attrs) {
    if (a.name.starts_with("xlink:")) facts.xlink = true;
  }
  for (const HtmlNode& child : node.children) scan_svg(child, facts);
}

// A copy of an SVG subtree whose pictures point at the book's registered
// images, which sit beside the SVG's own file; the SVG's own relative
// addresses mean nothing once it stands alone. A picture the book lacks
// loses its address (the book has warned), so the drawing still shows.
HtmlNode with_book_images(const HtmlNode& node, BookHooks& hooks,
                          std::optional<std::pair<std::uint32_t, std::uint32_t>>& first_px) {
  HtmlNode copy;
  copy.kind = node.kind;
  copy.name = node.name;
  copy.data = node.data;
  for (const HtmlAttr& a : node.attrs) {
    // Only addresses on image elements are rewritten; an href on a `use` or a link inside the
    // drawing is copied as it is.
    const bool address = node.name == "image" && (equals_ascii_nocase(a.name, "xlink:href") || equals_ascii_nocase(a.name, "href"));
    // A data: address carries its own picture and needs no file beside the SVG.
    if (!address || starts_with_ascii_nocase(trim(a.value), "data:")) {
      copy.attrs.push_back(a);
      continue;
    }
    auto ref = hooks.image(trim(a.value));
    if (!ref) continue;
    // Stays unset while the pictures found have no known pixel size, so the first known size in
    // document order wins.
    if (!first_px) first_px = ref->px;
    const std::size_t slash = ref->path.rfind('/');
    // The SVG's file is in the same directory, so the bare file name is enough: "images/cover.png"
    // becomes "cover.png".
    copy.attrs.push_back(HtmlAttr{a.name, slash == std::string::npos ? ref->path : ref->path.substr(slash + 1)});
  }
  copy.children.reserve(node.children.size());
  for (const HtmlNode& child : node.children) copy.children.push_back(with_book_images(child, hooks, first_px));
  return copy;
}

// A length of an SVG attribute in user units ("600", "600px", "6in"), or
// nothing for a relative, absent or unusable one.
std::optional<double> svg_attr_length(const HtmlNode& node, std::string_view name) {
  const std::optional<std::string_view> value = node.attr(name);
  if (!value) return std::nullopt;
  const std::optional<double> length = pilvar::emit::image::info::svg_length(trim(*value));
  // A NaN would slip past the `<= 0` test, hence the separate check for finite values.
  if (!length || !std::isfinite(*length) || *length <= 0) return std::nullopt;
  return length;
}

// The width and height of a view box "min-x min-y width height", when both
// are positive.
std::optional<std::pair<double, double>> svg_view_box_size(const HtmlNode& svg) {
  const std::optional<std::string_view> value = svg.attr("viewBox");
  if (!value) return std::nullopt;
  pilvar::emit::image::info::ViewBoxNumbers numbers(*value);
  double box[4] = {0, 0, 0, 0};
  for (double& n : box) {
    const std::optional<double> next = numbers.next();
    // Fewer than four numbers make the whole box unusable; whatever follows the fourth is not
    // read.
    if (!next || !std::isfinite(*next)) return std::nullopt;
    n = *next;
  }
  // The origin may be negative and does not affect the size: "-10 -10 200 100" gives 200 by 100.
  if (box[2] <= 0 || box[3] <= 0) return std::nullopt;
  return std::pair{box[2], box[3]};
}

// Searches depth first, so the result is the first picture in document order. It points into the
// tree passed in.
const HtmlNode* svg_first_image(const HtmlNode& node) {
  if (!node.is_element()) return nullptr;
  if (node.name == "image") return &node;
  for (const HtmlNode& child : node.children)
    if (const HtmlNode* found = svg_first_image(child)) return found;
  return nullptr;
}

std::string svg_user_units(double n) {
  std::ostringstream out;
  // The classic locale keeps the decimal separator a point whatever the global locale is: 612.5 is
  // written "612.5" and 600 is written "600".
  out.imbue(std::locale::classic());
  out << std::setprecision(10) << n;
  return out.str();
}

// An SVG standing alone as a file has no size of its own where its width and
// height are relative ("100%", as covers write it) or absent: it takes the
// size its view box gives, else its picture's own width and height, else
// the picture's pixels, so that it fills the page as the picture would.
// Without a view box one is added over that size, so the drawing scales.
void size_by_picture(HtmlNode& svg, std::optional<std::pair<std::uint32_t, std::uint32_t>> px) {
  // One usable length is enough to leave the SVG alone: width "600" with height "100%" is not
  // touched.
  if (svg_attr_length(svg, "width") || svg_attr_length(svg, "height")) return;
  std::optional<std::pair<double, double>> size = svg_view_box_size(svg);
  // Recorded before the fallbacks below fill `size`, because afterwards a size from the view box
  // could not be told from one taken from a picture.
  const bool boxed = size.has_value();
  if (!size) {
    if (const HtmlNode* image = svg_first_image(svg)) {
      const std::optional<double> w = svg_attr_length(*image, "width");
      const std::optional<double> h = svg_attr_length(*image, "height");
      // Half a size is no use here: a picture with only a width falls through to the pixel size.
      if (w && h) size = std::pair{*w, *h};
    }
  }
  if (!size && px && px->first != 0 && px->second != 0) size = std::pair<double, double>(px->first, px->second);
  if (!size) return;
  // The old relative values must go before the new ones are added, since an element with the same
  // attribute twice is not well-formed XML.
  std::erase_if(svg.attrs, [](const HtmlAttr& a) {
    return equals_ascii_nocase(a.name, "width") || equals_ascii_nocase(a.name, "height");
  });
  // For an SVG with no viewBox whose picture is 600 by 800, this ends in width "600", height "800"
  // and viewBox "0 0 600 800".
  const std::string w = svg_user_units(size->first);
  const std::string h = svg_user_units(size->second);
  svg.attrs.push_back(HtmlAttr{"width", w});
  svg.attrs.push_back(HtmlAttr{"height", h});
  if (!boxed) svg.attrs.push_back(HtmlAttr{"viewBox", "0 0 " + w + " " + h});
}

}  // namespace

void Writer::inline_children(const HtmlNode& node, svo::SvoBuf& buf) {
  for (const HtmlNode& child : node.children) inline_element(child, buf);
}

void Writer::inline_element(const HtmlNode& node, svo::SvoBuf& buf) {
  if (node.is_text()) {
    write_text(node.data, buf);
    return;
  }
  const std::string_view name = node.name;
  // These names are dropped with their content and without a call to skip, unlike the group below.
  if (name == "head" || name == "meta" || name == "link" || name == "style" || name == "title") return;
  if (name == "script" || name == "template" || name == "noscript") {
    skip(name);
    return;
  }
  if (book) {
    // Tested before the anchor is written, so a hidden element leaves neither content nor a link
    // target.
    if (node.attr("hidden")) return;
    // Comes ahead of the content, so that links land at the element's start, and ahead of the
    // nesting check, so that an element too deep to format still keeps its own anchor.
    inline_anchor(node, buf);
  }

  // Declared at function level so that the guard is still held while the children are rendered
  // below. It stays empty for elements that do not count towards the depth.
  std::optional<DepthGuard> counted;
  if (is_counted(name)) {
    // At the limit the whole subtree is reduced to its text, which ends the recursion here;
    // formatting, links and pictures inside it are lost but the words remain.
    if (depth >= kMaxCountedDepth) {
      skip("(nesting)");
      write_text(text_of(node, ' '), buf);
      return;
    }
    counted.emplace(depth);
  }

  if (name == "b" || name == "strong") {
    wrap("strong", node, buf);
  } else if (name == "i" || name == "em") {
    wrap("emph", node, buf);
  } else if (name == "sub") {
    wrap("sub", node, buf);
  } else if (name == "sup") {
    wrap("super", node, buf);
  } else if (name == "a") {
    if (book) {
      book_link(node, buf);
      return;
    }
    // Places inside the page are no links either: plain mode gives its
    // elements no anchors to point at.
    const std::string_view href = trimmed_attr(node, "href");
    if (links::is_address(links::classify(href, warnings))) {
      // Written first so that a pending space falls outside the link.
      flush_space(buf);
      link(buf, svo::Val::str(href), node);
    } else {
      inline_children(node, buf);
    }
  } else if (name == "br") {
    buf.call_void("linebreak", {});
    plain += '\n';
    reset_white_space();
  } else if (name == "code") {
    // Only the text of nested elements survives, as raw code cannot hold formatting. Blank code
    // returns before flush_space and so leaves the pending space as it was.
    const std::string code = collapse_ws(text_of(node, ' '));
    if (code.empty()) return;
    flush_space(buf);
    buf.raw_code(code, std::nullopt, false);
    plain += code;
  } else if (name == "span") {
    inline_children(node, buf);
  } else if (name == "img") {
    book ? book_image(node, buf) : image(node, buf);
  } else if (name == "svg" && book) {
    inline_svg(node, buf);
  } else {
    // Block elements met inline give up their content without a report; other unhandled names are
    // reported, and their children are rendered all the same.
    if (!is_block_name(book, name)) skip(name);
    inline_children(node, buf);
  }
}

// The children need a buffer of their own because embed takes it over whole, after the function
// name is already in the outer markup.
void Writer::wrap(std::string_view function, const HtmlNode& node, svo::SvoBuf& buf) {
  flush_space(buf);
  buf.markup += '#';
  buf.markup += function;
  svo::SvoBuf inner;
  inline_children(node, inner);
  embed(std::move(inner), buf);
}

// Unlike wrap, this does not flush pending space: callers must do so first, or the space is not
// written ahead of the link.
void Writer::link(svo::SvoBuf& buf, svo::Val target, const HtmlNode& node) {
  buf.markup += "#link";
  buf.push_args({{"", std::move(target)}});
  svo::SvoBuf inner;
  inline_children(node, inner);
  embed(std::move(inner), buf);
}

namespace {

// The arguments shared by both image functions: the path, the alternative
// text (or, for accessible output, the catalogue's word for an image) and
// the pixel size when known.
std::vector<svo::Arg> image_args(const ImageRef& ref, std::string_view alt, const HtmlCtx& ctx) {
  std::vector<svo::Arg> args;
  args.push_back({"", svo::Val::str(ref.path)});
  if (!alt.empty()) {
    args.push_back({"alt", svo::Val::str(alt)});
  } else if (ctx.options.pdf_ua) {
    args.push_back({"alt", svo::Val::str(core::i18n::t(ctx.lang, "pdf.image.alt"))});
  }
  if (ref.px) {
    // Passed as raw code rather than as a string: 600 by 800 pixels become (600, 800).
    std::string size = "(";
    size += std::to_string(ref.px->first);
    size += ", ";
    size += std::to_string(ref.px->second);
    size += ')';
    args.push_back({"px", svo::Val::raw(std::move(size))});
  }
  return args;
}

}  // namespace

void Writer::image(const HtmlNode& node, svo::SvoBuf& buf) {
  const std::string_view src = trimmed_attr(node, "src");
  // A missing src is empty and fails this test too, so it is skipped the same way.
  if (!starts_with_ascii_nocase(src, "data:")) {
    skip("img");
    return;
  }
  const std::optional<ImageRef> ref = ctx.host.image(src);
  if (!ref) {
    skip("img");
    return;
  }
  const std::vector<svo::Arg> args = image_args(*ref, trimmed_attr(node, "alt"), ctx);
  // Flushed only once the picture is certain, so a skipped one does not disturb the spacing of the
  // text around it.
  flush_space(buf);
  buf.call_void(svo::templates::kPvrImage, args);
}

void Writer::book_image(const HtmlNode& node, svo::SvoBuf& buf) {
  book_image_src(trimmed_attr(node, "src"), trimmed_attr(node, "alt"), buf);
}

// Shared by img elements and SVG frames around a single picture. Both outcomes write something, so
// a failed picture stays visible in the output.
void Writer::book_image_src(std::string_view address, std::string_view alt, svo::SvoBuf& buf) {
  auto result = hooks().image(address);
  if (result.has_value()) {
    write_book_image(result.value(), alt, buf);
  } else {
    missing_image(address, alt, result.error(), buf);
  }
}

void Writer::write_book_image(const ImageRef& ref, std::string_view alt, svo::SvoBuf& buf) {
  const std::vector<svo::Arg> args = image_args(ref, alt, ctx);
  flush_space(buf);
  buf.call_void(svo::templates::kPvrBookImage, args);
}

void Writer::missing_image(std::string_view address, std::string_view alt, ImageFailure failure,
                           svo::SvoBuf& buf) {
  // The placeholder shows a short excerpt of a long address (a data URI
  // shows its header), as the warning does.
  const std::string shown = pilvar::emit::excerpt(address);
  // The entries are views into `alt` and `shown`, which must stay alive until the last loop.
  std::vector<std::string_view> lines;
  if (!alt.empty()) lines.push_back(alt);
  if (!shown.empty()) lines.push_back(shown);

  flush_space(buf);
  buf.markup += '#';
  buf.markup += svo::templates::kPvrImageMissing;
  buf.markup += '(';
  svo::append_str_lit(buf.markup, core::i18n::t(ctx.lang, catalogue_key(failure)));
  buf.markup += ", ";
  // The second argument is always written; an inline SVG that fails without alternative text has
  // neither line and gets none.
  if (lines.empty()) {
    buf.markup += "none";
  } else {
    svo::SvoBuf detail;
    detail.text(lines[0]);
    if (lines.size() > 1) {
      detail.call_void("linebreak", {});
      detail.text(lines[1]);
    }
    embed(std::move(detail), buf);
  }
  buf.markup += ')';

  // Mirrors the placeholder in the plain text: alternative text "Map" with the address "map.png"
  // adds both on separate lines, and the closing newline is added even when there are no lines.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) plain += '\n';
    plain += lines[i];
  }
  plain += '\n';
}

void Writer::inline_svg(const HtmlNode& node, svo::SvoBuf& buf) {
  std::string alt;
  // The label wins over a title child whenever the attribute is present, even if blank. Only
  // direct children are searched for a title.
  if (const std::optional<std::string_view> label = node.attr("aria-label")) {
    alt = trim(*label);
  } else {
    for (const HtmlNode& child : node.children) {
      if (child.is_element() && child.name == "title") {
        alt = trim(child.text());
        break;
      }
    }
  }

  SvgFacts facts;
  scan_svg(node, facts);
  // A mere frame is written as an ordinary book picture and the SVG is discarded. Two pictures, a
  // shape beside the picture, or a picture without an address take the path below.
  if (!facts.drawing && facts.images == 1) {
    std::optional<std::string_view> href = facts.image->attr("xlink:href");
    if (!href) href = facts.image->attr("href");
    if (href) {
      book_image_src(trim(*href), alt, buf);
      return;
    }
  }

  std::string svg_text;
  if (facts.images > 0) {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> first_px;
    HtmlNode linked = with_book_images(node, hooks(), first_px);
    // Has to follow with_book_images, which fills in `first_px`.
    size_by_picture(linked, first_px);
    serialize_svg(linked, true, facts.xlink, svg_text);
  } else if (!svg_attr_length(node, "width") && !svg_attr_length(node, "height")) {
    // The node is const, so a copy is made to hold the new size, and only when neither length is
    // usable.
    HtmlNode sized = node;
    size_by_picture(sized, std::nullopt);
    serialize_svg(sized, true, facts.xlink, svg_text);
  } else {
    serialize_svg(node, true, facts.xlink, svg_text);
  }
  if (const std::optional<ImageRef> ref = hooks().svg(svg_text)) {
    write_book_image(*ref, alt, buf);
  } else {
    // An inline SVG has no address to show, so the placeholder carries just the alternative text.
    missing_image("", alt, ImageFailure::Unsupported, buf);
  }
}

void Writer::book_link(const HtmlNode& node, svo::SvoBuf& buf) {
  const std::string_view href = trimmed_attr(node, "href");
  if (href.empty()) {
    inline_children(node, buf);
    return;
  }
  const BookLink target = hooks().link(href);
  svo::Val value;
  if (const auto* url = std::get_if<std::string>(&target)) {
    value = svo::Val::str(*url);
  } else if (const auto* label = std::get_if<svo::Label>(&target)) {
    // A label is written as raw code in angle brackets; as a string it would be taken for a URL.
    value = svo::Val::raw("<" + label->name() + ">");
  } else {
    // A target that is neither a URL nor a label keeps its text and loses only the link.
    inline_children(node, buf);
    return;
  }
  flush_space(buf);
  link(buf, std::move(value), node);
}

void Writer::inline_anchor(const HtmlNode& node, svo::SvoBuf& buf) {
  const std::string_view id = element_id(node);
  if (id.empty()) return;
  // The hook may return no label for an id, and then nothing is written.
  if (const std::optional<svo::Label> label = hooks().anchor(id)) buf.anchor(*label);
}

}  // namespace pilvar::emit::formats::html
