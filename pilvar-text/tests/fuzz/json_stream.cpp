// Any text reads to an end or one error without running past its bytes;
// counting agrees with the events; a re-laid-out text reads to the same
// count and lays out to itself again. The first byte picks the max depth.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pilvar/text/json_stream.hpp"

namespace json = pilvar::text::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::uint64_t max_depth = 512;
  if (!text.empty()) {
    max_depth = static_cast<std::uint8_t>(text.front()) % 16;
    text.remove_prefix(1);
  }

  json::events::Events reader(text, max_depth);
  std::uint64_t values = 0;
  bool failed = false;
  for (;;) {
    json::events::Next next = reader.next_event();
    if (!next) {
      failed = true;
      break;
    }
    if (!next.value()) break;
    const json::Event& event = *next.value();
    if (!event.raw.empty()) {
      if (event.raw.data() < text.data() || event.raw.data() + event.raw.size() > text.data() + text.size())
        std::abort();
      (void)json::unescape::unescape(event.raw);
    }
    if (event.kind != json::EventKind::Key && event.kind != json::EventKind::ObjectEnd &&
        event.kind != json::EventKind::ArrayEnd)
      ++values;
    if (reader.depth() > max_depth || reader.position() > text.size()) std::abort();
  }
  const auto counted = json::events::try_count_values(text, max_depth);
  if (counted.has_value() == failed) std::abort();
  if (counted.has_value() && counted.value() != values) std::abort();

  const auto laid_out = json::reindent(text);
  const auto counted_deep = json::events::try_count_values(text, json::kReindentMaxDepth);
  if (laid_out.has_value() != counted_deep.has_value()) std::abort();
  if (laid_out.has_value()) {
    const auto again = json::events::try_count_values(laid_out.value(), json::kReindentMaxDepth);
    if (!again.has_value() || again.value() != counted_deep.value()) std::abort();
    const auto twice = json::reindent(laid_out.value());
    if (!twice.has_value() || twice.value() != laid_out.value()) std::abort();
  }
  (void)json::looks_minified(text);
  (void)json::unescape::unescape(text);
  return 0;
}
