#pragma once
// The conversion of a document ready to compile: formula fallback and
// compilation, layout diagnostics, export under the chosen standards, and
// the result the rest of the program keeps. An internal fault anywhere in
// these steps ends the conversion as an ordinary render failure.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/core/code_langs.hpp"
#include "pilvar/core/kinds.hpp"
#include "pilvar/core/lang.hpp"
#include "pilvar/core/option_enums.hpp"
#include "pilvar/core/warning.hpp"
#include "pilvar/emit/document.hpp"
#include "pilvar/render/compile.hpp"
#include "pilvar/render/error.hpp"
#include "pilvar/render/settings.hpp"
#include "pilvar/render/world.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::render {

// What the options panel shows about a data file shown as code or readably.
struct DataFacts {
  bool readable = false;                   // a Readable view exists
  std::optional<std::uint32_t> error_line;  // 1-based; where JSON stops being valid
  core::DataView view = core::DataView::Code;
  core::DataFormat format = core::DataFormat::Json;

  friend bool operator==(const DataFacts&, const DataFacts&) = default;
};

// What the options panel shows about the source of a render; a fact is
// present only for the kinds it concerns.
struct SourceFacts {
  core::SourceKind kind = core::SourceKind::Text;
  std::optional<std::string> detected_encoding;
  std::optional<core::TextStyle> text_style;
  std::optional<bool> pretty_json;
  std::optional<bool> pretty_xml;
  std::optional<std::string> table_delimiter;
  std::optional<bool> table_header;
  std::optional<DataFacts> data;

  friend bool operator==(const SourceFacts&, const SourceFacts&) = default;
};

struct PreparedDoc {
  emit::EmitOutput output;
  // The warnings that reach the result, kept in step with the formula
  // fallback.
  std::vector<core::Warning> warnings;
  SourceFacts facts;
  bool archival = false;
  bool accessible = false;
  core::Lang lang = core::Lang::En;
};

struct PageInfo {
  double w_pt = 0;
  double h_pt = 0;
};

struct ImagesReduced {
  std::string before;
  std::string after;
};

struct Rendered {
  std::vector<PageInfo> pages;
  std::vector<core::Warning> warnings;
  std::string title;
  SourceFacts source;
  std::optional<ImagesReduced> images;
  std::shared_ptr<const std::vector<std::uint8_t>> pdf;
  std::uint32_t rev = 0;
};

// A failed conversion as the engine reports it: a render failure carrying
// its RenderError, or a recognised standards failure.
struct ConvertError {
  enum class Code : std::uint8_t {
    Render,
    StandardEmbeddedPdf,
    StandardMissingGlyph,
    AccessibleAltText,
    AccessibleHeadings,
    StandardFailed,
  };
  Code code = Code::Render;
  // The whole failure for Render; for a standards failure only its message
  // is kept, as the detail.
  RenderError render;
  std::optional<StandardFailure> standard;

  // "engine.render", "engine.standard_missing_glyph" and so on.
  std::string_view code_text() const;
};

// The message of a conversion that met an internal fault.
inline constexpr std::string_view kInternalFaultMessage = "the typesetter stopped unexpectedly";
// The message of a conversion that found no memory left: the person can act
// on it (a smaller file, fewer files at once), as on no other fault.
inline constexpr std::string_view kOutOfMemoryMessage = "the typesetter ran out of memory";

// Where a conversion spent its time, for measuring.
struct ConvertTimings {
  CompileTimings compile;
  double diagnose_seconds = 0;
  double export_seconds = 0;
};

namespace convert {

selvo::utils::Expected<Rendered, ConvertError> render_prepared(const PreparedDoc& prepared,
                                                               const RenderSettings& settings,
                                                               ConvertTimings* timings = nullptr);

// The engine's error for a failed export: by the kind of its standards
// failure (the message kept as the detail, with the switches the person may
// turn off), else a render failure carrying the whole RenderError.
ConvertError export_failure(RenderError error);

// How a guarded section ended: true when it ran through, else with the
// message the person sees for what stopped it.
struct Guarded {
  std::string_view failure;
  explicit operator bool() const { return failure.empty(); }
};

// Runs `work` as a section whose faults are caught: an internal fault, an
// allocation failure or any other exception of the typesetter (but a
// cancellation) makes it answer false, with kOutOfMemoryMessage for an
// allocation failure and kInternalFaultMessage for the rest. The thread's
// count of such sections is raised meanwhile.
Guarded guard(const std::function<void()>& work);

// The document's in-memory files under "/inputs/<position>.<extension>",
// checked against the paths the generators wrote into the markup.
selvo::utils::Expected<std::vector<WorldFile>, RenderError> virtual_files(const PreparedDoc& prepared);

// "12 KB", "1.5 MB", "11 MB" in the language.
std::string size_label(core::Lang lang, std::uint64_t bytes);

}  // namespace convert
}  // namespace pilvar::render
