// The HTML target's show rules: each standard element that has an HTML form
// becomes HTML elements and library elements that are shown in turn. Blocks
// of HTML go into a layout block (the block wrapper), so that realization
// treats them as blocks.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "elem_builder.hpp"
#include "mathml_names.hpp"
#include "selvo/html/css.hpp"
#include "selvo/html/mathml.hpp"
#include "selvo/html/module.hpp"
#include "selvo/html/web_image.hpp"
#include "selvo/library/elements/html/frame_elem.hpp"
#include "selvo/library/elements/html/html_elem.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/model.hpp"
#include "selvo/library/elements/text.hpp"
#include "selvo/library/elements/visualize/image_elem.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/element_glue.hpp"
#include "selvo/library/foundations/realization.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/counter.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/layout/cell_grid.hpp"
#include "selvo/library/math/ir/resolve.hpp"
#include "selvo/library/model/bibliography_title.hpp"
#include "selvo/library/model/outline.hpp"
#include "selvo/library/model/works.hpp"
#include "selvo/library/model/citation.hpp"
#include "selvo/library/model/document_info.hpp"
#include "selvo/library/model/figure.hpp"
#include "selvo/library/model/footnote.hpp"
#include "selvo/library/model/heading.hpp"
#include "selvo/library/model/link_resolve.hpp"
#include "selvo/library/model/quote.hpp"
#include "selvo/library/model/reference.hpp"
#include "selvo/library/visualize/image.hpp"

namespace selvo::html::rules {

namespace {

namespace lib = library;
namespace md = library::model;
namespace tx = library::text;
using lib::Content;
using lib::DiagResult;
using lib::Engine;
using lib::StyleChain;
using lib::html::HtmlAttr;
using lib::html::HtmlElem;
using lib::html::HtmlTag;

// The fixed tags and attributes, interned once.
struct Names {
  HtmlTag p = HtmlTag::known("p");
  HtmlTag strong = HtmlTag::known("strong");
  HtmlTag em = HtmlTag::known("em");
  HtmlTag sub = HtmlTag::known("sub");
  HtmlTag sup = HtmlTag::known("sup");
  HtmlTag strike = HtmlTag::known("s");
  HtmlTag mark = HtmlTag::known("mark");
  HtmlTag span = HtmlTag::known("span");
  HtmlTag link = HtmlTag::known("a");
  HtmlTag quotation = HtmlTag::known("blockquote");
  HtmlTag code = HtmlTag::known("code");
  HtmlTag pre = HtmlTag::known("pre");
  HtmlTag img = HtmlTag::known("img");
  HtmlTag li = HtmlTag::known("li");
  HtmlTag ul = HtmlTag::known("ul");
  HtmlTag ol = HtmlTag::known("ol");
  HtmlTag dl = HtmlTag::known("dl");
  HtmlTag dt = HtmlTag::known("dt");
  HtmlTag dd = HtmlTag::known("dd");
  HtmlTag hr = HtmlTag::known("hr");
  // Zero-based: h[0] is h1 and goes to the title, so a heading of level 1 takes h[1], which is h2.
  HtmlTag h[6] = {HtmlTag::known("h1"), HtmlTag::known("h2"), HtmlTag::known("h3"),
                  HtmlTag::known("h4"), HtmlTag::known("h5"), HtmlTag::known("h6")};
  HtmlTag div = HtmlTag::known("div");
  HtmlTag figure = HtmlTag::known("figure");
  HtmlTag figcaption = HtmlTag::known("figcaption");
  HtmlTag nav = HtmlTag::known("nav");
  HtmlTag section = HtmlTag::known("section");
  HtmlTag table = HtmlTag::known("table");
  HtmlTag thead = HtmlTag::known("thead");
  HtmlTag tbody = HtmlTag::known("tbody");
  HtmlTag tfoot = HtmlTag::known("tfoot");
  HtmlTag tr = HtmlTag::known("tr");
  HtmlTag th = HtmlTag::known("th");
  HtmlTag td = HtmlTag::known("td");
  HtmlAttr colspan = HtmlAttr::known("colspan");
  HtmlAttr rowspan = HtmlAttr::known("rowspan");
  // Named category because class is a C++ keyword.
  HtmlAttr category = HtmlAttr::known("class");
  HtmlAttr href = HtmlAttr::known("href");
  HtmlAttr cite = HtmlAttr::known("cite");
  HtmlAttr data_lang = HtmlAttr::known("data-lang");
  HtmlAttr src = HtmlAttr::known("src");
  HtmlAttr alt = HtmlAttr::known("alt");
  HtmlAttr width = HtmlAttr::known("width");
  HtmlAttr height = HtmlAttr::known("height");
  HtmlAttr reversed = HtmlAttr::known("reversed");
  HtmlAttr start = HtmlAttr::known("start");
  HtmlAttr value = HtmlAttr::known("value");
  HtmlAttr role = HtmlAttr::known("role");
  HtmlAttr aria_level = HtmlAttr::known("aria-level");
};

// Built on the first call and shared afterwards, so the rules can fetch a handle wherever they
// need one without interning it again.
const Names& names() {
  static const Names kNames;
  return kNames;
}

// The contents every rule shares.
const Content& parbreak() {
  // Packed once and shared; a rule that wants a span on it, as figure_rule does, copies it first.
  static const Content kParbreak = Content::pack(md::ParbreakElem{});
  return kParbreak;
}
const Content& space() {
  static const Content kSpace = Content::pack(tx::SpaceElem{});
  return kSpace;
}
const Content& linebreak() {
  static const Content kLinebreak = Content::pack(tx::LinebreakElem{});
  return kLinebreak;
}
const Content& weak_zero_spacing() {
  static const Content kSpacing = [] {
    lib::layout::HElem h{lib::Spacing(lib::Rel()), {}};
    h.weak = true;
    return Content::pack(std::move(h));
  }();
  return kSpacing;
}

// No child: the empty content; one: itself; more: a sequence.
Content join(std::vector<Content> children) {
  if (children.empty()) return Content::empty();
  if (children.size() == 1) return std::move(children.front());
  return Content::sequence(std::move(children));
}

using Builder = ElemBuilder;

// The element in a layout block whose other fields are unset.
Content block_wrapped(Content html) {
  lib::layout::BlockElem block{};
  block.body = std::optional<lib::BlockBody>(lib::BlockBody{std::move(html)});
  return Content::pack(std::move(block));
}

// Sets the role as a style on HtmlElem instead of as an attribute, because the content may not be
// an HTML element yet: footnote_rule passes a superscript that becomes one only when its own rule
// runs.
Content with_role(Content content, std::string_view role) {
  lib::Styles styles;
  HtmlElem::set_internal_5(styles, lib::Str(role));
  return std::move(content).styled_with_map(std::move(styles));
}

// Resolves a settable field from the element's own value and the style chain. The id indexes E's
// field table, so it must be one of E's own constants, such as SmallcapsElem::kAll with
// SmallcapsElem.
template <class E, class T>
T field(const lib::Settable<T>& own, const StyleChain& styles, std::uint8_t id) {
  return lib::style_value_over<T>(own, styles, E::kVtable.fields[id]);
}

// The reference leads into the content, so the content must outlive it, and E must be the
// content's element type.
template <class E>
const E& fields(const Content& content) {
  return lib::fields_of<E>(content);
}

// A rule giving `tag` with the element's body.
template <class E>
DiagResult<Content> tagged_body(const Content& content, HtmlTag tag) {
  return Builder(tag).body(fields<E>(content).body).pack(content.span());
}

// The tag comes as a member pointer in the template arguments, since a registered rule is a plain
// function pointer and cannot capture one. Each pairing in register_rules, such as EmphElem with
// Names::em, is thus a function of its own.
template <class E, HtmlTag Names::*Tag>
DiagResult<Content> simple_rule(const Content& content, Engine&, const StyleChain&) {
  return tagged_body<E>(content, names().*Tag);
}

DiagResult<Content> underline_rule(const Content& content, Engine&, const StyleChain&) {
  return Builder(names().span).css("text-decoration", lib::Str("underline"))
      .body(fields<tx::UnderlineElem>(content).body).pack(content.span());
}

DiagResult<Content> overline_rule(const Content& content, Engine&, const StyleChain&) {
  return Builder(names().span).css("text-decoration", lib::Str("overline"))
      .body(fields<tx::OverlineElem>(content).body).pack(content.span());
}

DiagResult<Content> smallcaps_rule(const Content& content, Engine&, const StyleChain& styles) {
  const auto& elem = fields<tx::SmallcapsElem>(content);
  // With all set, capitals are turned into small capitals as well; without it, just the lowercase
  // letters are.
  const bool all = field<tx::SmallcapsElem>(elem.all, styles, tx::SmallcapsElem::kAll);
  return Builder(names().span).css("font-variant-caps", lib::Str(all ? "all-small-caps" : "small-caps"))
      .body(elem.body).pack(content.span());
}

DiagResult<Content> csl_light_rule(const Content& content, Engine&, const StyleChain&) {
  return Builder(names().span).attr(names().category, lib::Str("light"))
      .body(fields<md::CslLightElem>(content).body).pack(content.span());
}

// Shows a line as its body alone; raw_rule writes the breaks between lines.
DiagResult<Content> raw_line_rule(const Content& content, Engine&, const StyleChain&) {
  return fields<tx::RawLine>(content).body;
}

// Registered for the paged target, where a frame is shown as nothing more than its body.
DiagResult<Content> frame_paged_rule(const Content& content, Engine&, const StyleChain&) {
  return fields<lib::html::FrameElem>(content).body;
}

DiagResult<Content> ref_rule(const Content& content, Engine& engine, const StyleChain& styles) {
  return md::ref_realize(content, engine, styles);
}

DiagResult<Content> cite_group_rule(const Content& content, Engine& engine, const StyleChain&) {
  SELVO_TRY(Content citations, md::cite_group_realize(content, engine));
  return with_role(std::move(citations), "doc-biblioref");
}

// Rewrites the link as a LinkElem, which link_rule then shows, so both kinds of link share one way
// of getting their href. The span is carried over so that later diagnostics still point at the
// link.
DiagResult<Content> direct_link_rule(const Content& content, Engine&, const StyleChain&) {
  const auto& elem = fields<md::DirectLinkElem>(content);
  return Content::pack(md::LinkElem{lib::LinkTarget(lib::Destination(elem.loc)), elem.body}).spanned(content.span());
}

// A destination has three outcomes: a URL goes into href as it stands, a location becomes a
// relative URI, and a position gives a warning and an element without href. The body is kept in
// each of them; a failed resolution ends the rule with an error.
DiagResult<Content> link_rule(const Content& content, Engine& engine, const StyleChain&) {
  const auto& elem = fields<md::LinkElem>(content);
  SELVO_TRY(lib::Destination destination, lib::resolve_link_target(elem.dest, engine, content.span()));
  Builder link(names().link);
  if (const lib::Url* url = destination.as_url()) {
    link.attr(names().href, url->text());
  } else if (const lib::Location* target = destination.as_location()) {
    // The URI is relative, so the link's own place is needed as the starting point. A link without
    // one is an internal fault, not an error in the user's document.
    const std::optional<lib::Location> own = content.location();
    if (!own) utils::fault("a link is shown without its location");
    // Two steps can fail, resolving the target and making the result relative; both failures are
    // reported at the link's span.
    auto resolved = lib::resolve_link_early(engine, *own, *target, content.span());
    if (!resolved) return utils::unexpected(lib::error_at_span(content.span(), lib::SharedString(resolved.error())));
    auto uri = resolved->into_relative_uri();
    if (!uri) return utils::unexpected(lib::error_at_span(content.span(), lib::SharedString(uri.error())));
    link.attr(names().href, lib::Str(*uri));
  } else {
    engine.sink.warn(lib::SourceDiagnostic::warning(content.span(), "positional link was ignored during HTML export"));
  }
  return link.body(elem.body).pack(content.span());
}

// A block quote becomes a quotation element with its attribution after it. An inline quote stays
// plain content and is followed by a citation when the attribution is a label; an inline
// attribution given as content is not shown.
DiagResult<Content> quote_rule(const Content& content, Engine&, const StyleChain& styles) {
  const auto& elem = fields<md::QuoteElem>(content);
  const bool block = field<md::QuoteElem>(elem.block, styles, md::QuoteElem::kBlock);
  const lib::Smart<bool> quotes = field<md::QuoteElem>(elem.quotes, styles, md::QuoteElem::kQuotes);
  const std::optional<lib::Attribution> attribution =
      field<md::QuoteElem>(elem.attribution, styles, md::QuoteElem::kAttribution);
  Content body = elem.body;
  // An explicit setting decides; on auto, inline quotes get quotation marks and block quotes do
  // not.
  if ((quotes.custom() && *quotes.custom()) || (quotes.is_auto() && !block)) {
    body = md::quote_quoted(std::move(body), styles);
  }
  if (block) {
    Builder quotation(names().quotation);
    if (attribution) {
      if (const Content* by = attribution->as_content()) {
        // The cite attribute takes a URL, so it is written only when the attribution is itself a
        // link whose direct destination is a URL. A link nested in other content is not searched
        // for.
        if (const auto* link = by->to_packed<md::LinkElem>()) {
          if (const lib::Destination* destination = (*link)->dest.as_destination()) {
            if (const lib::Url* url = destination->as_url()) quotation.attr(names().cite, url->text());
          }
        }
      }
    }
    // The attribution stands outside the quotation element, and the parbreak after it keeps it
    // from running on into the text that follows.
    std::vector<Content> parts{block_wrapped(quotation.body(std::move(body)).pack(content.span()))};
    if (attribution) {
      parts.push_back(md::attribution_realize(*attribution, content.span()));
      parts.push_back(parbreak());
    }
    return join(std::move(parts));
  }
  if (attribution) {
    if (std::optional<lib::Label> label = attribution->as_label()) {
      return join({std::move(body), space(), Content::pack(md::CiteElem{.key = *label, .supplement = {}, .form = {}, .style = {}}).spanned(content.span())});
    }
  }
  return body;
}

DiagResult<Content> raw_rule(const Content& content, Engine&, const StyleChain& styles) {
  const auto& elem = fields<tx::RawElem>(content);
  std::vector<Content> parts;
  // The lines must have been set before this rule runs; unset ones give an empty code element.
  if (elem.lines.is_set()) {
    for (const Content& line : elem.lines.get()) {
      // Breaks go between lines, so three lines get two breaks and the text does not end in one.
      if (!parts.empty()) parts.push_back(linebreak());
      parts.push_back(line);
    }
  }
  Builder code(names().code);
  const std::optional<lib::Str> lang = field<tx::RawElem>(elem.lang, styles, tx::RawElem::kLang);
  if (lang) code.attr(names().data_lang, *lang);
  Content inner = code.body(join(std::move(parts))).pack(content.span());
  // Inline raw text is the code element alone. Block text gets a pre element around it, which
  // keeps its spaces as written, and a layout block around that.
  if (!field<tx::RawElem>(elem.block, styles, tx::RawElem::kBlock)) return inner;
  return block_wrapped(Builder(names().pre).body(std::move(inner)).pack(content.span()));
}

// Decoding the image and converting it for the web can each fail, and either failure ends the rule
// with an error.
DiagResult<Content> image_rule(const Content& content, Engine& engine, const StyleChain& styles) {
  const auto& elem = fields<lib::visualize::ImageElem>(content);
  SELVO_TRY(lib::visualize::Image image, lib::visualize::decode_image(content, engine, styles));
  auto web = WebImage::of(image);
  if (!web) return utils::unexpected(lib::error_at_span(content.span(), web.error()));
  Builder img(names().img);
  img.attr(names().src, lib::Str(web->to_base64_url()));
  const std::optional<lib::Str> alt =
      field<lib::visualize::ImageElem>(elem.alt, styles, lib::visualize::ImageElem::kAlt);
  if (alt) img.attr(names().alt, *alt);
  // Rounds to the nearest whole number, as the HTML size attributes take integers: 12.4 gives "12"
  // and 12.5 gives "13".
  const auto whole = [](double value) { return lib::Str(std::to_string(static_cast<long long>(std::round(value)))); };
  // These give the image's own size, from which a browser knows the aspect ratio early. The CSS
  // width and height below, when written, take precedence over them.
  img.attr(names().width, whole(image.width()));
  img.attr(names().height, whole(image.height()));
  const lib::Smart<lib::ImageScaling> scaling = image.scaling();
  if (scaling.custom()) {
    img.css("image-rendering", lib::Str(*scaling.custom() == lib::ImageScaling::Smooth ? "smooth" : "pixelated"));
  }
  const lib::Smart<lib::Rel> width =
      field<lib::visualize::ImageElem>(elem.width, styles, lib::visualize::ImageElem::kWidth);
  if (width.custom()) img.css("width", lib::Str(css::to_css(*width.custom())));
  const lib::Sizing height =
      field<lib::visualize::ImageElem>(elem.height, styles, lib::visualize::ImageElem::kHeight);
  // Height is written for a relative size and for no other kind of sizing, just as an automatic
  // width writes nothing.
  if (const lib::Rel* rel = std::get_if<lib::Rel>(&height.v)) img.css("height", lib::Str(css::to_css(*rel)));
  return block_wrapped(img.pack(content.span()));
}

// Resolves the equation into a tree of math items, converts that tree into MathML children and
// puts them in a math element. The resolved tree must stay alive while the converter walks its
// items.
DiagResult<Content> equation_rule(const Content& content, Engine& engine, const StyleChain& styles) {
  namespace ir = lib::math::ir;
  const auto& elem = fields<lib::math::EquationElem>(content);
  const std::optional<lib::Location> location = content.location();
  // The location's bits go into the locator for the resolving step, so an equation without a
  // location cannot go on.
  if (!location) utils::fault("an equation is shown without its location");
  SELVO_TRY(ir::ResolvedMath resolved, ir::resolve_equation(content, engine, lib::Locator(location->bits()),
                                                            std::make_shared<lib::Arenas>(), styles));
  const bool block = field<lib::math::EquationElem>(elem.block, styles, lib::math::EquationElem::kBlock);
  mathml::MathmlConverter converter(engine, !block, styles.links());
  SELVO_TRY(std::vector<Content> children, mathml::convert_items(resolved.item(), converter));
  const mathml::MathNames& math = mathml::math_names();
  Builder root(math.math);
  // Without the attribute a math element is inline, so it is written for block equations alone.
  // Those also go into a layout block, while an inline equation stays in its line.
  if (block) root.attr(math.display, lib::Str("block"));
  Content result = root.body(join(std::move(children))).pack(content.span());
  return block ? block_wrapped(std::move(result)) : result;
}

// ---- Block and document structures

DiagResult<Content> list_rule(const Content& content, Engine&, const StyleChain& styles) {
  const auto& elem = fields<md::ListElem>(content);
  const bool tight = field<md::ListElem>(elem.tight, styles, md::ListElem::kTight);
  std::vector<Content> items;
  for (const Content& item : elem.children) {
    Content body = fields<md::ListItem>(item).body;
    // In a loose list the parbreak makes the item's text a paragraph; a tight list leaves it bare.
    // enum_rule and terms_rule do the same with their bodies.
    if (!tight) body = join({std::move(body), parbreak()});
    items.push_back(Builder(names().li).body(std::move(body)).pack(item.span()));
  }
  return block_wrapped(Builder(names().ul).body(join(std::move(items))).pack(content.span()));
}

DiagResult<Content> enum_rule(const Content& content, Engine&, const StyleChain& styles) {
  const auto& elem = fields<md::EnumElem>(content);
  const bool tight = field<md::EnumElem>(elem.tight, styles, md::EnumElem::kTight);
  Builder list(names().ol);
  if (field<md::EnumElem>(elem.reversed, styles, md::EnumElem::kReversed)) {
    // A boolean attribute in HTML: its presence counts, so it is left out rather than set to
    // "false".
    list.attr(names().reversed, lib::Str("reversed"));
  }
  const lib::Smart<std::uint64_t> start = field<md::EnumElem>(elem.start, styles, md::EnumElem::kStart);
  // With an automatic start the attribute is left out and the browser picks the first number
  // itself.
  if (start.custom()) list.attr(names().start, lib::Str(std::to_string(*start.custom())));
  std::vector<Content> items;
  for (const Content& item : elem.children) {
    const auto& fields_of_item = fields<md::EnumItem>(item);
    Builder li(names().li);
    const lib::Smart<std::uint64_t> number =
        field<md::EnumItem>(fields_of_item.number, styles, md::EnumItem::kNumber);
    // Only a number set explicitly is written. The browser counts on from it, so in an ascending
    // list an item with value 5 is followed by 6 without an attribute on the next item.
    if (number.custom()) li.attr(names().value, lib::Str(std::to_string(*number.custom())));
    Content body = fields_of_item.body;
    if (!tight) body = join({std::move(body), parbreak()});
    items.push_back(li.body(std::move(body)).pack(item.span()));
  }
  return block_wrapped(list.body(join(std::move(items))).pack(content.span()));
}

DiagResult<Content> terms_rule(const Content& content, Engine&, const StyleChain& styles) {
  const auto& elem = fields<md::TermsElem>(content);
  const bool tight = field<md::TermsElem>(elem.tight, styles, md::TermsElem::kTight);
  std::vector<Content> parts;
  for (const Content& item : elem.children) {
    const auto& term_item = fields<md::TermItem>(item);
    // Each term item gives two siblings, a dt and then a dd, flat in the list. They take the spans
    // of the term and of the description, not that of the item.
    parts.push_back(Builder(names().dt).body(term_item.term).pack(term_item.term.span()));
    Content description = term_item.description;
    if (!tight) description = join({std::move(description), parbreak()});
    parts.push_back(Builder(names().dd).body(std::move(description)).pack(term_item.description.span()));
  }
  return block_wrapped(Builder(names().dl).body(join(std::move(parts))).pack(content.span()));
}

DiagResult<Content> divider_rule(const Content& content, Engine&, const StyleChain&) {
  return block_wrapped(Builder(names().hr).pack(content.span()));
}

DiagResult<Content> title_rule(const Content& content, Engine&, const StyleChain& styles) {
  auto body = lib::resolve_title_body(content, styles);
  if (!body) return utils::unexpected(lib::error_at_span(content.span(), body.error()));
  return block_wrapped(Builder(names().h[0]).body(std::move(*body)).pack(content.span()));
}

// Joins number, space and body, then picks the tag by level: levels 1 to 5 use h2 to h6, deeper
// ones a div with a heading role, and a warning goes to the user.
DiagResult<Content> heading_rule(const Content& content, Engine& engine, const StyleChain& styles) {
  const auto& elem = fields<md::HeadingElem>(content);
  Content body = elem.body;
  const std::optional<lib::Numbering> numbering =
      field<md::HeadingElem>(elem.numbering, styles, md::HeadingElem::kNumbering);
  if (numbering) {
    const std::optional<lib::Location> location = content.location();
    // The location is needed to read the counter at this heading; an unnumbered heading is shown
    // without one.
    if (!location) utils::fault("a numbered heading is shown without its location");
    const lib::Counter counter(lib::CounterKey::selector(lib::Selector::elem(md::HeadingElem::elem())));
    SELVO_TRY(Content number, counter.display_at(engine, *location, styles, *numbering, content.span()));
    body = join({std::move(number).spanned(content.span()), space(), std::move(body)});
  }
  const std::uint64_t level = md::resolve_heading_level(elem, styles).get;
  // The test also keeps the index within the array, whose last entry is h[5].
  if (level <= 5) {
    return block_wrapped(Builder(names().h[level]).body(std::move(body)).pack(content.span()));
  }
  const std::string level_text = std::to_string(level);
  // Shifted by one like the tags, so level 6 gives aria-level 7. The warning below does not stop
  // the export.
  const std::string aria_level = std::to_string(level + 1);
  lib::SourceDiagnostic warning = lib::SourceDiagnostic::warning(
      content.span(), "heading of level " + level_text + " was transformed to <div role=\"heading\" aria-level=\"" +
                          aria_level + "\">, which is not supported by all assistive technology");
  warning.hint("HTML only supports <h1> to <h6>, not <h" + aria_level + ">");
  warning.hint(std::string_view("you may want to restructure your document so that it doesn't contain deep headings"));
  engine.sink.warn(std::move(warning));
  return block_wrapped(Builder(names().div)
                           .attr(names().role, lib::Str("heading"))
                           .attr(names().aria_level, lib::Str(aria_level))
                           .body(std::move(body))
                           .pack(content.span()));
}

DiagResult<Content> figure_rule(const Content& content, Engine&, const StyleChain& styles) {
  const auto& elem = fields<md::FigureElem>(content);
  std::vector<Content> parts{elem.body};
  const std::optional<Content> caption = field<md::FigureElem>(elem.caption, styles, md::FigureElem::kCaption);
  if (caption) {
    const auto& caption_fields = fields<md::FigureCaption>(*caption);
    const lib::OuterVAlignment position =
        field<md::FigureCaption>(caption_fields.position, styles, md::FigureCaption::kPosition);
    // The order of the parts decides the place in the HTML, so a top caption goes in front of the
    // body and one with another position after it. The caption is left as an element for
    // caption_rule to show.
    if (position == lib::OuterVAlignment::Top) {
      parts.insert(parts.begin(), *caption);
    } else {
      parts.push_back(*caption);
    }
  }
  // The parbreak ends the figure's last paragraph. The shared one is copied, because it is const
  // and must not take on this figure's span.
  parts.push_back(Content(parbreak()).spanned(content.span()));
  return block_wrapped(Builder(names().figure).body(join(std::move(parts))).pack(content.span()));
}

DiagResult<Content> caption_rule(const Content& content, Engine& engine, const StyleChain& styles) {
  SELVO_TRY(Content body, md::realize_caption(content, engine, styles));
  return block_wrapped(Builder(names().figcaption).body(std::move(body)).pack(content.span()));
}

// table_row takes the body out of a cell itself, so this rule serves cells that are shown by some
// other path.
DiagResult<Content> table_cell_rule(const Content& content, Engine&, const StyleChain&) {
  return fields<md::TableCell>(content).body;
}

// One row of table cells, each with `cell_tag`; spanned positions are
// skipped, and a cell that is no table cell stands as it is.
Content table_row(std::span<const lib::grid::CellEntry> entries, HtmlTag cell_tag, lib::Span span,
                  const StyleChain& styles) {
  std::vector<Content> cells;
  for (const lib::grid::CellEntry& entry : entries) {
    const lib::grid::Cell* cell = std::get_if<lib::grid::Cell>(&entry);
    // A position covered by another cell's span holds no cell. HTML leaves it out as well, since
    // colspan and rowspan already reserve it; an extra cell would push the row's later ones aside.
    if (cell == nullptr) continue;
    const auto* table_cell = cell->body.to_packed<md::TableCell>();
    if (table_cell == nullptr) {
      cells.push_back(cell->body);
      continue;
    }
    Builder element(cell_tag);
    const std::uint64_t colspan = field<md::TableCell>((*table_cell)->colspan, styles, md::TableCell::kColspan).get;
    const std::uint64_t rowspan = field<md::TableCell>((*table_cell)->rowspan, styles, md::TableCell::kRowspan).get;
    // One is what HTML assumes when the attribute is missing, so it is not written.
    if (colspan != 1) element.attr(names().colspan, lib::Str(std::to_string(colspan)));
    if (rowspan != 1) element.attr(names().rowspan, lib::Str(std::to_string(rowspan)));
    cells.push_back(element.body((*table_cell)->body).pack(cell->body.span()));
  }
  return Builder(names().tr).body(join(std::move(cells))).pack(span);
}

// Splits the grid's cells into rows, cuts the footer off the end, collects the headers at the top
// and treats what is left as the body. The order matters: cutting the footer shortens rows, and
// the header and body steps work on the shortened list.
DiagResult<Content> table_rule(const Content& content, Engine&, const StyleChain& styles) {
  const auto& elem = fields<md::TableElem>(content);
  const lib::CellGrid* grid = elem.grid.get();
  if (grid == nullptr) utils::fault("a table is shown without its cell grid");
  const std::size_t columns = grid->content_columns();
  std::vector<std::span<const lib::grid::CellEntry>> rows;
  // The entries hold the content cells row by row, without gutters. The min lets the last row be
  // short instead of reading past the end. The spans point into the grid's own storage, so no cell
  // is copied here.
  for (std::size_t at = 0; at < grid->entries.size(); at += columns) {
    rows.push_back(std::span(grid->entries).subspan(at, std::min(columns, grid->entries.size() - at)));
  }
  // With gutter tracks, rows of the grid count gutter rows too.
  const auto start_row = [&](std::uint64_t row) { return grid->has_gutter ? row / 2 : row; };
  // Maps an exclusive end and rounds up, whereas start_row rounds down. With gutters the grid rows
  // 0, 2 and 4 hold content: a header from 0 to 3 ends at (3 + 1) / 2 = 2 and so covers content
  // rows 0 and 1.
  const auto end_row = [&](std::uint64_t row) { return grid->has_gutter ? (row + 1) / 2 : row; };
  const lib::Span span = content.span();

  std::optional<Content> foot;
  if (grid->footer) {
    // Rounds up although it maps a start: a footer that starts at 3, the gutter row before grid
    // row 4, begins at content row (3 + 1) / 2 = 2, where rounding down would give row 1. The min
    // guards against a start beyond the last row.
    const std::size_t first = std::min<std::size_t>(end_row(grid->footer->value.start), rows.size());
    std::vector<Content> foot_rows;
    for (std::size_t r = first; r < rows.size(); ++r) foot_rows.push_back(table_row(rows[r], names().td, span, styles));
    // Done once the footer's cells are built; from here on rows holds just what stands above the
    // footer.
    rows.resize(first);
    foot = Builder(names().tfoot).body(join(std::move(foot_rows))).pack(span);
  }

  std::size_t leading_end = 0;
  std::size_t next_header = 0;
  // Headers that follow one another without a gap from row 0 on join into one thead. Without
  // gutters, headers 0 to 1, 1 to 2 and 4 to 5 give a leading_end of 2; the loop stops at the
  // third, and next_header keeps pointing at it for the body.
  for (; next_header < grid->headers.size(); ++next_header) {
    const lib::grid::Header& header = grid->headers[next_header].value;
    if (start_row(header.start) != leading_end) break;
    leading_end = end_row(header.end);
  }
  // A header's end can lie past the rows left above the footer; unclamped, the loop below would
  // read outside rows.
  leading_end = std::min(leading_end, rows.size());
  std::optional<Content> head;
  if (leading_end > 0) {
    std::vector<Content> head_rows;
    for (std::size_t r = 0; r < leading_end; ++r) head_rows.push_back(table_row(rows[r], names().th, span, styles));
    head = Builder(names().thead).body(join(std::move(head_rows))).pack(span);
  }

  std::vector<Content> body_rows;
  for (std::size_t r = leading_end; r < rows.size(); ++r) {
    bool in_header = false;
    if (next_header < grid->headers.size()) {
      const lib::grid::Header& header = grid->headers[next_header].value;
      const std::size_t start = start_row(header.start);
      const std::size_t end = end_row(header.end);
      // A header further down stays in the body, but its rows use th cells. next_header moves on
      // at the header's last row, which relies on the headers being in row order and not
      // overlapping.
      in_header = r >= start && r < end;
      if (in_header && r + 1 == end) ++next_header;
    }
    body_rows.push_back(table_row(rows[r], in_header ? names().th : names().td, span, styles));
  }
  std::vector<Content> parts;
  if (head) parts.push_back(std::move(*head));
  // The tbody element sets the body apart from a head or a foot; a table with neither has its rows
  // directly inside.
  if (head || foot) {
    parts.push_back(Builder(names().tbody).body(join(std::move(body_rows))).pack(span));
  } else {
    parts.insert(parts.end(), body_rows.begin(), body_rows.end());
  }
  if (foot) parts.push_back(std::move(*foot));
  return block_wrapped(Builder(names().table).body(join(std::move(parts))).pack(span));
}

// The nodes as a numbered list without markers; a node with children holds
// its entry and the list of its children in a `div`.
Content outline_list(const std::vector<md::OutlineNode>& nodes, lib::Span span) {
  std::vector<Content> items;
  for (const md::OutlineNode& node : nodes) {
    Content body = node.entry;
    // The function calls itself for the children, so the lists nest as deep as the outline tree. A
    // node without children gets no div and no empty list.
    if (!node.children.empty()) {
      body = Builder(names().div).body(join({node.entry, outline_list(node.children, span)})).pack(span);
    }
    items.push_back(Builder(names().li).body(std::move(body)).pack(span));
  }
  return Builder(names().ol).css("list-style-type", lib::Str("none")).body(join(std::move(items))).pack(span);
}

DiagResult<Content> outline_rule(const Content& content, Engine& engine, const StyleChain& styles) {
  const std::optional<Content> title = md::outline_realize_title(content, styles);
  SELVO_TRY(std::vector<md::OutlineNode> tree, md::outline_realize_tree(content, engine, styles));
  return block_wrapped(Builder(names().nav)
                           .attr(names().role, lib::Str("doc-toc"))
                           .body(join({title.value_or(Content::empty()), outline_list(tree, content.span())}))
                           .pack(content.span()));
}

DiagResult<Content> outline_entry_rule(const Content& content, Engine& engine, const StyleChain& styles) {
  const auto& entry = fields<md::OutlineEntry>(content);
  const lib::Span span = content.span();
  // Checked first, so that an entry for an element that cannot be outlined fails with that message
  // and not in a later step.
  if (auto outlinable = md::outline_as_outlinable(entry.element); !outlinable) {
    return utils::unexpected(lib::error_at_span(span, lib::unhinted(outlinable.error().message)));
  }
  SELVO_TRY(Content body, md::outline_entry_body(content, span));
  // Keeps a pointer to the styles, so it must not outlive this call.
  const lib::Context context{content.location(), &styles};
  SELVO_TRY(std::optional<Content> prefix, md::outline_entry_prefix(content, engine, context, span));
  if (prefix) {
    Content separator = space();
    // A figure with a caption puts the caption's own separator between prefix and text, so the two
    // read alike; other elements get a space.
    if (const auto* figure = entry.element.to_packed<md::FigureElem>()) {
      const std::optional<Content> caption =
          field<md::FigureElem>((*figure)->caption, styles, md::FigureElem::kCaption);
      if (caption) separator = md::caption_separator(*caption, styles);
    }
    body = join({Builder(names().span).attr(names().category, lib::Str("prefix")).body(std::move(*prefix)).pack(span),
                 std::move(separator), std::move(body)});
  }
  auto location = md::outline_entry_element_location(entry.element);
  if (!location) return utils::unexpected(lib::error_at_span(span, location.error()));
  // The entry as a whole becomes a link to its element, and link_rule later turns it into an
  // element with an href.
  return Content::pack(md::LinkElem{lib::LinkTarget(lib::Destination(*location)), std::move(body)}).spanned(span);
}

DiagResult<Content> bibliography_rule(const Content& content, Engine& engine, const StyleChain& styles) {
  const lib::Span span = content.span();
  const std::optional<lib::Location> location = content.location();
  if (!location) utils::fault("a bibliography is shown without its location");
  SELVO_TRY(std::shared_ptr<const lib::Works> works, lib::Works::generate(engine, span));
  // The result is a plain pointer obtained from works, so works is held until the list has been
  // built.
  SELVO_TRY(const lib::RenderedBibliography* rendered, works->bibliography(*location, span));
  const std::optional<Content> title = md::bibliography_realize_title(content, styles);
  std::vector<Content> items;
  for (const lib::RenderedEntry& entry : rendered->entries) {
    Content body = entry.reference;
    if (entry.prefix) {
      Content prefix = *entry.prefix;
      // Only a prefix that is itself a direct link gets the backlink role; a plain one has nothing
      // to lead back to.
      if (prefix.is<md::DirectLinkElem>()) prefix = with_role(std::move(prefix), "doc-backlink");
      body = join({Builder(names().span).attr(names().category, lib::Str("prefix")).body(std::move(prefix)).pack(span),
                   space(), std::move(body)});
    }
    // The item takes the entry's location, so that a link to that location ends at this item.
    items.push_back(Builder(names().li).body(std::move(body)).pack(span).located(entry.location));
  }
  Content list = Builder(names().ul).css("list-style-type", lib::Str("none")).body(join(std::move(items))).pack(span);
  Builder container(names().section);
  container.attr(names().role, lib::Str("doc-bibliography"));
  if (rendered->hanging_indent) container.attr(names().category, lib::Str("hanging-indent"));
  return block_wrapped(container.body(join({title.value_or(Content::empty()), std::move(list)})).pack(span));
}

// Queries the footnotes and makes a list item for each one that has text of its own; the entry
// inside the item is shown later by footnote_entry_rule.
DiagResult<Content> footnote_container_rule(const Content& content, Engine& engine, const StyleChain&) {
  const std::optional<lib::Location> location = content.location();
  if (!location) utils::fault("a footnote container is shown without its location");
  lib::Selector selector = lib::Selector::elem(md::FootnoteElem::elem());
  // When this lookup yields a location, the search is narrowed to the footnotes within it;
  // otherwise the selector stays as wide as the element.
  if (std::optional<lib::Location> within = lib::tracked::lookup_location(engine.introspector, *location)) {
    selector = lib::Selector::within(std::move(selector), lib::Selector::location(*within));
  }
  std::vector<Content> items;
  for (const Content& footnote : lib::tracked::query(engine.introspector, selector)) {
    // A footnote whose body is not content has no text of its own to print, so it gets no item in
    // the list.
    if (fields<md::FootnoteElem>(footnote).body.as_content() == nullptr) continue;
    const std::optional<lib::Location> note = footnote.location();
    if (!note) continue;
    md::FootnoteEntry entry{};
    entry.note = footnote;
    Builder item(names().li);
    // Ties the item to its note. The item itself is then placed at a variant of the note's
    // location and not at the same one, so that mark and entry can be told apart.
    item.elem.parent = *note;
    items.push_back(item.body(Content::pack(std::move(entry)).spanned(footnote.span()))
                        .pack(footnote.span())
                        .located(note->variant(1)));
  }
  // Without this test a document that has no footnotes to list would still get an empty section.
  if (items.empty()) return Content::empty();
  Content list = Builder(names().ol).css("list-style-type", lib::Str("none")).body(join(std::move(items))).pack(content.span());
  return block_wrapped(Builder(names().section)
                           .attr(names().role, lib::Str("doc-endnotes"))
                           .body(std::move(list))
                           .pack(content.span()));
}

DiagResult<Content> csl_indent_rule(const Content& content, Engine&, const StyleChain&) {
  return block_wrapped(Builder(names().div).attr(names().category, lib::Str("indent"))
                           .body(fields<md::CslIndentElem>(content).body).pack(content.span()));
}

// The mark is a superscript element and not a finished HTML one, so it goes through the ordinary
// superscript rule, and the role travels along as a style. The FootnoteMarker at the end writes
// nothing, since its own rule returns empty content.
DiagResult<Content> footnote_rule(const Content& content, Engine& engine, const StyleChain& styles) {
  SELVO_TRY(Content marker, md::footnote_realize(content, engine, styles));
  tx::SuperElem super{};
  super.body = std::move(marker);
  Content sup = with_role(Content::pack(std::move(super)), "doc-noteref").spanned(content.span());
  return join({weak_zero_spacing(), std::move(sup), Content::pack(md::FootnoteMarker{}).spanned(content.span())});
}

DiagResult<Content> footnote_marker_rule(const Content&, Engine&, const StyleChain&) { return Content::empty(); }

DiagResult<Content> footnote_entry_rule(const Content& content, Engine& engine, const StyleChain& styles) {
  SELVO_TRY(auto parts, md::footnote_entry_realize(content, engine, styles));
  Content prefix = with_role(std::move(parts.first), "doc-backlink");
  // A detached span points nowhere in the source, so the prefix borrows the entry's; a real one is
  // kept.
  if (prefix.span().is_detached()) prefix = std::move(prefix).spanned(content.span());
  return join({std::move(prefix), std::move(parts.second)});
}

}  // namespace

// Pairs each element with its rule for the HTML target, then adds the one rule for the paged
// target. A new rule written in the namespace above takes effect through this map only once it has
// a row here.
void register_rules(lib::NativeRuleMap& map) {
  using lib::Target;
  const struct {
    lib::Element elem;
    lib::NativeRuleFn rule;
  } html_rules[] = {
      {md::ParElem::elem(), &simple_rule<md::ParElem, &Names::p>},
      {md::StrongElem::elem(), &simple_rule<md::StrongElem, &Names::strong>},
      {md::EmphElem::elem(), &simple_rule<md::EmphElem, &Names::em>},
      {md::ListElem::elem(), &list_rule},
      {md::EnumElem::elem(), &enum_rule},
      {md::TermsElem::elem(), &terms_rule},
      {md::LinkElem::elem(), &link_rule},
      {md::DirectLinkElem::elem(), &direct_link_rule},
      {md::DividerElem::elem(), &divider_rule},
      {md::TitleElem::elem(), &title_rule},
      {md::HeadingElem::elem(), &heading_rule},
      {md::FigureElem::elem(), &figure_rule},
      {md::FigureCaption::elem(), &caption_rule},
      {md::QuoteElem::elem(), &quote_rule},
      {md::FootnoteElem::elem(), &footnote_rule},
      {md::FootnoteMarker::elem(), &footnote_marker_rule},
      {md::FootnoteContainer::elem(), &footnote_container_rule},
      {md::FootnoteEntry::elem(), &footnote_entry_rule},
      {md::OutlineElem::elem(), &outline_rule},
      {md::OutlineEntry::elem(), &outline_entry_rule},
      {md::RefElem::elem(), &ref_rule},
      {md::CiteGroup::elem(), &cite_group_rule},
      {md::BibliographyElem::elem(), &bibliography_rule},
      {md::CslLightElem::elem(), &csl_light_rule},
      {md::CslIndentElem::elem(), &csl_indent_rule},
      {md::TableElem::elem(), &table_rule},
      {md::TableCell::elem(), &table_cell_rule},
      {tx::SubElem::elem(), &simple_rule<tx::SubElem, &Names::sub>},
      {tx::SuperElem::elem(), &simple_rule<tx::SuperElem, &Names::sup>},
      {tx::UnderlineElem::elem(), &underline_rule},
      {tx::OverlineElem::elem(), &overline_rule},
      {tx::StrikeElem::elem(), &simple_rule<tx::StrikeElem, &Names::strike>},
      {tx::HighlightElem::elem(), &simple_rule<tx::HighlightElem, &Names::mark>},
      {tx::SmallcapsElem::elem(), &smallcaps_rule},
      {tx::RawElem::elem(), &raw_rule},
      {tx::RawLine::elem(), &raw_line_rule},
      {lib::visualize::ImageElem::elem(), &image_rule},
      {lib::math::EquationElem::elem(), &equation_rule},
  };
  for (const auto& row : html_rules) map.register_rule(Target::Html, row.elem, row.rule);
  // FrameElem has no row in the HTML table above; this rule covers the paged target alone.
  map.register_rule(Target::Paged, lib::html::FrameElem::elem(), &frame_paged_rule);
}

Content html_span_filled(Content content, const lib::Color& fill) {
  // Read before the content is moved into the body, after which it could no longer be relied on.
  const lib::Span span = content.span();
  return Builder(names().span).css("color", lib::Str(css::to_css(fill))).body(std::move(content)).pack(span);
}

// The result has two layers: the outer optional is empty when the content is no MathML element,
// the inner one when it is such an element without a body. A caller must tell the two apart.
std::optional<std::optional<Content>> html_mathml_body(const Content& content, const StyleChain& styles) {
  // Wider than MathNames, with tags such as maction and mstyle that the names table lacks. The
  // array size must follow the number of entries.
  static const std::array<HtmlTag, 30> kMathTags = {
      HtmlTag::known("math"),       HtmlTag::known("annotation"), HtmlTag::known("annotation-xml"),
      HtmlTag::known("maction"),    HtmlTag::known("merror"),     HtmlTag::known("mfrac"),
      HtmlTag::known("mi"),         HtmlTag::known("mmultiscripts"), HtmlTag::known("mn"),
      HtmlTag::known("mo"),         HtmlTag::known("mover"),      HtmlTag::known("mpadded"),
      HtmlTag::known("mphantom"),   HtmlTag::known("mprescripts"), HtmlTag::known("mroot"),
      HtmlTag::known("mrow"),       HtmlTag::known("ms"),         HtmlTag::known("mspace"),
      HtmlTag::known("msqrt"),      HtmlTag::known("mstyle"),     HtmlTag::known("msub"),
      HtmlTag::known("msubsup"),    HtmlTag::known("msup"),       HtmlTag::known("mtable"),
      HtmlTag::known("mtd"),        HtmlTag::known("mtext"),      HtmlTag::known("mtr"),
      HtmlTag::known("munder"),     HtmlTag::known("munderover"), HtmlTag::known("semantics"),
  };
  const auto* elem = content.to_packed<HtmlElem>();
  if (elem == nullptr) return std::nullopt;
  if (std::find(kMathTags.begin(), kMathTags.end(), (*elem)->tag) == kMathTags.end()) return std::nullopt;
  return field<HtmlElem>((*elem)->body, styles, HtmlElem::kBody);
}

}  // namespace selvo::html::rules
