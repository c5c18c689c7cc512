// The parser must be lossless (the tree's text is the input) and never crash
// or hang, whatever the input, through all three entry points.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "selvo/syntax/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  using selvo::syntax::SyntaxNode;
  for (SyntaxNode (*entry)(std::string_view) : {&selvo::syntax::parse, &selvo::syntax::parse_code,
                                                &selvo::syntax::parse_math}) {
    SyntaxNode root = entry(text);
    if (root.len() != text.size() || root.full_text() != text) std::abort();
  }
  return 0;
}
