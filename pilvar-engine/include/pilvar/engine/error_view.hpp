#pragma once
// The form in which the page receives an engine error: its category, code,
// message and hint in the interface language, the English log text as the
// detail, the PDF-standard switches that would get past a standards failure,
// and the message and hint in every interface language, so that an error
// kept on screen can follow a language change without asking again.

#include <optional>
#include <string>
#include <vector>

#include "pilvar/core/lang.hpp"
#include "pilvar/render/engine_error.hpp"

namespace pilvar::engine {

// The PDF-standard switches of the options panel that the preview's error
// offers to turn off: those of the standards that reported the problem.
// A missing value reads as both false.
struct StandardSwitches {
  bool pdf_a = false;   // archival, PDF/A-2b
  bool pdf_ua = false;  // strict accessible, PDF/UA-1

  // A Standard error's archival and accessible flags; both false for every
  // other error.
  static StandardSwitches of(const render::EngineError& error);

  friend bool operator==(const StandardSwitches&, const StandardSwitches&) = default;
};

// The message and hint of an error in one interface language.
struct ErrorText {
  core::Lang lang = core::Lang::En;
  std::string message;
  std::optional<std::string> hint;

  friend bool operator==(const ErrorText&, const ErrorText&) = default;
};

struct ErrorView {
  // "io", "invalid", "unsupported", "render", "internal", "busy" or "cancelled".
  std::string kind;
  std::string code;
  std::string message;
  // The English log text; always present for engine errors.
  std::optional<std::string> detail;
  std::optional<std::string> hint;
  StandardSwitches turn_off;
  // English first, then Spanish, whatever the view's language.
  std::vector<ErrorText> texts;

  // The view of `error` with its message and hint in `lang`.
  static ErrorView of(const render::EngineError& error, core::Lang lang);

  friend bool operator==(const ErrorView&, const ErrorView&) = default;
};

}  // namespace pilvar::engine
