// The set rule and the constructor of the text element. A text element
// stores only its text; every setting goes into styles, and the `text`
// function styles its body rather than making an element.

#include <string>
#include <utility>

#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/wrapper_casts.hpp"
#include "selvo/library/text/font_book.hpp"

namespace selvo::library::text {

namespace {

// Takes the named argument and pushes it through the field's setter when
// it is given.
template <class T>
DiagResult<void> take(Args& args, Styles& styles, std::string_view name, void (*set)(Styles&, T)) {
  SELVO_TRY(std::optional<T> value, args.named<T>(name));
  if (value) set(styles, std::move(*value));
  return {};
}

// The named argument, else the first positional argument that the type
// takes (a size or a paint may be given without its name), with the span of
// its value.
template <class T>
DiagResult<std::optional<Spanned<T>>> named_or_found(Args& args, std::string_view name) {
  SELVO_TRY(std::optional<Spanned<T>> named, args.named_spanned<T>(name));
  if (named) return named;
  const std::optional<std::size_t> index = detail::find_positional(args, &detail::castable<T>);
  if (!index) return std::optional<Spanned<T>>();
  const Span span = args.items[*index].value.span;
  SELVO_TRY(std::optional<T> found, args.find<T>());
  return std::optional<Spanned<T>>(Spanned<T>{std::move(*found), span});
}

// Families that the font book does not know are kept, so that a font
// installed later still applies, but the document hears about them.
void warn_unknown_families(Engine& engine, const Spanned<FontList>& font) {
  const auto book = engine.world.font_book();
  for (const FontFamily& family : font.v.families) {
    if (book != nullptr && (*book)->has_family(family.name.view())) continue;
    const std::string message = "unknown font family: " + std::string(family.name.view());
    engine.sink.warn(SourceDiagnostic::warning(font.span, std::string_view(message)));
  }
}

// A paint that spans each glyph on its own cannot be drawn across a run.
bool relative_to_self(const Paint& paint) {
  if (const Gradient* gradient = paint.gradient()) return gradient->relative() == RelativeTo::Self;
  if (const Tiling* tiling = paint.tiling()) return tiling->relative() == RelativeTo::Self;
  return false;
}

}  // namespace

DiagResult<Styles> TextElem::set(Engine& engine, Args& args) {
  Styles styles;
  SELVO_TRY(std::optional<Spanned<FontList>> font, args.named_spanned<FontList>("font"));
  if (font) {
    warn_unknown_families(engine, *font);
    set_font(styles, std::move(font->v));
  }
  SELVO_CHECK(take(args, styles, "fallback", &set_fallback));
  SELVO_CHECK(take(args, styles, "style", &set_style));
  SELVO_CHECK(take(args, styles, "weight", &set_weight));
  SELVO_CHECK(take(args, styles, "stretch", &set_stretch));
  SELVO_TRY(std::optional<Spanned<TextSize>> size, named_or_found<TextSize>(args, "size"));
  if (size) set_size(styles, std::move(size->v));
  SELVO_TRY(std::optional<Spanned<Paint>> fill, named_or_found<Paint>(args, "fill"));
  if (fill) {
    if (relative_to_self(fill->v)) {
      return utils::unexpected(DiagList{
          SourceDiagnostic::error(fill->span, "gradients and tilings on text must be relative to the parent")
              .with_hint("make sure to set `relative: auto` on your text fill")});
    }
    set_fill(styles, std::move(fill->v));
  }
  SELVO_CHECK(take(args, styles, "stroke", &set_stroke));
  SELVO_CHECK(take(args, styles, "tracking", &set_tracking));
  SELVO_CHECK(take(args, styles, "spacing", &set_spacing));
  SELVO_CHECK(take(args, styles, "cjk-latin-spacing", &set_cjk_latin_spacing));
  SELVO_CHECK(take(args, styles, "baseline", &set_baseline));
  SELVO_CHECK(take(args, styles, "overhang", &set_overhang));
  SELVO_CHECK(take(args, styles, "top-edge", &set_top_edge));
  SELVO_CHECK(take(args, styles, "bottom-edge", &set_bottom_edge));
  SELVO_CHECK(take(args, styles, "lang", &set_lang));
  SELVO_CHECK(take(args, styles, "region", &set_region));
  SELVO_CHECK(take(args, styles, "script", &set_script));
  SELVO_CHECK(take(args, styles, "dir", &set_dir));
  SELVO_CHECK(take(args, styles, "hyphenate", &set_hyphenate));
  SELVO_CHECK(take(args, styles, "costs", &set_costs));
  SELVO_CHECK(take(args, styles, "kerning", &set_kerning));
  SELVO_CHECK(take(args, styles, "alternates", &set_alternates));
  SELVO_CHECK(take(args, styles, "stylistic-set", &set_stylistic_set));
  SELVO_CHECK(take(args, styles, "ligatures", &set_ligatures));
  SELVO_CHECK(take(args, styles, "discretionary-ligatures", &set_discretionary_ligatures));
  SELVO_CHECK(take(args, styles, "historical-ligatures", &set_historical_ligatures));
  SELVO_CHECK(take(args, styles, "number-type", &set_number_type));
  SELVO_CHECK(take(args, styles, "number-width", &set_number_width));
  SELVO_CHECK(take(args, styles, "slashed-zero", &set_slashed_zero));
  SELVO_CHECK(take(args, styles, "fractions", &set_fractions));
  SELVO_CHECK(take(args, styles, "features", &set_features));
  SELVO_CHECK(take(args, styles, "variations", &set_variations));
  return styles;
}

DiagResult<Content> TextElem::construct(Engine& engine, Args& args) {
  SELVO_TRY(Styles styles, set(engine, args));
  SELVO_TRY(std::optional<Content> body, args.eat<Content>());
  if (!body) return utils::unexpected(DiagList{args.missing_argument("body")});
  return std::move(*body).styled_with_map(std::move(styles));
}

}  // namespace selvo::library::text
