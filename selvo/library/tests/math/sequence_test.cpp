// Sequence processing, class spacing and rows, on items made directly.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/math/ir/resolve.hpp"

namespace selvo::library::math::ir {
namespace sequence_test {

using enum MathClass;
// Drives spacing, sequence processing, column splitting and the builders with items assembled by
// hand, so no equation has to be parsed first. Small helpers make glyphs, weak spacings and fenced
// groups, and the tests pass them to space_between, process, split_columns or build_multiline.
// Results are read in two ways: from the props of an item, where a single space matters, or as
// dump text, where the whole sequence does. Spaces are numbers stored on the neighbouring items,
// while a typed space is an item of its own that may be kept or dropped.
constexpr MathSize T = MathSize::Text;
constexpr MathSize S = MathSize::Script;

// The class goes to two places. The record holds the glyph's own class, with Normal standing in
// for none, and props hold the class that spacing reads and processing may change. The dumps print
// the first as own= when it is not Normal, so a reclassified glyph shows both values.
MathItem glyph(std::optional<MathClass> cls, MathSize size = T, std::string text = "x") {
  auto record = std::make_unique<GlyphRecord>();
  record->text = std::move(text);
  record->math_class = cls.value_or(Normal);
  MathProperties props;
  props.size = size;
  props.math_class = cls;
  return Component(props, StyleChain(), std::move(record));
}

// Sets the flag that lets space_between keep a typed space next to this item; the class alone does
// not do that for a letter.
MathItem spaced(std::optional<MathClass> cls) {
  MathItem item = glyph(cls);
  item.component()->props.spaced = true;
  return item;
}

// The last field is what makes the spacing weak, so that it can merge with a neighbour or vanish
// at the end. The absolute part is zero, which leaves the em amount to decide which of two is
// larger: weak_h(2) prints as 0pt+2em weak.
MathItem weak_h(double em) { return SpacingItem{Abs::zero(), Em(em), Abs::pt(10), true}; }

// Builds a delimited group with an empty body. A missing delimiter is passed as an empty optional,
// and that absence is what changes the class the group shows to its neighbours.
MathItem fenced(bool open, bool close) {
  std::optional<MathItem> o;
  std::optional<MathItem> c;
  if (open) o = glyph(Opening, T, "(");
  if (close) c = glyph(Closing, T, ")");
  return new_three_part_item(std::move(o), std::move(c), make_group({}, StyleChain()), true,
                             StyleChain(), Span::detached());
}


// The fold over the comma operator appends the arguments from left to right and forwards them, so
// temporaries are moved into the vector. A braced initializer list would copy each item instead.
template <class... I>
std::vector<MathItem> items(I&&... item) {
  std::vector<MathItem> out;
  (out.push_back(std::forward<I>(item)), ...);
  return out;
}

// The processed items as the dump shows them in a group, without its line.
std::string processed(std::vector<MathItem> raw, bool drop_linebreaks = false) {
  ProcessedSequence seq = process(std::move(raw), drop_linebreaks);
  const std::string text = dump(make_group(std::move(seq.items), StyleChain()));
  // Cuts the first line, which describes the wrapping group itself. If the dump had no newline,
  // npos + 1 would wrap to 0 and the whole text would be returned.
  return text.substr(text.find('\n') + 1);
}

// ---- The rule table ----------------------------------------------------------------

struct SpacingCase {
  // The label starts with the number of the rule the row exercises and is what a failing row
  // prints. Rows that share a number are branches of the same rule, usually differing in size.
  const char* rule;
  MathClass left;
  MathSize left_size;
  MathClass right;
  MathSize right_size;
  std::optional<double> trailing;  // set on the left item
  std::optional<double> leading;   // set on the right item
};

std::ostream& operator<<(std::ostream& out, const SpacingCase& c) { return out << c.rule; }

// Parameterized rows are registered as Rules/ClassSpacing, apart from the plain ClassSpacing tests
// below, which do not use this fixture. A test filter has to name the one that is meant.
class ClassSpacing : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(ClassSpacing, SetsTheSpacesOfItsRule) {
  const SpacingCase& c = GetParam();
  MathItem left = glyph(c.left, c.left_size);
  MathItem right = glyph(c.right, c.right_size);
  // A typed space is pending in every row and must be discarded in every row. That includes "14
  // large, fence", where no spacing is set although a fence can keep a typed space beside other
  // classes.
  EXPECT_FALSE(space_between(left, MathItem(SpaceItem{}), right).has_value());
  EXPECT_EQ(left.component()->props.trailing, c.trailing);
  // The outer sides belong to other pairs: the leading space of the left item and the trailing
  // space of the right one must stay unset, or a neighbouring pair would find its place already
  // taken.
  EXPECT_EQ(left.component()->props.leading, std::nullopt);
  EXPECT_EQ(right.component()->props.leading, c.leading);
  EXPECT_EQ(right.component()->props.trailing, std::nullopt);
}

// These give the expectations the optional type of the props, so unset and a set amount compare
// directly. In the dumps further down, the medium space prints as 0.2222 and the thick one as
// 0.2778.
constexpr std::optional<double> kNone;
constexpr std::optional<double> kThin = kThinSpace;
constexpr std::optional<double> kMedium = kMediumSpace;
constexpr std::optional<double> kThick = kThickSpace;

// The first matching rule decides, so the order matters. Binary before a text-size Relation gives
// a thick leading space by rule 6, not the medium trailing one of rule 8; Binary before Large
// gives medium by rule 8, not the thin one of rule 15. No row sets both sides. The size tested is
// that of the item receiving the space: Large before a script Relation skips the thick space on
// the right and still gets its own thin one.
INSTANTIATE_TEST_SUITE_P(
    Rules, ClassSpacing,
    ::testing::Values(
        SpacingCase{"1 after opening", Opening, T, Binary, T, kNone, kNone},
        SpacingCase{"2 script punctuation, binary", Punctuation, S, Binary, T, kNone, kMedium},
        SpacingCase{"2 script punctuation, script binary", Punctuation, S, Binary, S, kNone, kNone},
        SpacingCase{"2 script punctuation, closing", Punctuation, S, Closing, T, kNone, kNone},
        SpacingCase{"2 script punctuation, large", Punctuation, S, Large, T, kNone, kThin},
        SpacingCase{"2 script punctuation, relation", Punctuation, S, Relation, T, kNone, kThick},
        SpacingCase{"2 script punctuation, script relation", Punctuation, S, Relation, S, kNone, kNone},
        SpacingCase{"2 script punctuation, normal", Punctuation, S, Normal, T, kNone, kNone},
        SpacingCase{"3 punctuation", Punctuation, T, Closing, T, kThin, kNone},
        SpacingCase{"4 before closing", Binary, T, Closing, T, kNone, kNone},
        SpacingCase{"5 relation pair", Relation, T, Relation, T, kNone, kNone},
        SpacingCase{"6 before relation", Binary, T, Relation, T, kNone, kThick},
        SpacingCase{"7 large, script relation", Large, T, Relation, S, kThin, kNone},
        SpacingCase{"7 binary, script relation", Binary, T, Relation, S, kMedium, kNone},
        SpacingCase{"7 script binary, script relation", Binary, S, Relation, S, kNone, kNone},
        SpacingCase{"8 after binary", Binary, T, Normal, T, kMedium, kNone},
        SpacingCase{"8 before the relation rules of the right", Binary, T, Large, T, kMedium, kNone},
        SpacingCase{"9 script binary, large", Binary, S, Large, T, kNone, kThin},
        SpacingCase{"9 script binary, binary", Binary, S, Binary, T, kNone, kMedium},
        SpacingCase{"9 script binary, normal", Binary, S, Normal, T, kNone, kNone},
        SpacingCase{"10 after relation", Relation, T, Normal, T, kThick, kNone},
        SpacingCase{"11 script relation, binary", Relation, S, Binary, T, kNone, kMedium},
        SpacingCase{"11 script relation, large", Relation, S, Large, T, kNone, kThin},
        SpacingCase{"11 script relation, normal", Relation, S, Normal, T, kNone, kNone},
        SpacingCase{"12 before binary", Normal, T, Binary, T, kNone, kMedium},
        SpacingCase{"13 large, script binary", Large, T, Binary, S, kThin, kNone},
        SpacingCase{"13 normal, script binary", Normal, T, Binary, S, kNone, kNone},
        SpacingCase{"14 large, opening", Large, T, Opening, T, kNone, kNone},
        SpacingCase{"14 large, fence", Large, T, Fence, T, kNone, kNone},
        SpacingCase{"14 large, normal", Large, T, Normal, T, kThin, kNone},
        SpacingCase{"15 before large", Normal, T, Large, T, kNone, kThin},
        SpacingCase{"16 otherwise", Normal, T, Alphabetic, T, kNone, kNone},
        SpacingCase{"punctuation on the right ends it", Relation, T, Punctuation, T, kNone, kNone}));

TEST(ClassSpacing, EarlierSpacesStay) {
  MathItem left = glyph(Relation);
  left.component()->props.trailing = 0.5;
  MathItem right = glyph(Normal);
  space_between(left, std::nullopt, right);
  EXPECT_EQ(left.component()->props.trailing, 0.5);
}

TEST(ClassSpacing, KeptSpacesNeedAFenceOrSpacedOperand) {
  // The lambda takes its operands by value because space_between may write to their props; each
  // check thus starts from fresh items. A space is pending in every call, so a false result means
  // the operands refused it.
  const auto kept = [](MathItem left, MathItem right) {
    return space_between(left, MathItem(SpaceItem{}), right).has_value();
  };
  EXPECT_FALSE(kept(glyph(Alphabetic), glyph(Alphabetic)));
  EXPECT_TRUE(kept(spaced(Alphabetic), glyph(Alphabetic)));
  // An item without a class can still hold the space open through its flag.
  EXPECT_TRUE(kept(glyph(Normal), spaced(std::nullopt)));
  EXPECT_TRUE(kept(glyph(Fence), glyph(Normal)));
  EXPECT_TRUE(kept(glyph(Normal), glyph(Fence)));
  // The large operator matches a rule of its own, which gives it a thin trailing space. That takes
  // the place of the typed space even though the operand is flagged as spaced.
  EXPECT_FALSE(kept(spaced(Large), glyph(Normal)));
  // Punctuation on the right discards even a space that would stay.
  EXPECT_FALSE(kept(spaced(Normal), glyph(Punctuation)));
  // The pending space only stays when there was one.
  MathItem a = spaced(Normal);
  MathItem b = glyph(Normal);
  EXPECT_FALSE(space_between(a, std::nullopt, b).has_value());
}

// The class a group shows depends on the side it is read from. As the right operand its opening
// delimiter counts, as the left operand its closing one, so the same group can act as Opening in
// one pair and Closing in the next.
TEST(ClassSpacing, FencedGroupsCountByTheirDelimiters) {
  // An open fenced group counts as Opening on the right: a large operator
  // before it sets nothing.
  MathItem large = glyph(Large);
  MathItem group = fenced(true, true);
  space_between(large, std::nullopt, group);
  EXPECT_EQ(large.component()->props.trailing, std::nullopt);
  // Without its opening delimiter it counts as Normal.
  MathItem large2 = glyph(Large);
  MathItem bare = fenced(false, true);
  space_between(large2, std::nullopt, bare);
  // Seen as Normal, the group no longer falls under the exception for openings, and rule 14 gives
  // the operator its thin trailing space.
  EXPECT_EQ(large2.component()->props.trailing, kThinSpace);
  // On the left a closed group counts as Closing, which rule 1 does not
  // stop; an unclosed one as Normal; both space a relation.
  MathItem closed = fenced(true, true);
  MathItem rel = glyph(Relation);
  space_between(closed, std::nullopt, rel);
  EXPECT_EQ(rel.component()->props.leading, kThickSpace);
}

// ---- Processing ------------------------------------------------------------------------

TEST(Process, BinaryBetweenOperandsTakesMediumSpacesAndDropsTypedSpaces) {
  // The operator's two spaces come from two separate pairs: rule 12 sets leading when it is the
  // right operand, rule 8 sets trailing when it becomes the left one. Neither neighbour is spaced
  // or a fence, so both typed spaces disappear.
  EXPECT_EQ(processed(items(glyph(Normal), SpaceItem{}, glyph(Binary), SpaceItem{}, glyph(Normal))),
            "  Glyph \"x\" [Text Normal]\n"
            "  Glyph \"x\" own=Binary [Text Binary leading=0.2222 trailing=0.2222]\n"
            "  Glyph \"x\" [Text Normal]\n");
}

TEST(Process, RelationAtScriptSizeGetsNothing) {
  // At text size the relation would get thick spaces on both sides. Here rule 6 needs a text-size
  // relation on the right and rule 10 one on the left, and neither is met.
  EXPECT_EQ(processed(items(glyph(Normal, S), glyph(Relation, S), glyph(Normal, S))),
            "  Glyph \"x\" [Script Normal]\n"
            "  Glyph \"x\" own=Relation [Script Relation]\n"
            "  Glyph \"x\" [Script Normal]\n");
}

TEST(Process, VaryBecomesBinaryOnlyAfterAnOperand) {
  // With nothing before it the item stays Vary and takes no space. After a Normal item its props
  // change to Binary while own= still shows Vary. The change has to come before the pair on its
  // left is spaced, or the leading 0.2222 would be missing.
  EXPECT_EQ(processed(items(glyph(Vary), glyph(Normal))),
            "  Glyph \"x\" own=Vary [Text Vary]\n"
            "  Glyph \"x\" [Text Normal]\n");
  EXPECT_EQ(processed(items(glyph(Normal), glyph(Vary), glyph(Normal))),
            "  Glyph \"x\" [Text Normal]\n"
            "  Glyph \"x\" own=Vary [Text Binary leading=0.2222 trailing=0.2222]\n"
            "  Glyph \"x\" [Text Normal]\n");
  // After a line break or explicit spacing there is no operand.
  EXPECT_EQ(processed(items(glyph(Normal), SpacingItem{Abs::pt(1), Em(), Abs::pt(10), false},
                            glyph(Vary))),
            "  Glyph \"x\" [Text Normal]\n"
            "  Spacing 1pt+0em\n"
            "  Glyph \"x\" own=Vary [Text Vary]\n");
}

TEST(Process, WeakSpacingsMergeAcrossTagsAndLeaveTheEnd) {
  // Of two weak spacings in a row the larger survives: 1em then 2em leaves 2em. The last 1em has
  // no item after it and is removed.
  EXPECT_EQ(processed(items(glyph(Normal), weak_h(1), weak_h(2), glyph(Normal), weak_h(1))),
            "  Glyph \"x\" [Text Normal]\n"
            "  Spacing 0pt+2em weak\n"
            "  Glyph \"x\" [Text Normal]\n");
  // The earlier one stays when it is as large.
  EXPECT_EQ(processed(items(glyph(Normal), weak_h(2), weak_h(1), glyph(Normal))),
            "  Glyph \"x\" [Text Normal]\n"
            "  Spacing 0pt+2em weak\n"
            "  Glyph \"x\" [Text Normal]\n");
}

TEST(Process, SpacesAtRowEdgesAndAfterBreaksAreDropped) {
  // The glyphs are flagged as spaced, so a typed space between two of them would be kept. The four
  // spaces vanish because of where they stand: at the start, on both sides of the break and at the
  // end.
  EXPECT_EQ(processed(items(SpaceItem{}, spaced(Normal), SpaceItem{}, LinebreakMarker{}, SpaceItem{},
                            spaced(Normal), SpaceItem{})),
            "  Glyph \"x\" [Text Normal spaced]\n"
            "  <linebreak>\n"
            "  Glyph \"x\" [Text Normal spaced]\n");
  // Between two spaced operands it stays, once.
  EXPECT_EQ(processed(items(spaced(Normal), SpaceItem{}, SpaceItem{}, spaced(Normal))),
            "  Glyph \"x\" [Text Normal spaced]\n"
            "  Space\n"
            "  Glyph \"x\" [Text Normal spaced]\n");
}

TEST(Process, AFinalLineBreakOpensNoRow) {
  // The weak spacing after the break does not count as content of a new row. Spacing and break
  // both go, which leaves one glyph and a count of 0, while had_linebreak still records that the
  // input contained a break.
  ProcessedSequence seq = process(items(glyph(Normal), LinebreakMarker{}, weak_h(1)), false);
  EXPECT_EQ(seq.items.size(), 1u);
  EXPECT_EQ(seq.linebreaks, 0u);
  EXPECT_TRUE(seq.had_linebreak);
}

TEST(Process, DroppedLineBreaksAreStillSeen) {
  // With drop_linebreaks set the two glyphs end up side by side. The count describes the output
  // and is 0; the flag describes the input and stays true.
  ProcessedSequence seq = process(items(glyph(Normal), LinebreakMarker{}, glyph(Normal)), true);
  EXPECT_EQ(seq.items.size(), 2u);
  EXPECT_EQ(seq.linebreaks, 0u);
  EXPECT_TRUE(seq.had_linebreak);
}

TEST(Process, SpacingCrossesAlignmentPointsButNotLineBreaks) {
  // The first relation takes its leading 0.2778 from the Normal item on the other side of the
  // alignment point. The second one follows a Normal item too, but the break lies between them, so
  // it starts its row without a leading space.
  EXPECT_EQ(processed(items(glyph(Normal), AlignPointMarker{}, glyph(Relation), glyph(Normal),
                            LinebreakMarker{}, glyph(Relation))),
            "  Glyph \"x\" [Text Normal]\n"
            "  <align-point>\n"
            "  Glyph \"x\" own=Relation [Text Relation leading=0.2778 trailing=0.2778]\n"
            "  Glyph \"x\" [Text Normal]\n"
            "  <linebreak>\n"
            "  Glyph \"x\" own=Relation [Text Relation]\n");
}

// ---- Rows and columns ----------------------------------------------------------------

TEST(Rows, OddColumnsTakeTheLeadingSpaceOfTheirRelation) {
  const StyleChain styles;
  // The three alignment points cut the list into four columns: Normal; Relation and Normal;
  // Relation; Binary. The items do not pass through process() first, so the flags checked below
  // come from the splitting alone.
  AlignedRow row = split_columns(
      items(glyph(Normal), AlignPointMarker{}, glyph(Relation), glyph(Normal), AlignPointMarker{},
            glyph(Relation), AlignPointMarker{}, glyph(Binary)),
      styles);
  ASSERT_EQ(row.size(), 4u);
  EXPECT_FALSE(row[0].component()->props.no_leading);
  // A column of several items is wrapped in a group, and the flag sits on the first item inside
  // it. Columns of one item are that item itself, which is why the other checks read the row entry
  // directly.
  const auto& first = row[1].component()->group()->items;
  EXPECT_TRUE(first[0].component()->props.no_leading);
  EXPECT_FALSE(row[2].component()->props.no_leading);  // column 2 is even
  // The mark follows from the odd position of the column and not from the class: this item is a
  // Binary.
  EXPECT_TRUE(row[3].component()->props.no_leading);
}

TEST(Rows, ATagAfterThePointDoesNotTakeTheColumnStart) {
  MathItem tag = TagItem{ElementTag::end(Location(0), 0, {})};
  AlignedRow row = split_columns(items(glyph(Normal), AlignPointMarker{}, std::move(tag), glyph(Relation)),
                                 StyleChain());
  const auto& column = row[1].component()->group()->items;
  // The tag is item 0 of the column and the relation item 1. The mark passes over the tag, so a
  // tag placed after the alignment point does not change the spacing.
  EXPECT_TRUE(column[1].component()->props.no_leading);
}

TEST(Rows, ShortRowsArePaddedWithEmptyGroups) {
  // Two alignment points give the first row three columns, and the second row, which has none, is
  // filled up to the same width. No leading= or trailing= appears because the items were not run
  // through process(); no_leading on the relation comes from its odd column.
  MathItem block = build_multiline(
      items(glyph(Normal), AlignPointMarker{}, glyph(Relation), AlignPointMarker{}, glyph(Normal),
            LinebreakMarker{}, glyph(Normal)),
      StyleChain());
  EXPECT_EQ(dump(block),
            "Multiline [Text]\n"
            "  row 0\n"
            "    col 0: Glyph \"x\" [Text Normal]\n"
            "    col 1: Glyph \"x\" own=Relation [Text Relation no_leading]\n"
            "    col 2: Glyph \"x\" [Text Normal]\n"
            "  row 1\n"
            "    col 0: Glyph \"x\" [Text Normal]\n"
            "    col 1: Group [Text]\n"
            "    col 2: Group [Text]\n");
}

// ---- Builders ------------------------------------------------------------------------

TEST(Builders, SizesOfNumeratorsAndSuperscripts) {
  // Both lambdas go through the same style field, one writing the size and the other reading it
  // back, with Text as the value when nothing is set.
  const auto level = [](Styles styles) {
    return StyleChain(styles).get<MathSize>(EquationElem::elem(), EquationElem::kInternal6, T);
  };
  const auto at = [](MathSize size) {
    Styles styles;
    EquationElem::set_internal_6(styles, size);
    return styles;
  };
  struct Row {
    MathSize from, numerator, superscript;
  };
  // Numerators and superscripts differ at Display alone, where the numerator goes down one step to
  // Text and the superscript straight to Script. ScriptScript is the floor and maps to itself.
  const Row rows[] = {{MathSize::Display, T, S},
                      {T, S, S},
                      {S, MathSize::ScriptScript, MathSize::ScriptScript},
                      {MathSize::ScriptScript, MathSize::ScriptScript, MathSize::ScriptScript}};
  for (const Row& row : rows) {
    const Styles given = at(row.from);
    const StyleChain chain(given);
    EXPECT_EQ(level(style_for_numerator(chain)), row.numerator);
    EXPECT_EQ(level(style_for_superscript(chain)), row.superscript);
  }
  // Without any equation styles the size reads as Text, so the numerator lands on Script, as in
  // the second row.
  EXPECT_EQ(level(style_for_numerator(StyleChain())), S);
}

TEST(Builders, PropertiesUnderNoEquationStyles) {
  // The class is the one passed in. The size, the cramped flag and the limits have to come out of
  // an empty chain as usable defaults.
  const MathProperties props = math_style_from_chain(StyleChain(), Binary, Span::detached());
  EXPECT_EQ(props.size, T);
  EXPECT_FALSE(props.cramped);
  EXPECT_EQ(props.math_class, Binary);
  EXPECT_EQ(props.limits, Limits::Never);
}

TEST(Builders, LinesTakeTheClassOfTheirBody) {
  const auto line_class = [](MathItem body) {
    return MathItem::line(std::move(body), 0, StyleChain(), Span::detached()).component()->props.math_class;
  };
  EXPECT_EQ(line_class(TagItem{ElementTag::end(Location(0), 0, {})}), Special);
  EXPECT_EQ(line_class(SpaceItem{}), Space);
  EXPECT_EQ(line_class(glyph(Relation)), Relation);
  // A body without a class leaves the line without one. The glyph's record does hold Normal, but
  // the line takes its class from the props.
  EXPECT_EQ(line_class(glyph(std::nullopt)), std::nullopt);
}

TEST(Builders, FreshGlyphsHaveNoRequestsAndFalseFlags) {
  // The helper glyph() sets just the text and class of such a record and relies on these defaults
  // for everything else. A flag without an initializer would hold an indeterminate value here.
  const GlyphRecord record;
  EXPECT_FALSE(record.horizontal || record.vertical);
  EXPECT_FALSE(record.horizontal_flag || record.vertical_flag || record.flac);
  EXPECT_FALSE(record.mid.has_value());
}

}  // namespace sequence_test
}  // namespace selvo::library::math::ir
