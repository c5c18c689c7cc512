// What a thread keeps of the chains of the paragraphs it laid out (their
// settings, run setups, looks, selected faces and plans) serves a later
// paragraph only under a chain of the same content.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures.hpp"
#include "laid.hpp"
#include "selvo/layout/inline/layout.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/visualize/color.hpp"

namespace selvo::layout::inline_ {
namespace kept_chain_test {

using namespace testing;  // NOLINT: the fixtures of this folder
using library::Content;
using library::Length;
using library::Pair;
using library::Str;

// Where a flow's paragraph stands and what the flow read for it.
struct Placement {
  std::optional<ParContext> context;
  ParBaseSettings base;
};

// A table cell's way: the chain made anew for the paragraph, with a list of
// its own over the shared outer one, and the text its one child. Laid out
// as inline content, or as a flow's paragraph when placed.
Laid lay_out(const StyleChain& outer, const std::function<void(TextStyles&)>& cell,
             const std::optional<Placement>& placed = std::nullopt) {
  TextStyles own;
  cell(own);
  const StyleChain chain = own.chain_over(outer);
  const Content text = Content::pack(library::text::TextElem{Str("ab cd efgh ij")});
  const std::vector<Pair> pairs{Pair{&text, chain}};
  FontEngine test;
  library::Locator root;
  library::SplitLocator locator = root.split();
  const Size region{Abs::pt(40), Abs::pt(200)};
  const auto lines = placed ? inline_layout_body(test.engine, pairs, locator, chain, region, false, placed->context,
                                                 placed->base)
                            : inline_layout(test.engine, pairs, locator, chain, region, false);
  return laid_of(lines);
}

// On a thread of its own, which has kept nothing yet.
Laid lay_out_alone(const StyleChain& outer, const std::function<void(TextStyles&)>& cell,
                   const std::optional<Placement>& placed = std::nullopt) {
  return laid_alone([&] { return lay_out(outer, cell, placed); });
}

TEST(KeptChains, ServeOnlyChainsOfTheSameContent) {
  TextStyles shared;
  shared.fonts({family("alpha")});
  const StyleChain outer = shared.chain();
  // Each pair differs in one property the paragraph reads.
  struct Case {
    const char* name;
    std::function<void(TextStyles&)> first;
    std::function<void(TextStyles&)> second;
  };
  const auto none = [](TextStyles& styles) { styles.size_pt(10); };
  const std::vector<Case> cases{
      {"text size", none, [](TextStyles& s) { s.size_pt(12); }},
      {"fill", [](TextStyles& s) { s.size_pt(10).fill(library::Paint(library::colors::kBlack)); },
       [](TextStyles& s) { s.size_pt(10).fill(library::Paint(library::colors::kRed)); }},
      {"tracking", [](TextStyles& s) { s.size_pt(10).tracking(Length::from_abs(Abs::pt(0))); },
       [](TextStyles& s) { s.size_pt(10).tracking(Length::from_abs(Abs::pt(1))); }},
      {"baseline", [](TextStyles& s) { s.size_pt(10).baseline(Length::from_abs(Abs::pt(0))); },
       [](TextStyles& s) { s.size_pt(10).baseline(Length::from_abs(Abs::pt(-2))); }},
      {"font", [](TextStyles& s) { s.size_pt(10).fonts({family("alpha")}); },
       [](TextStyles& s) { s.size_pt(10).fonts({family("gamma")}); }},
      {"justification", [](TextStyles& s) { s.size_pt(10).justify(false); },
       [](TextStyles& s) { s.size_pt(10).justify(true); }},
      {"direction", [](TextStyles& s) { s.size_pt(10).dir(Dir::LTR); },
       [](TextStyles& s) { s.size_pt(10).dir(Dir::RTL); }},
      {"decoration", [](TextStyles& s) { s.size_pt(10).decorate({}); },
       [](TextStyles& s) { s.size_pt(10).decorate({library::Decoration{library::Underline{}, Abs::zero()}}); }},
      {"link", none,
       [](TextStyles& s) { s.size_pt(10).link(library::Destination(library::Location(5))); }},
      {"hiding", [](TextStyles& s) { s.size_pt(10).hidden(false); },
       [](TextStyles& s) { s.size_pt(10).hidden(true); }},
  };
  for (const Case& c : cases) {
    const Laid first_alone = lay_out_alone(outer, c.first);
    const Laid second_alone = lay_out_alone(outer, c.second);
    ASSERT_FALSE(first_alone.items.empty()) << c.name;
    // Each pair lays out apart, or the case would catch nothing.
    ASSERT_NE(first_alone, second_alone) << c.name;
    std::thread([&] {
      EXPECT_EQ(lay_out(outer, c.first), first_alone) << c.name;
      EXPECT_EQ(lay_out(outer, c.second), second_alone) << c.name << ", after the first";
      EXPECT_EQ(lay_out(outer, c.first), first_alone) << c.name << ", after the second";
      EXPECT_EQ(lay_out(outer, c.second), second_alone) << c.name << ", kept";
    }).join();
  }
}

// Chains whose own lists match and whose outer lists differ past their
// first entry are told apart by every entry of every list.
TEST(KeptChains, ServeOnlyChainsOfTheSameOuterLists) {
  const auto cell = [](TextStyles& styles) { styles.fill(library::Paint(library::colors::kBlack)); };
  struct Case {
    const char* name;
    std::function<void(TextStyles&)> first;
    std::function<void(TextStyles&)> second;
  };
  const std::vector<Case> cases{
      {"text size", [](TextStyles& s) { s.fonts({family("alpha")}).size_pt(10); },
       [](TextStyles& s) { s.fonts({family("alpha")}).size_pt(12); }},
      {"font", [](TextStyles& s) { s.size_pt(10).fonts({family("alpha")}); },
       [](TextStyles& s) { s.size_pt(10).fonts({family("gamma")}); }},
      {"justification", [](TextStyles& s) { s.fonts({family("alpha")}).size_pt(10).justify(false); },
       [](TextStyles& s) { s.fonts({family("alpha")}).size_pt(10).justify(true); }},
  };
  for (const Case& c : cases) {
    TextStyles first_outer;
    c.first(first_outer);
    TextStyles second_outer;
    c.second(second_outer);
    const StyleChain first_chain = first_outer.chain();
    const StyleChain second_chain = second_outer.chain();
    const Laid first_alone = lay_out_alone(first_chain, cell);
    const Laid second_alone = lay_out_alone(second_chain, cell);
    ASSERT_FALSE(first_alone.items.empty()) << c.name;
    ASSERT_NE(first_alone, second_alone) << c.name;
    std::thread([&] {
      EXPECT_EQ(lay_out(first_chain, cell), first_alone) << c.name;
      EXPECT_EQ(lay_out(second_chain, cell), second_alone) << c.name << ", after the first";
      EXPECT_EQ(lay_out(first_chain, cell), first_alone) << c.name << ", after the second";
    }).join();
  }
}

// Under chains of the same content, flow paragraphs that stand elsewhere or
// that the flow read otherwise keep settings of their own.
TEST(KeptChains, ServeOnlyParagraphsOfTheSamePlacement) {
  TextStyles shared;
  shared.fonts({family("alpha")});
  const StyleChain outer = shared.chain();
  const auto cell = [](TextStyles& styles) { styles.size_pt(10); };
  const auto indented = [](double indent_pt, double hanging_pt) {
    ParBaseSettings base;
    base.first_line_indent.amount = Length::from_abs(Abs::pt(indent_pt));
    base.hanging_indent = Abs::pt(hanging_pt);
    return base;
  };
  struct Case {
    const char* name;
    Placement first;
    Placement second;
  };
  const std::vector<Case> cases{
      {"first-line indent", {ParContext::AfterParagraph, indented(0, 0)}, {ParContext::AfterParagraph, indented(6, 0)}},
      {"hanging indent", {ParContext::AfterParagraph, indented(0, 0)}, {ParContext::AfterParagraph, indented(0, 4)}},
      {"situation", {ParContext::FlowStart, indented(6, 0)}, {ParContext::AfterParagraph, indented(6, 0)}},
      {"inside a flow or not", {std::nullopt, indented(0, 4)}, {ParContext::AfterOther, indented(0, 4)}},
  };
  for (const Case& c : cases) {
    const Laid first_alone = lay_out_alone(outer, cell, c.first);
    const Laid second_alone = lay_out_alone(outer, cell, c.second);
    ASSERT_NE(first_alone, second_alone) << c.name;
    std::thread([&] {
      EXPECT_EQ(lay_out(outer, cell, c.first), first_alone) << c.name;
      EXPECT_EQ(lay_out(outer, cell, c.second), second_alone) << c.name << ", after the first";
      EXPECT_EQ(lay_out(outer, cell, c.first), first_alone) << c.name << ", after the second";
    }).join();
  }
}

}  // namespace kept_chain_test
}  // namespace selvo::layout::inline_
