#pragma once
// The refusal of a reader of structured input (archives, data files,
// embedded images, notebooks, ebooks). Each kind has a stable code; the
// user's message is the catalogue entry "error." + code, filled with the
// numbers and detail the error carries, and `fmt` is its English line for
// the log.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pilvar::emit::formats {

class FormatError final {
 public:
  // The order is published: a kind's number is its position here.
  enum class Kind : std::uint8_t {
    ZipTooManyEntries,
    ZipTooLarge,
    ZipEntryTooLarge,
    ZipRatio,
    ZipBadPath,
    ZipEncrypted,
    ZipDamaged,
    ZipMissing,
    DataTooDeep,
    EmbedTooLarge,
    EmbedBadBase64,
    EmbedNotAnImage,
    NotebookTooLarge,
    NotebookOldFormat,
    NotebookTooComplex,
    NotebookDamaged,
    EbookDrm,
    EbookDamaged,
  };
  static constexpr std::size_t kKindCount = 18;

  // `max` is the most parts an archive may hold.
  static FormatError zip_too_many_entries(std::uint64_t max);
  // `max` is the most bytes an archive may unpack to.
  static FormatError zip_too_large(std::uint64_t max);
  // `max` is the most bytes one part may unpack to; `part` is its name.
  static FormatError zip_entry_too_large(std::uint64_t max, std::string part);
  static FormatError zip_ratio(std::string part);
  static FormatError zip_bad_path(std::string part);
  static FormatError zip_encrypted(std::string part);
  // `message` is the archive reader's own.
  static FormatError zip_damaged(std::string message);
  static FormatError zip_missing(std::string part);
  // `max` is the deepest nesting, in levels.
  static FormatError data_too_deep(std::uint64_t max);
  // `max` is the largest embedded image, in bytes.
  static FormatError embed_too_large(std::uint64_t max);
  static FormatError embed_bad_base64();
  static FormatError embed_not_an_image();
  // `size` is the file's length and `max` the largest notebook read, in bytes.
  static FormatError notebook_too_large(std::uint64_t size, std::uint64_t max);
  static FormatError notebook_old_format(std::uint64_t version);
  // `max` is the most values a notebook may hold.
  static FormatError notebook_too_complex(std::uint64_t max);
  static FormatError notebook_damaged(std::string detail);
  static FormatError ebook_drm();
  static FormatError ebook_damaged(std::string detail);

  Kind kind() const { return kind_; }

  // Lower case with one dot, such as "zip.bad_path".
  std::string_view code() const;
  // "error." followed by the code.
  std::string catalogue_key() const;

  // The values of the catalogue message's {max}, {size}, {version} and
  // {detail}; absent for a kind that does not carry them.
  std::optional<std::uint64_t> max() const;
  std::optional<std::uint64_t> size() const;
  std::optional<std::uint64_t> version() const;
  std::optional<std::string_view> detail() const;

  // The code, then ": " and the detail when the kind carries one and it is
  // not empty. Numbers never appear here.
  std::string fmt() const;

  friend bool operator==(const FormatError&, const FormatError&) = default;

 private:
  explicit FormatError(Kind kind) : kind_(kind) {}

  Kind kind_;
  std::uint64_t max_ = 0;
  std::uint64_t size_ = 0;
  std::uint64_t version_ = 0;
  std::string detail_;
};

}  // namespace pilvar::emit::formats
