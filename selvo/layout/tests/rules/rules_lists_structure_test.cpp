// The paged rules of lists and of structure elements (headings, raw
// blocks, quotes, alignment, columns and cells): small documents laid out
// through the flow with the paged rules in force, compared with golden
// dumps.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "selvo/library/elements/layout/columns_elem.hpp"
#include "selvo/library/elements/layout/grid_cell.hpp"
#include "selvo/library/elements/model/enum_elem.hpp"
#include "selvo/library/elements/model/enum_item.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/list_elem.hpp"
#include "selvo/library/elements/model/list_item.hpp"
#include "selvo/library/elements/model/quote_elem.hpp"
#include "selvo/library/elements/model/term_item.hpp"
#include "selvo/library/elements/model/terms_elem.hpp"
#include "selvo/library/elements/text/raw_elem.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/model/list_marker.hpp"
#include "selvo/library/model/numbering.hpp"
#include "selvo/library/text/lang.hpp"
#include "rules/rule_builders.hpp"
#include "support/paged_fixture.hpp"

namespace selvo::layout::testing {
namespace rules_lists_structure_test {

namespace md = library::model;
namespace tx = library::text;

// Wraps the bodies in order, one item per body. The vector is taken by value so that its contents
// can be moved into the items.
Content list_of(std::vector<Content> bodies) {
  md::ListElem list{};
  for (Content& body : bodies) list.children.push_back(Content::pack(md::ListItem{std::move(body)}));
  return Content::pack(std::move(list));
}

// A numbering that shows its numbers as the name of a marker 6pt wide.
DiagResult<Value> number_block(Engine&, const Context&, Args& args) {
  // Takes the positional numbers that are left; a value that is no integer ends the function here
  // with the error. A full enum passes the numbers of the enclosing items too, so numbers 1 and 1
  // give the name "n1.1." and a block 8pt high and 6pt wide.
  SELVO_TRY(auto numbers, args.all<std::int64_t>());
  std::string name = "n";
  for (std::int64_t number : numbers) name += std::to_string(number) + ".";
  return Value::from_content(blk(name + ":8:6"));
}

constinit const NativeFuncData kNumberBlock{.call = &number_block, .name = "number-block"};

// An auto `start` leaves the first number to the rule: two items count 1, 2, or 2, 1 when
// `reversed` is set. With `full` the numbering function is given the enclosing items' numbers as
// well, so an inner enum must be built with it for its markers to show them.
Content enum_of(std::vector<Content> bodies, Smart<std::uint64_t> start, bool reversed, bool full) {
  md::EnumElem list{};
  list.numbering = library::Numbering(Func(kNumberBlock));
  list.start = start;
  list.reversed = reversed;
  list.full = full;
  for (Content& body : bodies) list.children.push_back(Content::pack(md::EnumItem{{}, std::move(body)}));
  return Content::pack(std::move(list));
}

TEST(RulesGolden, Lists) {
  Paged paged;
  // Set in the shared styles, so these markers hold for the bullet lists of every case in this
  // test. Fixed blocks in place of glyphs make the marker's size known: 8pt high and 6pt wide.
  md::ListElem::set_marker(paged.shared(), library::ListMarker::of_contents({blk("m1:8:6"), blk("m2:8:6"),
                                                                        blk("m3:8:6")}));
  // Four levels for three markers, so the innermost list has to go past the end of the marker
  // list.
  const Content nested = list_of(
      {par("a:1:10"),
       seq({par("b:2:10"), list_of({seq({par("c:1:10"), list_of({par("d:1:10")})})})})});

  md::ListElem wide{};
  // `tight` decides which spacing goes between the items; turned off, it is that of paragraphs.
  wide.tight = false;
  wide.children = {Content::pack(md::ListItem{par("w:1:10")}), Content::pack(md::ListItem{par("x:1:10")})};

  Styles rtl;
  // Only the language is set. The right-to-left direction has to follow from Arabic, and with it
  // the side on which the marker is placed.
  text::TextElem::set_lang(rtl, *library::Lang::from_code("ar"));
  md::ListElem top{};
  // The body has two lines and is taller than the 8pt marker, so a marker at the top can be told
  // from one placed lower down.
  top.marker_align = Alignment::both(HAlignment::End, VAlignment::Top);
  top.children = {Content::pack(md::ListItem{par("t:2:10")})};

  md::TermsElem terms{};
  terms.children = {Content::pack(md::TermItem{text("t:1:10"), blk("d:10:40")})};

  // `wide`, `top` and `terms` are moved from while this list is built and must not be used after
  // it. In the last case the regions are 10pt and 40pt high: the 8pt marker would fit into the
  // first, but the 25pt body does not, so both must appear in the second.
  const std::vector<Case> cases = {
      {"nested bullet lists take the markers by depth", nested, 200},
      {"a wide list spaces its items by the paragraph spacing", Content::pack(std::move(wide)), 200},
      {"an enum starting at 3",
       enum_of({par("e:1:10"), par("f:1:10")}, Smart<std::uint64_t>(3), false, false), 200},
      {"a reversed enum counts down to 1",
       enum_of({par("e:1:10"), par("f:1:10")}, Smart<std::uint64_t>(), true, false), 200},
      {"a full enum shows the numbers of the enclosing items",
       enum_of({seq({par("e:1:10"), enum_of({par("g:1:10")}, Smart<std::uint64_t>(), false, true)})},
               Smart<std::uint64_t>(), false, true),
       200},
      {"in right-to-left text the marker sits at the right edge",
       list_of({par("r:1:10")}).styled_with_map(rtl), 200},
      {"a marker aligned to the top sits at the top of the body",
       Content::pack(std::move(top)), 200},
      {"a term list is a padded stack with a hanging indent", Content::pack(std::move(terms)), 200},
      {"an item too tall for the first region moves with its marker to the next",
       list_of({Flow::block("tall:25:40")}), 200, {10, 40}},
  };
  expect_golden("rules_lists.txt", run(paged, cases));
}

TEST(RulesGolden, Structure) {
  Paged paged;
  md::HeadingElem numbered{};
  // The pattern gives the number followed by a full stop, so the number takes up room in front of
  // the heading's text in the dump.
  numbered.numbering = std::optional<library::Numbering>(library::Numbering::pattern("1."));
  numbered.body = text("h:1:10");
  md::HeadingElem hanging{};
  // The indent is given in em, so its size in the dump depends on the text size in force for the
  // heading.
  hanging.hanging_indent = Smart<Length>(Length::from_em(Em(2)));
  hanging.body = text("g:1:10");

  tx::RawElem raw{};
  raw.block = true;
  raw.align = HAlignment::End;
  // The raw text is read by the same test line layouter as other text: two lines, each 10pt high.
  raw.text = library::RawContent(Str("r:2:10"));

  md::QuoteElem quote{};
  quote.block = true;
  quote.attribution = std::optional<library::Attribution>(library::Attribution(text("a:1:10")));
  quote.body = text("q:2:10");

  el::ColumnsElem columns{};
  columns.count = NonZeroU64{2};
  columns.body = seq({par("c:4:10")});

  el::GridCell cell{};
  cell.body = blk("cell:10:20");
  // The sides run left, top, right, bottom, so the 2pt belong to the top. The other sides are
  // empty optionals, which means not set and is different from zero.
  cell.inset = Smart<Sides<std::optional<Rel>>>(Sides<std::optional<Rel>>{{}, rel_pt(2), {}, {}});
  cell.align = Smart<Alignment>(Alignment(HAlignment::Right));

  // The two headings carry different locations, so they stay distinct elements. They are packed as
  // copies, which leaves the elements above usable.
  const std::vector<Case> cases = {
      {"a numbered heading", Content::pack(numbered).located(Location(11)), 200},
      {"a heading with a hanging indent of 2em", Content::pack(hanging).located(Location(12)), 200},
      {"a raw block aligned to the end", Content::pack(raw), 200},
      {"a block quote with an attribution", Content::pack(quote), 200},
      {"align right", aligned(Alignment(HAlignment::Right), blk("r:10:50")), 200},
      {"two columns", Content::pack(columns), 200},
      {"a cell with a top inset of 2pt, aligned right", Content::pack(cell), 200},
  };
  expect_golden("rules_structure.txt", run(paged, cases));
}

}  // namespace rules_lists_structure_test
}  // namespace selvo::layout::testing
