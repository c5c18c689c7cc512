#pragma once
// A book packed as a ZIP archive, held whole in memory, handing out its
// files by name under guards against hostile archives: a cap on entries,
// caps on the unpacked size of one entry and of all reads together, a cap
// on the compression ratio, no names outside the archive, no encrypted
// entries.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pilvar/emit/formats/epub/source.hpp"
#include "pilvar/emit/formats/format_error.hpp"
#include "pilvar/emit/formats/format_note.hpp"
#include "pilvar/emit/formats/zipread/limits.hpp"
#include "pilvar/emit/virtual_files.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::emit::formats::zipread {

class ZipBook final : public epub::source::BookSource {
 public:
  // Opens the archive `bytes` holds. Fails with zip.too_many_entries,
  // zip.bad_path (a stored name outside the archive) or zip.damaged.
  static selvo::utils::Expected<ZipBook, FormatError> open(SharedBytes bytes,
                                                           const BookLimits& limits = BookLimits::standard());

  ZipBook(ZipBook&&) noexcept;
  ZipBook& operator=(ZipBook&&) noexcept;
  ZipBook(const ZipBook&) = delete;
  ZipBook& operator=(const ZipBook&) = delete;
  ~ZipBook() override;

  // The unpacked bytes of the entry `name` names, matched exactly after
  // normalizing, else ignoring case (which records a note).
  selvo::utils::Expected<epub::source::Bytes, FormatError> read(std::string_view name) override;

  // Normalized names of the usable entries, in central-directory order.
  std::vector<std::string> names() const override { return names_; }
  std::vector<FormatNote> notes() const override { return notes_; }
  // Answers from the folded names indexed on opening.
  bool has_name(std::string_view name) const override;

  // Per central-directory index, the entry's normalized name, or nothing
  // for an entry that was skipped (a folder, an empty name, a repeat).
  const std::vector<std::optional<std::string>>& by_index() const { return by_index_; }
  const BookLimits& limits() const { return limits_; }
  std::uint64_t total_read() const { return total_read_; }

 private:
  class Archive;

  ZipBook();

  std::vector<std::string> names_;
  std::vector<std::optional<std::string>> by_index_;
  std::vector<FormatNote> notes_;
  std::unique_ptr<Archive> archive_;
  // Archive bytes the reader has taken from the buffer so far, shared with
  // the cursor the reader reads through.
  std::shared_ptr<std::atomic<std::uint64_t>> consumed_;
  std::unordered_map<std::string, std::uint64_t> exact_;
  std::unordered_map<std::string, std::uint64_t> folded_;
  BookLimits limits_;
  std::uint64_t total_read_ = 0;
};

}  // namespace pilvar::emit::formats::zipread
