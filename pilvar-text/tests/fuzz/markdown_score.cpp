// The Markdown score reads any text without failing, looks only at its
// first 64 KiB, counts at most one line signal per line, and the verdict on
// a text is the verdict on its counts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pilvar/text/markdown_score.hpp"

using namespace pilvar::text::markdown_score;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const MarkdownCounts counts = markdown_score(text);

  const std::string_view sample = text.substr(0, kSampleBytes);
  std::size_t lines = 1;
  for (char c : sample) lines += c == '\n';
  const std::uint64_t line_signals = std::uint64_t{counts.headings} + counts.list_items + counts.fence_lines +
                                     counts.table_rules;
  if (line_signals > lines) std::abort();
  if (std::uint64_t{counts.bold_spans} * 5 > sample.size()) std::abort();
  if (std::uint64_t{counts.links} * 2 > sample.size()) std::abort();

  if (text.size() > kSampleBytes + 1 && !(markdown_score(text.substr(0, kSampleBytes + 1)) == counts)) std::abort();
  if (looks_like_markdown(text) != looks_like_markdown(counts)) std::abort();
  return 0;
}
