/*
 * Tracks a slot's revision and decides when the document on screen needs rendering. Changes raise
 * `rev`, then catch_up compares it with the outcome stored for the document that shown_doc picks.
 * A true result tells the caller that a render has just become queued.
 */
#include "pilvar/engine/slot.hpp"

#include <algorithm>

namespace pilvar::engine::slot {

Rev Outcome::rev() const {
  if (const auto* ready = std::get_if<Ready>(&value)) return ready->output->rev();
  return std::get<Failed>(value).rev;
}

const std::shared_ptr<const RevOutput>* Outcome::ready() const {
  const auto* ready = std::get_if<Ready>(&value);
  return ready ? &ready->output : nullptr;
}

Bumped Slot::bump() {
  // Stops at kMaxRev instead of wrapping, since catch_up takes a smaller revision to mean an older
  // outcome.
  if (rev < kMaxRev) ++rev;
  // A finished batch's statuses stay on screen until the job changes.
  batch_results.clear();
  saved_as.reset();
  return {rev, catch_up()};
}

bool Slot::catch_up() {
  if (!held.empty()) return false;
  const std::optional<DocKey> shown = shown_doc();
  const Outcome* stored = shown ? outcome(*shown) : nullptr;
  // With `rev` at 5, a stored outcome of 4 calls for a render and one of 5 doesn't, even if it
  // failed. `queued` keeps repeated calls from asking twice.
  const bool must = !rendering && shown && !queued && (!stored || stored->rev() < rev);
  queued = queued || must;
  return must;
}

std::optional<DocKey> Slot::shown_doc() const {
  if (mode == JobMode::Merge) {
    const JobFile* only = nullptr;
    std::size_t loaded = 0;
    for (const JobFile& entry : files) {
      if (!entry.loaded()) continue;
      only = &entry;
      // Two loaded files settle it, PDFs included; a single loaded PDF gives no document.
      if (++loaded >= 2) return DocKey::merged();
    }
    if (loaded == 1 && !only->is_pdf()) return DocKey::merged();
    return std::nullopt;
  }
  if (!selected) return std::nullopt;
  const JobFile* entry = file(*selected);
  if (entry == nullptr || !entry->loaded() || entry->is_pdf()) return std::nullopt;
  return DocKey::file(entry->id);
}

bool Slot::relabel(core::Lang to) {
  if (lang == to) return false;
  lang = to;
  for (JobFile& entry : files) {
    const SharedLoaded* source = entry.loaded();
    if (source != nullptr && std::holds_alternative<render::prepare::PastedOrigin>((*source)->origin)) {
      entry.name = (*source)->display_name(lang);
    }
  }
  // The default names are worded in the language.
  if (paste) {
    name_after_paste();
  } else if (mode == JobMode::Merge) {
    plan_output();
  }
  // Raised here rather than through bump(), which would also clear batch_results and saved_as.
  if (rev < kMaxRev) ++rev;
  return catch_up();
}

void Slot::set_pasted(SharedLoaded source) {
  if (files.empty()) return;
  files.front().source = std::move(source);
  name_after_paste();
}

void Slot::name_after_paste() {
  // A typed name is kept; only a name derived from the paste is replaced.
  if (name_typed || files.empty()) return;
  const SharedLoaded* source = files.front().loaded();
  if (source == nullptr) return;
  target.name = (*source)->paste_title(lang).value_or("");
  target.name_input = target.name;
  target.blocked.reset();
}

const JobFile* Slot::file(ids::FileId id) const {
  const auto found = std::find_if(files.begin(), files.end(), [&](const JobFile& entry) { return entry.id == id; });
  return found == files.end() ? nullptr : &*found;
}

const Outcome* Slot::outcome(DocKey doc) const {
  const auto found = outcomes.find(doc);
  return found == outcomes.end() ? nullptr : &found->second;
}

}  // namespace pilvar::engine::slot
