#pragma once
// The refusal of a reader of structured input (archives, data files,
// embedded images, notebooks, ebooks). Each kind has a stable code; the
// user's message is the catalogue entry "error." + code, filled with the
// numbers and detail the error carries, and `fmt` is its English line for
// the log.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pilvar::emit::formats {

class FormatError final {
 public:
  // The kinds and their factories, declared in tools/format_errors.txt.
#include "pilvar/emit/formats/format_error_kinds.inc"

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
