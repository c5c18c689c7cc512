// The citation processor's output turned into content.

#include "selvo/library/model/csl_display.hpp"

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "foundations/unicode_text.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/model/csl_indent_elem.hpp"
#include "selvo/library/elements/model/csl_light_elem.hpp"
#include "selvo/library/elements/model/direct_link_elem.hpp"
#include "selvo/library/elements/model/emph_elem.hpp"
#include "selvo/library/elements/model/link_elem.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/text/smallcaps_elem.hpp"
#include "selvo/library/elements/text/sub_elem.hpp"
#include "selvo/library/elements/text/super_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/elements/text/underline_elem.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/layout/layouters.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/utils/link_scheme.hpp"

namespace selvo::library {
namespace {

// The wrapper keeps the span of what it wraps.
template <class E>
Content csl_wrap(E fields, Span span) {
  return Content::pack(std::move(fields)).spanned(span);
}

// A weak space of no width before a script, so that the script clings to
// the text before it instead of being set apart by a space.
const Content& csl_script_glue() {
  static const Content kGlue =
      Content::pack(layout::HElem{.amount = Spacing(Rel::zero()), .weak = Settable<bool>(true)});
  return kGlue;
}


// Markup is math of the entry's own text; what fails to evaluate is shown
// as it was written, and nothing the evaluation says reaches the document.
Content csl_markup(const CslRenderer& renderer, const csl::Markup& markup) {
  // Without an evaluation routine the markup takes the same way out as a failed evaluation, the
  // plain text at the end.
  if (renderer.routines != nullptr && renderer.routines->eval_string != nullptr) {
    static const Context kNoContext;
    // The evaluation gets an empty scope, a default context and the empty introspector, so the
    // surroundings of the entry are not handed to it.
    const Scope scope;
    Sink dropped;
    DiagResult<Value> value = renderer.routines->eval_string(
        *renderer.routines, renderer.world, TrackedMut<Sink>(dropped), renderer.route,
        Tracked<Introspector>(EmptyIntrospector::get()), kNoContext, markup.text, renderer.span,
        EvalMode::Math, scope);
    if (value.has_value()) return display_content(*value);
  }
  return Content::pack(text::TextElem{Str(markup.text)}).spanned(renderer.span);
}

// A URL that `Url` rejects is an error for the whole output, while a well-formed one with a
// refused target only loses its link. The text is built before that decision because both outcomes
// need it.
utils::MessageResult<Content> csl_link(const CslRenderer& renderer, const csl::Link& link) {
  auto url = Url::from_str(Str(link.url));
  if (!url.has_value()) return utils::unexpected(utils::SharedString(url.error()));
  Content body = display_csl_text(renderer.span, link.text, false);
  // Entry URLs come from outside files: only web and contact addresses and
  // places in the document stay links; anything else is shown as its text.
  if (utils::classify_link_target(link.url) == utils::LinkTargetKind::Refused) {
    // A renderer without a warnings sink still drops the link; only the message is missing.
    if (renderer.warnings != nullptr) {
      renderer.warnings->emit(HintedString{utils::refused_link_message(link.url), {}});
    }
    return body;
  }
  return Content::pack(model::LinkElem{.dest = Destination(std::move(url).value()), .body = std::move(body)})
      .spanned(renderer.span);
}

// Shows the children, then wraps them as the display asks, then links the result to its entry. The
// link comes last so that it encloses the block or indent wrapper.
utils::MessageResult<Content> csl_group(const CslRenderer& renderer, const csl::Group& group,
                                        CslPrefixSink prefix) {
  // A block or indented group keeps its margin parts to itself. With a null prefix, a left-margin
  // group directly inside it takes the plain path below and stays in the block instead of moving
  // to the outer prefix.
  const bool own_block = group.display == csl::Display::block || group.display == csl::Display::indent;
  auto shown = display_csl_children(renderer, group.children, own_block ? nullptr : prefix, false);
  if (!shown.has_value()) return shown;
  Content content = std::move(shown).value();
  switch (group.display) {
    case csl::Display::block: {
      layout::BlockElem block;
      block.body.set(std::optional<BlockBody>(BlockBody{std::move(content)}));
      content = Content::pack(std::move(block)).spanned(renderer.span);
      break;
    }
    case csl::Display::indent:
      content = Content::pack(model::CslIndentElem{.body = std::move(content)}).spanned(renderer.span);
      break;
    case csl::Display::left_margin:
      // With a prefix sink the margin content moves there and leaves empty content in its place.
      // This returns before the link step, so the group's own entry mark has no effect here.
      if (prefix != nullptr) {
        // The prefix gets a value only once a margin group turns up, so the caller can tell no
        // prefix from one. Further margin groups append: "[1]" followed by "a" gives "[1]a".
        if (!prefix->has_value()) *prefix = Content::empty();
        (*prefix)->add_assign(std::move(content));
        return Content::empty();
      }
      break;
    case csl::Display::right_inline:
    case csl::Display::none:
      break;
  }
  // Fills in a missing span only; content that already has one keeps it.
  if (content.span().is_detached()) content.set_span(renderer.span);
  // A link needs an entry mark, a `link` callback and a location from that callback. If one of
  // them is missing, the content is returned unlinked.
  if (group.mark && group.mark->kind == csl::Mark::Kind::entry && renderer.link) {
    if (std::optional<Location> target = renderer.link(group.mark->item)) {
      // The alternative text has to be read before `content` is moved into the link body.
      std::string alt = content.plain_text();
      return Content::pack(model::DirectLinkElem{.loc = *target, .body = std::move(content), .alt = Str(alt)});
    }
  }
  return content;
}

}  // namespace

// Shows the children in order and joins them. The first error ends the loop and discards what was
// shown, though margin content already added to `prefix` remains there.
utils::MessageResult<Content> display_csl_children(const CslRenderer& renderer,
                                                   std::span<const csl::OutputElem> children,
                                                   CslPrefixSink prefix, bool trim_first) {
  std::vector<Content> shown;
  shown.reserve(children.size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    // Only the child at index 0 may be trimmed. If that child is a group, the request ends there,
    // since `csl_group` shows its own children with trimming off; the child at index 1 is not
    // trimmed in its stead.
    auto one = display_csl_elem(renderer, children[i], prefix, i == 0 && trim_first);
    if (!one.has_value()) return one;
    shown.push_back(std::move(one).value());
  }
  return Content::sequence(std::move(shown));
}

// Sends each kind of element to its own function. `trim` matters only to text pieces and `prefix`
// only to groups. Groups lead back here through `display_csl_children`, so the recursion is as
// deep as the groups are nested.
utils::MessageResult<Content> display_csl_elem(const CslRenderer& renderer, const csl::OutputElem& elem,
                                               CslPrefixSink prefix, bool trim) {
  // The lambda names its return type because some branches return plain `Content` and others a
  // result that may hold an error; without it the types would differ from one alternative to the
  // next.
  return std::visit(
      [&](const auto& kind) -> utils::MessageResult<Content> {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, csl::TextPiece>) {
          return display_csl_text(renderer.span, kind, trim);
        } else if constexpr (std::is_same_v<Kind, csl::Group>) {
          return csl_group(renderer, kind, prefix);
        } else if constexpr (std::is_same_v<Kind, csl::Markup>) {
          return csl_markup(renderer, kind);
        } else if constexpr (std::is_same_v<Kind, csl::Link>) {
          return csl_link(renderer, kind);
        } else {
          // The callback may be unset or return nothing; both give empty content, which still
          // passes through the formatting. An alternative added to the variant would land in this
          // branch and would need `item` and `formatting` to compile.
          std::optional<Content> supplement = renderer.supplement ? renderer.supplement(kind.item) : std::nullopt;
          return csl_formatting(supplement ? std::move(*supplement) : Content::empty(), kind.formatting);
        }
      },
      elem.value);
}

Content display_csl_text(Span span, const csl::TextPiece& piece, bool trim) {
  const std::string_view text = detail::trim_white_space(piece.text, trim, false);
  // The span is set on the text element first because `csl_formatting` takes the span for its
  // wrappers from the content it receives.
  return csl_formatting(Content::pack(text::TextElem{Str(text)}).spanned(span), piece.formatting);
}

// Each property that is set adds one wrapper around the result so far, so the order of the tests
// is the nesting order. Italic, bold and superscript together give the glue followed by
// super(strong(emph(text))). Content with none of the handled values comes back unchanged.
Content csl_formatting(Content content, const csl::Formatting& formatting) {
  // Read up front, because `content` is moved into the first wrapper that applies.
  const Span span = content.span();
  if (formatting.font_style == csl::FontStyle::italic) {
    content = csl_wrap(model::EmphElem{.body = std::move(content)}, span);
  }
  if (formatting.font_variant == csl::FontVariant::small_caps) {
    content = csl_wrap(text::SmallcapsElem{.all = {}, .body = std::move(content)}, span);
  }
  if (formatting.font_weight == csl::FontWeight::bold) {
    // Bold and light exclude each other; any other weight adds no wrapper.
    content = csl_wrap(model::StrongElem{.delta = {}, .body = std::move(content)}, span);
  } else if (formatting.font_weight == csl::FontWeight::light) {
    content = csl_wrap(model::CslLightElem{.body = std::move(content)}, span);
  }
  if (formatting.text_decoration == csl::TextDecoration::underline) {
    text::UnderlineElem underline;
    underline.body = std::move(content);
    content = csl_wrap(std::move(underline), span);
  }
  if (formatting.vertical_align == csl::VerticalAlign::superscript) {
    text::SuperElem script;
    script.body = std::move(content);
    // The glue stands beside the script and not inside it, since it has to act on the space before
    // the script.
    content = Content::sequence({csl_script_glue(), csl_wrap(std::move(script), span)});
  } else if (formatting.vertical_align == csl::VerticalAlign::subscript) {
    text::SubElem script;
    script.body = std::move(content);
    content = Content::sequence({csl_script_glue(), csl_wrap(std::move(script), span)});
  }
  return content;
}

}  // namespace selvo::library
