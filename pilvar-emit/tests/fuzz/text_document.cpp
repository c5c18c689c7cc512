// Arbitrary text through the escape stripper and both text styles: nothing
// fails, the stripper only removes, and no more lines are shown than the
// input holds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pilvar/emit/context.hpp"
#include "pilvar/emit/document.hpp"
#include "pilvar/emit/formats/ansi.hpp"
#include "pilvar/emit/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pilvar::emit;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const formats::ansi::Stripped stripped = formats::ansi::strip_ansi(input);
  const auto escapes = static_cast<std::uint64_t>(std::count(input.begin(), input.end(), '\x1b'));
  if (stripped.text.size() > input.size() || stripped.count > escapes) std::abort();
  if (stripped.count == 0 && stripped.text != input) std::abort();

  // Lines end at line feeds and form feeds.
  const auto breaks = [](const std::string& s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return c == '\n' || c == '\f'; }));
  };
  const EmitContext context;
  for (const auto style : {pilvar::core::TextStyle::Document, pilvar::core::TextStyle::Monospace}) {
    const EmitBody body = text::emit_body(stripped.text, text::TextOptions{"x", 3, style}, context);
    if (body.buf.markup.empty()) std::abort();
    if (breaks(body.plain) > breaks(stripped.text) + 1) std::abort();
  }
  return 0;
}
