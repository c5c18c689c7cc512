/*
 * Turns a revision request into a rendered document. A request holding one loaded source goes
 * through emit_prepared, one holding a list goes through merged_document, and both end in a
 * PreparedDoc that render_revision hands to render_prepared. The same reduce cache is passed by
 * reference down to the emitters on either path. Expected failures travel as EngineError values,
 * while render_revision's guard covers a run that breaks off. The file also orders paths for
 * merging and runs the single-source path once on a tiny text as a warm-up.
 */
#include <algorithm>
#include <limits>

#include "pilvar/core/naming.hpp"
#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/image/emit.hpp"
#include "pilvar/render/dispatch.hpp"
#include "pilvar/render/preview.hpp"

namespace pilvar::render {
namespace {

using selvo::utils::unexpected;

// Reads no warnings from the output itself, so a caller collects those it wants to keep before it
// moves the output in here.
PreparedDoc prepared_of(emit::EmitOutput output, std::vector<core::Warning> warnings, SourceFacts facts,
                        const core::ConvertOptions& options, core::Lang lang) {
  PreparedDoc prepared;
  prepared.output = std::move(output);
  prepared.warnings = std::move(warnings);
  prepared.facts = std::move(facts);
  prepared.archival = options.pdf_a;
  prepared.accessible = options.pdf_ua;
  prepared.lang = lang;
  return prepared;
}

// Callers index the result by part number, so there must be one place per part. Folders that don't
// match the parts in number are ignored as a whole: three parts with two folders give three
// default places.
std::vector<emit::merge::Place> places_of(const worker::RevisionRequest& request, std::size_t parts) {
  if (request.folders.size() == parts) return emit::merge::places(request.folders);
  return std::vector<emit::merge::Place>(parts);
}

// The merge of images alone: one image document, every picture bookmarked.
PreparedDoc merged_images(const worker::RevisionRequest& request, const std::vector<worker::SharedLoaded>& parts,
                          emit::image::reduce::ReduceCache& cache) {
  const std::vector<emit::merge::Place> places = places_of(request, parts.size());
  std::vector<emit::image::emit::NamedImage> images;
  std::vector<emit::merge::Place> kept;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // An image part without a picture is left out together with its place, so images and kept stay
    // parallel. With parts 0, 1 and 2 and no picture in part 1, both lists hold the entries of 0
    // and 2.
    if (!parts[i]->image) continue;
    images.push_back({parts[i]->display_name(request.lang), *parts[i]->image});
    kept.push_back(places[i]);
  }
  emit::EmitOutput output = emit::image::emit::emit_merged_placed(images, kept, request.options, request.merge_name,
                                                                  request.lang, cache);
  // Copied rather than moved, because the output goes on into the PreparedDoc with its own list
  // intact.
  std::vector<core::Warning> warnings = output.warnings;
  SourceFacts facts;
  facts.kind = core::SourceKind::Image;
  return prepared_of(std::move(output), std::move(warnings), std::move(facts), request.options, request.lang);
}

}  // namespace

namespace prepare {

selvo::utils::Expected<PreparedDoc, EngineError> emit_prepared(const Loaded& source,
                                                               const core::ConvertOptions& options,
                                                               core::Lang lang,
                                                               emit::image::reduce::ReduceCache& cache) {
  // A lone source has file base 0, part number 0 and no merge info; parts of a merge are numbered
  // from 1.
  SELVO_TRY(auto kind,
      dispatch::emit_kind(source, options, PartContext{0, 0, lang}, std::nullopt, cache));
  std::vector<core::Warning> warnings = std::move(kind.warnings);
  // The body's warnings follow the source's own, and they must be read here, before the body is
  // moved into document_named.
  warnings.insert(warnings.end(), kind.body.warnings.begin(), kind.body.warnings.end());
  emit::EmitOutput output = emit::document_named(std::move(kind.body), options, source.file_token(lang));
  return prepared_of(std::move(output), std::move(warnings), std::move(kind.facts), options, lang);
}

}  // namespace prepare

namespace worker {

selvo::utils::Expected<PreparedDoc, EngineError> merged_document(const RevisionRequest& request,
                                                                 emit::image::reduce::ReduceCache& cache) {
  // The request must hold the list of sources; std::get throws if it holds a single one, which is
  // why render_revision tests the variant first.
  const auto& parts = std::get<std::vector<SharedLoaded>>(request.docs);
  // This also holds for an empty list, which therefore takes the image path with no pictures.
  const bool images = std::all_of(parts.begin(), parts.end(),
                                  [](const SharedLoaded& part) { return part->kind == core::SourceKind::Image; });
  if (images) return merged_images(request, parts, cache);

  const std::vector<emit::merge::Place> places = places_of(request, parts.size());
  std::vector<emit::merge::MergePart> merged;
  std::vector<core::Warning> warnings;
  std::optional<SourceFacts> facts;
  std::uint64_t file_base = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const prepare::Loaded& part = *parts[i];
    const std::string name = part.display_name(request.lang);
    // Under either standard one added PDF fails the whole merge, and it is refused before it is
    // emitted.
    if ((request.options.pdf_a || request.options.pdf_ua) && part.kind == core::SourceKind::Pdf) {
      return unexpected(EngineError::of_standard("an added PDF can't be checked against the standard", name, StandardProblem{StandardProblem::Kind::EmbeddedPdf, {}},
                                                 request.options.pdf_a, request.options.pdf_ua));
    }
    std::optional<MergeInfo> merge;
    // The other kinds are emitted without merge info; their name and place still reach the merge
    // through the MergePart below.
    if (part.kind == core::SourceKind::Table || part.kind == core::SourceKind::Image ||
        part.kind == core::SourceKind::Pdf) {
      merge = MergeInfo{name, places[i]};
    }
    // Clamped before the cast, so a huge index stays at 4294967295 instead of wrapping round to 0.
    const auto number = static_cast<std::uint32_t>(std::min<std::size_t>(i + 1, std::numeric_limits<std::uint32_t>::max()));
    SELVO_TRY(auto kind,
        dispatch::emit_kind(part, request.options, PartContext{file_base, number, request.lang}, merge, cache));
    warnings.insert(warnings.end(), kind.warnings.begin(), kind.warnings.end());
    dispatch::fold_facts(facts, kind.facts);
    // The next part's files are numbered after all those so far: parts with 2, 0 and 3 files get
    // the bases 0, 2 and 2. The count must be taken before the body is moved away on the next
    // statement.
    file_base += kind.body.files.size();
    merged.push_back({std::move(kind.body), name, places[i]});
  }
  emit::EmitOutput output = emit::merge::emit_merged(std::move(merged), request.options, request.merge_name);
  warnings.insert(warnings.end(), output.warnings.begin(), output.warnings.end());
  return prepared_of(std::move(output), std::move(warnings), facts.value_or(SourceFacts{}), request.options,
                     request.lang);
}

selvo::utils::Expected<Rendered, EngineError> render_revision(const RevisionRequest& request,
                                                              emit::image::reduce::ReduceCache& cache,
                                                              const RenderSettings& settings) {
  // Stays empty until the guarded function stores an outcome, so an empty value after the guard
  // means that none was reached.
  std::optional<selvo::utils::Expected<Rendered, EngineError>> result;
  const convert::Guarded finished = convert::guard([&] {
    auto prepared = std::holds_alternative<SharedLoaded>(request.docs)
                        ? prepare::emit_prepared(*std::get<SharedLoaded>(request.docs), request.options,
                                                 request.lang, cache)
                        : merged_document(request, cache);
    if (!prepared) {
      result.emplace(unexpected(std::move(prepared.error())));
      return;
    }
    auto rendered = convert::render_prepared(*prepared, settings);
    if (!rendered) {
      result.emplace(unexpected(EngineError::of_convert(std::move(rendered.error()))));
      return;
    }
    rendered->rev = request.rev;
    result.emplace(std::move(*rendered));
  });
  // A guard that reports failure gives its own message, even if a result was already stored; a run
  // that finished without a result gives the general one.
  if (!finished || !result) {
    const std::string_view message = finished ? kInternalFaultMessage : finished.failure;
    return unexpected(EngineError::of_render(std::string(message), RenderError::plain(std::string(message))));
  }
  return std::move(*result);
}

}  // namespace worker

namespace merge {

// The last path component decides first and the whole path only breaks ties: "b/1.md" comes before
// "a/2.md", while "a/x.md" and "b/x.md" are told apart by their folders.
std::strong_ordering natural_order(std::string_view a, std::string_view b) {
  const auto name = [](std::string_view path) {
    const std::size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // These are not file names, so they count as empty, as does the name of a path ending in a
    // slash.
    if (last == "." || last == "..") last = {};
    return core::utf8::to_valid(last);
  };
  const std::strong_ordering by_name = core::naming::natural::natural_cmp(name(a), name(b));
  if (by_name != std::strong_ordering::equal) return by_name;
  return core::naming::natural::natural_cmp(core::utf8::to_valid(a), core::utf8::to_valid(b));
}

}  // namespace merge

namespace convert {

// Failures are dropped and the result is thrown away: a warm-up that fails leaves the later work
// to do its own loading.
void warm_up(const RenderSettings& settings) {
  prepare::Loaded source;
  source.kind = core::SourceKind::Markdown;
  source.origin = prepare::FileOrigin{"warm-up.md"};
  source.text = "# Pilvar\n\nWarming up.\n";
  emit::image::reduce::NoCache cache;
  auto prepared = prepare::emit_prepared(source, core::ConvertOptions{}, core::Lang::En, cache);
  if (!prepared) return;
  auto rendered = render_prepared(*prepared, settings);
  // A page painted too: the window's first preview then finds the
  // rasteriser and the picture encoder loaded and started.
  if (rendered && !rendered->pages.empty()) {
    (void)preview::PdfRaster::of_pages(rendered->pdf, rendered->pages).render_png(0, preview::snap_width(0));
  }
}

}  // namespace convert
}  // namespace pilvar::render
