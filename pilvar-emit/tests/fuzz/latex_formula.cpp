// Any text, as LaTeX source, goes through the screen, the translator, the
// renames and the check without failing, and typeset markup passes the
// check again. Odd first bytes feed the text to the renames and the check
// directly, as a translator that writes anything would.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "pilvar/emit/math/convert.hpp"
#include "pilvar/emit/math/guard.hpp"
#include "pilvar/emit/math/renames.hpp"
#include "selvo/syntax/node.hpp"
#include "selvo/syntax/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (text.empty()) return 0;
  const bool direct = (static_cast<std::uint8_t>(text.front()) & 1) != 0;
  text.remove_prefix(1);
  if (direct) {
    (void)pilvar::emit::math::guard::check(selvo::syntax::parse_math(pilvar::emit::math::renames::apply(text)));
    return 0;
  }
  const auto conversion = pilvar::emit::math::convert_uncached(text);
  if (const auto* markup = std::get_if<pilvar::emit::math::Conversion::Markup>(&conversion.value)) {
    if (pilvar::emit::math::guard::check(selvo::syntax::parse_math(markup->text))) std::abort();
  }
  return 0;
}
