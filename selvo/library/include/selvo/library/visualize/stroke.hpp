#pragma once
// Paints (a colour, gradient or tiling) and strokes: paint, thickness, cap,
// join, dash pattern and miter limit. A Stroke leaves each property open
// (nullopt is auto) until `unwrap_or` completes it into a FixedStroke.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "selvo/library/foundations/hinted.hpp"
#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/library/visualize/color.hpp"
#include "selvo/library/visualize/gradient.hpp"
#include "selvo/library/visualize/tiling.hpp"
#include "selvo/utils/expected.hpp"

namespace selvo::library {

class Paint final {
 public:
  Paint(Color color) : data_(std::move(color)) {}  // NOLINT: implicit on purpose
  Paint(ProcessColor color) : data_(Color(color)) {}  // NOLINT: implicit on purpose
  Paint(Gradient gradient) : data_(std::move(gradient)) {}  // NOLINT: implicit on purpose
  Paint(Tiling tiling) : data_(std::move(tiling)) {}  // NOLINT: implicit on purpose

  // 0 solid, 1 gradient, 2 tiling.
  std::size_t index() const { return data_.index(); }
  const Color* color() const { return std::get_if<Color>(&data_); }
  const Gradient* gradient() const { return std::get_if<Gradient>(&data_); }
  const Tiling* tiling() const { return std::get_if<Tiling>(&data_); }

  friend bool operator==(const Paint& a, const Paint& b) { return a.data_ == b.data_; }
  friend void hash_into(utils::StableHasher& hasher, const Paint& paint) {
    utils::WordRun words(hasher);
    if (paint.put_words(words)) return;
    words.put(paint.data_.index());
    words.feed();
    std::visit([&](const auto& p) { hash_into(hasher, p); }, paint.data_);
  }
  // Whether what `hash_into` feeds is words alone: a process colour's.
  bool fed_as_words() const { return color() != nullptr && color()->is_process(); }
  // Puts that into a run of words; other paints put nothing and say so.
  bool put_words(utils::WordRun& words) const {
    if (!fed_as_words()) return false;
    words.put(data_.index());
    return color()->put_words(words);
  }

 private:
  std::variant<Color, Gradient, Tiling> data_;
};

enum class LineCap : std::uint8_t { Butt, Round, Square };
enum class LineJoin : std::uint8_t { Miter, Round, Bevel };

// A name of the language with its documentation.
struct NamedVariant {
  std::string_view name;
  std::string_view docs;
};
extern const std::array<NamedVariant, 3> kLineCapNames;
extern const std::array<NamedVariant, 3> kLineJoinNames;

// A dash entry standing for the stroke's own thickness ("dot").
struct LineWidth {
  friend bool operator==(LineWidth, LineWidth) = default;
};

template <class T>
using DashLength = std::variant<LineWidth, T>;

// Alternating dash and gap lengths (starting with a dash) and how far into
// the pattern drawing starts.
template <class T, class D>
struct DashPattern {
  std::vector<D> array;
  T phase{};

  friend bool operator==(const DashPattern&, const DashPattern&) = default;
};

using LengthDashPattern = DashPattern<Length, DashLength<Length>>;
using AbsDashPattern = DashPattern<Abs, DashLength<Abs>>;
using FixedDashPattern = DashPattern<Abs, Abs>;

// The predefined patterns, by name, in their published order.
struct NamedDashPattern {
  std::string_view name;
  LengthDashPattern pattern;
};
const std::vector<NamedDashPattern>& named_dash_patterns();
std::optional<LengthDashPattern> named_dash_pattern(std::string_view name);

// A dash array written by a document: refused when it is empty (a solid
// line is "solid" or none), has a negative entry, or only zero entries; a
// dasher walking such an array would draw nothing or never advance.
utils::Expected<void, HintedString> check_dash_array(const std::vector<DashLength<Length>>& array);
// A thickness written by a document: refused unless it is positive.
utils::Expected<void, HintedString> check_thickness(const Length& thickness);

template <class T>
struct Stroke {
  std::optional<Paint> paint;
  std::optional<T> thickness;
  std::optional<LineCap> cap;
  std::optional<LineJoin> join;
  // Outer nullopt: auto; inner nullopt: none (a solid line).
  std::optional<std::optional<DashPattern<T, DashLength<T>>>> dash;
  std::optional<double> miter_limit;  // never NaN

  // Only the thickness set, as a length alone gives.
  static Stroke with_thickness(T thickness) {
    Stroke out;
    out.thickness = std::move(thickness);
    return out;
  }

  // The inner property where it is set, else the outer one.
  Stroke fold(const Stroke& outer) const {
    return {paint ? paint : outer.paint,
            thickness ? thickness : outer.thickness,
            cap ? cap : outer.cap,
            join ? join : outer.join,
            dash ? dash : outer.dash,
            miter_limit ? miter_limit : outer.miter_limit};
  }

  friend bool operator==(const Stroke&, const Stroke&) = default;
};

struct FixedStroke {
  Paint paint = colors::kBlack;
  Abs thickness = Abs::pt(1);
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  std::optional<FixedDashPattern> dash;
  double miter_limit = 4.0;

  friend bool operator==(const FixedStroke&, const FixedStroke&) = default;
};

// Every thickness, dash length and phase made absolute at the font size.
Stroke<Abs> resolve(const Stroke<Length>& stroke, Abs font_size);

// Completes a resolved stroke from the default; "dot" entries become the
// thickness.
FixedStroke unwrap_or(Stroke<Abs> stroke, FixedStroke fallback);

void hash_into(utils::StableHasher& hasher, const Stroke<Length>& stroke);
// What `hash_into` feeds, put into a run of words, when its paint is none
// or fed as words; otherwise it puts nothing and says so.
bool put_words(utils::WordRun& words, const Stroke<Length>& stroke);
void hash_into(utils::StableHasher& hasher, const Stroke<Abs>& stroke);
// The identity of a fixed stroke: paint, thickness, cap, join, miter limit,
// then the optional dash pattern.
void hash_into(utils::StableHasher& hasher, const FixedStroke& stroke);

}  // namespace selvo::library
