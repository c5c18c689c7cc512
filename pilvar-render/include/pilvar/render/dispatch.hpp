#pragma once
// Loaded sources made into documents: the generator of each kind fed with
// the person's options, the warnings about reading the source, the facts the
// options panel shows; the document of one source or the merged document of
// many, rendered as one revision.

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/document.hpp"
#include "pilvar/emit/image/reduce.hpp"
#include "pilvar/emit/merge.hpp"
#include "pilvar/render/convert.hpp"
#include "pilvar/render/engine_error.hpp"
#include "pilvar/render/prepare.hpp"

namespace pilvar::render {

// Where a document sits among the parts of its output.
struct PartContext {
  std::uint64_t file_base = 0;  // index of the document's first virtual file
  std::uint32_t part = 0;       // 0 alone; 1-based in a merge
  core::Lang lang = core::Lang::En;
};

// A part of a merged document: its name and place.
struct MergeInfo {
  std::string name;
  emit::merge::Place place;
};

struct KindOutput {
  emit::EmitBody body;
  std::vector<core::Warning> warnings;  // about reading the source
  SourceFacts facts;
};

namespace dispatch {

selvo::utils::Expected<KindOutput, EngineError> emit_kind(const prepare::Loaded& source,
                                                           const core::ConvertOptions& options,
                                                           const PartContext& context,
                                                           const std::optional<MergeInfo>& merge,
                                                           emit::image::reduce::ReduceCache& cache);

// The facts of a merge, folded part by part.
void fold_facts(std::optional<SourceFacts>& held, const SourceFacts& part);

}  // namespace dispatch

namespace prepare {

// The whole document of one source.
selvo::utils::Expected<PreparedDoc, EngineError> emit_prepared(const Loaded& source,
                                                               const core::ConvertOptions& options,
                                                               core::Lang lang,
                                                               emit::image::reduce::ReduceCache& cache);

}  // namespace prepare

namespace worker {

using SharedLoaded = std::shared_ptr<const prepare::Loaded>;

struct RevisionRequest {
  core::ConvertOptions options;
  // One source, or every file to merge in merge order.
  std::variant<SharedLoaded, std::vector<SharedLoaded>> docs;
  std::string merge_name;
  // Per merged file, its folders below the job's folder; empty otherwise.
  std::vector<std::vector<std::string>> folders;
  std::uint32_t rev = 0;
  core::Lang lang = core::Lang::En;
};

// The merged document of the sources, ready to compile.
selvo::utils::Expected<PreparedDoc, EngineError> merged_document(const RevisionRequest& request,
                                                                 emit::image::reduce::ReduceCache& cache);

// Renders the request's document; an internal fault while preparing or
// converting becomes the render failure "the typesetter stopped
// unexpectedly".
selvo::utils::Expected<Rendered, EngineError> render_revision(const RevisionRequest& request,
                                                              emit::image::reduce::ReduceCache& cache,
                                                              const RenderSettings& settings);

}  // namespace worker

namespace merge {

// By file name in natural order, then by the whole path.
std::strong_ordering natural_order(std::string_view a, std::string_view b);

}  // namespace merge

namespace convert {

// Renders a tiny built-in document once and paints its page, so that the
// first job finds the templates, fonts and caches loaded and its first
// preview the rasteriser and the picture encoder; reports nothing.
void warm_up(const RenderSettings& settings);

}  // namespace convert
}  // namespace pilvar::render
