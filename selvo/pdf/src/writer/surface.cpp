#include "selvo/pdf/document.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "selvo/utils/fault.hpp"
#include "selvo/utils/utf8.hpp"
#include "util/rounding.hpp"
#include "writer/font.hpp"
#include "writer/pdf_import.hpp"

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

std::string& Surface::start_mark() {
  if (!replaying_) {
    pending_mark_.clear();
    return pending_mark_;
  }
  if (next_later_ >= later_marks_.size()) utils::fault("more tags decided than a page drawn apart began");
  later_marks_[next_later_].text_at = later_text_.size();
  return later_text_;
}

void Surface::end_mark() {
  if (!replaying_) return;
  LaterMark& mark = later_marks_[next_later_++];
  mark.text_size = later_text_.size() - mark.text_at;
  mark.joinable = joining_;
  if (!mark.follows || !mark.joinable) return;
  // Marked right after the sequence before it ended: it continues that one
  // when both tags are the same artifact's. The text stays, for the next.
  const LaterMark& before = later_marks_[next_later_ - 2];
  const std::string_view text(later_text_.data() + mark.text_at, mark.text_size);
  mark.joins = before.joinable && text == std::string_view(later_text_.data() + before.text_at, before.text_size);
}

std::uint32_t Surface::begin_tagged(const std::optional<std::string>& lang) {
  const std::uint32_t mcid = next_mcid_++;
  joining_ = false;
  if (!replaying_) {
    if (marked_open_) utils::fault("marked content opened inside marked content");
    marked_open_ = true;
    mark_depth_ = states_.size();
  }
  // Made in place: every text run and shape of a tagged page has a tag.
  std::string& mark = start_mark();
  mark += "/P <</MCID ";
  char digits[16];
  mark.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, mcid).ptr - digits));
  // A language tag is letters and hyphens: a literal string as it is.
  if (lang) {
    mark += " /Lang (";
    mark += *lang;
    mark += ')';
  }
  mark += ">> BDC\n";
  end_mark();
  return mcid;
}

void Surface::begin_marked_later() {
  if (!apart_) utils::fault("a tag decided later on a page not drawn apart");
  if (marked_open_) utils::fault("marked content opened inside marked content");
  marked_open_ = true;
  mark_depth_ = states_.size();
  mark_later_ = true;
  apart_->effects.push_back({Apart::Effect::Kind::Mark, 0});
}

void Surface::begin_artifact(std::string_view type, std::optional<std::array<float, 4>> bbox,
                             std::string_view subtype, bool alone) {
  if (!replaying_) {
    if (marked_open_) utils::fault("marked content opened inside marked content");
    marked_open_ = true;
    mark_depth_ = states_.size();
  }
  joining_ = !alone;
  if (type.empty() && !bbox) {
    start_mark() += "/Artifact BMC\n";
    end_mark();
    return;
  }
  // Headers and footers are told apart from other artifacts only from 1.7 on.
  if (type == "Pagination" && document_->settings_.version < PdfVersion::Pdf17) {
    Violation v;
    v.kind = ViolationKind::AccessibilityVersion;
    v.feature = AccessibleFeature::HeadersFooters;
    v.location = location_;
    report_to_document(std::move(v), false, true);
  }
  std::string& mark = start_mark();
  mark += "/Artifact <<";
  if (!type.empty()) {
    mark += "/Type /";
    mark += type;
  }
  if (!subtype.empty()) {
    mark += " /Subtype /";
    mark += subtype;
  }
  if (bbox) {
    mark += " /BBox [";
    for (std::size_t i = 0; i < bbox->size(); ++i) {
      if (i > 0) mark += ' ';
      writer().write_real(mark, (*bbox)[i]);
    }
    mark += ']';
  }
  mark += ">> BDC\n";
  end_mark();
}

void Surface::end_marked() {
  // Adopted, the sequences were ended as the page was drawn.
  if (replaying_) return;
  if (!marked_open_) utils::fault("no marked content to end");
  // A sequence with nothing drawn in it is still there.
  write_mark();
  // A text object begun inside the sequence ends in it.
  if (text_in_mark_) close_text();
  marked_open_ = false;
  mark_in_text_ = false;
  content_ += "EMC\n";
  ended_at_ = content_.size();
}

void Surface::write_mark() {
  if (pending_mark_.empty() && !mark_later_) return;
  // Nothing was written since the sequence before ended.
  const bool follows = !text_open_ && content_.size() == ended_at_;
  mark_in_text_ = text_open_;
  mark_at_ = content_.size();
  if (mark_later_) {
    later_marks_.push_back({content_.size(), 0, 0, follows && last_later_});
    mark_later_ = false;
    last_later_ = true;
    last_tag_.clear();
    mark_end_ = content_.size();
    mark_line_ = line_;
    return;
  }
  last_later_ = false;
  if (follows && joining_ && pending_mark_ == last_tag_) {
    // The sequence before goes on.
    content_.resize(content_.size() - 4);
    ended_at_ = std::string::npos;
    mark_at_ = mark_end_ = content_.size();
    mark_line_ = line_;
    pending_mark_.clear();
    return;
  }
  content_ += pending_mark_;
  mark_end_ = content_.size();
  mark_line_ = line_;
  // Kept for the next sequence to compare with, the buffers swapped
  // rather than copied.
  if (joining_) {
    last_tag_.swap(pending_mark_);
  } else {
    last_tag_.clear();
  }
  pending_mark_.clear();
}

void Surface::prepare_text() {
  if (!text_open_) {
    // A text object opened for the sequence's first text encloses its tag,
    // so that the next sequences' text can join it.
    text_in_mark_ = marked_open_ && pending_mark_.empty() && !mark_later_;
    text_at_ = content_.size();
    content_ += "BT\n";
    text_open_ = true;
    line_ = TextLine{};
  }
  write_mark();
}

void Surface::close_text() {
  if (!text_open_) return;
  if (mark_in_text_) {
    // Marked sequences and text objects nest: a sequence that began inside
    // the text object and now draws something else takes its text into a
    // text object of its own, begun after its tag at the line matrix in
    // force there. Its glyph runs move with it.
    std::string reopen = "BT\n";
    if (mark_line_.kind == TextLine::Kind::Flipped) {
      reopen += "1 0 0 -1 ";
      append_real(reopen, static_cast<double>(mark_line_.x) / 1e5);
      reopen += ' ';
      append_real(reopen, static_cast<double>(mark_line_.y) / 1e5);
      reopen += " Tm\n";
    } else if (mark_line_.kind == TextLine::Kind::Other) {
      for (float value : mark_line_.other) {
        append_real(reopen, value);
        reopen += ' ';
      }
      reopen += "Tm\n";
    }
    // A tag decided later lies where its sequence's text begins: what is
    // put after the tag moves only what follows it.
    const auto shift = [this](std::size_t from, std::ptrdiff_t by, bool after_tag = false) {
      const auto moved = [&](std::size_t offset) {
        return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(offset) + by);
      };
      for (GlyphCodes& run : deferred_) {
        if (run.offset >= from) run.offset = moved(run.offset);
      }
      for (auto it = later_marks_.rbegin(); it != later_marks_.rend() && it->offset >= from; ++it) {
        if (!(after_tag && it->offset == from)) it->offset = moved(it->offset);
      }
    };
    ended_at_ = std::string::npos;
    content_.insert(mark_end_, reopen);
    shift(mark_end_, static_cast<std::ptrdiff_t>(reopen.size()), true);
    if (text_at_ + 3 == mark_at_) {
      // The text object was opened for this sequence: it moves after the tag.
      content_.erase(text_at_, 3);
      shift(text_at_, -3);
    } else {
      content_.insert(mark_at_, "ET\n");
      shift(mark_at_, 3);
    }
    mark_in_text_ = false;
    text_in_mark_ = true;
  }
  content_ += "ET\n";
  text_open_ = false;
  text_in_mark_ = false;
}

void Surface::prepare_graphics(bool paint) {
  close_text();
  // The levels pushed inside the open marked sequence stay unwritten for
  // the paint, which is set before them and so stays in force after them.
  const std::size_t levels = paint && marked_open_ ? std::min(mark_depth_, states_.size()) : paint ? 1 : states_.size();
  for (std::size_t i = 1; i < levels; ++i) {
    if (states_[i].written) continue;
    if (i >= mark_depth_) write_mark();
    // The level's `q` saves what is in force, set by the unwritten levels
    // (the innermost knows it all), and its `Q` brings that back.
    states_[i - 1].in_force = states_.back().in_force;
    states_[i].written = true;
    op("q");
    for (float value : states_[i].pushed) {
      real(value);
      content_ += ' ';
    }
    op("cm");
  }
  write_mark();
}

namespace {

// A segment's operator and how many points it takes.
struct SegmentOp {
  std::size_t points = 0;
  std::string_view name;
};

SegmentOp segment_op(PathSegment::Kind kind) {
  switch (kind) {
    case PathSegment::Kind::Move: return {1, "m"};
    case PathSegment::Kind::Line: return {1, "l"};
    case PathSegment::Kind::Cubic: return {3, "c"};
    case PathSegment::Kind::Close: break;
  }
  return {0, "h"};
}

// Whether the segments from `at` draw a rectangle as `re` does: from its
// corner along x, then along y, and back, closed.
bool rectangle_at(const Path& path, std::size_t at) {
  if (at + 4 >= path.segments.size()) return false;
  const PathSegment* s = path.segments.data() + at;
  if (s[0].kind != PathSegment::Kind::Move || s[1].kind != PathSegment::Kind::Line ||
      s[2].kind != PathSegment::Kind::Line || s[3].kind != PathSegment::Kind::Line ||
      s[4].kind != PathSegment::Kind::Close) {
    return false;
  }
  const PathPoint p0 = s[0].points[0], p1 = s[1].points[0], p2 = s[2].points[0], p3 = s[3].points[0];
  return p1.y == p0.y && p2.x == p1.x && p3.y == p2.y && p3.x == p0.x;
}

bool only_rectangles(const Path& path) {
  for (std::size_t at = 0; at < path.segments.size(); at += 5) {
    if (!rectangle_at(path, at)) return false;
  }
  return true;
}

// Whether drawing with the paint sets a soft mask, which the graphics state
// holds until its level is restored.
bool sets_mask(const WriterColor& color) {
  const auto* pattern = std::get_if<PatternPaint>(&color);
  return pattern != nullptr && pattern->gradient && pattern->gradient->has_opacity();
}

}  // namespace

bool Surface::paint_sets_mask() const {
  return (fill_ && sets_mask(fill_->paint)) || (stroke_ && sets_mask(stroke_->paint));
}

void Surface::settle() {
  if (marked_open_) end_marked();
  close_text();
}

Surface::Transform Surface::unwritten_transform() const {
  Transform transform{1, 0, 0, 1, 0, 0};
  bool first = true;
  for (const State& state : states_) {
    if (state.written) continue;
    transform = first ? state.pushed : after(transform, state.pushed);
    first = false;
  }
  return transform;
}

void Surface::place_text() {
  // Glyphs are drawn upright in the flipped page space: the text matrix is
  // the flip, then the levels' transform.
  const Transform t = unwritten_transform();
  const std::optional<std::int64_t> x = real_units(t[4]);
  const std::optional<std::int64_t> y = real_units(t[5]);
  if (t[0] == 1 && t[1] == 0 && t[2] == 0 && t[3] == 1 && x && y) {
    if (line_.kind == TextLine::Kind::Flipped) {
      // A move from the start of the last line (the flip turns y around):
      // runs in a row or a column repeat their moves.
      writer().write_real(content_, static_cast<double>(*x - line_.x) / 1e5);
      content_ += ' ';
      writer().write_real(content_, static_cast<double>(line_.y - *y) / 1e5);
      op(" Td");
    } else {
      content_ += "1 0 0 -1 ";
      real(t[4]);
      content_ += ' ';
      real(t[5]);
      op(" Tm");
    }
    line_ = TextLine{TextLine::Kind::Flipped, *x, *y, {}};
    return;
  }
  const Matrix m{t[0], t[1], -t[2], -t[3], t[4], t[5]};
  for (float value : m) {
    real(value);
    content_ += ' ';
  }
  op("Tm");
  line_ = TextLine{TextLine::Kind::Other, 0, 0, m};
}


Surface::Surface(Document& document, float height, std::unique_ptr<Apart> apart)
    : document_(&document), base_{1, 0, 0, -1, 0, height}, apart_(std::move(apart)) {
  states_.emplace_back();
  // Frames are y-down with the origin at the top-left; the file is y-up.
  content_ += "1 0 0 -1 0 ";
  real(height);
  content_ += " cm\n";
}

ObjectWriter& Surface::writer() { return apart_ ? apart_->writer : document_->writer_; }

FontData& Surface::font_data(FontId font) {
  if (!apart_) return document_->font(font);
  if (font.index >= apart_->fonts.size()) utils::fault("a page drawn apart used a font added after it began");
  return *apart_->fonts[font.index];
}

Document& Surface::shared() {
  if (apart_) utils::fault("a page drawn apart used a resource numbered by the document");
  return *document_;
}

void Surface::report_to_document(Violation violation, bool pdfa, bool ua) {
  if (apart_) {
    apart_->effects.push_back(
        {Apart::Effect::Kind::Violation, static_cast<std::uint32_t>(apart_->violations.size())});
    apart_->violations.push_back({std::move(violation), pdfa, ua});
  } else {
    document_->report(std::move(violation), pdfa, ua);
  }
}

std::string Surface::resource_key(std::vector<std::pair<std::string, Ref>>& names, std::string_view prefix, Ref ref) {
  for (const auto& [key, known] : names) {
    if (known == ref) return key;
  }
  names.emplace_back(std::string(prefix) + std::to_string(names.size()), ref);
  return names.back().first;
}

void Surface::real(double value) { writer().write_real(content_, value); }

void Surface::op(std::string_view text) {
  content_ += text;
  content_ += '\n';
}

void Surface::save() {
  prepare_graphics();
  states_.push_back(states_.back());
  writer().check_graphics_depth(depth());
  op("q");
}

void Surface::push_transform(const Transform& transform) {
  // Made in place from the level below.
  State& state = states_.emplace_back(states_.back());
  state.ctm = after(state.ctm, transform);
  state.pushed = transform;
  state.written = false;
  writer().check_graphics_depth(depth());
}

void Surface::push_clip(const Path& path, library::FillRule rule) {
  save();
  if (!write_path(path, {0, 0})) write_path(path);
  op(rule == library::FillRule::EvenOdd ? "W* n" : "W n");
}

void Surface::pop() {
  if (states_.size() < 2) utils::fault("surface popped more often than pushed");
  if (!states_.back().written) {
    // What the level set stays in force.
    states_[states_.size() - 2].in_force = std::move(states_.back().in_force);
    states_.pop_back();
    return;
  }
  // No `Q` inside a text object; a sequence's tag before the `Q` that
  // follows it.
  close_text();
  write_mark();
  states_.pop_back();
  op("Q");
}

std::optional<std::array<std::int64_t, 2>> Surface::unwritten_shift() const {
  // A pattern is placed by the space it is chosen in.
  const auto plain = [](const WriterColor& color) { return !std::holds_alternative<PatternPaint>(color); };
  if ((fill_ && !plain(fill_->paint)) || (stroke_ && !plain(stroke_->paint))) return std::nullopt;
  const std::optional<double> limit = apart_ ? apart_->writer.limits().max_real : document_->writer_.limits().max_real;
  std::array<std::int64_t, 2> shift{0, 0};
  for (const State& state : states_) {
    if (state.written) continue;
    const Transform& t = state.pushed;
    if (t[0] != 1 || t[1] != 0 || t[2] != 0 || t[3] != 1) return std::nullopt;
    for (int i = 0; i < 2; ++i) {
      const float value = t[static_cast<std::size_t>(4 + i)];
      // A move past the limit is reported as its `cm` would be.
      if (limit && std::isfinite(value) && std::fabs(value) > *limit) return std::nullopt;
      const std::optional<std::int64_t> units = real_units(value);
      if (!units) return std::nullopt;
      shift[static_cast<std::size_t>(i)] += *units;
    }
  }
  return shift;
}

bool Surface::write_path(const Path& path, std::array<std::int64_t, 2> shift) {
  // Checked first: the path is written in one form or the other.
  const std::optional<double> limit = writer().limits().max_real;
  const auto fits = [&](double value) { return !limit || !std::isfinite(value) || !(std::fabs(value) > *limit); };
  const auto units_of = [&](float value, std::size_t axis) -> std::optional<std::int64_t> {
    const std::optional<std::int64_t> units = real_units(value);
    if (!units) return std::nullopt;
    const std::int64_t moved = *units + shift[axis];
    // Past 1e6 the written form is no longer the units'.
    if (std::llabs(moved) >= 100'000'000'000 || !fits(value) || !fits(static_cast<double>(moved) / 1e5)) {
      return std::nullopt;
    }
    return moved;
  };
  // In units: every point, and the rectangles' sides.
  std::array<std::int64_t, 16> small;
  std::vector<std::int64_t> large;
  std::size_t count = 0;
  for (const PathSegment& segment : path.segments) count += segment_op(segment.kind).points;
  std::int64_t* values = small.data();
  if (2 * count > small.size()) {
    large.resize(2 * count);
    values = large.data();
  }
  std::size_t n = 0;
  for (const PathSegment& segment : path.segments) {
    for (std::size_t i = 0; i < segment_op(segment.kind).points; ++i) {
      const std::optional<std::int64_t> x = units_of(segment.points[i].x, 0);
      const std::optional<std::int64_t> y = units_of(segment.points[i].y, 1);
      if (!x || !y) return false;
      values[n++] = *x;
      values[n++] = *y;
    }
  }
  // Within the limit: written as they are.
  const auto put = [&](std::int64_t units) {
    append_units(content_, units);
    content_ += ' ';
  };
  n = 0;
  for (std::size_t at = 0; at < path.segments.size(); ++at) {
    const PathSegment& segment = path.segments[at];
    if (rectangle_at(path, at)) {
      const std::int64_t width = values[n + 2] - values[n];
      const std::int64_t height = values[n + 5] - values[n + 1];
      if (fits(static_cast<double>(width) / 1e5) && fits(static_cast<double>(height) / 1e5)) {
        put(values[n]);
        put(values[n + 1]);
        put(width);
        put(height);
        op("re");
        n += 8;
        at += 4;
        continue;
      }
    }
    const SegmentOp written = segment_op(segment.kind);
    for (std::size_t i = 0; i < 2 * written.points; ++i) put(values[n++]);
    op(written.name);
  }
  return true;
}

void Surface::write_path(const Path& path) {
  for (const PathSegment& segment : path.segments) {
    const SegmentOp written = segment_op(segment.kind);
    for (std::size_t i = 0; i < written.points; ++i) {
      real(segment.points[i].x);
      content_ += ' ';
      real(segment.points[i].y);
      content_ += ' ';
    }
    op(written.name);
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
  std::optional<WriterColor>& current = stroke ? states_.back().in_force.stroke_color : states_.back().in_force.fill_color;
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
          writer().write_name(content_, color_space(c));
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
            const std::string key = resource_key(masks_, "M", shared().opacity_mask_ref(c.gradient));
            writer().write_name(content_, key);
            op(" gs");
          }
          content_ += "/Pattern";
          op(stroke ? " CS" : " cs");
          writer().write_name(content_, pattern_name(c));
          op(stroke ? " SCN" : " scn");
        }
      },
      color);
}

void Surface::set_alpha(std::uint8_t fill_alpha, std::uint8_t stroke_alpha) {
  InForce& state = states_.back().in_force;
  if (state.fill_alpha == fill_alpha && state.stroke_alpha == stroke_alpha) return;
  state.fill_alpha = fill_alpha;
  state.stroke_alpha = stroke_alpha;
  if (fill_alpha < 255 || stroke_alpha < 255) report_transparency();
  std::size_t index = 0;
  while (index < alphas_.size() && alphas_[index] != std::pair(fill_alpha, stroke_alpha)) ++index;
  if (index == alphas_.size()) alphas_.emplace_back(fill_alpha, stroke_alpha);
  writer().write_name(content_, "G" + std::to_string(index));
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
// The text without its zero-width spaces: they only mark where a line may
// break (inside a long token), and are no text to copy.
std::string without_zero_width_spaces(std::string text) {
  constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";
  for (std::size_t at = text.find(kZeroWidthSpace); at != std::string::npos; at = text.find(kZeroWidthSpace, at)) {
    text.erase(at, kZeroWidthSpace.size());
  }
  return text;
}

std::string reversed(std::string_view text) {
  std::vector<char32_t> chars;
  for (std::size_t pos = 0; pos < text.size();) chars.push_back(utils::utf8::next(text, pos));
  std::string out;
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) utils::utf8::append(out, *it);
  return out;
}

std::uint8_t alpha_byte(float opacity) {
  const float scaled = std::clamp(opacity, 0.0f, 1.0f) * 255.0f;
  // A NaN, which the clamp lets through, takes the library's rounding.
  if (!(scaled >= 0.0f)) return static_cast<std::uint8_t>(std::lround(scaled));
  return static_cast<std::uint8_t>(round_half_away(scaled));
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
  InForce& state = states_.back().in_force;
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
    // A pattern whose lengths are all written as zero is an error to a
    // reader; dashes that short draw as a solid line.
    const auto written = [](float length) {
      const std::optional<std::int64_t> units = real_units(length);
      return !units || *units != 0;
    };
    const bool dashed =
        stroke.dash && std::any_of(stroke.dash->array.begin(), stroke.dash->array.end(), written);
    content_ += '[';
    if (dashed) {
      for (std::size_t i = 0; i < stroke.dash->array.size(); ++i) {
        if (i > 0) content_ += ' ';
        real(stroke.dash->array[i]);
      }
    }
    content_ += "] ";
    real(dashed ? stroke.dash->offset : 0);
    op(" d");
  }
  state.line = stroke;
}

void Surface::draw_path(const Path& path) {
  if (!fill_ && !stroke_) return;
  // The paint is set outside the levels pushed for the path, so that the
  // next path of the same paint (a table's rules) sets nothing; a soft
  // mask is set inside them, as it must not outlast them.
  const bool mask = paint_sets_mask();
  prepare_graphics(!mask);
  const InForce& state = states_.back().in_force;
  set_alpha(fill_ ? alpha_byte(fill_->opacity) : state.fill_alpha,
            stroke_ ? alpha_byte(stroke_->opacity) : state.stroke_alpha);
  if (fill_) apply_fill(*fill_);
  if (stroke_) apply_stroke(*stroke_);
  // Rectangles are moved by the unwritten levels when those only move
  // them: the paint is in force outside the levels already, nothing else
  // would be set inside, and a rectangle's corner is written once either
  // way. (A path of other points would repeat the moved numbers that its
  // `cm` says once, and the same points in the levels' own space are what
  // repeats from one path to the next: kept, it compresses better.)
  const std::optional<std::array<std::int64_t, 2>> shift =
      mask || !only_rectangles(path) ? std::nullopt : unwritten_shift();
  bool written = false;
  if (shift) {
    close_text();
    write_mark();
    written = write_path(path, *shift);
  }
  if (!written) {
    prepare_graphics();
    if (!write_path(path, {0, 0})) write_path(path);
  }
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
  FontData& data = font_data(font);
  // A bitmap font numbers its glyphs as they are first drawn.
  if (apart_ && data.outlines == Outlines::Bitmap) utils::fault("a page drawn apart used a bitmap font");
  const bool rtl = right_to_left(glyphs, text);
  std::string missing;
  std::optional<syntax::Span> missing_at;
  // A cluster's text is given once. Each glyph of a cluster of several
  // maps to the character of the cluster that the font draws with it (a
  // base letter, a mark); a glyph keeps the text of its first use. Where
  // the glyphs' texts do not spell the cluster (reordered or merged forms,
  // the missing-glyph box standing for every uncovered character, a glyph
  // met before with other text, a mark raised off the line), the cluster
  // carries its own text as a marked span, which readers copy in place of
  // the glyphs' texts. A page drawn apart knows its own glyphs' first texts
  // only, and is drawn again in place if the document met one before with
  // other text.
  const auto use = [&](std::uint16_t glyph, std::string_view glyph_text) {
    return apart_ ? apart_->use(font, glyph, glyph_text) : data.use(glyph, glyph_text);
  };
  // Per glyph: the text of the cluster it starts, when it needs its own.
  std::vector<std::optional<std::string>> own_text;
  for (std::size_t first = 0; first < glyphs.size();) {
    const WriterGlyph& head = glyphs[first];
    std::size_t last = first + 1;
    while (last < glyphs.size() && glyphs[last].text_start == head.text_start && glyphs[last].text_end == head.text_end) {
      ++last;
    }
    const std::uint32_t start = std::min<std::uint32_t>(head.text_start, static_cast<std::uint32_t>(text.size()));
    const std::uint32_t end = std::clamp<std::uint32_t>(head.text_end, start, static_cast<std::uint32_t>(text.size()));
    const std::string_view shown = text.substr(start, end - start);
    // Readers put right-to-left text into logical order by reversing the
    // characters of each line as drawn, a ligature's characters included;
    // so a ligature of such a run names its characters in drawing order.
    // Most clusters are left-to-right text without zero-width spaces (whose
    // encoding begins with 0xE2), and are shown as they are. A cluster is
    // mostly a character or two: looked at in place rather than searched.
    std::string made;
    std::string_view cluster = shown;
    if (rtl || std::any_of(shown.begin(), shown.end(), [](char c) { return c == '\xE2'; })) {
      made = without_zero_width_spaces(rtl ? reversed(shown) : std::string(shown));
      cluster = made;
    }
    bool spelled = true;
    if (last - first == 1) {
      spelled = use(head.id, cluster);
    } else {
      std::vector<char32_t> chars;
      for (std::size_t pos = 0; pos < cluster.size();) chars.push_back(utils::utf8::next(cluster, pos));
      std::vector<bool> taken(chars.size(), false);
      std::vector<std::string> own(last - first);
      for (std::size_t i = first; i < last; ++i) {
        for (std::size_t k = 0; k < chars.size() && glyphs[i].id != 0; ++k) {
          hb_codepoint_t drawn = 0;
          if (!taken[k] && hb_font_get_nominal_glyph(data.font.get(), chars[k], &drawn) && drawn == glyphs[i].id) {
            taken[k] = true;
            utils::utf8::append(own[i - first], chars[k]);
            break;
          }
        }
      }
      // The characters no glyph is the font's own for (a mark in a
      // positioned form) go to the first glyph without one; a glyph still
      // without text maps to the whole cluster, which then carries its own
      // text, so that every glyph drawn names some text.
      std::string rest;
      for (std::size_t k = 0; k < chars.size(); ++k) {
        if (!taken[k]) utils::utf8::append(rest, chars[k]);
      }
      std::string joined;
      for (std::size_t i = first; i < last; ++i) {
        std::string& text_of = own[i - first];
        if (text_of.empty() && !rest.empty()) {
          text_of = std::move(rest);
          rest.clear();
        } else if (text_of.empty()) {
          text_of = cluster;
          spelled = false;
        }
        spelled = use(glyphs[i].id, text_of) && spelled;
        // Readers take a glyph raised or lowered against its cluster for
        // text of another line.
        spelled = spelled && glyphs[i].y_offset == head.y_offset;
        joined += text_of;
      }
      spelled = spelled && joined == cluster;
    }
    if (cluster.empty() && !shown.empty()) {
      // A glyph drawn for zero-width spaces alone copies as nothing.
      own_text.resize(glyphs.size());
      own_text[first] = std::string();
    } else if (!spelled && !cluster.empty()) {
      own_text.resize(glyphs.size());
      own_text[first] = std::string(cluster);
    }
    if (head.id == 0) {
      missing += shown;
      if (!missing_at && !head.span.is_detached()) missing_at = head.span;
    }
    first = last;
  }
  if (!missing.empty()) {
    Violation v;
    v.kind = ViolationKind::MissingGlyph;
    v.text = std::move(missing);
    v.font = font;
    v.location = missing_at ? missing_at : location_;
    report_to_document(std::move(v), true, true);
  }
  const bool bitmap = data.outlines == Outlines::Bitmap;
  if (!bitmap && std::find(fonts_.begin(), fonts_.end(), font) == fonts_.end()) {
    fonts_.push_back(font);
    // A page drawn apart numbers its fonts when it is adopted.
    if (!apart_) document_->font_refs(font);
  }

  // A soft mask must not outlast the run: its levels are written then.
  if (paint_sets_mask()) prepare_graphics();
  prepare_text();
  const InForce& state = states_.back().in_force;
  set_alpha(fill_ ? alpha_byte(fill_->opacity) : state.fill_alpha,
            stroke_ ? alpha_byte(stroke_->opacity) : state.stroke_alpha);
  if (fill_) apply_fill(*fill_);
  if (stroke_) apply_stroke(*stroke_);

  // A bitmap font's glyphs may lie in several Type 3 fonts: the run selects
  // the one of each glyph in turn, so its codes are written as it is drawn.
  const auto select = [&](std::string& out, std::uint32_t part) {
    if (bitmap) {
      const std::pair<FontId, std::uint32_t> key{font, part};
      if (std::find(type3_fonts_.begin(), type3_fonts_.end(), key) == type3_fonts_.end()) {
        type3_fonts_.push_back(key);
        shared().type3_refs(font, part);
      }
    }
    writer().write_name(out, font_key(font, part));
    out += ' ';
    writer().write_real(out, size);
    out += " Tf\n";
  };

  const std::uint32_t first_part = data.code(glyphs.front().id).part;
  std::optional<TextFont>& selected = states_.back().in_force.font;
  if (selected != TextFont{font, first_part, size}) select(content_, first_part);
  // A bitmap font's run may select other parts.
  selected = bitmap ? std::nullopt : std::optional<TextFont>(TextFont{font, first_part, size});
  place_text();
  if (stroke_) op(fill_ ? "2 Tr" : "1 Tr");
  if (!fill_ && !stroke_) op("3 Tr");

  GlyphCodes codes;
  codes.offset = content_.size();
  codes.data = &data;
  codes.size = size;
  codes.fill = fill_.has_value();
  codes.stroke = stroke_.has_value();
  codes.own_text = std::move(own_text);
  codes.crossed_before = writer().violation.has_value();
  if (defer_codes_ && !bitmap) {
    codes.first_glyph = deferred_glyphs_.size();
    codes.glyph_count = glyphs.size();
    deferred_glyphs_.insert(deferred_glyphs_.end(), glyphs.begin(), glyphs.end());
    deferred_.push_back(std::move(codes));
  } else {
    codes.glyph_count = glyphs.size();
    write_glyph_codes(writer(), content_, codes, glyphs, first_part, select);
  }
  if (stroke_ || !fill_) op("0 Tr");
}

void Surface::expect_runs(std::size_t runs, std::size_t glyphs, std::size_t later_marks) {
  if (defer_codes_) {
    deferred_.reserve(runs);
    deferred_glyphs_.reserve(glyphs);
  }
  if (apart_) {
    later_marks_.reserve(later_marks);
    apart_->effects.reserve(later_marks);
    // A content item's tag takes about so many bytes.
    later_text_.reserve(later_marks * 24);
  }
}

bool Surface::Apart::use(FontId font, std::uint16_t glyph, std::string_view text) {
  if (font.index >= first_texts.size()) first_texts.resize(std::size_t{font.index} + 1);
  std::vector<std::uint32_t>& of_font = first_texts[font.index];
  if (glyph >= of_font.size()) {
    // Room for the font's glyphs from the start (up to a bound, for fonts
    // of tens of thousands), rather than growing with each higher glyph.
    constexpr std::size_t kFirstRoom = 4096;
    const std::size_t room = of_font.empty() ? std::min<std::size_t>(fonts[font.index]->glyph_count, kFirstRoom) : 0;
    of_font.resize(std::max(std::size_t{glyph} + 1, room), 0);
  }
  std::uint32_t& at = of_font[glyph];
  if (at == 0) {
    // A page shows some dozens of distinct glyphs.
    if (firsts.empty()) firsts.reserve(64);
    firsts.push_back({font, glyph, std::string(text)});
    at = static_cast<std::uint32_t>(firsts.size());
    return true;
  }
  return firsts[at - 1].text == text;
}


void Surface::write_glyph_codes(ObjectWriter& writer, std::string& out, const GlyphCodes& run,
                                std::span<const WriterGlyph> glyphs, std::uint32_t selected,
                                const std::function<void(std::string&, std::uint32_t)>& select) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const FontData& data = *run.data;
  const bool bitmap = data.outlines == Outlines::Bitmap;
  const auto op = [&](std::string_view text) {
    out += text;
    out += '\n';
  };
  // Thousandths of the size, as TJ moves the pen (a positive number moves
  // it back).
  const double per_point = 1000.0 / run.size;
  std::size_t elements = 0;
  bool open_array = false;
  bool open_string = false;
  std::size_t string_glyphs = 0;
  double pending = 0;
  float rise = 0;
  // The open string's codes, gathered and appended to `out` together: a
  // glyph's code is a few bytes, and appending each on its own cost more
  // than all else done for the glyph. Nothing else is written to `out`
  // while a string is open.
  char gathered[256];
  std::size_t gathered_size = 0;
  auto close_string = [&] {
    if (open_string) {
      gathered[gathered_size++] = '>';
      out.append(gathered, gathered_size);
      gathered_size = 0;
      open_string = false;
    }
  };
  auto flush = [&] {
    close_string();
    if (open_array) {
      writer.check_array(elements);
      op("] TJ");
      open_array = false;
    }
    elements = 0;
  };

  // The end (one past the last glyph) of the open span of a cluster's own
  // text, 0 when none is open.
  std::size_t own_end = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const WriterGlyph& glyph = glyphs[i];
    if (own_end != 0 && i == own_end) {
      flush();
      op("EMC");
      own_end = 0;
    }
    // An outline font's code is its glyph's id, with no lookup.
    const FontData::Code code = bitmap ? data.code(glyph.id) : FontData::Code{0, glyph.id};
    if (code.part != selected) {
      flush();
      selected = code.part;
      select(out, code.part);
    }
    if (i < run.own_text.size() && run.own_text[i]) {
      flush();
      out += "/Span <</ActualText ";
      writer.write_string(out, text_string(*run.own_text[i]));
      op(">> BDC");
      own_end = i + 1;
      while (own_end < glyphs.size() && glyphs[own_end].text_start == glyph.text_start &&
             glyphs[own_end].text_end == glyph.text_end) {
        ++own_end;
      }
    }
    if (glyph.y_offset != rise) {
      flush();
      rise = glyph.y_offset;
      writer.write_real(out, rise);
      op(" Ts");
    }
    pending += glyph.x_offset * per_point;
    // Hundredths of a thousandth of the size are finer than any reader
    // places glyphs; rounding keeps float noise out of the file. Most
    // glyphs' moves round to zero, which needs no division.
    const double hundredths = pending * 100;
    pending = std::fabs(hundredths) < 0.5 ? 0 : round_half_away(hundredths) / 100;
    if (pending != 0) {
      close_string();
      if (!open_array) {
        out += '[';
        open_array = true;
      }
      if (elements > 0) out += ' ';
      writer.write_real(out, -pending);
      ++elements;
    }
    pending = 0;
    // Strings stay short enough for every reader.
    if (open_string && string_glyphs >= 4000) close_string();
    if (!open_string) {
      if (!open_array) {
        out += '[';
        open_array = true;
      }
      gathered[gathered_size++] = '<';
      open_string = true;
      string_glyphs = 0;
      ++elements;
    }
    // Room for four digits and the closing bracket.
    if (gathered_size + 5 > sizeof gathered) {
      out.append(gathered, gathered_size);
      gathered_size = 0;
    }
    // A bitmap font's codes are one byte.
    if (!bitmap) {
      gathered[gathered_size++] = kHex[code.code >> 12];
      gathered[gathered_size++] = kHex[(code.code >> 8) & 15];
    }
    gathered[gathered_size++] = kHex[(code.code >> 4) & 15];
    gathered[gathered_size++] = kHex[code.code & 15];
    ++string_glyphs;
    pending = (glyph.x_advance - glyph.x_offset) * per_point - data.width(glyph.id);
  }
  flush();
  if (own_end != 0) op("EMC");
  if (rise != 0) op("0 Ts");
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
    for (const auto& [font, part] : type3_fonts_) fonts.set(font_key(font, part), shared().type3_refs(font, part)[0]);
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
  return resource_key(patterns_, "P", shared().pattern_ref(paint, after(base_, states_.back().ctm)));
}

void Surface::draw_image(const WriterImage& image, float width, float height) {
  if (!image || !(width > 0) || !(height > 0)) return;
  if (image->has_alpha) report_transparency();
  if (image->interpolate) report(ViolationKind::SmoothScaling, true, false);
  if (image->space == ImageSpace::Cmyk && !image->icc) report_cmyk();
  draw_xobject(shared().image_ref(image), width, height);
}

void Surface::draw_pdf_page(const WriterPdf& pdf, std::size_t page, float width, float height) {
  if (!pdf || !(width > 0) || !(height > 0)) return;
  // What the page holds cannot be checked against the standards.
  report(ViolationKind::EmbeddedPdf, true, true);
  const Ref ref = shared().pdf_page_ref(pdf, page, location_);
  // The form draws the page in its own units from the origin; it is scaled
  // here to the size laid out, each axis apart. A page that cannot be read
  // is reported when the document is finished.
  const std::optional<pdf_import::Extent> extent =
      pdf->reader ? pdf_import::page_extent(*pdf->reader, page) : std::nullopt;
  if (!extent) return;
  const std::string key = resource_key(xobjects_, "X", ref);
  save();
  real(width / extent->width);
  content_ += " 0 0 ";
  real(-height / extent->height);
  content_ += " 0 ";
  real(height);
  op(" cm");
  writer().write_name(content_, key);
  op(" Do");
  states_.pop_back();
  op("Q");
}

void Surface::draw_group(const std::shared_ptr<const WriterTiling>& content, float opacity,
                         const std::shared_ptr<const WriterTiling>& luminosity_mask) {
  if (!content) return;
  const auto [form, state] = shared().group_refs(content, std::clamp(opacity, 0.0f, 1.0f), luminosity_mask);
  const std::string form_key = resource_key(xobjects_, "X", form);
  const std::string state_key = resource_key(masks_, "M", state);
  save();
  writer().write_name(content_, state_key);
  op(" gs");
  writer().write_name(content_, form_key);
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
  writer().write_name(content_, key);
  op(" Do");
  states_.pop_back();
  op("Q");
}

}  // namespace selvo::pdf
