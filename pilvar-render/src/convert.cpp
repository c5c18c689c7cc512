#include "pilvar/render/convert.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <vector>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include "archival_images.hpp"
#include "pilvar/core/i18n.hpp"
#include "pilvar/core/number.hpp"
#include "pilvar/core/caught.hpp"
#include "pilvar/render/diagnose.hpp"
#include "pilvar/render/engine_error.hpp"
#include "pilvar/render/export.hpp"
#include "pilvar/render/log.hpp"
#include "pilvar/render/math_fallback.hpp"
#include "pilvar/render/theme.hpp"
#include "selvo/eval/cancel.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/heap.hpp"
#include "selvo/utils/memo.hpp"

namespace pilvar::render {

using selvo::utils::unexpected;

static_assert(static_cast<int>(ConvertError::Code::StandardFailed) ==
                  1 + static_cast<int>(StandardFailure::Kind::Other),
              "the standards codes follow StandardFailure's kinds in order");

// The engine error a failed conversion becomes has the code; its codes are
// declared once, with the engine's errors.
std::string_view ConvertError::code_text() const { return EngineError::of_convert(*this).code(); }

namespace convert {

namespace {

constexpr diagnose::Limits kLimits{0.5, 7.0, 4.5};

ConvertError render_failure(RenderError error) {
  return ConvertError{ConvertError::Code::Render, std::move(error), {}};
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Converted {
  std::optional<PreparedDoc> rewritten;
  diagnose::LayoutReport report;
  std::vector<std::uint8_t> pdf;
};

selvo::utils::Expected<Converted, ConvertError> run(const PreparedDoc& prepared, const RenderSettings& settings,
                                                    ConvertTimings* timings) {
  auto settled = math_fallback::settle(prepared, settings, timings ? &timings->compile : nullptr);
  if (!settled) return unexpected(render_failure(std::move(settled).error()));
  // Selvo's own warnings are not the person's business, but they tell
  // template authors what went wrong.
  for (const std::string& warning : settled->document.warnings) log::debug("pilvar_render::convert", warning);

  selvo::layout::PagedDocument& document = settled->document.document;
  // The layout is looked over on the pool while it is exported: both only
  // read the pages, and each holds them (sharing the frames) until it is
  // done with a page, so a page's frame goes once both have passed it.
  // A large document's caches go whatever comes next: they share its
  // frames, so that the export could free none of its pages, and a new
  // render of it lays out anew rather than keep every page's frames for it.
  // They go before the export begins, while the diagnosis walks the pages:
  // what only they hold (the passes' records, the first pass's own pages,
  // a long table's children as evaluated) is then freed and handed back
  // before the tags' pre-pass allocates on this thread, rather than beside
  // it, where both were held at once (100,000 CSV rows: 37 MB less at the
  // peak). The tags of the frames the export alone holds then let go of
  // their elements once the pre-pass has read them.
  const bool large = document.pages.size() > diagnose::kLargeDocumentPages;
  Converted out;
  // The templates' reports, the one part of the diagnosis that asks the
  // introspector, are read first (a few milliseconds for 100,000 CSV
  // rows): the diagnosis then holds no introspector, which holds every
  // element the document located, and it is freed as the export lets go of
  // it, before the tags' pre-pass allocates, not whenever the diagnosis
  // got to it (it was 30 MB more at the peak when that came later).
  const auto reading = std::chrono::steady_clock::now();
  const std::vector<theme::TemplateReport> reports = theme::theme_warnings(document);
  if (timings) timings->diagnose_seconds += seconds_since(reading);
  selvo::layout::PagedDocument looked_over = document;
  looked_over.introspector = nullptr;
  tbb::task_group diagnosis;
  const auto look_over = [&] {
    const auto started = std::chrono::steady_clock::now();
    out.report = diagnose::diagnose(std::move(looked_over), reports, kLimits);
    if (timings) timings->diagnose_seconds += seconds_since(started);
  };
  // With one thread the pool runs the task only when this thread waits,
  // which the export does at its end: its copy of the pages would keep
  // every frame the export had drawn, and the export could let none of
  // their elements go. The pages are looked over first then.
  const auto allowed = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
  if (std::min<std::size_t>(static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency())), allowed) >
      1) {
    diagnosis.run(look_over);
  } else {
    look_over();
  }
  if (settings.single_render || large) {
    selvo::utils::evict(0);
    // The caches were filled on the layout's threads, whose heaps keep
    // what is freed for them alone, while the tags' pre-pass allocates
    // here: handed back, their pages serve it rather than add to the peak.
    selvo::utils::release_free_memory();
  }
  const auto started = std::chrono::steady_clock::now();
  const ExportSwitches switches{settings.deterministic, prepared.archival, prepared.accessible};
  std::optional<selvo::utils::Expected<std::vector<std::uint8_t>, RenderError>> exported;
  try {
    exported = exporter::export_pdf(std::move(document), switches);
  } catch (...) {
    diagnosis.cancel();
    diagnosis.wait();
    throw;
  }
  diagnosis.wait();
  auto& bytes = *exported;
  if (timings) timings->export_seconds += seconds_since(started);
  if (!bytes) return unexpected(export_failure(std::move(bytes).error()));
  out.pdf = std::move(*bytes);
  out.rewritten = std::move(settled->prepared);
  return out;
}

}  // namespace

selvo::utils::Expected<Rendered, ConvertError> render_prepared(const PreparedDoc& prepared,
                                                               const RenderSettings& settings,
                                                               ConvertTimings* timings) {
  // PDF/A takes no device CMYK picture: such pictures are brought into the
  // output intent's colour space first, with a warning, rather than refuse
  // the whole document.
  std::optional<PreparedDoc> archived;
  std::optional<selvo::utils::Expected<Converted, ConvertError>> result;
  const Guarded guarded = guard([&] {
    if (prepared.archival) {
      std::vector<emit::VirtualFile> files = prepared.output.files;
      if (archival_images::convert_device_cmyk(files) > 0) {
        archived = prepared;
        archived->output.files = std::move(files);
        archived->warnings.emplace_back(core::Warning::ImageConverted{prepared.output.name});
      }
    }
    result = run(archived ? *archived : prepared, settings, timings);
  });
  if (!guarded) return unexpected(render_failure(RenderError::plain(std::string(guarded.failure))));
  if (!result) return unexpected(render_failure(RenderError::plain(std::string(kInternalFaultMessage))));
  if (!*result) return unexpected(std::move(*result).error());

  Converted& converted = **result;
  const PreparedDoc& document = converted.rewritten ? *converted.rewritten : archived ? *archived : prepared;
  Rendered rendered;
  for (const auto& [width, height] : converted.report.page_sizes) rendered.pages.push_back({width, height});
  rendered.warnings = document.warnings;
  rendered.warnings.insert(rendered.warnings.end(), converted.report.warnings.begin(), converted.report.warnings.end());
  rendered.title = document.output.name;
  rendered.source = document.facts;
  if (document.output.reduction) {
    rendered.images = ImagesReduced{size_label(document.lang, document.output.reduction->prepared_bytes),
                                    size_label(document.lang, document.output.reduction->placed_bytes)};
  }
  rendered.pdf = std::make_shared<const std::vector<std::uint8_t>>(std::move(converted.pdf));
  return rendered;
}

ConvertError export_failure(RenderError error) {
  if (!error.standard) return render_failure(std::move(error));
  const StandardFailure& failure = *error.standard;
  const auto code = static_cast<ConvertError::Code>(1 + static_cast<int>(failure.kind));
  return ConvertError{code, RenderError::plain(std::move(error.message)), failure};
}

Guarded guard(const std::function<void()>& work) {
  const core::CaughtScope caught;
  try {
    work();
    return {};
  } catch (const selvo::eval::Cancelled&) {
    throw;
  } catch (const std::bad_alloc& fault) {
    // The pool hands a worker's allocation failure back as itself, so a
    // failure anywhere in the layout or export is told as what it is.
    log::debug("pilvar_render::convert", fault.what());
    return {kOutOfMemoryMessage};
  } catch (const selvo::utils::InternalError& fault) {
    core::report_caught(fault);
    log::debug("pilvar_render::convert", fault.what());
    return {kInternalFaultMessage};
  } catch (const std::exception& fault) {
    // Internal faults, allocation failures and any other escape of the
    // typesetter end this conversion alone; the person sees one message,
    // the log keeps the fault's own.
    log::debug("pilvar_render::convert", fault.what());
    return {kInternalFaultMessage};
  } catch (...) {
    log::debug("pilvar_render::convert", "an exception of an unknown type");
    return {kInternalFaultMessage};
  }
}

selvo::utils::Expected<std::vector<WorldFile>, RenderError> virtual_files(const PreparedDoc& prepared) {
  std::vector<WorldFile> files;
  std::size_t index = 0;
  for (const emit::VirtualFile& file : prepared.output.files) {
    std::string extension;
    for (char c : file.ext) {
      if (c >= 'A' && c <= 'Z') extension += static_cast<char>(c - 'A' + 'a');
      else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) extension += c;
    }
    const std::string path = "/inputs/" + std::to_string(index) + "." + extension;
    if (path != file.path) {
      return unexpected(RenderError::plain("internal: file registered at " + path + ", emitted as " + file.path));
    }
    selvo::library::Bytes bytes =
        file.bytes ? selvo::library::Bytes::copy_from(*file.bytes) : selvo::library::Bytes();
    files.emplace_back(world::project_id(path), std::move(bytes));
    ++index;
  }
  return files;
}

std::string size_label(core::Lang lang, std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1'048'576;
  if (bytes < kMiB) {
    const std::uint64_t kib = std::max<std::uint64_t>(1, (bytes + 1023) / 1024);
    return core::i18n::number::count(lang, kib) + " KB";
  }
  if (bytes < 10 * kMiB) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / static_cast<double>(kMiB));
    std::string shown = text;
    const std::optional<std::string_view> decimal = core::i18n::plain(lang, "number.decimal");
    if (decimal) {
      std::string replaced;
      for (char c : shown) {
        if (c == '.') replaced += *decimal;
        else replaced += c;
      }
      shown = std::move(replaced);
    }
    return shown + " MB";
  }
  return core::i18n::number::count(lang, (bytes + kMiB / 2) / kMiB) + " MB";
}

}  // namespace convert
}  // namespace pilvar::render
