// Text layout for SVG: each character takes the first face that covers it
// (the requested family, then fallbacks), runs of one face are shaped with
// HarfBuzz, and the glyphs' outlines are written into paths.

#include "visualize/svg/svg_text.hpp"

#include <hb.h>

#include <memory>

#include "selvo/library/text/font.hpp"
#include "selvo/library/text/ink.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library::visualize::svg {

namespace {

// Turns styled text spans into glyph outlines in user space. layout_svg_text walks the spans in
// order with one pen, asks the callbacks for faces, cuts the text into runs of one face and shapes
// each run. HarfBuzz then draws every glyph through the table from outline_funcs into an
// OutlineSink, which scales and flips the points into the span's path. Anchoring comes last: a
// chunk is laid out from its start and shifted once its width is known, so spans must arrive in
// reading order.
std::vector<std::string> split_families(std::string_view text) {
  std::vector<std::string> families;
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t comma = text.find(',', i);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view item = text.substr(i, comma - i);
    while (!item.empty() && std::isspace(static_cast<unsigned char>(item.front()))) item.remove_prefix(1);
    while (!item.empty() && std::isspace(static_cast<unsigned char>(item.back()))) item.remove_suffix(1);
    if (item.size() >= 2 && (item.front() == '"' || item.front() == '\'')) item = item.substr(1, item.size() - 2);
    if (!item.empty()) families.emplace_back(item);
    i = comma + 1;
  }
  return families;
}

// Lets a unique_ptr give back the HarfBuzz font, so the fonts cached during a layout are released
// on every way out of it.
struct HbFontRelease {
  void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};
using HbFont = std::unique_ptr<hb_font_t, HbFontRelease>;

// Writes outlines scaled by `scale`, flipped to y down, at (x, y).
struct OutlineSink {
  // Borrowed: the path has to outlive the draw call that fills it.
  PathData* path;
  double x = 0, y = 0, scale = 1;
  // The last point written, already mapped; the quadratic callback needs it as the start of its
  // curve.
  SvgPoint current;
  // With the sink at (10, 20) and scale 0.01, the font point (500, 700) maps to (15, 13).
  SvgPoint map(float fx, float fy) const { return {x + fx * scale, y - fy * scale}; }
};

// The table is built on the first call and shared by all later ones. It holds no state of its own:
// the sink comes in through the `data` pointer of each draw call, which must therefore point to an
// OutlineSink.
hb_draw_funcs_t* outline_funcs() {
  static hb_draw_funcs_t* funcs = [] {
    hb_draw_funcs_t* made = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(
        made,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
          auto* sink = static_cast<OutlineSink*>(data);
          sink->current = sink->map(x, y);
          sink->path->segments.push_back({Segment::Kind::Move, {sink->current}});
        },
        nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(
        made,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
          auto* sink = static_cast<OutlineSink*>(data);
          sink->current = sink->map(x, y);
          sink->path->segments.push_back({Segment::Kind::Line, {sink->current}});
        },
        nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(
        made,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
          auto* sink = static_cast<OutlineSink*>(data);
          // The path takes cubics, so the quadratic is raised by a degree: each control point lies
          // two thirds of the way from an end point to `c`. From (0, 0) over (3, 6) to (6, 0) the
          // controls become (2, 4) and (4, 4), which gives the same curve.
          const SvgPoint p0 = sink->current, c = sink->map(cx, cy), p = sink->map(x, y);
          sink->path->segments.push_back(
              {Segment::Kind::Cubic,
               {{p0.x + 2.0 / 3.0 * (c.x - p0.x), p0.y + 2.0 / 3.0 * (c.y - p0.y)},
                {p.x + 2.0 / 3.0 * (c.x - p.x), p.y + 2.0 / 3.0 * (c.y - p.y)},
                p}});
          sink->current = p;
        },
        nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(
        made,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
           float y, void*) {
          auto* sink = static_cast<OutlineSink*>(data);
          sink->current = sink->map(x, y);
          sink->path->segments.push_back({Segment::Kind::Cubic, {sink->map(c1x, c1y), sink->map(c2x, c2y), sink->current}});
        },
        nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(
        made,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) {
          auto* sink = static_cast<OutlineSink*>(data);
          sink->path->segments.push_back({Segment::Kind::Close, {sink->current}});
        },
        nullptr, nullptr);
    hb_draw_funcs_make_immutable(made);
    return made;
  }();
  return funcs;
}

// `font` is the id the callbacks use for a face, not an index into the cached HarfBuzz fonts.
struct Run {
  std::size_t font = 0;
  std::size_t begin = 0, end = 0;  // bytes of the span's text
};

}  // namespace

// Works span by span: choose a face for each character, join neighbours of equal face into runs,
// then shape and draw the runs at the pen. The pen carries over from span to span.
std::vector<SpanOutline> layout_svg_text(SvgCallbacks& callbacks, std::span<const TextSpan> spans) {
  std::vector<SpanOutline> out;
  std::vector<std::unique_ptr<hb_font_t, HbFontRelease>> hb_fonts;
  std::vector<std::size_t> hb_ids;
  // Looks up or makes the HarfBuzz font of a face id; hb_fonts and hb_ids are parallel and must
  // grow together. A null result is not cached, and callers have to handle it.
  auto hb_font_for = [&](std::size_t id) -> hb_font_t* {
    for (std::size_t i = 0; i < hb_ids.size(); ++i) {
      if (hb_ids[i] == id) return hb_fonts[i].get();
    }
    const Font* font = callbacks.font(id);
    if (font == nullptr) return nullptr;
    hb_font_t* made = hb_font_create(font->face());
    const int upem = static_cast<int>(hb_face_get_upem(font->face()));
    // One HarfBuzz unit equals one font unit, so the same cached font serves every font size; the
    // size comes in later through `scale`.
    hb_font_set_scale(made, upem, upem);
    hb_fonts.emplace_back(made);
    hb_ids.push_back(id);
    return made;
  };

  double pen_x = 0, pen_y = 0;
  std::size_t chunk_start = 0;  // index into `out` where the current chunk begins
  double chunk_x = 0;
  TextAnchor chunk_anchor = TextAnchor::Start;
  // Shifts the outlines added since chunk_start. A chunk from x 10 with the pen now at 70 is 60
  // wide, so Middle moves it by -30 and End by -60. It must run before the pen jumps to a new
  // position, as the width is read from the pen.
  auto finish_chunk = [&] {
    if (chunk_anchor != TextAnchor::Start) {
      const double width = pen_x - chunk_x;
      const double shift = chunk_anchor == TextAnchor::Middle ? -width / 2 : -width;
      for (std::size_t i = chunk_start; i < out.size(); ++i) {
        for (Segment& segment : out[i].path.segments) {
          for (SvgPoint& p : segment.p) p.x += shift;
        }
      }
    }
    chunk_start = out.size();
  };

  for (std::size_t index = 0; index < spans.size(); ++index) {
    const TextSpan& span = spans[index];
    if (span.x || span.y || index == 0) {
      if (index > 0) finish_chunk();
      if (span.x) pen_x = *span.x;
      if (span.y) pen_y = *span.y;
      // Taken before dx is added, so a leading dx counts towards the chunk's width. A span that
      // sets y alone also starts a chunk, at the x the pen has reached.
      chunk_x = pen_x;
      chunk_anchor = span.style.anchor;
    }
    pen_x += span.dx;
    pen_y += span.dy;
    const double size = span.style.font_size;
    // Written as a negation so that a NaN size is skipped too. The span's position and shifts have
    // already reached the pen.
    if (!(size > 0) || span.text.empty()) continue;

    FontQuery query;
    query.families = split_families(span.style.font_family);
    query.variant = span.style.font;
    // Without a face of the requested or the document's families the span
    // is not drawn; fallbacks only fill in characters that face lacks.
    const std::optional<std::size_t> primary = callbacks.provide_font(query);
    if (!primary) continue;
    // Tried in order for each character: the primary face first, then the fallbacks found so far,
    // which keeps later characters of the same script on a face already in use.
    std::vector<std::size_t> used{*primary};

    // Runs of characters by face.
    std::vector<Run> runs;
    const std::string_view text = span.text;
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t start = pos;
      const char32_t c = utils::utf8::next(text, pos);
      std::optional<std::size_t> chosen;
      for (const std::size_t id : used) {
        hb_font_t* font = hb_font_for(id);
        hb_codepoint_t glyph = 0;
        // A face that lists the character but leaves its glyph blank does
        // not draw it.
        if (font != nullptr && hb_font_get_nominal_glyph(font, c, &glyph) && GlyphInk(font).draws(c)) {
          chosen = id;
          break;
        }
      }
      // Spaces and control characters do not start a search for a fallback; they stay with the
      // primary face.
      if (!chosen && c > 0x20) {
        chosen = callbacks.provide_fallback(c, used);
        if (chosen) used.push_back(*chosen);
      }
      if (!chosen) chosen = primary;
      if (!runs.empty() && runs.back().font == *chosen && runs.back().end == start) {
        runs.back().end = pos;
      } else {
        runs.push_back({*chosen, start, pos});
      }
    }

    SpanOutline outline;
    outline.span = index;
    for (const Run& run : runs) {
      hb_font_t* font = hb_font_for(run.font);
      if (font == nullptr) continue;
      const double scale = size / static_cast<double>(hb_face_get_upem(hb_font_get_face(font)));
      hb_buffer_t* buffer = hb_buffer_create();
      // HarfBuzz gets the whole text with the run marked inside it, so that shaping can see the
      // characters around the run, as joining scripts need.
      hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(run.begin),
                         static_cast<int>(run.end - run.begin));
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(font, buffer, nullptr, 0);
      unsigned count = 0;
      const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
      const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
      for (unsigned i = 0; i < count; ++i) {
        // Offsets displace this glyph alone, while the advances below move the pen. HarfBuzz
        // counts y upwards, hence the minus signs.
        OutlineSink sink{&outline.path, pen_x + positions[i].x_offset * scale, pen_y - positions[i].y_offset * scale,
                         scale, {}};
#if HB_VERSION_ATLEAST(7, 0, 0)
        hb_font_draw_glyph(font, infos[i].codepoint, outline_funcs(), &sink);
#else
        hb_font_get_glyph_shape(font, infos[i].codepoint, outline_funcs(), &sink);
#endif
        pen_x += positions[i].x_advance * scale;
        pen_y -= positions[i].y_advance * scale;
      }
      hb_buffer_destroy(buffer);
    }
    // A span of spaces moves the pen but adds no entry, so results are matched to spans by
    // `outline.span`, not by position.
    if (!outline.path.segments.empty()) out.push_back(std::move(outline));
  }
  // The last chunk has no successor to close it.
  finish_chunk();
  return out;
}

}  // namespace selvo::library::visualize::svg
