#pragma once
// Page geometry: paper sizes, orientation, margins and the units the page
// shows lengths in. All lengths are PostScript points (72 to the inch).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "selvo/utils/expected.hpp"
#include "selvo/utils/message_result.hpp"

namespace pilvar::core {

// Points per millimetre: the factor is computed first, as 72 ÷ 25.4.
inline constexpr double kPointsPerMm = 72.0 / 25.4;
inline constexpr double kPointsPerInch = 72.0;

struct PageDims {
  double width = 0;
  double height = 0;
};

// A paper size. `w_pt` and `h_pt` are used only by `Custom` (width and height
// as typed; they are never swapped).
struct PageSize {
  enum class Kind : std::uint8_t { Letter, A4, Legal, A3, A5, Tabloid, Executive, B5, Custom };

  Kind kind = Kind::Letter;
  double w_pt = 0;
  double h_pt = 0;

  static PageSize custom(double w_pt, double h_pt) { return {Kind::Custom, w_pt, h_pt}; }

  // Portrait width and height in points.
  PageDims portrait() const;

  bool operator==(const PageSize&) const = default;
};

enum class Orientation : std::uint8_t { Auto, Portrait, Landscape };

// Page margins. The sides are used only by `Custom`; presets have 36, 72 or
// 108 pt on every side.
struct Margins {
  enum class Kind : std::uint8_t { Narrow, Normal, Wide, Custom };

  Kind kind = Kind::Normal;
  double top = 0;
  double right = 0;
  double bottom = 0;
  double left = 0;

  static Margins custom(double top, double right, double bottom, double left) {
    return {Kind::Custom, top, right, bottom, left};
  }

  struct Sides {
    double top, right, bottom, left;
  };
  // The four margins in points (the preset's, or the custom values).
  Sides sides() const;

  // Success, or an English message: every margin must be finite and not
  // negative, and leave at least 72 pt of the page in each direction.
  selvo::utils::MessageResult<void> validate(double width, double height) const;

  bool operator==(const Margins&) const = default;
};

// The unit in which the page shows lengths.
enum class Unit : std::uint8_t { Inch, Mm };

// A paper size as the page lists it: its dimensions in its own unit.
struct PageSizeRow {
  PageSize::Kind size;
  double width;
  double height;
  Unit unit;
};

std::string_view to_string(PageSize::Kind kind);
std::string_view to_string(Orientation orientation);
std::string_view to_string(Margins::Kind kind);
std::string_view to_string(Unit unit);

namespace page {

// The eight named sizes in order, without `Custom`.
const std::array<PageSizeRow, 8>& ui_rows();

}  // namespace page

}  // namespace pilvar::core
