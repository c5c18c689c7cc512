#pragma once
// Whole documents laid out into pages with the flow's stand-ins: paragraphs
// of "name:count:height" become fixed lines, any other text (page numbers,
// headers) one 8pt line named by the text. Pages print as their number,
// bleed and supplement, then their frame.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "selvo/layout/document.hpp"
#include "selvo/library/elements/layout/page_elem.hpp"
#include "selvo/library/elements/layout/pagebreak_elem.hpp"
#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/library/elements/pdf/artifact_elem.hpp"
#include "selvo/library/introspection/convergence.hpp"
#include "support/fixed_lines.hpp"
#include "support/golden.hpp"

namespace selvo::layout::testing {

inline bool is_line_spec(const std::string& text) {
  const std::vector<std::string> parts = split_spec(text);
  return parts.size() == 3 && !parts[1].empty() &&
         parts[1].find_first_not_of("0123456789") == std::string::npos;
}

inline Fragment text_lines(const std::string& text, Size region) {
  if (is_line_spec(text)) return fixed_lines(text, region);
  const Abs width = region.x.is_finite() ? region.x : Abs::pt(40);
  return Fragment(std::vector<Frame>{named_frame(text, Size{width, Abs::pt(8)})});
}

inline DiagResult<Fragment> text_paragraph(Engine&, std::span<const Pair> pairs, SplitLocator&,
                                           const StyleChain&, Size region, bool, ParContext,
                                           const ParBaseSettings&) {
  return text_lines(plain_text(pairs), region);
}

inline DiagResult<Fragment> text_inline(Engine&, std::span<const Pair> pairs, SplitLocator&,
                                        const StyleChain&, Size region, bool) {
  return text_lines(plain_text(pairs), region);
}

inline const InlineLayouter kTextLines{&text_paragraph, &text_inline};

// The text stand-in keeping the introspection tags of the paragraph on its
// first line, so that the footnotes and references in it are found.
inline DiagResult<Fragment> tagged_text_paragraph(Engine&, std::span<const Pair> pairs, SplitLocator&,
                                                  const StyleChain&, Size region, bool, ParContext,
                                                  const ParBaseSettings&) {
  Fragment lines = text_lines(plain_text(pairs), region);
  Frame& first = lines.frames_mut().front();
  for (const Pair& pair : pairs) {
    if (const auto* tag = pair.content->to_packed<library::introspection::TagElem>()) {
      first.push(library::Point{}, library::FrameItem((*tag)->tag));
    }
  }
  return lines;
}

inline const InlineLayouter kTaggedTextLines{&tagged_text_paragraph, &text_inline};

// Realization with the library's rules and, in place of the export's
// artifact marking, an artifact rule that shows its body.
inline DiagResult<std::vector<Pair>> realize_marked(RealizeMode mode, Engine& engine,
                                                    SplitLocator& locator, Arenas& arenas,
                                                    const Content& content, StyleChain styles) {
  static const NativeRuleMap kRules = [] {
    NativeRuleMap rules;
    rules.register_rule(Target::Paged, library::pdf::ArtifactElem::elem(),
                        [](const Content& artifact, Engine&, const StyleChain&) -> DiagResult<Content> {
                          return library::fields_of<library::pdf::ArtifactElem>(artifact).body;
                        });
    return rules;
  }();
  return realize::realize(mode, engine, locator, arenas, content, styles, kRules);
}

inline Content pagebreak(bool weak = false, std::optional<Parity> to = std::nullopt) {
  el::PagebreakElem elem{};
  if (weak) elem.weak = true;
  if (to) elem.to = to;
  return Content::pack(std::move(elem));
}

inline Length mm(double value) { return Length::from_abs(Abs::mm(value)); }

// Pages of 120pt by 200pt with margins of 10pt: room for a few lines.
inline void small_pages(Styles& styles) {
  using library::layout::PageElem;
  PageElem::set_width(styles, Smart<Length>(Length::from_abs(Abs::pt(120))));
  PageElem::set_height(styles, Smart<Length>(Length::from_abs(Abs::pt(200))));
  library::PageMargin margin;
  margin.automatic = false;
  margin.sides = Sides<std::optional<library::MarginSide>>::splat(
      library::MarginSide{Rel::from_length(Length::from_abs(Abs::pt(10)))});
  PageElem::set_margin(styles, margin);
}

// Every page: "page 1 (number 1, bleed l t r b)" and its frame.
inline std::string describe_pages(const DiagResult<PagedDocument>& result) {
  if (!result) {
    std::string out = "error:";
    for (const SourceDiagnostic& diag : result.error()) out += " " + diag.message.str();
    return out + "\n";
  }
  std::string out;
  std::size_t index = 0;
  for (const Page& page : result->pages) {
    auto pt = [](Abs value) { return std::to_string(static_cast<long long>(std::lround(value.to_pt()))); };
    out += "page " + std::to_string(++index) + " (number " + std::to_string(page.number) +
           ", bleed " + pt(page.bleed.left) + " " + pt(page.bleed.top) + " " +
           pt(page.bleed.right) + " " + pt(page.bleed.bottom) + ", supplement " +
           page.supplement.plain_text() + "): " + dump_frame(page.frame);
  }
  return numbered_locations(out);
}

// A document harness: outer styles, one pass with the empty introspector,
// or passes until introspection settles.
class Pages {
 public:
  // Realization with the library's rules unless another routine is given.
  explicit Pages(decltype(RoutineTable::realize) realize = &realize_marked) {
    routines_.realize = realize;
    routines_.layout_frame = &layout_frame;
    set_inline_layouter(&kTextLines);
  }
  ~Pages() { set_inline_layouter(nullptr); }
  Pages(const Pages&) = delete;
  Pages& operator=(const Pages&) = delete;

  Styles& styles() { return styles_; }
  const Sink& sink() const { return sink_; }

  DiagResult<PagedDocument> layout(const Content& content) {
    Engine engine{&routines_,
                  Tracked<World>(world_),
                  Tracked<Introspector>(library::EmptyIntrospector::get()),
                  Tracked<TracedSpan>(traced_),
                  TrackedMut<Sink>(sink_),
                  Route()};
    return pages::layout_document(engine, content, StyleChain(styles_));
  }

  // The document of the last pass, with how many passes ran.
  std::pair<DiagResult<PagedDocument>, std::size_t> converge(const Content& content) {
    auto compiled = library::convergence::compile(
        &routines_, Tracked<World>(world_), [&](Engine& engine) {
          DiagResult<PagedDocument> document =
              pages::layout_document(engine, content, StyleChain(styles_));
          std::shared_ptr<const Introspector> introspector =
              document ? document->introspector
                       : std::shared_ptr<const Introspector>(&library::EmptyIntrospector::get(),
                                                             [](const Introspector*) {});
          return library::convergence::PassResult<DiagResult<PagedDocument>>{std::move(document),
                                                                             introspector};
        });
    sink_ = std::move(compiled.sink);
    return {std::move(compiled.document), compiled.passes};
  }

 private:
  RoutineTable routines_{};
  library::testing::FakeWorld world_{FileId::from_raw(1).value()};
  TracedSpan traced_;
  Sink sink_;
  Styles styles_;
};

}  // namespace selvo::layout::testing
