#pragma once
// The one error a command answers the page with, whatever failed: an engine
// operation, the shared model, the window shell or the system. It carries a
// stable code and a family word for the page's logic, the message in the
// interface language in use, the technical detail, an optional hint, and the
// message and hint in every interface language, so that an error the page
// keeps on screen can follow a language switch without asking again.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/core/error.hpp"
#include "pilvar/core/i18n.hpp"
#include "pilvar/core/lang.hpp"
#include "pilvar/desktop/shell.hpp"
#include "pilvar/engine/error_view.hpp"

namespace pilvar::desktop::error {

// The codes the app shell and the command layer raise themselves, each with
// the one placeholder "detail" (the failing operation's own text). The
// message of a code is the catalogue's "error." followed by the code.
enum class ShellCode : std::uint8_t {
  OpenFailed,      // opening a saved PDF in the default application
  RevealFailed,    // showing a saved PDF in its folder
  AboutWebsite,    // opening the web site of the About dialog
  CopyDiagnostics, // putting the diagnostics text on the clipboard
  OpenLogs,        // finding, creating or opening the logs folder
  OpenSettings,    // opening the system's settings for the right-click item
};

struct ShellCodeEntry {
  ShellCode id;
  std::string_view kind;
  std::string_view code;
};

// Every code of ShellCode, in its order.
inline constexpr ShellCodeEntry kShellCodes[] = {
    {ShellCode::OpenFailed, "io", "shell.open_failed"},
    {ShellCode::RevealFailed, "io", "shell.reveal_failed"},
    {ShellCode::AboutWebsite, "io", "about.website"},
    {ShellCode::CopyDiagnostics, "io", "diagnostics.copy_failed"},
    {ShellCode::OpenLogs, "io", "diagnostics.open_logs"},
    {ShellCode::OpenSettings, "io", "shell.open_settings"},
};

// The detail of an open or reveal of a job that has saved nothing yet.
inline constexpr std::string_view kNothingSaved = "nothing has been saved yet";

class AppError {
 public:
  // "io", "invalid", "unsupported", "render", "internal", "busy" or "cancelled".
  std::string kind;
  // Lower case with dots ("shell.open_failed", "engine.no_job").
  std::string code;
  // In the interface language in use when the error was made.
  std::string message;
  // The underlying error's own text, as it was written (English or the
  // system's wording).
  std::optional<std::string> detail;
  // What the user can do about it (for files Pilvar doesn't convert); never
  // set for an error made from a catalogue code.
  std::optional<std::string> hint;
  // The message and hint in every language: English first, then Spanish.
  std::vector<engine::ErrorText> texts;

  // An error whose texts come from the catalogue key "error." + `code`,
  // with its placeholders filled from `vars`, in `in_use` (the message) and
  // in every language (the texts). A key no catalogue holds gives the key.
  static AppError coded(std::string_view kind, std::string_view code, core::i18n::Vars vars,
                        std::optional<std::string> detail, core::Lang in_use);
  // One of the app shell's own codes, with `detail` as both the placeholder
  // and the detail.
  static AppError coded(ShellCode code, std::string_view detail, core::Lang in_use);
  // The same, with the window shell's error text as the detail.
  static AppError from(ShellCode code, const shell::Error& error, core::Lang in_use);
  // A failure about a file or folder: the sentence in the interface
  // language names `where` (for the person to copy), and the system's own
  // words, in whatever language they come, stay in the detail.
  static AppError at(ShellCode code, const std::filesystem::path& where, std::string_view why, core::Lang in_use);
  // An engine error's view: kind, code, message, detail, hint and texts as
  // they are; the standard switches are not the page's business here.
  static AppError from(engine::ErrorView view);
  // A shared-model error: its variant's kind and code, no placeholders, and
  // its English display text as the detail.
  static AppError from(const core::CoreError& error, core::Lang in_use);
  // An internal fault (a body that threw, a window that can't be closed):
  // "core.internal" with `text` as the detail.
  static AppError internal(std::string_view text, core::Lang in_use);

  // The JSON text a failed command is rejected with: an object whose
  // members, and those of each entry of "texts", are sorted by name.
  std::string rejection_json() const;

  friend bool operator==(const AppError&, const AppError&) = default;
};

}  // namespace pilvar::desktop::error
