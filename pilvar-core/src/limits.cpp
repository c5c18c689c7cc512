/*
 * Estimates how many pages a number of characters or lines will fill. Each estimate takes the page
 * area inside the margins, works out how many units fit on one page, divides, rounds up to at
 * least one page and then rounds large results to two significant digits.
 */
#include "pilvar/core/limits.hpp"

#include <cmath>
#include <limits>

#include "pilvar/core/options.hpp"

namespace pilvar::core::limits {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

struct Area {
  double width;
  double height;
};

Area usable_area(const ConvertOptions& options) {
  const PageDims page = options.page_size.portrait();
  // fmax and fmin pass over a NaN, so a NaN height leaves the width as both.
  const double long_side = std::fmax(page.width, page.height);
  const double short_side = std::fmin(page.width, page.height);
  // With the sides sorted by length, the orientation alone decides which one the lines run along.
  const bool landscape = options.orientation == Orientation::Landscape;
  const double line = landscape ? long_side : short_side;
  const double height = landscape ? short_side : long_side;
  const Margins::Sides m = options.margins.sides();
  // Wide margins can make either value zero or negative; the estimates raise their counts per page
  // to at least 1 before dividing.
  return {line - m.left - m.right, height - m.top - m.bottom};
}

// Float to unsigned, saturating; NaN gives 0.
std::uint64_t to_count(double x) {
  if (!(x > 0)) return 0;
  // The bound is 2^64, the first double that no longer fits. Casting it would be undefined, so it
  // is caught here.
  if (x >= 18446744073709551616.0) return kMax;
  return static_cast<std::uint64_t>(x);
}

// Two significant digits, halves upward, for results of 100 or more. Worked
// in 128 bits so that a saturated estimate saturates again instead of
// wrapping around.
std::uint64_t round_estimate(std::uint64_t pages) {
  if (pages < 100) return pages;
  int digits = 0;
  for (std::uint64_t rest = pages; rest != 0; rest /= 10) ++digits;
  unsigned __int128 d = 1;
  for (int i = 0; i < digits - 2; ++i) d *= 10;
  // For 1250 pages d is 100 and raised is 1300, which stays; 1249 gives 1299 and drops to 1200.
  const unsigned __int128 raised = static_cast<unsigned __int128>(pages) + d / 2;
  const unsigned __int128 rounded = raised - raised % d;
  return rounded > kMax ? kMax : static_cast<std::uint64_t>(rounded);
}

// Expects per_page to be at least 1. No content still counts as one page.
std::uint64_t pages_for(std::uint64_t n, double per_page) {
  return round_estimate(to_count(std::fmax(std::ceil(static_cast<double>(n) / per_page), 1.0)));
}

std::uint64_t line_estimate(std::uint64_t n, const ConvertOptions& options, double line_factor) {
  const Area area = usable_area(options);
  // A height of 700 with size 10 and factor 1.6 gives 43.75, so 43 whole lines; 100 lines then
  // need 3 pages.
  const double lines = std::fmax(std::floor(area.height / (options.body_size_pt * line_factor)), 1.0);
  return pages_for(n, lines);
}

}  // namespace

std::uint64_t estimate_pages(std::uint64_t n, const ConvertOptions& options, bool monospaced) {
  const Area area = usable_area(options);
  const double size = options.body_size_pt;
  const double char_width = size * (monospaced ? 0.54 : 0.5);
  const double line_height = size * (monospaced ? 1.1880000000000002 : 1.36);
  const double per_line = std::fmax(std::floor(area.width / char_width), 1.0);
  const double lines = std::fmax(std::floor(area.height / line_height), 1.0);
  // Both factors are already whole, since a partial character or line does not fit: 500 by 700 at
  // size 10, not monospaced, gives 100 times 51, or 5100 characters a page.
  return pages_for(n, per_line * lines);
}

std::uint64_t estimate_data_pages(std::uint64_t n, const ConvertOptions& options) {
  return line_estimate(n, options, 1.6);
}

std::uint64_t estimate_table_pages(std::uint64_t n, const ConvertOptions& options) {
  return line_estimate(n, options, 1.9);
}

}  // namespace pilvar::core::limits
