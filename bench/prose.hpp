#pragma once
// Generated English prose for the layout benchmarks: lower-case words with
// commas and full stops, the same text for the same seed; and plain text
// lines and Markdown for the whole conversions.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace pilvar::bench {

// About `bytes` long.
inline std::string prose(std::size_t bytes, std::uint32_t seed) {
  static const char* const kWords[] = {
      "the", "layout", "of", "a", "paragraph", "depends", "on", "where", "its", "lines", "break,", "and",
      "hyphenation", "helps", "justified", "text", "to", "avoid", "loose", "spacing.", "typesetting", "is",
      "an", "old", "craft", "with", "many", "rules", "that", "readers", "never", "notice", "when", "done",
      "well.", "between", "words", "spaces", "stretch", "or", "shrink", "within", "limits"};
  std::string out;
  while (out.size() < bytes) {
    seed = seed * 1664525u + 1013904223u;
    if (!out.empty()) out += ' ';
    out += kWords[(seed >> 16) % std::size(kWords)];
  }
  return out;
}

// About `bytes` of a plain text file: numbered lines of most of a row, a
// blank line after every seventh.
inline std::string text_lines(std::size_t bytes) {
  std::string out;
  for (std::size_t line = 0; out.size() < bytes; ++line) {
    out += "Line " + std::to_string(line) + " of a plain text file, with enough words to fill most of a row.\n";
    if (line % 7 == 6) out += "\n";
  }
  return out;
}

// About `bytes` of Markdown: headings, paragraphs with emphasis and links, lists and quotes.
inline std::string markdown_sections(std::size_t bytes) {
  std::string out;
  for (std::size_t section = 0; out.size() < bytes; ++section) {
    const std::string n = std::to_string(section);
    out += "## Section " + n + "\n\n";
    out += "Some *emphasis*, **strong** text and a [link](https://example.org/" + n +
           ") in a paragraph that runs\nover two lines and says a little more about section " + n + ".\n\n";
    out += "- first item\n- second item with _words_\n- third item\n\n";
    out += "> A quote of section " + n + ".\n\n";
  }
  return out;
}

}  // namespace pilvar::bench
