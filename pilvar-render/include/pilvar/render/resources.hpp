#pragma once
// What the executable carries for generated documents besides the fonts:
// the markup templates, the code theme and the code syntaxes, each under a
// fixed virtual path below "/pilvar/".

#include <span>
#include <string_view>

namespace pilvar::render::resources {

struct EmbeddedFile {
  std::string_view path;  // virtual, from the root
  std::string_view text;
};

inline constexpr std::string_view kThemePath = "/pilvar/theme.svo";
inline constexpr std::string_view kCodeThemePath = "/pilvar/code-themes/grayscale.tmTheme";

// The markup templates in table order, the theme first.
std::span<const EmbeddedFile> templates();
// The grayscale code theme.
EmbeddedFile code_theme();
// The code syntaxes that the highlighter's own collection lacks.
std::span<const EmbeddedFile> syntaxes();

}  // namespace pilvar::render::resources
