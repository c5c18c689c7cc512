// The scopes of `direction` and `alignment`: the constants first, then the
// functions (declared in tools/natives/alignment.txt), in the order
// documents see them.

#include "selvo/library/layout/alignment_natives.hpp"

#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/layout/alignment.hpp"

namespace selvo::library {
namespace {

CastInfo axis_name(std::string_view name, std::string_view docs) {
  return CastInfo::value(Value::from_str(Str(name)), docs);
}
// `+` joins the two literals into one description that accepts either string. The spellings must
// match those `axis_value` returns, as nothing ties the two together.
CastInfo returns_axis() {
  return axis_name("horizontal", "The horizontal axis.") + axis_name("vertical", "The vertical axis.");
}
// Adds none for the axis of an alignment: `align_axis` gives none when the alignment covers both
// axes, while `dir_axis` gives a string for every direction.
CastInfo returns_axis_or_none() { return returns_axis() + CastInfo::of(Kind::None); }
CastInfo returns_direction() { return CastInfo::type(Dir::type()); }
CastInfo returns_alignment() { return CastInfo::type(Alignment::type()); }

// The one place where both `axis` methods get their strings, so a direction and an alignment on
// the same axis give equal values.
Value axis_value(bool horizontal) { return Value::from_str(Str(horizontal ? "horizontal" : "vertical")); }

}  // namespace

#include "alignment_natives.inc"

namespace {

// ---- direction --------------------------------------------------------------------------

DiagResult<Value> dir_from(const CallSite&, Side side) { return Dir::from(side).into_value(); }

DiagResult<Value> dir_to(const CallSite&, Side side) { return Dir::to(side).into_value(); }

DiagResult<Value> dir_axis(const CallSite&, Dir self) { return axis_value(self.is_horizontal()); }

DiagResult<Value> dir_sign(const CallSite&, Dir self) { return Value::from_int(self.sign()); }

DiagResult<Value> dir_start(const CallSite&, Dir self) { return into_value(self.start()); }

DiagResult<Value> dir_end(const CallSite&, Dir self) { return into_value(self.end()); }

DiagResult<Value> dir_inv(const CallSite&, Dir self) { return self.inv().into_value(); }

// Fills the scope in two steps, the four constants and then the bound functions. `kDirectionType`
// holds a pointer to it, so the scope is built when that pointer is called.
void define_direction_scope(Scope& scope) {
  for (Dir dir : {Dir::LTR, Dir::RTL, Dir::TTB, Dir::BTT}) {
    // The constant's name is the direction's own `repr`, so a change to that text also renames
    // what documents look up.
    scope.define(Str(dir.repr()), dir.into_value());
  }
  bind_direction_natives(scope);
}

// ---- alignment --------------------------------------------------------------------------

DiagResult<Value> align_axis(const CallSite&, Alignment self) {
  // There is no default case: `Both` breaks out to the none below, since two axes have no single
  // name. An `H` alignment gives "horizontal" and a `V` one "vertical".
  switch (self.variant()) {
    case Alignment::Variant::H: return axis_value(true);
    case Alignment::Variant::V: return axis_value(false);
    case Alignment::Variant::Both: break;
  }
  return Value::none();
}

DiagResult<Value> align_inv(const CallSite&, Alignment self) { return self.inv().into_value(); }

void define_alignment_scope(Scope& scope) {
  // Only single-axis values become constants, five horizontal and then three vertical. No two-axis
  // alignment is defined here.
  for (HAlignment h : {HAlignment::Start, HAlignment::Left, HAlignment::Center, HAlignment::Right,
                       HAlignment::End}) {
    scope.define(Str(repr(h)), into_value(h));
  }
  for (VAlignment v : {VAlignment::Top, VAlignment::Horizon, VAlignment::Bottom}) {
    scope.define(Str(repr(v)), into_value(v));
  }
  bind_alignment_natives(scope);
}

}  // namespace

// `constinit` has this record initialised at compile time, so code running during static
// initialisation can already read it. `type` is a lambda for the same reason: `Dir::type()` runs
// when asked for, not while the record is set up.
constinit const NativeTypeData kDirectionType{
    .type = [] { return Dir::type(); },
    .docs = "The four directions into which content can be laid out.",
    .source_file = "layout/dir.cpp",
    .path = "Dir",
    .define_scope = &define_direction_scope,
};

constinit const NativeTypeData kAlignmentType{
    .type = [] { return Alignment::type(); },
    .docs = "Where to align something along an axis.",
    .source_file = "layout/alignment.cpp",
    .path = "Alignment",
    .define_scope = &define_alignment_scope,
};

}  // namespace selvo::library
