// Any text becomes a listing without failing; the shown text has as many
// lines as counted. The first byte picks the extension, the re-indent
// choices and the tab width.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/code.hpp"

namespace {

constexpr std::string_view kExtensions[] = {"json", "xml", "py", "abc"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::uint8_t pick = 0;
  if (!text.empty()) {
    pick = static_cast<std::uint8_t>(text.front());
    text.remove_prefix(1);
  }
  pilvar::core::ConvertOptions options;
  options.pretty_json = (pick & 4) != 0 ? pilvar::core::AutoToggle::On : pilvar::core::AutoToggle::Auto;
  options.pretty_xml = (pick & 8) != 0 ? pilvar::core::AutoToggle::On : pilvar::core::AutoToggle::Auto;
  options.tab_width = static_cast<std::uint8_t>(pick >> 4);
  const std::string_view extension = kExtensions[pick & 3];

  const pilvar::emit::EmitBody body = pilvar::emit::code::emit_body(
      {"fuzz", extension, text}, options, pilvar::emit::EmitContext{});
  if (!body.buf.markup.starts_with("#pvr-")) std::abort();

  const pilvar::emit::code::lines::Shown shown = pilvar::emit::code::lines::shown(text, options.tab_width);
  const auto feeds = static_cast<std::uint64_t>(std::count(shown.text.begin(), shown.text.end(), '\n'));
  if (shown.line_count != feeds + 1) std::abort();
  return 0;
}
