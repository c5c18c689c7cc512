#pragma once
// The plain text of a job's last batch save that the person copies: a line
// of counts, then a block per kind of outcome, one file a line.

#include <optional>
#include <string>

namespace pilvar::engine {

struct JobFile;

namespace slot {
class Slot;
}

namespace summary {

// The folders a folder job lists the file under, joined with "/"; none for
// a file without folders. `one_tree` is the slot's `one_tree()`.
std::optional<std::string> folder_label(const slot::Slot& slot, const JobFile& file, bool one_tree);

// The summary of the slot's last batch results, in the slot's language; a
// single line break when it has none.
std::string summary_text(const slot::Slot& slot);

}  // namespace summary
}  // namespace pilvar::engine
