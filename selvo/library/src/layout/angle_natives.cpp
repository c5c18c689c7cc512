#include "selvo/library/layout/angle_natives.hpp"

#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/layout/angle.hpp"

namespace selvo::library {
namespace {

constexpr std::string_view kSource = "layout/angle_natives.cpp";

CastInfo returns_float() { return CastInfo::of(Kind::Float); }

constexpr Positional<Angle> kSelf{"self", ""};
constexpr const ParamDecl* kSelfOnly[] = {&kSelf.decl};

template <double (Angle::*Read)() const>
DiagResult<Value> read_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(Angle self, take(args, kSelf));
  SELVO_CHECK(finish_call(args));
  return Value::from_float((self.*Read)());
}

constinit const NativeFuncData kAngleRad{
    .call = &read_call<&Angle::to_rad>,
    .name = "rad",
    .title = "Radians",
    .docs = "Converts this angle to radians.\n\n```example\n#(180deg).rad()\n```",
    .source_file = kSource,
    .path = "Angle::rad",
    .params = kSelfOnly,
    .returns = &returns_float,
};

constinit const NativeFuncData kAngleDeg{
    .call = &read_call<&Angle::to_deg>,
    .name = "deg",
    .title = "Degrees",
    .docs = "Converts this angle to degrees.\n\n```example\n#(calc.pi * 1rad).deg()\n```",
    .source_file = kSource,
    .path = "Angle::deg",
    .params = kSelfOnly,
    .returns = &returns_float,
};

void define_angle_scope(Scope& scope) {
  scope.bind_native_func(kAngleRad);
  scope.bind_native_func(kAngleDeg);
}

}  // namespace

constinit const NativeTypeData kAngleType{
    .type = [] { return Type::of(Kind::Angle); },
    .docs = "An angle describing a rotation, written in degrees (`deg`) or radians (`rad`).\n\n"
            "```example\n#rotate(10deg)[Hello there!]\n```",
    .source_file = kSource,
    .path = "Angle",
    .define_scope = &define_angle_scope,
};

}  // namespace selvo::library
