// Bullet and numbered lists: each item's marker laid out in a column beside
// its body, aligned with the body's first baseline, the items stacked top
// to bottom. Term lists are rebuilt as a padded stack and need no routine.

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "elements/stacker.hpp"
#include "pages/pages.hpp"
#include "rules/fields.hpp"
#include "rules/rules.hpp"
#include "selvo/layout/elements.hpp"
#include "selvo/layout/style.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/layout/pad_elem.hpp"
#include "selvo/library/elements/layout/stack_elem.hpp"
#include "selvo/library/elements/layout/v_elem.hpp"
#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/elements/model/enum_elem.hpp"
#include "selvo/library/elements/model/enum_item.hpp"
#include "selvo/library/elements/model/list_elem.hpp"
#include "selvo/library/elements/model/list_item.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/model/parbreak_elem.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/model/term_item.hpp"
#include "selvo/library/elements/model/terms_elem.hpp"
#include "selvo/library/elements/pdf/artifact_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/model/list_marker.hpp"
#include "selvo/library/model/lists.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout {

using library::Length;
using library::Rel;
using library::Smart;
using library::Spacing;
namespace el = library::layout;
namespace md = library::model;

namespace {

// One item prepared for layout.
struct ItemContent {
  Content marker;
  Content body;
};

struct ListLayoutSettings {
  // Set when the list shrinks to its content: the width of every body.
  std::optional<Abs> body_width;
  Span span;
  Length spacing;
  Abs indent;
  Abs body_indent;
  Abs marker_column;
  // The marker sits on the body's first baseline (its alignment has no
  // vertical part).
  bool baseline_markers = true;
  bool rtl = false;
  bool tight = true;
  // The alignment of the markers in their column.
  library::Alignment marker_align = library::Alignment(library::HAlignment::End);
};

using MarkerKind = library::PdfMarkerKind::Variant;

Content tagged(Content body, MarkerKind kind) { return rules::tagged(std::move(body), library::PdfMarkerKind::of(kind)); }

Length par_leading(const StyleChain& styles) {
  return library::style_value<Length>(styles, md::ParElem::kVtable.fields[0]);
}

Length par_spacing(const StyleChain& styles) {
  return library::style_value<Length>(styles, md::ParElem::kVtable.fields[1]);
}

// The gap between items: the list's own spacing, else the leading when
// tight and the paragraph spacing when wide.
Length item_spacing(const Smart<Length>& spacing, bool tight, const StyleChain& styles) {
  if (!spacing.is_auto()) return *spacing.custom();
  return tight ? par_leading(styles) : par_spacing(styles);
}

// A tight list starts with weak spacing of its own gap (the leading unless
// set), marked as a list's so that realization can group the items.
Content tight_spacing(const Smart<Length>& spacing, const StyleChain& styles) {
  const Length amount = spacing.is_auto() ? par_leading(styles) : *spacing.custom();
  el::VElem v{Spacing(Rel::from_length(amount)), {}, true};
  v.weak = true;
  return Content::pack(std::move(v));
}

bool only_tags(const Frame& frame) {
  return std::all_of(frame.items().begin(), frame.items().end(),
                     [](const auto& entry) { return entry.second.is_tag(); });
}

// The frame that gets the marker: the second when the first holds only
// tags and a later one holds anything else.
std::size_t marker_frame(const Fragment& fragment) {
  const std::span<const Frame> frames = fragment.frames();
  if (frames.size() >= 2 && only_tags(frames[0]) &&
      std::any_of(frames.begin() + 1, frames.end(),
                  [](const Frame& frame) { return !only_tags(frame); })) {
    return 1;
  }
  return 0;
}

// Runs `work` for every index below `count` at once on the pool's threads,
// when the list is laid out where it shares them, with an engine whose sink
// is its own and is then dropped: what it lays out ahead of the items, the
// layouts in order then find in the memo, replaying what it sent. Alone,
// they do the work themselves.
void lay_out_ahead(const Engine& engine, std::size_t count,
                   const std::function<void(Engine&, std::size_t)>& work) {
  if (count < 2 || !pages::nested_work_shared()) return;
  pages::for_each_nested(count, [&](std::size_t i) {
    library::Sink sink;
    Engine ahead = pages::engine_with_sink(engine, sink);
    work(ahead, i);
  });
}

DiagResult<Fragment> layout_items(ListLayoutSettings settings, std::vector<ItemContent> items,
                                  Engine& engine, Locator& locator, const StyleChain& styles,
                                  Regions regions) {
  auto timing = utils::TimingScope::create("layout_items", settings.span.number());
  library::SplitLocator split = locator.split();
  std::vector<std::pair<Locator, Locator>> locators;
  for (const ItemContent& item : items) {
    Locator marker = split.next_keyed(item.marker.span());
    Locator body = split.next_keyed(item.body.span());
    locators.emplace_back(marker, body);
  }

  const Abs width = regions.size.x;
  const Abs avail = width - settings.indent - settings.body_indent;
  const LayoutRegion measuring{Size{avail, Abs::inf()}, {false, false}};
  elements::AxisStacker stacker(library::Dir::TTB, styles, regions, settings.span);
  const Regions first = stacker.regions();
  // The bodies' width follows from the column alone unless the list
  // shrinks to its content.
  const bool bodies_fill = width.is_finite() && regions.expand.x;
  const auto column_region = [&](Abs column, Abs full) {
    return LayoutRegion{Size{column, full}, {true, false}};
  };
  const auto body_regions_in = [&](Abs column, const Regions& around) {
    Regions body_regions = around;
    if (settings.body_width) {
      body_regions.size.x = *settings.body_width;
      body_regions.expand.x = true;
    } else {
      body_regions.size.x = around.size.x - (settings.indent + column + settings.body_indent);
    }
    return body_regions;
  };
  // An item's marker placed in a column and its body beside it, in the
  // first region: as they are laid out unless the items move on to a
  // region of another height. A later body gets a shorter region, which
  // only text takes from a layout for another, as it is collected for its
  // width and full height.
  const auto place_ahead = [&](Engine& ahead, std::size_t i, Abs column) {
    Locator marker_locator = locators[i].first;
    static_cast<void>(layout_frame(ahead, items[i].marker, marker_locator, styles,
                                   column_region(column, first.full)));
    if (bodies_fill && (i == 0 || flow::styled_text(items[i].body))) {
      Locator body_locator = locators[i].second;
      static_cast<void>(layout_fragment(ahead, items[i].body, body_locator, styles,
                                        body_regions_in(column, first)));
    }
  };
  // Each marker measured and, in a column as wide as itself (the column
  // when the markers are alike), placed with its body.
  std::vector<Abs> own_columns(items.size());
  lay_out_ahead(engine, items.size(), [&](Engine& ahead, std::size_t i) {
    Locator marker_locator = locators[i].first;
    const DiagResult<Frame> marker = layout_frame(ahead, items[i].marker, marker_locator, styles, measuring);
    if (!marker) return;
    own_columns[i] = std::min(avail, marker->width());
    place_ahead(ahead, i, own_columns[i]);
  });

  Abs widest;
  for (std::size_t i = 0; i < items.size(); ++i) {
    Locator marker_locator = locators[i].first;
    SELVO_TRY(Frame marker, layout_frame(engine, items[i].marker, marker_locator, styles, measuring));
    widest = std::max(widest, marker.width());
  }
  settings.marker_column = std::min(avail, widest);
  if (!bodies_fill) {
    Abs widest_body;
    for (std::size_t i = 0; i < items.size(); ++i) {
      Locator body_locator = locators[i].second;
      SELVO_TRY(Frame body, layout_frame(engine, items[i].body, body_locator, styles, measuring));
      widest_body = std::max(widest_body, body.width());
    }
    settings.body_width = std::min(avail - settings.marker_column, widest_body);
  }
  // The items whose marker is narrower than the column, placed again in it.
  std::vector<std::size_t> narrower;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (own_columns[i] != settings.marker_column) narrower.push_back(i);
  }
  lay_out_ahead(engine, narrower.size(), [&](Engine& ahead, std::size_t k) {
    place_ahead(ahead, narrower[k], settings.marker_column);
  });

  const flow::Align2 align = flow::alignment_in(styles);
  const Abs body_x = settings.indent + settings.marker_column + settings.body_indent;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) stacker.add_spacing(Rel::from_length(settings.spacing));
    if (stacker.regions().size.y.to_raw() <= Abs::kTolerance && stacker.regions().may_progress()) {
      SELVO_CHECK(stacker.end_region());
    }
    auto item_timing = utils::TimingScope::create("layout_item", items[i].body.span().number());

    Regions body_regions = body_regions_in(settings.marker_column, stacker.regions());

    Locator marker_locator = locators[i].first;
    SELVO_TRY(Frame marker, layout_frame(engine, items[i].marker, marker_locator, styles,
                                         column_region(settings.marker_column, stacker.regions().full)));
    Locator body_locator = locators[i].second;
    SELVO_TRY(Fragment body,
              layout_fragment(engine, items[i].body, body_locator, styles, body_regions));
    std::size_t m = marker_frame(body);

    Abs marker_down;
    Abs body_down;
    if (settings.baseline_markers) {
      const Frame& first = body.frames()[m];
      if (marker.has_baseline() && first.has_baseline()) {
        const Abs d = first.baseline() - marker.baseline();
        if (d > Abs::zero()) {
          marker_down = d;
        } else if (d < Abs::zero()) {
          // A marker whose baseline lies lower moves the body down instead.
          Regions lowered = body_regions;
          lowered.size.y -= -d;
          body_locator = locators[i].second;
          SELVO_TRY(body, layout_fragment(engine, items[i].body, body_locator, styles, lowered));
          if (marker_frame(body) == 1) m = 1;
          m = std::min(m, body.size() - 1);
          body_down = -d;
        }
      }
    } else {
      const Abs height = std::max(marker.height(), body.frames()[m].height());
      marker_locator = locators[i].first;
      SELVO_TRY(marker, layout_frame(engine, items[i].marker, marker_locator, styles,
                                     LayoutRegion{Size{settings.marker_column, height},
                                                  {true, true}}));
    }

    std::vector<Frame> frames;
    const std::span<const Frame> parts = body.frames();
    for (std::size_t j = 0; j < parts.size(); ++j) {
      Abs height = parts[j].height() + body_down;
      if (j == m) height = std::max(height, marker.height() + marker_down);
      Frame item = Frame::soft(Size{body_x + parts[j].width(), height});
      if (j == m) {
        const Abs x = settings.rtl ? item.width() - settings.indent - settings.marker_column
                                   : settings.indent;
        item.push_frame(library::Point{x, marker_down}, marker);
      }
      item.push_frame(library::Point{settings.rtl ? Abs::zero() : body_x, body_down}, parts[j]);
      frames.push_back(std::move(item));
    }
    SELVO_CHECK(stacker.add_fragment(Fragment(std::move(frames)), align));
  }
  return stacker.finish_all();
}

// What lists and enums read alike; `indent_id` is the field id of the
// indent, which the body indent, the spacing and the marker alignment
// follow.
template <class E>
ListLayoutSettings list_settings(const E& list, const library::Settable<library::Alignment>& align,
                                 const Content& elem, const StyleChain& styles,
                                 std::uint8_t indent_id) {
  const Abs font_size = library::resolve_font_size(styles);
  ListLayoutSettings settings;
  settings.span = elem.span();
  settings.tight = rules::field<E>(list.tight, styles, 0);
  settings.marker_align = rules::field<E>(align, styles, indent_id + 3);
  settings.spacing = item_spacing(rules::field<E>(list.spacing, styles, indent_id + 2),
                                  settings.tight, styles);
  settings.indent = rules::field<E>(list.indent, styles, indent_id).resolve(font_size);
  settings.body_indent = rules::field<E>(list.body_indent, styles, indent_id + 1).resolve(font_size);
  settings.baseline_markers = !settings.marker_align.y().has_value();
  settings.rtl = library::resolve_text_dir(styles) == library::Dir::RTL;
  return settings;
}

// The body of an item, with a paragraph break when the list is wide, under
// `styles` (a level deeper).
Content item_body(const Content& body, bool tight, library::Styles styles) {
  Content out = tight ? body : Content::sequence({body, Content::pack(md::ParbreakElem{})});
  return std::move(out).styled_with_map(std::move(styles));
}

}  // namespace

DiagResult<Fragment> layout_list(const Content& elem, Engine& engine, Locator& locator,
                                 const StyleChain& styles, Regions regions) {
  using md::ListElem;
  auto timing = utils::TimingScope::create("layout_list", elem.span().number());
  const ListElem& list = **elem.to_packed<ListElem>();
  ListLayoutSettings settings = list_settings(list, list.marker_align, elem, styles, 2);

  const std::uint64_t depth = get_list_depth(styles);
  SELVO_TRY(Content marker,
            rules::field<ListElem>(list.marker, styles, 1).resolve(engine, styles, depth));
  marker = rules::aligned(std::move(marker), settings.marker_align);

  std::vector<ItemContent> items;
  for (const Content& child : list.children) {
    const auto* item = child.to_packed<md::ListItem>();
    library::Styles deeper;
    set_list_depth(deeper, 1);
    const Content body = item != nullptr ? (*item)->body : child;
    items.push_back({tagged(marker, MarkerKind::ListItemLabel),
                     tagged(item_body(body, settings.tight, std::move(deeper)), MarkerKind::ListItemBody)});
  }
  return layout_items(std::move(settings), std::move(items), engine, locator, styles, regions);
}

DiagResult<Fragment> layout_enum(const Content& elem, Engine& engine, Locator& locator,
                                 const StyleChain& styles, Regions regions) {
  using md::EnumElem;
  auto timing = utils::TimingScope::create("layout_enum", elem.span().number());
  const EnumElem& list = **elem.to_packed<EnumElem>();
  ListLayoutSettings settings = list_settings(list, list.number_align, elem, styles, 5);
  const library::Numbering numbering = rules::field<EnumElem>(list.numbering, styles, 1);
  const bool full = rules::field<EnumElem>(list.full, styles, 3);
  const std::vector<std::uint64_t> parents = get_enum_parents(styles);

  std::vector<std::optional<std::uint64_t>> own;
  for (const Content& child : list.children) {
    std::optional<std::uint64_t> number;
    if (const auto* item = child.to_packed<md::EnumItem>()) {
      const Smart<std::uint64_t> given = rules::field<md::EnumItem>((*item)->number, styles, 0);
      if (!given.is_auto()) number = *given.custom();
    }
    own.push_back(number);
  }
  const std::vector<std::uint64_t> numbers =
      md::enum_numbers(own, rules::field<EnumElem>(list.start, styles, 2),
                       rules::field<EnumElem>(list.reversed, styles, 4));

  std::vector<ItemContent> items;
  for (std::size_t i = 0; i < list.children.size(); ++i) {
    const Content& child = list.children[i];
    SELVO_TRY(Content label, md::enum_label(engine, styles, numbering, full, parents, numbers[i],
                                            elem.span()));
    library::Styles no_overhang;
    library::text::TextElem::set_overhang(no_overhang, false);
    Content marker = rules::aligned(std::move(label), settings.marker_align)
                         .styled_with_map(std::move(no_overhang));
    const auto* item = child.to_packed<md::EnumItem>();
    const Content body = item != nullptr ? (*item)->body : child;
    library::Styles nested;
    set_enum_parents(nested, {numbers[i]});
    items.push_back(
        {tagged(std::move(marker), MarkerKind::ListItemLabel),
         tagged(item_body(body, settings.tight, std::move(nested)), MarkerKind::ListItemBody)});
  }
  return layout_items(std::move(settings), std::move(items), engine, locator, styles, regions);
}

namespace rules {

namespace {

template <class E, MultiRoutine* Routine>
DiagResult<Content> list_like_rule(const Content& content, const StyleChain& styles) {
  const E& list = **content.to_packed<E>();
  el::BlockElem block{};
  block.body = std::optional<library::BlockBody>(
      library::BlockBody{library::BlockMultiCallback{content, Routine}});
  Content wrapped = Content::pack(std::move(block)).spanned(content.span());
  if (!field<E>(list.tight, styles, 0)) return wrapped;
  const std::uint8_t spacing_id = std::is_same_v<E, md::ListElem> ? 4 : 7;
  return Content::add(tight_spacing(field<E>(list.spacing, styles, spacing_id), styles),
                      std::move(wrapped));
}

}  // namespace

DiagResult<Content> list_rule(const Content& content, Engine&, const StyleChain& styles) {
  return list_like_rule<md::ListElem, &layout_list>(content, styles);
}

DiagResult<Content> enum_rule(const Content& content, Engine&, const StyleChain& styles) {
  return list_like_rule<md::EnumElem, &layout_enum>(content, styles);
}

DiagResult<Content> terms_rule(const Content& content, Engine&, const StyleChain& styles) {
  using md::TermsElem;
  const TermsElem& terms = **content.to_packed<TermsElem>();
  const bool tight = field<TermsElem>(terms.tight, styles, 0);
  const Content separator = field<TermsElem>(terms.separator, styles, 1);
  const Length indent = field<TermsElem>(terms.indent, styles, 2);
  const Length hanging = field<TermsElem>(terms.hanging_indent, styles, 3);
  const Smart<Length> spacing = field<TermsElem>(terms.spacing, styles, 4);
  const Length gap = item_spacing(spacing, tight, styles);

  std::optional<Content> outdent;
  if (!hanging.is_zero()) {
    outdent = Content::pack(el::HElem{Spacing(Rel::from_length(-hanging)), {}});
  }
  el::StackElem stack{};
  stack.spacing = std::optional<Spacing>(Spacing(Rel::from_length(gap)));
  for (const Content& child : terms.children) {
    const auto* item = child.to_packed<md::TermItem>();
    if (item == nullptr) continue;
    std::vector<Content> parts;
    if (outdent) parts.push_back(*outdent);
    const library::Span term_span = (*item)->term.span();
    parts.push_back(
        layout::tagged(Content::pack(md::StrongElem{{}, (*item)->term}).spanned(term_span), MarkerKind::TermsItemLabel));
    parts.push_back(Content::pack(library::pdf::ArtifactElem{{}, separator}).spanned(separator.span()));
    parts.push_back((*item)->description);
    if (!tight) parts.push_back(Content::pack(md::ParbreakElem{}));
    Content sequence = Content::sequence(std::move(parts));
    if (sequence.span().is_detached()) sequence.set_span(child.span());
    stack.children.push_back(library::StackChild{layout::tagged(std::move(sequence), MarkerKind::TermsItemBody)});
  }

  el::PadElem pad{};
  library::Sides<Rel> sides = library::Sides<Rel>::splat(Rel::zero());
  start_side(sides, library::resolve_text_dir(styles)) = Rel::from_length(indent + hanging);
  pad.left = sides.left;
  pad.top = sides.top;
  pad.right = sides.right;
  pad.bottom = sides.bottom;
  pad.body = Content::pack(std::move(stack)).spanned(content.span());
  library::Styles in_terms;
  set_in_term_list(in_terms, true);
  Content padded = Content::pack(std::move(pad)).spanned(content.span()).styled_with_map(std::move(in_terms));
  if (!tight) return padded;
  return Content::add(tight_spacing(spacing, styles), std::move(padded));
}

}  // namespace rules
}  // namespace selvo::layout
