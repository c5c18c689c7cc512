/*
 * Finds element and attribute descriptions by name and links them to interned identifiers. Name
 * lookups are binary searches, so the table ranges they search must stay sorted by name. Lookups
 * by HtmlTag go through one shared set of interned names, built on first use, whose tag and
 * attribute lists run parallel to the static tables: a row's position in a table is also its index
 * in the matching list.
 */
#include "selvo/html/tables.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "tables_data.hpp"

namespace selvo::html {

namespace {

// Interned once: lookups compare identifiers, never texts.
struct Interned {
  std::vector<HtmlTag> tags;
  std::vector<HtmlAttr> attrs;
  std::unordered_map<utils::PicoStr, data::DisplayRow> display;
};

const Interned& interned() {
  static const Interned kInterned = [] {
    Interned built;
    built.tags.reserve(std::size(data::kElems));
    for (const ElemInfo& elem : data::kElems) built.tags.push_back(HtmlTag::known(elem.name));
    built.attrs.reserve(std::size(data::kAttrs));
    for (const AttrInfo& attr : data::kAttrs) built.attrs.push_back(HtmlAttr::known(attr.name));
    for (const data::DisplayRow& row : data::kDisplayRows) {
      // emplace keeps the first row if a tag appears twice.
      built.display.emplace(HtmlTag::known(row.tag).id(), row);
    }
    return built;
  }();
  return kInterned;
}

// The indices must be ordered by the names they refer to, not by their own values. One byte is
// enough for an index because kAttrs has 224 entries.
const AttrInfo* search(std::span<const std::uint8_t> indices, std::string_view name) {
  const auto at = std::lower_bound(indices.begin(), indices.end(), name,
                                   [](std::uint8_t index, std::string_view n) {
                                     return data::kAttrs[index].name < n;
                                   });
  if (at != indices.end() && data::kAttrs[*at].name == name) return &data::kAttrs[*at];
  return nullptr;
}

}  // namespace

std::span<const ElemInfo> elements() { return data::kElems; }
std::span<const AttrInfo> attributes() { return data::kAttrs; }
std::span<const Keyword> attr_keywords() { return data::kKeywords; }

// The element's own attributes come first, so they win over a global attribute of the same name.
// Returns null when neither list has the name.
const AttrInfo* ElemInfo::get_attr(std::string_view name) const {
  if (const AttrInfo* own = search(attributes, name)) return own;
  // Global attributes fill the first kGlobalAttrCount places of kAttrs, and that prefix must be
  // sorted by itself.
  const std::span<const AttrInfo> globals(data::kAttrs, kGlobalAttrCount);
  const auto at = std::lower_bound(globals.begin(), globals.end(), name,
                                   [](const AttrInfo& a, std::string_view n) { return a.name < n; });
  return at != globals.end() && at->name == name ? &*at : nullptr;
}

const ElemInfo* element_info(std::string_view name) {
  const std::span<const ElemInfo> all = elements();
  const auto at = std::lower_bound(all.begin(), all.end(), name,
                                   [](const ElemInfo& e, std::string_view n) { return e.name < n; });
  return at != all.end() && at->name == name ? &*at : nullptr;
}

// The index comes from the address, so elem must be a reference into kElems; a copy of a row would
// give a meaningless offset.
HtmlTag tag_of(const ElemInfo& elem) {
  return interned().tags[static_cast<std::size_t>(&elem - data::kElems)];
}

HtmlAttr attr_of(const AttrInfo& attr) {
  return interned().attrs[static_cast<std::size_t>(&attr - data::kAttrs)];
}

std::optional<Display> default_display(HtmlTag tag) {
  const auto& display = interned().display;
  const auto at = display.find(tag.id());
  if (at == display.end()) return std::nullopt;
  return at->second.display;
}

// A tag without a display row is not grouped, and neither is one displayed as None, even if its
// row is marked grouped.
bool should_group_into_pars(HtmlTag tag) {
  const auto& display = interned().display;
  const auto at = display.find(tag.id());
  return at != display.end() && at->second.grouped && at->second.display != Display::None;
}

}  // namespace selvo::html
