/*
 * Reads the text settings from a style chain and turns them into what shaping needs: a font
 * variant, the families to try, a list of OpenType features, a language tag and a resolved size.
 * Some values are folded over the whole chain, such as weight deltas and italic toggles, while
 * others are plain lookups with a default. Math shares the family lookup with text but brings its
 * own fallback list, and its size level affects both the features and the resolved size. The
 * built-in lists and styles are function-local statics, created on first use, so spans and
 * references to them stay valid.
 */
#include "selvo/library/text/shaping.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/library/text/internal_fields.hpp"

namespace selvo::library {

namespace text {

namespace {

std::uint8_t id(InternalField field) { return static_cast<std::uint8_t>(field); }

// Addition overflows only when both operands have the same sign, so the sign of `b` alone tells
// which limit to return.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// The deltas of every strong or light text around the run, summed.
std::int64_t weight_delta(const StyleChain& chain) {
  return chain.get_folded(TextElem::elem(), id(InternalField::WeightDelta), std::int64_t{0}, &saturating_add);
}

// Nested emphases cancel pairwise.
bool italic_toggle(const StyleChain& chain) {
  // Inequality of two booleans is exclusive or: one toggle gives true, two give false, three give
  // true again.
  return chain.get_folded(TextElem::elem(), id(InternalField::ItalicToggle), false,
                          [](bool inner, bool outer) { return inner != outer; });
}

std::optional<MathSize> math_size(const StyleChain& chain) {
  // A null pointer means that the chain sets no math size, which is reported as none and not as
  // some default level.
  const MathSize* level = chain.find_as<MathSize>(math::EquationElem::elem(), kEquationMathSizeField);
  return level != nullptr ? std::optional<MathSize>(*level) : std::nullopt;
}

// The array reference accepts exactly four characters and the terminator, so a literal of another
// length does not compile.
ShapingFeature feature(const char (&tag)[5], std::uint32_t value) {
  return ShapingFeature{Tag::from_bytes(tag).to_u32(), value};
}

FontFamily family(std::string_view name) { return FontFamily::with_coverage(name, std::nullopt); }

}  // namespace

FontVariant variant(const StyleChain& chain) {
  FontVariant out{get_text_style(chain), get_text_weight(chain), get_text_stretch(chain)};
  constexpr std::int64_t kMin = std::numeric_limits<std::int16_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int16_t>::max();
  // Limiting the delta first keeps the sum below far from the 64-bit range, even when the folded
  // delta has saturated.
  const std::int64_t delta = std::clamp(weight_delta(chain), kMin, kMax);
  // The weight is a signed 16-bit number here, so the sum saturates there
  // before the clamp to the weights fonts have.
  const std::int64_t weight = std::clamp<std::int64_t>(static_cast<std::int16_t>(out.weight.number) + delta, kMin, kMax);
  // A weight of 400 with a delta of 300 becomes 700, while 800 with 300 makes 1100 and is cut to
  // 900.
  out.weight.number = static_cast<std::uint16_t>(std::clamp<std::int64_t>(weight, 100, 900));
  if (italic_toggle(chain)) {
    // Emphasis flips the style: normal turns italic, and anything else, oblique included, turns
    // normal.
    out.style = out.style == FontStyle::Normal ? FontStyle::Italic : FontStyle::Normal;
  }
  return out;
}

namespace {

// The chain's font list, then `fallback` when fallback is on.
Families families_with(const StyleChain& chain, std::span<const FontFamily> fallback) {
  // The pointer is null when the chain sets no font; the default list then stands in, so the list
  // of the chain is not dereferenced blindly.
  const FontList* list = chain.find_as<FontList>(TextElem::elem(), TextElem::kFont);
  const FontList& font = list != nullptr ? *list : default_font_list();
  return Families(font.families, get_text_fallback(chain) ? fallback : std::span<const FontFamily>());
}

}  // namespace

Families families(const StyleChain& chain) { return families_with(chain, fallback_families()); }

// Settings add an entry where they ask for something other than the font's default behaviour, such
// as `kern` 0 when kerning is off.
std::vector<ShapingFeature> features(const StyleChain& chain) {
  std::vector<ShapingFeature> out;
  if (!get_text_kerning(chain)) out.push_back(feature("kern", 0));
  using SmallcapsMode = std::optional<Smallcaps>;
  // Two things can be missing: the pointer is null if the field is not set at all, and the
  // optional is empty if it is set to none. Both leave small capitals off.
  if (const auto* mode = chain.find_as<SmallcapsMode>(TextElem::elem(), id(InternalField::SmallcapsMode));
      mode != nullptr && mode->has_value()) {
    out.push_back(feature("smcp", 1));
    if (**mode == Smallcaps::All) out.push_back(feature("c2sc", 1));
  }
  if (const Alternates alternates = get_text_alternates(chain); alternates.value != 0) {
    out.push_back(feature("salt", alternates.value));
  }
  const StylisticSets sets = get_text_stylistic_set(chain);
  for (unsigned set = 1; set <= 20; ++set) {
    if (!sets.contains(set)) continue;
    // Builds the two-digit tag: set 7 gives `ss07` and set 20 gives `ss20`. The terminator fills
    // the fifth place that feature() requires.
    const char tag[5] = {'s', 's', static_cast<char>('0' + set / 10), static_cast<char>('0' + set % 10), '\0'};
    out.push_back(feature(tag, 1));
  }
  if (!get_text_ligatures(chain)) {
    out.push_back(feature("liga", 0));
    out.push_back(feature("clig", 0));
  }
  if (get_text_discretionary_ligatures(chain)) out.push_back(feature("dlig", 1));
  if (get_text_historical_ligatures(chain)) out.push_back(feature("hlig", 1));
  // custom() is empty when the number type is left automatic, and then neither tag is sent.
  if (const std::optional<NumberType> type = get_text_number_type(chain).custom()) {
    out.push_back(feature(*type == NumberType::Lining ? "lnum" : "onum", 1));
  }
  if (const std::optional<NumberWidth> width = get_text_number_width(chain).custom()) {
    out.push_back(feature(*width == NumberWidth::Proportional ? "pnum" : "tnum", 1));
  }
  if (get_text_slashed_zero(chain)) out.push_back(feature("zero", 1));
  if (get_text_fractions(chain)) out.push_back(feature("frac", 1));
  if (const std::optional<MathSize> level = math_size(chain)) {
    // The value is the script level: 1 for scripts, 2 for scripts of scripts. Other math sizes add
    // nothing.
    if (*level == MathSize::ScriptScript) out.push_back(feature("ssty", 2));
    if (*level == MathSize::Script) out.push_back(feature("ssty", 1));
  }
  // The user's own features go last and are not checked against the entries above, so a tag like
  // `kern` can occur twice with different values.
  for (const auto& [tag, value] : get_text_features(chain).entries) {
    out.push_back(ShapingFeature{tag.to_u32(), value});
  }
  return out;
}

std::string language(const StyleChain& chain) {
  std::string out(get_text_lang(chain).as_str());
  if (const std::optional<Region> region = get_text_region(chain)) {
    out += '-';
    out += region->as_str();
  }
  // Lowercases the joined tag by ASCII rules, independent of the locale: `de` with region `AT`
  // gives `de-at`.
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::span<const FontFamily> fallback_families() {
  // The default text family, then the usual colour emoji families.
  static const std::vector<FontFamily> kFamilies = {
      family("Libertinus Serif"), family("Twitter Color Emoji"), family("Noto Color Emoji"),
      family("Apple Color Emoji"), family("Segoe UI Emoji")};
  return kFamilies;
}

std::span<const FontFamily> math_families() {
  // The math font goes first, followed by a copy of the whole text fallback list, so changes to
  // that list carry over.
  static const std::vector<FontFamily> kFamilies = [] {
    std::vector<FontFamily> out{family("New Computer Modern Math")};
    const std::span<const FontFamily> text = fallback_families();
    out.insert(out.end(), text.begin(), text.end());
    return out;
  }();
  return kFamilies;
}

const Styles& math_text_style() {
  static const Styles kStyles = [] {
    Styles styles;
    TextElem::set_top_edge(styles, TopEdge(TopEdgeMetric::Bounds));
    TextElem::set_bottom_edge(styles, BottomEdge(BottomEdgeMetric::Bounds));
    TextElem::set_overhang(styles, false);
    return styles;
  }();
  return kStyles;
}

}  // namespace text

namespace math {

// families_with sits in an unnamed namespace inside `text`, yet its qualified name can be used
// throughout this translation unit.
text::Families families(const StyleChain& chain) { return text::families_with(chain, text::math_families()); }

}  // namespace math

const FontList& default_font_list() {
  static const FontList kList{{FontFamily::with_coverage("Libertinus Serif", std::nullopt)}};
  return kList;
}

Abs TextSize::resolve(const StyleChain& chain) const {
  const auto number_or_zero = [](double value) { return std::isnan(value) ? 0.0 : value; };
  double factor = 1.0;
  // Comparing an empty optional with a value gives false, so `*level` below is read only when a
  // level is present.
  if (const std::optional<MathSize> level = text::math_size(chain);
      level == MathSize::Script || level == MathSize::ScriptScript) {
    const ScriptScale* scale =
        chain.find_as<ScriptScale>(math::EquationElem::elem(), kEquationScriptScaleField);
    const ScriptScale percent = scale != nullptr ? *scale : ScriptScale{};
    // The scales are percentages: a script scale of 70 gives a factor of 0.7.
    factor = (*level == MathSize::Script ? percent.script : percent.script_script) / 100.0;
  }
  double em_part = 0.0;
  // The font size is looked up only for a size with an em part. A product that is infinite or NaN
  // counts as zero, leaving the absolute part.
  if (!length.em.is_zero()) {
    em_part = length.em.get() * resolve_font_size(chain).to_raw();
    if (!std::isfinite(em_part)) em_part = 0.0;
  }
  const double sum = number_or_zero(length.abs.to_raw() + em_part);
  // The factor applies to the whole sum. In raw units, 1.5em + 2 at a font size of 10 is 17, and a
  // script scale of 70 makes it 11.9.
  return Abs::raw(number_or_zero(factor * sum));
}

Locale Locale::get_in(const StyleChain& chain) { return Locale{get_text_lang(chain), get_text_region(chain)}; }

}  // namespace selvo::library
