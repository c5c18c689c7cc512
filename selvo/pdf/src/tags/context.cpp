/*
 * Turns list, outline and figure content into tag groups, and collects colours and bounding boxes
 * for tags. The list, outline and box contexts carry state from call to call: the item still
 * waiting for its body, the chain of open TOC groups, the box grown so far. Calls must therefore
 * follow document order, with a label before its body. The groups themselves live in the Groups
 * arena passed in; lists and outlines keep only ids into it.
 */
#include "tags/context.hpp"

#include <algorithm>
#include <cmath>

#include "selvo/library/elements/model/figure_elem.hpp"
#include "selvo/library/visualize/color.hpp"
#include "util/rounding.hpp"

namespace selvo::pdf::tags {

namespace {

// Rounded half away from zero; NaN and values below 0 give 0, values above
// 1 give 255.
std::uint8_t unit_byte(float component) {
  // Negated so that NaN, for which the comparison is false, returns 0 too. The two early returns
  // keep the cast below within a byte: 0.5 gives 127.5 and so 128.
  if (!(component > 0.0f)) return 0;
  if (component >= 1.0f) return 255;
  return static_cast<std::uint8_t>(round_half_away(component * 255.0f));
}

}  // namespace

std::optional<StructRgb> rgb_of(const library::Paint& paint) {
  const library::Color* color = paint.color();
  if (color == nullptr) return std::nullopt;
  const library::ProcessColor rgb = color->to_rgb();
  return StructRgb{unit_byte(rgb[0]), unit_byte(rgb[1]), unit_byte(rgb[2])};
}

// ---- Lists --------------------------------------------------------------------

GroupId ListCtx::take_item(Groups& groups, GroupId list) {
  // The item a label opened is handed out once; without the reset the next body would land in the
  // same item.
  if (open_item) {
    const GroupId item = *open_item;
    open_item.reset();
    return item;
  }
  // A body with no label before it gets an item with an empty Lbl, so the label still precedes the
  // body.
  const GroupId item = groups.push_tag_group(list, StructType::LI);
  groups.push_tag_group(item, StructType::Lbl);
  return item;
}

void ListCtx::push_label(Groups& groups, GroupId list, GroupId label) {
  // Two labels in a row: the first item gets an empty LBody before the second one opens.
  if (open_item) {
    groups.push_tag_group(*open_item, StructType::LBody);
    open_item.reset();
  }
  const GroupId item = groups.push_tag_group(list, StructType::LI);
  groups.push_group(item, label);
  open_item = item;
}

void ListCtx::push_body(Groups& groups, GroupId list, GroupId body) {
  const GroupId item = take_item(groups, list);
  groups.push_group(item, body);
  // A nested list that ends the body becomes the outer list's next child,
  // after the item, as lists hold only items and lists.
  auto& children = groups[body].children;
  if (!children.empty()) {
    // Only the very last child counts. In a body of list A, text and list B, B moves out and A
    // stays.
    if (const auto* last = std::get_if<GroupId>(&children.back().v);
        last != nullptr && groups[*last].kind.type == GroupType::List) {
      // Copied before pop_back destroys the child that `last` points into. push_group does not
      // touch the parent link, so that is set by hand.
      const GroupId nested = *last;
      children.pop_back();
      groups[nested].parent = list;
      groups.push_group(list, nested);
    }
  }
}

void ListCtx::push_bib_entry(Groups& groups, GroupId list, GroupId entry) {
  const GroupId item = take_item(groups, list);
  const GroupId body = groups.push_tag_group(item, StructType::LBody);
  groups.push_group(body, entry);
}

// ---- Outlines -----------------------------------------------------------------

void OutlineCtx::insert(Groups& groups, GroupId outline, std::uint64_t level, GroupId entry) {
  // Level 1 entries sit directly in the outline, and level 0 counts as 1. After a level 1 entry,
  // one of level 3 opens two nested TOC groups and goes into the inner one; a level 2 entry next
  // goes into the outer one.
  const std::size_t target = static_cast<std::size_t>(std::max<std::uint64_t>(level, 1) - 1);
  GroupId parent = stack.empty() ? outline : stack.back();
  while (stack.size() < target) {
    parent = groups.push_tag_group(parent, StructType::TOC);
    stack.push_back(parent);
  }
  // Deeper TOC groups leave the chain but stay in the tree, so a later deep entry opens a new TOC.
  stack.resize(target);
  groups.push_group(stack.empty() ? outline : stack.back(), entry);
}

// ---- Figures ------------------------------------------------------------------

std::optional<std::string> FigureCtx::alt() const {
  const auto* figure_elem = figure.to_packed<library::model::FigureElem>();
  // No text results from another kind of element, from an alt that was not set, and from one set
  // to none.
  if (figure_elem == nullptr || !(*figure_elem)->alt.is_set()) return std::nullopt;
  const auto& alt = (*figure_elem)->alt.get();
  if (!alt) return std::nullopt;
  return std::string(alt->view());
}

std::optional<StructTag> FigureCtx::build_tag() const {
  if (mode == FigureMode::None) return std::nullopt;
  StructTag tag;
  tag.type = mode == FigureMode::Figure ? StructType::Figure : StructType::Div;
  if (std::optional<std::string> text = alt()) tag.make_rare().alt = std::move(text);
  tag.placement = Placement::Block;
  return tag;
}

// ---- Bounding boxes -----------------------------------------------------------

void BBoxCtx::extend(std::uint32_t page, BBoxRect box) {
  if (invalid) return;
  if (!rect) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Inverted infinite bounds, so that the first box replaces all four edges below.
    rect.emplace(page, BBoxRect{library::Point{library::Abs::raw(kInf), library::Abs::raw(kInf)},
                                library::Point{library::Abs::raw(-kInf), library::Abs::raw(-kInf)}});
  }
  // One rectangle cannot span pages: a box on a second page discards the first and blocks later
  // calls, leaving to_pdf_bbox with nothing to return.
  if (rect->first != page) {
    invalid = true;
    rect.reset();
    return;
  }
  BBoxRect& r = rect->second;
  r.min.x = std::min(r.min.x, box.min.x);
  r.min.y = std::min(r.min.y, box.min.y);
  r.max.x = std::max(r.max.x, box.max.x);
  r.max.y = std::max(r.max.y, box.max.y);
}

std::optional<StructBBox> BBoxCtx::to_pdf_bbox() const {
  if (!rect) return std::nullopt;
  const BBoxRect& r = rect->second;
  const auto points = [](library::Abs v) { return static_cast<float>(v.to_pt()); };
  StructBBox box{rect->first, points(r.min.x), points(r.min.y), points(r.max.x), points(r.max.y)};
  constexpr float kMax = std::numeric_limits<float>::max();
  const bool finite = std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) &&
                      std::isfinite(box.bottom);
  // Checked after the conversion to float, which can overflow. Finite edges can still lie too far
  // apart: -3e38 and 3e38 differ by more than a float holds.
  if (!finite || box.left > box.right || box.top > box.bottom || box.right - box.left >= kMax ||
      box.bottom - box.top >= kMax) {
    utils::fault("invalid bounding box of a tag");
  }
  return box;
}

}  // namespace selvo::pdf::tags
