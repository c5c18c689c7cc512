// Arbitrary text through the LRC reader, both line orders and the lyrics
// document: nothing fails, every timed line keeps its times and text, no
// stanza is empty, and the document is one template call.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "pilvar/emit/document.hpp"
#include "pilvar/emit/formats/lyrics/document.hpp"
#include "pilvar/emit/formats/lyrics/order.hpp"
#include "pilvar/emit/formats/lyrics/parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pilvar::emit::formats::lyrics;
  using pilvar::core::LrcOrder;
  using pilvar::core::LrcTimestamps;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The stripper may only remove characters, so a result longer than the input is a failure.
  if (parse::strip_word_times(input).size() > input.size()) std::abort();
  // The limit is 60,000,000,000 ms, or 1,000,000 minutes, and a parsed time has to stay below it.
  // Input that is no time gives no value and passes.
  if (const auto ms = parse::time_ms(input); ms && *ms >= 60'000'000'000ULL) std::abort();

  const LrcSheet sheet = parse::parse(input);
  // Line feeds plus one is an upper bound on lines: "a\nb" gives 2, and empty input still gives 1.
  const auto line_count = static_cast<std::uint64_t>(std::count(input.begin(), input.end(), '\n')) + 1;
  if (sheet.lines.size() > line_count || sheet.ignored > sheet.lines.size()) std::abort();
  for (const parse::RawLine& line : sheet.lines) {
    if (const auto* lyric = std::get_if<parse::RawLine::Lyric>(&line.value)) {
      if (lyric->times.empty() || lyric->text.empty()) std::abort();
    } else if (const auto* pause = std::get_if<parse::RawLine::TimedBlank>(&line.value)) {
      if (pause->times.empty()) std::abort();
    } else if (const auto* label = std::get_if<parse::RawLine::Label>(&line.value)) {
      if (label->text.empty()) std::abort();
    }
  }

  for (const bool written : {false, true}) {
    for (const std::uint8_t gap : {0, 2}) {
      std::size_t items = 0;
      for (const order::Stanza& stanza : order::arrange(sheet, written, gap)) {
        if (stanza.empty()) std::abort();
        items += stanza.size();
      }
      // A line can carry several times, so the item count is held to the number of lines only when
      // `written` is true.
      if (written && items > sheet.lines.size()) std::abort();
    }
  }

  for (const auto order : {LrcOrder::Time, LrcOrder::File}) {
    // The body is built from the raw input again, not from `sheet`, which serves below as the
    // reference for the warning count.
    const pilvar::emit::EmitBody body =
        emit_body(input, "name", LyricsOptions{4, LrcTimestamps::Show, order}, 0, pilvar::core::Lang::En);
    const std::string& markup = body.buf.markup;
    if (markup != "#pvr-empty()" && (!markup.starts_with("#pvr-lyrics(title: ") || !markup.ends_with("))"))) {
      std::abort();
    }
    // Ignored lines share a single warning: 5 ignored lines give 1, none gives 0.
    if (body.warnings.size() != (sheet.ignored > 0 ? 1U : 0U)) std::abort();
    if (!body.plain.empty() && !body.plain.ends_with('\n')) std::abort();
  }
  return 0;
}
