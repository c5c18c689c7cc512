#pragma once
// The compile driver: one markup text and its in-memory files become a
// paged document, evaluated once and laid out until its introspection
// settles (at most five passes), or a RenderError with the byte ranges of
// the errors in the markup.

#include <string>
#include <string_view>
#include <vector>

#include "pilvar/render/error.hpp"
#include "pilvar/render/settings.hpp"
#include "pilvar/render/world.hpp"
#include "selvo/layout/paged_document.hpp"
#include "selvo/library/diag.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::render {

struct Compiled {
  selvo::layout::PagedDocument document;
  // Selvo's warnings as plain texts, in the order reported: evaluation,
  // the last layout pass, the convergence analysis.
  std::vector<std::string> warnings;
  // How many layout passes ran (1 to 5).
  std::size_t passes = 0;
};

using CompileResult = selvo::utils::Expected<Compiled, RenderError>;

// Where a compile spent its time, for measuring.
struct CompileTimings {
  double evaluate_seconds = 0;
  double layout_seconds = 0;
};

namespace compile {

// Builds the world with the font set the settings choose and compiles it.
CompileResult compile(std::string_view main_text, std::vector<WorldFile> files, const RenderSettings& settings,
                      CompileTimings* timings = nullptr);

CompileResult compile_world(const PvrWorld& world, CompileTimings* timings = nullptr);

// Evaluation, then the layout passes. Warnings go into `sink`; errors
// (including delayed ones) end it.
selvo::library::DiagResult<selvo::layout::PagedDocument> compile_paged(const PvrWorld& world,
                                                                       selvo::library::Sink& sink,
                                                                       std::size_t* passes = nullptr,
                                                                       CompileTimings* timings = nullptr);

// The RenderError of a failed compile, with the byte ranges in the main
// markup of each error and of its trace; spans in other files are skipped.
RenderError from_compile(std::span<const selvo::library::SourceDiagnostic> errors, const PvrWorld& world);

}  // namespace compile
}  // namespace pilvar::render
