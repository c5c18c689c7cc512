#include "selvo/library/layout/length_natives.hpp"

#include <string>

#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/value.hpp"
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

constexpr std::string_view kSource = "layout/length_natives.cpp";

CastInfo returns_float() { return CastInfo::of(Kind::Float); }
CastInfo returns_length() { return CastInfo::of(Kind::Length); }

constexpr Positional<Length> kSelf{"self", ""};
constexpr const ParamDecl* kSelfOnly[] = {&kSelf.decl};

// One unit of conversion: the name in messages and how to read the
// absolute part in it.
struct Unit {
  std::string_view name;
  double (Abs::*read)() const;
};

constexpr Unit kPt{"pt", &Abs::to_pt};
constexpr Unit kMm{"mm", &Abs::to_mm};
constexpr Unit kCm{"cm", &Abs::to_cm};
constexpr Unit kInches{"inches", &Abs::to_inches};

template <const Unit* U>
DiagResult<Value> convert_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(Length self, take(args, kSelf));
  SELVO_CHECK(finish_call(args));
  SELVO_CHECK(at_span(check_em_free(self, U->name), args.span));
  return Value::from_float((self.abs.*(U->read))());
}

DiagResult<Value> to_absolute_call(Engine&, const Context& context, Args& args) {
  SELVO_TRY(Length self, take(args, kSelf));
  SELVO_CHECK(finish_call(args));
  // The styles are asked for even when there is no em part, so that the
  // call fails alike for every length outside a context.
  SELVO_TRY([[maybe_unused]] const Styles* styles,
            at_span(context.styles_or_error(), args.span));
  // Rebuilt, so that an em part of -0.0 leaves no trace in the hash.
  if (self.em.is_zero()) return Value::from_length(Length::from_abs(self.abs));
  // Nothing builds styles yet, so a context that has them cannot be
  // reached; the text size comes from the style chain once it exists.
  utils::fault("the text size of a style chain cannot be resolved yet");
}

#define SELVO_LENGTH_METHOD(VAR, CALL, NAME, TITLE, DOCS, PATH, RETURNS, CONTEXTUAL) \
  SELVO_NATIVE_FUNC(VAR, CALL, NAME, TITLE, DOCS, kSource, PATH, kSelfOnly, RETURNS,  \
                    .contextual = CONTEXTUAL)

SELVO_LENGTH_METHOD(kLengthPt, &convert_call<&kPt>, "pt", "Points",
                    "Converts this length to points.\n\nFails with an error if this length has "
                    "non-zero `em` units (such as `5em`, but not `0em`).\n\n```example\n"
                    "#(1in).pt()\n```",
                    "Length::pt", &returns_float, false);
SELVO_LENGTH_METHOD(kLengthMm, &convert_call<&kMm>, "mm", "Millimeters",
                    "Converts this length to millimeters.\n\nFails with an error if this length "
                    "has non-zero `em` units.\n\n```example\n#(1cm).mm()\n```",
                    "Length::mm", &returns_float, false);
SELVO_LENGTH_METHOD(kLengthCm, &convert_call<&kCm>, "cm", "Centimeters",
                    "Converts this length to centimeters.\n\nFails with an error if this length "
                    "has non-zero `em` units.\n\n```example\n#(10mm).cm()\n```",
                    "Length::cm", &returns_float, false);
SELVO_LENGTH_METHOD(kLengthInches, &convert_call<&kInches>, "inches", "Inches",
                    "Converts this length to inches.\n\nFails with an error if this length has "
                    "non-zero `em` units.\n\n```example\n#(72pt).inches()\n```",
                    "Length::inches", &returns_float, false);
SELVO_LENGTH_METHOD(kLengthToAbsolute, &to_absolute_call, "to-absolute", "To Absolute",
                    "Resolves this length to an absolute length: its `em` part becomes points "
                    "at the text size in force.\n\nNeeds to know its context, like every "
                    "function that depends on the styles.\n\n```example\n#set text(size: 12pt)\n"
                    "#context [(6pt + 2em).to-absolute()]\n```",
                    "Length::to_absolute", &returns_length, true);

#undef SELVO_LENGTH_METHOD

void define_length_scope(Scope& scope) {
  for (const NativeFuncData* method :
       {&kLengthPt, &kLengthMm, &kLengthCm, &kLengthInches, &kLengthToAbsolute}) {
    scope.bind_native_func(*method);
  }
}

}  // namespace

constinit const NativeTypeData kLengthType{
    .type = [] { return Type::of(Kind::Length); },
    .docs = "A size or distance, possibly expressed with contextual units: an absolute part "
            "(`pt`, `mm`, `cm`, `in`) plus a part relative to the font size (`em`).\n\n"
            "```example\n#rect(width: 20pt)\n#rect(width: 2em)\n#rect(width: 1in + 1em)\n```",
    .source_file = kSource,
    .path = "Length",
    .define_scope = &define_length_scope,
};

}  // namespace selvo::library
