// The indent of first lines and the limits of justification: casts from
// dictionaries, values, folding and the bound checks.

#include "selvo/library/model/par_values.hpp"

#include <array>
#include <string_view>

#include "selvo/library/foundations/dict.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library {
namespace {

// The value under `key` taken out of the dictionary, if there is one.
std::optional<Value> take_present(Dict& dict, std::string_view key) {
  // Testing first keeps an absent key, which is fine for optional entries, apart from the error
  // `dict::take` reports for it, and ensures that `value()` is called on a result that has one.
  if (!dict.contains(key)) return std::nullopt;
  return dict::take(dict, key).value();
}

// Shared by both entries of the limits: the caller turns ratios or lengths into values first, so
// this needs no template.
Value limits_value(const Value& min, const Value& max) {
  Dict dict;
  dict.insert(Str("min"), min);
  dict.insert(Str("max"), max);
  return Value::from_dict(std::move(dict));
}

// One entry of the limits: a dictionary of exactly `min` and `max`, each
// cast to T and checked.
template <class T>
utils::Expected<JustificationLimits::Limits<T>, HintedString> limits_from(std::string_view entry,
                                                                          const Value& value) {
  if (!value.is(Kind::Dict)) return utils::unexpected(CastInfo::of(Kind::Dict).error(value));
  Dict dict = value.as_dict();
  // Filled in step with `kKeys`: slot 0 holds the minimum and slot 1 the maximum. The choice of
  // check and the final aggregate both depend on this order.
  std::array<T, 2> bounds{};
  static constexpr std::array<std::string_view, 2> kKeys = {"min", "max"};
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    MessageResult<Value> found = dict::take(dict, kKeys[i]);
    // A missing bound keeps the message from `dict::take`; the "is invalid" wording is for bounds
    // that are present but unusable.
    if (!found) return utils::unexpected(unhinted(found.error().str()));
    // Builds the message around the inner cause. A tracking maximum of -1pt gives: `max` value of
    // `tracking` is invalid (length must be positive or zero).
    auto invalid = [&](std::string_view inner) {
      std::string text;
      for (std::string_view part : {std::string_view("`"), kKeys[i], std::string_view("` value of `"),
                                    entry, std::string_view("` is invalid ("), inner,
                                    std::string_view(")")}) {
        text += part;
      }
      return unhinted(std::move(text));
    };
    auto cast = FromValue<T>::cast(*found);
    // Just the message of the failed cast is carried over; hints attached to it are dropped.
    if (!cast) return utils::unexpected(invalid(cast.error().message));
    // T selects the overload, and both branches have the same result type, which the conditional
    // expression needs.
    auto checked = i == 0 ? checked_min(*cast) : checked_max(*cast);
    if (!checked) return utils::unexpected(invalid(checked.error()));
    bounds[i] = *checked;
  }
  // Runs after both bounds have been taken out, so that anything still in the dictionary is a key
  // that does not belong there.
  MessageResult<void> finished = dict::finish(dict, kKeys);
  if (!finished) return utils::unexpected(unhinted(finished.error().str()));
  return JustificationLimits::Limits<T>{bounds[0], bounds[1]};
}

}  // namespace

// ---- First-line indents -------------------------------------------------------------------

FirstLineIndent FirstLineIndent::fold(FirstLineIndent inner, const FirstLineIndent& outer) {
  // Each field falls back on its own. An inner amount of 2em without `all`, folded over an outer
  // 1em with `all` true, gives 2em with `all` true; an inner `all` of false would win, as it is
  // set.
  return {inner.amount ? inner.amount : outer.amount, inner.all ? inner.all : outer.all};
}

// Leaves unset fields out, so casting the result again gives the same indent, with the same gaps
// for `fold` to fill.
Value FirstLineIndent::into_value() const {
  Dict dict;
  if (amount) dict.insert(Str("amount"), Value::from_length(*amount));
  if (all) dict.insert(Str("all"), Value::from_bool(*all));
  return Value::from_dict(std::move(dict));
}

// Prints the dictionary form, so an indent given as a bare length shows up as a dictionary with
// `amount`.
std::string FirstLineIndent::debug() const { return library::debug(into_value()); }

CastInfo FromValue<FirstLineIndent>::info() { return CastInfo::of(Kind::Length) + CastInfo::of(Kind::Dict); }

bool FromValue<FirstLineIndent>::castable(const Value& value) {
  return value.is(Kind::Length) || value.is(Kind::Dict);
}

utils::Expected<FirstLineIndent, HintedString> FromValue<FirstLineIndent>::cast(const Value& value) {
  // The short form sets the amount alone; `all` stays open for an outer indent instead of becoming
  // false.
  if (value.is(Kind::Length)) return FirstLineIndent{value.as_length(), std::nullopt};
  if (!value.is(Kind::Dict)) return utils::unexpected(info().error(value));
  Dict dict = value.as_dict();
  FirstLineIndent indent;
  // Absence is accepted, but a key that is present must cast: a wrong type ends the cast with the
  // error of the inner one.
  if (std::optional<Value> amount = take_present(dict, "amount")) {
    SELVO_TRY(auto length, FromValue<Length>::cast(*amount));
    indent.amount = length;
  }
  if (std::optional<Value> all = take_present(dict, "all")) {
    SELVO_TRY(auto flag, FromValue<bool>::cast(*all));
    indent.all = flag;
  }
  static constexpr std::string_view kKeys[] = {"amount", "all"};
  MessageResult<void> finished = dict::finish(dict, kKeys);
  if (!finished) return utils::unexpected(unhinted(finished.error().str()));
  return indent;
}

// ---- Justification limits -----------------------------------------------------------------

JustificationLimits JustificationLimits::fold(JustificationLimits inner,
                                              const JustificationLimits& outer) {
  // Minimum and maximum travel together: an inner spacing hides the outer spacing entirely, and
  // its bounds are not mixed with the outer ones.
  return {inner.spacing ? inner.spacing : outer.spacing,
          inner.tracking ? inner.tracking : outer.tracking};
}

// Each entry that is set is written with both bounds, as `limits_from` demands when reading it
// back.
Value JustificationLimits::into_value() const {
  Dict dict;
  if (spacing) {
    dict.insert(Str("spacing"), limits_value(Value::from_rel(spacing->min), Value::from_rel(spacing->max)));
  }
  if (tracking) {
    dict.insert(Str("tracking"),
                limits_value(Value::from_length(tracking->min), Value::from_length(tracking->max)));
  }
  return Value::from_dict(std::move(dict));
}

std::string JustificationLimits::debug() const { return library::debug(into_value()); }

utils::MessageResult<Length> checked_min(Length length) {
  // One positive part is enough to fail, because points and ems cannot be added up without a font
  // size: -3pt + 0.1em is refused. Zero is allowed.
  if (length.abs.to_raw() > 0 || length.em.get() > 0) return utils::unexpected(std::string("length must be negative or zero"));
  return length;
}

utils::MessageResult<Length> checked_max(Length length) {
  // Mirrors the lower check, so a length of exactly zero satisfies both.
  if (length.abs.to_raw() < 0 || length.em.get() < 0) return utils::unexpected(std::string("length must be positive or zero"));
  return length;
}

// The ratio is a share of the normal space and has to stay above zero, while the length shifts it:
// 80% - 1pt is a valid minimum, and 80% + 1pt is not.
utils::MessageResult<Rel> checked_min(Rel rel) {
  if (!(rel.rel.get() > 0)) return utils::unexpected(std::string("ratio must be positive"));
  // The check is run for its error alone; what is returned is the whole `rel`, ratio included.
  SELVO_CHECK(checked_min(rel.abs));
  return rel;
}

utils::MessageResult<Rel> checked_max(Rel rel) {
  if (!(rel.rel.get() > 0)) return utils::unexpected(std::string("ratio must be positive"));
  SELVO_CHECK(checked_max(rel.abs));
  return rel;
}

CastInfo FromValue<JustificationLimits>::info() { return CastInfo::of(Kind::Dict); }

bool FromValue<JustificationLimits>::castable(const Value& value) { return value.is(Kind::Dict); }

utils::Expected<JustificationLimits, HintedString> FromValue<JustificationLimits>::cast(
    const Value& value) {
  if (!value.is(Kind::Dict)) return utils::unexpected(info().error(value));
  Dict dict = value.as_dict();
  JustificationLimits limits;
  // Spacing is handled before tracking and unknown keys come last, so a dictionary with several
  // mistakes reports the first in that order.
  if (std::optional<Value> spacing = take_present(dict, "spacing")) {
    SELVO_TRY(auto entry, limits_from<Rel>("spacing", *spacing));
    limits.spacing = entry;
  }
  if (std::optional<Value> tracking = take_present(dict, "tracking")) {
    SELVO_TRY(auto entry, limits_from<Length>("tracking", *tracking));
    limits.tracking = entry;
  }
  static constexpr std::string_view kKeys[] = {"spacing", "tracking"};
  MessageResult<void> finished = dict::finish(dict, kKeys);
  if (!finished) return utils::unexpected(unhinted(finished.error().str()));
  return limits;
}

}  // namespace selvo::library
