/*
 * Converts the children of a stack, each either content or spacing, to and from values.
 */
#include "selvo/library/layout/stack.hpp"

#include "selvo/library/layout/spacing.hpp"

namespace selvo::library {

namespace {

bool is_content_like(const Value& value) {
  return value.is(Kind::None) || value.is(Kind::Symbol) || value.is(Kind::Str) ||
         value.is(Kind::Content);
}

}  // namespace

Value into_value(const StackChild& child) {
  if (const Content* content = std::get_if<Content>(&child.v)) return Value::from_content(*content);
  // Going through Spacing reuses its narrowing, so a child of 0% + 5pt comes out as a plain
  // length.
  if (const Fr* fr = std::get_if<Fr>(&child.v)) return into_value(Spacing(*fr));
  return into_value(Spacing(std::get<Rel>(child.v)));
}

CastInfo FromValue<StackChild>::info() {
  return FromValue<Rel>::info() + CastInfo::of(Kind::Fraction) + CastInfo::of(Kind::Content);
}

bool FromValue<StackChild>::castable(const Value& value) {
  return FromValue<Spacing>::castable(value) || is_content_like(value);
}

utils::Expected<StackChild, HintedString> FromValue<StackChild>::cast(const Value& value) {
  // Spacing is tried first and unpacked into the child's own variant, which holds the fraction or
  // relative length directly.
  if (FromValue<Spacing>::castable(value)) {
    Spacing spacing = FromValue<Spacing>::cast(value).value();
    if (const Fr* fr = std::get_if<Fr>(&spacing.v)) return StackChild{*fr};
    return StackChild{std::get<Rel>(spacing.v)};
  }
  // None, symbols and strings count as content here, though info names just the content kind.
  // Checking before the cast makes other kinds report the full list of accepted kinds.
  if (!is_content_like(value)) return utils::unexpected(info().error(value));
  SELVO_TRY(auto content, FromValue<Content>::cast(value));
  return StackChild{std::move(content)};
}

}  // namespace selvo::library
