/*
 * Turns a format error into its code, its catalogue key, the values that belong to its kind and a
 * short text. Each answer starts from the kind's row in kKinds, which holds the code and the flags
 * for the values that kind carries.
 */
#include "pilvar/emit/formats/format_error.hpp"

#include <array>
#include <utility>

namespace pilvar::emit::formats {
namespace {

// Each value has its own bit, so one row can combine them: Max and Size together are 3.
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

}  // namespace

#include "format_error_kinds.inc"

namespace {

// The kind is used as an unchecked index, so the rows must keep the order of the enum.
const KindRow& row(FormatError::Kind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

bool carries(FormatError::Kind kind, Carries what) { return (row(kind).carries & what) != 0; }

}  // namespace

std::string_view FormatError::code() const { return row(kind_).code; }

std::string FormatError::catalogue_key() const {
  std::string key = "error.";
  key += code();
  return key;
}

// nullopt means that the kind has no such value, which keeps it apart from a carried 0.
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
  // An empty detail leaves the code alone, without a dangling colon.
  if (carries(kind_, Detail) && !detail_.empty()) {
    text += ": ";
    text += detail_;
  }
  return text;
}

}  // namespace pilvar::emit::formats
