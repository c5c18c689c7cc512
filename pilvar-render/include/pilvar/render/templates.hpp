#pragma once
// The markup templates, the code syntax and the code theme that the
// executable carries, each under its fixed virtual path below "/pilvar/".
// The texts lie in read-only data and are never copied.

#include <span>
#include <string_view>

namespace pilvar::render::templates {

struct Embedded {
  std::string_view path;  // the virtual path, such as "/pilvar/theme.svo"
  std::string_view text;
};

inline constexpr std::string_view kSyntaxPath = "/pilvar/code-syntaxes/powershell.sublime-syntax";
inline constexpr std::string_view kCodeThemePath = "/pilvar/code-themes/grayscale.tmTheme";

// The 17 template files in their fixed order, the theme first: the order in
// which the world makes their sources.
std::span<const Embedded> table();

// The one code syntax the highlighter lacks, and the grayscale code theme.
Embedded code_syntax();
Embedded code_theme();

}  // namespace pilvar::render::templates
