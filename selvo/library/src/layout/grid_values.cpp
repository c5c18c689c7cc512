#include "selvo/library/layout/grid_values.hpp"

#include <string>

#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/limits.hpp"

namespace selvo::library {

Value into_value(const TrackSizings& tracks) { return field_value(tracks.sizings); }

CastInfo FromValue<TrackSizings>::info() {
  return FromValue<Sizing>::info() + CastInfo::of(Kind::Int) + CastInfo::of(Kind::Array);
}

bool FromValue<TrackSizings>::castable(const Value& value) {
  return value.is(Kind::Int) || value.is(Kind::Array) || FromValue<Sizing>::castable(value);
}

utils::Expected<TrackSizings, HintedString> FromValue<TrackSizings>::cast(const Value& value) {
  if (FromValue<Sizing>::castable(value)) {
    auto one = FromValue<Sizing>::cast(value);
    if (!one.has_value()) return utils::unexpected(std::move(one).error());
    return TrackSizings{{std::move(one).value()}};
  }
  if (value.is(Kind::Int)) {
    auto count = FromValue<NonZeroU64>::cast(value);
    if (!count.has_value()) return utils::unexpected(std::move(count).error());
    // A document chooses the count; beyond what memory could hold it is
    // refused rather than allocated.
    if (count.value().get > kMaxBufferBytes / sizeof(Sizing)) {
      return utils::unexpected(
          HintedString{"cannot make " + std::to_string(count.value().get) + " automatic tracks", {}});
    }
    return TrackSizings{std::vector<Sizing>(count.value().get)};
  }
  if (value.is(Kind::Array)) {
    auto items = FromValue<std::vector<Sizing>>::cast(value);
    if (!items.has_value()) return utils::unexpected(std::move(items).error());
    return TrackSizings{std::move(items).value()};
  }
  return utils::unexpected(info().error(value));
}

}  // namespace selvo::library
