#pragma once
// Which document of a job: one file's own document, or the merged document
// of all its files.

#include <compare>
#include <cstdint>

#include "pilvar/engine/ids.hpp"

namespace pilvar::engine {

// The merged document's number where a document travels as one number (in
// events, preview keys and job information); a file's document is its id.
inline constexpr std::uint32_t MERGED_DOC = 0;

class DocKey final {
 public:
  static constexpr DocKey file(ids::FileId id) { return DocKey(false, id); }
  static constexpr DocKey merged() { return DocKey(true, 0); }

  constexpr bool is_merged() const { return merged_; }
  // The file of a file's document; 0 for the merged document.
  constexpr ids::FileId file_id() const { return file_; }
  // The file's id, or `MERGED_DOC`.
  constexpr std::uint32_t number() const { return merged_ ? MERGED_DOC : file_; }

  // Every file's document before the merged one, files by ascending id.
  friend constexpr auto operator<=>(const DocKey&, const DocKey&) = default;

 private:
  constexpr DocKey(bool merged, ids::FileId file) : merged_(merged), file_(file) {}

  // Declared first so that the defaulted order puts the merged document last.
  bool merged_;
  ids::FileId file_;
};

}  // namespace pilvar::engine
