// Inline equations as paragraph items (runs closed after operators and
// relations) and inside a paragraph that breaks them; under- and overlines
// on items made directly; the warning for a text font and the error for no
// font at all.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "math/context.hpp"
#include "selvo/layout/math.hpp"
#include "math/math_fixture.hpp"

namespace selvo::layout::testing {
namespace math_inline_test {

using namespace math_fixture;

// ---- Under- and overlines, on items made directly ------------------------------------------

TEST(MathGolden, UnderAndOverlines) {
  // Resolution does not make line items yet; these are built as it will.
  namespace ir = library::math::ir;
  MathFixture fixture;
  // The two maps name the same font and differ only in the stroke, so a difference between their
  // dumps comes from the stroke. The font is set directly because no equation element exists here
  // for the fixture's rule to match.
  Styles plain = math_font({"STIX Math"});
  Styles stroked = math_font({"STIX Math"});
  tx::TextElem::set_stroke(stroked, library::Stroke<Length>::with_thickness(Length::from_abs(Abs::pt(0.5))));
  // Holds a pointer to one of the style maps above, which therefore must outlive the table.
  struct Case {
    const char* name;
    const Styles* styles;
    std::uint8_t position;  // 0 over, 1 under
    std::string text;
  };
  const Case cases[] = {
      {"an underline spans an italic f (this font gives it no italic correction)", &plain, 1, "𝑓"},
      {"an overline spans the whole advance and raises the baseline", &plain, 0, "𝑓"},
      {"a stroked underline is centred on the same line as a plain one", &stroked, 1, "𝑓"},
      {"an overline over nothing is a bar of length 0", &plain, 0, ""},
  };
  std::string out;
  const StyleChain outer(fixture.shared());
  for (const Case& c : cases) {
    // The case's styles are chained inside the shared ones, so their font wins over the document's
    // text font while the 10pt size still comes from outside.
    const StyleChain chain = outer.chain(*c.styles);
    const DiagResult<library::FontInstance> font = math::select_math_font(fixture.engine(), chain, library::Span::detached());
    // A failed assertion leaves the test at once, so the golden file is never compared with
    // partial output.
    ASSERT_TRUE(font);
    math::MathLayoutState ctx(fixture.engine(), *font, library::LayoutRegion{Size{Abs::pt(300), Abs::pt(400)}, {false, false}});
    std::vector<ir::MathItem> body;
    // An empty text adds no glyph, and the line is then drawn over a group without items, as the
    // last case needs.
    if (!c.text.empty()) {
      auto glyph = std::make_unique<ir::GlyphRecord>();
      glyph->text = c.text;
      // The class is given by hand because the items skip the resolution step that would otherwise
      // choose it.
      glyph->math_class = utils::MathClass::Alphabetic;
      body.push_back(ir::make_component(chain, std::nullopt, library::Span::detached(), std::move(glyph)));
    }
    ir::MathItem line = ir::MathItem::line(ir::make_group(std::move(body), chain), c.position, chain,
                                           library::Span::detached());
    DiagResult<math::MathFragment> fragment = ctx.collect_single(line, chain);
    ASSERT_TRUE(fragment);
    char italic[64];
    // Read before the fragment is moved into a frame below; afterwards the value could no longer
    // be relied on.
    std::snprintf(italic, sizeof italic, "italic correction %.3fpt\n", fragment->italic_correction().to_pt());
    out += std::string("## ") + c.name + "\n" + italic + dump_frame(std::move(*fragment).to_frame());
  }
  expect_golden("math_lines.txt", out);
}

// ---- Inline math -------------------------------------------------------------------------

std::string dump_items(const DiagResult<std::vector<library::InlineItem>>& items) {
  // Failures become text as well, so an unexpected error shows up as a golden difference with its
  // message. Only the first diagnostic is printed.
  if (!items) return "error: " + items.error().front().message.str() + "\n";
  std::string out;
  for (const library::InlineItem& item : *items) {
    // An item is either a space or a frame. Spaces print their width and whether they are weak,
    // which makes the places where a run was closed visible in the dump.
    if (const auto* space = std::get_if<library::InlineSpace>(&item)) {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "space %.3fpt%s\n", space->amount.to_pt(), space->weak ? " weak" : "");
      out += buffer;
    } else {
      out += "frame " + dump_frame(std::get<Frame>(item));
    }
  }
  return out;
}

TEST(MathGolden, InlineEquations) {
  MathFixture fixture;
  // Directly as items, then inside paragraphs narrow enough to break.
  struct ItemCase {
    std::string name;
    Content content;
  };
  // Every equation here passes false for block. The cases cover where runs end: after an operator
  // or relation, but not inside delimiters, nor with a space at the very end.
  const std::vector<ItemCase> item_cases = {
      {"a + b = c closes a run after each operator", equation({txt("a"), sym("+"), txt("b"), sym("="), txt("c")}, false)},
      {"a colon before an equals breaks only after the equals",
       equation({txt("a"), sym(":"), sym("="), txt("b")}, false)},
      {"an operator before a closing delimiter keeps the run",
       equation({lr({sym("("), txt("a"), sym("+"), sym(")")})}, false)},
      {"an equation ending with a relation has no trailing space", equation({txt("a"), sym("=")}, false)},
      {"an empty equation is one empty frame", equation({}, false)},
      {"an inline equation with rows is one frame", equation({txt("a"), linebreak(), txt("b")}, false)},
  };
  std::string out;
  const StyleChain chain(fixture.shared());
  for (const ItemCase& c : item_cases) {
    // The rule's show-set styles, as realization would apply them.
    Styles eq_styles = EquationElem::show_set(c.content, chain);
    // Calling the inline layout directly bypasses realization, so the fixture's equation rule
    // never runs. Its font has to be added here, after the show-set styles, or the formula would
    // be set in Source Serif 4.
    tx::TextElem::set_font(eq_styles, MathFixture::font_list({"STIX Math"}));
    Locator locator(11);
    out += "## " + c.name + "\n" +
           dump_items(layout_equation_inline(c.content, fixture.engine(), locator, chain.chain(eq_styles),
                                             Size{Abs::pt(300), Abs::pt(400)}));
  }
  // These go through the fixture's full layout instead. At 60pt wide the sentence does not fit on
  // one line, so the break has to fall at one of the places the inline items offer.
  const std::vector<FormulaCase> paragraphs = {
      {"a paragraph breaks the formula after its relation",
       seq({txt("Since"), space(), equation({txt("a"), sym("+"), txt("b"), sym("="), txt("c"), sym("+"), txt("d")},
                                            false),
            space(), txt("holds.")}),
       60},
  };
  // Appended to the item dumps, so both views of inline math share one golden file.
  out += run_cases(fixture, paragraphs);
  expect_golden("math_inline.txt", numbered_locations(out));
}

TEST(MathWarnings, TextFontWarnsButLaysOut) {
  MathFixture fixture;
  RegionList regions(300, {400});
  const DiagResult<Fragment> result =
      fixture.layout(shown(equation({txt("x")}), math_font({"Source Serif 4"})), regions.regions);
  ASSERT_TRUE(result) << describe(result);
  // Scans all warnings and accepts the message anywhere among them, so additional warnings do not
  // fail the test. The fixture is new, so a match can only come from this layout.
  bool warned = false;
  for (const library::SourceDiagnostic& warning : fixture.sink().warnings()) {
    warned = warned || warning.message.str() == "current font is not designed for math";
  }
  EXPECT_TRUE(warned);
}

// Without fallback only the text's families serve; with it the math
// fallback families would.
TEST(MathErrors, NoFontIsAnError) {
  MathFixture fixture;
  RegionList regions(300, {400});
  // The family is in neither the book nor its aliases, so looking it up by name finds nothing.
  Styles without = math_font({"No Such Family"});
  tx::TextElem::set_fallback(without, false);
  const DiagResult<Fragment> result = fixture.layout(shown(equation({txt("x")}), std::move(without)), regions.regions);
  // Stops here if layout succeeded, since the next line reads the error, which only a failed
  // result holds.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().front().message.str(), "no font could be found");
}

}  // namespace math_inline_test
}  // namespace selvo::layout::testing
