#pragma once
// The colour type and the spot colorant type as the language sees them: the
// constructors and methods (declared in tools/natives/color.txt), the
// colour type's scope, and spot colorants as dynamic values.

#include <optional>

#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/types.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/visualize/color.hpp"

namespace selvo::library {

// The eight constructors, one per process space.
extern const NativeFuncData kColorLuma;
extern const NativeFuncData kColorOklab;
extern const NativeFuncData kColorOklch;
extern const NativeFuncData kColorLinearRgb;
extern const NativeFuncData kColorRgb;
extern const NativeFuncData kColorCmyk;
extern const NativeFuncData kColorHsl;
extern const NativeFuncData kColorHsv;
// `color.spot`, the constructor of the spot colorant type.
extern const NativeFuncData kSpotConstruct;

extern const NativeTypeData kColorType;
extern const NativeTypeData kSpotColorantType;

// The constructor function of a process space: what `space()` returns and
// what a space argument names.
const NativeFuncData& space_constructor(ProcessColorSpace space);
// The process space whose constructor this function is, recognised by the
// record's identity.
std::optional<ProcessColorSpace> constructor_space(const Func& func);
// The constructor function of a space as a value, or the spot colorant.
Value space_into_value(const ColorSpace& space);

// The type record of "spot" (long name "spot colorant").
const TypeRecord& spot_colorant_type_record();
Value colorant_into_value(SharedColorant colorant);
// The colorant a value holds, if it is a spot colorant value.
const SharedColorant* colorant_of(const Value& value);

// The colour type's scope in its fixed order: the predefined colours, the
// `map` module, the functions and the `spot` type.
void define_color_scope(Scope& scope);
// What the library's top level binds of colours: the predefined colours
// and the constructors `luma`, `oklab`, `oklch`, `rgb` and `cmyk`.
void bind_color_globals(Scope& scope);

}  // namespace selvo::library
