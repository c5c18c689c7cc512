// A formula laid out by math layout on the embedded formula font reaches the
// PDF: its glyph runs (variants and assembled parts), rules, bars, rotated
// cancel lines and augmentation lines export, the file passes qpdf's check,
// and its text comes back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "selvo/layout/flow.hpp"
#include "selvo/layout/rules.hpp"
#include "selvo/library/elements/foundations/symbol_elem.hpp"
#include "selvo/library/elements/math/cancel_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/math/frac_elem.hpp"
#include "selvo/library/elements/math/mat_elem.hpp"
#include "selvo/library/elements/math/root_elem.hpp"
#include "selvo/library/elements/math/lr_elem.hpp"
#include "selvo/library/elements/math/stretch_elem.hpp"
#include "selvo/library/elements/text/linebreak_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/file_error.hpp"
#include "selvo/library/foundations/datetime.hpp"
#include "selvo/library/foundations/duration.hpp"
#include "selvo/library/foundations/realization.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/library/text/font_book.hpp"
#include "selvo/realize/realize.hpp"
#include "selvo/syntax/source.hpp"
#include "support/export.hpp"
#include "support/samples.hpp"

namespace selvo::pdf {
namespace math_export_test {

using library::Abs;
using library::Arenas;
using library::Bytes;
using library::Content;
using library::Datetime;
using library::DiagResult;
using library::Duration;
using library::EmptyIntrospector;
using library::Engine;
using library::FileError;
using library::FileId;
using library::FileResult;
using library::Font;
using library::FontBook;
using library::FontFamily;
using library::FontList;
using library::Introspector;
using library::Fragment;
using library::Frame;
using library::Locator;
using library::NativeRuleMap;
using library::Pair;
using library::Point;
using library::Ratio;
using library::RealizeMode;
using library::Recipe;
using library::Regions;
using library::Rel;
using library::Route;
using library::RoutineTable;
using library::Selector;
using library::Sink;
using library::Size;
using library::SplitLocator;
using library::Str;
using library::Style;
using library::StyleChain;
using library::StyleEntry;
using library::Styles;
using library::TracedSpan;
using library::Tracked;
using library::TrackedMut;
using library::World;
namespace math = library::math;
namespace text = library::text;
namespace foundations = library::foundations;

// A world of the formula font and a text font, nothing else.
class FormulaWorld final : public World {
 public:
  // Loads the fonts and enters them in the book in one loop, so a font's position in the book
  // equals its index in the list. Layout picks a font in the book and asks for it by that index; a
  // different order would hand out the wrong font.
  FormulaWorld() {
    FontBook book;
    for (const char* file : {"STIXMath-Regular.otf", "SourceSerif4-Regular.ttf"}) {
      fonts_.push_back(testing::embedded_font(file));
      book.push(fonts_.back().info());
    }
    book_ = std::make_shared<const utils::LazyHash<FontBook>>(std::move(book));
  }
  // No library is provided, so code that runs on this world must not depend on one.
  std::shared_ptr<const utils::LazyHash<library::Library>> library() const override { return nullptr; }
  std::shared_ptr<const utils::LazyHash<FontBook>> font_book() const override { return book_; }
  FileId main_file() const override { return *FileId::from_raw(1); }
  // Sources and files are refused with an error value instead of a crash, so an unexpected request
  // shows up as a failed layout.
  FileResult<syntax::Source> source(FileId) const override { return utils::unexpected(missing()); }
  FileResult<Bytes> file(FileId) const override { return utils::unexpected(missing()); }
  std::optional<Font> font(std::uint64_t index) const override {
    // An index past the end gives no font instead of reading outside the list.
    if (index >= fonts_.size()) return std::nullopt;
    return fonts_[index];
  }
  std::optional<Datetime> today(std::optional<Duration>) const override { return std::nullopt; }

 private:
  static FileError missing() { return FileError::NotFound{"none"}; }
  std::shared_ptr<const utils::LazyHash<FontBook>> book_;
  std::vector<Font> fonts_;
};

// Has the signature the routine table expects and adds the one argument it lacks, the rules. A
// plain function pointer cannot carry state, so the rules are a static local, built on the first
// call and shared by later ones.
DiagResult<std::vector<Pair>> realize_paged(RealizeMode mode, Engine& engine, SplitLocator& locator, Arenas& arenas,
                                            const Content& content, StyleChain styles) {
  static const NativeRuleMap kRules = layout::rules::library_rules();
  return realize::realize(mode, engine, locator, arenas, content, styles, kRules);
}

Content sym(std::string_view s) { return Content::pack(foundations::SymbolElem{Str(s)}); }
Content txt(std::string_view s) { return Content::pack(text::TextElem{Str(s)}); }

TEST(MathExport, FormulaPassesTheCheckAndKeepsItsText) {
  FormulaWorld world;
  // Only realization and frame layout are filled in; the other entries keep their defaults, so the
  // formula must be laid out with these two.
  RoutineTable routines{};
  routines.realize = &realize_paged;
  routines.layout_frame = &layout::layout_frame;
  EmptyIntrospector introspector;
  TracedSpan traced;
  Sink sink;
  // The engine gets a pointer to the table and wrappers around the locals above, so those are
  // declared first and live longer.
  Engine engine{&routines,           Tracked<World>(world), Tracked<Introspector>(introspector),
                Tracked<TracedSpan>(traced), TrackedMut<Sink>(sink), Route()};

  // x = (a ⟶ b) with a parenthesis assembled from parts on the next row.
  math::StretchElem tall{};
  tall.body = sym("(");
  // A ratio of 8 asks for 800 %, against 300 % for the arrow below.
  tall.size = Rel::from_ratio(Ratio(8.0));
  math::StretchElem arrow{};
  arrow.body = sym("→");
  arrow.size = Rel::from_ratio(Ratio(3.0));
  // A last row of constructs drawn with shapes: a fraction rule, a radical
  // bar, crossed cancel lines (rotated groups) and augmentation lines.
  math::FracElem fraction{};
  fraction.num = txt("c");
  fraction.denom = txt("d");
  math::RootElem root{};
  // The index is optional; setting it adds a small third part to the root beside the bar and the
  // radicand.
  root.index = std::optional<Content>(txt("3"));
  root.radicand = txt("e");
  math::CancelElem cancel{};
  cancel.body = txt("g");
  cancel.cross = true;
  math::MatElem matrix{};
  // Two rows of two cells, so one line at offset 1 in each direction has cells on both sides.
  matrix.rows = {{txt("h"), txt("k")}, {txt("m"), txt("n")}};
  library::Augment augment;
  augment.vline = library::AugmentOffsets(1);
  augment.hline = library::AugmentOffsets(1);
  matrix.augment = std::optional<library::Augment>(augment);
  math::EquationElem eq{};
  eq.block = true;
  // The two line breaks split the formula into three rows. Elements are moved in, so the locals
  // above are spent after this statement.
  eq.body = Content::sequence({txt("x"), sym("="), sym("("), txt("a"), Content::pack(std::move(arrow)), txt("b"),
                               sym(")"), Content::pack(text::LinebreakElem{}), Content::pack(std::move(tall)),
                               Content::pack(text::LinebreakElem{}), Content::pack(std::move(fraction)),
                               Content::pack(std::move(root)), Content::pack(std::move(cancel)),
                               Content::pack(std::move(matrix))});
  Styles styles;
  text::TextElem::set_font(styles, FontList{{FontFamily::with_coverage("Source Serif 4", std::nullopt)}});
  Styles math_font;
  text::TextElem::set_font(math_font, FontList{{FontFamily::with_coverage("STIX Math", std::nullopt)}});
  // Two fonts are in play: the text font is set for everything, while a rule selecting equations
  // applies the formula font inside them. The family names must be those in the fonts' own data,
  // since the lookup goes through the book.
  styles.push(StyleEntry(Style(Recipe{library::Span::detached(), Selector::elem(math::EquationElem::elem()),
                                      std::move(math_font), false})));

  const Size size{Abs::pt(420), Abs::pt(595)};
  Locator locator(3);
  // The region is smaller than the page: placed at (60, 60) it reaches 360 of 420 pt across and
  // 560 of 595 pt down, so the formula stays on the sheet.
  const DiagResult<Fragment> laid = layout::layout_fragment(
      engine, Content::pack(std::move(eq)), locator, StyleChain(styles),
      Regions::one(Size{Abs::pt(300), Abs::pt(500)}, {true, false}));
  ASSERT_TRUE(laid);
  // One frame means the formula did not break over regions, and taking the first frame below loses
  // nothing.
  ASSERT_EQ(laid->size(), 1u);

  layout::PagedDocument document;
  layout::Page page{Frame::hard(size), {}, std::nullopt, 1, std::nullopt};
  page.frame.push_frame(Point{Abs::pt(60), Abs::pt(60)}, laid->frames().front());
  document.pages.push_back(std::move(page));
  const std::vector<std::uint8_t> bytes = testing::export_ok(document, testing::untagged());
  const std::string text = testing::pdftotext(bytes);
  // Each piece is looked up by itself, because the order in which text from fractions, roots and
  // matrix cells is extracted is not fixed. The letters come from different constructs, so a
  // missing one points at the part that lost its text.
  for (const char* piece : {"x", "=", "a", "b", "c", "d", "e", "g", "h", "n"}) EXPECT_NE(text.find(piece), std::string::npos) << piece << ": " << text;
}

}  // namespace math_export_test
}  // namespace selvo::pdf
