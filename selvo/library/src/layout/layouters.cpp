/*
 * Converts a block's body to and from script values; a body that holds something other than
 * content reads back as `auto`.
 */
#include "selvo/library/layout/layouters.hpp"

namespace selvo::library {

Value into_value(const BlockBody& body) {
  if (const Content* content = std::get_if<Content>(&body.v)) return Value::from_content(*content);
  return Value::auto_();
}

CastInfo FromValue<BlockBody>::info() { return CastInfo::of(Kind::Content); }

bool FromValue<BlockBody>::castable(const Value& value) {
  // These four kinds are let through to the content cast, though `info` names content alone in
  // error messages.
  return value.is(Kind::None) || value.is(Kind::Symbol) || value.is(Kind::Str) ||
         value.is(Kind::Content);
}

utils::Expected<BlockBody, HintedString> FromValue<BlockBody>::cast(const Value& value) {
  if (!castable(value)) return utils::unexpected(info().error(value));
  SELVO_TRY(auto content, FromValue<Content>::cast(value));
  return BlockBody{std::move(content)};
}

}  // namespace selvo::library
