#pragma once
// A book already unpacked into a folder, served under the same path rules
// and limits as an archive. Symbolic links are never followed, neither
// while listing nor while reading.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pilvar/emit/formats/epub/source.hpp"
#include "pilvar/emit/formats/format_error.hpp"
#include "pilvar/emit/formats/format_note.hpp"
#include "pilvar/emit/formats/zipread/limits.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::emit::formats::epub::source {

class FolderSource final : public BookSource {
 public:
  // Lists the regular files under the folder at `path` (bytes, as the file
  // system names it), down to 32 folders deep. Fails with
  // zip.too_many_entries when the folders hold more than `max_entries`
  // entries of any kind, or zip.damaged when `path` cannot be listed.
  static selvo::utils::Expected<FolderSource, FormatError> open_with(std::string_view path,
                                                                     const zipread::BookLimits& limits);

  // The bytes of the file `name` names, matched exactly after normalizing,
  // else ignoring case (which records a note). Only `max_entry` and
  // `max_total` of the limits apply.
  selvo::utils::Expected<Bytes, FormatError> read(std::string_view name) override;

  // Relative names of the files served, sorted by bytes.
  std::vector<std::string> names() const override { return names_; }
  std::vector<FormatNote> notes() const override { return notes_; }
  // Answers from the folded names indexed on opening.
  bool has_name(std::string_view name) const override;

  // The folder's path as UTF-8, invalid sequences shown as U+FFFD.
  const std::string& root() const { return root_; }
  const zipread::BookLimits& limits() const { return limits_; }
  std::uint64_t total_read() const { return total_read_; }

 private:
  FolderSource() = default;

  std::string root_;
  // The path exactly as given: the display form above cannot reach a folder
  // whose name is not UTF-8.
  std::string root_path_;
  std::vector<std::string> names_;
  std::vector<FormatNote> notes_;
  std::unordered_map<std::string, std::size_t> folded_;
  zipread::BookLimits limits_;
  std::uint64_t total_read_ = 0;
};

}  // namespace pilvar::emit::formats::epub::source
