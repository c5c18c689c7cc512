/*
 * Runs element constructors and set rules on hand-built arguments and compares the fields,
 * properties or errors that come back. Every argument is written as a name, a value and a span
 * number, and an empty name makes it positional. The helper templates reach an element through its
 * static vtable with an engine of their own for each call, so no state passes between calls. Most
 * tests then read the packed element's fields, the ids of the pushed properties, or the text that
 * describe makes of a result. The last tests fill a Scope with define and call the bound functions
 * by name.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/box_elem.hpp"
#include "selvo/library/elements/layout/columns_elem.hpp"
#include "selvo/library/elements/layout/flush_elem.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/layout/hide_elem.hpp"
#include "selvo/library/elements/layout/inline_elem.hpp"
#include "selvo/library/elements/layout/layout_elem.hpp"
#include "selvo/library/elements/layout/move_elem.hpp"
#include "selvo/library/elements/layout/pad_elem.hpp"
#include "selvo/library/elements/layout/page_elem.hpp"
#include "selvo/library/elements/layout/pagebreak_elem.hpp"
#include "selvo/library/elements/layout/place_elem.hpp"
#include "selvo/library/elements/layout/repeat_elem.hpp"
#include "selvo/library/elements/layout/rotate_elem.hpp"
#include "selvo/library/elements/layout/scale_elem.hpp"
#include "selvo/library/elements/layout/skew_elem.hpp"
#include "selvo/library/elements/layout/stack_elem.hpp"
#include "selvo/library/elements/layout/v_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/layout/layout_natives.hpp"
#include "selvo/library/layout/set_rules.hpp"

namespace selvo::library::layout {
namespace elements_test {

using testing::ArgSpec;
using testing::describe;
using testing::make_args;
using testing::str_value;

Value pt(double points) { return Value::from_length(Length::from_abs(Abs::pt(points))); }
Value mm(double value) { return Value::from_length(Length::from_abs(Abs::mm(value))); }
Value em(double value) { return Value::from_length(Length::from_em(Em(value))); }
// Takes a number of percent and stores the fraction, so percent(50) holds Ratio(0.5) and
// percent(200) holds Ratio(2).
Value percent(double value) { return Value::from_ratio(Ratio(value / 100.0)); }
Value body() { return Value::from_content(Content::empty()); }
Value align(Alignment alignment) { return alignment.into_value(); }
// The pairs are taken by value so that each value can be moved into the Dict; the keys are only
// views and must stay valid until the call returns, which string literals do.
Value dict(std::vector<std::pair<std::string_view, Value>> pairs) {
  Dict out;
  for (auto& [key, value] : pairs) out.insert(Str(key), std::move(value));
  return Value::from_dict(std::move(out));
}
Rel rel(Length length) { return Rel::from_length(length); }
Rel rel_em(double value) { return rel(Length::from_em(Em(value))); }

// Takes E as a template argument so that each instantiation is a plain function with the same
// signature, which lets tables of cases store its address. The arguments die with the call, so a
// test that wants to see what was left over has to build its own Args.
template <class E>
DiagResult<Content> construct(std::vector<ArgSpec> specs) {
  testing::TestEngine test;
  Args args = make_args(std::move(specs));
  return E::kVtable.construct(test.engine, args);
}

// Needs a successful result whose content really is an E. The reference points into content that
// the result keeps alive, so the result must stay in scope for as long as the fields are read.
template <class E>
const E& fields(const DiagResult<Content>& made) {
  return **made.value().template to_packed<E>();
}

// A set rule of E run on the arguments, and how many arguments it left.
template <class E>
std::pair<DiagResult<Styles>, std::size_t> set_rule(std::vector<ArgSpec> specs) {
  testing::TestEngine test;
  Args args = make_args(std::move(specs));
  // Reading consumes arguments, so the rule has to run before args.size() is taken; the count is
  // then what the rule passed over.
  auto styles = E::kVtable.set(test.engine, args);
  return {std::move(styles), args.size()};
}

// The field ids of the properties a set rule pushed, in order.
std::vector<int> ids(const DiagResult<Styles>& styles) {
  std::vector<int> out;
  // Every entry is dereferenced as a property, so this fits only styles made of properties, such
  // as those the set rules here return.
  for (const StyleEntry& entry : styles.value().entries()) {
    out.push_back(entry.property()->id);
  }
  return out;
}

// One row of a table that mixes element types: the function pointer hides which element is built,
// and error is the full text that describe must give, with the message, "@" and the span.
struct ErrorCase {
  const char* name;
  DiagResult<Content> (*construct)(std::vector<ArgSpec>);
  std::vector<ArgSpec> args;
  std::string error;
};

// The span in each expected text tells which argument gets the blame. Arguments are numbered from
// 10, while an error with no argument to point at, such as a missing body, comes out at 3.
TEST(LayoutElements, ConstructorErrors) {
  // Several rows depend on what an earlier step consumed. A lone "a5" is taken as the paper and a
  // lone 1em as the padding, so in both cases nothing remains for the body. A float is not taken
  // as a column count, so 2.5 reaches the body and fails there as content. The stack row expects
  // two errors joined by ";;", because a bad child does not stop the later ones from being
  // checked.
  const ErrorCase cases[] = {
      {"page takes a positional paper, then wants a body", &construct<PageElem>,
       {{"", str_value("a5"), 10}}, "missing argument: body @ 3"},
      {"page with inside and left margins", &construct<PageElem>,
       {{"margin", dict({{"inside", pt(1)}, {"left", pt(1)}}), 10}, {"", body(), 11}},
       "`inside` and `outside` are mutually exclusive with `left` and `right` @ 10"},
      {"page binding center", &construct<PageElem>,
       {{"binding", align(HAlignment::Center), 10}, {"", body(), 11}},
       "must be `left` or `right` @ 10"},
      {"page number-align horizon", &construct<PageElem>,
       {{"number-align", align(Alignment::both(HAlignment::Left, VAlignment::Horizon)), 10},
        {"", body(), 11}},
       "expected `top` or `bottom`, found horizon @ 10"},
      {"page columns zero", &construct<PageElem>,
       {{"columns", Value::from_int(0), 10}, {"", body(), 11}}, "number must be positive @ 10"},
      {"page bleed auto", &construct<PageElem>,
       {{"bleed", Value::auto_(), 10}, {"", body(), 11}},
       "expected relative length or dictionary, found auto @ 10"},
      {"pagebreak to left", &construct<PagebreakElem>, {{"to", str_value("left"), 10}},
       "expected \"even\", \"odd\", or none @ 10"},
      {"pad without body", &construct<PadElem>, {{"", em(1), 10}}, "missing argument: body @ 3"},
      {"pad side of the wrong kind", &construct<PadElem>,
       {{"left", str_value("a"), 10}, {"", body(), 11}},
       "expected relative length, found string @ 10"},
      {"scale by a relative length", &construct<ScaleElem>,
       {{"x", Value::from_rel(Rel{Ratio(0.5), Length::from_abs(Abs::pt(1))}), 10},
        {"", body(), 11}},
       "expected ratio, length, or auto, found relative length @ 10"},
      {"scale without body", &construct<ScaleElem>, {{"", percent(50), 10}},
       "missing argument: body @ 3"},
      {"move without body", &construct<MoveElem>, {}, "missing argument: body @ 3"},
      {"rotate without body", &construct<RotateElem>, {}, "missing argument: body @ 3"},
      {"skew without body", &construct<SkewElem>, {}, "missing argument: body @ 3"},
      {"align without body", &construct<AlignElem>, {{"", align(HAlignment::Center), 10}},
       "missing argument: body @ 3"},
      {"place scope page", &construct<PlaceElem>,
       {{"scope", str_value("page"), 10}, {"", body(), 11}},
       "expected \"column\" or \"parent\" @ 10"},
      {"place without body", &construct<PlaceElem>, {}, "missing argument: body @ 3"},
      {"columns zero", &construct<ColumnsElem>, {{"", Value::from_int(0), 10}, {"", body(), 11}},
       "number must be positive @ 10"},
      {"columns with a float first", &construct<ColumnsElem>,
       {{"", Value::from_float(2.5), 10}, {"", body(), 11}},
       "expected content, found float @ 10"},
      {"v auto", &construct<VElem>, {{"", Value::auto_(), 10}},
       "expected relative length or fraction, found auto @ 10"},
      {"h without amount", &construct<HElem>, {}, "missing argument: amount @ 3"},
      {"stack with two bad children", &construct<StackElem>,
       {{"", Value::auto_(), 10}, {"", Value::from_int(1), 11}},
       "expected relative length, fraction, or content, found auto @ 10 ;; "
       "expected relative length, fraction, or content, found integer @ 11"},
      {"repeat without body", &construct<RepeatElem>, {}, "missing argument: body @ 3"},
      {"hide without body", &construct<HideElem>, {}, "missing argument: body @ 3"},
      {"layout without func", &construct<LayoutElem>, {}, "missing argument: func @ 3"},
      {"inline", &construct<InlineElem>, {}, "cannot be constructed manually @ 3"},
      {"block height of the wrong kind", &construct<BlockElem>, {{"height", str_value("a"), 10}},
       "expected auto, relative length, or fraction, found string @ 10"},
  };
  // The trace adds the row's name to a failure, and EXPECT lets the remaining rows run after one
  // has failed.
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(c.construct(c.args)), c.error);
  }
}

// The constructor does not return a PageElem but a styled sequence: the page's fields become
// styles, and the body sits between two page breaks.
TEST(PageElem, ConstructorWrapsTheBodyInSharedBreaks) {
  auto made = construct<PageElem>({{"", str_value("a5"), 10}, {"", body(), 11}});
  ASSERT_TRUE(made.has_value()) << describe(made);
  const auto& styled = fields<foundations::StyledElem>(made);
  EXPECT_EQ(styled.styles.size(), 2u);  // width and height of the paper
  // The sequence holds the weak break, the flush, one child that is not examined here, and the
  // boundary break, in that order.
  const auto& children = (*styled.child.to_packed<foundations::SequenceElem>())->children;
  ASSERT_EQ(children.size(), 4u);
  // same_box compares identity, not equality, so a freshly made break with the same fields would
  // fail; the constructor must hand out the shared one.
  EXPECT_TRUE(children[0].same_box(pagebreak_weak_singleton()));
  EXPECT_TRUE(children[1].is<FlushElem>());
  EXPECT_TRUE(children[3].same_box(pagebreak_boundary_singleton()));
  // The closing break is weak as well and differs by its boundary mark. Its target stays unset,
  // which is not the same as being set to a default value.
  const auto& boundary = **pagebreak_boundary_singleton().to_packed<PagebreakElem>();
  EXPECT_EQ(boundary.boundary, true);
  EXPECT_EQ(boundary.weak, Settable<bool>(true));
  EXPECT_FALSE(boundary.to.is_set());
  // boundary is optional, and the opening break leaves it empty instead of storing false.
  EXPECT_EQ((**pagebreak_weak_singleton().to_packed<PagebreakElem>()).boundary, std::nullopt);
}

TEST(PageElem, SetRuleTakesThePaperThenItsFields) {
  auto set = set_rule<PageElem>;
  // A given width wins over the paper's.
  auto [a5, left_a5] = set({{"paper", str_value("a5"), 10}, {"width", mm(100), 11}});
  // Width (1) is supplied by both the paper and the argument but is pushed once; height (2) comes
  // from the paper alone.
  EXPECT_EQ(ids(a5), (std::vector<int>{1, 2}));
  EXPECT_EQ(left_a5, 0u);
  // "A4" is no paper name: it stays for the caller's unexpected-argument check.
  auto [upper, left_upper] = set({{"", str_value("A4"), 10}});
  // The rule succeeds without pushing anything, so only the leftover count of 1 shows that the
  // string was not understood.
  EXPECT_TRUE(ids(upper).empty());
  EXPECT_EQ(left_upper, 1u);
  // Given by name, the same string cannot be passed over: the rule fails, and the message lists
  // accepted names, of which one is looked up here.
  auto named_upper = set({{"paper", str_value("A4"), 10}}).first;
  ASSERT_FALSE(named_upper.has_value());
  EXPECT_NE(describe(named_upper).find("\"us-letter\""), std::string::npos);
  // An explicit auto counts as given, so margin is pushed like any other value.
  auto [margin, left_margin] = set({{"margin", Value::auto_(), 10}, {"flipped", Value::from_bool(true), 11}});
  EXPECT_EQ(ids(margin), (std::vector<int>{3, 4}));
}

// Each side takes the most specific argument that reaches it: its own name first, then its axis (x
// or y), then rest, then the positional length. The cases below set neighbours in that chain
// against each other.
TEST(PadElem, ShorthandsResolveIntoFourSides) {
  auto one = construct<PadElem>({{"", em(1), 10}, {"", body(), 11}});
  ASSERT_TRUE(one.has_value()) << describe(one);
  const PadElem& all = fields<PadElem>(one);
  // The loop goes over pointers to the four fields, so the element is read in place and no side is
  // forgotten.
  for (const Settable<Rel>* side : {&all.left, &all.top, &all.right, &all.bottom}) {
    EXPECT_EQ(*side, Settable<Rel>(rel_em(1)));
  }

  // Left is reached by both x (1em) and its own name (2em) and keeps 2em, while right has only x
  // and gets 1em.
  auto x_left = construct<PadElem>({{"x", em(1), 10}, {"left", em(2), 11}, {"", body(), 12}});
  const PadElem& xl = fields<PadElem>(x_left);
  EXPECT_EQ(xl.left, Settable<Rel>(rel_em(2)));
  EXPECT_EQ(xl.right, Settable<Rel>(rel_em(1)));
  // Neither y nor rest was given, so the vertical sides stay unset and do not become zero; an
  // unset field can still take its value from elsewhere.
  EXPECT_FALSE(xl.top.is_set());
  EXPECT_FALSE(xl.bottom.is_set());

  // A positional length is consumed even when rest is given, and ignored.
  Args args = make_args({{"rest", em(1), 10}, {"", em(2), 11}, {"", body(), 12}});
  // The vtable is called directly here because the construct helper would destroy args before they
  // could be checked for leftovers.
  testing::TestEngine test;
  auto rest = PadElem::kVtable.construct(test.engine, args);
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(fields<PadElem>(rest).top, Settable<Rel>(rel_em(1)));
  // Had the positional length been left in place, it would still be here, or would have been read
  // as the body in front of the real one.
  EXPECT_TRUE(args.empty());

  // y reaches only the vertical sides, with ids 1 and 3; x would reach 0 and 2.
  EXPECT_EQ(ids(set_rule<PadElem>({{"y", pt(5), 10}}).first), (std::vector<int>{1, 3}));
  // The shorthands exist only while arguments are read. They have no field id, so no property can
  // ever carry them.
  EXPECT_FALSE(PadElem::kVtable.field_id("x"));
  EXPECT_FALSE(PadElem::kVtable.field_id("rest"));
}

// The positional factor is a fallback for each axis on its own, so naming one axis does not switch
// it off for the other.
TEST(ScaleElem, TheFactorFeedsUnnamedAxes) {
  auto both = construct<ScaleElem>({{"", percent(50), 10}, {"", body(), 11}});
  ASSERT_TRUE(both.has_value()) << describe(both);
  Smart<ScaleAmount> half(ScaleAmount(Ratio(0.5)));
  EXPECT_EQ(fields<ScaleElem>(both).x, Settable<Smart<ScaleAmount>>(half));
  EXPECT_EQ(fields<ScaleElem>(both).y, Settable<Smart<ScaleAmount>>(half));

  // x has its own 50% and ignores the factor, while y has none and takes the 200%, stored as a
  // ratio of 2.
  auto mixed = construct<ScaleElem>({{"", percent(200), 10}, {"x", percent(50), 11}, {"", body(), 12}});
  ASSERT_TRUE(mixed.has_value());
  EXPECT_EQ(fields<ScaleElem>(mixed).x, Settable<Smart<ScaleAmount>>(half));
  EXPECT_EQ(fields<ScaleElem>(mixed).y,
            Settable<Smart<ScaleAmount>>(Smart<ScaleAmount>(ScaleAmount(Ratio(2)))));

  // Without a factor there is nothing to fall back on, so y stays unset and does not copy x.
  auto only_x = construct<ScaleElem>({{"x", percent(50), 10}, {"", body(), 11}});
  EXPECT_FALSE(fields<ScaleElem>(only_x).y.is_set());
  EXPECT_FALSE(ScaleElem::kVtable.field_id("factor"));
}

// spacing is a shorthand like those of the padding: it fills above and below unless they are given
// themselves. The block is built here without a body, which its constructor accepts.
TEST(BlockElem, SpacingFeedsAboveAndBelow) {
  auto both = construct<BlockElem>({{"spacing", pt(5), 10}});
  ASSERT_TRUE(both.has_value()) << describe(both);
  Smart<Spacing> five(Spacing(rel(Length::from_abs(Abs::pt(5)))));
  EXPECT_EQ(fields<BlockElem>(both).above, Settable<Smart<Spacing>>(five));
  EXPECT_EQ(fields<BlockElem>(both).below, Settable<Smart<Spacing>>(five));

  // below keeps its own 1em while above still falls back to the 5pt of spacing.
  auto below = construct<BlockElem>({{"spacing", pt(5), 10}, {"below", em(1), 11}});
  EXPECT_EQ(fields<BlockElem>(below).above, Settable<Smart<Spacing>>(five));
  EXPECT_EQ(fields<BlockElem>(below).below,
            Settable<Smart<Spacing>>(Smart<Spacing>(Spacing(rel_em(1)))));

  // An auto spacing is still a given one, so it is pushed to both fields (9 and 10) and not
  // dropped.
  EXPECT_EQ(ids(set_rule<BlockElem>({{"spacing", Value::auto_(), 10}}).first),
            (std::vector<int>{9, 10}));
  EXPECT_FALSE(BlockElem::kVtable.field_id("spacing"));
}

// The rule pushes property 2 whether or not arguments are given, so even an empty rule on this
// element yields one entry.
TEST(VElem, SetRuleAlwaysClearsAttach) {
  EXPECT_EQ(ids(set_rule<VElem>({{"weak", Value::from_bool(true), 10}}).first),
            (std::vector<int>{1, 2}));
  EXPECT_EQ(ids(set_rule<VElem>({}).first), (std::vector<int>{2}));
  auto made = construct<VElem>({{"", Value::from_fr(Fr(1)), 10}});
  ASSERT_TRUE(made.has_value());
  // An element built by the constructor also starts with attach off.
  EXPECT_FALSE(fields<VElem>(made).attach);
  EXPECT_EQ(VElem::kVtable.field_id("amount"), 0);
  EXPECT_EQ(VElem::kVtable.field_id("weak"), 1);
  // attach takes up an id after amount (0) and weak (1) but cannot be found by name, so a lookup
  // that starts from a name never reaches it.
  EXPECT_FALSE(VElem::kVtable.field_id("attach"));
}

// A set rule pushes the fields it was given in field order, whatever the
// order of the arguments, with the shorthands resolved and never pushed.
TEST(SetRules, PushGivenFieldsInFieldOrder) {
  // Holds the set_rule instantiation to run, its arguments, and the ids expected in the exact
  // order of pushing.
  struct Case {
    const char* name;
    std::pair<DiagResult<Styles>, std::size_t> (*set)(std::vector<ArgSpec>);
    std::vector<ArgSpec> args;
    std::vector<int> ids;
    // Arguments the rule must leave untouched. It defaults to zero and is 1 where page or scale
    // meets a positional body, which is not theirs to take in a set rule.
    std::size_t left = 0;
  };
  // Many rows give the arguments in reverse, so that ids in argument order would fail: foreground
  // before width must still give 1, 17. Padding with both left and rest gives four ids, not five,
  // since left is resolved before anything is pushed. Block and box do take a positional body, as
  // id 0 and id 8 or 9 beside clip, unlike page and scale. In the long page row the ids jump from
  // 8 to 10 because no argument there feeds 9.
  const Case cases[] = {
      {"page: foreground before width", &set_rule<PageElem>,
       {{"foreground", body(), 10}, {"width", mm(100), 11}}, {1, 17}},
      {"page: positional paper", &set_rule<PageElem>, {{"", str_value("a5"), 10}}, {1, 2}},
      {"page: every plain field", &set_rule<PageElem>,
       {{"columns", Value::from_int(2), 10}, {"fill", Value::auto_(), 11},
        {"supplement", Value::auto_(), 12}, {"header", Value::auto_(), 13},
        {"header-ascent", percent(10), 14}, {"footer", Value::auto_(), 15},
        {"footer-descent", percent(10), 16}, {"background", body(), 17},
        {"binding", Value::auto_(), 18}, {"bleed", pt(1), 19},
        {"number-align", align(Alignment(HAlignment::Left)), 20}},
       {5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16}},
      {"page: a positional body stays", &set_rule<PageElem>, {{"", body(), 10}}, {}, 1},
      {"pad: rest and a side", &set_rule<PadElem>, {{"left", pt(2), 10}, {"rest", pt(1), 11}},
       {0, 1, 2, 3}},
      {"pad: x", &set_rule<PadElem>, {{"x", pt(1), 10}}, {0, 2}},
      {"pad: positional", &set_rule<PadElem>, {{"", pt(1), 10}}, {0, 1, 2, 3}},
      {"block: body and width", &set_rule<BlockElem>, {{"", body(), 10}, {"width", pt(1), 11}},
       {0, 13}},
      {"block: spacing and below", &set_rule<BlockElem>,
       {{"below", em(1), 10}, {"spacing", pt(5), 11}, {"sticky", Value::from_bool(true), 12}},
       {9, 10, 12}},
      {"block: nothing", &set_rule<BlockElem>, {}, {}},
      {"scale: factor", &set_rule<ScaleElem>, {{"", percent(50), 10}}, {1, 2}},
      {"scale: y and reflow", &set_rule<ScaleElem>,
       {{"reflow", Value::from_bool(true), 10}, {"y", percent(50), 11}}, {2, 4}},
      {"scale: a positional body stays", &set_rule<ScaleElem>, {{"", body(), 10}}, {}, 1},
      {"box: body and clip", &set_rule<BoxElem>, {{"", body(), 10}, {"clip", Value::from_bool(true), 11}},
       {8, 9}},
  };
  for (const Case& c : cases) {
    auto [styles, left] = c.set(c.args);
    // ASSERT is needed because ids() reads the value and so requires success; a row that fails
    // here ends the test, and later rows do not run.
    ASSERT_TRUE(styles.has_value()) << c.name << ": " << describe(styles);
    EXPECT_EQ(ids(styles), c.ids) << c.name;
    EXPECT_EQ(left, c.left) << c.name;
  }
}

// Ids alone cannot tell which argument won, so the values are read back here. x gives 1pt to both
// horizontal sides, then right replaces its own with 3pt, leaving 1pt and 3pt.
TEST(SetRules, PushedValuesAreTheResolvedOnes) {
  auto [styles, left] = set_rule<PadElem>({{"x", pt(1), 10}, {"right", pt(3), 11}});
  ASSERT_TRUE(styles.has_value());
  const auto& entries = styles.value().entries();
  // The size is asserted first because both entries are indexed below.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].property()->value.read_as<Rel>(PadElem::elem(), PadElem::kLeft),
            rel(Length::from_abs(Abs::pt(1))));
  EXPECT_EQ(entries[1].property()->value.read_as<Rel>(PadElem::elem(), PadElem::kRight),
            rel(Length::from_abs(Abs::pt(3))));
  auto page = set_rule<PageElem>({{"paper", str_value("a5"), 10}}).first;
  ASSERT_TRUE(page.has_value());
  // Entry 0 is the width and entry 1 the height, following the field order; A5 paper is 210mm
  // tall.
  EXPECT_EQ(page.value().entries()[1].property()->value.read_as<Smart<Length>>(PageElem::elem(), PageElem::kHeight),
            Smart<Length>(Length::from_abs(Abs::mm(210))));
}

// A field whose type is not built yet fails the constructor and the set rule
// only when it is given, at its own span, after the fields before it.
TEST(SetRules, FieldsThatWaitAreRefusedWhenGiven) {
  // Rows point at a vtable instead of a helper instantiation, so one table can run both
  // constructors and set rules of different elements.
  struct Case {
    const char* name;
    // Chooses the entry point: true runs the set rule, false the constructor.
    bool set;
    const ElementVtable* elem;
    std::vector<ArgSpec> args;
    std::string error;
  };
  // The equation's number alignment waited for its type, which it has now.
  const std::string align_of = "expected alignment, found length";
  // Each row passes a value of the wrong type on purpose: the type error proves that the field was
  // looked at, which a silent success would not. In the row with both fill and stroke, both are
  // wrong, and the expected text belongs to fill, the one read first.
  const Case cases[] = {
      {"equation call: number-align is read", false, &math::EquationElem::kVtable,
       {{"number-align", pt(1), 10}, {"", Value::from_str(Str("a")), 11}}, align_of},
      {"equation set: number-align is read", true, &math::EquationElem::kVtable, {{"number-align", pt(1), 10}},
       align_of},
      {"block: an earlier field fails first", true, &BlockElem::kVtable,
       {{"fill", pt(1), 10}, {"stroke", pt(1), 11}}, "expected color, gradient, tiling, or none, found length"},
      {"block: stroke is read", true, &BlockElem::kVtable, {{"stroke", Value::from_int(1), 10}},
       "expected length, color, gradient, tiling, dictionary, stroke, or none, found integer"},
      {"page: numbering is read", true, &PageElem::kVtable, {{"numbering", Value::from_int(1), 10}},
       "expected string, function, or none, found integer"},
  };
  for (const Case& c : cases) {
    testing::TestEngine test;
    Args args = make_args(c.args);
    std::string got;
    if (c.set) {
      got = describe(c.elem->set(test.engine, args));
    } else {
      got = describe(c.elem->construct(test.engine, args));
    }
    // The rows hold only the message, so it is searched for inside the described text, which also
    // carries the span.
    EXPECT_NE(got.find(c.error), std::string::npos) << c.name << ": " << got;
  }
  // Not given, nothing waits: the box is built with the fields it got.
  auto made = construct<BoxElem>({{"clip", Value::from_bool(true), 10}, {"", body(), 11}});
  ASSERT_TRUE(made.has_value()) << describe(made);
  // The two given fields are stored, and width, which was not given, remains unset.
  EXPECT_EQ(fields<BoxElem>(made).clip, Settable<bool>(true));
  EXPECT_TRUE(fields<BoxElem>(made).body.is_set());
  EXPECT_FALSE(fields<BoxElem>(made).width.is_set());
}

// The count is recognised by its type among the positional arguments, so it may be omitted and the
// body can then come first.
TEST(ColumnsElem, CountIsFoundAmongThePositionals) {
  auto three = construct<ColumnsElem>({{"", Value::from_int(3), 10}, {"", body(), 11}});
  ASSERT_TRUE(three.has_value()) << describe(three);
  // The first get() unwraps the settable field and the second get is the number inside the count
  // type.
  EXPECT_EQ(fields<ColumnsElem>(three).count.get().get, 3u);
  auto plain = construct<ColumnsElem>({{"", body(), 10}, {"gutter", percent(10), 11}});
  ASSERT_TRUE(plain.has_value());
  // An omitted count stays unset; the default is not written into the element.
  EXPECT_FALSE(fields<ColumnsElem>(plain).count.is_set());
  EXPECT_EQ(fields<ColumnsElem>(plain).gutter, Settable<Rel>(Rel::from_ratio(Ratio(0.1))));
}

// A child is kept as the alternative its value converts to: 2pt becomes a relative length, 1fr a
// fraction, and a string turns into content.
TEST(StackElem, ChildrenKeepTheirKinds) {
  auto made = construct<StackElem>(
      {{"", pt(2), 10}, {"", Value::from_fr(Fr(1)), 11}, {"", str_value("a"), 12}});
  ASSERT_TRUE(made.has_value()) << describe(made);
  const auto& children = fields<StackElem>(made).children;
  ASSERT_EQ(children.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<Rel>(children[0].v));
  EXPECT_TRUE(std::holds_alternative<Fr>(children[1].v));
  EXPECT_TRUE(std::holds_alternative<Content>(children[2].v));
  // Children are optional, so an empty stack is built and does not report a missing argument.
  EXPECT_TRUE(construct<StackElem>({}).has_value());
}

TEST(LayoutScope, BindsItsNamesInOrder) {
  Scope scope;
  define(scope);
  // The whole list is compared, so a name that is missing, added or moved fails the test. A new
  // binding in define needs its place here too.
  const std::vector<std::string> expected = {
      "length", "angle",  "ratio",  "relative", "fraction", "direction", "alignment",
      "page",   "pagebreak", "v",   "h",        "box",      "block",     "stack",
      "grid",   "columns", "colbreak", "place", "align",    "pad",       "repeat",
      "move",   "scale",  "rotate", "skew",     "hide",     "measure",   "layout"};
  std::vector<std::string> names;
  for (const auto& [name, binding] : scope) {
    names.push_back(std::string(name.view()));
    EXPECT_EQ(binding.category, BindingCategory::Layout) << name.view();
  }
  EXPECT_EQ(names, expected);
  // Each binding received the Layout category, but the scope itself must not keep it once define
  // has returned.
  EXPECT_EQ(scope.category(), std::nullopt);
}

// The name must be bound in the scope and hold a function, since neither is checked here. The
// caller passes the engine in, so the function runs with that engine and its context.
DiagResult<Value> call(const Scope& scope, std::string_view name, testing::TestEngine& test,
                       std::vector<ArgSpec> specs) {
  return scope.get(name)->value.as_func().call_impl(test.engine, test.context,
                                                     make_args(std::move(specs)));
}

TEST(LayoutScope, LayoutMakesItsElementAndMeasureWantsContext) {
  Scope scope;
  define(scope);
  testing::TestEngine test;
  // An element function serves as the callback. The result is a LayoutElem that wraps it, not the
  // content that calling it would give.
  auto made = call(scope, "layout", test, {{"", Value::from_func(Func::element(HideElem::elem())), 10}});
  ASSERT_TRUE(made.has_value()) << describe(made);
  EXPECT_TRUE(made.value().as_content().is<LayoutElem>());
  EXPECT_EQ(describe(call(scope, "layout", test, {})), "missing argument: func @ 3");

  // The argument is valid here, so what fails is the context, in which nothing is known. The hints
  // follow the message, separated by bars.
  auto measured = call(scope, "measure", test, {{"", body(), 10}});
  EXPECT_EQ(describe(measured),
            "can only be used when context is known @ 3 | try wrapping this in a `context` "
            "expression | the `context` expression should wrap everything that depends on this "
            "function");
  // With both a bad width and no known context, the width is reported: arguments are read before
  // the context is asked for.
  EXPECT_EQ(describe(call(scope, "measure", test, {{"width", body(), 10}, {"", body(), 11}})),
            "expected length or auto, found content @ 10");
}

}  // namespace elements_test
}  // namespace selvo::library::layout
