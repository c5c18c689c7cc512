/*
 * Holds the table of named papers and converts papers, bindings, margins and bleeds to and from
 * script values. Margins and bleeds share one path: a dictionary goes through `read_dict`, which
 * resolves the shorthands into four optional sides and a flag for how the horizontal ones were
 * named, and `sides_value` turns these back into a single value or a dictionary. A side that was
 * not given stays unset throughout, which is what lets margins fold with outer ones.
 */
#include "selvo/library/layout/page_setup.hpp"

#include <fmt/format.h>

#include <array>
#include <string>
#include <utility>

#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/layout/alignment.hpp"
#include "selvo/library/layout/places_cast.hpp"

namespace selvo::library {

namespace {

// Width and height in millimetres, portrait unless the paper is wider than
// tall by its own standard.
constexpr Paper kPapers[] = {
    {"a0", 841, 1189},
    {"a1", 594, 841},
    {"a2", 420, 594},
    {"a3", 297, 420},
    {"a4", 210, 297},
    {"a5", 148, 210},
    {"a6", 105, 148},
    {"a7", 74, 105},
    {"a8", 52, 74},
    {"a9", 37, 52},
    {"a10", 26, 37},
    {"a11", 18, 26},
    {"iso-b1", 707, 1000},
    {"iso-b2", 500, 707},
    {"iso-b3", 353, 500},
    {"iso-b4", 250, 353},
    {"iso-b5", 176, 250},
    {"iso-b6", 125, 176},
    {"iso-b7", 88, 125},
    {"iso-b8", 62, 88},
    {"iso-c3", 324, 458},
    {"iso-c4", 229, 324},
    {"iso-c5", 162, 229},
    {"iso-c6", 114, 162},
    {"iso-c7", 81, 114},
    {"iso-c8", 57, 81},
    {"din-d3", 272, 385},
    {"din-d4", 192, 272},
    {"din-d5", 136, 192},
    {"din-d6", 96, 136},
    {"din-d7", 68, 96},
    {"din-d8", 48, 68},
    {"sis-g5", 169, 239},
    {"sis-e5", 115, 220},
    {"ansi-a", 216, 279},
    {"ansi-b", 279, 432},
    {"ansi-c", 432, 559},
    {"ansi-d", 559, 864},
    {"ansi-e", 864, 1118},
    {"arch-a", 229, 305},
    {"arch-b", 305, 457},
    {"arch-c", 457, 610},
    {"arch-d", 610, 914},
    {"arch-e1", 762, 1067},
    {"arch-e", 914, 1219},
    {"jis-b0", 1030, 1456},
    {"jis-b1", 728, 1030},
    {"jis-b2", 515, 728},
    {"jis-b3", 364, 515},
    {"jis-b4", 257, 364},
    {"jis-b5", 182, 257},
    {"jis-b6", 128, 182},
    {"jis-b7", 91, 128},
    {"jis-b8", 64, 91},
    {"jis-b9", 45, 64},
    {"jis-b10", 32, 45},
    {"jis-b11", 22, 32},
    {"sac-d0", 764, 1064},
    {"sac-d1", 532, 760},
    {"sac-d2", 380, 528},
    {"sac-d3", 264, 376},
    {"sac-d4", 188, 260},
    {"sac-d5", 130, 184},
    {"sac-d6", 92, 126},
    {"iso-id-1", 85.6, 53.98},
    {"iso-id-2", 74, 105},
    {"iso-id-3", 88, 125},
    {"asia-f4", 210, 330},
    {"jp-shiroku-ban-4", 264, 379},
    {"jp-shiroku-ban-5", 189, 262},
    {"jp-shiroku-ban-6", 127, 188},
    {"jp-kiku-4", 227, 306},
    {"jp-kiku-5", 151, 227},
    {"jp-business-card", 91, 55},
    {"cn-business-card", 90, 54},
    {"eu-business-card", 85, 55},
    {"fr-tellière", 340, 440},
    {"fr-couronne-écriture", 360, 460},
    {"fr-couronne-édition", 370, 470},
    {"fr-raisin", 500, 650},
    {"fr-carré", 450, 560},
    {"fr-jésus", 560, 760},
    {"uk-brief", 406.4, 342.9},
    {"uk-draft", 254, 406.4},
    {"uk-foolscap", 203.2, 330.2},
    {"uk-quarto", 203.2, 254},
    {"uk-crown", 508, 381},
    {"uk-book-a", 111, 178},
    {"uk-book-b", 129, 198},
    {"us-letter", 215.9, 279.4},
    {"us-legal", 215.9, 355.6},
    {"us-tabloid", 279.4, 431.8},
    {"us-executive", 184.15, 266.7},
    {"us-foolscap-folio", 215.9, 342.9},
    {"us-statement", 139.7, 215.9},
    {"us-ledger", 431.8, 279.4},
    {"us-oficio", 215.9, 340.36},
    {"us-gov-letter", 203.2, 266.7},
    {"us-gov-legal", 215.9, 330.2},
    {"us-business-card", 88.9, 50.8},
    {"us-digest", 139.7, 215.9},
    {"us-trade", 152.4, 228.6},
    {"newspaper-compact", 280, 430},
    {"newspaper-berliner", 315, 470},
    {"newspaper-broadsheet", 381, 578},
    {"presentation-16-9", 297, 167.0625},
    {"presentation-4-3", 280, 210},
};

// Asked before the cast to `Rel`, so that a wrong value gets an error listing every form the
// margin or bleed takes, not those of `Rel` alone.
bool is_rel_like(const Value& value) { return FromValue<Rel>::castable(value); }

// The keys of a margin or bleed dictionary in the order they are taken, and
// in the order the unexpected-key error lists them.
enum Key { kRest, kX, kY, kTop, kBottom, kOutside, kInside, kLeft, kRight };
// `read_dict` indexes the taken values by `Key`, so position and enumerator must agree: `kTop` is
// 3 and "top" stands at index 3. Reordering one without the other would swap sides silently.
constexpr std::array<std::string_view, 9> kTakeOrder = {
    "rest", "x", "y", "top", "bottom", "outside", "inside", "left", "right"};
// The same nine names as in `kTakeOrder`; a key added there has to be added here too, or the error
// would not offer it.
constexpr std::array<std::string_view, 9> kExpectedKeys = {
    "left", "top", "right", "bottom", "outside", "inside", "x", "y", "rest"};

// What a dictionary reads into. `sides.left` holds the inside and `sides.right` the outside when
// `two_sided` is true. The flag is false when left or right was named, and empty when no key
// settled it.
template <class T>
struct SidesAndFlag {
  Sides<std::optional<T>> sides;
  std::optional<bool> two_sided;
};

template <class T>
std::optional<T> first_of(const std::optional<T>& a, const std::optional<T>& b) {
  return a ? a : b;
}

// The dictionary rules that margins and bleeds share.
template <class T>
utils::Expected<SidesAndFlag<T>, HintedString> read_dict(Dict dict) {
  // Taking removes the keys from `dict`, which is this function's own by-value parameter, so that
  // whatever remains afterwards is an unknown key.
  SELVO_TRY(auto taken, places::take_all<T>(dict, kTakeOrder));
  auto& k = taken;
  // The specific key wins over the axis, and the axis over `rest`. With rest 10pt, x 20pt and left
  // 5pt, `x` is 20pt and `y` is 10pt, so left is 5pt, right 20pt, and top and bottom 10pt each.
  auto x = first_of(k[kX], k[kRest]);
  auto y = first_of(k[kY], k[kRest]);
  bool by_binding = k[kInside] || k[kOutside];
  bool by_side = k[kLeft] || k[kRight];
  // One key of each pair is enough to clash, so `inside` with `right` is refused as well. This
  // comes before the check for unknown keys, so its error wins when both apply.
  if (by_binding && by_side) {
    return utils::unexpected(
        unhinted("`inside` and `outside` are mutually exclusive with `left` and `right`"));
  }
  if (auto left = places::leftover(dict, kExpectedKeys)) return utils::unexpected(*left);
  SidesAndFlag<T> out;
  if (by_binding) out.two_sided = true;
  if (by_side) out.two_sided = false;
  out.sides.top = first_of(k[kTop], y);
  out.sides.bottom = first_of(k[kBottom], y);
  // At most one of inside and left is set by now, so the order of these two decides nothing; the
  // same goes for outside and right.
  out.sides.left = first_of(k[kInside], first_of(k[kLeft], x));
  out.sides.right = first_of(k[kOutside], first_of(k[kRight], x));
  return out;
}

// The dictionary of the set sides: top, bottom, then the two horizontal
// sides under the names the flag gives them.
template <class T, class IntoValue>
Value sides_dict(const Sides<std::optional<T>>& sides, std::optional<bool> two_sided,
                 IntoValue into) {
  // An empty flag counts as not two-sided, giving the names left and right.
  bool inside_outside = two_sided == true;
  Dict dict;
  auto put = [&](std::string_view key, const std::optional<T>& side) {
    // Unset sides are left out, so the dictionary tells a side that was not given from one set to
    // zero.
    if (side) dict.insert(Str(key), into(*side));
  };
  put("top", sides.top);
  put("bottom", sides.bottom);
  put(inside_outside ? "inside" : "left", sides.left);
  put(inside_outside ? "outside" : "right", sides.right);
  return Value::from_dict(std::move(dict));
}

// Four equal sides shrink to one value, as `margin: 1cm` would be written. Two-sided ones stay a
// dictionary, since a single value has no place for the inside and outside naming. The test of
// `left` guards the dereference when no side is set.
template <class T, class IntoValue>
Value sides_value(const Sides<std::optional<T>>& sides, std::optional<bool> two_sided,
                  IntoValue into) {
  if (two_sided != true && sides.left && sides.all_equal()) return into(*sides.left);
  return sides_dict(sides, two_sided, into);
}

Value margin_side_value(const MarginSide& side) {
  return side.is_auto() ? Value::auto_() : Value::from_rel(*side.rel);
}

}  // namespace

// ---- Papers ----

std::span<const Paper> all_papers() { return kPapers; }

// The match is exact, case included. The pointer leads into the static table, so it stays valid
// for the whole run; an unknown name gives null.
const Paper* find_paper(std::string_view name) {
  for (const Paper& paper : kPapers) {
    if (paper.name.size() == name.size() && paper.name == name) return &paper;
  }
  return nullptr;
}

CastInfo FromValue<Paper>::info() {
  // Built on the first call and kept, since joining an entry for every paper would otherwise be
  // repeated for each error message.
  static const CastInfo kInfo = [] {
    CastInfo info = CastInfo::empty_union();
    for (const Paper& paper : kPapers) {
      info = std::move(info) +
             CastInfo::value(Value::from_str(Str(paper.name)),
                             fmt::format("{} mm × {} mm", paper.width_mm, paper.height_mm));
    }
    return info;
  }();
  return kInfo;
}

bool FromValue<Paper>::castable(const Value& value) {
  return value.is(Kind::Str) && find_paper(value.as_str().view()) != nullptr;
}

utils::Expected<Paper, HintedString> FromValue<Paper>::cast(const Value& value) {
  if (value.is(Kind::Str)) {
    if (const Paper* paper = find_paper(value.as_str().view())) return *paper;
  }
  return utils::unexpected(info().error(value));
}

// ---- Binding ----

Value page::into_value(Binding binding) {
  return Alignment(binding == Binding::Left ? HAlignment::Left : HAlignment::Right).into_value();
}

CastInfo FromValue<page::Binding>::info() { return CastInfo::type(Alignment::type()); }

// Accepts any alignment, so `center` passes here and is turned down by `cast` with a message of
// its own.
bool FromValue<page::Binding>::castable(const Value& value) {
  return Alignment::from_value(value).has_value();
}

utils::Expected<page::Binding, HintedString> FromValue<page::Binding>::cast(const Value& value) {
  auto align = Alignment::from_value(value);
  if (!align) return utils::unexpected(info().error(value));
  // The whole alignment is compared, not its horizontal part, so `left + top` is no binding.
  if (*align == Alignment(HAlignment::Left)) return page::Binding::Left;
  if (*align == Alignment(HAlignment::Right)) return page::Binding::Right;
  return utils::unexpected(unhinted("must be `left` or `right`"));
}

// ---- Margins and bleeds ----

CastInfo FromValue<MarginSide>::info() {
  return FromValue<Rel>::info() + CastInfo::of(Kind::Auto);
}

bool FromValue<MarginSide>::castable(const Value& value) {
  return value.is(Kind::Auto) || is_rel_like(value);
}

utils::Expected<MarginSide, HintedString> FromValue<MarginSide>::cast(const Value& value) {
  if (value.is(Kind::Auto)) return MarginSide::automatic();
  if (!is_rel_like(value)) return utils::unexpected(info().error(value));
  SELVO_TRY(auto rel, FromValue<Rel>::cast(value));
  return MarginSide{std::move(rel)};
}

// `inner` is the closer setting. If it is automatic it replaces the outer margin outright, and if
// the outer one is automatic there are no sides to fill in from; in both cases it is returned as
// it came.
PageMargin PageMargin::fold(PageMargin inner, const PageMargin& outer) {
  if (inner.automatic || outer.automatic) return inner;
  // The qualifier is needed: inside this member, a plain `fold` would find `PageMargin::fold` and
  // hide the one for sides.
  inner.sides = library::fold(std::move(inner.sides), outer.sides);
  return inner;
}

CastInfo FromValue<PageMargin>::info() {
  return FromValue<Rel>::info() + CastInfo::of(Kind::Auto) + CastInfo::of(Kind::Dict);
}

bool FromValue<PageMargin>::castable(const Value& value) {
  return value.is(Kind::Auto) || value.is(Kind::Dict) || is_rel_like(value);
}

utils::Expected<PageMargin, HintedString> FromValue<PageMargin>::cast(const Value& value) {
  // `auto` for the whole margin is a state of its own, which `into_value` and `fold` test before
  // they look at any side.
  if (value.is(Kind::Auto)) return PageMargin::all_auto();
  PageMargin margin;
  // Cleared for both forms below, as `into_value` would otherwise report `auto` and ignore the
  // sides.
  margin.automatic = false;
  if (value.is(Kind::Dict)) {
    // Reading sides as `MarginSide` lets a single one be `auto`, as in a dictionary with left
    // `auto` and top 2cm.
    SELVO_TRY(auto read, read_dict<MarginSide>(value.as_dict()));
    margin.sides = std::move(read.sides);
    margin.two_sided = read.two_sided;
    return margin;
  }
  if (!is_rel_like(value)) return utils::unexpected(info().error(value));
  SELVO_TRY(auto rel, FromValue<Rel>::cast(value));
  // One length fills all four sides and leaves `two_sided` empty, since no horizontal side was
  // named.
  margin.sides = Sides<std::optional<MarginSide>>::splat(MarginSide{rel});
  return margin;
}

CastInfo FromValue<PageBleed>::info() { return FromValue<Rel>::info() + CastInfo::of(Kind::Dict); }

bool FromValue<PageBleed>::castable(const Value& value) {
  return value.is(Kind::Dict) || is_rel_like(value);
}

// Follows the margin cast, but with plain `Rel` sides: `auto` is refused both for the whole bleed
// and for a side in the dictionary.
utils::Expected<PageBleed, HintedString> FromValue<PageBleed>::cast(const Value& value) {
  PageBleed bleed;
  if (value.is(Kind::Dict)) {
    SELVO_TRY(auto read, read_dict<Rel>(value.as_dict()));
    bleed.sides = std::move(read.sides);
    bleed.two_sided = read.two_sided;
    return bleed;
  }
  if (!is_rel_like(value)) return utils::unexpected(info().error(value));
  SELVO_TRY(auto rel, FromValue<Rel>::cast(value));
  bleed.sides = Sides<std::optional<Rel>>::splat(rel);
  return bleed;
}

// Four sides that are each `auto` also come out as plain `auto`, through the shrinking in
// `sides_value`, unless the margin is two-sided.
Value into_value(const PageMargin& margin) {
  if (margin.automatic) return Value::auto_();
  return sides_value(margin.sides, margin.two_sided, margin_side_value);
}

Value into_value(const PageBleed& bleed) {
  return sides_value(bleed.sides, bleed.two_sided, [](const Rel& rel) { return Value::from_rel(rel); });
}

}  // namespace selvo::library
