#pragma once
// Whether plain text is really Markdown, judged cheaply and without a
// Markdown parser from line- and span-level signals in its first 64 KiB.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pilvar::text::markdown_score {

// Signals found in the sample.
struct MarkdownCounts {
  std::uint32_t headings = 0;
  std::uint32_t list_items = 0;
  // Opening and closing fence lines both count.
  std::uint32_t fence_lines = 0;
  std::uint32_t table_rules = 0;
  std::uint32_t bold_spans = 0;
  std::uint32_t links = 0;

  bool operator==(const MarkdownCounts&) const = default;
};

// The bytes looked at: the first 65,536, cut back to a character boundary.
inline constexpr std::size_t kSampleBytes = 65536;

MarkdownCounts markdown_score(std::string_view text);

// The verdict on the counts: at least two kinds of signal with a score above
// 3, or a fenced block, a link or a table with a score of at least 3. A
// fenced block and a table rule weigh 3, a link and a heading 2, a bold span
// and a list item 1.
bool looks_like_markdown(const MarkdownCounts& counts);
bool looks_like_markdown(std::string_view text);

}  // namespace pilvar::text::markdown_score
