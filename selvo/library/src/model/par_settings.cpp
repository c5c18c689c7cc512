// The paragraph settings that fold part by part: justification limits and
// the first-line indent.

#include "selvo/library/model/par_settings.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/foundations/element_glue.hpp"

namespace selvo::library {
namespace {

// Reads justification limits and first-line indents from values, writes them back as dictionaries
// and folds inner settings over outer ones. Casting takes the known keys out of a local dictionary
// one after another, checks what they hold, and then has `dict::finish` judge what is left, so
// that call must come last. Fields nobody gave stay empty optionals; folding and writing both rely
// on that to tell "not given" from a given zero or false. Plain string errors become hinted ones
// without hints.
HintedString message_error(const SharedString& message) { return HintedString{std::string(message.view()), {}}; }

// The bound checks, the absolute and the em part of a length each on its
// own; a spacing bound first needs a positive share of the normal space.
using Check = utils::Expected<void, std::string>;

// Both parts must pass, since their sum is unknown until the font size is: -2pt + 0.1em is refused
// although it may come out negative. Zero passes here and in `checked_max`, so a bound can forbid
// any change.
Check checked_min(const Length& length) {
  if (length.abs.to_raw() <= 0 && length.em.get() <= 0) return {};
  return utils::unexpected(std::string("length must be negative or zero"));
}

Check checked_max(const Length& length) {
  if (length.abs.to_raw() >= 0 && length.em.get() >= 0) return {};
  return utils::unexpected(std::string("length must be positive or zero"));
}

// The ratio is tested before the length, so 0% + 1pt reports the ratio. As a minimum, 100% -
// 0.02em passes while 100% + 1pt fails; as a maximum it is the other way round.
Check checked_min(const Rel& rel) {
  if (!(rel.rel.get() > 0)) return utils::unexpected(std::string("ratio must be positive"));
  return checked_min(rel.abs);
}

Check checked_max(const Rel& rel) {
  if (!(rel.rel.get() > 0)) return utils::unexpected(std::string("ratio must be positive"));
  return checked_max(rel.abs);
}

// The position in these arrays matters: index 0 and 1 are used below to pick a key, and the whole
// array is handed to `dict::finish` as the set of expected keys.
constexpr std::string_view kLimitsKeys[] = {"spacing", "tracking"};
constexpr std::string_view kBoundKeys[] = {"min", "max"};

// One entry of the limits ("spacing" or "tracking") taken out of `outer`:
// absent, or a dictionary of exactly "min" and "max".
template <class T>
utils::Expected<std::optional<Limits<T>>, HintedString> take_limits(Dict& outer, std::string_view field) {
  // Removing the entry, not just reading it, keeps it from being counted as left over when the
  // caller finishes `outer`.
  std::optional<Value> entry = outer.remove(field);
  if (!entry) return std::optional<Limits<T>>();
  if (!entry->is(Kind::Dict)) return utils::unexpected(FromValue<Dict>::info().error(*entry));
  Dict bounds = entry->as_dict();
  Limits<T> limits;
  // Ties a key to the field it fills and the check it must pass, so one loop serves both bounds.
  // The type of `check` selects the Length or Rel overload for T.
  struct Bound {
    std::string_view key;
    T Limits<T>::*member;
    Check (*check)(const T&);
  };
  const Bound kBounds[] = {{kBoundKeys[0], &Limits<T>::min, &checked_min},
                           {kBoundKeys[1], &Limits<T>::max, &checked_max}};
  // The minimum goes first, so when both bounds are wrong the error names `min`.
  for (const Bound& bound : kBounds) {
    auto taken = dict::take(bounds, bound.key);
    if (!taken) return utils::unexpected(message_error(taken.error()));
    // Only the first message of the inner failure is kept; its hints go.
    auto invalid = [&](std::string_view message) {
      // A ratio of 0% as the lower spacing bound gives: `min` value of `spacing` is invalid (ratio
      // must be positive).
      return utils::unexpected(HintedString{"`" + std::string(bound.key) + "` value of `" + std::string(field) +
                                                "` is invalid (" + std::string(message) + ")",
                                            {}});
    };
    auto value = FromValue<T>::cast(*taken);
    if (!value) return invalid(value.error().message);
    if (auto checked = bound.check(*value); !checked) return invalid(checked.error());
    limits.*bound.member = *value;
  }
  if (auto done = dict::finish(bounds, kBoundKeys); !done) return utils::unexpected(message_error(done.error()));
  return std::optional<Limits<T>>(limits);
}

// Writes the form `take_limits` reads, with both bounds present, since a pair with one bound
// missing would be refused on the way back.
template <class T>
Value limits_into_value(const Limits<T>& limits) {
  Dict dict;
  dict.insert(Str(kBoundKeys[0]), field_value(limits.min));
  dict.insert(Str(kBoundKeys[1]), field_value(limits.max));
  return Value::from_dict(std::move(dict));
}

constexpr std::string_view kIndentKeys[] = {"amount", "all"};

}  // namespace

// A pair of bounds is replaced as a whole, never bound by bound. With only tracking set inside and
// both set outside, the result has the inner tracking and the outer spacing.
JustificationLimits fold(const JustificationLimits& inner, const JustificationLimits& outer) {
  return {inner.spacing ? inner.spacing : outer.spacing, inner.tracking ? inner.tracking : outer.tracking};
}

CastInfo FromValue<JustificationLimits>::info() { return CastInfo::of(Kind::Dict); }

bool FromValue<JustificationLimits>::castable(const Value& value) { return value.is(Kind::Dict); }

utils::Expected<JustificationLimits, HintedString> FromValue<JustificationLimits>::cast(const Value& value) {
  if (!value.is(Kind::Dict)) return utils::unexpected(info().error(value));
  Dict dict = value.as_dict();
  JustificationLimits limits;
  auto spacing = take_limits<Rel>(dict, kLimitsKeys[0]);
  if (!spacing) return utils::unexpected(std::move(spacing).error());
  limits.spacing = *spacing;
  auto tracking = take_limits<Length>(dict, kLimitsKeys[1]);
  if (!tracking) return utils::unexpected(std::move(tracking).error());
  limits.tracking = *tracking;
  // Both entries may be absent, so an empty dictionary is valid and leaves everything to the outer
  // limits.
  if (auto done = dict::finish(dict, kLimitsKeys); !done) return utils::unexpected(message_error(done.error()));
  return limits;
}

// Unset entries are left out instead of written as none, which `take_limits` would reject because
// it is not a dictionary.
Value into_value(const JustificationLimits& limits) {
  Dict dict;
  if (limits.spacing) dict.insert(Str(kLimitsKeys[0]), limits_into_value(*limits.spacing));
  if (limits.tracking) dict.insert(Str(kLimitsKeys[1]), limits_into_value(*limits.tracking));
  return Value::from_dict(std::move(dict));
}

// Presence decides, not truth: an inner `all` of false overrides an outer true. An inner amount of
// 2em over an outer 1em with `all` true folds to 2em with `all` true.
FirstLineIndent fold(const FirstLineIndent& inner, const FirstLineIndent& outer) {
  return {inner.amount ? inner.amount : outer.amount, inner.all ? inner.all : outer.all};
}

CastInfo FromValue<FirstLineIndent>::info() { return CastInfo::of(Kind::Length) + CastInfo::of(Kind::Dict); }

bool FromValue<FirstLineIndent>::castable(const Value& value) {
  return value.is(Kind::Length) || value.is(Kind::Dict);
}

utils::Expected<FirstLineIndent, HintedString> FromValue<FirstLineIndent>::cast(const Value& value) {
  // A bare length says nothing about `all`, so it stays unset and an outer setting can still
  // supply it in `fold`.
  if (value.is(Kind::Length)) return FirstLineIndent{value.as_length(), std::nullopt};
  if (!value.is(Kind::Dict)) return utils::unexpected(info().error(value));
  Dict dict = value.as_dict();
  FirstLineIndent indent;
  if (std::optional<Value> amount = dict.remove(kIndentKeys[0])) {
    auto length = FromValue<Length>::cast(*amount);
    if (!length) return utils::unexpected(std::move(length).error());
    indent.amount = *length;
  }
  if (std::optional<Value> all = dict.remove(kIndentKeys[1])) {
    auto flag = FromValue<bool>::cast(*all);
    if (!flag) return utils::unexpected(std::move(flag).error());
    indent.all = *flag;
  }
  if (auto done = dict::finish(dict, kIndentKeys); !done) return utils::unexpected(message_error(done.error()));
  return indent;
}

// The result is a dictionary even if the indent was cast from a bare length: 1em comes back with
// the single key `amount`.
Value into_value(const FirstLineIndent& indent) {
  Dict dict;
  if (indent.amount) dict.insert(Str(kIndentKeys[0]), Value::from_length(*indent.amount));
  if (indent.all) dict.insert(Str(kIndentKeys[1]), Value::from_bool(*indent.all));
  return Value::from_dict(std::move(dict));
}

}  // namespace selvo::library
