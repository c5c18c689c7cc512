#pragma once
// The built-in syntax collection and the embedded files that come with it.
#include <optional>
#include <string>
#include <string_view>

#include "selvo/library/highlight/highlight.hpp"

namespace selvo::library::highlight {

// Built once, on first use; each definition is inflated and parsed the
// first time a highlighter needs it.
const SyntaxSet& builtin_syntaxes();

// An embedded data file by name: "grayscale.tmTheme" (the grayscale code
// theme) and "powershell.sublime-syntax" (the PowerShell syntax).
std::optional<std::string> embedded_file(std::string_view name);

}  // namespace selvo::library::highlight
