// Large inputs wait for the person's answer before anything of their job
// renders: the held list, the question the page asks, and the answer.

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "pilvar/core/code_langs.hpp"
#include "pilvar/core/limits.hpp"
#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/formats/epub/read.hpp"
#include "pilvar/emit/formats/notebook/model.hpp"
#include "pilvar/engine/error_message.hpp"
#include "pilvar/engine/info.hpp"
#include "pilvar/engine/job.hpp"
#include "pilvar/engine/slot.hpp"
#include "job_edit.hpp"
#include "saturate.hpp"

namespace pilvar::engine {
namespace {

// Data files whose Readable view holds them: more values than this, or
// more bytes.
constexpr std::uint64_t kLargeDataValues = 200'000;
// 10 MiB, that is 10 * 1024 * 1024 bytes.
constexpr std::uint64_t kLargeDataBytes = 10'485'760;

// The room left above b is tested before adding, so the test can't wrap either: with b = 5, any a
// above the maximum less 5 gives the maximum. A wrapped sum would make a huge job look small in
// the question.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The valid UTF-8 extension of the source's path, as read.
std::optional<std::string> text_extension(const render::prepare::Loaded& source) {
  const std::string* path = source.path();
  if (path == nullptr) return std::nullopt;
  std::optional<std::string> extension = render::prepare::extension_of(*path);
  if (!extension || !core::utf8::is_valid(*extension)) return std::nullopt;
  return extension;
}

// The size of the file the source was read from; nothing for pasted content.
std::uint64_t source_bytes(const render::prepare::Loaded& source) {
  if (source.path() == nullptr) return 0;
  if (source.raw && source.raw->bytes) return source.raw->bytes->size();
  if (source.pdf && source.pdf->bytes) return source.pdf->bytes->size();
  // Reached when neither raw nor PDF bytes were kept; the loaded text then stands in for the
  // file's size.
  return source.text.size();
}

// A data file that its Readable view makes large.
bool large_as_data(const render::prepare::Loaded& source) {
  if (source.kind != core::SourceKind::Code || !source.values) return false;
  const std::optional<std::string> extension = text_extension(source);
  if (!extension || !core::code_langs::data_format(render::prepare::ascii_lower(*extension))) return false;
  // Either limit is enough and both are exclusive: 200,000 values in 10,485,760 bytes are not
  // large, 200,001 values are, however few bytes they take.
  return *source.values > kLargeDataValues || source_bytes(source) > kLargeDataBytes;
}

}  // namespace

namespace slot {

// Brings the held list in line with the current data view, so it has to run again after the view
// or the files change. A second run adds nothing, since files already held or already answered are
// passed over.
void Slot::hold_large_data() {
  const auto is_held = [&](ids::FileId id) { return std::find(held.begin(), held.end(), id) != held.end(); };
  if (options.data_view == core::DataView::Readable) {
    for (const JobFile& file : files) {
      const SharedLoaded* source = file.loaded();
      if (source == nullptr || file.large_answered || is_held(file.id) || !large_as_data(**source)) continue;
      held.push_back(file.id);
    }
    // Nothing is released in this view, so files held for another reason stay on the list.
    return;
  }
  // Held only for their Readable view: they go.
  std::erase_if(held, [&](ids::FileId id) {
    const JobFile* entry = file(id);
    const SharedLoaded* source = entry != nullptr ? entry->loaded() : nullptr;
    // A file that its loading marked large stays held in every view. An id whose file is gone or
    // has no loaded content stays as well.
    return source != nullptr && !(*source)->large;
  });
}

}  // namespace slot

// Adds up bytes and pages over the held files, or gives nothing when none is held. The first
// branch that fits a file makes its estimate, so their order counts: plain text and code come
// last, as the case for whatever has no better measure.
std::optional<LargeQuestion> LargeQuestion::of(const slot::Slot& slot) {
  if (slot.held.empty()) return std::nullopt;
  const core::ConvertOptions& options = slot.options;
  LargeQuestion question;
  question.files = saturate_u32(slot.held.size());
  std::uint64_t bytes = 0;
  std::uint64_t pages = 0;
  std::size_t tables = 0;
  std::uint64_t rows = 0;
  for (const ids::FileId id : slot.held) {
    const JobFile* file = slot.file(id);
    const SharedLoaded* loaded = file != nullptr ? file->loaded() : nullptr;
    // Such a file adds neither bytes nor pages, but it is still counted in question.files.
    if (loaded == nullptr) continue;
    const render::prepare::Loaded& source = **loaded;
    bytes = saturating_add(bytes, source_bytes(source));
    std::uint64_t estimate = 0;
    if (source.kind == core::SourceKind::Table && source.rows) {
      estimate = core::limits::estimate_table_pages(*source.rows, options);
      ++tables;
      rows = *source.rows;
    } else if (source.book) {
      std::uint64_t text = 0;
      for (const auto& chapter : source.book->chapters) text = saturating_add(text, chapter.text_len);
      // The chapters' text comes on top of the file's own bytes: a book of 2 MB with 3 MB of text
      // adds 5 MB to the size, while the pages are estimated from the text alone.
      bytes = saturating_add(bytes, text);
      estimate = core::limits::estimate_pages(text, options, false);
    } else if (source.notebook) {
      const std::uint64_t text =
          source.notebook->text_len(options.nb_output_max_lines, options.nb_code == core::NbCode::Show,
                                    options.nb_outputs == core::NbOutputs::Show);
      bytes = saturating_add(bytes, text);
      // The last argument says whether the text is monospace, as the final branch shows: notebooks
      // are estimated as monospace, books are not.
      estimate = core::limits::estimate_pages(text, options, true);
    } else if (source.values && options.data_view == core::DataView::Readable) {
      estimate = core::limits::estimate_data_pages(*source.values, options);
    } else {
      const std::optional<std::string> extension = text_extension(source);
      // Code counts as monospace whatever the options say; for other text the style is worked out
      // from the options and the extension, if there is one.
      const bool mono = source.kind == core::SourceKind::Code ||
                        options.effective_text_style(extension ? std::optional<std::string_view>(*extension)
                                                               : std::nullopt) == core::TextStyle::Monospace;
      estimate = core::limits::estimate_pages(source_bytes(source), options, mono);
    }
    pages = saturating_add(pages, estimate);
  }
  // The row count is given only when the one held file is a table. With several held files, rows
  // holds just the last table's count and is not used.
  if (slot.held.size() == 1 && tables == 1) question.rows = saturate_u32(rows);
  question.size = megabytes(slot.lang, bytes);
  question.pages = saturate_u32(pages);
  return question;
}

// One answer settles every held file at once, because the list is emptied before either branch
// runs. Accepted files are marked and keep their content; declined ones swap it for an error.
selvo::utils::Expected<JobInfo, render::EngineError> JobManager::answer_large(JobId job, bool render) {
  return edit(job, [&](slot::Slot& slot) -> selvo::utils::Expected<bool, render::EngineError> {
    const std::vector<ids::FileId> taken = std::exchange(slot.held, {});
    const auto was_taken = [&](ids::FileId id) { return std::find(taken.begin(), taken.end(), id) != taken.end(); };
    // A refusal with nothing held takes this path too: it marks no file and only catches up.
    if (render || taken.empty()) {
      for (JobFile& file : slot.files) {
        // The mark keeps hold_large_data from holding the file again when the Readable view is
        // chosen later.
        if (was_taken(file.id)) file.large_answered = true;
      }
      return slot.catch_up();
    }
    // One error, shared by every declined file.
    const auto declined = std::make_shared<const render::EngineError>(render::EngineError::of_large_declined());
    for (JobFile& file : slot.files) {
      if (!was_taken(file.id)) continue;
      // A skipped file is still of its kind: its row keeps its icon.
      if (const SharedLoaded* loaded = file.loaded()) file.known_kind = (*loaded)->kind;
      // This gives up the loaded content, so the kind has to be read first.
      file.source = declined;
    }
    // Runs after the loop, so default_selection no longer sees the declined files. If no loaded
    // file is left, the old selection stays.
    if (slot.selected && was_taken(*slot.selected)) {
      if (const std::optional<ids::FileId> next = slot.default_selection()) slot.selected = next;
    }
    // The target may have been named after a file that was just declined.
    slot.plan_output();
    // A merged document loses the declined files and needs a new revision; in the other modes the
    // slot only catches up.
    return slot.mode == JobMode::Merge ? slot.bump().must : slot.catch_up();
  });
}

}  // namespace pilvar::engine
