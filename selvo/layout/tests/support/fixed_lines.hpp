#pragma once
// What the flow tests and benchmarks share: an engine whose realization
// uses no show rules, a stand-in for inline layout that makes lines of fixed
// height, blocks whose body is a fixed-size frame, and builders of flow
// content.
//
// Paragraph bodies and block bodies are text of the form "name:count:height"
// (lines) or "name:height" (a block), heights in points; every line or
// block frame holds one item that prints as its name.

#include <algorithm>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/layout/dump.hpp"
#include "selvo/layout/flow.hpp"
#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/colbreak_elem.hpp"
#include "selvo/library/elements/layout/place_elem.hpp"
#include "selvo/library/elements/layout/v_elem.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/native_rules.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/realize/realize.hpp"

namespace selvo::layout::testing {

using namespace library;
namespace el = library::layout;

// The one item of a stand-in line or block.
class NamePayload final : public ItemPayload {
 public:
  explicit NamePayload(std::string name) : name_(std::move(name)) {}
  void hash(utils::StableHasher& hasher) const override { hash_into(hasher, name_); }
  std::string debug() const override { return name_; }

 private:
  std::string name_;
};

inline Frame named_frame(const std::string& name, Size size) {
  Frame frame = Frame::soft(size);
  frame.push(Point{}, FrameItem(ShapeItem{std::make_shared<NamePayload>(name), Span::detached()}));
  return frame;
}

inline std::vector<std::string> split_spec(const std::string& spec) {
  std::vector<std::string> parts;
  std::stringstream in(spec);
  for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
  return parts;
}

inline std::string plain_text(std::span<const Pair> pairs) {
  std::string text;
  for (const Pair& pair : pairs) text += pair.content->plain_text();
  return text;
}

// Lines as wide as the region (40pt where it is unbounded).
inline Fragment fixed_lines(const std::string& spec, Size region) {
  const std::vector<std::string> parts = split_spec(spec);
  const int count = parts.size() == 3 ? std::stoi(parts[1]) : 0;
  const double height = parts.size() == 3 ? std::stod(parts[2]) : 0.0;
  const Abs width = region.x.is_finite() ? region.x : Abs::pt(40);
  std::vector<Frame> lines;
  for (int i = 0; i < count; ++i) {
    lines.push_back(named_frame(parts[0] + std::to_string(i + 1), Size{width, Abs::pt(height)}));
  }
  return Fragment(std::move(lines));
}

inline DiagResult<Fragment> fixed_paragraph(Engine&, std::span<const Pair> pairs, SplitLocator&,
                                            const StyleChain&, Size region, bool, ParContext,
                                            const ParBaseSettings&) {
  return fixed_lines(plain_text(pairs), region);
}

inline DiagResult<Fragment> fixed_inline(Engine&, std::span<const Pair> pairs, SplitLocator&,
                                         const StyleChain&, Size region, bool) {
  return fixed_lines(plain_text(pairs), region);
}

inline const InlineLayouter kFixedLines{&fixed_paragraph, &fixed_inline};

// A block body of "name:height", as wide as the region (40pt when that is
// unbounded), or "name:height:width".
inline DiagResult<Frame> fixed_block(const Content& captured, Engine&, Locator&, const StyleChain&,
                                     const LayoutRegion& region) {
  const std::vector<std::string> parts = split_spec(captured.plain_text());
  Abs height = Abs::pt(std::stod(parts.at(1)));
  std::string name = parts[0];
  // A region that must be filled (a fractional block's share) sets the
  // height, and the name tells it.
  if (region.expand.y && region.size.y.is_finite()) {
    height = region.size.y;
    name += " filling " + debug(height);
  }
  Abs width = region.size.x.is_finite() ? region.size.x : Abs::pt(40);
  if (parts.size() > 2) width = Abs::pt(std::stod(parts[2]));
  return named_frame(name, Size{width, height});
}

// A breakable body of "name:total": parts as high as each region allows
// until the total is used up, one frame per region.
inline DiagResult<Fragment> split_block(const Content& captured, Engine&, Locator&,
                                        const StyleChain&, Regions regions) {
  const std::vector<std::string> parts = split_spec(captured.plain_text());
  Abs left = Abs::pt(std::stod(parts.at(1)));
  std::vector<Frame> frames;
  for (int i = 1;; ++i) {
    // The last region there is takes the rest.
    const bool last = regions.backlog.empty() && !regions.last;
    const Abs height = last ? left : std::min(left, regions.size.y);
    frames.push_back(named_frame(parts[0] + std::to_string(i), Size{regions.size.x, height}));
    left -= height;
    if (left.to_raw() <= Abs::kTolerance) break;
    regions.next();
  }
  return Fragment(std::move(frames));
}

inline DiagResult<std::vector<Pair>> realize_plain(RealizeMode mode, Engine& engine,
                                                   SplitLocator& locator, Arenas& arenas,
                                                   const Content& content, StyleChain styles) {
  static const NativeRuleMap kNoRules;
  return realize::realize(mode, engine, locator, arenas, content, styles, kNoRules);
}

inline Content text(const std::string& value) { return Content::pack(text::TextElem{Str(value)}); }

// A block with a body of "name:height[:width]", unbreakable unless asked.
struct BlockSpec {
  std::string body;
  bool sticky = false;
  bool breakable = false;
  // The block's own width; without it the body's frame sizes the block.
  std::optional<Rel> width;
  std::optional<Sizing> height;
  std::optional<Smart<Spacing>> above;
  std::optional<Smart<Spacing>> below;

  explicit BlockSpec(std::string body, bool sticky = false) : body(std::move(body)), sticky(sticky) {}
  BlockSpec& make_breakable() {
    breakable = true;
    return *this;
  }
  BlockSpec& with_width(Rel value) {
    width = value;
    return *this;
  }
  BlockSpec& with_height(Sizing value) {
    height = value;
    return *this;
  }
  BlockSpec& with_above(Smart<Spacing> value) {
    above = value;
    return *this;
  }
  BlockSpec& with_below(Smart<Spacing> value) {
    below = value;
    return *this;
  }
};

// A flow harness: an engine, the content it lays out (kept alive for the
// pairs) and the stand-in inline layout installed for its lifetime.
class Flow {
 public:
  Flow() {
    t_.routines.realize = &realize_plain;
    t_.routines.layout_frame = &layout_frame;
    set_inline_layouter(&kFixedLines);
    // Lines 5pt apart, paragraphs 8pt apart.
    model::ParElem::set_leading(shared_, Length::from_abs(Abs::pt(5)));
    model::ParElem::set_spacing(shared_, Length::from_abs(Abs::pt(8)));
  }
  ~Flow() { set_inline_layouter(nullptr); }
  Flow(const Flow&) = delete;
  Flow& operator=(const Flow&) = delete;

  Engine& engine() { return t_.engine; }
  RoutineTable& routines() { return t_.routines; }
  Styles& shared() { return shared_; }
  // The level the flow body is laid out at (a block fragment by default).
  void set_level(FlowLevel level) { level_ = level; }
  const Sink& sink() const { return t_.sink; }

  static Content par(const std::string& spec) {
    model::ParElem par{};
    par.body = text(spec);
    return Content::pack(std::move(par));
  }
  static Content v(double pt, bool weak = false) {
    el::VElem v{Spacing(Rel::from_length(Length::from_abs(Abs::pt(pt)))), {}, false};
    if (weak) v.weak = true;
    return Content::pack(std::move(v));
  }
  static Content v_fr(double fr, bool weak = false) {
    el::VElem v{Spacing(Fr(fr)), {}, false};
    if (weak) v.weak = true;
    return Content::pack(std::move(v));
  }
  static Content colbreak(bool weak = false) {
    el::ColbreakElem colbreak{};
    colbreak.weak = weak;
    return Content::pack(std::move(colbreak));
  }
  static Content block(const BlockSpec& spec) {
    el::BlockElem block{};
    block.body = std::optional<BlockBody>(BlockBody{BlockSingleCallback{text(spec.body), &fixed_block}});
    block.sticky = spec.sticky;
    block.breakable = spec.breakable;
    if (spec.width) block.width = Smart<Rel>(*spec.width);
    if (spec.height) block.height = *spec.height;
    if (spec.above) block.above = *spec.above;
    if (spec.below) block.below = *spec.below;
    return Content::pack(std::move(block));
  }
  static Content block(const std::string& body) { return block(BlockSpec(body)); }
  // A breakable block of "name:total" split over the regions.
  static Content split(const std::string& body) {
    el::BlockElem block{};
    block.body = std::optional<BlockBody>(BlockBody{BlockMultiCallback{text(body), &split_block}});
    return Content::pack(std::move(block));
  }
  // A placed element whose body is a block of "name:height[:width]",
  // located at `location`.
  static Content place(const std::string& body, std::optional<Alignment> alignment, bool floating,
                       double clearance_pt, std::uint64_t location,
                       PlacementScope scope = PlacementScope::Column) {
    el::PlaceElem place{};
    place.alignment = alignment ? Smart<Alignment>(*alignment) : Smart<Alignment>();
    place.float_ = floating;
    place.scope = scope;
    place.clearance = Length::from_abs(Abs::pt(clearance_pt));
    place.body = block(BlockSpec(body));
    return Content::pack(std::move(place)).located(Location(location));
  }

  // Lays the children out as a flow body in `regions`.
  DiagResult<Fragment> layout(std::vector<Content> children, Regions regions,
                              std::uint64_t count = 1, Rel gutter = Rel::zero()) {
    std::vector<std::pair<Content, std::optional<Alignment>>> aligned;
    for (Content& child : children) aligned.emplace_back(std::move(child), std::nullopt);
    return layout_aligned(std::move(aligned), regions, count, gutter);
  }

  // The same with an alignment set for some children.
  DiagResult<Fragment> layout_aligned(std::vector<std::pair<Content, std::optional<Alignment>>> children,
                                      Regions regions, std::uint64_t count = 1,
                                      Rel gutter = Rel::zero()) {
    const StyleChain& chain = chains_.emplace_back(shared_);
    std::vector<Pair> pairs;
    for (auto& [child, alignment] : children) {
      contents_.push_back(std::move(child));
      StyleChain styles = chain;
      if (alignment) {
        Styles& own = styles_.emplace_back();
        el::AlignElem::set_alignment(own, *alignment);
        styles = chain.chain(own);
      }
      pairs.push_back(Pair{&contents_.back(), styles});
    }
    SplitLocator locator = Locator(7).split();
    return flow_layout_body(t_.engine, pairs, locator, chain, regions, count, gutter, level_);
  }

 private:
  library::testing::TestEngine t_;
  FlowLevel level_ = FlowLevel::BlockFragment;
  Styles shared_;
  std::deque<Content> contents_;
  std::deque<Styles> styles_;
  std::deque<StyleChain> chains_;
};

// Regions `width` wide of `heights` (the first is the current one).
struct RegionList {
  std::vector<Abs> backlog;
  Regions regions;

  RegionList(double width, std::vector<double> heights, std::optional<double> last = std::nullopt,
             Axes<bool> expand = {true, false}) {
    for (std::size_t i = 1; i < heights.size(); ++i) backlog.push_back(Abs::pt(heights[i]));
    regions = Regions{Size{Abs::pt(width), Abs::pt(heights.at(0))}, Abs::pt(heights.at(0)), {},
                      last ? std::optional<Abs>(Abs::pt(*last)) : std::nullopt, expand};
    regions.with_backlog(backlog);
  }
  RegionList(const RegionList&) = delete;
  RegionList& operator=(const RegionList&) = delete;
};

}  // namespace selvo::layout::testing
