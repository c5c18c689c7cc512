// Equations laid out on the formula font through the paged rules and the
// real paragraph layout: golden dumps of block and inline formulas (rows,
// alignment points, numbers, stretched delimiters, shaping edge cases,
// under- and overlines), and the paragraph items of inline math.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "math/context.hpp"
#include "selvo/layout/dump.hpp"
#include "selvo/layout/math.hpp"
#include "selvo/library/elements/foundations/symbol_elem.hpp"
#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/elements/math/align_point_elem.hpp"
#include "selvo/library/elements/math/attach_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/math/frac_elem.hpp"
#include "selvo/library/elements/math/lr_elem.hpp"
#include "selvo/library/elements/math/stretch_elem.hpp"
#include "selvo/library/elements/text/linebreak_elem.hpp"
#include "selvo/library/elements/text/space_elem.hpp"
#include "selvo/library/elements/visualize/rect_elem.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/model/numbering.hpp"
#include "selvo/library/text/font_book.hpp"
#include "support/golden.hpp"
#include "support/paged_fixture.hpp"

namespace selvo::layout::testing {
namespace math_test {

using library::Alignment;
using library::Bytes;
using library::Font;
using library::FontBook;
using library::HAlignment;
using library::VAlignment;
using library::Smart;
using library::math::EquationElem;
namespace lm = library::math;
namespace tx = library::text;

// ---- The world: the formula font and a text font -----------------------------------------

std::optional<Font> load_font(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return Font::make(Bytes(std::move(data)), 0);
}

class MathFixture {
 public:
  MathFixture() {
    t_.routines.realize = &realize_paged;
    t_.routines.layout_frame = &layout_frame;
    FontBook book;
    for (const char* path : {PILVAR_FONT_STIXMATH_REGULAR_OTF, PILVAR_FONT_SOURCESERIF4_REGULAR_TTF}) {
      std::optional<Font> font = load_font(path);
      if (!font) continue;
      book.push(font->info());
      t_.world.add_font(*font);
    }
    t_.world.set_font_book(std::make_shared<const utils::LazyHash<FontBook>>(std::move(book)));
    tx::TextElem::set_size(shared_, library::TextSize{Length::from_abs(Abs::pt(10))});
    tx::TextElem::set_font(shared_, font_list({"Source Serif 4"}));
    // Equations use the formula font, as a document's show-set rule would.
    Styles math_font;
    tx::TextElem::set_font(math_font, font_list({"STIX Math"}));
    shared_.push(library::StyleEntry(library::Style(library::Recipe{
        library::Span::detached(), library::Selector::elem(EquationElem::elem()), std::move(math_font), false})));
  }

  static library::FontList font_list(std::initializer_list<std::string_view> names) {
    library::FontList list;
    for (std::string_view name : names) list.families.push_back(library::FontFamily::with_coverage(name, std::nullopt));
    return list;
  }

  Engine& engine() { return t_.engine; }
  library::Sink& sink() { return t_.sink; }
  Styles& shared() { return shared_; }

  DiagResult<Fragment> layout(const Content& content, Regions regions) {
    Locator locator(7);
    return layout_fragment(t_.engine, content, locator, StyleChain(shared_), regions);
  }

 private:
  library::testing::TestEngine t_;
  Styles shared_;
};

// ---- Formula builders --------------------------------------------------------------------

Content sym(std::string_view s) { return Content::pack(library::foundations::SymbolElem{Str(s)}); }
Content txt(std::string_view s) { return Content::pack(tx::TextElem{Str(s)}); }
Content space() { return Content::pack(tx::SpaceElem{}); }
Content align_point() { return Content::pack(lm::AlignPointElem{}); }
Content linebreak() { return Content::pack(tx::LinebreakElem{}); }

Content equation(std::vector<Content> body, bool block = true) {
  EquationElem eq{};
  eq.block = block;
  eq.body = seq(std::move(body));
  return Content::pack(std::move(eq));
}

Content numbered(std::vector<Content> body, std::optional<Alignment> align = std::nullopt) {
  EquationElem eq{};
  eq.block = true;
  eq.numbering = std::optional<library::Numbering>(library::Numbering::pattern("(1)"));
  if (align) eq.number_align = *align;
  eq.body = seq(std::move(body));
  return Content::pack(std::move(eq));
}

Content lr(std::vector<Content> body) {
  lm::LrElem elem{};
  elem.body = seq(std::move(body));
  return Content::pack(std::move(elem));
}

Content stretched(std::string_view delimiter, double percent) {
  lm::StretchElem elem{};
  elem.body = sym(delimiter);
  elem.size = Rel::from_ratio(library::Ratio(percent / 100.0));
  return Content::pack(std::move(elem));
}

Content frac(Content num, Content denom) {
  lm::FracElem elem{};
  elem.num = std::move(num);
  elem.denom = std::move(denom);
  return Content::pack(std::move(elem));
}

Content with_limits(Content base, Content bottom, Content top) {
  lm::AttachElem elem{};
  elem.base = std::move(base);
  elem.b = std::optional<Content>(std::move(bottom));
  elem.t = std::optional<Content>(std::move(top));
  return Content::pack(std::move(elem));
}

Content styled(Content content, Styles styles) { return std::move(content).styled_with_map(std::move(styles)); }

// The content under a show-set rule on equations, which wins over the
// equation's own show-set styles as a document's would.
Content shown(Content content, Styles set) {
  Styles rule;
  rule.push(library::StyleEntry(library::Style(
      library::Recipe{library::Span::detached(), library::Selector::elem(EquationElem::elem()), std::move(set), false})));
  return styled(std::move(content), std::move(rule));
}

Styles math_font(std::initializer_list<std::string_view> families) {
  Styles s;
  tx::TextElem::set_font(s, MathFixture::font_list(families));
  return s;
}

Styles left_aligned() {
  Styles s;
  library::layout::AlignElem::set_alignment(s, Alignment(HAlignment::Left));
  return s;
}

Styles breakable() {
  Styles s;
  library::layout::BlockElem::set_breakable(s, true);
  return s;
}

// A box 6pt wide and `height` tall, as content math knows nothing of.
Content tall_rect(double height) {
  library::visualize::RectElem rect{};
  rect.width = Smart<Rel>(rel_pt(6));
  rect.height = library::Sizing(rel_pt(height));
  return Content::pack(std::move(rect));
}

Styles no_fallback() {
  Styles styles;
  tx::TextElem::set_fallback(styles, false);
  return styles;
}

struct FormulaCase {
  std::string name;
  Content content;
  double width = 300;
  std::vector<double> heights = {400};
};

std::string run_cases(MathFixture& fixture, const std::vector<FormulaCase>& cases) {
  std::string out;
  for (const FormulaCase& c : cases) {
    RegionList regions(c.width, c.heights);
    const std::size_t before = fixture.sink().warnings().size();
    out += "## " + c.name + "\n" + describe(fixture.layout(c.content, regions.regions));
    const library::DiagList& warnings = fixture.sink().warnings();
    for (std::size_t i = before; i < warnings.size(); ++i) out += "warning: " + warnings[i].message.str() + "\n";
  }
  return numbered_locations(out);
}

// ---- Golden formulas ---------------------------------------------------------------------

TEST(MathGolden, Formulas) {
  MathFixture fixture;
  const std::vector<FormulaCase> cases = {
      {"letters, a binary operator and a relation", equation({txt("x"), sym("+"), txt("y"), sym("="), txt("z")})},
      {"a number keeps its digits in one text-like box", equation({txt("3.14"), sym("+"), txt("2")})},
      {"a large operator in display size is centred on the axis", equation({sym("∑"), txt("x")})},
      {"a sum with limits (attachments still lie outside math layout)",
       equation({with_limits(sym("∑"), seq({txt("i"), sym("="), txt("1")}), txt("n")), txt("i")})},
      {"a fraction waits for its layout", equation({frac(txt("a"), txt("b"))})},
      {"parentheses grow around tall content, centred on the axis",
       equation({lr({sym("("), tall_rect(30), sym(")")}), sym("="), txt("c")})},
      {"a bar in the middle grows with its group",
       equation({lr({sym("{"), txt("x"), sym("|"), tall_rect(20), sym("}")})})},
      {"three aligned rows line up at their relations",
       equation({txt("x"), align_point(), sym("="), txt("y"), linebreak(), txt("xxx"), align_point(), sym("="),
                 txt("z"), linebreak(), txt("w")})},
      {"rows without alignment points are centred", equation({txt("a"), linebreak(), txt("bbbb")})},
      {"a numbered equation has its number at the end, on the baseline", numbered({txt("x"), sym("="), txt("1")})},
      {"a number on the left of a left-aligned equation shifts the body",
       shown(numbered({txt("x")}, Alignment::both(HAlignment::Left, VAlignment::Horizon)), left_aligned())},
      {"a number on the right of a left-aligned equation leaves the body", shown(numbered({txt("x")}), left_aligned())},
      {"a number at the top of two rows stays with the first row",
       numbered({txt("a"), linebreak(), txt("b")}, Alignment::both(HAlignment::End, VAlignment::Top))},
      {"a number at the bottom of two rows stays with the last row",
       numbered({txt("a"), linebreak(), txt("b")}, Alignment::both(HAlignment::End, VAlignment::Bottom))},
      {"a centred number on two rows meets the frame's middle",
       numbered({txt("a"), linebreak(), txt("b")}, Alignment(VAlignment::Horizon))},
      {"an empty numbered equation still carries its number", numbered({})},
      {"right-to-left text puts the default number on the left", styled(numbered({txt("x")}), [] {
         Styles s;
         tx::TextElem::set_lang(s, *library::Lang::from_code("ar"));
         return s;
       }())},
      {"a breakable equation splits its rows over regions",
       shown(equation({txt("a"), linebreak(), txt("b"), linebreak(), txt("c")}), breakable()), 300, {12, 12, 12}},
      {"a numbered split equation numbers every region",
       shown(numbered({txt("a"), linebreak(), txt("b")}), breakable()), 300, {12, 12}},
      {"an unbreakable equation taller than its region overflows it",
       equation({txt("a"), linebreak(), txt("b"), linebreak(), txt("c")}), 300, {12}},
      {"a dotless i takes the font's dotless form", equation({txt("ı"), sym("+"), txt("ȷ")})},
      {"a text run in math stays one frame", equation({txt("if and only if")})},
  };
  expect_golden("math_formulas.txt", run_cases(fixture, cases));
}

TEST(MathGolden, StretchedGlyphs) {
  MathFixture fixture;
  // The font's variants serve the smaller sizes, an assembly of parts the
  // larger ones; a brace and an arrow grow the same way horizontally too.
  const std::vector<FormulaCase> cases = {
      {"a parenthesis at its own size", equation({stretched("(", 100)})},
      {"a parenthesis at twice its size takes a variant", equation({stretched("(", 200)})},
      {"a parenthesis at ten times its size is assembled", equation({stretched("(", 1000)})},
      {"a brace at six times its size is assembled with a middle piece", equation({stretched("{", 600)})},
      {"an arrow at four times its width", equation({stretched("→", 400)})},
  };
  expect_golden("math_stretch.txt", run_cases(fixture, cases));
}

TEST(MathGolden, ShapingEdgeCases) {
  MathFixture fixture;
  const std::vector<FormulaCase> cases = {
      {"a character no font has becomes a notdef glyph of the formula font",
       styled(equation({txt("日")}), no_fallback())},
      // The text font first, for the letters; the formula font for the
      // integral it does not have.
      {"a character the first family lacks comes from the second",
       shown(equation({txt("a"), sym("∫")}), math_font({"Source Serif 4", "STIX Math"}))},
  };
  expect_golden("math_shaping.txt", run_cases(fixture, cases));
}

// ---- Under- and overlines, on items made directly ------------------------------------------

TEST(MathGolden, UnderAndOverlines) {
  // Resolution does not make line items yet; these are built as it will.
  namespace ir = library::math::ir;
  MathFixture fixture;
  Styles plain = math_font({"STIX Math"});
  Styles stroked = math_font({"STIX Math"});
  tx::TextElem::set_stroke(stroked, library::Stroke<Length>::with_thickness(Length::from_abs(Abs::pt(0.5))));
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
    const StyleChain chain = outer.chain(*c.styles);
    const DiagResult<library::FontInstance> font = math::select_math_font(fixture.engine(), chain, library::Span::detached());
    ASSERT_TRUE(font);
    math::MathLayoutState ctx(fixture.engine(), *font, library::LayoutRegion{Size{Abs::pt(300), Abs::pt(400)}, {false, false}});
    std::vector<ir::MathItem> body;
    if (!c.text.empty()) {
      auto glyph = std::make_unique<ir::GlyphRecord>();
      glyph->text = c.text;
      glyph->math_class = utils::MathClass::Alphabetic;
      body.push_back(ir::make_component(chain, std::nullopt, library::Span::detached(), std::move(glyph)));
    }
    ir::MathItem line = ir::MathItem::line(ir::make_group(std::move(body), chain), c.position, chain,
                                           library::Span::detached());
    DiagResult<math::MathFragment> fragment = ctx.collect_single(line, chain);
    ASSERT_TRUE(fragment);
    char italic[64];
    std::snprintf(italic, sizeof italic, "italic correction %.3fpt\n", fragment->italic_correction().to_pt());
    out += std::string("## ") + c.name + "\n" + italic + dump_frame(std::move(*fragment).to_frame());
  }
  expect_golden("math_lines.txt", out);
}

// ---- Inline math -------------------------------------------------------------------------

std::string dump_items(const DiagResult<std::vector<library::InlineItem>>& items) {
  if (!items) return "error: " + items.error().front().message.str() + "\n";
  std::string out;
  for (const library::InlineItem& item : *items) {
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
  const std::vector<ItemCase> item_cases = {
      {"a + b = c closes a run after each operator", equation({txt("a"), sym("+"), txt("b"), sym("="), txt("c")}, false)},
      {"a colon before an equals breaks only after the equals",
       equation({txt("a"), sym(":"), sym("="), txt("b")}, false)},
      {"an operator before a closing delimiter keeps the run",
       equation({lr({sym("("), txt("a"), sym("+"), sym(")")})}, false)},
      {"an equation ending with a relation has no trailing space", equation({txt("a"), sym("=")}, false)},
      {"an empty equation is one empty frame", equation({}, false)},
  };
  std::string out;
  const StyleChain chain(fixture.shared());
  for (const ItemCase& c : item_cases) {
    // The rule's show-set styles, as realization would apply them.
    Styles eq_styles = EquationElem::show_set(c.content, chain);
    tx::TextElem::set_font(eq_styles, MathFixture::font_list({"STIX Math"}));
    Locator locator(11);
    out += "## " + c.name + "\n" +
           dump_items(layout_equation_inline(c.content, fixture.engine(), locator, chain.chain(eq_styles),
                                             Size{Abs::pt(300), Abs::pt(400)}));
  }
  const std::vector<FormulaCase> paragraphs = {
      {"a paragraph breaks the formula after its relation",
       seq({txt("Since"), space(), equation({txt("a"), sym("+"), txt("b"), sym("="), txt("c"), sym("+"), txt("d")},
                                            false),
            space(), txt("holds.")}),
       60},
  };
  out += run_cases(fixture, paragraphs);
  expect_golden("math_inline.txt", numbered_locations(out));
}

TEST(MathWarnings, TextFontWarnsButLaysOut) {
  MathFixture fixture;
  RegionList regions(300, {400});
  const DiagResult<Fragment> result =
      fixture.layout(shown(equation({txt("x")}), math_font({"Source Serif 4"})), regions.regions);
  ASSERT_TRUE(result) << describe(result);
  bool warned = false;
  for (const library::SourceDiagnostic& warning : fixture.sink().warnings()) {
    warned = warned || warning.message.str() == "current font is not designed for math";
  }
  EXPECT_TRUE(warned);
}

TEST(MathErrors, NoFontIsAnError) {
  MathFixture fixture;
  RegionList regions(300, {400});
  const DiagResult<Fragment> result =
      fixture.layout(shown(equation({txt("x")}), math_font({"No Such Family"})), regions.regions);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().front().message.str(), "no font could be found");
}

}  // namespace math_test
}  // namespace selvo::layout::testing
