// Inline collection: a paragraph's children flattened into one text with
// segments of styled text and ready items, and the sources of its bytes.

#include <unicode/uchar.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "selvo/layout/blocks.hpp"
#include "selvo/layout/inline/collect.hpp"
#include "selvo/layout/inline/prepare.hpp"
#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/library/elements/layout/box_elem.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/layout/inline_elem.hpp"
#include "selvo/library/elements/text/linebreak_elem.hpp"
#include "selvo/library/elements/text/smart_quote_elem.hpp"
#include "selvo/library/elements/text/space_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/library/text/case.hpp"
#include "selvo/library/text/internal_fields.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/overloaded.hpp"
#include "selvo/utils/timing.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::layout::inline_ {

namespace utf8 = utils::utf8;
using library::Content;
using library::DiagList;
using library::DiagResult;
using library::Engine;
using library::Pair;
using library::Size;
using library::SourceDiagnostic;

namespace collect {

InlineAccumulator::InlineAccumulator(std::size_t children) { segments.reserve(children + 2); }

void InlineAccumulator::append_item(Item item) {
  if (const auto* spacing = std::get_if<FixedSpacing>(&item.v); spacing != nullptr && spacing->weak &&
                                                                 !segments.empty()) {
    if (auto* ready = std::get_if<ReadyItem>(&segments.back())) {
      if (auto* last = std::get_if<FixedSpacing>(&ready->item.v); last != nullptr && last->weak) {
        if (std::isnan(spacing->amount.to_raw()) || std::isnan(last->amount.to_raw())) {
          utils::fault("float is NaN");
        }
        last->amount = std::max(last->amount, spacing->amount);
        return;
      }
    }
  }
  text.append(item.textual());
  segments.push_back(ReadyItem{std::move(item)});
}

void InlineAccumulator::append_text(std::string_view piece, const StyleChain& styles) {
  text.append(piece);
  if (!segments.empty()) {
    if (auto* styled = std::get_if<StyledText>(&segments.back()); styled != nullptr && styled->styles == styles) {
      styled->length += piece.size();
      return;
    }
  }
  segments.push_back(StyledText{piece.size(), styles});
}

void InlineAccumulator::append_pieces(std::vector<InlinePiece> pieces) {
  for (InlinePiece& piece : pieces) {
    Item item = std::visit(utils::Overloaded{
                               [](FixedSpacing& spacing) { return Item{spacing}; },
                               [](library::Frame& frame) { return Item{InlineFrame{std::move(frame)}}; },
                           },
                           piece.v);
    text.append(item.textual());
    segments.push_back(ReadyItem{std::move(item)});
  }
}

void InlineAccumulator::push_span(std::size_t before, syntax::Span span) {
  spans.entries.emplace_back(text.size() - before, span);
}

}  // namespace collect

namespace {

using collect::FixedSpacing;
using collect::FractionSpacing;
using collect::InlineAccumulator;
using collect::Item;

DiagResult<library::Frame> no_inline_boxes(Engine&, const Content& box, library::Locator, const StyleChain&, Size) {
  return utils::unexpected(DiagList{SourceDiagnostic::error(box.span(), "inline boxes are not available")});
}

std::atomic<InlineBoxLayout> installed_box_layout{&no_inline_boxes};

void collect_text(InlineAccumulator& acc, const library::text::TextElem& elem, const StyleChain& chain,
                  const ParLayoutSettings& settings, const StyleChain* paragraph) {
  const Dir dir = paragraph != nullptr && chain == *paragraph ? settings.dir : library::resolve_text_dir(chain);
  const bool embed = dir != settings.dir;
  const std::size_t before = acc.text.size();
  if (embed) acc.text.append(dir == Dir::RTL ? "\u202B" : "\u202A");
  const auto* change = chain.find_as<std::optional<library::Case>>(
      library::text::TextElem::elem(), static_cast<std::uint8_t>(library::text::InternalField::CaseChange));
  if (change != nullptr && change->has_value()) {
    acc.text.append(library::to_case(elem.text.view(), **change));
  } else {
    acc.text.append(elem.text.view());
  }
  if (embed) acc.text.append("\u202C");
  const std::size_t added = acc.text.size() - before;
  if (!acc.segments.empty()) {
    if (auto* styled = std::get_if<collect::StyledText>(&acc.segments.back());
        styled != nullptr && styled->styles == chain) {
      styled->length += added;
      return;
    }
  }
  acc.segments.push_back(collect::StyledText{added, chain});
}

// Whether the spacing was collected (a zero amount is skipped without a
// trace).
bool collect_spacing(InlineAccumulator& acc, const library::layout::HElem& elem, const StyleChain& chain,
                     Size region) {
  const bool weak = library::own_or_styles<library::layout::HElem>(elem.weak, chain, library::layout::HElem::kWeak, false);
  return std::visit(utils::Overloaded{
                        [&](const library::Rel& rel) {
                          if (rel.rel.get() == 0 && rel.abs.abs.to_raw() == 0 && rel.abs.em.get() == 0) {
                            return false;
                          }
                          const double relative = rel.rel.get() * region.x.to_raw();
                          const Abs amount = library::resolve(rel.abs, chain) +
                                             Abs::raw(std::isfinite(relative) ? relative : 0.0);
                          acc.append_item(Item{FixedSpacing{amount, weak}});
                          return true;
                        },
                        [&](const library::Fr& fr) {
                          if (fr.get() == 0) return false;
                          acc.append_item(Item{FractionSpacing{fr, std::nullopt}});
                          return true;
                        },
                    },
                    elem.amount.v);
}

// The last character of the text that is not default-ignorable.
std::optional<char32_t> visible_before(std::string_view text) {
  for (std::size_t at = text.size(); at > 0;) {
    const utf8::Decoded d = utf8::decode_before(text, at);
    if (!u_hasBinaryProperty(static_cast<UChar32>(d.c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return d.c;
    at -= d.len;
  }
  return std::nullopt;
}

void collect_quote(InlineAccumulator& acc, const library::text::SmartQuoteElem& elem, const StyleChain& chain) {
  using library::text::SmartQuoteElem;
  const bool double_mark = library::own_or_styles<SmartQuoteElem>(elem.double_, chain, SmartQuoteElem::kDouble, true);
  if (!library::own_or_styles<SmartQuoteElem>(elem.enabled, chain, SmartQuoteElem::kEnabled, true)) {
    acc.append_text(double_mark ? "\"" : "'", chain);
    return;
  }
  const auto custom = library::own_or_styles<SmartQuoteElem>(elem.quotes, chain, SmartQuoteElem::kQuotes,
                                                             library::Smart<library::SmartQuoteDict>());
  const bool alternative = library::own_or_styles<SmartQuoteElem>(elem.alternative, chain, SmartQuoteElem::kAlternative, false);
  const library::SmartQuotes quotes =
      library::SmartQuotes::get(custom.custom() ? &*custom.custom() : nullptr, library::get_text_lang(chain),
                                library::get_text_region(chain), alternative);
  const std::string_view quote = acc.quoter.quote(visible_before(acc.text), quotes, double_mark);
  acc.append_text(quote, chain);
}

DiagResult<bool> collect_box(Engine& engine, InlineAccumulator& acc, const Content& child, const StyleChain& chain,
                             library::SplitLocator& locator, Size region) {
  using library::layout::BoxElem;
  library::Locator own = locator.next_keyed(child.span());
  const auto& box = library::fields_of<BoxElem>(child);
  const library::Sizing width = library::own_or_styles<BoxElem>(box.width, chain, BoxElem::kWidth, library::Sizing());
  if (const auto* fr = std::get_if<library::Fr>(&width.v)) {
    acc.append_item(Item{FractionSpacing{*fr, collect::FractionBox{child, chain}}});
    return true;
  }
  SELVO_TRY(library::Frame frame, layout_inline_box(engine, child, own, chain, region));
  acc.append_item(Item{collect::InlineFrame{std::move(frame)}});
  return true;
}

// An inline element (inline math) between isolate marks, which keep its
// place for the bidirectional analysis and the quotes after it: its frames
// carry the link in force and take the baseline and script shift of the
// text as inline boxes do; its spacing is kept as placed.
DiagResult<bool> collect_inline(Engine& engine, InlineAccumulator& acc, const Content& child,
                                const StyleChain& chain, library::SplitLocator& locator, Size region) {
  acc.append_item(Item{collect::SkippedText{library::Str("\u2066")}});
  const library::InlineCallback& callback = library::fields_of<library::layout::InlineElem>(child).body;
  if (callback.f != nullptr) {
    library::Locator own = locator.next_keyed(child.span());
    const FrameMarkers markers = FrameMarkers::get_in(chain);
    library::Styles unlinked;
    const StyleChain inner = markers.link ? without_link(chain, unlinked) : chain;
    SELVO_TRY(std::vector<library::InlineItem> items, callback.f(callback.captured, engine, own, inner, region));
    std::vector<collect::InlinePiece> pieces;
    pieces.reserve(items.size());
    for (library::InlineItem& item : items) {
      if (const auto* space = std::get_if<library::InlineSpace>(&item)) {
        pieces.push_back({FixedSpacing{space->amount, space->weak}});
        continue;
      }
      library::Frame& frame = std::get<library::Frame>(item);
      modify(frame, markers);
      shift_inline_frame(engine, frame, chain);
      pieces.push_back({std::move(frame)});
    }
    acc.append_pieces(std::move(pieces));
  }
  acc.append_item(Item{collect::SkippedText{library::Str("\u2069")}});
  return true;
}

}  // namespace

void set_inline_box_layout(InlineBoxLayout layout) {
  installed_box_layout.store(layout != nullptr ? layout : &no_inline_boxes);
}

DiagResult<library::Frame> layout_inline_box(Engine& engine, const Content& box, library::Locator locator,
                                             const StyleChain& styles, Size region) {
  // The box's frame carries the link itself, so its body does not.
  const FrameMarkers markers = FrameMarkers::get_in(styles);
  library::Styles unlinked;
  const StyleChain chain = markers.link ? without_link(styles, unlinked) : styles;
  SELVO_TRY(library::Frame frame, installed_box_layout.load()(engine, box, locator, chain, region));
  modify(frame, markers);
  shift_inline_frame(engine, frame, styles);
  return frame;
}

std::size_t paragraph_characters(std::string_view text) {
  constexpr std::string_view zero_width_space = "\u200B";
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (utf8::is_continuation(text[at])) continue;
    if (text.compare(at, zero_width_space.size(), zero_width_space) == 0) continue;
    ++count;
  }
  return count;
}

DiagResult<Collected> collect_children(Engine& engine, std::span<const Pair> children,
                                       library::SplitLocator& locator, Size region,
                                       const ParLayoutSettings& settings, const StyleChain* paragraph) {
  auto scope = utils::TimingScope::create("collect");
  InlineAccumulator acc(children.size());
  const auto indent = [&](Abs amount) {
    const std::size_t before = acc.text.size();
    acc.append_item(Item{FixedSpacing{amount, false}});
    acc.push_span(before, syntax::Span::detached());
  };
  if (settings.first_line_indent.to_raw() != 0) indent(settings.first_line_indent);
  if (settings.hanging_indent.to_raw() != 0) indent(-settings.hanging_indent);

  for (const Pair& pair : children) {
    const Content& child = *pair.content;
    const StyleChain& chain = pair.styles;
    const std::size_t before = acc.text.size();
    if (child.is<library::text::SpaceElem>()) {
      acc.append_text(" ", chain);
    } else if (child.is<library::text::TextElem>()) {
      collect_text(acc, library::fields_of<library::text::TextElem>(child), chain, settings, paragraph);
    } else if (child.is<library::layout::HElem>()) {
      if (!collect_spacing(acc, library::fields_of<library::layout::HElem>(child), chain, region)) continue;
    } else if (child.is<library::text::LinebreakElem>()) {
      const auto& elem = library::fields_of<library::text::LinebreakElem>(child);
      const bool justify = library::own_or_styles<library::text::LinebreakElem>(elem.justify, chain, library::text::LinebreakElem::kJustify, false);
      acc.append_text(justify ? "\u2028" : "\n", chain);
    } else if (child.is<library::text::SmartQuoteElem>()) {
      collect_quote(acc, library::fields_of<library::text::SmartQuoteElem>(child), chain);
    } else if (child.is<library::layout::InlineElem>()) {
      SELVO_CHECK(collect_inline(engine, acc, child, chain, locator, region));
    } else if (child.is<library::layout::BoxElem>()) {
      SELVO_CHECK(collect_box(engine, acc, child, chain, locator, region));
    } else if (child.is<library::introspection::TagElem>()) {
      acc.append_item(Item{collect::IntroTag{library::fields_of<library::introspection::TagElem>(child).tag}});
    } else {
      engine.sink.warn(SourceDiagnostic::warning(
          child.span(), std::string(child.elem().name()) + " may not occur inside of a paragraph and was ignored"));
    }
    acc.push_span(before, child.span());
  }
  if (acc.text.size() > kMaxParagraphBytes) {
    const syntax::Span span = children.empty() ? syntax::Span::detached() : children.front().content->span();
    return utils::unexpected(DiagList{SourceDiagnostic::error(
        span, "paragraph is too long: " + std::to_string(acc.text.size()) + " bytes, at most " +
                  std::to_string(kMaxParagraphBytes) + " are laid out as one paragraph")});
  }
  // A text of no more bytes has no more characters either.
  if (acc.text.size() > kMaxParagraphCharacters) {
    if (const std::size_t characters = paragraph_characters(acc.text); characters > kMaxParagraphCharacters) {
      const syntax::Span span = children.empty() ? syntax::Span::detached() : children.front().content->span();
      return utils::unexpected(DiagList{SourceDiagnostic::error(
          span, "paragraph is too long: " + std::to_string(characters) + " characters, at most " +
                    std::to_string(kMaxParagraphCharacters) + " are laid out as one paragraph")});
    }
  }
  return Collected{std::move(acc.text), std::move(acc.segments), std::move(acc.spans)};
}

}  // namespace selvo::layout::inline_
