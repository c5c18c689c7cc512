#pragma once
// The render settings, fixed at start-up and shared by every render.

#include <cstdint>
#include <optional>
#include <string>

namespace pilvar::render {

// A calendar date of the proleptic Gregorian calendar.
struct FixedDate {
  std::int32_t year = 0;
  std::uint8_t month = 0;  // 1 to 12
  std::uint8_t day = 0;

  friend bool operator==(const FixedDate&, const FixedDate&) = default;
};

struct RenderSettings {
  // Fixes the world's clock at midnight of this date, so that printed dates
  // do not depend on the day of the render.
  std::optional<FixedDate> fixed_date;
  // On: embedded and system fonts; off: the embedded fonts only.
  bool system_fonts = true;
  // The export depends neither on the clock nor on automatic identifiers.
  bool deterministic = false;
  // The process renders one document and ends: the caches that only a later
  // render would read (the layout's memoised results, which share the
  // pages' frames) are emptied as the export begins, so that the export
  // frees each page as it goes. The program keeps them for its next render,
  // unless the document has more pages than the large-document warning
  // allows.
  bool single_render = false;

  friend bool operator==(const RenderSettings&, const RenderSettings&) = default;
};

// Why a fixed date is not a date: the year lies outside -9999 to 9999, the
// month outside 1 to 12, or the day outside that month. None for a date.
std::optional<std::string> check_fixed_date(const FixedDate& date);

}  // namespace pilvar::render
