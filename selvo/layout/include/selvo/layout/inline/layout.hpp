#pragma once
// The inline layout entry: a paragraph's children laid out into one frame
// per line. The driver derives the paragraph settings, collects the
// children, prepares the text and hands it to line layout, which breaks and
// commits the lines.

#include <optional>
#include <span>

#include "selvo/layout/flow.hpp"
#include "selvo/layout/inline/prepare.hpp"

namespace selvo::layout::inline_ {

// The settings of a paragraph: from the chain shared by the paragraph, its
// children (language and hyphenation are kept only when every child
// agrees), its situation in the flow (absent outside a flow) and what the
// flow read of the paragraph element.
ParLayoutSettings par_layout_settings(std::span<const Pair> children, const StyleChain& styles,
                                      std::optional<ParContext> context, const ParBaseSettings& base);

// The width of a paragraph whose widest line is `widest`: the region's when
// it is finite and the paragraph expands or has fractional spacing, else
// the widest line plus the hanging indent, at most the region's.
Abs paragraph_width(Abs region_width, bool expand, bool fractional, Abs widest, Abs hanging);

// Breaks a prepared paragraph into lines of at most `available` and
// commits each into a frame, top line first. The default breaks greedily
// or by total cost as the settings ask and commits every line at the
// paragraph's width; tests install stand-ins.
using LineStage = DiagResult<Fragment> (*)(Engine& engine, const PreparedParagraph& paragraph, Abs available,
                                           Size region, bool expand, SplitLocator& locator);
// Installs a line stage for the whole process; null restores the default.
void set_line_stage(LineStage stage);

// A paragraph's layout: collection, preparation, then line layout with the
// region width less the hanging indent.
DiagResult<Fragment> inline_layout_body(Engine& engine, std::span<const Pair> children, SplitLocator& locator,
                                        const StyleChain& styles, Size region, bool expand,
                                        std::optional<ParContext> context, const ParBaseSettings& base);

// Inline content that is not a paragraph element: the base settings come
// from the chain, and there is no first-line or hanging indent.
DiagResult<Fragment> inline_layout(Engine& engine, std::span<const Pair> children, SplitLocator& locator,
                                   const StyleChain& styles, Size region, bool expand);

// From which region width on the lines of an inline layout come out the
// same in every wider finite region. The inline layout that begins next on
// this thread while the question stands answers it (the layouts nested in
// it, of inline boxes, do not), and only where its lines read nothing of
// the width: its children are text, spaces, line breaks, quotes and tags,
// it neither expands nor has fractional spacing, it breaks greedily and
// every line the breaker tried fitted, so each line ends where the text
// forces a break and the lines are as wide as the widest of them.
struct LinesHold {
  // The region width the layout was given, and the least one from which
  // its lines hold (at most the one given).
  Abs offered;
  Abs holds_from;
};

class WidthHoldQuestion final {
 public:
  WidthHoldQuestion();
  ~WidthHoldQuestion();
  WidthHoldQuestion(const WidthHoldQuestion&) = delete;
  WidthHoldQuestion& operator=(const WidthHoldQuestion&) = delete;

  // Nothing where no layout answered or its lines may depend on the width.
  const std::optional<LinesHold>& answer() const { return answer_; }
  void set_answer(LinesHold answer) { answer_ = answer; }

 private:
  WidthHoldQuestion* outer_;
  std::optional<LinesHold> answer_;
};

}  // namespace selvo::layout::inline_
