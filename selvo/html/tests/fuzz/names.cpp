// Tag and attribute names from documents: any bytes are checked without a
// fault, and a name that passes keeps its text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "selvo/library/html/html_values.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using selvo::library::html::HtmlAttr;
  using selvo::library::html::HtmlTag;
  if (auto tag = HtmlTag::intern(text); tag && tag->text().view() != text) std::abort();
  if (auto attr = HtmlAttr::intern(text); attr && attr->text().view() != text) std::abort();
  return 0;
}
