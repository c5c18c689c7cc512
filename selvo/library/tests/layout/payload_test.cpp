#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "selvo/library/layout/payload.hpp"

namespace selvo::library {
namespace payload_test {

// A module's own payload derived from the library's, as the layout's text
// items are.
class Printed final : public Payload<Curve> {
 public:
  explicit Printed(Curve curve) : Payload<Curve>(std::move(curve)) {}
  std::string debug() const override { return "printed"; }
};

// A payload of another module, holding no library value.
class Foreign final : public ItemPayload {
 public:
  void hash(utils::StableHasher& hasher) const override { hasher.write_usize(0); }
  std::string debug() const override { return "foreign"; }
};

Curve curve_to(double x) {
  Curve curve;
  curve.move_to(Point{Abs::pt(x), Abs::zero()});
  return curve;
}

enum class Made : std::uint8_t { Plain, Derived, Foreign };

PayloadRef make(Made made, double x) {
  switch (made) {
    case Made::Plain: return clip_path(curve_to(x));
    case Made::Derived: return std::make_shared<const Printed>(curve_to(x));
    case Made::Foreign: return std::make_shared<const Foreign>();
  }
  return nullptr;
}

// Each kind of payload after each other: the cast's remembered type must
// neither take a payload of another type for a curve nor lose one.
TEST(PayloadAs, FindsTheValueWhateverCameBefore) {
  const std::vector<Made> order{Made::Plain,   Made::Derived, Made::Derived, Made::Foreign, Made::Plain,
                                Made::Foreign, Made::Derived, Made::Plain,   Made::Plain,   Made::Foreign};
  for (std::size_t i = 0; i < order.size(); ++i) {
    const double x = static_cast<double>(i + 1);
    const PayloadRef payload = make(order[i], x);
    const Curve* curve = payload_as<Curve>(payload);
    if (order[i] == Made::Foreign) {
      EXPECT_EQ(curve, nullptr) << i;
    } else {
      ASSERT_NE(curve, nullptr) << i;
      EXPECT_EQ(*curve, curve_to(x)) << i;
    }
    // A curve's payload is no shape's, whichever type was found before.
    EXPECT_EQ(payload_as<Shape>(payload), nullptr) << i;
  }
  EXPECT_EQ(payload_as<Curve>(PayloadRef{}), nullptr);
}

}  // namespace payload_test
}  // namespace selvo::library
