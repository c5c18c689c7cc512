// The model values that hold content or something else: supplements,
// footnote bodies, list markers and outline indents.

#include "selvo/library/model/footnote_body.hpp"
#include "selvo/library/model/list_marker.hpp"
#include "selvo/library/model/outline_indent.hpp"
#include "selvo/library/model/supplement.hpp"

#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/text/terms.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

// Converts values that can be content or something else between their script form and their typed
// form, and resolves them to content where they are shown. A cast picks the alternative that is
// held, `into_value` goes back, and `castable` must accept the same values as the cast beside it.
// Resolving returns held content directly, or calls the held function with a context that carries
// the current styles and turns its result into content. The hashes write the alternative's index
// first, so that equal payloads of different kinds stay apart.
DiagResult<Content> Supplement::resolve(Engine& engine, const StyleChain& styles,
                                        const Content& element) const {
  if (const Content* content = as_content()) return *content;
  const Context context{std::nullopt, &styles};
  SELVO_TRY(Value result, as_func()->call_with_content(engine, context, element));
  return display_content(result);
}

// Tells three cases apart: auto yields the localized `term` for the text language and region, an
// explicit none yields empty content, and a given supplement is resolved, with `element` passed on
// if it is a function. Only the last case can fail.
DiagResult<Content> synthesize_supplement(const Smart<std::optional<Supplement>>& given,
                                          std::string_view term, Engine& engine,
                                          const StyleChain& styles, const Content& element) {
  if (given.is_auto()) {
    return Content::pack(text::TextElem{Str(localized_str(get_text_lang(styles), get_text_region(styles), term))});
  }
  if (!*given.custom()) return Content::empty();
  return (*given.custom())->resolve(engine, styles, element);
}

// Exactly one of the two alternatives is held, so when there is no content the function pointer
// can be dereferenced.
Value Supplement::into_value() const {
  if (const Content* content = as_content()) return Value::from_content(*content);
  return Value::from_func(*as_func());
}

void hash_into(utils::StableHasher& hasher, const Supplement& supplement) {
  hasher.write_usize(supplement.value_.index());
  if (const Content* content = supplement.as_content()) {
    hash_into(hasher, *content);
  } else {
    hash_into(hasher, *supplement.as_func());
  }
}

namespace {

// The kinds treated as content by the casts below. None is among them, so it is accepted as
// content and not rejected as a missing value.
bool content_like(const Value& value) {
  return value.is_none() || value.is(Kind::Symbol) || value.is(Kind::Str) || value.is(Kind::Content);
}

}  // namespace

// Names just the two types, although `castable` also takes none, symbols and strings, which are
// converted to content.
CastInfo FromValue<Supplement>::info() { return CastInfo::of(Kind::Content) + CastInfo::of(Kind::Func); }

bool FromValue<Supplement>::castable(const Value& value) {
  return content_like(value) || FromValue<Func>::castable(value);
}

// Goes through content first and functions second; the error for anything else is built from
// `info()`.
utils::Expected<Supplement, HintedString> FromValue<Supplement>::cast(const Value& value) {
  if (content_like(value)) {
    SELVO_TRY(auto content, FromValue<Content>::cast(value));
    return Supplement(std::move(content));
  }
  if (FromValue<Func>::castable(value)) {
    SELVO_TRY(auto func, FromValue<Func>::cast(value));
    return Supplement(std::move(func));
  }
  return utils::unexpected(info().error(value));
}

Value FootnoteBody::into_value() const {
  if (const Content* content = as_content()) return Value::from_content(*content);
  return Value::from_label(*as_label());
}

CastInfo FromValue<FootnoteBody>::info() { return CastInfo::of(Kind::Content) + CastInfo::of(Kind::Label); }

bool FromValue<FootnoteBody>::castable(const Value& value) {
  return content_like(value) || value.is(Kind::Label);
}

utils::Expected<FootnoteBody, HintedString> FromValue<FootnoteBody>::cast(const Value& value) {
  // Labels are not content-like, so they need this branch of their own; without it they would end
  // in the error below.
  if (value.is(Kind::Label)) return FootnoteBody(value.as_label());
  if (!content_like(value)) return utils::unexpected(info().error(value));
  SELVO_TRY(auto content, FromValue<Content>::cast(value));
  return FootnoteBody(std::move(content));
}

// ---- List markers -----------------------------------------------------------------------

ListMarker ListMarker::of_contents(std::vector<Content> markers) {
  // An empty list would make `resolve` compute a remainder by zero, so it is stopped here. The
  // array cast reports an empty array to the user before it gets this far.
  if (markers.empty()) utils::fault("a list marker needs at least one entry");
  return ListMarker(std::move(markers));
}

// A list of markers repeats with depth: with three markers, depth 0 gives the first, depth 2 the
// third, and depth 4 the second again (4 % 3 = 1). A function receives the depth itself, without
// wrapping.
DiagResult<Content> ListMarker::resolve(Engine& engine, const StyleChain& styles,
                                        std::uint64_t depth) const {
  if (const auto* markers = std::get_if<std::vector<Content>>(&value_)) {
    return (*markers)[depth % markers->size()];
  }
  // The context points at the caller's style chain, so it must not outlive this call.
  const Context context{std::nullopt, &styles};
  SELVO_TRY(Value result, std::get<Func>(value_).call_with_int(engine, context, depth));
  return display_content(result);
}

Value ListMarker::into_value() const {
  if (const Func* func = std::get_if<Func>(&value_)) return Value::from_func(*func);
  const auto& markers = std::get<std::vector<Content>>(value_);
  // A single marker comes back as plain content, so an array of one entry does not return as an
  // array after being cast.
  if (markers.size() == 1) return Value::from_content(markers.front());
  Array items;
  items.reserve(markers.size());
  for (const Content& marker : markers) items.push_back(Value::from_content(marker));
  return Value::from_array(std::move(items));
}

std::string ListMarker::debug() const {
  if (const Func* func = std::get_if<Func>(&value_)) return "Func(" + library::debug(Value::from_func(*func)) + ")";
  std::string out = "Content([";
  for (const Content& marker : std::get<std::vector<Content>>(value_)) {
    // The opening text "Content([" is 9 characters long, so a greater size means that a marker has
    // already been written and a separator is due.
    if (out.size() > 9) out += ", ";
    out += library::debug(Value::from_content(marker));
  }
  return out + "])";
}

void hash_into(utils::StableHasher& hasher, const ListMarker& marker) {
  hasher.write_usize(marker.value_.index());
  if (const Func* func = std::get_if<Func>(&marker.value_)) {
    hash_into(hasher, *func);
    return;
  }
  const auto& markers = std::get<std::vector<Content>>(marker.value_);
  // The count goes in ahead of the entries, so that where the list ends is part of the hash when
  // more data is hashed after it.
  hasher.write_usize(markers.size());
  for (const Content& entry : markers) hash_into(hasher, entry);
}

CastInfo FromValue<ListMarker>::info() {
  return CastInfo::of(Kind::Content) + CastInfo::of(Kind::Array) + CastInfo::of(Kind::Func);
}

bool FromValue<ListMarker>::castable(const Value& value) {
  return content_like(value) || value.is(Kind::Array) || FromValue<Func>::castable(value);
}

// Content-like values become a list of one marker, arrays a list with one marker per item, and
// functions are kept to be called by depth.
utils::Expected<ListMarker, HintedString> FromValue<ListMarker>::cast(const Value& value) {
  if (content_like(value)) {
    SELVO_TRY(auto content, FromValue<Content>::cast(value));
    return ListMarker::of_contents({std::move(content)});
  }
  if (value.is(Kind::Array)) {
    const Array& items = value.as_array();
    // Returns an ordinary error to the user, where `of_contents` would raise a fault.
    if (items.empty()) return utils::unexpected(HintedString{"array must contain at least one marker", {}});
    std::vector<Content> markers;
    markers.reserve(items.size());
    // Items are displayed and not cast, so an item's kind cannot make the cast fail.
    for (const Value& item : items) markers.push_back(display_content(item));
    return ListMarker::of_contents(std::move(markers));
  }
  if (FromValue<Func>::castable(value)) {
    SELVO_TRY(auto func, FromValue<Func>::cast(value));
    return ListMarker(std::move(func));
  }
  return utils::unexpected(info().error(value));
}

// ---- Outline indents ----------------------------------------------------------------------

Value OutlineIndent::into_value() const {
  // Only a relative length or a function can be held, so a null first pointer means that the
  // second is set.
  if (const Rel* rel = as_rel()) return Value::from_rel(*rel);
  return Value::from_func(*as_func());
}

std::string OutlineIndent::debug() const {
  if (const Rel* rel = as_rel()) return "Rel(" + library::debug(*rel) + ")";
  return "Func(" + library::debug(Value::from_func(*as_func())) + ")";
}

void hash_into(utils::StableHasher& hasher, const OutlineIndent& indent) {
  hasher.write_usize(indent.value_.index());
  // The visitor picks the hash of whichever type is held; a new alternative needs a hash_into
  // overload of its own.
  std::visit([&](const auto& held) { hash_into(hasher, held); }, indent.value_);
}

CastInfo FromValue<OutlineIndent>::info() { return FromValue<Rel>::info() + FromValue<Func>::info(); }

bool FromValue<OutlineIndent>::castable(const Value& value) {
  return FromValue<Rel>::castable(value) || FromValue<Func>::castable(value);
}

// Relative lengths are tried before functions. Each test is made by the type's own `castable`, so
// whatever that accepts is accepted here too.
utils::Expected<OutlineIndent, HintedString> FromValue<OutlineIndent>::cast(const Value& value) {
  if (FromValue<Rel>::castable(value)) {
    SELVO_TRY(auto rel, FromValue<Rel>::cast(value));
    return OutlineIndent(rel);
  }
  if (FromValue<Func>::castable(value)) {
    SELVO_TRY(auto func, FromValue<Func>::cast(value));
    return OutlineIndent(std::move(func));
  }
  return utils::unexpected(info().error(value));
}

}  // namespace selvo::library
