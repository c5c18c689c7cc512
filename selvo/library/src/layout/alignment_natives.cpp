// The scopes of `direction` and `alignment`: the constants first, then the
// functions, in the order documents see them.

#include "selvo/library/layout/alignment_natives.hpp"

#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/layout/alignment.hpp"

namespace selvo::library {
namespace {

constexpr std::string_view kDirSource = "layout/dir.cpp";
constexpr std::string_view kAlignSource = "layout/alignment.cpp";

CastInfo axis_name(std::string_view name, std::string_view docs) {
  return CastInfo::value(Value::from_str(Str(name)), docs);
}
CastInfo returns_axis() {
  return axis_name("horizontal", "The horizontal axis.") + axis_name("vertical", "The vertical axis.");
}
CastInfo returns_axis_or_none() { return returns_axis() + CastInfo::of(Kind::None); }
CastInfo returns_direction() { return CastInfo::type(Dir::type()); }
CastInfo returns_alignment() { return CastInfo::type(Alignment::type()); }

Value axis_value(bool horizontal) { return Value::from_str(Str(horizontal ? "horizontal" : "vertical")); }

// ---- direction --------------------------------------------------------------------------

constexpr Positional<Dir> kDirSelf{"self", ""};
constexpr const ParamDecl* kDirSelfOnly[] = {&kDirSelf.decl};
constexpr Positional<Side> kSide{"side", "The side of the box."};
constexpr const ParamDecl* kSideParams[] = {&kSide.decl};

template <Dir (*Of)(Side)>
DiagResult<Value> dir_of_side(Engine&, const Context&, Args& args) {
  SELVO_TRY(Side side, take(args, kSide));
  SELVO_CHECK(finish_call(args));
  return Of(side).into_value();
}

Dir starting_at(Side side) { return Dir::from(side); }
Dir ending_at(Side side) { return Dir::to(side); }

DiagResult<Value> dir_axis(Engine&, const Context&, Args& args) {
  SELVO_TRY(Dir self, take(args, kDirSelf));
  SELVO_CHECK(finish_call(args));
  return axis_value(self.is_horizontal());
}

DiagResult<Value> dir_sign(Engine&, const Context&, Args& args) {
  SELVO_TRY(Dir self, take(args, kDirSelf));
  SELVO_CHECK(finish_call(args));
  return Value::from_int(self.sign());
}

DiagResult<Value> dir_start(Engine&, const Context&, Args& args) {
  SELVO_TRY(Dir self, take(args, kDirSelf));
  SELVO_CHECK(finish_call(args));
  return into_value(self.start());
}

DiagResult<Value> dir_end(Engine&, const Context&, Args& args) {
  SELVO_TRY(Dir self, take(args, kDirSelf));
  SELVO_CHECK(finish_call(args));
  return into_value(self.end());
}

DiagResult<Value> dir_inv(Engine&, const Context&, Args& args) {
  SELVO_TRY(Dir self, take(args, kDirSelf));
  SELVO_CHECK(finish_call(args));
  return self.inv().into_value();
}

#define SELVO_LAYOUT_FUNC(var, fn, name_, title_, source_, path_, docs_, params_, returns_) \
  SELVO_NATIVE_FUNC(var, fn, name_, title_, docs_, source_, path_, params_, returns_)

SELVO_LAYOUT_FUNC(kDirFrom, &dir_of_side<&starting_at>, "from", "From", kDirSource, "Dir::from",
                  "Returns a direction from a starting point.", kSideParams, &returns_direction);
SELVO_LAYOUT_FUNC(kDirTo, &dir_of_side<&ending_at>, "to", "To", kDirSource, "Dir::to",
                  "Returns a direction from an end point.", kSideParams, &returns_direction);
SELVO_LAYOUT_FUNC(kDirAxis, &dir_axis, "axis", "Axis", kDirSource, "Dir::axis",
                  "The axis this direction belongs to, either `{\"horizontal\"}` or\n"
                  "`{\"vertical\"}`.",
                  kDirSelfOnly, &returns_axis);
SELVO_LAYOUT_FUNC(kDirSign, &dir_sign, "sign", "Sign", kDirSource, "Dir::sign",
                  "The corresponding sign, for use in calculations: `{1}` for `ltr` and\n"
                  "`ttb`, `{-1}` for `rtl` and `btt`.",
                  kDirSelfOnly, &returns_int);
SELVO_LAYOUT_FUNC(kDirStart, &dir_start, "start", "Start", kDirSource, "Dir::start",
                  "The start point of this direction, as an alignment.", kDirSelfOnly,
                  &returns_alignment);
SELVO_LAYOUT_FUNC(kDirEnd, &dir_end, "end", "End", kDirSource, "Dir::end",
                  "The end point of this direction, as an alignment.", kDirSelfOnly,
                  &returns_alignment);
SELVO_LAYOUT_FUNC(kDirInv, &dir_inv, "inv", "Inverse", kDirSource, "Dir::inv",
                  "The inverse direction.", kDirSelfOnly, &returns_direction);

void define_direction_scope(Scope& scope) {
  for (Dir dir : {Dir::LTR, Dir::RTL, Dir::TTB, Dir::BTT}) {
    scope.define(Str(dir.repr()), dir.into_value());
  }
  for (const NativeFuncData* func :
       {&kDirFrom, &kDirTo, &kDirAxis, &kDirSign, &kDirStart, &kDirEnd, &kDirInv}) {
    scope.bind_native_func(*func);
  }
}

// ---- alignment --------------------------------------------------------------------------

constexpr Positional<Alignment> kAlignSelf{"self", ""};
constexpr const ParamDecl* kAlignSelfOnly[] = {&kAlignSelf.decl};

DiagResult<Value> align_axis(Engine&, const Context&, Args& args) {
  SELVO_TRY(Alignment self, take(args, kAlignSelf));
  SELVO_CHECK(finish_call(args));
  switch (self.variant()) {
    case Alignment::Variant::H: return axis_value(true);
    case Alignment::Variant::V: return axis_value(false);
    case Alignment::Variant::Both: break;
  }
  return Value::none();
}

DiagResult<Value> align_inv(Engine&, const Context&, Args& args) {
  SELVO_TRY(Alignment self, take(args, kAlignSelf));
  SELVO_CHECK(finish_call(args));
  return self.inv().into_value();
}

SELVO_LAYOUT_FUNC(kAlignAxis, &align_axis, "axis", "Axis", kAlignSource, "Alignment::axis",
                  "The axis this alignment belongs to: `{\"horizontal\"}` or\n"
                  "`{\"vertical\"}`, or `{none}` for a 2D alignment.",
                  kAlignSelfOnly, &returns_axis_or_none);
SELVO_LAYOUT_FUNC(kAlignInv, &align_inv, "inv", "Inverse", kAlignSource, "Alignment::inv",
                  "The inverse alignment: each part is mirrored to the other end of its\n"
                  "axis, while `center` and `horizon` stay.",
                  kAlignSelfOnly, &returns_alignment);

#undef SELVO_LAYOUT_FUNC

void define_alignment_scope(Scope& scope) {
  for (HAlignment h : {HAlignment::Start, HAlignment::Left, HAlignment::Center, HAlignment::Right,
                       HAlignment::End}) {
    scope.define(Str(repr(h)), into_value(h));
  }
  for (VAlignment v : {VAlignment::Top, VAlignment::Horizon, VAlignment::Bottom}) {
    scope.define(Str(repr(v)), into_value(v));
  }
  scope.bind_native_func(kAlignAxis);
  scope.bind_native_func(kAlignInv);
}

}  // namespace

constinit const NativeTypeData kDirectionType{
    .type = [] { return Dir::type(); },
    .docs = "The four directions into which content can be laid out.",
    .source_file = kDirSource,
    .path = "Dir",
    .define_scope = &define_direction_scope,
};

constinit const NativeTypeData kAlignmentType{
    .type = [] { return Alignment::type(); },
    .docs = "Where to align something along an axis.",
    .source_file = kAlignSource,
    .path = "Alignment",
    .define_scope = &define_alignment_scope,
};

}  // namespace selvo::library
