// What a thread keeps of the paragraphs it laid out (the room of their
// lists, the faces of their glyphs, the facts of their chains) leaves
// nothing of one paragraph in the next: paragraphs laid out one after the
// other on one thread give the frames each gives alone.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures.hpp"
#include "laid.hpp"
#include "selvo/layout/inline/layout.hpp"
#include "selvo/library/elements/text/text_elem.hpp"

namespace selvo::layout::inline_ {
namespace kept_room_test {

using namespace testing;  // NOLINT: the fixtures of this folder
using library::Content;
using library::Pair;
using library::Str;

struct Paragraph {
  const char* name;
  std::string text;
  double width_pt;
  std::function<void(TextStyles&)> styles;
  std::uint64_t span = 0;
};

Laid lay_out(const Paragraph& paragraph) {
  TextStyles own;
  paragraph.styles(own);
  const StyleChain chain = own.chain();
  // Two children under the chain, each from a source span of its own: a
  // paragraph collects several segments, and its glyphs name their spans.
  const std::size_t half = paragraph.text.size() / 2;
  const Content head = Content::pack(library::text::TextElem{Str(paragraph.text.substr(0, half))})
                           .spanned(syntax::Span::from_raw(paragraph.span));
  const Content tail = Content::pack(library::text::TextElem{Str(paragraph.text.substr(half))})
                           .spanned(syntax::Span::from_raw(paragraph.span + 1));
  const std::vector<Pair> pairs{Pair{&head, chain}, Pair{&tail, chain}};
  FontEngine test;
  library::Locator root;
  library::SplitLocator locator = root.split();
  const auto lines =
      inline_layout(test.engine, pairs, locator, chain, Size{Abs::pt(paragraph.width_pt), Abs::pt(500)}, false);
  return laid_of(lines);
}

// On a thread of its own, which has kept nothing yet.
Laid lay_out_alone(const Paragraph& paragraph) {
  return laid_alone([&] { return lay_out(paragraph); });
}

std::string words(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += i % 3 == 0 ? "ab " : i % 3 == 1 ? "cde " : "fghij ";
  return out;
}

TEST(KeptRoom, LeavesNothingOfOneParagraphInTheNext) {
  const auto alpha = [](double pt) {
    return [pt](TextStyles& s) { s.fonts({family("alpha")}).size_pt(pt); };
  };
  std::vector<Paragraph> paragraphs{
      {"a cell's number", "1234", 200, alpha(10)},
      {"words on one line", "ab cd efgh ij", 200, alpha(10)},
      {"words on several lines", "ab cd efgh ij kl mnop qr st", 40, alpha(10)},
      {"another size", "ab cd efgh ij", 200, alpha(12)},
      {"another font", "ab cd efgh ij", 200, [](TextStyles& s) { s.fonts({family("gamma")}).size_pt(10); }},
      {"hyphenated", "hyphenation hyphenation", 45,
       [](TextStyles& s) { s.fonts({family("alpha")}).size_pt(10).lang("en").hyphenate(true); }},
      {"justified", "ab cd efgh ij kl mnop qr st uv", 60,
       [](TextStyles& s) { s.fonts({family("alpha")}).size_pt(10).justify(true); }},
      {"right to left", "ab cd efgh", 200, [](TextStyles& s) { s.fonts({family("alpha")}).size_pt(10).dir(Dir::RTL); }},
      {"tracked", "ab cd", 200,
       [](TextStyles& s) { s.fonts({family("alpha")}).size_pt(10).tracking(library::Length::from_abs(Abs::pt(1))); }},
      // Past the room a thread keeps: its lists are dropped afterwards.
      {"a long paragraph", words(1200), 300, alpha(10)},
      {"empty", "", 200, alpha(10)},
  };
  for (std::size_t i = 0; i < paragraphs.size(); ++i) paragraphs[i].span = 2 * i + 1;
  std::vector<Laid> alone;
  for (const Paragraph& paragraph : paragraphs) {
    alone.push_back(lay_out_alone(paragraph));
    if (!paragraph.text.empty()) ASSERT_FALSE(alone.back().items.empty()) << paragraph.name;
  }
  // Every paragraph after every other, both ways round.
  std::thread([&] {
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
      for (std::size_t j = 0; j < paragraphs.size(); ++j) {
        if (i == j) continue;
        EXPECT_EQ(lay_out(paragraphs[i]), alone[i]) << paragraphs[i].name;
        EXPECT_EQ(lay_out(paragraphs[j]), alone[j]) << paragraphs[j].name << " after " << paragraphs[i].name;
      }
    }
  }).join();
}

// More chains than a thread keeps facts for, taken in turn: each is told
// apart from the ones whose facts its slot held before.
TEST(KeptRoom, ChainsTakenInTurnKeepTheirOwnFacts) {
  std::vector<Paragraph> paragraphs;
  for (int i = 0; i < 40; ++i) {
    const double pt = 8 + i * 0.25;
    paragraphs.push_back({"size", "ab cd", 200, [pt](TextStyles& s) { s.fonts({family("alpha")}).size_pt(pt); }});
  }
  std::vector<Laid> alone;
  for (const Paragraph& paragraph : paragraphs) alone.push_back(lay_out_alone(paragraph));
  ASSERT_NE(alone[0], alone[1]);
  std::thread([&] {
    for (int round = 0; round < 3; ++round) {
      for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        EXPECT_EQ(lay_out(paragraphs[i]), alone[i]) << "chain " << i << ", round " << round;
      }
    }
  }).join();
}

}  // namespace kept_room_test
}  // namespace selvo::layout::inline_
