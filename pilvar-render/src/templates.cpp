#include "pilvar/render/templates.hpp"

#include <array>
#include <cstddef>

// Places every file of templates.cmake in read-only data and declares
// kRanges, one {path, start, end} row per file in the list's order.
#include "templates_embed.inc"

namespace pilvar::render::templates {

namespace {

constexpr std::size_t kTemplateCount = 17;
static_assert(std::size(kRanges) == kTemplateCount + 2,
              "templates.cmake lists the templates, then the syntax, then the theme");

Embedded at(std::size_t index) {
  const Range& range = kRanges[index];
  return Embedded{range.path, std::string_view(reinterpret_cast<const char*>(range.start),
                                               static_cast<std::size_t>(range.end - range.start))};
}

}  // namespace

std::span<const Embedded> table() {
  static const std::array<Embedded, kTemplateCount> kTable = [] {
    std::array<Embedded, kTemplateCount> out{};
    for (std::size_t i = 0; i < kTemplateCount; ++i) out[i] = at(i);
    return out;
  }();
  return kTable;
}

Embedded code_syntax() { return at(kTemplateCount); }

Embedded code_theme() { return at(kTemplateCount + 1); }

}  // namespace pilvar::render::templates
