#pragma once
// A paste job: a job made from what the person copied elsewhere. Its one
// file holds the pasted content (a path that is empty); the record beside it
// remembers the text as pasted and as last saved, so that the page knows
// when a new paste or closing the window would lose edits.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace pilvar::engine {

namespace slot {
class Slot;
}

// Kept in the slot of a paste job; a job is a paste job exactly when it has one.
struct PasteRecord {
  // The normalised text of the last paste.
  std::string pasted_text;
  // The text the last saved PDF was made of (at a paste, the pasted text).
  std::string saved_text;
  // When the text was pasted, the clipboard held an image too.
  bool image_too = false;
};

// A paste job's state as the page sees it.
struct PasteInfo {
  // The text differs from what was pasted: a new paste asks first.
  bool edited = false;
  // The text differs from what was last saved: closing asks first.
  bool unsaved = false;
  // The paste is an image: there is no text to show or edit.
  bool image = false;
  // Text was pasted while the clipboard held an image too.
  bool image_too = false;

  // The state of a paste job whose first file loaded; none otherwise.
  static std::optional<PasteInfo> of(const slot::Slot& slot);

  nlohmann::ordered_json to_json() const;

  friend bool operator==(const PasteInfo&, const PasteInfo&) = default;
};

namespace paste {

// The text of a paste job's loaded first file (empty for an image); null for
// any other job. Read with the job table locked.
const std::string* current_text(const slot::Slot& slot);

// What saving a paste job calls with the table locked: the text a save
// starts from, copied when it begins (none for another job), and, once its
// file is written, that copy stored as the saved text.
std::optional<std::string> text_to_save(const slot::Slot& slot);
void mark_saved(slot::Slot& slot, std::string text);

}  // namespace paste
}  // namespace pilvar::engine
