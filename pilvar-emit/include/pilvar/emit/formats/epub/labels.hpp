#pragma once
// The labels of a book written as one document: one per chapter, and one
// per element id that links or the table of contents can point at. Every
// label is unique in the document and valid as written.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/emit/svo/label.hpp"

namespace pilvar::emit::formats::epub::labels {

// The longest piece of an id that goes into a label.
inline constexpr std::size_t kMaxIdChars = 120;

// The first 120 characters of `text`, each ASCII letter, digit and "-" kept
// and every other character written as "_".
std::string sanitize(std::string_view text);

class Labels final {
 public:
  // `document` is 0 for a document of its own and n for part n of a merged
  // one; `ids` holds each chapter's element ids (trimmed, never empty) in
  // document order. The first element with an id keeps its label.
  static Labels make(std::uint32_t document, const std::vector<std::vector<std::string>>& ids);

  // "epub-3" for the fourth chapter of a document of its own.
  svo::Label chapter(std::size_t index) const;
  // The label of exactly `id` in the chapter; nothing for an unknown id or
  // chapter.
  std::optional<svo::Label> id(std::size_t chapter, std::string_view id) const;

  const std::string& prefix() const { return prefix_; }

 private:
  std::string prefix_;
  std::vector<std::map<std::string, svo::Label, std::less<>>> chapters_;
};

}  // namespace pilvar::emit::formats::epub::labels
