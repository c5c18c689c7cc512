// The set rule and the constructor of the text element. A text element
// stores only its text; every setting goes into styles, and the `text`
// function styles its body rather than making an element.

#include <string>
#include <utility>

#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/arg_instances.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/wrapper_casts.hpp"
#include "selvo/library/text/font_book.hpp"

namespace selvo::library::text {

namespace {

// Pushes a taken named argument through the field's setter when it was
// given. The arguments are taken by the library's shared instances, so that
// each cast is compiled once for the whole library.
template <class T>
DiagResult<void> take(DiagResult<std::optional<T>> taken, Styles& styles, void (*set)(Styles&, T)) {
  SELVO_TRY(std::optional<T> value, std::move(taken));
  if (value) set(styles, std::move(*value));
  return {};
}

// The named argument, else the first positional argument that the type
// takes (a size or a paint may be given without its name), with the span of
// its value.
template <class T>
DiagResult<std::optional<Spanned<T>>> named_or_found(Args& args, DiagResult<std::optional<Spanned<T>>> named_arg,
                                                     DiagResult<std::optional<T>> (*find)(Args&)) {
  SELVO_TRY(std::optional<Spanned<T>> named, std::move(named_arg));
  if (named) return named;
  const std::optional<std::size_t> index = detail::find_positional(args, &detail::castable<T>);
  if (!index) return std::optional<Spanned<T>>();
  const Span span = args.items[*index].value.span;
  SELVO_TRY(std::optional<T> found, find(args));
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
  SELVO_TRY(std::optional<Spanned<FontList>> font, arg::named_spanned_font_list(args));
  if (font) {
    warn_unknown_families(engine, *font);
    set_font(styles, std::move(font->v));
  }
  SELVO_CHECK(take(arg::named_bool(args, "fallback"), styles, &set_fallback));
  SELVO_CHECK(take(arg::named_font_style(args), styles, &set_style));
  SELVO_CHECK(take(arg::named_font_weight(args), styles, &set_weight));
  SELVO_CHECK(take(arg::named_font_stretch(args), styles, &set_stretch));
  SELVO_TRY(std::optional<Spanned<TextSize>> size, named_or_found<TextSize>(args, arg::named_spanned_text_size(args), &arg::find_text_size));
  if (size) set_size(styles, std::move(size->v));
  SELVO_TRY(std::optional<Spanned<Paint>> fill, named_or_found<Paint>(args, arg::named_spanned_paint(args), &arg::find_paint));
  if (fill) {
    if (relative_to_self(fill->v)) {
      return utils::unexpected(DiagList{
          SourceDiagnostic::error(fill->span, "gradients and tilings on text must be relative to the parent")
              .with_hint("make sure to set `relative: auto` on your text fill")});
    }
    set_fill(styles, std::move(fill->v));
  }
  SELVO_CHECK(take(arg::named_option_stroke(args), styles, &set_stroke));
  SELVO_CHECK(take(arg::named_length(args, "tracking"), styles, &set_tracking));
  SELVO_CHECK(take(arg::named_rel_length(args, "spacing"), styles, &set_spacing));
  SELVO_CHECK(take(args.named<CjkLatinSpacing>("cjk-latin-spacing"), styles, &set_cjk_latin_spacing));
  SELVO_CHECK(take(arg::named_length(args, "baseline"), styles, &set_baseline));
  SELVO_CHECK(take(arg::named_bool(args, "overhang"), styles, &set_overhang));
  SELVO_CHECK(take(arg::named_top_edge(args), styles, &set_top_edge));
  SELVO_CHECK(take(arg::named_bottom_edge(args), styles, &set_bottom_edge));
  SELVO_CHECK(take(arg::named_lang(args), styles, &set_lang));
  SELVO_CHECK(take(arg::named_option_region(args), styles, &set_region));
  SELVO_CHECK(take(arg::named_smart_writing_script(args), styles, &set_script));
  SELVO_CHECK(take(arg::named_text_dir(args), styles, &set_dir));
  SELVO_CHECK(take(arg::named_smart_bool(args, "hyphenate"), styles, &set_hyphenate));
  SELVO_CHECK(take(arg::named_costs(args), styles, &set_costs));
  SELVO_CHECK(take(arg::named_bool(args, "kerning"), styles, &set_kerning));
  SELVO_CHECK(take(arg::named_alternates(args), styles, &set_alternates));
  SELVO_CHECK(take(arg::named_stylistic_sets(args), styles, &set_stylistic_set));
  SELVO_CHECK(take(arg::named_bool(args, "ligatures"), styles, &set_ligatures));
  SELVO_CHECK(take(arg::named_bool(args, "discretionary-ligatures"), styles, &set_discretionary_ligatures));
  SELVO_CHECK(take(arg::named_bool(args, "historical-ligatures"), styles, &set_historical_ligatures));
  SELVO_CHECK(take(arg::named_smart_number_type(args), styles, &set_number_type));
  SELVO_CHECK(take(arg::named_smart_number_width(args), styles, &set_number_width));
  SELVO_CHECK(take(arg::named_bool(args, "slashed-zero"), styles, &set_slashed_zero));
  SELVO_CHECK(take(arg::named_bool(args, "fractions"), styles, &set_fractions));
  SELVO_CHECK(take(arg::named_font_features(args), styles, &set_features));
  SELVO_CHECK(take(arg::named_font_variations(args), styles, &set_variations));
  return styles;
}

DiagResult<Content> TextElem::construct(Engine& engine, Args& args) {
  SELVO_TRY(Styles styles, set(engine, args));
  SELVO_TRY(std::optional<Content> body, args.eat<Content>());
  if (!body) return utils::unexpected(DiagList{args.missing_argument("body")});
  return std::move(*body).styled_with_map(std::move(styles));
}

}  // namespace selvo::library::text
