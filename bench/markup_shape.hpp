// Selvo markup of the shape Pilvar writes beside Markdown of the same shape:
// the same headings, paragraphs, emphasis, strong text, inline code, lists,
// code blocks and calls with string arguments (links in Markdown), drawn
// from one seeded sequence, until the markup reaches `target` bytes.
#pragma once

#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace markup_shape {

struct Pair {
  std::string selvo;
  std::string markdown;
};

inline Pair same_shape(std::size_t target) {
  std::mt19937 rng(38);
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  static const char* const kWords[] = {"table", "column", "value", "résumé", "naïve", "数据", "report",
                                       "total", "page",   "figure", "note",   "chapter", "row", "text"};
  Pair out;
  auto both = [&out](std::string_view selvo, std::string_view markdown) {
    out.selvo += selvo;
    out.markdown += markdown;
  };
  auto sentence = [&](std::size_t words) {
    for (std::size_t i = 0; i < words; ++i) {
      if (i > 0) both(" ", " ");
      const std::string word = kWords[pick(std::size(kWords))];
      switch (pick(10)) {
        case 0: both("_" + word + "_", "*" + word + "*"); break;
        case 1: both("*" + word + "*", "**" + word + "**"); break;
        case 2: both("`" + word + "`", "`" + word + "`"); break;
        case 3:
          both("#link(\"https://example.org/" + word + "\")[" + word + "]",
               "[" + word + "](https://example.org/" + word + ")");
          break;
        default: both(word, word);
      }
    }
    both(".", ".");
  };
  both("#set page(width: 210mm, height: 297mm)\n\n", "");
  for (std::size_t section = 0; out.selvo.size() < target; ++section) {
    const std::size_t depth = 1 + section % 3;
    both(std::string(depth, '=') + " Section " + std::to_string(section) + "\n\n",
         std::string(depth, '#') + " Section " + std::to_string(section) + "\n\n");
    for (int paragraph = 0; paragraph < 3; ++paragraph) {
      sentence(10 + pick(30));
      both("\n\n", "\n\n");
    }
    for (int item = 0; item < 4; ++item) {
      both("- ", "- ");
      sentence(3 + pick(8));
      both("\n", "\n");
    }
    both("\n```python\nfor row in rows:\n    print(row)\n```\n\n", "\n```python\nfor row in rows:\n    print(row)\n```\n\n");
    both("#pvr-figure(\"images/" + std::to_string(section) + ".png\", caption: \"A figure\")\n\n",
         "![A figure](images/" + std::to_string(section) + ".png \"A figure\")\n\n");
  }
  return out;
}

}  // namespace markup_shape
