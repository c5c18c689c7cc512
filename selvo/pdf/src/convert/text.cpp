#include <algorithm>
#include <cstring>

#include "convert/context.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/library/visualize/raster_image.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::pdf {

std::string display_font(const library::Font* font) {
  if (font == nullptr) return "a font";
  return "font `" + library::str::repr(font->info().family) + "`";
}

DiagResult<FontId> convert_font(ExportCtx& ctx, const FontInstance& font) {
  if (auto it = ctx.fonts.find(font); it != ctx.fonts.end()) return it->second;
  std::optional<FontId> made = ctx.writer.add_font(font.font().data(), font.font().index(), font.coordinates());
  if (!made) {
    return utils::unexpected(library::error_at_span(
        library::Span::detached(), library::SharedString("failed to process " + display_font(&font.font()))));
  }
  ctx.fonts.insert_or_assign(font, *made);
  if (made->index >= ctx.font_instances.size()) ctx.font_instances.resize(made->index + 1, font);
  ctx.font_instances[made->index] = font;
  return *made;
}

namespace {

// Whether two colours are the same, as `==` says. Most runs of a page take
// the colour of the run before them in the very same components, which
// `==` would first bring to a canonical form.
bool same_color(const library::Color& a, const library::Color& b) {
  if (a.is_process() && b.is_process() && a.process().variant() == b.process().variant() &&
      std::memcmp(a.process().components().data(), b.process().components().data(), sizeof(library::Vec4)) == 0) {
    return true;
  }
  return a == b;
}

// The glyphs of a colour bitmap font are PNG pictures: each is decoded once,
// as any PNG image is, and handed to the writer, scaled smoothly where the
// chosen standards allow it. A picture that cannot be
// decoded leaves its glyph blank, as a font without the glyph would.
void give_glyph_pictures(ExportCtx& export_ctx, FontId font, const library::TextItem& text) {
  if (!export_ctx.writer.has_glyph_pictures(font)) return;
  for (const library::Glyph& glyph : text.glyphs) {
    std::optional<std::string> png = export_ctx.writer.glyph_png_wanted(font, glyph.id);
    if (!png || png->empty()) continue;
    auto raster = library::visualize::RasterImage::new_impl(
        library::Bytes::copy_from({reinterpret_cast<const std::uint8_t*>(png->data()), png->size()}),
        library::visualize::RasterFormat{library::visualize::ExchangeFormat::Png}, std::nullopt);
    if (!raster) continue;
    auto image = raster_to_pdf_image(*raster, export_ctx.writer.smooth_glyph_pictures());
    if (image) export_ctx.writer.set_glyph_picture(font, glyph.id, *image);
  }
}

}  // namespace

DiagResult<void> draw_text_run(FrameCtx& ctx, const library::TextItem& text, Surface& surface, ExportCtx& export_ctx) {
  const auto timing = utils::TimingScope::create("handle text");
  FontId font;
  if (ctx.apart) {
    // Added beforehand, none of them a bitmap font.
    if (ctx.apart->next_font >= ctx.apart->fonts.size()) utils::fault("a text run the page's fonts leave out");
    font = ctx.apart->fonts[ctx.apart->next_font++];
  } else {
    if (ctx.text_font && ctx.text_font->first == text.font) {
      font = ctx.text_font->second;
    } else {
      SELVO_TRY(font, convert_font(export_ctx, text.font));
      ctx.text_font.emplace(text.font, font);
    }
    give_glyph_pictures(export_ctx, font, text);
  }
  const PaintPlace place{&ctx.state(), std::nullopt};
  ConvertedPaint fill;
  if (const library::Color* color = text.fill->color()) {
    if (!ctx.text_color || !same_color(ctx.text_color->first, *color)) {
      ctx.text_color.emplace(*color, convert_color(*color));
    }
    fill = ctx.text_color->second;
  } else {
    SELVO_TRY(fill, convert_paint(export_ctx, *text.fill, true, place));
  }
  std::optional<StrokeStyle> stroke;
  if (text.stroke) {
    SELVO_TRY(auto converted, convert_stroke(export_ctx, *text.stroke, true, place));
    stroke = std::move(converted);
  }

  const float size = to_points(text.size);
  std::vector<WriterGlyph>& glyphs = ctx.glyphs;
  glyphs.clear();
  // Room for the usual run at once, rather than for each longer one met.
  glyphs.reserve(std::max<std::size_t>(text.glyphs.size(), 64));
  for (const library::Glyph& glyph : text.glyphs) {
    glyphs.push_back({glyph.id, glyph.range.start, glyph.range.end, static_cast<float>(glyph.x_advance.get()) * size,
                      static_cast<float>(glyph.x_offset.get()) * size, static_cast<float>(glyph.y_offset.get()) * size,
                      glyph.span});
  }
  surface.push_transform(writer_transform(ctx.state().transform));
  surface.set_fill(Fill{fill.color, fill.opacity / 255.0f, library::FillRule::NonZero});
  surface.set_stroke(std::move(stroke));
  surface.draw_glyph_run(font, size, glyphs, text.text.view());
  surface.pop();
  return {};
}

}  // namespace selvo::pdf
