// The setters of settable fields and the style accessors of the field
// tables.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "selvo/library/elements/foundations/target_elem.hpp"
#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/box_elem.hpp"
#include "selvo/library/elements/layout/columns_elem.hpp"
#include "selvo/library/elements/layout/grid_cell.hpp"
#include "selvo/library/elements/layout/grid_h_line.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/layout/pad_elem.hpp"
#include "selvo/library/elements/layout/page_elem.hpp"
#include "selvo/library/elements/layout/place_elem.hpp"
#include "selvo/library/elements/layout/repeat_elem.hpp"
#include "selvo/library/elements/layout/scale_elem.hpp"
#include "selvo/library/elements/layout/stack_elem.hpp"
#include "selvo/library/elements/math/cancel_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/math/frac_elem.hpp"
#include "selvo/library/elements/math/mat_elem.hpp"
#include "selvo/library/elements/math/vec_elem.hpp"
#include "selvo/library/elements/model/figure_caption.hpp"
#include "selvo/library/elements/model/figure_elem.hpp"
#include "selvo/library/elements/model/footnote_entry.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/list_elem.hpp"
#include "selvo/library/elements/model/outline_elem.hpp"
#include "selvo/library/elements/model/outline_entry.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/model/par_line.hpp"
#include "selvo/library/elements/model/quote_elem.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/table_v_line.hpp"
#include "selvo/library/elements/model/terms_elem.hpp"
#include "selvo/library/elements/text/highlight_elem.hpp"
#include "selvo/library/elements/text/raw_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/elements/text/underline_elem.hpp"
#include "selvo/library/elements/visualize/circle_elem.hpp"
#include "selvo/library/elements/visualize/curve_close.hpp"
#include "selvo/library/elements/visualize/ellipse_elem.hpp"
#include "selvo/library/elements/visualize/image_elem.hpp"
#include "selvo/library/elements/visualize/line_elem.hpp"
#include "selvo/library/elements/visualize/rect_elem.hpp"
#include "selvo/library/elements/visualize/square_elem.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace style_fields_test {

using layout::BoxElem;
using layout::GridCell;
using layout::PadElem;
using layout::PageElem;
using model::ParElem;
using model::TableCell;
using text::TextElem;

Length pt(double points) { return Length::from_abs(Abs::pt(points)); }
// Has the name of the namespace text, yet text::TextElem keeps working, because a name before ::
// is looked up among namespaces and types and not among functions.
Content text(std::string_view body) { return Content::pack(TextElem{Str(body)}); }

// The name must be one that field_id knows, since the result is dereferenced unchecked. Where a
// test needs a parameter, such as the body of text, it indexes the table directly instead.
const ElementField& field_of(Element elem, std::string_view name) {
  return elem.vtable().fields[*elem.field_id(name)];
}

// ---- Setters ----------------------------------------------------------------------------

TEST(Setters, PushOneFreshProperty) {
  // A setter called from code appends one entry with neutral settings: no source span, both flags
  // off and no hash yet.
  Styles styles;
  ParElem::set_leading(styles, pt(2));
  ASSERT_EQ(styles.size(), 1u);
  const StyleEntry& entry = styles.entries()[0];
  const Property* property = entry.property();
  // Null would mean that the entry is a recipe; the assertion protects the reads below.
  ASSERT_NE(property, nullptr);
  EXPECT_EQ(property->elem, ParElem::elem());
  EXPECT_EQ(property->id, 0);
  EXPECT_TRUE(property->span.is_detached());
  EXPECT_FALSE(property->liftable);
  EXPECT_FALSE(property->outside);
  // Zero stands for a hash not computed yet. The next test calls hash() and finds the result in
  // the same place.
  EXPECT_EQ(entry.cached_hash(), 0u);
  // The value is stored without its static type, so reading it back takes the type together with
  // the element and field it belongs to.
  EXPECT_EQ(property->value.read_as<Length>(ParElem::elem(), ParElem::kLeading), pt(2));
}

// Copies of a style list share storage until one of them changes. A setter on a shared list must
// first make its own copy, or the other holder would see the new entry.
TEST(Setters, SharedListsAreCopiedFirst) {
  Styles first;
  ParElem::set_justify(first, false);
  // Computing the hash now also stores it in the entry, so the test can check further down that
  // the stored hash survives the copying.
  utils::Hash128 hash = first.entries()[0].hash();
  Styles other = first;
  // Appends and does not replace: first grows to two entries, false and then true, while other
  // keeps its single one.
  ParElem::set_justify(first, true);
  EXPECT_EQ(other.size(), 1u);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first.entries()[0].cached_hash(), hash);
  // Both stay; lookups find the later one. A false is a value, not an absence.
  StyleChain chain(first);
  // The last argument is the fallback, and each call passes the opposite of the value it expects.
  // A lookup that missed its entry would therefore give the wrong answer instead of passing by
  // luck.
  EXPECT_TRUE(chain.get(ParElem::elem(), ParElem::kJustify, false));
  EXPECT_FALSE(StyleChain(other).get(ParElem::elem(), ParElem::kJustify, true));
}

TEST(Setters, InternalFieldsOfCells) {
  Styles styles;
  // Both cell types call the field cell.internal, so the printed text below cannot tell the
  // entries apart; the ids 11 and 10 do.
  TableCell::set_internal_11(styles, false);
  GridCell::set_internal_10(styles, false);
  ASSERT_EQ(styles.size(), 2u);
  EXPECT_EQ(styles.entries()[0].property()->id, 11);
  EXPECT_EQ(styles.entries()[1].property()->id, 10);
  EXPECT_EQ(debug(styles), "Styles [Set(cell.internal: false), Set(cell.internal: false)]");
}

// ---- Accessors ----------------------------------------------------------------------------

TEST(StyleAccessors, StoredSettableField) {
  // Body is kept on the instance and can also come from styles. The test follows one box from
  // unset, through reading the styles, to having the value written into it.
  const ElementField& body = field_of(BoxElem::elem(), "body");
  Content box = Content::pack(BoxElem{});
  // A second holder of the same box, there to show that materializing one does not change the
  // other.
  Content shared = box;
  Styles styles;
  BoxElem::set_body(styles, text("a"));
  StyleChain chain(styles);
  StyleChain empty;

  // Neither has() nor get() looks at styles, so the field counts as absent although the chain
  // defines it.
  EXPECT_FALSE(body.has(box));
  EXPECT_FALSE(body.get(box).has_value());
  EXPECT_EQ(body.get_with_styles(box, empty), Value());  // the default: none
  EXPECT_EQ(body.get_with_styles(box, chain), Value::from_content(text("a")));
  // The same answer without any instance, straight from the chain.
  EXPECT_EQ(body.get_from_styles(chain), Value::from_content(text("a")));

  // Writes the value from the chain into the instance. As the box is shared at this point, it has
  // to be copied before it is written.
  body.materialize(box, chain);
  EXPECT_TRUE(body.has(box));
  EXPECT_EQ(body.get(box), Value::from_content(text("a")));
  EXPECT_FALSE(body.has(shared));  // the other holder keeps its box
  EXPECT_FALSE(box.same_box(shared));
  EXPECT_FALSE(body.eq(box, shared));

  // The instance's own value wins over the styles.
  Styles other;
  BoxElem::set_body(other, text("b"));
  EXPECT_EQ(body.get_with_styles(box, StyleChain(other)), Value::from_content(text("a")));
  // Materializing fills what is unset and leaves a set field alone, so the second call, with b in
  // its styles, changes nothing.
  body.materialize(box, StyleChain(other));
  EXPECT_EQ(body.get(box), Value::from_content(text("a")));
}

// A value too large to keep in the record (a box's insets) is shared by
// copies of the record, yet each copy keeps its own: setting one leaves the
// other, and equality and hashing go by the value, as for one kept inline.
TEST(StyleAccessors, LargeSettableFieldsBehaveAsValues) {
  using Inset = Sides<std::optional<Rel>>;
  // Two insets that differ on all four sides, 25% and 50%, so a value leaking from one holder to
  // the other is easy to see.
  const Inset small = Inset::splat(Rel::from_ratio(Ratio(0.25)));
  const Inset large = Inset::splat(Rel::from_ratio(Ratio(0.5)));
  Settable<Inset> first(small);
  Settable<Inset> copy = first;
  // Copy and first may share the stored value here, so set() has to give copy a new one and not
  // write into the shared one.
  copy.set(large);
  EXPECT_EQ(first.get(), small);
  EXPECT_EQ(copy.get(), large);
  EXPECT_NE(first, copy);
  // Compared with a settable built separately, so equality cannot rest on both pointing to the
  // same storage.
  EXPECT_EQ(first, Settable<Inset>(small));
  // The hash must equal that of the plain optional, so the way a value is stored does not show in
  // the hash of its record.
  EXPECT_EQ(utils::hash128(first), utils::hash128(std::optional<Inset>(small)));

  // After unset() the copy must be like one that was never set, in equality and in hash, while
  // first keeps its value.
  copy.unset();
  EXPECT_FALSE(copy.is_set());
  EXPECT_EQ(copy.as_optional(), std::nullopt);
  EXPECT_EQ(copy, Settable<Inset>());
  EXPECT_EQ(utils::hash128(copy), utils::hash128(std::optional<Inset>()));
  EXPECT_TRUE(first.is_set());
}

// Elements materialized one after another, under styles that give a large
// value, another and the first again, each keep their own styles' value.
TEST(StyleAccessors, MaterializedLargeFieldsKeepTheirOwnStyles) {
  using Inset = Sides<std::optional<Rel>>;
  const ElementField& inset = field_of(BoxElem::elem(), "inset");
  Styles small;
  BoxElem::set_inset(small, Inset::splat(Rel::from_ratio(Ratio(0.25))));
  Styles large;
  BoxElem::set_inset(large, Inset::splat(Rel::from_ratio(Ratio(0.5))));
  const Styles unset;
  // The order is chosen to catch a value kept from an earlier element: small twice in a row, then
  // large, then a list that sets nothing, then small and large again. Reusing the last value
  // without checking the styles would give index 2 the small inset, and reusing it at index 3
  // would hide the default.
  const std::vector<const Styles*> order = {&small, &small, &large, &unset, &small, &large};
  std::vector<Content> boxes;
  for (const Styles* styles : order) {
    Content box = Content::pack(BoxElem{});
    // Each box is new, so its field is unset and the value must come from the styles of this step.
    inset.materialize(box, StyleChain(*styles));
    boxes.push_back(box);
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(i);
    // Holds for index 3 as well: where no style sets the inset, materializing writes the default,
    // and the field then counts as set.
    EXPECT_TRUE(inset.has(boxes[i]));
    // The expected value is read afresh from the same styles, independently of what was
    // materialized before.
    EXPECT_EQ(inset.get(boxes[i]), inset.get_from_styles(StyleChain(*order[i])));
  }
  // Boxes 0 and 4 were filled under the same list with other values in between, and they must
  // still be equal.
  EXPECT_TRUE(inset.eq(boxes[0], boxes[4]));
  EXPECT_FALSE(inset.eq(boxes[0], boxes[2]));
  // Equal values give equal hashes for whole elements, whether or not the two boxes share the
  // stored inset; another inset gives another hash.
  EXPECT_EQ(utils::hash128(boxes[0]), utils::hash128(boxes[1]));
  EXPECT_NE(utils::hash128(boxes[1]), utils::hash128(boxes[2]));
}

// A count keeps unset as its zero, in the count's own room, and reads,
// compares and hashes as the optional count does.
TEST(StyleAccessors, SettableCountsKeepUnsetAsZero) {
  // Zero is no valid NonZeroU64, so it is free to mean unset, and no separate flag is needed.
  static_assert(sizeof(Settable<NonZeroU64>) == sizeof(NonZeroU64));
  Settable<NonZeroU64> span;
  EXPECT_FALSE(span.is_set());
  EXPECT_EQ(span.as_optional(), std::nullopt);
  // Unset has to hash as an empty optional and not as the number zero it is stored as.
  EXPECT_EQ(utils::hash128(span), utils::hash128(std::optional<NonZeroU64>()));
  span.set(NonZeroU64{3});
  EXPECT_TRUE(span.is_set());
  // The first get() reads the count from the settable, and the second get is the member holding
  // the plain number.
  EXPECT_EQ(span.get().get, 3U);
  EXPECT_EQ(span.as_optional(), std::optional<NonZeroU64>(NonZeroU64{3}));
  EXPECT_EQ(utils::hash128(span), utils::hash128(std::optional<NonZeroU64>(NonZeroU64{3})));
  EXPECT_NE(span, Settable<NonZeroU64>());
  EXPECT_EQ(span, Settable<NonZeroU64>(NonZeroU64{3}));
  span.unset();
  // Equality with a fresh settable shows that unset() returns to the zero and keeps no memory of
  // the 3.
  EXPECT_EQ(span, Settable<NonZeroU64>());
}

// Checks that settables made from the cases (none: unset) read, compare and
// hash as the optional values do.
template <class T>
void expect_settables_act_as_optionals(const std::vector<std::optional<T>>& cases) {
  // Builds one settable per case and compares it with the optional it came from, which serves as
  // the reference. Packed forms go through this check because a wrong encoding shows up as two
  // cases that become equal or as a value that reads back changed.
  std::vector<Settable<T>> kept;
  for (const std::optional<T>& given : cases) {
    Settable<T> settable;
    // A missing case leaves the settable as constructed, so the unset state is tested without
    // calling unset().
    if (given) settable.set(*given);
    kept.push_back(settable);
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kept[i].is_set(), cases[i].has_value());
    EXPECT_EQ(kept[i].as_optional(), cases[i]);
    if (cases[i]) EXPECT_EQ(kept[i].get(), *cases[i]);
    EXPECT_EQ(utils::hash128(kept[i]), utils::hash128(cases[i]));
    // Compares every pair in both orders: 7 cases give 49 comparisons. Two states that share an
    // encoding would be equal here while their optionals are not.
    for (std::size_t j = 0; j < cases.size(); ++j) EXPECT_EQ(kept[i] == kept[j], cases[i] == cases[j]);
    // Works on a copy, since kept[i] is still needed for the comparisons of later rounds.
    Settable<T> copy = kept[i];
    copy.unset();
    EXPECT_EQ(copy, Settable<T>());
  }
}

// An automatic count keeps unset, auto and the count in one word, and reads,
// compares and hashes as the optional automatic count does, from zero to the
// largest count a document gives.
TEST(StyleAccessors, SettableAutomaticCountsTakeOneWord) {
  using Count = Smart<std::uint64_t>;
  // No room is left for flags, so unset and auto have to take two of the word's own values.
  static_assert(sizeof(Settable<Count>) == sizeof(std::uint64_t));
  // The word has 2^64 values, and two are taken by unset and auto. That leaves 2^64 - 2 counts,
  // from 0 to 2^64 - 3, and the last case, max - 2, is exactly this upper end. The small counts
  // are there in case the two special states were placed at the low end.
  const std::vector<std::optional<Count>> cases = {
      std::nullopt,
      Count::automatic(),
      Count(0),
      Count(1),
      Count(2),
      Count(static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())),
      Count(std::numeric_limits<std::uint64_t>::max() - 2),
  };
  expect_settables_act_as_optionals(cases);
  // Past the largest count the word can tell from auto and unset.
  Settable<Count> too_large;
  // A count that does not fit must throw; stored as it is, it could be read back as auto or unset.
  EXPECT_THROW(too_large.set(Count(std::numeric_limits<std::uint64_t>::max())), utils::InternalError);
}

// An automatic flag keeps unset, auto, false and true in one byte.
TEST(StyleAccessors, SettableAutomaticFlagsTakeOneByte) {
  using Flag = Smart<bool>;
  // There are four states, so one byte has ample room.
  static_assert(sizeof(Settable<Flag>) == 1);
  // The template argument is written out because it cannot be deduced from a braced list.
  expect_settables_act_as_optionals<Flag>({std::nullopt, Flag::automatic(), Flag(false), Flag(true)});
}

// An automatic alignment keeps unset, auto and every alignment of one axis
// or of both in one byte.
TEST(StyleAccessors, SettableAutomaticAlignmentsTakeOneByte) {
  using Align = Smart<Alignment>;
  // The states are unset, auto, 5 horizontal, 3 vertical and 5 x 3 = 15 combined alignments, 25 in
  // all, which a byte can hold.
  static_assert(sizeof(Settable<Align>) == 1);
  const std::vector<HAlignment> horizontal = {HAlignment::Start, HAlignment::Left, HAlignment::Center,
                                              HAlignment::Right, HAlignment::End};
  const std::vector<VAlignment> vertical = {VAlignment::Top, VAlignment::Horizon, VAlignment::Bottom};
  std::vector<std::optional<Align>> cases = {std::nullopt, Align::automatic()};
  // An alignment along one axis is a state of its own: Left alone must not read back as Left
  // combined with some vertical default.
  for (HAlignment x : horizontal) cases.emplace_back(Align(Alignment(x)));
  for (VAlignment y : vertical) cases.emplace_back(Align(Alignment(y)));
  for (HAlignment x : horizontal) {
    for (VAlignment y : vertical) cases.emplace_back(Align(Alignment::both(x, y)));
  }
  expect_settables_act_as_optionals<Align>(cases);
}

// A table cell's record lays its narrow fields (the alignment, the flags and
// the kind) out together behind the wide ones: a long table holds a record
// for every cell. Its fields still hash in declaration order, as the
// optionals they stand for.
TEST(StyleAccessors, TableCellRecordsPackTheirNarrowFields) {
  // A limit and not an exact size, so the record may shrink freely, but growing past 96 bytes
  // stops the build.
  static_assert(sizeof(model::TableCell) <= 96);
  // The sizes the generator lays narrow members out by (NARROW_MEMBERS).
  static_assert(sizeof(Smart<CellKind>) == 12 && alignof(Smart<CellKind>) == 4);
  // A plain settable bool takes two bytes, while the automatic bool below fits in one although it
  // has one more state. The layout has to count each type by its own size.
  static_assert(sizeof(Settable<bool>) == 2 && alignof(Settable<bool>) == 1);
  static_assert(sizeof(Settable<Smart<bool>>) == 1 && sizeof(Settable<Smart<Alignment>>) == 1);
  model::TableCell cell{.body = text("a")};
  // The narrow fields get values other than their defaults, so that swapping two of them changes
  // the hash.
  cell.align.set(Smart<Alignment>(Alignment(HAlignment::Right)));
  cell.breakable.set(Smart<bool>(false));
  cell.kind = Smart<CellKind>(CellKind::header(NonZeroU32{2}, TableHeaderScope::Row));
  cell.is_repeated = true;
  // The plain optionals that the packed settables stand for. The hash is expected to see these,
  // not the packed bytes.
  const std::optional<Smart<Alignment>> align{Smart<Alignment>(Alignment(HAlignment::Right))};
  const std::optional<Smart<bool>> breakable{Smart<bool>(false)};
  utils::StableHasher expected;
  // The order here is that of the declarations, with align between inset and fill, and breakable
  // between stroke and kind. Hashing in memory order, with the narrow fields at the end, would
  // give another result and change the hash of each cell.
  hash_into(expected, std::tie(cell.body, cell.x, cell.y, cell.colspan, cell.rowspan, cell.inset, align, cell.fill,
                               cell.stroke, breakable, cell.kind, cell.is_repeated));
  EXPECT_EQ(record_hash(cell), expected.finish128());
}

TEST(StyleAccessors, StyleOnlyField) {
  // Background is read from styles and has no place on the page instance, so the accessors that
  // look at the instance find nothing whatever the styles say.
  const ElementField& background = field_of(PageElem::elem(), "background");
  Content page = Content::pack(PageElem{});
  Styles outer;
  PageElem::set_background(outer, text("old"));
  Styles inner;
  PageElem::set_background(inner, text("new"));
  StyleChain root(outer);
  StyleChain chain = root.chain(inner);
  EXPECT_FALSE(background.has(page));
  EXPECT_FALSE(background.get(page).has_value());
  // The inner value replaces the outer one; the two contents are not joined.
  EXPECT_EQ(background.get_with_styles(page, chain), Value::from_content(text("new")));
  EXPECT_EQ(background.get_from_styles(StyleChain()), Value());
  // There is nothing to write to, so materializing is a no-op: the field stays absent, and the
  // page still equals a new one in it.
  background.materialize(page, chain);
  EXPECT_FALSE(background.has(page));
  EXPECT_TRUE(background.eq(page, Content::pack(PageElem{})));
}

TEST(StyleAccessors, RequiredAndParameterFields) {
  Styles unrelated;
  // The chain is not empty but says nothing about padding or text, so a null answer below comes
  // from the kind of field and not from an empty chain.
  ParElem::set_leading(unrelated, pt(1));
  StyleChain chain(unrelated);
  // Four unset sides and then the body, which is required and therefore present from the start.
  Content pad = Content::pack(PadElem{{}, {}, {}, {}, text("x")});
  const ElementField& body = field_of(PadElem::elem(), "body");
  EXPECT_TRUE(body.has(pad));
  // A required field cannot be set by styles and has no default, so reading it from a chain gives
  // no value at all, which is not the same as the value none.
  EXPECT_FALSE(body.get_from_styles(chain).has_value());
  EXPECT_EQ(body.get_with_styles(pad, chain), body.get(pad));

  const ElementField& param = TextElem::kVtable.fields[33];  // body
  // Guards the fixed index: when the fields of text move, the test stops here with the name
  // instead of failing on another field.
  ASSERT_EQ(param.name, "body");
  Content t = text("y");
  // A parameter has no value to read, neither with an instance nor from a chain, even though this
  // text was built from y.
  EXPECT_FALSE(param.get_with_styles(t, chain).has_value());
  EXPECT_FALSE(param.get_from_styles(chain).has_value());
}

// The baseline's default: a dictionary with `at` auto and `shift` zero.
Value baseline_default() {
  // The result is compared as a value with what the field reports, so both keys must be there even
  // though each holds its default.
  Dict dict;
  dict.insert(Str("at"), Value::auto_());
  dict.insert(Str("shift"), Value::from_rel(Rel::zero()));
  return Value::from_dict(std::move(dict));
}

Content weak_h(Length amount) {
  // Builds the weak horizontal space that separates a term from its description by default; weak
  // must be set, as it is part of the compared content.
  return Content::pack(layout::HElem{.amount = Spacing(Rel::from_length(amount)), .weak = true});
}

// What a field reads as when no set rule gives it a value, one case per kind
// of default: plain data, lengths and ratios, alignments, choices, shared
// content and selectors.
TEST(StyleAccessors, Defaults) {
  // Defaults relative to the font size are built from 1em, for example 0.65em for the leading of a
  // paragraph.
  const Length em = Length::from_em(Em(1));
  struct Case {
    Element elem;
    std::string_view field;
    Value expected;
  };
  // Comparing Value with Value checks the type as well as the amount: the padding default is a
  // relative length of zero, not a plain length, and the number of columns is an integer. Auto,
  // none and an empty dictionary are likewise three different defaults, and each has cases here.
  const Case cases[] = {
      {foundations::TargetElem::elem(), "target", Value::from_str(Str("paged"))},
      {PadElem::elem(), "left", Value::from_rel(Rel::zero())},
      {PageElem::elem(), "width", Value::from_length(Length::from_abs(Abs::mm(210)))},
      {PageElem::elem(), "header-ascent", Value::from_rel(Rel::from_ratio(Ratio(0.3)))},
      {PageElem::elem(), "fill", Value::auto_()},
      {PageElem::elem(), "number-align",
       into_value(Alignment::both(HAlignment::Center, VAlignment::Bottom))},
      {layout::AlignElem::elem(), "alignment",
       into_value(Alignment::both(HAlignment::Start, VAlignment::Top))},
      {layout::StackElem::elem(), "dir", into_value(Dir(Dir::TTB))},
      {layout::ColumnsElem::elem(), "count", Value::from_int(2)},
      {layout::BlockElem::elem(), "breakable", Value::from_bool(true)},
      {math::CancelElem::elem(), "length", Value::from_rel(Rel{Ratio(1), em * 0.3})},
      {math::FracElem::elem(), "style", Value::from_str(Str("vertical"))},
      {ParElem::elem(), "leading", Value::from_length(em * 0.65)},
      {model::ParLine::elem(), "number-clearance", Value::auto_()},
      {model::HeadingElem::elem(), "depth", Value::from_int(1)},
      {model::StrongElem::elem(), "delta", Value::from_int(300)},
      {TableCell::elem(), "colspan", Value::from_int(1)},
      {TableCell::elem(), "breakable", Value::auto_()},
      {model::FigureCaption::elem(), "position", into_value(VAlignment::Bottom)},
      {TextElem::elem(), "kerning", Value::from_bool(true)},
      {TextElem::elem(), "spacing", Value::from_rel(Rel::from_ratio(Ratio(1)))},
      {text::RawElem::elem(), "tab-size", Value::from_int(2)},
      {visualize::ImageElem::elem(), "fit", Value::from_str(Str("cover"))},
      {visualize::CurveClose::elem(), "mode", Value::from_str(Str("smooth"))},
      {visualize::LineElem::elem(), "length", Value::from_rel(Rel::from_length(pt(30)))},
      {model::ParLine::elem(), "number-align", Value::auto_()},
      {model::ParLine::elem(), "number-margin", into_value(HAlignment::Start)},
      {model::ParLine::elem(), "numbering-scope", Value::from_str(Str("document"))},
      {PageElem::elem(), "margin", Value::auto_()},
      {PageElem::elem(), "bleed", Value::from_dict(Dict())},
      {PageElem::elem(), "binding", Value::auto_()},
      {layout::StackElem::elem(), "spacing", Value()},
      {BoxElem::elem(), "width", Value::auto_()},
      {BoxElem::elem(), "baseline", baseline_default()},
      {layout::BlockElem::elem(), "height", Value::auto_()},
      {layout::BlockElem::elem(), "above", Value::auto_()},
      {layout::BlockElem::elem(), "below", Value::auto_()},
      {layout::BlockElem::elem(), "body", Value()},
      {layout::ScaleElem::elem(), "x", Value::from_ratio(Ratio(1))},
      {layout::ScaleElem::elem(), "y", Value::from_ratio(Ratio(1))},
      {model::TermsElem::elem(), "separator", Value::from_content(weak_h(em * 0.6))},
  };
  for (const Case& c : cases) {
    const ElementField& field = field_of(c.elem, c.field);
    // Without a style accessor there would be no default to compare, so the test stops and names
    // the field.
    ASSERT_TRUE(field.reads_styles()) << c.elem.name() << "." << c.field;
    // The chain is empty, so whatever comes back is the default.
    EXPECT_EQ(field.get_from_styles(StyleChain()), c.expected) << c.elem.name() << "." << c.field;
  }
}

// Stroke fields: open strokes for lines, 0.05em for the cancel line, auto
// where the layout decides, none for text and nothing given per side.
TEST(StyleAccessors, StrokeDefaults) {
  // Thickness alone is given; the paint and the other parts stay open, and the expected value must
  // leave them open too.
  Stroke<Length> cancel;
  cancel.thickness = Length::from_em(Em(0.05));
  struct Case {
    Element elem;
    Value expected;
  };
  // An open stroke is a stroke whose parts are still to be decided, while none means no stroke,
  // and auto leaves the decision to later. The three must not be confused, as the cases for line,
  // text and rectangle show.
  const Case cases[] = {
      {visualize::LineElem::elem(), stroke_into_value(Stroke<Length>())},
      {math::CancelElem::elem(), stroke_into_value(cancel)},
      {layout::GridHLine::elem(), stroke_into_value(Stroke<Length>())},
      {model::TableVLine::elem(), stroke_into_value(Stroke<Length>())},
      {visualize::RectElem::elem(), Value::auto_()},
      {visualize::CircleElem::elem(), Value::auto_()},
      {text::UnderlineElem::elem(), Value::auto_()},
      {TextElem::elem(), Value::none()},
      {BoxElem::elem(), into_value(SideStrokes{})},
      {text::HighlightElem::elem(), into_value(SideStrokes{})},
  };
  for (const Case& c : cases) {
    const ElementField& field = field_of(c.elem, "stroke");
    ASSERT_TRUE(field.reads_styles()) << c.elem.name();
    EXPECT_EQ(field.get_from_styles(StyleChain()), c.expected) << c.elem.name();
  }
}

// Strokes fold part by part along the chain; the text stroke is replaced
// whole.
TEST(StyleAccessors, FoldingStrokes) {
  // Red gives a paint and no thickness, and thick gives 2pt and no paint. Neither overrides the
  // other, so a folded result must hold both parts.
  Stroke<Length> red;
  red.paint = Paint(colors::kRed);
  Stroke<Length> thick = Stroke<Length>::with_thickness(pt(2));
  Stroke<Length> both = thick;
  both.paint = red.paint;
  Styles outer;
  Styles inner;
  // Every element gets red from the outer list and 2pt from the inner one, so differences in the
  // results come from how each field combines its values.
  visualize::LineElem::set_stroke(outer, red);
  visualize::LineElem::set_stroke(inner, thick);
  TextElem::set_stroke(outer, red);
  TextElem::set_stroke(inner, thick);
  // The stroke of a circle is wrapped in auto and none; when both values are real strokes, they
  // fold as they do for a line.
  visualize::CircleElem::set_stroke(outer, Smart<std::optional<Stroke<Length>>>(red));
  visualize::CircleElem::set_stroke(inner, Smart<std::optional<Stroke<Length>>>(thick));
  // Red on all four sides outside, and a thickness for the top alone inside. The three sides that
  // the inner list does not mention must keep the outer red.
  BoxElem::set_stroke(outer, SideStrokes::splat(SideStroke(red)));
  SideStrokes top;
  top.top = SideStroke(thick);
  BoxElem::set_stroke(inner, top);
  StyleChain root(outer);
  const StyleChain chain = root.chain(inner);
  EXPECT_EQ(field_of(visualize::LineElem::elem(), "stroke").get_from_styles(chain),
            stroke_into_value(both));
  // Text takes the inner stroke whole, so the red paint is lost; for the line above, it was kept.
  EXPECT_EQ(field_of(TextElem::elem(), "stroke").get_from_styles(chain), stroke_into_value(thick));
  EXPECT_EQ(field_of(visualize::CircleElem::elem(), "stroke").get_from_styles(chain),
            stroke_into_value(both));
  SideStrokes sides = SideStrokes::splat(SideStroke(red));
  // Folding goes side by side and then part by part: the top becomes red with 2pt, and the other
  // sides stay plain red.
  sides.top = SideStroke(both);
  EXPECT_EQ(field_of(BoxElem::elem(), "stroke").get_from_styles(chain), into_value(sides));
}

// Sides and corners default to nothing given, except the shapes' inset.
TEST(StyleAccessors, SideDefaults) {
  // The rectangle has 5pt on each side, while the box below has four sides with nothing given,
  // which is not the same as four zeros.
  const ElementField& rect_inset = field_of(visualize::RectElem::elem(), "inset");
  EXPECT_EQ(rect_inset.get_from_styles(StyleChain()),
            into_value(Sides<std::optional<Rel>>::splat(Rel::from_length(pt(5)))));
  const ElementField& box_inset = field_of(BoxElem::elem(), "inset");
  EXPECT_EQ(box_inset.get_from_styles(StyleChain()), into_value(Sides<std::optional<Rel>>{}));
}

// A default that holds content is built once: every read shares its box.
TEST(StyleAccessors, ContentDefaultsAreShared) {
  const ElementField& fill = field_of(model::OutlineEntry::elem(), "fill");
  std::optional<Value> first = fill.get_from_styles(StyleChain());
  std::optional<Value> second = fill.get_from_styles(StyleChain());
  // Both checks are made before the content is taken out below, as reading content from another
  // kind of value would be an error.
  ASSERT_TRUE(first.has_value() && first->is_content());
  // Identity and not mere equality: building the default anew on each read would give equal
  // content in a different box and fail here.
  EXPECT_TRUE(first->as_content().same_box(second->as_content()));
  EXPECT_EQ(first->as_content().elem(), layout::RepeatElem::elem());
}

// Alignments fold along the chain: a horizontal inner one takes the vertical
// part of the outer one, and the default completes what is left.
TEST(StyleAccessors, FoldingAlignment) {
  const ElementField& alignment = field_of(layout::AlignElem::elem(), "alignment");
  Styles outer;
  // The outer alignment gives the vertical axis and the inner one the horizontal axis, so neither
  // list alone has a complete answer.
  layout::AlignElem::set_alignment(outer, Alignment(VAlignment::Bottom));
  Styles inner;
  layout::AlignElem::set_alignment(inner, Alignment(HAlignment::Left));
  StyleChain root(outer);
  // Left comes from the inner list and bottom from the outer one; the default, start and top, adds
  // nothing because both axes are taken.
  EXPECT_EQ(alignment.get_from_styles(root.chain(inner)),
            into_value(Alignment::both(HAlignment::Left, VAlignment::Bottom)));
  // Without the outer list the vertical axis is open, and the default closes it with top, while
  // its start gives way to left.
  EXPECT_EQ(alignment.get_from_styles(StyleChain(inner)),
            into_value(Alignment::both(HAlignment::Left, VAlignment::Top)));
}

// Every settable field of a built type has its default, so the styles can
// read it.
TEST(StyleAccessors, EverySettableBuiltFieldReadsFromStyles) {
  // An empty registry would let the loops below pass without checking a field.
  ASSERT_FALSE(all_elements().empty());
  // Names are collected instead of failing at the first, so one run lists every field that lacks a
  // default.
  std::vector<std::string> without_default;
  for (const ElementVtable* elem : all_elements()) {
    for (const ElementField& field : elem->fields) {
      // Fields whose type is not built yet are left out, as nothing is expected of them so far.
      if (!field.settable || !field.is_built()) continue;
      if (!field.reads_styles()) without_default.push_back(std::string(field.qualified_name));
    }
  }
  EXPECT_EQ(without_default, std::vector<std::string>{});
}

// ---- Input descriptions and defaults --------------------------------------------------------

TEST(FieldInput, ErrorsNameWhatTheFieldAccepts) {
  struct Case {
    Element elem;
    std::string_view field;
    Value given;
    std::string message;
  };
  // Each message lists what the field accepts, followed by the type that was found. The image fit
  // case is different: left is a string, which is the right type but not one of the names, so the
  // message ends after the names.
  const Case cases[] = {
      {foundations::TargetElem::elem(), "target", Value::from_int(5),
       "expected \"paged\", \"html\", or \"bundle\", found integer"},
      {visualize::ImageElem::elem(), "fit", Value::from_str(Str("left")),
       "expected \"cover\", \"contain\", or \"stretch\""},
      {BoxElem::elem(), "clip", Value::from_int(1), "expected boolean, found integer"},
      {BoxElem::elem(), "body", Value::from_bool(true), "expected content or none, found boolean"},
      {layout::PlaceElem::elem(), "alignment", Value::from_int(1),
       "expected alignment or auto, found integer"},
      {visualize::LineElem::elem(), "stroke", Value::from_bool(true),
       "expected length, color, gradient, tiling, dictionary, or stroke, found boolean"},
      {visualize::EllipseElem::elem(), "stroke", Value::from_int(1),
       "expected length, color, gradient, tiling, dictionary, stroke, none, or auto, found "
       "integer"},
      {TextElem::elem(), "stroke", Value::from_bool(false),
       "expected length, color, gradient, tiling, dictionary, stroke, or none, found boolean"},
      {math::CancelElem::elem(), "angle", Value::from_int(1), "expected angle, function, or auto, found integer"},
      {math::VecElem::elem(), "delim", Value::from_int(1),
       "expected array, none, symbol, or string, found integer"},
      {math::MatElem::elem(), "augment", Value::from_str(Str("1")),
       "expected integer, dictionary, or none, found string"},
      {ParElem::elem(), "justification-limits", Value::from_int(1), "expected dictionary, found integer"},
      {ParElem::elem(), "first-line-indent", Value::from_bool(true),
       "expected length or dictionary, found boolean"},
      {model::QuoteElem::elem(), "attribution", Value::from_int(1),
       "expected content, label, or none, found integer"},
      {model::FigureElem::elem(), "kind", Value::from_int(1), "expected function, string, or auto, found integer"},
  };
  for (const Case& c : cases) {
    const ElementField& field = field_of(c.elem, c.field);
    // The input is reached through a pointer to a function, which is null for fields that do not
    // describe what they accept; the check comes before the call.
    ASSERT_NE(field.input, nullptr) << c.field;
    // Asks for the error directly, without a cast, so the given value must be one that the field
    // refuses.
    EXPECT_EQ(field.input().error(c.given).message, c.message) << c.elem.name() << "." << c.field;
  }
  // A single type is described alone, not as a union.
  EXPECT_FALSE(field_of(BoxElem::elem(), "clip").input().is_union());
}

TEST(FieldInput, DefaultValues) {
  EXPECT_EQ(field_of(foundations::TargetElem::elem(), "target").default_value(),
            Value::from_str(Str("paged")));
  // Parameters report their defaults too, though nothing applies them.
  const ElementField& body = TextElem::kVtable.fields[33];
  // Text is required in use, but its body parameter still has a default to report, the empty
  // content.
  ASSERT_TRUE(body.has_default());
  EXPECT_EQ(body.default_value(), Value::from_content(Content::empty()));
  const ElementField& pad_x = PadElem::kVtable.fields[4];
  // Confirms that index 4 is the parameter x before its default is compared.
  ASSERT_EQ(pad_x.name, "x");
  EXPECT_EQ(pad_x.default_value(), Value::from_rel(Rel::zero()));
  // Required and synthesized fields have none.
  EXPECT_FALSE(field_of(PadElem::elem(), "body").has_default());
  // The lines of raw text are computed from the element itself, so a default would have nothing to
  // stand in for.
  EXPECT_FALSE(field_of(text::RawElem::elem(), "lines").has_default());
}

// The defaults of the list marker, the outline indent, the footnote
// separator and the heights of shapes and images, as the language reads them.
TEST(FieldInput, DefaultsOfMarkersIndentsSeparatorsAndHeights) {
  struct Case {
    Element elem;
    std::string_view field;
    std::string repr;
  };
  // Compared as printed text, which shows at a glance what a user of the language would read; the
  // marker default is a list of three contents, one for each nesting level before they repeat.
  const Case cases[] = {
      {model::ListElem::elem(), "marker", "([•], [‣], [–])"},
      {model::OutlineElem::elem(), "indent", "auto"},
      {model::FootnoteEntry::elem(), "separator", "line(length: 30% + 0pt, stroke: 0.05em)"},
      {visualize::ImageElem::elem(), "height", "auto"},
      {visualize::RectElem::elem(), "height", "auto"},
      {visualize::SquareElem::elem(), "height", "auto"},
      {visualize::EllipseElem::elem(), "height", "auto"},
      {visualize::CircleElem::elem(), "height", "auto"},
  };
  for (const Case& c : cases) {
    const ElementField& field = field_of(c.elem, c.field);
    // Checked first, because default_value() is read right after it.
    ASSERT_TRUE(field.has_default()) << c.field;
    EXPECT_EQ(repr(field.default_value()), c.repr) << c.elem.name() << "." << c.field;
    // Nothing in the chain: the default.
    EXPECT_EQ(field.get_from_styles(StyleChain()), std::optional<Value>(field.default_value()))
        << c.field;
  }
  // The marker's default is built once and shared by every read.
  const ElementField& marker = field_of(model::ListElem::elem(), "marker");
  // The two calls return two arrays, but their first items are in the same box, so the content
  // inside was not built again.
  EXPECT_TRUE(marker.default_value().as_array()[0].as_content().same_box(
      marker.default_value().as_array()[0].as_content()));
}

// Every field of a built type describes its input, and every settable one
// with style accessors has its default.
TEST(FieldInput, EveryBuiltFieldHasOne) {
  // Fields that lack an input are gathered by name and compared with a known list at the end.
  std::vector<std::string> without_input;
  for (const ElementVtable* elem : all_elements()) {
    for (const ElementField& field : elem->fields) {
      // A field that still waits for a type cannot describe its input, so it must have none; the
      // remaining checks do not apply to it.
      if (!field.waits_for.empty()) {
        EXPECT_EQ(field.input, nullptr);
        continue;
      }
      if (field.input == nullptr) without_input.push_back(std::string(field.qualified_name));
      // A required field is given by the caller and a synthesized one is computed, so a default on
      // either would contradict its kind.
      if (field.required || field.synthesized) {
        EXPECT_FALSE(field.has_default()) << field.qualified_name;
      }
      if (field.settable) {
        // Checked in both directions: a default that styles cannot read is as wrong as a style
        // accessor without a default.
        EXPECT_EQ(field.has_default(), field.reads_styles())
            << field.qualified_name;
      }
    }
  }
  // Fields of built types read through a cast that waits for its type (the
  // outline's target through locatable selectors, children through the
  // item types, ...); the list shrinks as the casts arrive.
  const std::vector<std::string> casts_waiting = {
      "OutlineElem::target",
  };
  // The lists must be equal, so this fails when a new field lacks its input and also when a
  // waiting one gains it and its entry is still listed.
  EXPECT_EQ(without_input, casts_waiting);
}

// ---- Selector field filters -------------------------------------------------------------------

TEST(FieldFilters, PresentAndEqual) {
  // Filters refer to fields by number, so the id of body is looked up once here and used in each
  // filter below.
  const std::uint8_t body = *BoxElem::elem().field_id("body");
  Label intro(utils::PicoStr::intern("intro"));
  Content unset = Content::pack(BoxElem{});
  Content labelled = Content::pack(BoxElem{});
  labelled.set_label(intro);
  BoxElem with_body;
  // The optional is written out because none is itself a valid body: the field can be unset, set
  // to none or set to content.
  with_body.body = std::optional<Content>(text("a"));
  Content given = Content::pack(std::move(with_body));
  Styles styles;
  BoxElem::set_body(styles, text("a"));
  StyleChain chain(styles);
  StyleChain empty;

  const FieldFilter wants_a{body, Value::from_content(text("a"))};
  const FieldFilter wants_b{body, Value::from_content(text("b"))};
  const FieldFilter wants_none{body, Value()};
  // A label is no field of the element's table, so it has an id of its own that the filter check
  // treats apart.
  const FieldFilter wants_intro{FieldFilter::kLabelField, Value::from_label(intro)};
  // An id that the table does not have must count as a failed filter and not be used to read past
  // the end of the table.
  const FieldFilter past_table{200, Value()};
  struct Case {
    std::string name;
    // Held by reference, so the contents are declared before the table and outlive it.
    const Content& content;
    const StyleChain* styles;
    std::vector<FieldFilter> filters;
    bool fails;
  };
  // A null chain and an empty chain differ: with null, an unset field has no value and the filter
  // fails, while an empty chain still supplies the default, none, which equals wants_none. A value
  // on the instance is compared first, so given fails against b. All filters of a list must pass,
  // so one that fails settles the result.
  const std::vector<Case> cases = {
      {"no filters", unset, nullptr, {}, false},
      {"set field, equal", given, nullptr, {wants_a}, false},
      {"set field, unequal", given, nullptr, {wants_b}, true},
      {"unset field without styles", unset, nullptr, {wants_a}, true},
      {"unset field given by the styles", unset, &chain, {wants_a}, false},
      {"unset field, default from empty styles", unset, &empty, {wants_none}, false},
      {"the instance's value beats the styles", given, &chain, {wants_b}, true},
      {"label, equal", labelled, nullptr, {wants_intro}, false},
      {"label on content without one", unset, &chain, {wants_intro}, true},
      {"id past the table", given, nullptr, {past_table}, true},
      {"first failure decides", given, nullptr, {wants_b, wants_a}, true},
      {"all pass", labelled, &chain, {wants_a, wants_intro}, false},
  };
  for (const Case& c : cases) {
    // The function answers whether a filter fails, so true means that the content is rejected and
    // false that it is selected.
    EXPECT_EQ(field_filter_fails(c.content, c.styles, c.filters), c.fails) << c.name;
  }
}

TEST(FieldFilters, RepresentationNamesFields) {
  const std::uint8_t clip = *BoxElem::elem().field_id("clip");
  // The label is given an integer, which no label could equal; the representation prints the value
  // as it is and does not judge it.
  ElementSelector selector(BoxElem::elem(), {{clip, Value::from_bool(true)},
                                             {FieldFilter::kLabelField, Value::from_int(1)}});
  EXPECT_EQ(selector.repr(), "box.where(clip: true, label: 1)");
  // Made by `where`, an element selector always has a list, empty or not.
  EXPECT_EQ(ElementSelector(BoxElem::elem(), {}).repr(), "box.where(:)");
}

TEST(FieldFilters, SelectorHashStream) {
  // Writes the expected input to the hasher by hand, step by step, and compares the two results. A
  // change in the order or in the set of written parts changes the hash and fails here.
  const std::uint8_t clip = *BoxElem::elem().field_id("clip");
  ElementSelector plain(BoxElem::elem(), {});
  utils::StableHasher expected;
  expected.write_usize(0);
  hash_into(expected, BoxElem::elem());
  expected.write_usize(1);
  // The number of filters is written even when it is 0, so an empty list leaves its mark in the
  // hash.
  expected.write_usize(0);
  utils::StableHasher actual;
  plain.hash(actual);
  EXPECT_EQ(actual.finish128(), expected.finish128());

  ElementSelector filtered(BoxElem::elem(), {{clip, Value::from_bool(true)}});
  utils::StableHasher expected_filtered;
  expected_filtered.write_usize(0);
  hash_into(expected_filtered, BoxElem::elem());
  expected_filtered.write_usize(1);
  // One filter this time, so the count is 1 where the plain selector had 0; everything before it
  // is the same in both streams.
  expected_filtered.write_usize(1);
  // Within a filter the field id comes first and the value second.
  hash_into(expected_filtered, clip);
  hash_into(expected_filtered, Value::from_bool(true));
  utils::StableHasher actual_filtered;
  filtered.hash(actual_filtered);
  EXPECT_EQ(actual_filtered.finish128(), expected_filtered.finish128());
}

}  // namespace style_fields_test
}  // namespace selvo::library
