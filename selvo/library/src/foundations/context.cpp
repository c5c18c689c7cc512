#include "selvo/library/foundations/context.hpp"

namespace selvo::library {

HintedString context_error() {
  return HintedString{
      "can only be used when context is known",
      {"try wrapping this in a `context` expression",
       "the `context` expression should wrap everything that depends on this function"}};
}

utils::Expected<const Styles*, HintedString> Context::styles_or_error() const {
  if (styles == nullptr) return utils::unexpected(context_error());
  return styles.get();
}

}  // namespace selvo::library
