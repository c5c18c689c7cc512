// Paste jobs: opening one from the clipboard's content, pasting into it
// again (asking first when its text was edited), editing its text, and what
// the page and the save flow read of it. The clipboard is read, the text
// normalised and the content loaded without the job table's lock; the job
// is found again afterwards.

#include "pilvar/engine/paste.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/markdown/markdown.hpp"
#include "pilvar/engine/job.hpp"
#include "pilvar/engine/shapes.hpp"
#include "pilvar/engine/slot.hpp"
#include "pilvar/text/normalize.hpp"
#include "job_edit.hpp"

namespace pilvar::engine {
namespace {

using Json = nlohmann::ordered_json;
using render::EngineError;
using selvo::utils::Expected;
using selvo::utils::unexpected;

// Pasted text may hold an image flag; every other content none.
bool image_too_of(const clipboard::PastedContent& content) {
  return std::holds_alternative<render::prepare::PastedText>(content.source) && content.image_too;
}

// A path is not pasted content, though the loader would read it.
render::prepare::LoadResult load_pasted(const clipboard::PastedContent& content) {
  if (std::holds_alternative<std::string>(content.source)) return unexpected(EngineError::of_not_pasted());
  return render::prepare::load_source(content.source);
}

// The pasted text of a paste job, the only content that can be edited.
const render::prepare::Loaded* editable(const slot::Slot& slot) {
  if (!slot.paste || slot.files.empty()) return nullptr;
  const SharedLoaded* source = slot.files.front().loaded();
  if (source == nullptr || (*source)->kind == core::SourceKind::Image) return nullptr;
  if (!std::holds_alternative<render::prepare::PastedOrigin>((*source)->origin)) return nullptr;
  // Borrowed from the slot's shared source: the pointer must not be used after the lock is
  // released or the source replaced.
  return source->get();
}

}  // namespace

namespace paste {

// A paste job keeps its content in its first file. Null for other jobs and when that file has no
// loaded content. Images are not ruled out here, unlike in editable. The pointer leads into the
// slot, so callers compare or copy the text while they hold the slot.
const std::string* current_text(const slot::Slot& slot) {
  if (!slot.paste || slot.files.empty()) return nullptr;
  const SharedLoaded* source = slot.files.front().loaded();
  return source == nullptr ? nullptr : &(*source)->text;
}

std::optional<std::string> text_to_save(const slot::Slot& slot) {
  const std::string* text = current_text(slot);
  return text == nullptr ? std::nullopt : std::optional<std::string>(*text);
}

// Takes the text from the caller instead of reading the slot: an edit made after text_to_save then
// still counts as unsaved.
void mark_saved(slot::Slot& slot, std::string text) {
  if (slot.paste) slot.paste->saved_text = std::move(text);
}

}  // namespace paste

// Compares the current text with two marks. Text pasted as "a", changed to "ab" and then saved is
// edited but not unsaved; changed back to "a", it is unsaved but no longer edited.
std::optional<PasteInfo> PasteInfo::of(const slot::Slot& slot) {
  const std::string* text = paste::current_text(slot);
  if (text == nullptr) return std::nullopt;
  PasteInfo info;
  info.edited = *text != slot.paste->pasted_text;
  info.unsaved = *text != slot.paste->saved_text;
  info.image = (*slot.files.front().loaded())->kind == core::SourceKind::Image;
  info.image_too = slot.paste->image_too;
  return info;
}

Json PasteInfo::to_json() const { return core::wire::write(*this); }

Json PasteResult::to_json() const { return core::wire::write(*this); }

Json TextUpdate::to_json() const { return core::wire::write(*this); }

Expected<JobInfo, EngineError> JobManager::open_paste(const clipboard::PastedContent& content,
                                                      const settings::JobStart& start,
                                                      const std::filesystem::path& paste_folder) {
  SELVO_CHECK(check_options(start.options));
  SELVO_TRY(render::prepare::Loaded loaded, load_pasted(content));
  // Copied before the loaded content moves into the entry, because the paste record needs it.
  std::string text = loaded.text;
  std::vector<LoadedEntry> entries;
  entries.push_back({std::string(), std::move(loaded)});
  slot::Slot slot = slot::Slot::create(std::move(entries), start.options, start.keep_original_extension, lang());
  // Braces evaluate from left to right, so the first text is copied before the second takes it by
  // move. With both equal, a new paste counts as neither edited nor unsaved.
  slot.paste = PasteRecord{text, std::move(text), image_too_of(content)};
  // Slot::create ran before slot.paste was set and may have planned a target from the empty path,
  // so the target starts over. With the record in place, plan_output leaves it alone.
  slot.target = OutputTarget{};
  slot.target.folder = paste_folder;
  slot.name_after_paste();
  slot.options = start.options;
  slot.hold_large_data();
  slot.bump();
  return register_job(std::move(slot));
}

// Checks the job under the lock, reads and loads without it, and hands the result to apply_paste.
// If reading or loading fails, the job keeps its old content.
Expected<PasteResult, EngineError> JobManager::paste_into(JobId job, bool replace_edits, const PasteReader& read) {
  {
    const std::lock_guard lock(shared_->mutex);
    const slot::Slot* slot = find(job);
    if (slot == nullptr) return unexpected(EngineError::of_no_job());
    const std::string* text = paste::current_text(*slot);
    if (text == nullptr) return unexpected(EngineError::of_not_pasted());
    // Text that still equals the paste holds no edits to lose and is replaced without asking.
    const bool may_replace = replace_edits || *text == slot->paste->pasted_text;
    // Comes before the question, so that nobody is asked to confirm a paste the job can't take
    // now.
    if (slot->busy()) return unexpected(EngineError::of_busy());
    // The clipboard is not read: the person is asked first.
    if (!may_replace) return PasteResult{PasteResult::ConfirmReplace{}};
  }
  SELVO_TRY(const clipboard::PastedContent content, read());
  SELVO_TRY(render::prepare::Loaded loaded, load_pasted(content));
  SELVO_TRY(JobInfo info, apply_paste(job, std::make_shared<const render::prepare::Loaded>(std::move(loaded)),
                                      image_too_of(content)));
  return PasteResult{PasteResult::Replaced{std::move(info)}};
}

Expected<JobInfo, EngineError> JobManager::apply_paste(JobId job, SharedLoaded source, bool image_too) {
  return edit(job, [&](slot::Slot& slot) -> Expected<bool, EngineError> {
    // Tested again, because the lock was released after paste_into looked at the job.
    if (!slot.paste) return unexpected(EngineError::of_not_pasted());
    // Both texts are copied before the source moves into the slot below. The new paste becomes the
    // mark for edited and for unsaved.
    slot.paste = PasteRecord{source->text, source->text, image_too};
    slot.set_pasted(std::move(source));
    return slot.bump().must;
  });
}

Expected<std::string, EngineError> JobManager::paste_text(JobId job) {
  const std::lock_guard lock(shared_->mutex);
  const slot::Slot* slot = find(job);
  if (slot == nullptr) return unexpected(EngineError::of_no_job());
  const std::string* text = paste::current_text(*slot);
  if (text == nullptr) return unexpected(EngineError::of_not_pasted());
  // The copy is made before the lock is released; the pointer would not be valid after it.
  return *text;
}

// Replaces the text of a paste job in two visits to the slot, with the normalising between them.
// The result carries the revision that holds the text, also when nothing changed.
Expected<TextUpdate, EngineError> JobManager::update_text(JobId job, std::string_view text) {
  // Measured on the bytes as they arrive, before normalising; a text of exactly the limit is
  // accepted.
  if (text.size() > clipboard::kMaxTextBytes) return unexpected(EngineError::of_paste_too_large(clipboard::kMaxTextBytes));
  core::SourceKind kind = core::SourceKind::Text;
  render::prepare::PasteTime at;
  {
    const std::lock_guard lock(shared_->mutex);
    const slot::Slot* slot = find(job);
    if (slot == nullptr) return unexpected(EngineError::of_no_job());
    const render::prepare::Loaded* pasted = editable(*slot);
    if (pasted == nullptr) return unexpected(EngineError::of_not_pasted());
    // Kind and paste time are copied out, because the pointer can't be used once the lock is gone.
    kind = pasted->kind;
    at = std::get<render::prepare::PastedOrigin>(pasted->origin).at;
  }

  // Whether the text reads as Markdown was decided at the paste; an edit
  // keeps it.
  text::Normalized clean = text::normalize(core::utf8::to_valid(text));
  // A new object, as the slot's loaded content is shared and const: whoever still holds the old
  // one keeps it unchanged.
  auto edited = std::make_shared<render::prepare::Loaded>();
  edited->kind = kind;
  // The heading is read before the text moves away below. It follows the edit, while the time
  // stays that of the paste.
  edited->origin = render::prepare::PastedOrigin{emit::markdown::first_heading(clean.text), at};
  edited->removed = clean.removed;
  edited->text = std::move(clean.text);

  Rev rev = 0;
  SELVO_TRY(const OutputSource source, change(job, [&](slot::Slot& slot) -> Expected<bool, EngineError> {
    // Looked up again: the job's content may have been replaced while the text was normalised.
    const render::prepare::Loaded* pasted = editable(slot);
    if (pasted == nullptr) return unexpected(EngineError::of_not_pasted());
    // Compared after normalising, so an edit that normalising undoes makes no new revision. It
    // comes before the busy test, so unchanged text is accepted from a busy job too.
    if (pasted->text == edited->text) {
      rev = slot.rev;
      return false;
    }
    if (slot.busy()) return unexpected(EngineError::of_busy());
    // The edited text is given away here, so the comparison has to come first.
    slot.set_pasted(std::move(edited));
    const slot::Bumped bumped = slot.bump();
    rev = bumped.rev;
    return bumped.must;
  }));
  return TextUpdate{rev, source.view()};
}

bool JobManager::has_unsaved_edits(JobId job) const {
  // The answer stays false unless the function below runs and finds a difference.
  bool unsaved = false;
  with_slot(job, [&](const slot::Slot& slot) {
    const std::string* text = paste::current_text(slot);
    unsaved = text != nullptr && *text != slot.paste->saved_text;
  });
  return unsaved;
}

bool JobManager::is_paste(JobId job) const {
  bool paste = false;
  with_slot(job, [&](const slot::Slot& slot) { paste = slot.paste.has_value(); });
  return paste;
}

// Gives nothing before the first save, for jobs that are no paste, and for a saved path without a
// parent folder, such as a bare file name.
std::optional<std::filesystem::path> JobManager::paste_folder_saved(JobId job) const {
  std::optional<std::filesystem::path> folder;
  with_slot(job, [&](const slot::Slot& slot) {
    if (!slot.paste || !slot.last_saved) return;
    std::filesystem::path parent = slot.last_saved->parent_path();
    if (!parent.empty()) folder = std::move(parent);
  });
  return folder;
}

}  // namespace pilvar::engine
