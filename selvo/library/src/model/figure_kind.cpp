// The kinds of figures.

#include "selvo/library/model/figure_kind.hpp"

#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/func.hpp"

namespace selvo::library {

// A kind is either an element or a name, so the name can be dereferenced once the element is ruled
// out. Figure counters filter on this value.
Value into_value(const FigureKind& kind) {
  if (const Element* elem = kind.as_elem()) return Value::from_func(Func::element(*elem));
  return Value::from_str(*kind.as_name());
}

CastInfo FromValue<FigureKind>::info() { return CastInfo::of(Kind::Func) + CastInfo::of(Kind::Str); }

// Has to accept the same values as `cast` below.
bool FromValue<FigureKind>::castable(const Value& value) {
  return FromValue<Element>::castable(value) || value.is(Kind::Str);
}

utils::Expected<FigureKind, HintedString> FromValue<FigureKind>::cast(const Value& value) {
  if (FromValue<Element>::castable(value)) {
    SELVO_TRY(auto elem, FromValue<Element>::cast(value));
    return FigureKind(elem);
  }
  if (value.is(Kind::Str)) return FigureKind(value.as_str());
  // Neither an element nor a string: the error is built from the types that `info` lists.
  return utils::unexpected(info().error(value));
}

}  // namespace selvo::library
