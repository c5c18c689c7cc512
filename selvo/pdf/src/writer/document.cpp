#include "selvo/pdf/document.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "selvo/utils/fault.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/utf8.hpp"
#include "writer/font.hpp"
#include "writer/structure.hpp"
#include "writer/xmp.hpp"

namespace selvo::pdf {

// ---- Paths ----------------------------------------------------------------------

void PathBuilder::move_to(PathPoint p) {
  if (!segments_.empty() && segments_.back().kind == PathSegment::Kind::Move) {
    segments_.back().points[0] = p;
  } else {
    segments_.push_back({PathSegment::Kind::Move, {p}});
  }
  last_move_ = p;
}

void PathBuilder::line_to(PathPoint p) {
  if (segments_.empty() || segments_.back().kind == PathSegment::Kind::Close) move_to(last_move_);
  segments_.push_back({PathSegment::Kind::Line, {p}});
}

void PathBuilder::cubic_to(PathPoint c1, PathPoint c2, PathPoint p) {
  if (segments_.empty() || segments_.back().kind == PathSegment::Kind::Close) move_to(last_move_);
  segments_.push_back({PathSegment::Kind::Cubic, {c1, c2, p}});
}

void PathBuilder::close() {
  if (segments_.empty() || segments_.back().kind == PathSegment::Kind::Close) return;
  segments_.push_back({PathSegment::Kind::Close, {}});
}

void PathBuilder::push_rect(PathPoint origin, float width, float height) {
  move_to(origin);
  line_to({origin.x + width, origin.y});
  line_to({origin.x + width, origin.y + height});
  line_to({origin.x, origin.y + height});
  close();
}

std::optional<Path> PathBuilder::finish() && {
  if (segments_.size() < 2) return std::nullopt;
  Path path;
  bool first = true;
  for (const PathSegment& segment : segments_) {
    const int count = segment.kind == PathSegment::Kind::Cubic ? 3 : segment.kind == PathSegment::Kind::Close ? 0 : 1;
    for (int i = 0; i < count; ++i) {
      const PathPoint p = segment.points[static_cast<std::size_t>(i)];
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
      if (first) {
        path.min = path.max = p;
        first = false;
      }
      path.min = {std::min(path.min.x, p.x), std::min(path.min.y, p.y)};
      path.max = {std::max(path.max.x, p.x), std::max(path.max.y, p.y)};
    }
  }
  path.segments = std::move(segments_);
  return path;
}

// ---- Surfaces -----------------------------------------------------------------

std::uint32_t Surface::begin_tagged() {
  if (marked_open_) utils::fault("marked content opened inside marked content");
  marked_open_ = true;
  const std::uint32_t mcid = next_mcid_++;
  content_ += "/P <</MCID " + std::to_string(mcid) + ">> BDC\n";
  return mcid;
}

void Surface::begin_artifact(std::string_view subtype, std::optional<std::array<float, 4>> bbox) {
  if (marked_open_) utils::fault("marked content opened inside marked content");
  marked_open_ = true;
  if (subtype.empty() && !bbox) {
    content_ += "/Artifact BMC\n";
    return;
  }
  // Headers and footers are told apart from other artifacts only from 1.7 on.
  if (subtype == "Pagination" && document_->settings_.version < PdfVersion::Pdf17) {
    Violation v;
    v.kind = ViolationKind::AccessibilityVersion;
    v.feature = AccessibleFeature::HeadersFooters;
    v.location = location_;
    document_->report(std::move(v), false, true);
  }
  content_ += "/Artifact <<";
  if (!subtype.empty()) content_ += "/Type /" + std::string(subtype);
  if (bbox) {
    content_ += " /BBox [";
    for (std::size_t i = 0; i < bbox->size(); ++i) {
      if (i > 0) content_ += ' ';
      real((*bbox)[i]);
    }
    content_ += ']';
  }
  content_ += ">> BDC\n";
}

void Surface::end_marked() {
  if (!marked_open_) utils::fault("no marked content to end");
  marked_open_ = false;
  content_ += "EMC\n";
}

Surface::Surface(Document& document, float height) : document_(&document), base_{1, 0, 0, -1, 0, height} {
  states_.emplace_back();
  // Frames are y-down with the origin at the top-left; the file is y-up.
  content_ += "1 0 0 -1 0 ";
  real(height);
  content_ += " cm\n";
}

std::string Surface::resource_key(std::vector<std::pair<std::string, Ref>>& names, std::string_view prefix, Ref ref) {
  for (const auto& [key, known] : names) {
    if (known == ref) return key;
  }
  names.emplace_back(std::string(prefix) + std::to_string(names.size()), ref);
  return names.back().first;
}

void Surface::real(double value) { document_->writer_.write_real(content_, value); }

void Surface::op(std::string_view text) {
  content_ += text;
  content_ += '\n';
}

void Surface::save() {
  states_.push_back(states_.back());
  document_->writer_.check_graphics_depth(depth());
  op("q");
}

void Surface::push_transform(const Transform& transform) {
  save();
  states_.back().ctm = after(states_.back().ctm, transform);
  for (float value : transform) {
    real(value);
    content_ += ' ';
  }
  op("cm");
}

void Surface::push_clip(const Path& path, library::FillRule rule) {
  save();
  write_path(path);
  op(rule == library::FillRule::EvenOdd ? "W* n" : "W n");
}

void Surface::pop() {
  if (states_.size() < 2) utils::fault("surface popped more often than pushed");
  states_.pop_back();
  op("Q");
}

void Surface::write_path(const Path& path) {
  for (const PathSegment& segment : path.segments) {
    std::size_t count = 0;
    std::string_view name;
    switch (segment.kind) {
      case PathSegment::Kind::Move: count = 1; name = "m"; break;
      case PathSegment::Kind::Line: count = 1; name = "l"; break;
      case PathSegment::Kind::Cubic: count = 3; name = "c"; break;
      case PathSegment::Kind::Close: name = "h"; break;
    }
    for (std::size_t i = 0; i < count; ++i) {
      real(segment.points[i].x);
      content_ += ' ';
      real(segment.points[i].y);
      content_ += ' ';
    }
    op(name);
  }
}

std::string Surface::color_space(const Separation& separation) {
  for (std::size_t i = 0; i < separations_.size(); ++i) {
    if (separations_[i] == separation) return "CS" + std::to_string(i);
  }
  separations_.push_back(separation);
  report_spot(separation);
  return "CS" + std::to_string(separations_.size() - 1);
}

void Surface::color_op(const WriterColor& color, bool stroke) {
  std::optional<WriterColor>& current = stroke ? states_.back().stroke_color : states_.back().fill_color;
  if (current == color) return;
  current = color;
  auto component = [&](std::uint8_t byte) {
    real(byte / 255.0);
    content_ += ' ';
  };
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, Gray>) {
          component(c.v);
          op(stroke ? "G" : "g");
        } else if constexpr (std::is_same_v<T, Rgb>) {
          component(c.r);
          component(c.g);
          component(c.b);
          op(stroke ? "RG" : "rg");
        } else if constexpr (std::is_same_v<T, Cmyk>) {
          report_cmyk();
          component(c.c);
          component(c.m);
          component(c.y);
          component(c.k);
          op(stroke ? "K" : "k");
        } else if constexpr (std::is_same_v<T, Separation>) {
          document_->writer_.write_name(content_, color_space(c));
          op(stroke ? " CS" : " cs");
          component(c.tint);
          op(stroke ? "SCN" : "scn");
        } else {
          // A pattern is placed by the space it is drawn in, so it is
          // chosen anew every time; a gradient's opacities mask what it
          // paints.
          current.reset();
          if (c.gradient && c.gradient->space == ImageSpace::Cmyk) report_cmyk();
          if (c.gradient && c.gradient->has_opacity()) {
            report_transparency();
            const std::string key = resource_key(masks_, "M", document_->opacity_mask_ref(c.gradient));
            document_->writer_.write_name(content_, key);
            op(" gs");
          }
          content_ += "/Pattern";
          op(stroke ? " CS" : " cs");
          document_->writer_.write_name(content_, pattern_name(c));
          op(stroke ? " SCN" : " scn");
        }
      },
      color);
}

void Surface::set_alpha(std::uint8_t fill_alpha, std::uint8_t stroke_alpha) {
  State& state = states_.back();
  if (state.fill_alpha == fill_alpha && state.stroke_alpha == stroke_alpha) return;
  state.fill_alpha = fill_alpha;
  state.stroke_alpha = stroke_alpha;
  if (fill_alpha < 255 || stroke_alpha < 255) report_transparency();
  std::size_t index = 0;
  while (index < alphas_.size() && alphas_[index] != std::pair(fill_alpha, stroke_alpha)) ++index;
  if (index == alphas_.size()) alphas_.emplace_back(fill_alpha, stroke_alpha);
  document_->writer_.write_name(content_, "G" + std::to_string(index));
  op(" gs");
}

namespace {

// Whether the glyphs run right to left: their clusters fall along the run,
// or a run of one cluster begins with a right-to-left letter.
bool right_to_left(std::span<const WriterGlyph> glyphs, std::string_view text) {
  if (glyphs.front().text_start != glyphs.back().text_start) {
    return glyphs.front().text_start > glyphs.back().text_start;
  }
  if (glyphs.front().text_start >= text.size()) return false;
  const char32_t c = utils::utf8::decode(text, glyphs.front().text_start).c;
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
         (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

// The characters of the text in reverse order.
std::string reversed(std::string_view text) {
  std::vector<char32_t> chars;
  for (std::size_t pos = 0; pos < text.size();) chars.push_back(utils::utf8::next(text, pos));
  std::string out;
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) utils::utf8::append(out, *it);
  return out;
}

std::uint8_t alpha_byte(float opacity) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255.0f));
}

// The resource name of a font: a bitmap font's later Type 3 parts get a
// suffix.
std::string font_key(FontId font, std::uint32_t part) {
  std::string key = "F" + std::to_string(font.index);
  if (part > 0) key += "-" + std::to_string(part);
  return key;
}

}  // namespace

void Surface::apply_fill(const Fill& fill) { color_op(fill.paint, false); }

void Surface::apply_stroke(const StrokeStyle& stroke) {
  color_op(stroke.paint, true);
  State& state = states_.back();
  const std::optional<StrokeStyle>& line = state.line;
  if (!line || line->width != stroke.width) {
    real(stroke.width);
    op(" w");
  }
  if (!line || line->cap != stroke.cap) {
    content_ += std::to_string(static_cast<int>(stroke.cap));
    op(" J");
  }
  if (!line || line->join != stroke.join) {
    content_ += std::to_string(static_cast<int>(stroke.join));
    op(" j");
  }
  if (!line || line->miter_limit != stroke.miter_limit) {
    // A reader refuses a miter limit below 1.
    real(std::max(stroke.miter_limit, 1.0f));
    op(" M");
  }
  if (!line || line->dash != stroke.dash) {
    content_ += '[';
    if (stroke.dash) {
      for (std::size_t i = 0; i < stroke.dash->array.size(); ++i) {
        if (i > 0) content_ += ' ';
        real(stroke.dash->array[i]);
      }
    }
    content_ += "] ";
    real(stroke.dash ? stroke.dash->offset : 0);
    op(" d");
  }
  state.line = stroke;
}

void Surface::draw_path(const Path& path) {
  if (!fill_ && !stroke_) return;
  const State& state = states_.back();
  set_alpha(fill_ ? alpha_byte(fill_->opacity) : state.fill_alpha,
            stroke_ ? alpha_byte(stroke_->opacity) : state.stroke_alpha);
  if (fill_) apply_fill(*fill_);
  if (stroke_) apply_stroke(*stroke_);
  write_path(path);
  const bool even_odd = fill_ && fill_->rule == library::FillRule::EvenOdd;
  if (fill_ && stroke_) {
    op(even_odd ? "B*" : "B");
  } else if (fill_) {
    op(even_odd ? "f*" : "f");
  } else {
    op("S");
  }
}

void Surface::draw_glyph_run(FontId font, float size, std::span<const WriterGlyph> glyphs, std::string_view text) {
  if (glyphs.empty() || !(size > 0)) return;
  FontData& data = document_->font(font);
  const bool rtl = right_to_left(glyphs, text);
  std::string missing;
  std::optional<syntax::Span> missing_at;
  for (const WriterGlyph& glyph : glyphs) {
    const std::uint32_t start = std::min<std::uint32_t>(glyph.text_start, static_cast<std::uint32_t>(text.size()));
    const std::uint32_t end = std::clamp<std::uint32_t>(glyph.text_end, start, static_cast<std::uint32_t>(text.size()));
    const std::string_view shown = text.substr(start, end - start);
    // Readers put right-to-left text into logical order by reversing the
    // characters of each line as drawn, a ligature's characters included;
    // so a ligature of such a run names its characters in drawing order.
    data.use(glyph.id, rtl ? reversed(shown) : std::string(shown));
    if (glyph.id == 0) {
      missing += shown;
      if (!missing_at && !glyph.span.is_detached()) missing_at = glyph.span;
    }
  }
  if (!missing.empty()) {
    Violation v;
    v.kind = ViolationKind::MissingGlyph;
    v.text = std::move(missing);
    v.font = font;
    v.location = missing_at ? missing_at : location_;
    document_->report(std::move(v), true, true);
  }
  const bool bitmap = data.outlines == Outlines::Bitmap;
  if (!bitmap && std::find(fonts_.begin(), fonts_.end(), font) == fonts_.end()) {
    fonts_.push_back(font);
    document_->font_refs(font);
  }

  const State& state = states_.back();
  set_alpha(fill_ ? alpha_byte(fill_->opacity) : state.fill_alpha,
            stroke_ ? alpha_byte(stroke_->opacity) : state.stroke_alpha);
  if (fill_) apply_fill(*fill_);
  if (stroke_) apply_stroke(*stroke_);

  static constexpr char kHex[] = "0123456789ABCDEF";
  // Thousandths of the size, as TJ moves the pen (a positive number moves
  // it back).
  const double per_point = 1000.0 / size;
  std::size_t elements = 0;
  bool open_array = false;
  bool open_string = false;
  std::size_t string_glyphs = 0;
  double pending = 0;
  float rise = 0;
  auto close_string = [&] {
    if (open_string) {
      content_ += '>';
      open_string = false;
    }
  };
  auto flush = [&] {
    close_string();
    if (open_array) {
      document_->writer_.check_array(elements);
      op("] TJ");
      open_array = false;
    }
    elements = 0;
  };
  // A bitmap font's glyphs may lie in several Type 3 fonts: the run selects
  // the one of each glyph in turn.
  std::optional<std::uint32_t> selected;
  auto select = [&](std::uint32_t part) {
    if (selected == part) return;
    flush();
    selected = part;
    if (bitmap) {
      const std::pair<FontId, std::uint32_t> key{font, part};
      if (std::find(type3_fonts_.begin(), type3_fonts_.end(), key) == type3_fonts_.end()) {
        type3_fonts_.push_back(key);
        document_->type3_refs(font, part);
      }
    }
    document_->writer_.write_name(content_, font_key(font, part));
    content_ += ' ';
    real(size);
    op(" Tf");
  };

  op("BT");
  select(data.code(glyphs.front().id).part);
  // Glyphs are drawn upright in the flipped page space.
  op("1 0 0 -1 0 0 Tm");
  if (stroke_) op(fill_ ? "2 Tr" : "1 Tr");
  if (!fill_ && !stroke_) op("3 Tr");

  for (const WriterGlyph& glyph : glyphs) {
    const FontData::Code code = data.code(glyph.id);
    select(code.part);
    if (glyph.y_offset != rise) {
      flush();
      rise = glyph.y_offset;
      real(rise);
      op(" Ts");
    }
    pending += glyph.x_offset * per_point;
    // Hundredths of a thousandth of the size are finer than any reader
    // places glyphs; rounding keeps float noise out of the file.
    pending = std::round(pending * 100) / 100;
    if (pending != 0) {
      close_string();
      if (!open_array) {
        content_ += '[';
        open_array = true;
      }
      if (elements > 0) content_ += ' ';
      real(-pending);
      ++elements;
    }
    pending = 0;
    // Strings stay short enough for every reader.
    if (open_string && string_glyphs >= 4000) close_string();
    if (!open_string) {
      if (!open_array) {
        content_ += '[';
        open_array = true;
      }
      content_ += '<';
      open_string = true;
      string_glyphs = 0;
      ++elements;
    }
    if (!bitmap) {
      content_ += kHex[code.code >> 12];
      content_ += kHex[(code.code >> 8) & 15];
    }
    content_ += kHex[(code.code >> 4) & 15];
    content_ += kHex[code.code & 15];
    ++string_glyphs;
    pending = (glyph.x_advance - glyph.x_offset) * per_point - data.width(glyph.id);
  }
  flush();
  if (rise != 0) op("0 Ts");
  op("ET");
  if (stroke_ || !fill_) op("0 Tr");
}

// ---- The document ------------------------------------------------------------------

namespace {

// The version's limits, and under the first three parts of PDF/A their own
// smaller ones for strings and saved graphics states.
Limits writer_limits(const WriterSettings& settings) {
  Limits limits = Limits::of(settings.version);
  if (settings.conformance.pdfa && pdfa_part(*settings.conformance.pdfa) < 4) {
    constexpr std::size_t kArchivalString = 32767;
    limits.max_string = std::min(limits.max_string.value_or(kArchivalString), kArchivalString);
    limits.max_graphics_depth = 28;
  }
  return limits;
}

}  // namespace

Document::Document(WriterSettings settings) : settings_(settings), writer_(writer_limits(settings)) {}

Document::~Document() = default;

FontData& Document::font(FontId id) {
  if (id.index >= fonts_.size()) utils::fault("unknown font of the writer's document");
  return *fonts_[id.index];
}

std::optional<FontId> Document::add_font(library::Bytes data, std::uint32_t index,
                                         const library::FontVariations& coordinates) {
  auto font = FontData::make(std::move(data), index, coordinates);
  if (!font) return std::nullopt;
  fonts_.push_back(std::move(font));
  return FontId{static_cast<std::uint32_t>(fonts_.size() - 1)};
}

namespace {

Array separation_space(const Separation& separation) {
  Name colorant = std::visit(
      [](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return name(c);
        } else if constexpr (std::is_same_v<T, AllColorant>) {
          return name("All");
        } else {
          return name("None");
        }
      },
      separation.colorant);
  Array white, full;
  std::string_view alternate;
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, Gray>) {
          alternate = "DeviceGray";
          white = {1.0};
          full = {c.v / 255.0};
        } else if constexpr (std::is_same_v<T, Rgb>) {
          alternate = "DeviceRGB";
          white = {1.0, 1.0, 1.0};
          full = {c.r / 255.0, c.g / 255.0, c.b / 255.0};
        } else {
          alternate = "DeviceCMYK";
          white = {0.0, 0.0, 0.0, 0.0};
          full = {c.c / 255.0, c.m / 255.0, c.y / 255.0, c.k / 255.0};
        }
      },
      separation.fallback);
  Dict tint;
  tint.set("FunctionType", 2).set("Domain", Array{0, 1}).set("C0", white).set("C1", full).set("N", 1);
  return Array{name("Separation"), colorant, name(alternate), std::move(tint)};
}

}  // namespace

std::array<Ref, 5> Document::font_refs(FontId id) {
  if (id.index >= font_refs_.size()) font_refs_.resize(id.index + 1);
  std::optional<std::array<Ref, 5>>& refs = font_refs_[id.index];
  if (!refs) {
    refs.emplace();
    for (Ref& ref : *refs) ref = reserve();
  }
  return *refs;
}

std::array<Ref, 2> Document::type3_refs(FontId id, std::uint32_t part) {
  auto [it, inserted] = type3_refs_.try_emplace({id.index, part});
  if (inserted) it->second = {reserve(), reserve()};
  return it->second;
}

bool Document::has_glyph_pictures(FontId id) { return font(id).outlines == Outlines::Bitmap; }

std::optional<std::string> Document::glyph_png_wanted(FontId id, std::uint16_t glyph) {
  FontData& data = font(id);
  if (data.outlines != Outlines::Bitmap) return std::nullopt;
  if (!data.pictures.try_emplace(glyph).second) return std::nullopt;
  return data.glyph_png(glyph);
}

void Document::set_glyph_picture(FontId id, std::uint16_t glyph, const WriterImage& image) {
  FontData& data = font(id);
  if (data.outlines != Outlines::Bitmap || !image) return;
  data.pictures[glyph] = data.picture_box(glyph, image_ref(image));
}

Ref Document::reserve() { return Ref{next_ref_++}; }

Dict Surface::resources() {
  Dict resources;
  Dict states;
  for (std::size_t i = 0; i < alphas_.size(); ++i) {
    Dict state;
    state.set("Type", name("ExtGState")).set("ca", alphas_[i].first / 255.0).set("CA", alphas_[i].second / 255.0);
    states.set("G" + std::to_string(i), std::move(state));
  }
  for (const auto& [key, ref] : masks_) states.set(key, ref);
  if (!states.empty()) resources.set("ExtGState", std::move(states));
  Dict spaces;
  for (std::size_t i = 0; i < separations_.size(); ++i) {
    spaces.set("CS" + std::to_string(i), separation_space(separations_[i]));
  }
  if (!spaces.empty()) resources.set("ColorSpace", std::move(spaces));
  if (!fonts_.empty() || !type3_fonts_.empty()) {
    Dict fonts;
    for (FontId font : fonts_) fonts.set(font_key(font, 0), document_->font_refs(font)[0]);
    for (const auto& [font, part] : type3_fonts_) fonts.set(font_key(font, part), document_->type3_refs(font, part)[0]);
    resources.set("Font", std::move(fonts));
  }
  if (!xobjects_.empty()) {
    Dict xobjects;
    for (const auto& [key, ref] : xobjects_) xobjects.set(key, ref);
    resources.set("XObject", std::move(xobjects));
  }
  if (!patterns_.empty()) {
    Dict patterns;
    for (const auto& [key, ref] : patterns_) patterns.set(key, ref);
    resources.set("Pattern", std::move(patterns));
  }
  return resources;
}

std::string Surface::pattern_name(const PatternPaint& paint) {
  return resource_key(patterns_, "P", document_->pattern_ref(paint, after(base_, states_.back().ctm)));
}

void Surface::draw_image(const WriterImage& image, float width, float height) {
  if (!image || !(width > 0) || !(height > 0)) return;
  if (image->has_alpha) report_transparency();
  if (image->interpolate) report(ViolationKind::SmoothScaling, true, false);
  if (image->space == ImageSpace::Cmyk && !image->icc) report_cmyk();
  draw_xobject(document_->image_ref(image), width, height);
}

void Surface::draw_pdf_page(const WriterPdf& pdf, std::size_t page, float width, float height) {
  if (!pdf || !(width > 0) || !(height > 0)) return;
  // What the page holds cannot be checked against the standards.
  report(ViolationKind::EmbeddedPdf, true, true);
  draw_xobject(document_->pdf_page_ref(pdf, page, location_), width, height);
}

void Surface::draw_group(const std::shared_ptr<const WriterTiling>& content, float opacity,
                         const std::shared_ptr<const WriterTiling>& luminosity_mask) {
  if (!content) return;
  const auto [form, state] = document_->group_refs(content, std::clamp(opacity, 0.0f, 1.0f), luminosity_mask);
  const std::string form_key = resource_key(xobjects_, "X", form);
  const std::string state_key = resource_key(masks_, "M", state);
  save();
  document_->writer_.write_name(content_, state_key);
  op(" gs");
  document_->writer_.write_name(content_, form_key);
  op(" Do");
  states_.pop_back();
  op("Q");
}

void Surface::draw_xobject(Ref ref, float width, float height) {
  const std::string key = resource_key(xobjects_, "X", ref);
  // Images and forms fill the unit square, y-up; the surface's space is
  // y-down.
  save();
  real(width);
  content_ += " 0 0 ";
  real(-height);
  content_ += " 0 ";
  real(height);
  op(" cm");
  document_->writer_.write_name(content_, key);
  op(" Do");
  states_.pop_back();
  op("Q");
}

Surface& Document::start_tiling(float width, float height) {
  OpenTiling tiling{std::unique_ptr<Surface>(new Surface(*this, height)), width, height};
  // A cell is drawn in its own y-down space; the pattern's matrix places it.
  tiling.surface->content_.clear();
  tiling.surface->base_ = {1, 0, 0, 1, 0, 0};
  tilings_.push_back(std::move(tiling));
  return *tilings_.back().surface;
}

std::shared_ptr<WriterTiling> Document::finish_tiling() {
  if (tilings_.empty()) utils::fault("no tiling to finish");
  OpenTiling& open = tilings_.back();
  if (open.surface->depth() != 0) utils::fault("a tiling was finished with pushed states");
  auto tiling = std::make_shared<WriterTiling>();
  tiling->content = std::move(open.surface->content_);
  tiling->resources = open.surface->resources();
  tiling->width = open.width;
  tiling->height = open.height;
  tilings_.pop_back();
  return tiling;
}

void Document::discard_tiling() {
  if (!tilings_.empty()) tilings_.pop_back();
}

Surface& Document::start_page(PageSettings settings) {
  if (open_) utils::fault("a page was started while another was open");
  open_settings_ = std::move(settings);
  open_.reset(new Surface(*this, open_settings_.height));
  return *open_;
}

void Document::finish_page() {
  if (!open_) utils::fault("no page to finish");
  if (open_->depth() != 0) utils::fault("a page was finished with pushed states");
  if (open_->marked_open_) open_->end_marked();
  PageData page;
  page.marked = open_->next_mcid_;
  page.settings = std::move(open_settings_);
  page.content = std::move(open_->content_);
  page.fonts = open_->fonts_;
  page.resources = open_->resources();
  page.first_annotation = annotation_count_ - static_cast<std::uint32_t>(open_annotations_.size());
  page.annotations = std::move(open_annotations_);
  open_annotations_.clear();
  pages_.push_back(std::move(page));
  open_.reset();
}

std::string Document::compress(std::string_view data) {
  const auto start = std::chrono::steady_clock::now();
  std::string out = deflate({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
  timings_.compress_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return out;
}

namespace {

std::string two_digits(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02u", value % 100);
  return buffer;
}

std::string hex_bytes(utils::Hash128 hash) {
  std::string out;
  for (int i = 15; i >= 0; --i) out += static_cast<char>(static_cast<std::uint8_t>(hash >> (8 * i)));
  return out;
}

}  // namespace

namespace {

std::string_view label_style_name(PageLabel::Style style) {
  switch (style) {
    case PageLabel::Style::Decimal: return "D";
    case PageLabel::Style::LowerRoman: return "r";
    case PageLabel::Style::UpperRoman: return "R";
    case PageLabel::Style::LowerAlpha: return "a";
    case PageLabel::Style::UpperAlpha: return "A";
  }
  return "D";
}

}  // namespace

namespace {

// The violation of the standards' limits that a crossed limit of the
// format is; none for nesting, which only the format limits.
std::optional<ViolationKind> limit_violation(LimitKind kind) {
  switch (kind) {
    case LimitKind::String: return ViolationKind::StringTooLong;
    case LimitKind::Name: return ViolationKind::NameTooLong;
    case LimitKind::Array: return ViolationKind::ArrayTooLong;
    case LimitKind::Dict: return ViolationKind::DictTooLarge;
    case LimitKind::Number: return ViolationKind::NumberTooLarge;
    case LimitKind::Objects: return ViolationKind::TooManyObjects;
    case LimitKind::GraphicsDepth: return ViolationKind::NestingTooDeep;
    case LimitKind::Nesting: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::string pdf_date_string(const PdfDate& date) {
  char year[8];
  std::snprintf(year, sizeof year, "%04u", static_cast<unsigned>(date.year));
  std::string out = "D:" + std::string(year) + two_digits(date.month) + two_digits(date.day);
  if (date.time) {
    out += two_digits(date.time->hour) + two_digits(date.time->minute) + two_digits(date.time->second);
  }
  // The fields of a date are positional: an offset follows only a time.
  if (date.time && date.utc_offset) {
    if (date.utc_offset->hours == 0 && date.utc_offset->minutes == 0) {
      out += "Z";
    } else {
      out += date.utc_offset->hours < 0 ? "-" : "+";
      out += two_digits(static_cast<unsigned>(std::abs(date.utc_offset->hours))) + "'" +
             two_digits(date.utc_offset->minutes) + "'";
    }
  }
  return out;
}

std::string xmp_date_string(const PdfDate& date) {
  char year[8];
  std::snprintf(year, sizeof year, "%04u", static_cast<unsigned>(date.year));
  std::string out = std::string(year) + "-" + two_digits(date.month) + "-" + two_digits(date.day);
  if (date.time) {
    out += "T" + two_digits(date.time->hour) + ":" + two_digits(date.time->minute) + ":" +
           two_digits(date.time->second);
    if (date.utc_offset) {
      if (date.utc_offset->hours == 0 && date.utc_offset->minutes == 0) {
        out += "Z";
      } else {
        out += date.utc_offset->hours < 0 ? "-" : "+";
        out += two_digits(static_cast<unsigned>(std::abs(date.utc_offset->hours))) + ":" +
               two_digits(date.utc_offset->minutes);
      }
    }
  }
  return out;
}

utils::Expected<std::vector<std::uint8_t>, WriterError> Document::finish() && {
  if (open_) utils::fault("the document was finished with an open page");
  validate_document();
  // Violations in the order of their kinds, each kind in the order found.
  std::stable_sort(violations_.begin(), violations_.end(),
                   [](const Violation& a, const Violation& b) { return a.kind < b.kind; });
  if (!violations_.empty()) return utils::unexpected(WriterError{Violations{std::move(violations_)}});

  // Numbers: catalog, page tree, info, metadata, the objects numbered
  // while drawing (fonts drawn with, images, patterns, forms), then each
  // page and its content.
  const Ref catalog_ref{1}, pages_ref{2}, info_ref{3}, metadata_ref{4};
  std::vector<std::pair<Ref, Ref>> page_refs;
  for (std::size_t i = 0; i < pages_.size(); ++i) page_refs.emplace_back(reserve(), reserve());
  // A font added but never drawn with is left out.
  std::vector<std::optional<std::array<Ref, 5>>>& font_refs = font_refs_;
  font_refs.resize(fonts_.size());
  std::vector<IndirectObject> structure_objects;
  // In a tagged file the structure elements refer to the annotations they
  // hold and each annotation to its place in the parent tree, so the
  // annotations are numbered first.
  std::vector<AnnotationObject> annotation_objects;
  if (structure_) {
    std::vector<float> heights;
    std::vector<std::uint32_t> marked;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      const PageData& page = pages_[i];
      heights.push_back(page.settings.height);
      marked.push_back(page.marked);
      for (const LinkAnnotation& annotation : page.annotations) {
        AnnotationObject object;
        if (!annotation.rects.empty()) object.ref = reserve();
        object.page = static_cast<std::uint32_t>(i);
        annotation_objects.push_back(object);
      }
    }
    std::vector<Ref> refs;
    for (const auto& [page, content] : page_refs) refs.push_back(page);
    structure_objects = write_structure(*structure_, StructPages{refs, heights, marked}, annotation_objects,
                                        next_ref_, settings_.version == PdfVersion::Pdf20);
  }

  std::vector<IndirectObject> objects;
  if (auto failed = write_pdf_pages(objects)) return utils::unexpected(WriterError{*failed});
  write_images(objects);
  write_patterns(objects);

  // Fonts first: a font that cannot be embedded ends the work early.
  std::vector<std::vector<IndirectObject>> font_objects;
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    if (!font_refs[i]) continue;
    const FontData& font = *fonts_[i];
    const auto start = std::chrono::steady_clock::now();
    auto program = font.subset();
    timings_.subset_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!program) return utils::unexpected(WriterError{FontError{FontId{static_cast<std::uint32_t>(i)}, program.error().str()}});
    font_objects.push_back(font.objects(*font_refs[i], std::move(*program)));
  }
  for (const auto& [key, refs] : type3_refs_) {
    const FontData& font = *fonts_[key.first];
    const std::size_t first = std::size_t{key.second} * 256;
    std::vector<Ref> procedures(std::min<std::size_t>(256, font.bitmap_order.size() - first));
    for (Ref& ref : procedures) ref = reserve();
    font_objects.push_back(font.type3_objects(key.second, refs, procedures));
  }

  // Catalog.
  Dict catalog;
  catalog.set("Type", name("Catalog")).set("Pages", pages_ref).set("Metadata", metadata_ref);
  if (metadata_.language) catalog.set("Lang", text_string(*metadata_.language));
  if (structure_) {
    Dict mark_info;
    mark_info.set("Marked", true);
    catalog.set("MarkInfo", std::move(mark_info));
    catalog.set("StructTreeRoot", structure_objects.front().ref);
  }
  Dict preferences;
  if (metadata_.direction == TextDirection::RightToLeft) preferences.set("Direction", name("R2L"));
  // Accessible files show their title, not their file name.
  if (settings_.conformance.ua) preferences.set("DisplayDocTitle", true);
  if (!preferences.empty()) catalog.set("ViewerPreferences", std::move(preferences));
  write_conformance(catalog, objects);
  bool any_label = false;
  for (const PageData& page : pages_) any_label = any_label || page.settings.label.has_value();
  if (any_label) {
    Array nums;
    std::optional<PageLabel> previous;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      const PageLabel label = pages_[i].settings.label.value_or(PageLabel{});
      // A range continues while labels keep counting from its start.
      if (i > 0 && previous && label.style && label.style == previous->style && label.prefix == previous->prefix &&
          label.start && previous->start && *label.start == *previous->start + 1) {
        previous = label;
        continue;
      }
      Dict entry;
      entry.set("Type", name("PageLabel"));
      if (label.style) entry.set("S", name(label_style_name(*label.style)));
      if (label.prefix) entry.set("P", text_string(*label.prefix));
      if (label.start) entry.set("St", static_cast<std::int64_t>(*label.start));
      nums.push_back(static_cast<std::int64_t>(i));
      nums.push_back(std::move(entry));
      previous = label;
    }
    Dict labels;
    labels.set("Nums", std::move(nums));
    catalog.set("PageLabels", std::move(labels));
  }
  write_navigation(catalog, objects, page_refs);
  objects.push_back({catalog_ref, std::move(catalog), std::nullopt, true});

  Array kids;
  for (const auto& [page, content] : page_refs) kids.push_back(page);
  Dict page_tree;
  page_tree.set("Type", name("Pages")).set("Kids", std::move(kids)).set("Count", static_cast<std::int64_t>(pages_.size()));
  objects.push_back({pages_ref, std::move(page_tree), std::nullopt, true});

  // Document information.
  Dict info;
  if (metadata_.title && !metadata_.title->empty()) info.set("Title", text_string(*metadata_.title));
  if (!metadata_.authors.empty()) {
    std::string joined;
    for (const std::string& author : metadata_.authors) joined += (joined.empty() ? "" : ", ") + author;
    info.set("Author", text_string(joined));
  }
  if (metadata_.description && !metadata_.description->empty()) info.set("Subject", text_string(*metadata_.description));
  if (!metadata_.keywords.empty()) {
    std::string joined;
    for (const std::string& keyword : metadata_.keywords) joined += (joined.empty() ? "" : ", ") + keyword;
    info.set("Keywords", text_string(joined));
  }
  if (metadata_.creator && !metadata_.creator->empty()) info.set("Creator", text_string(*metadata_.creator));
  if (metadata_.date) {
    info.set("CreationDate", literal(pdf_date_string(*metadata_.date)));
    info.set("ModDate", literal(pdf_date_string(*metadata_.date)));
  }
  objects.push_back({info_ref, std::move(info), std::nullopt, true});

  Dict metadata_dict;
  metadata_dict.set("Type", name("Metadata")).set("Subtype", name("XML"));
  // Left uncompressed so that tools reading only the packet find it.
  objects.push_back({metadata_ref, std::move(metadata_dict), xmp_packet(metadata_, settings_.conformance), false});

  for (std::size_t i = 0; i < pages_.size(); ++i) {
    PageData& page = pages_[i];
    const PageSettings& settings = page.settings;
    Dict dict;
    dict.set("Type", name("Page")).set("Parent", pages_ref);
    dict.set("MediaBox", Array{0, 0, settings.width, settings.height});
    if (settings.trim_box) {
      const PageRect& r = *settings.trim_box;
      dict.set("TrimBox", Array{r.x, settings.height - r.y - r.height, r.x + r.width, settings.height - r.y});
    }
    dict.set("Resources", std::move(page.resources));
    if (!page.annotations.empty()) dict.set("Annots", write_annotations(i, page.annotations, page_refs, objects, annotation_objects));
    dict.set("Contents", page_refs[i].second);
    if (structure_) {
      dict.set("StructParents", static_cast<std::int64_t>(i));
      dict.set("Tabs", name("S"));
    }
    objects.push_back({page_refs[i].first, std::move(dict), std::nullopt, true});
    objects.push_back({page_refs[i].second, {}, std::move(page.content), true});
  }
  for (auto& list : font_objects) {
    for (IndirectObject& object : list) objects.push_back(std::move(object));
  }
  for (IndirectObject& object : structure_objects) objects.push_back(std::move(object));

  const std::uint32_t next = next_ref_;
  if (next - 1 > Limits::of(settings_.version).max_objects) {
    return utils::unexpected(WriterError{LimitError{LimitKind::Objects}});
  }
  // Serialize in number order.
  std::sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) { return a.ref.id < b.ref.id; });
  std::string out = "%PDF-" + std::string(version_number(settings_.version)) + "\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets(next, 0);
  for (IndirectObject& object : objects) {
    offsets[object.ref.id] = out.size();
    out += std::to_string(object.ref.id) + " 0 obj\n";
    if (object.stream) {
      std::string data = std::move(*object.stream);
      if (object.compress && settings_.compress) {
        data = compress(data);
        object.dict.set("Filter", name("FlateDecode"));
      }
      object.dict.set("Length", static_cast<std::int64_t>(data.size()));
      writer_.write(out, object.dict);
      out += "\nstream\n";
      out += data;
      out += "\nendstream";
    } else {
      writer_.write(out, object.dict);
    }
    out += "\nendobj\n";
  }
  for (const auto& [ref, value] : plain_objects_) {
    offsets[ref.id] = out.size();
    out += std::to_string(ref.id) + " 0 obj\n";
    writer_.write(out, value);
    out += "\nendobj\n";
  }
  if (writer_.violation) {
    if (const std::optional<ViolationKind> kind = limit_violation(*writer_.violation); kind && settings_.conformance.pdfa) {
      Violation v;
      v.kind = *kind;
      report(std::move(v), true, false);
      return utils::unexpected(WriterError{Violations{std::move(violations_)}});
    }
    return utils::unexpected(WriterError{LimitError{*writer_.violation}});
  }

  // The identifier: from the given ident when there is one, and from the
  // file's own bytes, so that the same document always gets the same one.
  const utils::Hash128 body_hash = utils::hash128(std::string_view(out));
  const utils::Hash128 first = metadata_.ident ? utils::hash128(std::string_view(*metadata_.ident)) : body_hash;

  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(next) + "\n0000000000 65535 f \n";
  for (std::uint32_t id = 1; id < next; ++id) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[id]);
    out += line;
  }
  Dict trailer;
  trailer.set("Size", static_cast<std::int64_t>(next))
      .set("Root", catalog_ref)
      .set("Info", info_ref)
      .set("ID", Array{String{hex_bytes(first), true}, String{hex_bytes(body_hash), true}});
  out += "trailer\n";
  writer_.write(out, trailer);
  out += "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

}  // namespace selvo::pdf
