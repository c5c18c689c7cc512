// Highlighting a text in chunks that run side by side gives what one
// highlighter gives reading the lines in order, also where a chunk does
// not begin in the state it assumed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "selvo/library/highlight/builtin.hpp"
#include "selvo/library/highlight/highlight.hpp"

namespace selvo::library::highlight {
namespace chunks_test {

// Comments, strings and keywords each in a colour of their own, so that
// a line parsed in the wrong state shows.
Theme three_colours() {
  Theme theme;
  const auto add = [&](const char* selector, Color colour) {
    auto parsed = ScopeSelectors::parse(selector);
    if (!parsed) throw std::logic_error("bad selector");
    theme.scopes.push_back(ThemeItem{std::move(*parsed), StyleModifier{colour, {}, {}}});
  };
  add("comment", Color{200, 0, 0, 255});
  add("string", Color{0, 200, 0, 255});
  add("keyword, storage", Color{0, 0, 200, 255});
  return theme;
}

std::vector<std::string_view> split(const std::string& text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    lines.emplace_back(std::string_view(text).substr(start, end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// One line's pieces as text, for comparing results of different runs.
std::string shown(const std::vector<StyledPiece>& pieces) {
  std::string out;
  for (const StyledPiece& piece : pieces) {
    const Color& c = piece.style.foreground;
    out += std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "[" +
           std::string(piece.text) + "]";
  }
  return out;
}

std::vector<std::string> in_order(const Syntax& syntax, const Theme& theme,
                                  const std::vector<std::string_view>& lines) {
  LineHighlighter highlighter(syntax, theme);
  std::vector<std::string> out;
  for (std::string_view line : lines) out.push_back(shown(highlighter.highlight_line_or_plain(line)));
  return out;
}

// The calls on `threads` threads at once, or on the caller last to first.
ForEachIndex on_threads(std::size_t threads) {
  return [threads](std::size_t count, const std::function<void(std::size_t)>& work) {
    if (threads == 1) {
      for (std::size_t i = count; i-- > 0;) work(i);
      return;
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t) {
      pool.emplace_back([&] {
        for (std::size_t i = next++; i < count; i = next++) work(i);
      });
    }
    for (std::thread& thread : pool) thread.join();
  };
}

// `count` functions, each after a blank line at the margin.
std::string functions(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "\nstatic int f" + std::to_string(i) + "(int x) {\n  if (x > 0) {\n    return \"s\" [x];\n  }\n"
            "  return 0;  // none\n}\n";
  }
  return text;
}

struct ChunkCase {
  const char* name;
  const char* language;
  std::string text;
  // Whether some chunk must begin in another state than it assumed.
  bool reparses;
};
void PrintTo(const ChunkCase& c, std::ostream* out) { *out << c.name; }

class Chunks : public testing::TestWithParam<ChunkCase> {};

TEST_P(Chunks, GiveWhatOneHighlighterGivesInOrder) {
  const ChunkCase& c = GetParam();
  const auto syntax = builtin_syntaxes().find_by_extension(c.language);
  ASSERT_TRUE(syntax);
  const Theme theme = three_colours();
  const std::vector<std::string_view> lines = split(c.text);
  const std::vector<std::string> expected = in_order(*syntax, theme, lines);
  for (const std::size_t chunk_lines : {std::size_t{4}, std::size_t{7}, std::size_t{1000}}) {
    for (const std::size_t threads : {std::size_t{1}, std::size_t{8}}) {
      const ChunkedLines result = highlight_in_chunks(*syntax, theme, lines, chunk_lines, on_threads(threads));
      ASSERT_EQ(result.lines.size(), lines.size());
      for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(shown(result.lines[i]), expected[i])
            << "line " << i << ", chunks of " << chunk_lines << ", " << threads << " threads";
      }
      if (chunk_lines == 4) EXPECT_EQ(result.reparsed_chunks > 0, c.reparses) << threads << " threads";
    }
  }
  // Without a way to run chunks side by side the lines are read in order.
  const ChunkedLines alone = highlight_in_chunks(*syntax, theme, lines, 4, {});
  EXPECT_EQ(alone.reparsed_chunks, 0u);
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(shown(alone.lines[i]), expected[i]) << i;
}

const ChunkCase kChunkCases[] = {
    {"functions", "c", functions(12), false},
    // Every line of the comment looks like a fresh start.
    {"open comment", "c",
     "int a;\n/*\n" + std::string(20, 'x') + "\n\nint b;\nint c;\n\nchar* d = \"q\";\nint e;\n" +
         "\nint f;\n\nint g;\n*/\nint h;\n\nint i;\n" + functions(3),
     true},
    // A here-document ends at its own word, which chunks cut through.
    {"here document", "sh",
     "cat <<END\n\nif x; then\n\nfi \"$(a \"$(b)\")\"\n\necho \"s\"\n\nwhile true\n\ndone\nEND\n"
     "echo \"$(printf '%s' \"$(date)\")\" # done\n\nif y; then\n  echo 'k'\nfi\n",
     true},
};

INSTANTIATE_TEST_SUITE_P(Table, Chunks, testing::ValuesIn(kChunkCases),
                         [](const testing::TestParamInfo<ChunkCase>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

}  // namespace chunks_test
}  // namespace selvo::library::highlight
