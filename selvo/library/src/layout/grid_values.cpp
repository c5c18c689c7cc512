/*
 * Converts between script values and the track lists of a grid's columns, rows and gutters. A list
 * can be written as one sizing, as a count of tracks or as an array of sizings, and `cast` turns
 * each form into the same vector, so code behind it doesn't see which was used.
 */
#include "selvo/library/layout/grid_values.hpp"

#include <string>

#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/layout/grid_resolve.hpp"

namespace selvo::library {

Value into_value(const TrackSizings& tracks) { return field_value(tracks.sizings); }

CastInfo FromValue<TrackSizings>::info() {
  return FromValue<Sizing>::info() + CastInfo::of(Kind::Int) + CastInfo::of(Kind::Array);
}

// Looks at the kind alone for integers and arrays, so a value that passes can still fail in
// `cast`: a count of 0, or an array holding something that is no sizing.
bool FromValue<TrackSizings>::castable(const Value& value) {
  return value.is(Kind::Int) || value.is(Kind::Array) || FromValue<Sizing>::castable(value);
}

utils::Expected<TrackSizings, HintedString> FromValue<TrackSizings>::cast(const Value& value) {
  // A lone sizing is a list of one track: `2fr` gives one fractional track, not two.
  if (FromValue<Sizing>::castable(value)) {
    SELVO_TRY(auto one, FromValue<Sizing>::cast(value));
    return TrackSizings{{std::move(one)}};
  }
  if (value.is(Kind::Int)) {
    // The cast to a non-zero count turns away 0 and negative numbers before the bound is checked.
    SELVO_TRY(auto count, FromValue<NonZeroU64>::cast(value));
    // A document chooses the count; no grid may have more tracks than
    // rows, so a larger count is refused rather than allocated.
    if (count.get > kMaxGridRows) {
      return utils::unexpected(HintedString{"cannot make " + std::to_string(count.get) + " automatic tracks",
                                            {"a grid or table has at most " + std::to_string(kMaxGridRows) +
                                             " rows"}});
    }
    // A count of 3 becomes three default sizings; a count equal to `kMaxGridRows` still passes.
    return TrackSizings{std::vector<Sizing>(count.get)};
  }
  if (value.is(Kind::Array)) {
    SELVO_TRY(auto items, FromValue<std::vector<Sizing>>::cast(value));
    return TrackSizings{std::move(items)};
  }
  return utils::unexpected(info().error(value));
}

}  // namespace selvo::library
