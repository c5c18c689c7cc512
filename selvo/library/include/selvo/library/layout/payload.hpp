#pragma once
// The payloads of frame items that belong to other modules: a text run or a
// shape held behind the frame's payload seam, and the typed view back.

#include <atomic>
#include <memory>
#include <string>
#include <typeinfo>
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

// The payload as T, or null when it holds something else. A cast through
// the hierarchy compares the types' names where the payload's own type is
// derived from Payload<T> (the layout's text items): the export and the
// diagnostics cast every item of every frame, nearly all of one or two
// types, so the last type found to hold a T is kept and known by address.
template <class T>
const T* payload_as(const PayloadRef& payload) {
  const ItemPayload* held = payload.get();
  if (held == nullptr) return nullptr;
  static std::atomic<const std::type_info*> known{nullptr};
  const std::type_info* type = &typeid(*held);
  if (type == known.load(std::memory_order_relaxed)) return &static_cast<const Payload<T>*>(held)->value();
  const auto* typed = dynamic_cast<const Payload<T>*>(held);
  if (typed == nullptr) return nullptr;
  // Only where the cast is the fixed offset of a single base is the type
  // kept for the short way.
  if (typed == static_cast<const Payload<T>*>(held)) known.store(type, std::memory_order_relaxed);
  return &typed->value();
}

}  // namespace selvo::library
