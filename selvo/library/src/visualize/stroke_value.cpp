/*
 * Wraps a stroke as a dynamic value and takes it out again, and gives its fields and its textual
 * form. `stroke_into_value` puts the stroke in a shared constant object, and `stroke_of`
 * recognizes that object by the address of its type record. The field and paint conversions mirror
 * the casts, so a property that is read from a stroke has a shape the casts accept. Unset
 * properties read as auto and are left out of the printed form.
 */
#include "selvo/library/visualize/stroke_value.hpp"

#include <memory>
#include <vector>

#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/foundations/repr.hpp"

namespace selvo::library {
namespace {

// Identity matters here, not content: equality and `stroke_of` compare the address, so there must
// be exactly one such object.
constexpr TypeRecord kStrokeRecord{"stroke", "stroke", "Stroke"};

class StrokeObject final : public Bounds {
 public:
  explicit StrokeObject(Stroke<Length> stroke) : stroke_(std::move(stroke)) {}

  const Stroke<Length>& stroke() const { return stroke_; }

  const TypeRecord& type() const override { return kStrokeRecord; }
  std::string repr() const override { return library::repr(stroke_); }
  std::string debug() const override { return "Stroke" + library::repr(stroke_); }
  void hash(utils::StableHasher& hasher) const override {
    // The type goes in ahead of the stroke, so that the hash covers the same two things that
    // `equals` compares.
    hash_into(hasher, Type(kStrokeRecord));
    hash_into(hasher, stroke_);
  }
  bool equals(const Bounds& other) const override {
    // The record test must come first, since it is what makes the downcast valid; `&&` stops
    // before the cast for other types.
    return &other.type() == &kStrokeRecord &&
           static_cast<const StrokeObject&>(other).stroke_ == stroke_;
  }

 private:
  Stroke<Length> stroke_;
};

std::string repr(const Paint& paint) {
  if (const Color* color = paint.color()) return color->repr();
  if (const Gradient* gradient = paint.gradient()) return gradient->repr();
  // Reached when the paint is neither color nor gradient, and dereferenced on the premise that it
  // is then a tiling.
  return paint.tiling()->repr();
}

std::string repr(const DashLength<Length>& item) {
  if (const auto* length = std::get_if<Length>(&item)) return library::repr(*length);
  // The quotes are part of the output, so it reads as the string that the dash length cast
  // accepts.
  return "\"dot\"";
}

}  // namespace

const TypeRecord& stroke_type_record() { return kStrokeRecord; }

Value stroke_into_value(Stroke<Length> stroke) {
  return Value::from_dynamic(std::make_shared<const StrokeObject>(std::move(stroke)));
}

// Returns a borrowed pointer into the shared object, or null for other values. It must not outlive
// the values that keep the object alive.
const Stroke<Length>* stroke_of(const Value& value) {
  if (!value.is(Kind::Dyn)) return nullptr;
  const Bounds& object = value.as_dynamic();
  // Only StrokeObject reports this record, so the record identifies the class.
  if (&object.type() != &kStrokeRecord) return nullptr;
  return &static_cast<const StrokeObject&>(object).stroke();
}

std::optional<Paint> paint_of(const Value& value) {
  if (value.is_color()) return Paint(value.as_color());
  if (value.is_gradient()) return Paint(value.as_gradient());
  if (value.is_tiling()) return Paint(value.as_tiling());
  return std::nullopt;
}

Value paint_into_value(const Paint& paint) {
  if (const Color* color = paint.color()) return Value::from_color(*color);
  if (const Gradient* gradient = paint.gradient()) return Value::from_gradient(*gradient);
  return Value::from_tiling(*paint.tiling());
}

Value dash_pattern_into_value(const LengthDashPattern& pattern) {
  std::vector<Value> array;
  array.reserve(pattern.array.size());
  for (const DashLength<Length>& item : pattern.array) {
    const auto* length = std::get_if<Length>(&item);
    // A `LineWidth` item has no length of its own, so it goes back to the string it was cast from.
    array.push_back(length != nullptr ? Value::from_length(*length) : Value::from_str(Str("dot")));
  }
  Dict dict;
  dict.insert(Str("array"), Value::from_array(Array(std::move(array))));
  // The phase is written even when zero, so both keys can be relied on in the result.
  dict.insert(Str("phase"), Value::from_length(pattern.phase));
  return Value::from_dict(std::move(dict));
}

// Tells an unknown name from an unset property: the first gives an empty optional, the second an
// auto value.
std::optional<Value> stroke_field(const Stroke<Length>& stroke, std::string_view name) {
  auto read = [](const auto& property, auto into) {
    return property ? into(*property) : Value::auto_();
  };
  auto choice = [](const auto& names, auto variant) {
    // Inverse of the cast from names; it too relies on the tables following the enum order.
    return Value::from_str(Str(names[static_cast<std::size_t>(variant)].name));
  };
  if (name == "paint") return read(stroke.paint, paint_into_value);
  if (name == "thickness") return read(stroke.thickness, Value::from_length);
  if (name == "cap") return read(stroke.cap, [&](LineCap cap) { return choice(kLineCapNames, cap); });
  if (name == "join") {
    return read(stroke.join, [&](LineJoin join) { return choice(kLineJoinNames, join); });
  }
  if (name == "dash") {
    // Dash has three states: unset reads as auto, set to no pattern as none, and a pattern as a
    // dictionary.
    return read(stroke.dash, [](const std::optional<LengthDashPattern>& dash) {
      return dash ? dash_pattern_into_value(*dash) : Value::none();
    });
  }
  if (name == "miter-limit") return read(stroke.miter_limit, Value::from_float);
  return std::nullopt;
}

std::string debug(const Stroke<Length>& stroke) { return "Stroke" + repr(stroke); }

std::string repr(const Stroke<Length>& stroke) {
  // Only paint and thickness can be written with the `+` notation; any other set property forces
  // the dictionary form.
  bool short_form = !stroke.cap && !stroke.join && !stroke.dash && !stroke.miter_limit;
  if (short_form) {
    if (stroke.paint && stroke.thickness) {
      return library::repr(*stroke.thickness) + " + " + repr(*stroke.paint);
    }
    if (stroke.paint) return repr(*stroke.paint);
    if (stroke.thickness) return library::repr(*stroke.thickness);
    // With nothing set, the text still has to be a stroke expression, so it names a thickness and
    // a color that the stroke itself doesn't hold.
    return "1pt + black";
  }
  std::vector<std::string> parts;
  if (stroke.paint) parts.push_back("paint: " + repr(*stroke.paint));
  if (stroke.thickness) parts.push_back("thickness: " + library::repr(*stroke.thickness));
  auto quoted = [](std::string_view name) { return "\"" + std::string(name) + "\""; };
  if (stroke.cap) parts.push_back("cap: " + quoted(kLineCapNames[static_cast<int>(*stroke.cap)].name));
  if (stroke.join) {
    parts.push_back("join: " + quoted(kLineJoinNames[static_cast<int>(*stroke.join)].name));
  }
  if (stroke.dash) {
    // The outer optional is set and the inner one empty: the dash was turned off explicitly, which
    // must stay visible in the text.
    if (!*stroke.dash) {
      parts.push_back("dash: none");
    } else {
      std::string items;
      for (const DashLength<Length>& item : (*stroke.dash)->array) {
        if (!items.empty()) items += ", ";
        items += repr(item);
      }
      parts.push_back("dash: (array: (" + items + "), phase: " +
                      library::repr((*stroke.dash)->phase) + ")");
    }
  }
  if (stroke.miter_limit) {
    parts.push_back("miter-limit: " + format_float(*stroke.miter_limit, std::nullopt, true, ""));
  }
  // At least one part exists here, since an empty list would have taken the short form. A
  // thickness of 2pt with a round cap gives `(thickness: 2pt, cap: "round")`.
  std::string out = "(";
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? ", " : "") + parts[i];
  return out + ")";
}

}  // namespace selvo::library
