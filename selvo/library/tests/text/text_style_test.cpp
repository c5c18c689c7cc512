// The text element's set rule and constructor, and what shaping reads from
// a style chain: variant, families, features, language, sizes, locale, and
// the script shifts of sub- and superscripts.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/foundations/symbol_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/model/bibliography_elem.hpp"
#include "selvo/library/elements/text/linebreak_elem.hpp"
#include "selvo/library/elements/text/smallcaps_elem.hpp"
#include "selvo/library/elements/text/smart_quote_elem.hpp"
#include "selvo/library/elements/text/sub_elem.hpp"
#include "selvo/library/elements/text/super_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/file_error.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/datetime.hpp"
#include "selvo/library/foundations/duration.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/library.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/library/text/font_book.hpp"
#include "selvo/library/text/internal_fields.hpp"
#include "selvo/library/text/shaping.hpp"
#include "selvo/library/text/shift.hpp"
#include "selvo/library/text/space.hpp"
#include "selvo/library/visualize/gradient.hpp"
#include "selvo/library/visualize/stroke_value.hpp"
#include "selvo/syntax/source.hpp"

namespace selvo::library {
namespace text_style_test {

using text::InternalField;
using text::TextElem;

// ---- Chains ------------------------------------------------------------------------

// Each step of a chain is one style list, outermost first; the lists live as
// long as the chain built over them.
class Chain final {
 public:
  // Each step is a callable that fills one Styles list. Without steps the chain is just the empty
  // root.
  template <class... Steps>
  explicit Chain(Steps&&... steps) : lists_(sizeof...(Steps)) {
    // The fold over the comma operator runs from left to right, so the first step fills lists_[0],
    // the outermost list, and the last step fills the innermost one.
    std::size_t i = 0;
    ((std::forward<Steps>(steps)(lists_[i++])), ...);
    // Room for every link plus the root is taken up front, so no link changes its address while
    // later ones are built from it. Growing the vector would move them.
    links_.reserve(lists_.size() + 1);
    links_.emplace_back();
    for (const Styles& list : lists_) links_.push_back(links_.back().chain(list));
  }
  // The links refer to the lists of this very object, so a copy would point into the original. The
  // tables can still hold a Chain in each row, because a temporary written there is constructed in
  // place.
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;

  // The last link is the innermost; lookups through it see all the lists.
  const StyleChain& get() const { return links_.back(); }

 private:
  // Declared before the links so that it is built first and destroyed last.
  std::vector<Styles> lists_;
  std::vector<StyleChain> links_;
};

// T is taken from the argument and is the type stored in the property, so callers spell it out:
// std::int64_t{300}, not 300, which would store an int.
template <class T>
auto internal(InternalField field, T value) {
  // Captures by copy, so a step stays valid after the helper's arguments are gone and can be used
  // in several chains.
  return [=](Styles& styles) { styles.set(text::internal_property(field, value)); };
}

// Wraps a public setter of an element, such as &TextElem::set_weight, into a step. Unlike
// internal, it goes through the setter, so the value may convert to the setter's own parameter
// type.
template <class T, class Set>
auto setting(Set set, T value) {
  return [=](Styles& styles) { set(styles, value); };
}

auto math_size(MathSize size) {
  return [=](Styles& styles) {
    // Builds the property by hand from element, field number and value block; the block must hold
    // a MathSize, the type given to Block::make here.
    styles.set(Property(math::EquationElem::elem(), kEquationMathSizeField, Block::make<MathSize>(size)));
  };
}

// Both helpers dereference unchecked and need well-formed codes. Letter case does not matter, as
// the rows with "DEU" and "at" show.
Lang lang(std::string_view code) { return *Lang::from_code(code); }
Region region(std::string_view code) { return *Region::from_code(code); }

// ---- Variant ------------------------------------------------------------------------

TEST(TextStyle, VariantTable) {
  // Weight deltas of nested lists add up, and the sum goes onto the weight before the result is
  // clamped to 100..900. Strong in strong is 400 + 600 = 1000, clamped to 900. Summing INT64_MAX
  // and 300 must not wrap to a negative number, or the result would be 100 instead of 900.
  const auto strong = internal(InternalField::WeightDelta, std::int64_t{300});
  // Each toggle flips the slant, so an even number cancels out. Flipping an italic or an oblique
  // style gives normal.
  const auto emph = internal(InternalField::ItalicToggle, true);
  const auto style = [](FontStyle s) { return setting(&TextElem::set_style, s); };
  // The set weight is the base for the delta wherever it stands in the chain: 700 set inside
  // strong still gets the 300 and ends at 900.
  const auto weight = [](std::uint16_t w) { return setting(&TextElem::set_weight, FontWeight{w}); };
  const struct {
    std::string_view name;
    Chain chain;
    // Style, weight and stretch; 400 and 1000 are what an empty chain gives, so each row differs
    // only in the part it tests.
    FontVariant expected;
  } cases[] = {
      {"no settings", Chain(), {FontStyle::Normal, {400}, {1000}}},
      {"strong", Chain(strong), {FontStyle::Normal, {700}, {1000}}},
      {"strong in strong", Chain(strong, strong), {FontStyle::Normal, {900}, {1000}}},
      {"light", Chain(internal(InternalField::WeightDelta, std::int64_t{-100})), {FontStyle::Normal, {300}, {1000}}},
      {"huge negative delta", Chain(internal(InternalField::WeightDelta, std::int64_t{-40000})),
       {FontStyle::Normal, {100}, {1000}}},
      {"overflowing deltas", Chain(internal(InternalField::WeightDelta, INT64_MAX), strong),
       {FontStyle::Normal, {900}, {1000}}},
      {"bold set inside strong", Chain(strong, weight(700)), {FontStyle::Normal, {900}, {1000}}},
      {"thin weight", Chain(weight(100)), {FontStyle::Normal, {100}, {1000}}},
      {"emphasis", Chain(emph), {FontStyle::Italic, {400}, {1000}}},
      {"emphasis in emphasis", Chain(emph, emph), {FontStyle::Normal, {400}, {1000}}},
      {"emphasis on italic", Chain(style(FontStyle::Italic), emph), {FontStyle::Normal, {400}, {1000}}},
      {"emphasis on oblique", Chain(style(FontStyle::Oblique), emph), {FontStyle::Normal, {400}, {1000}}},
      {"stretch passes", Chain(setting(&TextElem::set_stretch, FontStretch{750})), {FontStyle::Normal, {400}, {750}}},
  };
  // Bound by reference, since a Chain cannot be copied.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text::variant(c.chain.get()), c.expected);
  }
}

// ---- Families ----------------------------------------------------------------------

std::vector<std::string> names(const text::Families& families) {
  // Family names are kept in lower case, so the expected lists are lower case even where a test
  // passes "Noto Sans".
  std::vector<std::string> out;
  for (const FontFamily& family : families) out.emplace_back(family.name.view());
  return out;
}

TEST(TextStyle, Families) {
  // The families appended after the user's own list, in this order, unless fallback is turned off.
  const std::vector<std::string> fallback = {"libertinus serif", "twitter color emoji", "noto color emoji",
                                             "apple color emoji", "segoe ui emoji"};
  // The default list and the fallback list both start with the default
  // family; nothing is removed.
  const Chain none;
  // The default family therefore appears twice in a row: once as the list itself, once as the head
  // of the fallbacks.
  std::vector<std::string> by_default = {"libertinus serif"};
  by_default.insert(by_default.end(), fallback.begin(), fallback.end());
  EXPECT_EQ(names(text::families(none.get())), by_default);

  const FontList list{{FontFamily::with_coverage("Noto Sans", std::nullopt),
                       FontFamily::with_coverage("Libertinus Serif", std::nullopt)}};
  const Chain fonts(setting(&TextElem::set_font, list));
  std::vector<std::string> expected = {"noto sans", "libertinus serif"};
  expected.insert(expected.end(), fallback.begin(), fallback.end());
  EXPECT_EQ(names(text::families(fonts.get())), expected);

  // With fallback off, only the families of the list remain.
  const Chain alone(setting(&TextElem::set_font, list), setting(&TextElem::set_fallback, false));
  EXPECT_EQ(names(text::families(alone.get())), (std::vector<std::string>{"noto sans", "libertinus serif"}));

  // The families borrow: the same objects on every call.
  EXPECT_EQ(&*text::families(fonts.get()).begin(), &*text::families(fonts.get()).begin());
  EXPECT_EQ(text::fallback_families().data(), text::fallback_families().data());

  // The math fallbacks are the math font followed by the whole text fallback list.
  std::vector<std::string> math = {"new computer modern math"};
  math.insert(math.end(), fallback.begin(), fallback.end());
  std::vector<std::string> got;
  for (const FontFamily& family : text::math_families()) got.emplace_back(family.name.view());
  EXPECT_EQ(got, math);

  // Math glyphs follow the font list with the math fallbacks instead.
  std::vector<std::string> math_by_default = {"libertinus serif"};
  math_by_default.insert(math_by_default.end(), math.begin(), math.end());
  EXPECT_EQ(names(math::families(none.get())), math_by_default);
  std::vector<std::string> math_after_fonts = {"noto sans", "libertinus serif"};
  math_after_fonts.insert(math_after_fonts.end(), math.begin(), math.end());
  EXPECT_EQ(names(math::families(fonts.get())), math_after_fonts);
  // Turning fallback off drops the math fallbacks too, so even math gets nothing but the user's
  // list.
  EXPECT_EQ(names(math::families(alone.get())), (std::vector<std::string>{"noto sans", "libertinus serif"}));
}

TEST(TextStyle, MathTextStyle) {
  const StyleChain chain(text::math_text_style());
  // The last argument of get is the answer for an unset property. It differs from the expected
  // value here and below, so a pass proves that the style list sets the property.
  EXPECT_EQ(chain.get(TextElem::elem(), TextElem::kTopEdge, TopEdge(TopEdgeMetric::CapHeight)), TopEdge(TopEdgeMetric::Bounds));
  EXPECT_EQ(chain.get(TextElem::elem(), TextElem::kBottomEdge, BottomEdge(BottomEdgeMetric::Baseline)),
            BottomEdge(BottomEdgeMetric::Bounds));
  EXPECT_FALSE(chain.get(TextElem::elem(), TextElem::kOverhang, true));
  // Exactly these three settings: a further entry would change all math text and must show up
  // here.
  EXPECT_EQ(text::math_text_style().entries().size(), 3u);
}

// ---- Features ----------------------------------------------------------------------

std::string written(const std::vector<text::ShapingFeature>& features) {
  std::string out;
  for (const text::ShapingFeature& feature : features) {
    if (!out.empty()) out += " ";
    out += std::string(Tag::from_u32(feature.tag).text()) + "=" + std::to_string(feature.value);
    // Each feature must span the whole text, from 0 to the largest 32-bit value.
    EXPECT_EQ(feature.start, 0u);
    EXPECT_EQ(feature.end, 0xFFFFFFFFu);
  }
  return out;
}

TEST(TextStyle, FeatureTable) {
  const auto raw = [](std::vector<std::pair<Tag, std::uint32_t>> entries) {
    return setting(&TextElem::set_features, FontFeatures{std::move(entries)});
  };
  // The property holds an optional, so an inner list can store an empty one and clear the small
  // capitals of an outer list.
  const auto smallcaps = [](Smallcaps mode) {
    return internal(InternalField::SmallcapsMode, std::optional<Smallcaps>(mode));
  };
  // The order of the output is fixed and does not follow the chain: the row that sets fractions
  // first still gets kern first and frac last. Raw features come after all the derived ones,
  // themselves outermost first, so turning kerning off and then adding kern raw gives both
  // "kern=0" and "kern=1".
  const struct {
    std::string_view name;
    Chain chain;
    // Stylistic sets are a bit mask in which bit n stands for set n: bits 1, 3 and 20 give ss01,
    // ss03 and ss20, lowest first. Alternates pass their number on, and 0 writes no feature.
    // Script size gives ssty=1, script-script ssty=2, display size nothing.
    std::string_view expected;
  } cases[] = {
      {"no settings", Chain(), ""},
      {"no kerning", Chain(setting(&TextElem::set_kerning, false)), "kern=0"},
      {"kerning off and on again raw", Chain(setting(&TextElem::set_kerning, false), raw({{Tag::from_bytes("kern"), 1}})),
       "kern=0 kern=1"},
      {"small capitals", Chain(smallcaps(Smallcaps::Minuscules)), "smcp=1"},
      {"all small capitals", Chain(smallcaps(Smallcaps::All)), "smcp=1 c2sc=1"},
      {"small capitals cleared", Chain(smallcaps(Smallcaps::All), internal(InternalField::SmallcapsMode, std::optional<Smallcaps>())),
       ""},
      {"alternates true", Chain(setting(&TextElem::set_alternates, Alternates{1})), "salt=1"},
      {"alternates 3", Chain(setting(&TextElem::set_alternates, Alternates{3})), "salt=3"},
      {"alternates false", Chain(setting(&TextElem::set_alternates, Alternates{0})), ""},
      {"stylistic sets", Chain(setting(&TextElem::set_stylistic_set, StylisticSets{1u << 20 | 1u << 3 | 1u << 1})),
       "ss01=1 ss03=1 ss20=1"},
      {"no ligatures", Chain(setting(&TextElem::set_ligatures, false)), "liga=0 clig=0"},
      {"discretionary", Chain(setting(&TextElem::set_discretionary_ligatures, true)), "dlig=1"},
      {"historical", Chain(setting(&TextElem::set_historical_ligatures, true)), "hlig=1"},
      {"lining", Chain(setting(&TextElem::set_number_type, Smart<NumberType>(NumberType::Lining))), "lnum=1"},
      {"old style", Chain(setting(&TextElem::set_number_type, Smart<NumberType>(NumberType::OldStyle))), "onum=1"},
      {"proportional", Chain(setting(&TextElem::set_number_width, Smart<NumberWidth>(NumberWidth::Proportional))),
       "pnum=1"},
      {"tabular", Chain(setting(&TextElem::set_number_width, Smart<NumberWidth>(NumberWidth::Tabular))), "tnum=1"},
      {"slashed zero", Chain(setting(&TextElem::set_slashed_zero, true)), "zero=1"},
      {"fractions", Chain(setting(&TextElem::set_fractions, true)), "frac=1"},
      {"script-script before raw", Chain(raw({{Tag::from_bytes("liga"), 0}}), math_size(MathSize::ScriptScript)),
       "ssty=2 liga=0"},
      {"script", Chain(math_size(MathSize::Script)), "ssty=1"},
      {"display", Chain(math_size(MathSize::Display)), ""},
      {"raw features fold outer first",
       Chain(raw({{Tag::from_bytes("liga"), 0}}), raw({{Tag::from_bytes("kern"), 1}})), "liga=0 kern=1"},
      {"everything in order",
       Chain(setting(&TextElem::set_fractions, true), setting(&TextElem::set_kerning, false),
             setting(&TextElem::set_ligatures, false), smallcaps(Smallcaps::All),
             setting(&TextElem::set_number_width, Smart<NumberWidth>(NumberWidth::Tabular))),
       "kern=0 smcp=1 c2sc=1 liga=0 clig=0 tnum=1 frac=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(written(text::features(c.chain.get())), c.expected);
  }
}

// ---- Language, locale and sizes -----------------------------------------------------

TEST(TextStyle, LanguageAndLocaleTable) {
  const auto set_lang = [](std::string_view code) { return setting(&TextElem::set_lang, lang(code)); };
  // An empty code still pushes a setting, which hides a region from further out; that is different
  // from adding no step at all.
  const auto set_region = [](std::optional<std::string_view> code) {
    return setting(&TextElem::set_region, code ? std::optional<Region>(region(*code)) : std::nullopt);
  };
  // Language and region are looked up separately, so it does not matter which list sets them or in
  // what order: CA outside fr still gives fr-CA.
  const struct {
    std::string_view name;
    Chain chain;
    // The shaping language is lower case throughout, while the locale writes the region in
    // capitals: "de-ch" against "de-CH".
    std::string_view language;
    std::string_view locale;
  } cases[] = {
      {"default", Chain(), "en", "en"},
      {"German", Chain(set_lang("de")), "de", "de"},
      {"Swiss German", Chain(set_lang("de"), set_region("CH")), "de-ch", "de-CH"},
      {"region first", Chain(set_region("CA"), set_lang("fr")), "fr-ca", "fr-CA"},
      {"region cleared", Chain(set_lang("pt"), set_region("PT"), set_region(std::nullopt)), "pt", "pt"},
      {"three letters", Chain(set_lang("DEU"), set_region("at")), "deu-at", "deu-AT"},
      {"inner language wins", Chain(set_lang("de"), set_lang("nl")), "nl", "nl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text::language(c.chain.get()), c.language);
    EXPECT_EQ(Locale::get_in(c.chain.get()).rfc_3066().view(), c.locale);
  }
}

TEST(TextStyle, SizeResolutionTable) {
  // A size has an absolute part and a part in em, and the em part is measured against the font
  // size of the chain.
  const auto size = [](double abs_pt, double ems) { return TextSize{Length{Abs::pt(abs_pt), Em(ems)}}; };
  const auto font_size = [](double points) { return setting(&TextElem::set_size, TextSize{Length::from_abs(Abs::pt(points))}); };
  // Two em at the unset size give 22pt, so the default size is 11pt. With both parts, 2pt + 1em at
  // 10pt is 12pt. Script size scales by 0.7 twice where em are involved: 10pt becomes 7pt, 2em of
  // that are 14pt, and the result shrinks again to 9.8pt. Script-script halves 12pt to 6pt. In the
  // last row the em part overflows to infinity and counts as zero, which leaves the 3pt.
  const struct {
    std::string_view name;
    TextSize size;
    Chain chain;
    double expected_pt;
  } cases[] = {
      {"plain points", size(12, 0), Chain(), 12},
      {"em at the default size", size(0, 2), Chain(), 22},
      {"em at a set size", size(0, 2), Chain(font_size(10)), 20},
      {"both parts", size(2, 1), Chain(font_size(10)), 12},
      {"script level", size(0, 2), Chain(font_size(10), math_size(MathSize::Script)), 0.7 * 14},
      {"script level at 11pt", size(0, 1.5), Chain(math_size(MathSize::Script)), 0.7 * 0.7 * 16.5},
      {"script-script level", size(12, 0), Chain(math_size(MathSize::ScriptScript)), 6},
      {"display level", size(12, 0), Chain(math_size(MathSize::Display)), 12},
      {"infinite em part", size(3, 1e308), Chain(font_size(1e300)), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A point is 127 raw units, so dividing brings the result back to points. The tolerance allows
    // for rounding in factors such as 0.7.
    EXPECT_NEAR(c.size.resolve(c.chain.get()).to_raw() / 127.0, c.expected_pt, 1e-9);
  }
}

// ---- Set rule and constructor -------------------------------------------------------

// A world that knows one family, "serif", and names it "libertinus serif"
// too. The shared test world stands in for the font book with a type of the
// same name, so this test keeps an engine of its own around a real book.
class BookWorld final : public World {
 public:
  // Only the family name of the font info is filled in, which is enough for the checks by name
  // made here. The finished book is then shared as a constant, so every call of font_book returns
  // the same one.
  BookWorld() {
    FontBook book;
    FontInfo info;
    info.family = "Serif";
    book.push(std::move(info));
    book.add_alias("Libertinus Serif", "Serif");
    book_ = std::make_shared<const utils::LazyHash<FontBook>>(std::move(book));
  }

  // There is no library behind this world, so code run under it must not ask for one.
  std::shared_ptr<const utils::LazyHash<Library>> library() const override { return nullptr; }
  std::shared_ptr<const utils::LazyHash<FontBook>> font_book() const override { return book_; }
  FileId main_file() const override { return *FileId::from_raw(1); }
  // Every file lookup fails, even for the main file. Its id only gives the spans something to
  // refer to.
  FileResult<syntax::Source> source(FileId) const override {
    return utils::unexpected(FileError(FileError::NotFound{"main"}));
  }
  FileResult<Bytes> file(FileId) const override { return utils::unexpected(FileError(FileError::NotFound{"main"})); }
  // The book knows the family, but no font can be loaded from it.
  std::optional<Font> font(std::uint64_t) const override { return std::nullopt; }
  std::optional<Datetime> today(std::optional<Duration>) const override { return std::nullopt; }

 private:
  std::shared_ptr<const utils::LazyHash<FontBook>> book_;
};

// Everything an Engine refers to, kept alive beside it. The engine comes last because members are
// initialized in order and it takes the others as arguments. It holds the address of this object's
// routines, so a BookEngine must stay where it was created.
struct BookEngine {
  RoutineTable routines{};
  BookWorld world;
  EmptyIntrospector introspector;
  TracedSpan traced;
  Sink sink;
  Engine engine{&routines,
                Tracked<World>(world),
                Tracked<Introspector>(introspector),
                Tracked<TracedSpan>(traced),
                TrackedMut<Sink>(sink),
                Route()};
};

// A span in file 1, the main file of BookWorld. The number is what describe prints after "@", so
// tests can tell which argument a message points at.
Span at(std::uint64_t number) { return *Span::from_number(*FileId::from_raw(1), number); }

// An argument: its name (empty for a positional one) and value; the value's
// span is its position in the list plus 10, the argument's plus 20.
Args args_of(std::vector<std::pair<std::string_view, Value>> items) {
  std::vector<Arg> out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto& [name, value] = items[i];
    std::optional<Str> maybe_name;
    if (!name.empty()) maybe_name = Str(name);
    // Value and argument have different spans, so a message shows which of the two it blames: the
    // second value is 11, the second argument 21.
    out.push_back(Arg{at(20 + i), std::move(maybe_name), {std::move(value), at(10 + i)}});
  }
  // The list as a whole has span 3, where a missing argument is reported.
  return Args(at(3), std::move(out));
}

// Gives "message @ span | hint", with " ;; " between diagnostics; no diagnostics give an empty
// string.
std::string describe(const DiagList& diags) {
  std::string out;
  for (const SourceDiagnostic& diag : diags) {
    if (!out.empty()) out += " ;; ";
    out += diag.message.str() + " @ " + std::to_string(diag.location.span.number());
    for (const Hint& hint : diag.hints) out += " | " + hint.text.str();
  }
  return out;
}

// The pushed settings read back in order, as "name: value".
std::string settings_of(const Styles& styles) {
  // The values are read back through a chain, not taken from the entries, so the accessors of the
  // field table are exercised as well.
  const StyleChain chain(styles);
  std::string out;
  for (const StyleEntry& entry : styles.entries()) {
    const Property* property = entry.property();
    // Entries that are not properties have nothing to print.
    if (property == nullptr) continue;
    // The property's id serves as index into the fields of TextElem, so the list may hold
    // properties of that element only.
    const ElementField& field = TextElem::kVtable.fields[property->id];
    if (!out.empty()) out += "; ";
    out += std::string(field.name) + ": " + repr(*field.get_from_styles(chain));
  }
  return out;
}

Value str(std::string_view text) { return Value::from_str(Str(text)); }
Value pt(double points) { return Value::from_length(Length::from_abs(Abs::pt(points))); }

Value black() { return paint_into_value(Paint(colors::kBlack)); }

Value gradient(std::optional<RelativeTo> relative) {
  // Neither stop has an offset, so they spread evenly; the expected text shows them at 0% and
  // 100%.
  const std::vector<SpannedStop> stops = {{{colors::kBlack, std::nullopt}, at(1)}, {{colors::kBlack, std::nullopt}, at(2)}};
  auto made = Gradient::linear(at(1), stops, SpaceArg{}, relative, Angle::zero());
  // A failure is recorded but does not end the test; the row then goes on with none as its fill.
  EXPECT_TRUE(made.has_value());
  return made ? paint_into_value(Paint(std::move(*made))) : Value::none();
}

Value array(std::vector<Value> items) {
  Array out;
  for (Value& item : items) out.push_back(std::move(item));
  return Value::from_array(std::move(out));
}

TEST(TextElement, SetRuleTable) {
  // The arguments are read in the order of the fields, not of the call. That is why lang, weight,
  // font come back as font, weight, lang, and why a bad size given after a bad lang is the error
  // reported, at 11. For a repeated name the last one wins.
  const struct {
    std::string_view name;
    // Positional arguments are matched by kind: an integer is passed over and the 14pt after it
    // becomes the size. If a size is also given by name, the named one counts and the positional
    // one stays in the list.
    std::vector<std::pair<std::string_view, Value>> args;
    std::string expected;
    // Defaults let most rows leave these out: no warnings, and every argument taken. An unknown
    // font family only warns, and the family stays in the list.
    std::string warnings = "";
    // Arguments the rule did not take, such as unknown names, are left for the caller to judge,
    // not reported here.
    std::size_t left = 0;
  } cases[] = {
      {"nothing", {}, ""},
      {"named in field order", {{"lang", str("de")}, {"weight", str("bold")}, {"font", str("Serif")}},
       "font: \"serif\"; weight: \"bold\"; lang: \"de\""},
      {"last named wins", {{"size", pt(10)}, {"size", pt(12)}}, "size: 12pt"},
      {"positional size", {{"", Value::from_int(1)}, {"", pt(14)}}, "size: 14pt", "", 1},
      {"named size before positional", {{"", pt(14)}, {"size", pt(9)}}, "size: 9pt", "", 1},
      {"positional fill", {{"", black()}}, "fill: luma(0%)"},
      {"explicit values override", {{"region", Value::none()}, {"hyphenate", Value::auto_()}, {"kerning", Value::from_bool(false)}},
       "region: none; hyphenate: auto; kerning: false"},
      {"unknown family warns and stays", {{"font", str("Nowhere")}}, "font: \"nowhere\"",
       "unknown font family: nowhere @ 10"},
      {"alias is known", {{"font", str("Libertinus Serif")}}, "font: \"libertinus serif\""},
      {"one warning per unknown family",
       {{"font", array({str("A"), str("Serif"), str("B")})}},
       "font: (\"a\", \"serif\", \"b\")", "unknown font family: a @ 10 ;; unknown font family: b @ 10"},
      {"parent gradient", {{"fill", gradient(RelativeTo::Parent)}}, "fill: gradient.linear(relative: \"parent\", (oklab(0%, 0, 0), 0%), (oklab(0%, 0, 0), 100%))"},
      {"self gradient", {{"fill", gradient(RelativeTo::Self)}},
       "gradients and tilings on text must be relative to the parent @ 10 | make sure to set `relative: auto` on your "
       "text fill"},
      {"positional self gradient", {{"", gradient(RelativeTo::Self)}},
       "gradients and tilings on text must be relative to the parent @ 10 | make sure to set `relative: auto` on your "
       "text fill"},
      {"first failing cast", {{"lang", str("en-US")}, {"size", str("big")}},
       "expected length, found string @ 11"},
      {"lang hint", {{"lang", str("en-US")}},
       "expected two or three letter language code (ISO 639-1/2/3) @ 10 | you should leave only \"en\" in the `lang` "
       "parameter and specify \"US\" in the `region` parameter"},
      {"stroke", {{"stroke", pt(1)}}, "stroke: 1pt"},
      {"stroke of the wrong kind", {{"stroke", Value::from_int(1)}},
       "expected length, color, gradient, tiling, dictionary, stroke, or none, found integer @ 10 | a length needs "
       "a unit - did you mean 1pt?"},
      {"unknown names stay", {{"colour", str("red")}}, "", "", 1},
      {"body is not a setting", {{"body", str("x")}}, "", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine for each row, since warnings collect in its sink and would otherwise run into
    // the next row.
    BookEngine t;
    Args args = args_of(c.args);
    const DiagResult<Styles> result = TextElem::kVtable.set(t.engine, args);
    // Settings and errors share one expected string, so a rule that fails unexpectedly shows its
    // message in the comparison.
    EXPECT_EQ(result ? settings_of(*result) : describe(result.error()), c.expected);
    EXPECT_EQ(describe(t.sink.warnings()), c.warnings);
    // The remaining count matters only after success; a failed rule stops partway through the
    // arguments.
    if (result) EXPECT_EQ(args.size(), c.left);
  }
}

TEST(TextElement, ConstructorTable) {
  // The constructor reads the settings as the set rule does, then takes a positional body. That is
  // why 12pt followed by "a" becomes size and body. With no settings the body comes back bare, not
  // wrapped in a styled element. A body given by name is refused at 20, the argument's span, while
  // a body of the wrong kind is blamed at 10, the value's span.
  const struct {
    std::string_view name;
    std::vector<std::pair<std::string_view, Value>> args;
    std::string expected;
  } cases[] = {
      {"string body", {{"", str("word")}}, "[word]"},
      {"styled body", {{"lang", str("de")}, {"", str("Wort")}}, "styled(child: [Wort], ..)"},
      {"size and body", {{"", pt(12)}, {"", str("a")}}, "styled(child: [a], ..)"},
      {"missing body", {{"lang", str("de")}}, "missing argument: body @ 3"},
      {"named body", {{"body", str("x")}},
       "the argument `body` is positional @ 20 | try removing `body:`"},
      {"body of the wrong kind", {{"", Value::from_int(3)}}, "expected content, found integer @ 10"},
      {"set rule error first", {{"lang", str("e")}, {"", str("x")}},
       "expected two or three letter language code (ISO 639-1/2/3) @ 10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BookEngine t;
    Args args = args_of(c.args);
    const DiagResult<Content> result = TextElem::kVtable.construct(t.engine, args);
    EXPECT_EQ(result ? result->repr() : describe(result.error()), c.expected);
  }
}

// The constructor styles its body: the settings reach the text inside.
TEST(TextElement, ConstructorStylesTheBody) {
  BookEngine t;
  Args args = args_of({{"fill", black()}, {"lang", str("fr")}, {"", str("mot")}});
  const DiagResult<Content> result = TextElem::kVtable.construct(t.engine, args);
  ASSERT_TRUE(result.has_value());
  // Null if the constructor returned the body without a styled element around it, so it is checked
  // before use.
  const auto* styled = result->to_packed<foundations::StyledElem>();
  ASSERT_NE(styled, nullptr);
  EXPECT_EQ(settings_of((*styled)->styles), "fill: luma(0%); lang: \"fr\"");
  EXPECT_TRUE((*styled)->child.is<TextElem>());
}

// Text content shows its text unchanged in each of its forms.
TEST(TextElement, Forms) {
  // Brackets and a backslash would need escaping in markup; the three forms must print them as
  // they are.
  const Content word = Content::pack(TextElem{Str("a [b] \\c")});
  EXPECT_EQ(word.debug(), "Text(a [b] \\c)");
  EXPECT_EQ(word.repr(), "[a [b] \\c]");
  EXPECT_EQ(word.plain_text(), "a [b] \\c");
  // The text is stored in a field called "text". "body" is only the name of the constructor's
  // argument, so it finds no field.
  EXPECT_EQ(TextElem::elem().field_id("text"), std::optional<std::uint8_t>(34));
  EXPECT_EQ(TextElem::elem().field_id("body"), std::nullopt);
}

// ---- Script shifts and small capitals ------------------------------------------------

TEST(ScriptShift, SettingsTable) {
  const Abs ten = Abs::pt(10);
  const auto length = [](double abs_pt, double ems) { return Length{Abs::pt(abs_pt), Em(ems)}; };
  // Shift and size come out in em of the text size. The shift points up where the baseline points
  // down, so its sign flips: a baseline of 2pt at 10pt gives -0.2em. Mixed lengths add up: 1pt +
  // 0.1em is 0.2em, so the shift is -0.2, and 5pt + 0.1em gives a size of 0.6em. Auto stays empty.
  // At a text size of zero the points count as 0 instead of being divided by it, which leaves only
  // the em part.
  const struct {
    std::string_view name;
    ScriptKind kind;
    bool typographic;
    Smart<Length> baseline;
    Smart<TextSize> size;
    Abs text_size;
    ShiftSettings expected;
  } cases[] = {
      {"all auto", ScriptKind::Sub, true, {}, {}, ten, {true, std::nullopt, std::nullopt, ScriptKind::Sub}},
      {"em baseline raises", ScriptKind::Super, false, length(0, -0.4), {}, ten,
       {false, Em(0.4), std::nullopt, ScriptKind::Super}},
      {"points over the text size", ScriptKind::Super, true, length(2, 0), {}, ten,
       {true, Em(-0.2), std::nullopt, ScriptKind::Super}},
      {"both parts", ScriptKind::Sub, true, length(1, 0.1), TextSize{length(5, 0.1)}, ten,
       {true, Em(-0.2), Em(0.6), ScriptKind::Sub}},
      {"zero text size", ScriptKind::Sub, true, length(2, 0.25), TextSize{length(6, 0)}, Abs::zero(),
       {true, Em(-0.25), Em(0), ScriptKind::Sub}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ShiftSettings got = text::shift_settings(c.kind, c.typographic, c.baseline, c.size, c.text_size);
    EXPECT_EQ(got.typographic, c.expected.typographic);
    EXPECT_EQ(got.kind, c.expected.kind);
    // Must end the test on a mismatch, because the next line reads both optionals once one of them
    // is set.
    ASSERT_EQ(got.shift.has_value(), c.expected.shift.has_value());
    if (got.shift) EXPECT_NEAR(got.shift->get(), c.expected.shift->get(), 1e-12);
    ASSERT_EQ(got.size.has_value(), c.expected.size.has_value());
    if (got.size) EXPECT_NEAR(got.size->get(), c.expected.size->get(), 1e-12);
  }
}

TEST(ScriptShift, SynthesizedSizesTable) {
  FontMetrics plain;
  FontMetrics own;
  // The second value is the one used as the size and the fourth as the shift; the expected rows
  // below contain 0.7 and -0.15, never 0.65.
  own.subscript = ScriptMetrics{Em(0.65), Em(0.7), Em(0.0), Em(-0.15)};
  own.superscript = ScriptMetrics{Em(0.65), Em(0.7), Em(0.0), Em(0.45)};
  const ShiftSettings sub{true, std::nullopt, std::nullopt, ScriptKind::Sub};
  const ShiftSettings super{true, std::nullopt, std::nullopt, ScriptKind::Super};
  const ShiftSettings given{false, Em(0.3), Em(0.5), ScriptKind::Super};
  // The rows refer to the metrics and settings above, which outlive the table.
  const struct {
    std::string_view name;
    const FontMetrics& metrics;
    const ShiftSettings& settings;
    // For each part a value in the settings comes first, then the font's own metrics, then the
    // defaults: 0.6em as the size, with a shift of -0.2em for subscripts and 0.5em for
    // superscripts.
    text::SyntheticScript expected;
  } cases[] = {
      {"default subscript", plain, sub, {Em(-0.2), Em(0.6)}},
      {"default superscript", plain, super, {Em(0.5), Em(0.6)}},
      {"font subscript", own, sub, {Em(-0.15), Em(0.7)}},
      {"font superscript", own, super, {Em(0.45), Em(0.7)}},
      {"given values win", own, given, {Em(0.3), Em(0.5)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text::synthesize(c.settings, text::script_metrics(c.metrics, c.settings.kind)), c.expected);
  }
}

// Reads a setting that a show rule wrapped around its body. Null means that the content is not
// styled or the field was not set. The pointer leads into the styles of shown, so shown must
// outlive it, and T must be the exact type stored.
template <class T>
const T* pushed(const Content& shown, InternalField field) {
  const auto* styled = shown.to_packed<foundations::StyledElem>();
  if (styled == nullptr) return nullptr;
  return StyleChain((*styled)->styles).find_as<T>(TextElem::elem(), static_cast<std::uint8_t>(field));
}

TEST(ScriptShift, ShowRulesPushTheSettings) {
  BookEngine t;
  const Content body = Content::pack(TextElem{Str("x")});

  // Small capitals: "all" from the element, else the styles, else false.
  const Content plain_caps = Content::pack(text::SmallcapsElem{{}, body});
  const Content all_caps = Content::pack(text::SmallcapsElem{true, body});
  const Chain none;
  // Sets "all" by a set rule only, so the element's own field stays unset and the styles must
  // supply the value.
  const Chain all_by_rule(setting(&text::SmallcapsElem::set_all, true));
  const struct {
    const Content& elem;
    const StyleChain& chain;
    Smallcaps expected;
  } caps[] = {
      {plain_caps, none.get(), Smallcaps::Minuscules},
      {all_caps, none.get(), Smallcaps::All},
      {plain_caps, all_by_rule.get(), Smallcaps::All},
  };
  for (const auto& c : caps) {
    const DiagResult<Content> shown = text::show_smallcaps(c.elem, t.engine, c.chain);
    ASSERT_TRUE(shown.has_value());
    // The stored type is the optional, so a null pointer means nothing was pushed, while an empty
    // optional would mean small capitals were cleared.
    const auto* mode = pushed<std::optional<Smallcaps>>(*shown, InternalField::SmallcapsMode);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(*mode, c.expected);
  }

  // A subscript with nothing given resolves to typographic, auto, auto.
  const DiagResult<Content> sub = text::show_sub(Content::pack(text::SubElem{{}, {}, {}, body}), t.engine, none.get());
  ASSERT_TRUE(sub.has_value());
  const auto* settings = pushed<std::optional<ShiftSettings>>(*sub, InternalField::ScriptShift);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(*settings, (ShiftSettings{true, std::nullopt, std::nullopt, ScriptKind::Sub}));

  // A superscript's baseline from a set rule, at a text size of 10pt.
  const Chain rule(setting(&TextElem::set_size, TextSize{Length::from_abs(Abs::pt(10))}),
                   setting(&text::SuperElem::set_baseline, Smart<Length>(Length::from_abs(Abs::pt(2)))),
                   setting(&text::SuperElem::set_typographic, false));
  const DiagResult<Content> super =
      text::show_super(Content::pack(text::SuperElem{{}, {}, {}, body}), t.engine, rule.get());
  ASSERT_TRUE(super.has_value());
  settings = pushed<std::optional<ShiftSettings>>(*super, InternalField::ScriptShift);
  ASSERT_NE(settings, nullptr);
  // The pointer being valid is not enough: the optional it leads to must hold settings before they
  // are read.
  ASSERT_TRUE(*settings);
  EXPECT_FALSE((*settings)->typographic);
  EXPECT_EQ((*settings)->kind, ScriptKind::Super);
  // The baseline of 2pt is divided by the text size of 10pt and changes sign, which shows that
  // show_super takes the size from the same chain.
  EXPECT_NEAR((*settings)->shift->get(), -0.2, 1e-12);
}

// ---- Spaces and line breaks --------------------------------------------------------

TEST(Spaces, PlainTextTable) {
  text::LinebreakElem justified;
  justified.justify = true;
  text::SmartQuoteElem single;
  single.double_ = false;
  // In plain text a space gives " ", but a line break gives nothing, justified or not, so words on
  // both sides of a break run together as "ab". Smart quotes give the straight mark, since no
  // language is applied here.
  const struct {
    std::string_view name;
    Content content;
    std::string_view expected;
  } cases[] = {
      {"shared space", text::shared_space(), " "},
      {"shared line break", text::shared_linebreak(), ""},
      {"justified line break", Content::pack(justified), ""},
      {"words and a space",
       Content::sequence({Content::pack(TextElem{Str("a")}), text::shared_space(), Content::pack(TextElem{Str("b")})}),
       "a b"},
      {"line break between words",
       Content::sequence({Content::pack(TextElem{Str("a")}), text::shared_linebreak(), Content::pack(TextElem{Str("b")})}),
       "ab"},
      {"double quote", Content::pack(text::SmartQuoteElem{}), "\""},
      {"single quote", Content::pack(single), "'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.content.plain_text(), c.expected);
  }
  // The line break's "justify": unset on the shared one, false through the
  // styles unless a set rule says otherwise.
  const ElementField& justify = text::LinebreakElem::kVtable.fields[0];
  const Chain none;
  const Chain rule(setting(&text::LinebreakElem::set_justify, true));
  // has looks at the element alone; a value from the styles does not make a field count as set.
  EXPECT_FALSE(justify.has(text::shared_linebreak()));
  EXPECT_EQ(repr(*justify.get_with_styles(text::shared_linebreak(), none.get())), "false");
  EXPECT_EQ(repr(*justify.get_with_styles(text::shared_linebreak(), rule.get())), "true");
  // A value on the element itself is used without any set rule, so the order is element, then
  // styles, then the default of false.
  EXPECT_EQ(repr(*justify.get_with_styles(Content::pack(justified), none.get())), "true");
}

// ---- Glue of neighbouring elements --------------------------------------------------

TEST(ElementGlue, FieldLookups) {
  const Element symbol = foundations::SymbolElem::elem();
  const Element bibliography = model::BibliographyElem::elem();
  // A name must match exactly: another case, an extra letter, a trailing space or an empty name
  // finds nothing. The ids are positions in the element's field list, so reordering the fields
  // changes these numbers.
  const struct {
    Element elem;
    std::string_view name;
    std::optional<std::uint8_t> expected;
  } cases[] = {
      {symbol, "text", 0},          {symbol, "Text", std::nullopt},          {symbol, "texts", std::nullopt},
      {symbol, "", std::nullopt},   {bibliography, "sources", 0},             {bibliography, "title", 1},
      {bibliography, "full", 2},    {bibliography, "style", 3},               {bibliography, "target", 4},
      {bibliography, "group", 5},   {bibliography, "source", std::nullopt},   {bibliography, "Title", std::nullopt},
      {bibliography, "full ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.elem.name()) + " " + std::string(c.name));
    EXPECT_EQ(c.elem.field_id(c.name), c.expected);
  }
}

}  // namespace text_style_test
}  // namespace selvo::library
