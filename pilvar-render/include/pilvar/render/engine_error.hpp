#pragma once
// Every failure of the engine, from loading a source and rendering a
// revision (here, in the render bridge) to the job manager's refusals above
// it. Each variant has a stable code that names its catalogue message
// ("error." followed by the code), a category word and an English log text;
// pilvar-engine fills the message's variables and makes the page's view.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "pilvar/core/error.hpp"
#include "pilvar/emit/formats/format_error.hpp"
#include "pilvar/render/convert.hpp"
#include "pilvar/render/error.hpp"

namespace pilvar::render {

// Why a PDF cannot meet the standard it was asked to meet.
struct StandardProblem {
  // The kinds, declared in tools/engine_errors.txt.
#include "pilvar/render/standard_problems.inc"

  Kind kind = Kind::Failed;
  // The characters the fonts cannot show, for MissingGlyph; empty otherwise.
  std::string chars;

  // Such as "engine.standard_missing_glyph"; the code of the Standard error.
  std::string_view code() const;
  // "error." followed by the code and "_hint".
  std::string hint_key() const;

  friend bool operator==(const StandardProblem&, const StandardProblem&) = default;
};

class EngineError final {
 public:
  // The variants and their factories, declared in tools/engine_errors.txt.
#include "pilvar/render/engine_error_variants.inc"

  // A render failure or standards failure of a conversion: Render with its
  // message as the detail and the whole RenderError as its facts, or
  // Standard with the problem and the switches the person may turn off.
  static EngineError of_convert(ConvertError convert);

  // An empty Unknown error, for places that fill one in later.
  EngineError() = default;

  Variant variant() const { return variant_; }

  // "engine.read", "paste.too_large", the standards problem's code, the
  // format error's own code, and so on.
  std::string_view code() const;
  // "io", "invalid", "unsupported", "render", "internal", "busy" or "cancelled".
  std::string_view kind() const;
  // "error." followed by the code.
  std::string message_key() const;
  // The catalogue key of the hint, when the error has one.
  std::optional<std::string> hint_catalogue_key() const;
  // The English text for the log and the view's detail. Numbers are plain
  // digits; paths have invalid UTF-8 replaced.
  std::string log_text() const;

  // What the variants carry; each variant sets only the members its factory
  // takes, and the others keep their empty values.
  std::filesystem::path path;
  std::error_code io;
  std::optional<core::CoreError> core;
  std::string ext;  // without its dot
  std::string hint_key;
  std::string detail;
  std::optional<RenderError> render;
  std::uint64_t size = 0;
  std::uint64_t max = 0;
  std::optional<std::string> name;
  StandardProblem problem;
  bool archival = false;
  bool accessible = false;
  std::optional<emit::formats::FormatError> format;

 private:
  explicit EngineError(Variant variant) : variant_(variant) {}

  Variant variant_ = Variant::Unknown;
};

}  // namespace pilvar::render
