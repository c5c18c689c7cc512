/*
 * Builds a small, fixed layout world and turns short formula descriptions into printable text, so
 * tests can compare whole layouts as strings. The fixture loads two fonts, sets document-wide
 * styles and exposes a layout call; the free builders produce content and style maps to feed it. A
 * case pairs such content with region sizes, and the runner lays out each case on one fixture,
 * dumps the result and adds the warnings it caused. Because the sink belongs to the fixture,
 * warnings pile up across cases and have to be told apart by their position.
 */
#pragma once
// The world of the math tests (the formula font and a text font), an
// engine with the paged rules and the real paragraph layout, and builders
// of formulas as a document would write them.

#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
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

namespace selvo::layout::testing::math_fixture {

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

inline std::optional<Font> load_font(const char* path) {
  // An ifstream that cannot open its path does not throw. The vector then comes out empty, and
  // Font::make gets to judge the empty data.
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return Font::make(Bytes(std::move(data)), 0);
}

// Owns the engine and the base styles that each layout starts from. Styles changed through
// shared() apply to later layouts of the same fixture, so a test that needs a different base
// should use its own fixture.
class MathFixture {
 public:
  MathFixture() {
    // Both hooks are set before anything is laid out, so nested content is realized with the paged
    // rules and framed by the real layouter.
    t_.routines.realize = &realize_paged;
    t_.routines.layout_frame = &layout_frame;
    FontBook book;
    for (const char* path : {PILVAR_FONT_STIXMATH_REGULAR_OTF, PILVAR_FONT_SOURCESERIF4_REGULAR_TTF}) {
      std::optional<Font> font = load_font(path);
      // A font that does not load is skipped before either the book or the world sees it, so the
      // two keep listing the same fonts in the same order.
      if (!font) continue;
      book.push(font->info());
      t_.world.add_font(*font);
    }
    // As in the embedded book, the default math family names the formula font.
    book.add_alias("New Computer Modern Math", "STIX Math");
    // The book becomes const behind the shared pointer here, so fonts and aliases must all be
    // added above this line.
    t_.world.set_font_book(std::make_shared<const utils::LazyHash<FontBook>>(std::move(book)));
    tx::TextElem::set_size(shared_, library::TextSize{Length::from_abs(Abs::pt(10))});
    tx::TextElem::set_font(shared_, font_list({"Source Serif 4"}));
    // Equations use the formula font, as a document's show-set rule would.
    Styles math_font;
    // These styles go only into the recipe below. Text outside an equation keeps Source Serif 4,
    // while text inside one gets the formula font.
    tx::TextElem::set_font(math_font, font_list({"STIX Math"}));
    shared_.push(library::StyleEntry(library::Style(library::Recipe{
        library::Span::detached(), library::Selector::elem(EquationElem::elem()), std::move(math_font), false})));
  }

  // Static, so that math_font can build lists without a fixture. The order of the names is kept,
  // and it matters: earlier families are tried first.
  static library::FontList font_list(std::initializer_list<std::string_view> names) {
    library::FontList list;
    for (std::string_view name : names) list.families.push_back(library::FontFamily::with_coverage(name, std::nullopt));
    return list;
  }

  Engine& engine() { return t_.engine; }
  library::Sink& sink() { return t_.sink; }
  Styles& shared() { return shared_; }

  DiagResult<Fragment> layout(const Content& content, Regions regions) {
    // A new locator with a constant seed for each call makes a layout's locations independent of
    // how many layouts ran before it.
    Locator locator(7);
    return layout_fragment(t_.engine, content, locator, StyleChain(shared_), regions);
  }

 private:
  library::testing::TestEngine t_;
  Styles shared_;
};

// ---- Formula builders --------------------------------------------------------------------

inline Content sym(std::string_view s) { return Content::pack(library::foundations::SymbolElem{Str(s)}); }
inline Content txt(std::string_view s) { return Content::pack(tx::TextElem{Str(s)}); }
inline Content space() { return Content::pack(tx::SpaceElem{}); }
inline Content align_point() { return Content::pack(lm::AlignPointElem{}); }
inline Content linebreak() { return Content::pack(tx::LinebreakElem{}); }

// Block is the default because most formulas are tested on their own; inline tests pass false.
inline Content equation(std::vector<Content> body, bool block = true) {
  EquationElem eq{};
  eq.block = block;
  eq.body = seq(std::move(body));
  return Content::pack(std::move(eq));
}

inline Content numbered(std::vector<Content> body, std::optional<Alignment> align = std::nullopt) {
  EquationElem eq{};
  eq.block = true;
  eq.numbering = std::optional<library::Numbering>(library::Numbering::pattern("(1)"));
  // Without an alignment the field is left untouched, so the element's own default, or a style,
  // decides where the number goes.
  if (align) eq.number_align = library::EquationNumberAlign(*align);
  eq.body = seq(std::move(body));
  return Content::pack(std::move(eq));
}

// The delimiters are ordinary items of the body, so the caller writes them as its first and last
// symbols.
inline Content lr(std::vector<Content> body) {
  lm::LrElem elem{};
  elem.body = seq(std::move(body));
  return Content::pack(std::move(elem));
}

// The percentage is relative to the delimiter's own size: 200 becomes Ratio(2.0), 1000 becomes
// Ratio(10.0).
inline Content stretched(std::string_view delimiter, double percent) {
  lm::StretchElem elem{};
  elem.body = sym(delimiter);
  elem.size = Rel::from_ratio(library::Ratio(percent / 100.0));
  return Content::pack(std::move(elem));
}

inline Content frac(Content num, Content denom) {
  lm::FracElem elem{};
  elem.num = std::move(num);
  elem.denom = std::move(denom);
  return Content::pack(std::move(elem));
}

// Takes the bottom before the top. It only fills the two attachment slots; whether they land above
// and below or beside the base is left to the layout.
inline Content with_limits(Content base, Content bottom, Content top) {
  lm::AttachElem elem{};
  elem.base = std::move(base);
  elem.b = std::optional<Content>(std::move(bottom));
  elem.t = std::optional<Content>(std::move(top));
  return Content::pack(std::move(elem));
}

inline Content styled(Content content, Styles styles) { return std::move(content).styled_with_map(std::move(styles)); }

// The content under a show-set rule on equations, which wins over the
// equation's own show-set styles as a document's would.
inline Content shown(Content content, Styles set) {
  // The given styles sit inside a recipe that selects equations, so they reach the equation itself
  // and not its surroundings. Use styled instead when the surroundings should see them too.
  Styles rule;
  rule.push(library::StyleEntry(library::Style(
      library::Recipe{library::Span::detached(), library::Selector::elem(EquationElem::elem()), std::move(set), false})));
  return styled(std::move(content), std::move(rule));
}

// A bare style map with no selector: passed to shown it acts on equations, chained directly it
// acts on everything below it.
inline Styles math_font(std::initializer_list<std::string_view> families) {
  Styles s;
  tx::TextElem::set_font(s, MathFixture::font_list(families));
  return s;
}

inline Styles left_aligned() {
  Styles s;
  library::layout::AlignElem::set_alignment(s, Alignment(HAlignment::Left));
  return s;
}

inline Styles breakable() {
  Styles s;
  library::layout::BlockElem::set_breakable(s, true);
  return s;
}

// A box 6pt wide and `height` tall, as content math knows nothing of.
inline Content tall_rect(double height) {
  library::visualize::RectElem rect{};
  rect.width = Smart<Rel>(rel_pt(6));
  rect.height = library::Sizing(rel_pt(height));
  return Content::pack(std::move(rect));
}

inline Styles no_fallback() {
  Styles styles;
  tx::TextElem::set_fallback(styles, false);
  return styles;
}

// Each entry in heights is one region, so {12, 12} offers two regions of 12pt. Cases are written
// as aggregates, so the order of the fields matters and the last two may be left out.
struct FormulaCase {
  std::string name;
  Content content;
  double width = 300;
  std::vector<double> heights = {400};
};

inline std::string run_cases(MathFixture& fixture, const std::vector<FormulaCase>& cases) {
  std::string out;
  for (const FormulaCase& c : cases) {
    RegionList regions(c.width, c.heights);
    // The sink still holds the warnings of earlier cases. If it has 2 now and 3 after the layout,
    // only the one at index 2 is printed under this case.
    const std::size_t before = fixture.sink().warnings().size();
    out += "## " + c.name + "\n" + describe(fixture.layout(c.content, regions.regions));
    const library::DiagList& warnings = fixture.sink().warnings();
    for (std::size_t i = before; i < warnings.size(); ++i) out += "warning: " + warnings[i].message.str() + "\n";
  }
  // Runs once over the joined text rather than per case, so locations are treated alike across the
  // whole dump.
  return numbered_locations(out);
}

}  // namespace selvo::layout::testing::math_fixture
