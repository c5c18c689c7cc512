#include "pilvar/emit/formats/format_error.hpp"

#include <array>
#include <utility>

namespace pilvar::emit::formats {
namespace {

enum Carries : std::uint8_t {
  Nothing = 0,
  Max = 1,
  Size = 2,
  Version = 4,
  Detail = 8,
};

struct KindRow {
  std::string_view code;
  std::uint8_t carries;
};

// One row per kind, in the order of `FormatError::Kind`.
constexpr std::array<KindRow, FormatError::kKindCount> kKinds = {{
    {"zip.too_many_entries", Max},
    {"zip.too_large", Max},
    {"zip.entry_too_large", Max | Detail},
    {"zip.ratio", Detail},
    {"zip.bad_path", Detail},
    {"zip.encrypted", Detail},
    {"zip.damaged", Detail},
    {"zip.missing", Detail},
    {"data.too_deep", Max},
    {"embed.too_large", Max},
    {"embed.bad_base64", Nothing},
    {"embed.not_an_image", Nothing},
    {"notebook.too_large", Size | Max},
    {"notebook.old_format", Version},
    {"notebook.too_complex", Max},
    {"notebook.damaged", Detail},
    {"ebook.drm", Nothing},
    {"ebook.damaged", Detail},
}};

const KindRow& row(FormatError::Kind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

bool carries(FormatError::Kind kind, Carries what) { return (row(kind).carries & what) != 0; }

}  // namespace

FormatError FormatError::zip_too_many_entries(std::uint64_t max) {
  FormatError e(Kind::ZipTooManyEntries);
  e.max_ = max;
  return e;
}

FormatError FormatError::zip_too_large(std::uint64_t max) {
  FormatError e(Kind::ZipTooLarge);
  e.max_ = max;
  return e;
}

FormatError FormatError::zip_entry_too_large(std::uint64_t max, std::string part) {
  FormatError e(Kind::ZipEntryTooLarge);
  e.max_ = max;
  e.detail_ = std::move(part);
  return e;
}

FormatError FormatError::zip_ratio(std::string part) {
  FormatError e(Kind::ZipRatio);
  e.detail_ = std::move(part);
  return e;
}

FormatError FormatError::zip_bad_path(std::string part) {
  FormatError e(Kind::ZipBadPath);
  e.detail_ = std::move(part);
  return e;
}

FormatError FormatError::zip_encrypted(std::string part) {
  FormatError e(Kind::ZipEncrypted);
  e.detail_ = std::move(part);
  return e;
}

FormatError FormatError::zip_damaged(std::string message) {
  FormatError e(Kind::ZipDamaged);
  e.detail_ = std::move(message);
  return e;
}

FormatError FormatError::zip_missing(std::string part) {
  FormatError e(Kind::ZipMissing);
  e.detail_ = std::move(part);
  return e;
}

FormatError FormatError::data_too_deep(std::uint64_t max) {
  FormatError e(Kind::DataTooDeep);
  e.max_ = max;
  return e;
}

FormatError FormatError::embed_too_large(std::uint64_t max) {
  FormatError e(Kind::EmbedTooLarge);
  e.max_ = max;
  return e;
}

FormatError FormatError::embed_bad_base64() { return FormatError(Kind::EmbedBadBase64); }

FormatError FormatError::embed_not_an_image() { return FormatError(Kind::EmbedNotAnImage); }

FormatError FormatError::notebook_too_large(std::uint64_t size, std::uint64_t max) {
  FormatError e(Kind::NotebookTooLarge);
  e.size_ = size;
  e.max_ = max;
  return e;
}

FormatError FormatError::notebook_old_format(std::uint64_t version) {
  FormatError e(Kind::NotebookOldFormat);
  e.version_ = version;
  return e;
}

FormatError FormatError::notebook_too_complex(std::uint64_t max) {
  FormatError e(Kind::NotebookTooComplex);
  e.max_ = max;
  return e;
}

FormatError FormatError::notebook_damaged(std::string detail) {
  FormatError e(Kind::NotebookDamaged);
  e.detail_ = std::move(detail);
  return e;
}

FormatError FormatError::ebook_drm() { return FormatError(Kind::EbookDrm); }

FormatError FormatError::ebook_damaged(std::string detail) {
  FormatError e(Kind::EbookDamaged);
  e.detail_ = std::move(detail);
  return e;
}

std::string_view FormatError::code() const { return row(kind_).code; }

std::string FormatError::catalogue_key() const {
  std::string key = "error.";
  key += code();
  return key;
}

std::optional<std::uint64_t> FormatError::max() const {
  if (!carries(kind_, Max)) return std::nullopt;
  return max_;
}

std::optional<std::uint64_t> FormatError::size() const {
  if (!carries(kind_, Size)) return std::nullopt;
  return size_;
}

std::optional<std::uint64_t> FormatError::version() const {
  if (!carries(kind_, Version)) return std::nullopt;
  return version_;
}

std::optional<std::string_view> FormatError::detail() const {
  if (!carries(kind_, Detail)) return std::nullopt;
  return std::string_view(detail_);
}

std::string FormatError::fmt() const {
  std::string text(code());
  if (carries(kind_, Detail) && !detail_.empty()) {
    text += ": ";
    text += detail_;
  }
  return text;
}

}  // namespace pilvar::emit::formats
