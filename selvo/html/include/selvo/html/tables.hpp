#pragma once
// The HTML target's vocabulary as static data: the element table, the
// attribute table with each attribute's value type, the keywords those
// types name, and what realization asks of a tag (its default display and
// whether its inline content is grouped into paragraphs). The tables are
// written by tools/gen_tables.py from the data beside it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "selvo/library/html/html_values.hpp"

namespace selvo::html {

using library::html::HtmlAttr;
using library::html::HtmlTag;

// Which values an attribute takes and how it writes them: a tag from 0 to
// 24 with the payload of its kind.
struct AttrValueType {
  enum Tag : std::uint8_t {
    kFlag = 0,
    // 1 to 21: the native kinds, in the order of NativeKind.
    kKeywords = 22,
    kAnyOf = 23,
    kSeparated = 24,
  };
  std::uint8_t tag = kFlag;
  // Keywords: the range [start, end) of the keyword table.
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  // AnyOf: the members, tried in order.
  const AttrValueType* members = nullptr;
  std::size_t count = 0;
  // Separated: the item type, the separator and whether one item may stand
  // for a one-item array.
  const AttrValueType* item = nullptr;
  char32_t separator = 0;
  std::uint8_t shorthand = 0;
};

// The native kinds of attribute values (AttrValueType tags 1 to 21).
enum class NativeKind : std::uint8_t {
  NoneValue = 1,
  NoneEmpty,
  NoneUndefined,
  AutoValue,
  TrueFalseBool,
  YesNoBool,
  OnOffBool,
  HorizontalDir,
  Str,
  Char,
  Int,
  NonNegativeInt,
  PositiveInt,
  Float,
  PositiveFloat,
  Datetime,
  Duration,
  Color,
  IconSize,
  ImageCandidate,
  SourceSize,
};

struct Keyword {
  std::string_view text;
  std::string_view docs;
};

struct AttrInfo {
  AttrValueType type;
  std::string_view name;
  std::string_view docs;
};

// What an element's body is: content, nothing (void elements) or plain text.
enum class ElemBody : std::uint8_t { Content, Void, Text };

struct ElemInfo {
  std::string_view name;
  std::string_view docs;
  // Indices into the attribute table, sorted by the records' names.
  std::span<const std::uint8_t> attributes;
  ElemBody body = ElemBody::Content;

  // The record that applies to `name` on this element: its own first, then
  // a global one; null for any other name.
  const AttrInfo* get_attr(std::string_view name) const;
};

// The records of the attribute table that are global attributes.
inline constexpr std::size_t kGlobalAttrCount = 76;

std::span<const ElemInfo> elements();
std::span<const AttrInfo> attributes();
std::span<const Keyword> attr_keywords();

// The element record named `name`, or null.
const ElemInfo* element_info(std::string_view name);
// The interned tag and attribute of table records.
HtmlTag tag_of(const ElemInfo& elem);
HtmlAttr attr_of(const AttrInfo& attr);

// CSS display types.
enum class Display : std::uint8_t {
  None,
  Block,
  Inline,
  InlineBlock,
  ListItem,
  Table,
  InlineTable,
  TableCaption,
  TableColumnGroup,
  TableColumn,
  TableHeaderGroup,
  TableRowGroup,
  TableFooterGroup,
  TableRow,
  TableCell,
  Ruby,
  RubyText,
  RubyBase,
  Contents,
  Math,
  FlowRoot,
  Flex,
  Grid,
};

// The tag's display by default; none for a tag outside the fixed mapping.
std::optional<Display> default_display(HtmlTag tag);

// Whether realization groups the element's inline content into paragraphs.
bool should_group_into_pars(HtmlTag tag);

}  // namespace selvo::html
