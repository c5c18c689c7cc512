#pragma once
// Footnotes and line numbers for the flow tests: a realization whose rules
// lay a footnote entry out as the note's body, an artifact as its body and
// a line number as a small block, and builders of footnotes and markers.

#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/introspection/counter_display_elem.hpp"
#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/library/elements/model/footnote_elem.hpp"
#include "selvo/library/elements/model/footnote_entry.hpp"
#include "selvo/library/elements/model/par_line_marker.hpp"
#include "selvo/library/elements/pdf/artifact_elem.hpp"
#include "support/fixed_lines.hpp"

namespace selvo::layout::testing {

// A displayed line number becomes a block "num" 10pt high and 5pt wide per
// counting piece of its numbering pattern ("1" 5pt, "1.1" 10pt).
inline Content number_stand_in(const Content& display) {
  const auto& elem = fields_of<introspection::CounterDisplayElem>(display);
  std::size_t pieces = 1;
  if (const std::optional<Numbering> numbering = elem.numbering.custom()) {
    if (const NumberingPattern* pattern = numbering->as_pattern()) pieces = pattern->pieces().size();
  }
  return Flow::block("num:10:" + std::to_string(5 * pieces));
}

inline DiagResult<Content> entry_rule(const Content& content, Engine&, const StyleChain&) {
  const auto& note = fields_of<model::FootnoteElem>(fields_of<model::FootnoteEntry>(content).note);
  return *note.body.as_content();
}

inline DiagResult<Content> artifact_rule(const Content& content, Engine&, const StyleChain&) {
  const Content& body = fields_of<pdf::ArtifactElem>(content).body;
  if (!body.is<foundations::SequenceElem>()) return body;
  std::vector<Content> children;
  for (const Content& child : fields_of<foundations::SequenceElem>(body).children) {
    children.push_back(child.is<introspection::CounterDisplayElem>() ? number_stand_in(child) : child);
  }
  return Content::sequence(std::move(children));
}

inline DiagResult<std::vector<Pair>> realize_insertions(RealizeMode mode, Engine& engine,
                                                        SplitLocator& locator, Arenas& arenas,
                                                        const Content& content, StyleChain styles) {
  static const NativeRuleMap* const kRules = [] {
    auto* rules = new NativeRuleMap();
    rules->register_rule(Target::Paged, model::FootnoteEntry::elem(), &entry_rule);
    rules->register_rule(Target::Paged, pdf::ArtifactElem::elem(), &artifact_rule);
    return rules;
  }();
  return realize::realize(mode, engine, locator, arenas, content, styles, *kRules);
}

// The dump with the locations that realization gave out left away: they
// come from hashes of element kinds and callbacks, which differ from build
// to build. End tags are dropped; start tags of footnotes and line markers,
// whose locations the tests chose, keep theirs.
inline std::string chosen_locations_only(const std::string& dump) {
  std::istringstream in(dump);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (line.find(": End(Location(") != std::string::npos) continue;
    // The first "Start(<kind>, Location(<digits>))" of the line, kinds made
    // of lower-case letters and hyphens.
    for (std::size_t pos = line.find("Start("); pos != std::string::npos; pos = line.find("Start(", pos + 1)) {
      const std::size_t kind_start = pos + 6;
      std::size_t kind_end = kind_start;
      while (kind_end < line.size() && ((line[kind_end] >= 'a' && line[kind_end] <= 'z') || line[kind_end] == '-')) {
        ++kind_end;
      }
      constexpr std::string_view kLocation = ", Location(";
      if (kind_end == kind_start || line.compare(kind_end, kLocation.size(), kLocation) != 0) continue;
      const std::size_t digits = kind_end + kLocation.size();
      std::size_t end = digits;
      while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
      if (end == digits || line.compare(end, 2, "))") != 0) continue;
      const std::string kind = line.substr(kind_start, kind_end - kind_start);
      if (kind != "footnote" && kind != "par-line-marker") {
        line = line.substr(0, pos) + "Start(" + kind + ")" + line.substr(end + 2);
      }
      break;
    }
    out += line + "\n";
  }
  return out;
}

// A footnote at `location` whose entry is `body`.
inline Content footnote(std::uint64_t location, Content body) {
  return Content::pack(model::FootnoteElem{{}, FootnoteBody(std::move(body))}).located(Location(location));
}

// The start tag of a located element, as a flow child: it stays with the
// next frame the flow accepts.
inline Content start_tag(Content located) {
  return Content::pack(introspection::TagElem{ElementTag::start(std::move(located), {})});
}

// Blocks whose first frame holds a footnote's start tag at its top: the
// captured content is the sequence of the stand-in body ("name:height" or
// "name:total") and the footnote.
inline const std::vector<Content>& body_and_note(const Content& captured) {
  return fields_of<foundations::SequenceElem>(captured).children;
}

inline DiagResult<Frame> block_noting(const Content& captured, Engine& engine, Locator& locator,
                                      const StyleChain& styles, const LayoutRegion& region) {
  const std::vector<Content>& parts = body_and_note(captured);
  DiagResult<Frame> frame = fixed_block(parts.at(0), engine, locator, styles, region);
  if (frame) frame->push(Point{}, FrameItem(ElementTag::start(parts.at(1), {})));
  return frame;
}

inline DiagResult<Fragment> split_noting(const Content& captured, Engine& engine, Locator& locator,
                                         const StyleChain& styles, Regions regions) {
  const std::vector<Content>& parts = body_and_note(captured);
  DiagResult<Fragment> fragment = split_block(parts.at(0), engine, locator, styles, regions);
  if (fragment) fragment->frames_mut().front().push(Point{}, FrameItem(ElementTag::start(parts.at(1), {})));
  return fragment;
}

// A block of the stand-in body that refers to `note`; breakable bodies are
// split over the regions.
inline Content block_with_note(const std::string& body, Content note, bool breakable) {
  el::BlockElem block{};
  const Content captured = Content::sequence({text(body), std::move(note)});
  block.body = std::optional<BlockBody>(
      breakable ? BlockBody{BlockMultiCallback{captured, &split_noting}}
                : BlockBody{BlockSingleCallback{captured, &block_noting}});
  block.breakable = breakable;
  return Content::pack(std::move(block));
}

// An unbreakable block laying `body` out as a flow of its own.
inline Content block_of(Content body) {
  el::BlockElem block{};
  block.body = std::optional<BlockBody>(BlockBody{std::move(body)});
  block.breakable = false;
  return Content::pack(std::move(block));
}

// A line-number marker at `location`.
inline Content line_marker(std::uint64_t location, const std::string& pattern = "1",
                           Smart<HAlignment> align = {},
                           OuterHAlignment margin = OuterHAlignment::Start,
                           Smart<Length> clearance = {}) {
  return Content::pack(model::ParLineMarker{Numbering::pattern(pattern), align, margin, clearance})
      .located(Location(location));
}

// A flow at page level whose footnotes have a 1pt separator "sep" 30pt
// wide, 4pt clearance and 2pt gaps.
inline void use_insertions(Flow& flow) {
  flow.routines().realize = &realize_insertions;
  flow.set_level(FlowLevel::PageRoot);
  model::FootnoteEntry::set_separator(flow.shared(), Flow::block("sep:1:30"));
  model::FootnoteEntry::set_clearance(flow.shared(), Length::from_abs(Abs::pt(4)));
  model::FootnoteEntry::set_gap(flow.shared(), Length::from_abs(Abs::pt(2)));
}

}  // namespace selvo::layout::testing
