/*
 * Finds the text of a named reference by binary search in a constant table, whose order is checked
 * at compile time and which callers share through one static object.
 */
#include "pilvar/emit/formats/html/named_references.hpp"

#include <algorithm>
#include <iterator>

namespace pilvar::emit::formats::html {
namespace {

constexpr NamedReference kTable[] = {
#include "formats/html/named_references.inc"
};

// Lookups are binary searches: the rows must be strictly increasing, which
// also rules out a name given twice.
static_assert(std::adjacent_find(std::begin(kTable), std::end(kTable),
                                 [](const NamedReference& a, const NamedReference& b) {
                                   return !(a.name < b.name);
                                 }) == std::end(kTable));

}  // namespace

std::optional<std::string_view> NamedReferences::find(std::string_view name) const {
  const auto it = std::lower_bound(
      entries_.begin(), entries_.end(), name,
      [](const NamedReference& entry, std::string_view key) { return entry.name < key; });
  // lower_bound gives the first row not less than the name, which may be a different name or the
  // end, so equality is tested too. Case matters in the comparison.
  if (it == entries_.end() || it->name != name) return std::nullopt;
  return it->text;
}

const NamedReferences& named_references() {
  static const NamedReferences kReferences{std::span<const NamedReference>(kTable)};
  return kReferences;
}

}  // namespace pilvar::emit::formats::html
