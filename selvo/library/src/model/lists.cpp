// Bullet and numbered lists: the constructors, the item casts and the
// numbering of items.

#include "selvo/library/model/lists.hpp"

#include <limits>
#include <utility>

#include "selvo/library/elements/model/enum_elem.hpp"
#include "selvo/library/elements/model/enum_item.hpp"
#include "selvo/library/elements/model/list_elem.hpp"
#include "selvo/library/elements/model/list_item.hpp"
#include "selvo/library/elements/model/term_item.hpp"
#include "selvo/library/elements/model/terms_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/arg_instances.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/element_glue.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/model/given_fields.hpp"
#include "selvo/library/model/numbering.hpp"

namespace selvo::library {

// ---- Item casts -------------------------------------------------------------------

namespace {

// Content that is already an item of the kind, or a new item around it.
template <class Item>
Packed<Item> item_of(Content content, Item (*wrap)(Content)) {
  // An existing item is returned with the fields it has, so a number set on it is kept. Only other
  // content is handed to `wrap`.
  if (const Packed<Item>* item = content.to_packed<Item>()) return *item;
  return Packed<Item>(wrap(std::move(content)));
}

model::ListItem list_item_around(Content body) { return model::ListItem{std::move(body)}; }
// The empty first field is the item's number, left unset so that the list can count it.
model::EnumItem enum_item_around(Content body) { return model::EnumItem{{}, std::move(body)}; }

}  // namespace

CastInfo FromValue<Packed<model::ListItem>>::info() { return FromValue<Content>::info(); }

bool FromValue<Packed<model::ListItem>>::castable(const Value& value) {
  return detail::castable<Content>(value);
}

utils::Expected<Packed<model::ListItem>, HintedString> FromValue<Packed<model::ListItem>>::cast(
    const Value& value) {
  // No kind check is needed first: an item takes whatever casts to content, and that cast's own
  // error already fits.
  SELVO_TRY(auto content, FromValue<Content>::cast(value));
  return item_of<model::ListItem>(std::move(content), &list_item_around);
}

CastInfo FromValue<Packed<model::EnumItem>>::info() {
  return CastInfo::of(Kind::Array) + FromValue<Content>::info();
}

bool FromValue<Packed<model::EnumItem>>::castable(const Value& value) {
  return value.is(Kind::Array) || detail::castable<Content>(value);
}

utils::Expected<Packed<model::EnumItem>, HintedString> FromValue<Packed<model::EnumItem>>::cast(
    const Value& value) {
  if (value.is(Kind::Array)) {
    const Array& entries = value.as_array();
    // The pair is number, then body. The size is checked before the entries are read, so neither
    // index can run past the end.
    if (entries.size() != 2) return utils::unexpected(HintedString{"array must contain exactly two entries", {}});
    // The number may also be auto: `(3, [x])` fixes it at 3, while `(auto, [x])` leaves it to the
    // list.
    SELVO_TRY(auto number, FromValue<Smart<std::uint64_t>>::cast(entries[0]));
    SELVO_TRY(auto body, FromValue<Content>::cast(entries[1]));
    return Packed<model::EnumItem>(model::EnumItem{std::move(number), std::move(body)});
  }
  // Checked here so that the message comes from this `info`, which names arrays too; the content
  // cast would mention content alone.
  if (!detail::castable<Content>(value)) return utils::unexpected(info().error(value));
  SELVO_TRY(auto content, FromValue<Content>::cast(value));
  return item_of<model::EnumItem>(std::move(content), &enum_item_around);
}

CastInfo FromValue<Packed<model::TermItem>>::info() {
  return CastInfo::of(Kind::Array) + FromValue<Content>::info();
}

// Broader than `cast`: content of every sort passes here, yet `cast` refuses content that is not a
// term item.
bool FromValue<Packed<model::TermItem>>::castable(const Value& value) {
  return value.is(Kind::Array) || detail::castable<Content>(value);
}

utils::Expected<Packed<model::TermItem>, HintedString> FromValue<Packed<model::TermItem>>::cast(
    const Value& value) {
  if (value.is(Kind::Array)) {
    const Array& entries = value.as_array();
    if (entries.size() != 2) return utils::unexpected(HintedString{"array must contain exactly two entries", {}});
    SELVO_TRY(auto term, FromValue<Content>::cast(entries[0]));
    SELVO_TRY(auto description, FromValue<Content>::cast(entries[1]));
    return Packed<model::TermItem>(model::TermItem{std::move(term), std::move(description)});
  }
  if (!detail::castable<Content>(value)) return utils::unexpected(info().error(value));
  SELVO_TRY(auto content, FromValue<Content>::cast(value));
  // Unlike the other two lists, there is no wrapping: lone content cannot say which part is the
  // term and which the description.
  if (const auto* item = content.to_packed<model::TermItem>()) return *item;
  return utils::unexpected(HintedString{"expected term item or array", {}});
}

namespace model {

namespace {

// The styles applied to the parts of an item that `item` holds alone.
void style_item_parts(Content& item, Styles styles) {
  if (auto* list_item = item.to_packed_mut<ListItem>()) {
    Content& body = list_item->fields_mut().body;
    // The body is moved out, wrapped in the styles and put back in the same field, so the item
    // keeps its other fields.
    body = std::move(body).styled_with_map(std::move(styles));
  } else if (auto* enum_item = item.to_packed_mut<EnumItem>()) {
    Content& body = enum_item->fields_mut().body;
    body = std::move(body).styled_with_map(std::move(styles));
  } else if (auto* term_item = item.to_packed_mut<TermItem>()) {
    TermItem& fields = term_item->fields_mut();
    // Two parts need the same styles, so the first takes a copy and only the second may move them.
    fields.term = std::move(fields.term).styled_with_map(styles);
    fields.description = std::move(fields.description).styled_with_map(std::move(styles));
  } else {
    // Content of another kind is left as it is, and with nothing changed its box depth needs no
    // update.
    return;
  }
  // The styled parts nest deeper than those the item was made with.
  for (const ElementField& field : item.elem().vtable().fields) field.raise_box_depth(item);
}

}  // namespace

Packed<TermItem> term_item_styled(Packed<TermItem> item, const Styles& styles) {
  // Made the item's own first (to_packed_mut), so that content sharing it
  // keeps its look.
  style_item_parts(item, styles);
  // The parameter is the function's own handle, so the caller sees the styled item only through
  // this return value.
  return item;
}

Content list_item_styled(Content item, Styles styles) {
  // With no styles the item is returned untouched, which spares its parts an empty wrapper and the
  // item a possible copy.
  if (!styles.empty()) style_item_parts(item, std::move(styles));
  return item;
}

// ---- Constructors -----------------------------------------------------------------

void store_given(Content& element, const Styles& given) {
  // The chain holds nothing but the given styles, so a field is filled from what the call named
  // and never from the surrounding set rules.
  const StyleChain chain(given);
  const auto fields = element.vtable().fields;
  for (const StyleEntry& entry : given.entries()) {
    const Property* property = entry.property();
    // The property's id doubles as its index in the field table. Entries that are no property, or
    // whose id lies past the table, have no field to fill.
    if (property == nullptr || property->id >= fields.size()) continue;
    fields[property->id].materialize(element, chain);
  }
}

namespace {

template <class Item>
std::vector<Content> as_contents(std::vector<Packed<Item>> items) {
  // The items are moved one by one into the new vector; `items` is a by-value parameter, so
  // emptying it does not affect the caller.
  return std::vector<Content>(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

// Arrays given as items were never meant to be items: each one warns.
void warn_array_items(Engine& engine, const Args& args, std::string_view item, std::string_view instead) {
  for (const Arg& arg : args.items) {
    // Only positional arguments can be items, so a named argument holding an array gives no
    // warning.
    if (arg.name || !arg.value.v.is(Kind::Array)) continue;
    SourceDiagnostic warning = SourceDiagnostic::warning(
        arg.value.span,
        SharedString("implicit conversion from array to `" + std::string(item) + "` is deprecated"));
    warning.hint(SharedString("use `" + std::string(instead) + "` instead"));
    warning.hint(SharedString("this conversion was never documented and is being phased out"));
    engine.sink.warn(std::move(warning));
  }
}

}  // namespace

DiagResult<Content> ListElem::construct(Engine& engine, Args& args) {
  // The fields are read before the children, but can be stored only after the element is packed,
  // since `store_given` writes into existing content.
  SELVO_TRY(Styles given, kVtable.set(engine, args));
  SELVO_TRY(auto children, arg::all_packed_list_item(args));
  Content list = Content::pack(ListElem{.children = as_contents(std::move(children))});
  store_given(list, given);
  return list;
}

DiagResult<Content> EnumElem::construct(Engine& engine, Args& args) {
  SELVO_TRY(Styles given, kVtable.set(engine, args));
  // Must come before the children are taken: it looks for arrays still in `args`, and the next
  // step turns them into items.
  warn_array_items(engine, args, "enum.item", "enum.item(number)[body]");
  SELVO_TRY(auto children, arg::all_packed_enum_item(args));
  Content list = Content::pack(EnumElem{.children = as_contents(std::move(children))});
  store_given(list, given);
  return list;
}

DiagResult<Content> TermsElem::construct(Engine& engine, Args& args) {
  SELVO_TRY(Styles given, kVtable.set(engine, args));
  // Here too the arrays are looked for while `args` still holds them, ahead of the cast to term
  // items.
  warn_array_items(engine, args, "terms.item", "terms.item(term, description)");
  SELVO_TRY(auto children, arg::all_packed_term_item(args));
  Content list = Content::pack(TermsElem{.children = as_contents(std::move(children))});
  store_given(list, given);
  return list;
}

// ---- Numbering items --------------------------------------------------------------

std::vector<std::uint64_t> enum_numbers(std::span<const std::optional<std::uint64_t>> own,
                                        Smart<std::uint64_t> start, bool reversed) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // A given start wins in both directions. Without one, a reversed list of three items starts at 3
  // and gives 3, 2, 1, and a forward list starts at 1.
  std::uint64_t running = start.custom() ? *start.custom() : reversed ? own.size() : 1;
  std::vector<std::uint64_t> out;
  out.reserve(own.size());
  for (const std::optional<std::uint64_t>& given : own) {
    // An item's own number also resets the count for those after it: unset, 5, unset gives 1, 5,
    // 6, or in a reversed list 3, 5, 4.
    const std::uint64_t number = given.value_or(running);
    out.push_back(number);
    if (reversed) {
      // The count stops at zero instead of wrapping round to the largest number, so later items
      // repeat 0.
      running = number == 0 ? 0 : number - 1;
    } else {
      // The same at the upper end: past the largest value the number repeats.
      running = number == kMax ? kMax : number + 1;
    }
  }
  return out;
}

DiagResult<Content> enum_label(Engine& engine, const StyleChain& styles, const Numbering& numbering,
                               bool full, std::span<const std::uint64_t> parents,
                               std::uint64_t number, Span span) {
  const NumberingPattern* pattern = numbering.as_pattern();
  if (pattern != nullptr && !full) {
    // Only the item's own number is shown, and the count of parents selects the part of the
    // pattern: with two parents it is index 2. Passing the number alone through `apply` would lose
    // this depth.
    return display_content(Value::from_str(Str(pattern->apply_kth(engine, span, parents.size(), number))));
  }
  std::vector<std::uint64_t> numbers;
  // Outermost first, the item last: parents 1 and 2 with number 3 give 1, 2, 3. When `full` is
  // off, a numbering that is no pattern receives the item's number alone.
  if (full) numbers.assign(parents.begin(), parents.end());
  numbers.push_back(number);
  // The context points at `styles` without owning them, which is enough because it is used only
  // within this call.
  const Context context{std::nullopt, &styles};
  SELVO_TRY(Value shown, numbering.apply(engine, context, span, numbers));
  // A numbering may return a value of another kind than text, so the result is turned into content
  // here.
  return display_content(shown);
}

}  // namespace model
}  // namespace selvo::library
