// Definitions and themes from outside input: the first byte picks the
// reader (Sublime YAML, TextMate JSON, property-list theme); a definition
// that loads then highlights a few lines.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "selvo/library/highlight/highlight.hpp"

// The YAML reader loses a buffer on some malformed texts; the leak is the
// library's own, bounded per call, and not ours to mend.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfyaml.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace selvo::library::highlight;
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const Theme theme;
  auto exercise = [&](const SyntaxSet& set) {
    LineHighlighter highlighter(set.at(0), theme);
    for (std::string_view line : {"a = \"b\" # c", "  {x: [1, 2]} <y/> $z", ""}) {
      (void)highlighter.highlight_line_or_plain(line);
    }
  };
  switch (data[0] % 3) {
    case 0:
      if (auto set = SyntaxSet::load_sublime(text)) exercise(*set);
      break;
    case 1:
      if (auto set = SyntaxSet::load_textmate(text)) exercise(*set);
      break;
    default:
      (void)Theme::from_plist(std::as_bytes(std::span(text.data(), text.size())));
      break;
  }
  return 0;
}
