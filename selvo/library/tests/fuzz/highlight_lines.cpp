// Grammar-driven highlighting of arbitrary text: the first byte picks a
// built-in syntax, the rest is highlighted line by line. Every line must
// come back whole, highlighted or plain.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "selvo/library/highlight/builtin.hpp"
#include "selvo/library/highlight/highlight.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace selvo::library::highlight;
  if (size == 0) return 0;
  const SyntaxSet& set = builtin_syntaxes();
  const Syntax syntax = set.at(data[0] % set.size());
  static const Theme theme = [] {
    const std::string text = *embedded_file("grayscale.tmTheme");
    return *Theme::from_plist(std::as_bytes(std::span(text.data(), text.size())));
  }();
  LineHighlighter highlighter(syntax, theme);
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  while (true) {
    const std::size_t newline = rest.find('\n');
    const std::string_view line = rest.substr(0, newline);
    std::size_t total = 0;
    for (const StyledPiece& piece : highlighter.highlight_line_or_plain(line)) total += piece.text.size();
    if (total != line.size()) __builtin_trap();
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
  return 0;
}
