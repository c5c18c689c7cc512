#include "pilvar/desktop/app_context.hpp"

#include <array>
#include <charconv>
#include <stdexcept>

#include "pilvar/desktop/page_assets.hpp"

namespace pilvar::desktop {
namespace {

constexpr std::string_view kVersion = "1.8.3";

// The brand mark at 32 × 32: a seafoam tile with rounded corners holding a
// paper sheet with a folded corner and three lines of text, in chocolate.
// Drawn at compile time, so the pixels sit in read-only data.
constexpr std::array<std::uint8_t, 32 * 32 * 4> draw_icon() {
  std::array<std::uint8_t, 32 * 32 * 4> px{};
  struct Rgb {
    std::uint8_t r, g, b;
  };
  constexpr Rgb seafoam{0xa3, 0xdd, 0xd6}, paper{0xff, 0xfd, 0xf7}, chocolate{0x6b, 0x3a, 0x2a},
      shade{0xee, 0xe4, 0xd3};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Corners of radius 7 cut from the 1..30 tile.
      const int cx = x < 8 ? 8 - x : (x > 23 ? x - 23 : 0);
      const int cy = y < 8 ? 8 - y : (y > 23 ? y - 23 : 0);
      const bool tile = x >= 1 && x <= 30 && y >= 1 && y <= 30 && cx * cx + cy * cy <= 49;
      // The sheet, its top-right corner cut along the fold's diagonal.
      const bool sheet = x >= 8 && x <= 24 && y >= 6 && y <= 27 && x - 18 <= y - 6;
      const bool edge = x == 8 || x == 24 || y == 6 || y == 27 || x - 18 == y - 6;
      const bool in_fold = x >= 18 && y <= 12;
      const bool fold_edge = in_fold && (x == 18 || y == 12);
      const bool line = y == 17 || y == 20 ? x >= 11 && x <= 21 : y == 23 && x >= 11 && x <= 18;
      Rgb c = seafoam;
      if (sheet) c = in_fold ? shade : paper;
      if (sheet && (edge || fold_edge || line)) c = chocolate;
      const auto at = static_cast<std::size_t>((y * 32 + x) * 4);
      px[at] = c.r;
      px[at + 1] = c.g;
      px[at + 2] = c.b;
      px[at + 3] = tile ? 0xff : 0x00;
    }
  }
  return px;
}

constexpr auto kIcon = draw_icon();

std::uint32_t parse_part(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    throw std::logic_error("the program's version is not a semantic version");
  return value;
}

// "major.minor.patch" with no pre-release or build part: the fixed version
// text always parses, so a failure is a fault of the program itself.
SemanticVersion parse_version(std::string_view text) {
  const auto first = text.find('.');
  const auto second = text.find('.', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos)
    throw std::logic_error("the program's version is not a semantic version");
  return {parse_part(text.substr(0, first)), parse_part(text.substr(first + 1, second - first - 1)),
          parse_part(text.substr(second + 1)), {}, {}};
}

}  // namespace

AppContext app_context() {
  AppContext context;
  context.product_name = "Pilvar";
  context.executable_name = "pilvar";
  context.version = std::string(kVersion);
  context.identifier = "com.pilvar.app";
  context.content_security_policy = page::content_security_policy();
  context.page_location = "../dist";
  context.dev_url = "http://localhost:1420/";
  context.package_name = "pilvar";
  context.package_version = parse_version(kVersion);
  context.authors = "Tessmark LLC";
  context.description = "Pilvar's desktop app on its GTK and WebKit window shell";
  context.default_icon = {32, 32, kIcon};
  context.access = &access::AccessTable::app();
  return context;
}

}  // namespace pilvar::desktop
