#include "selvo/library/layout/length_natives.hpp"

#include <string>

#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

utils::Expected<void, HintedString> check_em_free(const Length& length, std::string_view unit) {
  if (length.em.is_zero()) return {};
  std::string message = "cannot convert a length with non-zero em units (`";
  message += repr(length);
  message += "`) to ";
  message += unit;
  std::string ignore = "or use `length.abs.";
  ignore += unit;
  ignore += "()` instead to ignore its em component";
  return utils::unexpected(HintedString{
      std::move(message),
      {"use `length.to-absolute()` to resolve its em component (requires context)",
       std::move(ignore)}});
}

Length to_absolute(const Length& length, Abs font_size) {
  return Length::from_abs(length.resolve(font_size));
}

namespace {

CastInfo returns_length() { return CastInfo::of(Kind::Length); }

// The absolute part in a unit, once the length is known to have no em part.
DiagResult<Value> convert(const CallSite& call, const Length& self, std::string_view unit,
                          double (Abs::*read)() const) {
  SELVO_CHECK(at_span(check_em_free(self, unit), call.span));
  return Value::from_float((self.abs.*read)());
}

}  // namespace

#include "length_natives.inc"

namespace {

DiagResult<Value> length_pt(const CallSite& call, Length self) { return convert(call, self, "pt", &Abs::to_pt); }
DiagResult<Value> length_mm(const CallSite& call, Length self) { return convert(call, self, "mm", &Abs::to_mm); }
DiagResult<Value> length_cm(const CallSite& call, Length self) { return convert(call, self, "cm", &Abs::to_cm); }
DiagResult<Value> length_inches(const CallSite& call, Length self) {
  return convert(call, self, "inches", &Abs::to_inches);
}

DiagResult<Value> length_to_absolute(const CallSite& call, Length self) {
  // The styles are asked for even when there is no em part, so that the
  // call fails alike for every length outside a context.
  SELVO_TRY(const StyleChain* styles, at_span(call.context.styles_or_error(), call.span));
  // Rebuilt, so that an em part of -0.0 leaves no trace in the hash.
  if (self.em.is_zero()) return Value::from_length(Length::from_abs(self.abs));
  return Value::from_length(to_absolute(self, resolve_font_size(*styles)));
}

}  // namespace

constinit const NativeTypeData kLengthType{
    .type = [] { return Type::of(Kind::Length); },
    .docs = "A size or distance, possibly expressed with contextual units: an absolute part "
            "(`pt`, `mm`, `cm`, `in`) plus a part relative to the font size (`em`).\n\n"
            "```example\n#rect(width: 20pt)\n#rect(width: 2em)\n#rect(width: 1in + 1em)\n```",
    .source_file = "layout/length_natives.cpp",
    .path = "Length",
    .define_scope = &bind_length_natives,
};

}  // namespace selvo::library
