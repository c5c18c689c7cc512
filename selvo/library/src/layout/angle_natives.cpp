// The methods of `angle`, declared in tools/natives/angle.txt.

#include "selvo/library/layout/angle_natives.hpp"

#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/layout/angle.hpp"

namespace selvo::library {

#include "angle_natives.inc"

namespace {

// Both methods return a plain float, so the unit is lost and the caller has to know which one was
// asked for.
DiagResult<Value> angle_rad(const CallSite&, Angle self) { return Value::from_float(self.to_rad()); }

DiagResult<Value> angle_deg(const CallSite&, Angle self) { return Value::from_float(self.to_deg()); }

}  // namespace

// The generated binder serves directly as `define_scope`, because an angle has no constants to
// define ahead of its methods.
constinit const NativeTypeData kAngleType{
    .type = [] { return Type::of(Kind::Angle); },
    .docs = "An angle describing a rotation, written in degrees (`deg`) or radians (`rad`).\n\n"
            "```example\n#rotate(10deg)[Hello there!]\n```",
    .source_file = "layout/angle_natives.cpp",
    .path = "Angle",
    .define_scope = &bind_angle_natives,
};

}  // namespace selvo::library
