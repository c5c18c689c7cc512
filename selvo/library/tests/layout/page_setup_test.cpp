/*
 * Checks how page settings are read from document values: paper names, the binding side, margins
 * and bleeds. Small builders turn C++ numbers and strings into document values, and
 * `FromValue<T>::cast` turns those into a typed setting or an error whose message is compared word
 * for word. Bindings, margins and bleeds also travel back through `into_value` and `repr`, which
 * shows what a document would see after setting them. Margins are folded as well, with an inner
 * setting laid over an outer one. The tests share constant tables and helpers but no mutable
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/layout/alignment.hpp"
#include "selvo/library/layout/page_setup.hpp"

namespace selvo::library {
namespace page_setup_test {

Value text(std::string_view value) { return Value::from_str(Str(value)); }
Value cm(double value) { return Value::from_length(Length::from_abs(Abs::cm(value))); }
// Takes percent, stores a fraction: `percent(10)` holds the ratio 0.1.
Value percent(double value) { return Value::from_ratio(Ratio(value / 100.0)); }
// Takes the pairs by value so that the values can be moved into the dictionary. They go in one by
// one in the order written, which lets a case place a bad key before or after another entry.
Value dict(std::vector<std::pair<std::string_view, Value>> pairs) {
  Dict out;
  for (auto& [key, value] : pairs) out.insert(Str(key), std::move(value));
  return Value::from_dict(std::move(out));
}
// A relative length with a zero ratio, which is why a plain 1cm margin reads back as `0% +
// 28.35pt`.
Rel rel_cm(double value) { return Rel::from_length(Length::from_abs(Abs::cm(value))); }
MarginSide side_cm(double value) { return MarginSide{rel_cm(value)}; }

// ---- Papers ----

struct PaperCase {
  // Matched exactly, including the accents of the French names.
  std::string_view name;
  // Width and height are in millimetres as the paper is defined, so a few rows are wider than tall
  // and some are fractional.
  double width_mm;
  double height_mm;
};

// Every paper by name, in the order of the accepted values.
const PaperCase kPaperCases[] = {
    {"a0", 841, 1189}, {"a1", 594, 841}, {"a2", 420, 594}, {"a3", 297, 420},
    {"a4", 210, 297}, {"a5", 148, 210}, {"a6", 105, 148}, {"a7", 74, 105},
    {"a8", 52, 74}, {"a9", 37, 52}, {"a10", 26, 37}, {"a11", 18, 26},
    {"iso-b1", 707, 1000}, {"iso-b2", 500, 707}, {"iso-b3", 353, 500}, {"iso-b4", 250, 353},
    {"iso-b5", 176, 250}, {"iso-b6", 125, 176}, {"iso-b7", 88, 125}, {"iso-b8", 62, 88},
    {"iso-c3", 324, 458}, {"iso-c4", 229, 324}, {"iso-c5", 162, 229}, {"iso-c6", 114, 162},
    {"iso-c7", 81, 114}, {"iso-c8", 57, 81}, {"din-d3", 272, 385}, {"din-d4", 192, 272},
    {"din-d5", 136, 192}, {"din-d6", 96, 136}, {"din-d7", 68, 96}, {"din-d8", 48, 68},
    {"sis-g5", 169, 239}, {"sis-e5", 115, 220}, {"ansi-a", 216, 279}, {"ansi-b", 279, 432},
    {"ansi-c", 432, 559}, {"ansi-d", 559, 864}, {"ansi-e", 864, 1118}, {"arch-a", 229, 305},
    {"arch-b", 305, 457}, {"arch-c", 457, 610}, {"arch-d", 610, 914}, {"arch-e1", 762, 1067},
    {"arch-e", 914, 1219}, {"jis-b0", 1030, 1456}, {"jis-b1", 728, 1030}, {"jis-b2", 515, 728},
    {"jis-b3", 364, 515}, {"jis-b4", 257, 364}, {"jis-b5", 182, 257}, {"jis-b6", 128, 182},
    {"jis-b7", 91, 128}, {"jis-b8", 64, 91}, {"jis-b9", 45, 64}, {"jis-b10", 32, 45},
    {"jis-b11", 22, 32}, {"sac-d0", 764, 1064}, {"sac-d1", 532, 760}, {"sac-d2", 380, 528},
    {"sac-d3", 264, 376}, {"sac-d4", 188, 260}, {"sac-d5", 130, 184}, {"sac-d6", 92, 126},
    {"iso-id-1", 85.6, 53.98}, {"iso-id-2", 74, 105}, {"iso-id-3", 88, 125},
    {"asia-f4", 210, 330}, {"jp-shiroku-ban-4", 264, 379}, {"jp-shiroku-ban-5", 189, 262},
    {"jp-shiroku-ban-6", 127, 188}, {"jp-kiku-4", 227, 306}, {"jp-kiku-5", 151, 227},
    {"jp-business-card", 91, 55}, {"cn-business-card", 90, 54}, {"eu-business-card", 85, 55},
    {"fr-tellière", 340, 440}, {"fr-couronne-écriture", 360, 460},
    {"fr-couronne-édition", 370, 470}, {"fr-raisin", 500, 650}, {"fr-carré", 450, 560},
    {"fr-jésus", 560, 760}, {"uk-brief", 406.4, 342.9}, {"uk-draft", 254, 406.4},
    {"uk-foolscap", 203.2, 330.2}, {"uk-quarto", 203.2, 254}, {"uk-crown", 508, 381},
    {"uk-book-a", 111, 178}, {"uk-book-b", 129, 198}, {"us-letter", 215.9, 279.4},
    {"us-legal", 215.9, 355.6}, {"us-tabloid", 279.4, 431.8}, {"us-executive", 184.15, 266.7},
    {"us-foolscap-folio", 215.9, 342.9}, {"us-statement", 139.7, 215.9},
    {"us-ledger", 431.8, 279.4}, {"us-oficio", 215.9, 340.36}, {"us-gov-letter", 203.2, 266.7},
    {"us-gov-legal", 215.9, 330.2}, {"us-business-card", 88.9, 50.8},
    {"us-digest", 139.7, 215.9}, {"us-trade", 152.4, 228.6}, {"newspaper-compact", 280, 430},
    {"newspaper-berliner", 315, 470}, {"newspaper-broadsheet", 381, 578},
    {"presentation-16-9", 297, 167.0625}, {"presentation-4-3", 280, 210},
};

TEST(Paper, EveryPaperByName) {
  // Both sizes are asserted before the loop, because one index runs through both tables and must
  // be valid in each.
  ASSERT_EQ(std::size(kPaperCases), 107u);
  ASSERT_EQ(all_papers().size(), 107u);
  for (std::size_t i = 0; i < std::size(kPaperCases); ++i) {
    const PaperCase& c = kPaperCases[i];
    SCOPED_TRACE(c.name);
    // Position matters here, not just membership: the paper at index i must be the one in row i.
    EXPECT_EQ(all_papers()[i].name, c.name);
    auto paper = FromValue<Paper>::cast(text(c.name));
    ASSERT_TRUE(paper.has_value());
    // Compared without tolerance. Both sides must come from the same number of millimetres, so a
    // value that had been rounded on the way would show up.
    EXPECT_EQ(paper.value().width(), Abs::mm(c.width_mm));
    EXPECT_EQ(paper.value().height(), Abs::mm(c.height_mm));
    // `castable` has to agree with `cast`, here for accepted names and further down for refused
    // ones.
    EXPECT_TRUE(FromValue<Paper>::castable(text(c.name)));
  }
}

TEST(Paper, TenPapersAreWiderThanTall) {
  std::set<std::string_view> wide;
  for (const Paper& paper : all_papers()) {
    // Strictly wider, so a square paper would not count. The expected set catches swapped
    // dimensions, for example 85.6 by 53.98 for `iso-id-1` entered the other way round.
    if (paper.width_mm > paper.height_mm) wide.insert(paper.name);
  }
  EXPECT_EQ(wide, (std::set<std::string_view>{"iso-id-1", "jp-business-card", "cn-business-card",
                                               "eu-business-card", "uk-brief", "uk-crown",
                                               "us-ledger", "us-business-card",
                                               "presentation-16-9", "presentation-4-3"}));
}

TEST(Paper, NamesAreExactAndTheErrorListsThemAll) {
  // Lookup neither folds case nor trims: `A4` and `a4` with a trailing space are both unknown.
  EXPECT_EQ(find_paper("A4"), nullptr);
  EXPECT_EQ(find_paper("a4 "), nullptr);
  EXPECT_FALSE(FromValue<Paper>::castable(text("A4")));
  EXPECT_FALSE(FromValue<Paper>::castable(Value::from_int(4)));
  auto failed = FromValue<Paper>::cast(text("A4"));
  ASSERT_FALSE(failed.has_value());
  const std::string& message = failed.error().message;
  // The first and the last name of the table, in quotes, stand for the whole list in the message.
  EXPECT_NE(message.find("\"a0\""), std::string::npos);
  EXPECT_NE(message.find("\"presentation-4-3\""), std::string::npos);
  EXPECT_EQ(FromValue<Paper>::info().members().size(), 107u);
  // One millimetre is 360 raw units, so the width of A4 is 210 * 360 = 75600, a whole number that
  // a double holds exactly.
  EXPECT_EQ(Abs::mm(210), Abs::raw(75600));
}

// ---- Binding ----

TEST(Binding, OnlyLeftOrRight) {
  EXPECT_EQ(FromValue<page::Binding>::cast(Alignment(HAlignment::Left).into_value()).value(),
            page::Binding::Left);
  EXPECT_EQ(FromValue<page::Binding>::cast(Alignment(HAlignment::Right).into_value()).value(),
            page::Binding::Right);
  // A refused alignment is one without a fixed horizontal side, or one that also has a vertical
  // part: `left` combined with `top` fails although its horizontal half alone would pass.
  const Alignment refused[] = {HAlignment::Center, HAlignment::Start, VAlignment::Top,
                               Alignment::both(HAlignment::Left, VAlignment::Top)};
  for (Alignment align : refused) {
    auto failed = FromValue<page::Binding>::cast(align.into_value());
    ASSERT_FALSE(failed.has_value());
    // An alignment of the wrong value gets this specific message, while a value of another type,
    // like the string below, gets the general type error.
    EXPECT_EQ(failed.error().message, "must be `left` or `right`");
  }
  auto wrong = FromValue<page::Binding>::cast(text("left"));
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().message, "expected alignment, found string");
  EXPECT_EQ(repr(page::into_value(page::Binding::Left)), "left");
}

// ---- Margins ----

struct MarginCase {
  // One margin as written in a document, with what the cast must store and what the stored margin
  // reads back as.
  const char* name;
  Value given;
  // Either the error or the sides and flag, then the value it reads back as.
  std::optional<std::string> error;
  // The order is left, top, right, bottom. An empty optional means the side was not set, which
  // differs from a side explicitly set to auto. `inside` is stored in the left slot.
  Sides<std::optional<MarginSide>> sides;
  // Unset when the keys say nothing about it, true after `inside` or `outside`, false after `left`
  // or `right`.
  std::optional<bool> two_sided;
  // Left empty in the error cases, where it is not compared.
  std::string read_back;
};

TEST(PageMargin, CastsAndReadsBack) {
  using S = std::optional<MarginSide>;
  // One centimetre is 3600 / 127 raw units, printed as 28.35pt. When all four sides are equal, the
  // margin reads back as one value even if it was given as `rest`. `x` fills left and right
  // without deciding the flag. When a dictionary has both an unknown key and a bad value under
  // `rest`, the bad value is reported.
  const MarginCase cases[] = {
      {"auto", Value::auto_(), {}, {}, {}, "auto"},
      {"one length", cm(1), {}, {side_cm(1), side_cm(1), side_cm(1), side_cm(1)}, {},
       "0% + 28.35pt"},
      {"x and top", dict({{"x", cm(1)}, {"top", cm(2)}}), {},
       {side_cm(1), side_cm(2), side_cm(1), S()}, {},
       "(\n  top: 0% + 56.69pt,\n  left: 0% + 28.35pt,\n  right: 0% + 28.35pt,\n)"},
      {"rest alone", dict({{"rest", cm(1)}}), {},
       {side_cm(1), side_cm(1), side_cm(1), side_cm(1)}, {}, "0% + 28.35pt"},
      {"inside alone", dict({{"inside", cm(1)}}), {}, {side_cm(1), S(), S(), S()}, true,
       "(inside: 0% + 28.35pt)"},
      {"left makes it one-sided", dict({{"left", cm(1)}}), {}, {side_cm(1), S(), S(), S()}, false,
       "(left: 0% + 28.35pt)"},
      {"auto sides", dict({{"y", Value::auto_()}}), {},
       {S(), MarginSide::automatic(), S(), MarginSide::automatic()}, {},
       "(top: auto, bottom: auto)"},
      {"inside with left", dict({{"inside", cm(1)}, {"left", cm(1)}}),
       "`inside` and `outside` are mutually exclusive with `left` and `right`", {}, {}, ""},
      {"an unknown key", dict({{"foo", cm(1)}, {"top", cm(1)}}),
       "unexpected key \"foo\", valid keys are \"left\", \"top\", \"right\", \"bottom\", "
       "\"outside\", \"inside\", \"x\", \"y\", and \"rest\"",
       {}, {}, ""},
      {"a string under rest fails first", dict({{"foo", cm(1)}, {"rest", text("a")}}),
       "expected relative length or auto, found string", {}, {}, ""},
      {"a string", text("a"), "expected relative length, auto, or dictionary, found string", {},
       {}, ""},
  };
  for (const MarginCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto cast = FromValue<PageMargin>::cast(c.given);
    if (c.error) {
      ASSERT_FALSE(cast.has_value());
      EXPECT_EQ(cast.error().message, *c.error);
      // A failed cast holds no margin, so the checks below must be skipped.
      continue;
    }
    ASSERT_TRUE(cast.has_value()) << cast.error().message;
    const PageMargin& margin = cast.value();
    // The flag is set for a plain `auto` alone: a dictionary whose sides are auto does not make
    // the whole margin automatic.
    EXPECT_EQ(margin.automatic, c.given.is(Kind::Auto));
    EXPECT_EQ(margin.sides, c.sides);
    EXPECT_EQ(margin.two_sided, c.two_sided);
    EXPECT_EQ(repr(into_value(margin)), c.read_back);
  }
}

// For values known to be valid, since the result is taken without looking at the error.
PageMargin margin_of(Value value) { return FromValue<PageMargin>::cast(value).value(); }

TEST(PageMargin, Folds) {
  using S = std::optional<MarginSide>;
  PageMargin outer = margin_of(cm(2));
  PageMargin inner = margin_of(dict({{"top", cm(1)}}));
  PageMargin folded = PageMargin::fold(inner, outer);
  // A side set by the inner margin wins and an unset one is filled from the outer: only top is set
  // inside, so it becomes 1cm and the other three keep 2cm.
  EXPECT_EQ(folded.sides, (Sides<S>{side_cm(2), side_cm(1), side_cm(2), side_cm(2)}));
  EXPECT_FALSE(folded.automatic);

  // An innermost auto makes every margin automatic again.
  EXPECT_EQ(PageMargin::fold(PageMargin::all_auto(), folded), PageMargin::all_auto());
  // A record over an automatic margin stays as it is.
  EXPECT_EQ(PageMargin::fold(inner, PageMargin::all_auto()), inner);

  // The flag is the inner one's, also when unset: the outer two-sided margin
  // no longer swaps.
  PageMargin two_sided = margin_of(dict({{"inside", cm(2)}}));
  PageMargin over = PageMargin::fold(inner, two_sided);
  EXPECT_EQ(over.two_sided, std::nullopt);
  // The 2cm given as `inside` is still in the left slot, but without the flag it now counts as a
  // plain left margin.
  EXPECT_EQ(over.sides, (Sides<S>{side_cm(2), side_cm(1), S(), S()}));
}

// ---- Bleeds ----

TEST(PageBleed, CastsAndReadsBack) {
  auto all = FromValue<PageBleed>::cast(Value::from_length(Length::from_abs(Abs::mm(3))));
  ASSERT_TRUE(all.has_value());
  // One length fills all four sides, as it does for margins.
  EXPECT_EQ(all.value().sides, Sides<std::optional<Rel>>::splat(
                                   Rel::from_length(Length::from_abs(Abs::mm(3)))));
  // Bleeds have no automatic form, neither as a whole nor for one side. The two messages differ
  // because a dictionary is acceptable at the top level but not as a side.
  auto automatic = FromValue<PageBleed>::cast(Value::auto_());
  ASSERT_FALSE(automatic.has_value());
  EXPECT_EQ(automatic.error().message, "expected relative length or dictionary, found auto");
  auto auto_side = FromValue<PageBleed>::cast(dict({{"top", Value::auto_()}}));
  ASSERT_FALSE(auto_side.has_value());
  EXPECT_EQ(auto_side.error().message, "expected relative length, found auto");
  // With no side set, the bleed reads back as the empty dictionary rather than as a zero length.
  EXPECT_EQ(repr(into_value(PageBleed{})), "(:)");
  auto outside = FromValue<PageBleed>::cast(dict({{"outside", percent(10)}}));
  ASSERT_TRUE(outside.has_value());
  // Compares the optional with `true`, so an unset flag fails as well as a false one. The flag is
  // also what makes the key read back as `outside` instead of `right`.
  EXPECT_EQ(outside.value().two_sided, true);
  EXPECT_EQ(repr(into_value(outside.value())), "(outside: 10% + 0pt)");
}

}  // namespace page_setup_test
}  // namespace selvo::library
