#pragma once
// The named character references of HTML ("&amp;", "&eacute;", ...): the
// standard's table, limited to the references written with their closing
// ";". The legacy short forms without it ("&amp", "&copy") are not entries.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace pilvar::emit::formats::html {

struct NamedReference {
  std::string_view name;  // without "&" and ";"
  std::string_view text;  // the replacement, UTF-8 (one or two characters)
};

// A read-only map from reference name to replacement text. Names are looked
// up exactly, with case ("AMP" and "amp" are both entries, "Amp" is not).
class NamedReferences final {
 public:
  explicit NamedReferences(std::span<const NamedReference> sorted) : entries_(sorted) {}

  std::optional<std::string_view> find(std::string_view name) const;

  std::size_t size() const { return entries_.size(); }
  // In byte order of the names.
  std::span<const NamedReference> entries() const { return entries_; }

 private:
  std::span<const NamedReference> entries_;
};

// The one table of the program, shared by every reader of HTML text.
const NamedReferences& named_references();

}  // namespace pilvar::emit::formats::html
