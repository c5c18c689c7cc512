/*
 * Checks how markup values become typed text settings, how nested settings combine, and what the
 * text element reads back from a style chain. Small builders make the input values, and cast<T>
 * turns the outcome of a conversion, be it a value or an error with hints, into one string. That
 * lets a single table cover many setting types. Folding is tested first by direct calls, with the
 * inner value as the first argument, and then through styles set on the element and read from a
 * StyleChain.
 */
#include "selvo/library/text/settings.hpp"

#include <gtest/gtest.h>

#include <string>

#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/repr.hpp"

namespace selvo::library {
namespace settings_test {

Value s(std::string_view text) { return Value::from_str(Str(text)); }
Value i(std::int64_t n) { return Value::from_int(n); }
Value pt(double points) { return Value::from_length(Length::from_abs(Abs::pt(points))); }
Value em(double ems) { return Value::from_length(Length::from_em(Em(ems))); }
Value ratio(double r) { return Value::from_ratio(Ratio(r)); }
// Takes the items by value so that each can be moved into the array.
Value arr(std::vector<Value> items) {
  Array array;
  for (Value& item : items) array.push_back(std::move(item));
  return Value::from_array(std::move(array));
}
// Entries go in one by one in the order written, and the expected strings rely on that order
// coming back out.
Value dict(std::vector<std::pair<std::string_view, Value>> entries) {
  Dict out;
  for (auto& [key, value] : entries) out.insert(Str(key), std::move(value));
  return Value::from_dict(std::move(out));
}
// The compile result is dereferenced unchecked, so the pattern must be a valid regex. Patterns
// that compile but are refused as coverage are fine, as that check belongs to the cast.
Value regex(std::string_view pattern) { return Regex::compile(pattern)->into_value(); }
Value dir(Dir::Code code) { return Dir(code).into_value(); }

// Joins the message and its hints with " | ", so one comparison covers the wording, the number and
// the order of the hints.
std::string error_text(const HintedString& error) {
  std::string out = error.message;
  for (const std::string& hint : error.hints) out += " | " + hint;
  return out;
}

// The cast's value read back as markup, or its error.
template <class T>
std::string cast(const Value& value) {
  // FromValue does the conversion under test. On success the typed value is turned back into a
  // Value and printed, so a row also covers the way back and shows any normalising, such as
  // "STRASSE" returning as "strasse".
  auto result = FromValue<T>::cast(value);
  if (!result) return error_text(result.error());
  return repr(into_value(*result));
}

// The function pointer holds one instance of cast<T>. All instances share a signature, which is
// what allows rows for different setting types to stand in one array.
struct Case {
  std::string (*cast)(const Value&);
  Value input;
  std::string expected;
};

// Runs each input through its cast and compares the printed value or the full error text, so
// changing the wording of a message means changing its row.
TEST(TextSettings, CastTable) {
  // Some rows depend on the order of checks. An array of 25 and "a" reports the string, not the
  // range, so the types of all items are checked before the bounds. Stylistic sets come back
  // sorted and without duplicates: 20, 3, 1, 3 gives (1, 3, 20). The feature value 4294967296 is
  // 2^32, one more than 32 unsigned bits hold. An index in a feature error counts from zero. Costs
  // left out of the dictionary print as 100%.
  const Case cases[] = {
      // Families and lists, lowered with the full mapping.
      {cast<FontList>, s("Libertinus Serif"), "\"libertinus serif\""},
      {cast<FontList>, s("STRASSE"), "\"strasse\""},
      {cast<FontList>, arr({s("A"), s("B")}), "(\"a\", \"b\")"},
      {cast<FontList>, arr({}), "font fallback list must not be empty"},
      {cast<FontList>, arr({s("A"), i(1)}), "expected string or dictionary, found integer"},
      {cast<FontList>, i(1), "expected string, dictionary, or array, found integer"},
      {cast<FontList>, dict({{"name", s("Noto")}, {"covers", s("latin-in-cjk")}}),
       "(name: \"noto\", covers: \"latin-in-cjk\")"},
      {cast<FontList>, dict({{"name", s("Noto")}, {"covers", regex("[a-z]")}}),
       "(name: \"noto\", covers: regex(\"[a-z]\"))"},
      {cast<FontList>, dict({{"name", s("Noto")}, {"extra", i(1)}}), "unexpected key \"extra\", valid keys are \"name\" and \"covers\""},
      {cast<FontList>, dict({{"covers", s("latin-in-cjk")}}), "dictionary does not contain key \"name\""},
      // Coverage: one character at a time.
      {cast<FontList>, dict({{"name", s("x")}, {"covers", s("latin")}}),
       "expected \"latin-in-cjk\" or regex"},
      {cast<FontFamily>, dict({{"name", s("x")}, {"covers", regex(".")}}), "(name: \"x\", covers: regex(\".\"))"},
      {cast<FontFamily>, dict({{"name", s("x")}, {"covers", regex("\\p{Han}")}}),
       "(name: \"x\", covers: regex(\"\\\\p{Han}\"))"},
      {cast<FontFamily>, dict({{"name", s("x")}, {"covers", regex("\\d")}}), "(name: \"x\", covers: regex(\"\\\\d\"))"},
      {cast<FontFamily>, dict({{"name", s("x")}, {"covers", regex("[^x]")}}), "(name: \"x\", covers: regex(\"[^x]\"))"},
      {cast<FontFamily>, dict({{"name", s("x")}, {"covers", regex("a")}}), "(name: \"x\", covers: regex(\"a\"))"},
      {cast<FontFamily>, dict({{"name", s("x")}, {"covers", regex("ab")}}),
       "coverage regex may only use dot, letters, and character classes | the regex is applied to each letter "
       "individually"},
      {cast<FontFamily>, dict({{"name", s("x")}, {"covers", regex("[a-z][0-9]")}}),
       "coverage regex may only use dot, letters, and character classes | the regex is applied to each letter "
       "individually"},
      {cast<FontFamily>, dict({{"name", s("x")}, {"covers", regex("a|b")}}),
       "coverage regex may only use dot, letters, and character classes | the regex is applied to each letter "
       "individually"},
      {cast<FontFamily>, dict({{"name", s("x")}, {"covers", regex("a+")}}),
       "coverage regex may only use dot, letters, and character classes | the regex is applied to each letter "
       "individually"},
      {cast<FontFamily>, dict({{"name", s("x")}, {"covers", regex("(a)")}}),
       "coverage regex may only use dot, letters, and character classes | the regex is applied to each letter "
       "individually"},
      {cast<FontFamily>, dict({{"name", s("x")}, {"covers", regex("^")}}),
       "coverage regex may only use dot, letters, and character classes | the regex is applied to each letter "
       "individually"},
      // Features.
      {cast<FontFeatures>, arr({s("smcp"), s("liga")}), "(smcp: 1, liga: 1)"},
      {cast<FontFeatures>, dict({{"liga", i(0)}, {"kern", i(2)}}), "(liga: 0, kern: 2)"},
      {cast<FontFeatures>, arr({s("liga"), s("toolong")}),
       "tag must be one to four characters in length | found 7 characters | occurred in tag at index 1 (`\"toolong\"`)"},
      {cast<FontFeatures>, arr({s("liga=0")}),
       "tag must be one to four characters in length | found 6 characters | occurred in tag at index 0 (`\"liga=0\"`) | to set features with "
       "custom values, consider supplying a dictionary"},
      {cast<FontFeatures>, dict({{"liga", i(-1)}}),
       "number must be at least zero | occurred in tag at index 0 (`\"liga\"`)"},
      {cast<FontFeatures>, dict({{"liga", i(4294967296)}}),
       "number too large | occurred in tag at index 0 (`\"liga\"`)"},
      {cast<FontFeatures>, i(1), "expected array or dictionary, found integer"},
      // Stylistic sets.
      {cast<StylisticSets>, Value::none(), "()"},
      {cast<StylisticSets>, i(3), "(3,)"},
      {cast<StylisticSets>, arr({i(20), i(3), i(1), i(3)}), "(1, 3, 20)"},
      {cast<StylisticSets>, arr({}), "()"},
      {cast<StylisticSets>, i(0), "stylistic set must be between 1 and 20"},
      {cast<StylisticSets>, i(21), "stylistic set must be between 1 and 20"},
      {cast<StylisticSets>, arr({i(1), i(25)}), "stylistic set must be between 1 and 20"},
      {cast<StylisticSets>, arr({i(25), s("a")}), "expected integer, found string"},
      {cast<StylisticSets>, s("a"), "expected none, integer, or array, found string"},
      // Alternates.
      {cast<Alternates>, Value::from_bool(true), "1"},
      {cast<Alternates>, Value::from_bool(false), "0"},
      {cast<Alternates>, i(3), "3"},
      {cast<Alternates>, i(-1), "number must be at least zero"},
      {cast<Alternates>, s("a"), "expected boolean or integer, found string"},
      // Edges.
      {cast<TopEdge>, s("ascender"), "\"ascender\""},
      {cast<TopEdge>, s("bounds"), "\"bounds\""},
      {cast<TopEdge>, pt(2), "2pt"},
      {cast<TopEdge>, em(0.5), "0.5em"},
      {cast<TopEdge>, s("descender"),
       "expected \"ascender\", \"cap-height\", \"x-height\", \"baseline\", \"bounds\", or length"},
      {cast<BottomEdge>, s("descender"), "\"descender\""},
      {cast<BottomEdge>, pt(2), "2pt"},
      {cast<BottomEdge>, s("x-height"), "expected \"baseline\", \"descender\", \"bounds\", or length"},
      // Direction, size, spacing.
      {cast<TextDir>, Value::auto_(), "auto"},
      {cast<TextDir>, dir(Dir::RTL), "rtl"},
      {cast<TextDir>, dir(Dir::TTB), "text direction must be horizontal"},
      {cast<TextDir>, s("ltr"), "expected direction or auto, found string"},
      {cast<TextSize>, pt(12), "12pt"},
      {cast<TextSize>, ratio(1.2), "expected length, found ratio"},
      {cast<CjkLatinSpacing>, Value::none(), "none"},
      {cast<CjkLatinSpacing>, Value::auto_(), "auto"},
      // Costs.
      {cast<Costs>, dict({{"runt", ratio(2)}}), "(\n  hyphenation: 100%,\n  runt: 200%,\n  widow: 100%,\n  orphan: 100%,\n)"},
      {cast<Costs>, dict({}), "(\n  hyphenation: 100%,\n  runt: 100%,\n  widow: 100%,\n  orphan: 100%,\n)"},
      {cast<Costs>, arr({}), "expected dictionary, found array"},
      {cast<Costs>, dict({{"runt", i(2)}}), "expected ratio, found integer"},
  };
  for (const Case& c : cases) {
    // The rows share one assertion, so the input is added to the failure message to tell them
    // apart.
    SCOPED_TRACE(repr(c.input));
    // Here c.cast is the pointer stored in the row, not the template above.
    EXPECT_EQ(c.cast(c.input), c.expected);
  }
}

// Names must match exactly, including case: "Baseline" is refused. The bare metric types accept no
// length, so the error list lacks the "or length" that the edge types have.
TEST(TextSettings, NumberChoicesAreExact) {
  EXPECT_EQ(cast<TopEdgeMetric>(s("cap-height")), "\"cap-height\"");
  EXPECT_EQ(cast<BottomEdgeMetric>(s("Baseline")), "expected \"baseline\", \"descender\", or \"bounds\"");
}

TEST(TextSettings, Folds) {
  // Sizes compose as linear functions of the size around them.
  const auto size = [](double abs_pt, double ems) { return TextSize{Length{Abs::pt(abs_pt), Em(ems)}}; };
  // Stands for the size at the root, a plain length, so folding onto it leaves no em part.
  const TextSize eleven = size(11, 0);
  // 2em inside 10pt is 20pt. With no em part left, the surrounding 11pt adds nothing.
  EXPECT_EQ(fold(fold(size(0, 2), size(10, 0)), eleven), size(20, 0));
  // 1em of 10pt plus 2pt is 12pt; the absolute part is added after the em part is resolved.
  EXPECT_EQ(fold(fold(size(2, 1), size(10, 0)), eleven), size(12, 0));
  // Two relative sizes multiply: 2em of 0.5em is 1em, which becomes 11pt at the first fold with
  // eleven. The second one changes nothing, as a size without ems does not look at its
  // surroundings.
  EXPECT_EQ(fold(fold(fold(size(0, 2), size(0, 0.5)), eleven), eleven), size(11, 0));
  // Costs per cost, inner first.
  const Costs outer{Ratio(0.5), std::nullopt, std::nullopt, std::nullopt};
  // The first cost is set on both sides and the inner 0.8 must win over 0.5. The second is set on
  // the inner side alone, and the other two stay unset rather than taking on a default.
  const Costs inner{Ratio(0.8), Ratio(2.0), std::nullopt, std::nullopt};
  EXPECT_EQ(fold(inner, outer), (Costs{Ratio(0.8), Ratio(2.0), std::nullopt, std::nullopt}));
  // An inner value with nothing set must pass the outer one through unchanged.
  EXPECT_EQ(fold(Costs{}, outer), outer);
  // Features: outer first, nothing removed.
  const FontFeatures liga{{{Tag::from_bytes("liga"), 0}}};
  // Sets liga again, to 1, after the outer value set it to 0, so the fold has a duplicate tag to
  // deal with.
  const FontFeatures kern{{{Tag::from_bytes("kern"), 1}, {Tag::from_bytes("liga"), 1}}};
  // The list holds liga 0, kern 1, liga 1 in that order. Printed as a dictionary, the later liga
  // overwrites the value but keeps the earlier position.
  EXPECT_EQ(repr(into_value(fold(kern, liga))), "(liga: 1, kern: 1)");
  // The duplicate goes away in the printed form only; the folded list itself still has all three
  // entries.
  EXPECT_EQ(fold(kern, liga).entries.size(), 3u);
}

// The pattern is tested from both sides: punctuation that Latin and CJK text share must not match,
// and other characters must, CJK ones included.
TEST(TextSettings, LatinInCjkCoversAllButSharedPunctuation) {
  const Regex& regex = Covers::latin_in_cjk().as_regex();
  for (const std::string_view shared : {"·", "–", "—", "‘", "’", "“", "”", "‥", "…", "‧", "⸺"}) {
    EXPECT_FALSE(regex.is_match(shared)) << shared;
  }
  // The last sample is the Unicode hyphen U+2010. It looks much like the dashes refused above, but
  // it is covered.
  for (const std::string_view other : {"a", "漢", "-", "\"", "‐"}) EXPECT_TRUE(regex.is_match(other)) << other;
  // Comparing addresses shows that a second call hands out the same regex object instead of
  // compiling a new one.
  EXPECT_EQ(&regex, &Covers::latin_in_cjk().as_regex());
}

// Each setting read through its field record from a chain without set
// rules, and then under one set rule per folded setting.
TEST(TextSettings, ElementFieldsReadTheirDefaultsAndFolds) {
  const Element text = text::TextElem::elem();
  // Looks a field up by name, takes its record from the element's vtable and prints what that
  // record reads from the chain. "waiting" marks a field that does not read styles and "nothing"
  // one that gave no value. Neither appears among the expected strings, so both show up as
  // failures.
  const auto read = [&](std::string_view name, const StyleChain& chain) {
    const auto id = text.field_id(name);
    EXPECT_TRUE(id.has_value()) << name;
    const ElementField& field = text.vtable().fields[*id];
    if (!field.reads_styles()) return std::string("waiting");
    const std::optional<Value> value = field.get_from_styles(chain);
    return value ? repr(*value) : std::string("nothing");
  };
  // An empty chain, so what is read from it can come from the defaults alone.
  const StyleChain none;
  const struct {
    std::string_view name;
    std::string expected;
  } defaults[] = {
      {"font", "\"libertinus serif\""}, {"fallback", "true"},       {"style", "\"normal\""},
      {"weight", "\"regular\""},        {"stretch", "100%"},         {"size", "11pt"},
      {"tracking", "0pt"},               {"spacing", "100% + 0pt"},       {"cjk-latin-spacing", "auto"},
      {"baseline", "0pt"},               {"overhang", "true"},        {"top-edge", "\"cap-height\""},
      {"bottom-edge", "\"baseline\""},   {"lang", "\"en\""},          {"region", "none"},
      {"script", "auto"},                {"dir", "auto"},             {"hyphenate", "auto"},
      {"kerning", "true"},               {"alternates", "0"},         {"stylistic-set", "()"},
      {"ligatures", "true"},             {"discretionary-ligatures", "false"},
      {"historical-ligatures", "false"}, {"number-type", "auto"},     {"number-width", "auto"},
      {"slashed-zero", "false"},         {"fractions", "false"},      {"features", "(:)"},
      {"variations", "(:)"},
  };
  // The name is added to the message, since values such as "true" or "auto" occur in several rows.
  for (const auto& d : defaults) EXPECT_EQ(read(d.name, none), d.expected) << d.name;
  // An unknown name must give no id instead of some fallback.
  EXPECT_EQ(text.field_id("body"), std::nullopt);
  EXPECT_EQ(text.field_id("text"), std::optional<std::uint8_t>(34));
  // A field's id is its position in the element, so adding or moving a field ahead of these two
  // shifts the numbers and fails here.
  EXPECT_EQ(text.field_id("size"), std::optional<std::uint8_t>(5));

  // 2em inside 10pt is 20pt; features accumulate, outer first.
  Styles outer;
  // An absolute size, so the 11pt default plays no part in the results below.
  text::TextElem::set_size(outer, TextSize{Length::from_abs(Abs::pt(10))});
  text::TextElem::set_features(outer, FontFeatures{{{Tag::from_bytes("smcp"), 1}}});
  text::TextElem::set_costs(outer, Costs{Ratio(0.5), std::nullopt, std::nullopt, std::nullopt});
  Styles inner;
  // Relative on purpose: the value can be resolved only by folding it with the size of the outer
  // styles.
  text::TextElem::set_size(inner, TextSize{Length::from_em(Em(2))});
  text::TextElem::set_features(inner, FontFeatures{{{Tag::from_bytes("liga"), 0}}});
  text::TextElem::set_costs(inner, Costs{std::nullopt, Ratio(2.0), std::nullopt, std::nullopt});
  const StyleChain outer_chain(outer);
  // The inner styles are linked on top of the outer chain. Chaining them the other way round would
  // let the plain 10pt win and turn the order of the features about.
  const StyleChain chain = outer_chain.chain(inner);
  // The same sum as in the fold test, 2 times 10pt, but now reached through the field record.
  EXPECT_EQ(read("size", chain), "20pt");
  EXPECT_EQ(read("features", chain), "(smcp: 1, liga: 0)");
  // Each cost is settled on its own: hyphenation comes from the outer styles, runt from the inner
  // ones, and widow and orphan, set by neither, read as 100%.
  EXPECT_EQ(read("costs", chain), "(\n  hyphenation: 50%,\n  runt: 200%,\n  widow: 100%,\n  orphan: 100%,\n)");
}

}  // namespace settings_test
}  // namespace selvo::library
