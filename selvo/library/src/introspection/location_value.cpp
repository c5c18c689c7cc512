#include "selvo/library/introspection/location_value.hpp"

namespace selvo::library {

namespace {

class LocationBounds final : public Bounds {
 public:
  explicit LocationBounds(Location location) : location_(location) {}

  Location location() const { return location_; }

  const TypeRecord& type() const override { return location_type(); }
  std::string repr() const override { return "location(..)"; }
  std::string debug() const override { return location_.debug(); }
  void hash(utils::StableHasher& hasher) const override {
    hash_into(hasher, std::string_view("location"));
    hash_into(hasher, location_);
  }
  bool equals(const Bounds& other) const override {
    const auto* same = dynamic_cast<const LocationBounds*>(&other);
    return same != nullptr && same->location_ == location_;
  }

 private:
  Location location_;
};

}  // namespace

const TypeRecord& location_type() {
  static constexpr TypeRecord kLocation{"location", "location", "Location"};
  return kLocation;
}

Value location_value(Location location) {
  return Value::from_dynamic(std::make_shared<const LocationBounds>(location));
}

std::optional<Location> location_from_value(const Value& value) {
  if (!value.is_dynamic()) return std::nullopt;
  const auto* held = dynamic_cast<const LocationBounds*>(&value.as_dynamic());
  if (held == nullptr) return std::nullopt;
  return held->location();
}

CastInfo FromValue<Location>::info() { return CastInfo::type(Type(location_type())); }

utils::Expected<Location, HintedString> FromValue<Location>::cast(const Value& value) {
  if (std::optional<Location> location = location_from_value(value)) return *location;
  return utils::unexpected(info().error(value));
}

}  // namespace selvo::library
