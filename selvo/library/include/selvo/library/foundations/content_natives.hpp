#pragma once
// The language's side of content, selectors and targets: the type
// `content` with its methods, the type `selector` with its constructor and
// methods, and the function `target`.

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/types.hpp"
#include "selvo/library/introspection/selector.hpp"

namespace selvo::library {

// Any value that names a selector (selector_cast).
template <>
struct FromValue<Selector> {
  static CastInfo info() { return selector_info(); }
  static utils::Expected<Selector, HintedString> cast(const Value& value) {
    return selector_cast(value);
  }
};

extern const NativeTypeData kContentType;
extern const NativeTypeData kSelectorType;
extern const NativeFuncData kSelectorConstruct;
// `target()`: the export target in force, as a string.
extern const NativeFuncData kNativeTarget;

}  // namespace selvo::library
