/*
 * Resolves page and margin choices to lengths in points, 72 to the inch, and gives the enumerators
 * their names. Presets map to fixed numbers, while the Custom kind uses the lengths stored in the
 * record. `Margins::validate` works on the resolved sides, so presets go through the same checks
 * as custom values.
 */
#include "pilvar/core/page.hpp"
#include "selvo/utils/message_result.hpp"

#include <cmath>

namespace pilvar::core {

// The metric sizes are millimetres times 72 / 25.4, so the 210 mm of A4 become 595.28 pt. A custom
// size is returned as entered, even if it is wider than tall.
PageDims PageSize::portrait() const {
  switch (kind) {
    case Kind::Letter:
      return {612, 792};
    case Kind::A4:
      return {595.2755905511812, 841.8897637795277};
    case Kind::Legal:
      return {612, 1008};
    case Kind::A3:
      return {841.8897637795277, 1190.5511811023623};
    case Kind::A5:
      return {419.52755905511816, 595.2755905511812};
    case Kind::Tabloid:
      return {792, 1224};
    case Kind::Executive:
      return {522, 756};
    case Kind::B5:
      return {498.8976377952756, 708.6614173228347};
    case Kind::Custom:
      break;
  }
  return {w_pt, h_pt};
}

Margins::Sides Margins::sides() const {
  switch (kind) {
    case Kind::Narrow:
      return {36, 36, 36, 36};
    case Kind::Normal:
      return {72, 72, 72, 72};
    case Kind::Wide:
      return {108, 108, 108, 108};
    case Kind::Custom:
      break;
  }
  return {top, right, bottom, left};
}

// On a width of 612, left and right margins of 270 leave exactly 72 and pass; margins of 271 leave
// 70 and fail.
selvo::utils::MessageResult<void> Margins::validate(double width, double height) const {
  const Sides s = sides();
  for (double side : {s.top, s.right, s.bottom, s.left}) {
    // -0 compares equal to 0, so it passes as zero.
    if (!std::isfinite(side) || side < 0) {
      return selvo::utils::unexpected(std::string("margins must be 0 pt or more"));
    }
  }
  // Written so that a NaN page length fails too.
  if (!(width - s.left - s.right >= 72) || !(height - s.top - s.bottom >= 72)) {
    return selvo::utils::unexpected(std::string("margins leave less than 1 in for content"));
  }
  return {};
}

// Indexed by the enumerator's value, so the names must stay in the order of the enum. They are
// also the spelling that `read_name` accepts in JSON.
std::string_view to_string(PageSize::Kind kind) {
  constexpr std::string_view names[] = {"Letter",  "A4",        "Legal", "A3",    "A5",
                                        "Tabloid", "Executive", "B5",    "Custom"};
  return names[static_cast<std::size_t>(kind)];
}

std::string_view to_string(Orientation orientation) {
  constexpr std::string_view names[] = {"Auto", "Portrait", "Landscape"};
  return names[static_cast<std::size_t>(orientation)];
}

std::string_view to_string(Margins::Kind kind) {
  constexpr std::string_view names[] = {"Narrow", "Normal", "Wide", "Custom"};
  return names[static_cast<std::size_t>(kind)];
}

std::string_view to_string(Unit unit) { return unit == Unit::Inch ? "Inch" : "Mm"; }

namespace page {

// The same sizes as in `PageSize::portrait`, here in inches or millimetres: the 7.25 in of
// Executive are the 522 pt there. A change has to be made in both. Custom has no row, as it has no
// fixed size.
const std::array<PageSizeRow, 8>& ui_rows() {
  using K = PageSize::Kind;
  static const std::array<PageSizeRow, 8> kRows = {{
      {K::Letter, 8.5, 11, Unit::Inch},
      {K::A4, 210, 297, Unit::Mm},
      {K::Legal, 8.5, 14, Unit::Inch},
      {K::A3, 297, 420, Unit::Mm},
      {K::A5, 148, 210, Unit::Mm},
      {K::Tabloid, 11, 17, Unit::Inch},
      {K::Executive, 7.25, 10.5, Unit::Inch},
      {K::B5, 176, 250, Unit::Mm},
  }};
  return kRows;
}

}  // namespace page
}  // namespace pilvar::core
