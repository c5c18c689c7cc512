#pragma once
// The diagnostics text the user copies to report a problem: a heading and
// nine labelled lines about the program, its platform and the last crash.
// Every value is allow-listed (a narrow class of characters or a fixed
// vocabulary, else the withheld text), so file names, folder names and
// document text never appear, and the home folder is shown as "~".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/core/lang.hpp"
#include "pilvar/engine/crash.hpp"

namespace pilvar::engine::diagnostics {

// What the command layer gathers.
struct DiagnosticsFacts {
  std::string product;
  std::string version;
  // "linux" here.
  std::string os_name;
  std::string os_version;
  std::string arch;
  std::optional<std::string> webview;
  std::optional<std::string> locale;
  // The enabled input kinds in lower case.
  std::vector<std::string> kinds;
  // A word, optionally a space and the mechanism in parentheses: "on (Registry)"
  // (shown as the desktop entry it is here).
  std::string right_click;
};

std::string render(const DiagnosticsFacts& facts, const std::optional<crash::CrashMarker>& crash,
                   const std::optional<std::filesystem::path>& home, core::Lang lang);

// Whether a crash record's location may be shown: a relative path of the
// program's sources, a line and a column.
bool crash_location(std::string_view text);

// The system's version: VERSION_ID of /etc/os-release, else the kernel's
// release.
std::string os_version();

}  // namespace pilvar::engine::diagnostics
