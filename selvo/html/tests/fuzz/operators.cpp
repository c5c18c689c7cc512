// Operator texts from documents: every lookup of the operator dictionary
// answers for any bytes without a fault, and a fallback lookup never ends on
// Default while one of the forms has a category.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "selvo/html/operators.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using selvo::html::mathml::Form;
  using selvo::html::mathml::OperatorInfo;
  bool any = false;
  for (const Form form : {Form::Infix, Form::Prefix, Form::Postfix}) {
    any = any || OperatorInfo::of(text, form, true).category() != "Default";
  }
  for (const Form form : {Form::Infix, Form::Prefix, Form::Postfix}) {
    if (any && OperatorInfo::of(text, form, false).category() == "Default") std::abort();
  }
  (void)selvo::html::mathml::is_fence(text);
  (void)selvo::html::mathml::will_auto_transform(text);
  if (size >= 4) {
    char32_t c = 0;
    for (std::size_t i = 0; i < 4; ++i) c = (c << 8) | data[i];
    (void)selvo::html::mathml::stretches_horizontally(c);
  }
  return 0;
}
