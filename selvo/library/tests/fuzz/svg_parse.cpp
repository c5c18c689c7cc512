// SVG documents from outside: read into the drawable tree with callbacks
// that have no fonts and refuse every link. Whatever the bytes, the reader
// answers a tree with a usable size or a failure, within its budgets.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "selvo/library/visualize/svg_parse.hpp"

namespace svg = selvo::library::visualize::svg;

namespace {

class NoResources final : public svg::SvgCallbacks {
 public:
  std::optional<std::size_t> provide_font(const svg::FontQuery&) override { return std::nullopt; }
  std::optional<std::size_t> provide_fallback(char32_t, std::span<const std::size_t>) override { return std::nullopt; }
  const selvo::library::Font* font(std::size_t) const override { return nullptr; }
  std::optional<svg::LinkedImage> load_href(std::string_view) override { return std::nullopt; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  NoResources resources;
  auto tree = svg::parse_svg({data, size}, &resources);
  if (!tree) return 0;
  const svg::Tree& t = **tree;
  if (!(t.width > 0 && t.height > 0) || !std::isfinite(t.width) || !std::isfinite(t.height)) std::abort();
  return 0;
}
