#pragma once
// The payloads of frame items that belong to other modules: a text run or a
// shape held behind the frame's payload seam, and the typed view back.

#include <memory>
#include <string>
#include <utility>

#include "selvo/library/layout/frame.hpp"
#include "selvo/library/text/item.hpp"
#include "selvo/library/visualize/shape.hpp"

namespace selvo::library {

// A module may derive its own payload from Payload<T> (to print it its own
// way); payload_as<T> still finds the value.
template <class T>
class Payload : public ItemPayload {
 public:
  explicit Payload(T value) : value_(std::move(value)) {}
  const T& value() const { return value_; }
  void hash(utils::StableHasher& hasher) const override { hash_into(hasher, value_); }
  std::string debug() const override {
    if constexpr (std::is_same_v<T, TextItem>) {
      return "Text(" + std::string(value_.text.view()) + ")";
    } else {
      return library::debug(value_);
    }
  }

 private:
  T value_;
};

inline TextItemRef text_item(TextItem text) {
  return TextItemRef{std::make_shared<const Payload<TextItem>>(std::move(text))};
}
inline ShapeItem shape_item(Shape shape, Span span = Span::detached()) {
  return ShapeItem{std::make_shared<const Payload<Shape>>(std::move(shape)), span};
}

// A group's clip path.
inline PayloadRef clip_path(Curve curve) { return std::make_shared<const Payload<Curve>>(std::move(curve)); }

// The payload as T, or null when it holds something else.
template <class T>
const T* payload_as(const PayloadRef& payload) {
  const auto* typed = dynamic_cast<const Payload<T>*>(payload.get());
  return typed ? &typed->value() : nullptr;
}

}  // namespace selvo::library
