#pragma once
// Bullet and numbered lists: their items cast from arguments, and how the
// items of a numbered list are numbered. (Realization applies local styles
// to gathered items, and layout carries the nesting depth and the enclosing
// numbers in the styles.)

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/smart.hpp"

namespace selvo::library {

struct Engine;
class NumberingPattern;
class Numbering;
class StyleChain;

class Styles;

namespace model {
struct ListItem;
struct EnumItem;
struct TermItem;
}  // namespace model

// A value as a bullet item: content that is an item stays that item, other
// content becomes the body of a new item.
template <>
struct FromValue<Packed<model::ListItem>> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<Packed<model::ListItem>, HintedString> cast(const Value& value);
};

// A value as a numbered item: an array of exactly two entries (the number,
// the body), or content as for bullet items.
template <>
struct FromValue<Packed<model::EnumItem>> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<Packed<model::EnumItem>, HintedString> cast(const Value& value);
};

// A value as a term item: an array of exactly two entries (the term, the
// description), or content that is a term item.
template <>
struct FromValue<Packed<model::TermItem>> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<Packed<model::TermItem>, HintedString> cast(const Value& value);
};

namespace model {

// The item with the styles applied to its term and its description; an
// item shared with other content is copied first.
Packed<TermItem> term_item_styled(Packed<TermItem> item, const Styles& styles);

// What grouping items into a list does to each item: a bullet or numbered
// item with the styles applied to its body, a term item as
// `term_item_styled`; an item shared with other content is copied first.
// Other content, and any item given no styles, is returned as it is.
Content list_item_styled(Content item, Styles styles);

// The numbers of a numbered list's items, given each item's own number
// (none for the running number): from `start`, or 1 (the item count when
// reversed) when auto; after each item one more, or one less when
// reversed, saturating at both ends.
std::vector<std::uint64_t> enum_numbers(std::span<const std::optional<std::uint64_t>> own,
                                        Smart<std::uint64_t> start, bool reversed);

// The number shown for an item: with `full`, the enclosing numbers and the
// item's; else a pattern writes the item's number with its symbol for the
// nesting level and a function receives it alone. A function's result is
// displayed; its error is returned.
DiagResult<Content> enum_label(Engine& engine, const StyleChain& styles, const Numbering& numbering,
                               bool full, std::span<const std::uint64_t> parents,
                               std::uint64_t number, Span span);

}  // namespace model
}  // namespace selvo::library
