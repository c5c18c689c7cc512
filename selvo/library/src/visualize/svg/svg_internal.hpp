#pragma once
// Helpers shared by the SVG reader's files: a cursor over attribute text
// that reads numbers the way SVG writes them, and the path builder that
// turns every command into moves, lines and cubics.

#include <optional>
#include <string_view>

#include "selvo/library/visualize/svg_tree.hpp"

namespace selvo::library::visualize::svg {

class SvgCursor final {
 public:
  explicit SvgCursor(std::string_view text) : text_(text) {}
  bool done() const { return pos_ >= text_.size(); }
  char peek() const { return done() ? '\0' : text_[pos_]; }
  void advance() { ++pos_; }
  std::size_t pos() const { return pos_; }
  std::string_view rest() const { return text_.substr(pos_); }
  void skip_spaces();
  // Spaces, then at most one comma with spaces around it.
  void skip_separator();
  // A number in SVG's grammar (sign, digits, fraction, exponent); none and
  // the cursor unchanged when there is none.
  std::optional<double> number();
  // A flag of an arc: one '0' or '1', which may be followed directly by
  // the next number.
  std::optional<bool> flag();

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Builds path data with the current point and the start of the subpath.
class SvgPathBuilder final {
 public:
  void move_to(double x, double y);
  void line_to(double x, double y);
  void cubic_to(double x1, double y1, double x2, double y2, double x, double y);
  void quad_to(double x1, double y1, double x, double y);
  // An elliptical arc from the current point, as cubics.
  void arc_to(double rx, double ry, double rotation_deg, bool large, bool sweep, double x, double y);
  void close();
  SvgPoint current() const { return current_; }
  PathData finish() && { return std::move(data_); }

 private:
  void ensure_start();
  PathData data_;
  SvgPoint current_;
  SvgPoint start_;
  bool open_ = false;  // a subpath is started
};

// An ellipse (or circle) as four cubics.
void svg_push_ellipse(SvgPathBuilder& builder, double cx, double cy, double rx, double ry);

}  // namespace selvo::library::visualize::svg
