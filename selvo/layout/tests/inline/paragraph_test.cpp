// Paragraphs laid out for real through the flow: lines stacked in their
// regions, compared with golden frame dumps under tests/data/.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fixtures.hpp"
#include "selvo/layout/flow.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/model/par_line_marker.hpp"
#include "selvo/library/foundations/native_rules.hpp"
#include "selvo/realize/realize.hpp"
#include "support/golden.hpp"

namespace selvo::layout::inline_ {
namespace paragraph_test {

using namespace testing;  // NOLINT: the fixtures of this folder
using layout::testing::describe;
using layout::testing::expect_golden;

// Realizes with an empty map of native rules, so what these tests lay out does not depend on any
// rule from such a map. The signature has to match the engine's `realize` routine, because
// `lay_out` stores the address of this function there.
library::DiagResult<std::vector<library::Pair>> realize_plain(library::RealizeMode mode, library::Engine& engine,
                                                             library::SplitLocator& locator, library::Arenas& arenas,
                                                             const library::Content& content,
                                                             StyleChain styles) {
  static const library::NativeRuleMap kNoRules;
  return realize::realize(mode, engine, locator, arenas, content, styles, kNoRules);
}

// Lays one paragraph of `text` out in `regions` through the flow.
library::DiagResult<library::Fragment> lay_out(const std::string& text, const TextStyles& styles,
                                               library::Regions regions) {
  // Each call gets its own engine and locator, so two layouts of the same text share neither. The
  // routine is installed before the layout call that runs with this engine.
  FontEngine test;
  test.routines.realize = &realize_plain;
  library::model::ParElem par{};
  par.body = library::Content::pack(TextElem{library::Str(text)});
  library::Locator locator;
  return layout_fragment(test.engine, library::Content::pack(std::move(par)), locator, styles.chain(), regions);
}

// The dump with the numbers of locations left out: an element's identity
// is hashed from its address, which moves between processes.
std::string without_locations(const std::string& dump) {
  // Each location becomes the same fixed text. A golden dump therefore still shows where a
  // location stands, but not whether two of them are equal.
  return layout::testing::replace_locations(dump, [](std::string_view) { return "Location(_)"; });
}

TEST(InlineLayout, TheFlowLaysAParagraphOutInLines) {
  TextStyles styles;
  styles.fonts({family("alpha")}).size_pt(10);
  // 14 bytes at 5 pt a letter and 2.5 pt a space: "ab cd " fits in 30 pt.
  const auto fragment =
      lay_out("ab cd ef gh ij", styles, library::Regions::one({Abs::pt(30), Abs::pt(200)}, {false, false}));
  // Stops here on a failed layout, because the lines below dereference the fragment.
  ASSERT_TRUE(fragment.has_value()) << fragment.error()[0].message.str();
  ASSERT_EQ(fragment->size(), 1u);
  // Three lines of text stacked in the one region: "ab cd ", "ef gh ", "ij".
  std::vector<double> ys;
  // Collects one height for each text item, in frame order. "ab cd ef" would need 35 pt, so the 30
  // pt region breaks after "cd", and "ef gh ij" breaks after "gh" in the same way. With one run of
  // text on each line, three items mean three lines, and strictly rising heights mean that they
  // are stacked downwards in order.
  for (const auto& [pos, item] : fragment->frames()[0].items()) {
    if (holds_alternative<library::TextItemRef>(item.v)) ys.push_back(pos.y.to_pt());
  }
  ASSERT_EQ(ys.size(), 3u);
  EXPECT_LT(ys[0], ys[1]);
  EXPECT_LT(ys[1], ys[2]);
}

TEST(InlineLayout, NumberedLinesStartWithTheMarkerAtTheirBaseline) {
  // Lays out the same three lines with or without numbering and returns the heights of the marker
  // starts and of the text items. The checks inside are EXPECT because a fatal ASSERT needs a
  // function returning void, and this lambda returns a pair.
  const auto marker_and_text_ys = [](bool numbered) {
    TextStyles styles;
    styles.fonts({family("alpha")}).size_pt(10);
    if (numbered) styles.numbered();
    const auto fragment =
        lay_out("ab cd ef gh ij", styles, library::Regions::one({Abs::pt(30), Abs::pt(200)}, {false, false}));
    EXPECT_TRUE(fragment.has_value());
    std::vector<double> markers;
    std::vector<double> ends;
    std::vector<double> texts;
    std::vector<library::Location> locations;
    for (const auto& [pos, item] : fragment->frames()[0].items()) {
      if (holds_alternative<library::TextItemRef>(item.v)) texts.push_back(pos.y.to_pt());
      const auto* tag = get_if<library::ElementTag>(&item.v);
      if (tag == nullptr) continue;
      if (const auto* start = tag->as_start();
          start != nullptr && start->elem() == library::model::ParLineMarker::elem()) {
        markers.push_back(pos.y.to_pt());
        locations.push_back(*start->location());
      }
      // An end tag is recognized by its location alone, so it counts only if the matching marker
      // start was already seen. A marker closed before it was opened would leave `ends` shorter
      // and fail the comparison with `markers` below.
      if (const auto* end = tag->as_end();
          end != nullptr && std::find(locations.begin(), locations.end(), end->location) != locations.end()) {
        ends.push_back(pos.y.to_pt());
      }
    }
    // Every line's marker has its own location.
    for (std::size_t i = 1; i < locations.size(); ++i) EXPECT_NE(locations[i], locations[i - 1]);
    // Each marker closes at the height where it opens, and in the same order, so the pairs do not
    // spread over several lines.
    EXPECT_EQ(markers, ends);
    return std::pair(markers, texts);
  };
  const auto [markers, texts] = marker_and_text_ys(true);
  EXPECT_EQ(texts.size(), 3u);
  // The heights are compared exactly, without a tolerance: a marker must sit at the very position
  // of its line's text, and there must be one for each of the three text items.
  EXPECT_EQ(markers, texts);
  EXPECT_TRUE(marker_and_text_ys(false).first.empty());
}

TEST(InlineLayout, TheMarkerCarriesTheParagraphsNumberSettings) {
  // Adds the font, size and numbering to the caller's styles, which may already hold a placement,
  // and returns the element of the first marker start found. The result is held by value because
  // the fragment is gone once the lambda returns. It is empty if no marker was laid out.
  const auto marker_in = [](TextStyles& styles) -> std::optional<library::Content> {
    styles.fonts({family("alpha")}).size_pt(10).numbered();
    const auto fragment =
        lay_out("ab", styles, library::Regions::one({Abs::pt(30), Abs::pt(200)}, {false, false}));
    EXPECT_TRUE(fragment.has_value());
    for (const auto& [pos, item] : fragment->frames()[0].items()) {
      const auto* tag = get_if<library::ElementTag>(&item.v);
      const auto* start = tag != nullptr ? tag->as_start() : nullptr;
      if (start != nullptr && start->is<library::model::ParLineMarker>()) return start->element();
    }
    return std::nullopt;
  };
  using library::model::ParLineMarker;

  TextStyles plain;
  const std::optional<library::Content> defaults = marker_in(plain);
  ASSERT_TRUE(defaults.has_value());
  const ParLineMarker& unset = library::fields_of<ParLineMarker>(*defaults);
  // With numbering on and no placement given, the alignment and the clearance stay auto, and the
  // margin is the start side.
  EXPECT_EQ(unset.numbering, library::Numbering::pattern("1"));
  EXPECT_TRUE(unset.number_align.is_auto());
  EXPECT_EQ(unset.number_margin, library::OuterHAlignment::Start);
  EXPECT_TRUE(unset.number_clearance.is_auto());

  TextStyles placed;
  // Each value differs from what the unset case gives, so a setting lost on its way to the marker
  // shows up as a mismatch. The clearance mixes 3 pt with 1 em, and both parts must arrive
  // unresolved.
  placed.number_placement(library::HAlignment::Center, library::OuterHAlignment::End,
                          library::Length{Abs::pt(3), library::Em(1)});
  const std::optional<library::Content> given = marker_in(placed);
  ASSERT_TRUE(given.has_value());
  const ParLineMarker& set = library::fields_of<ParLineMarker>(*given);
  EXPECT_EQ(set.number_align, library::Smart<library::HAlignment>(library::HAlignment::Center));
  EXPECT_EQ(set.number_margin, library::OuterHAlignment::End);
  EXPECT_EQ(set.number_clearance,
            library::Smart<library::Length>(library::Length{Abs::pt(3), library::Em(1)}));
}

// One paragraph, the dump it is compared with and the region width in points. `style` is a plain
// function pointer, so the lambdas in the table cannot capture anything.
struct GoldenCase {
  const char* file;
  const char* text;
  void (*style)(TextStyles&);
  double width;
};

TEST(InlineLayout, ParagraphsMatchTheirGoldenDumps) {
  const std::vector<GoldenCase> cases{
      {"par_justified.txt",
       "the quick brown fox jumps over the lazy dog and then runs far away into the deep green wood where "
       "nobody sees it again",
       [](TextStyles& s) { s.fonts({family("alpha")}).justify(true); }, 120},
      {"par_rtl.txt", "\u05D0\u05D1 \u05D2\u05D0\u05D1 \u05D1\u05D2 \u05D0\u05D0\u05D1\u05D2 \u05D2 \u05D1\u05D0",
       [](TextStyles& s) { s.fonts({family("hebr"), family("alpha")}).dir(Dir::RTL); }, 40},
      {"par_hyphenated.txt", "extraordinarily incomprehensible characterization of hyphenation",
       [](TextStyles& s) { s.fonts({family("alpha")}).lang("en").hyphenate(true).justify(true); }, 60},
      {"par_cjk.txt", "日本中。日本「中」日本中、日本中日本。中日本！中日本",
       [](TextStyles& s) { s.fonts({family("beta")}).lang("zh"); }, 55},
  };
  for (const GoldenCase& c : cases) {
    TextStyles styles;
    // The common size comes first, so that the case's own function runs last and can add to these
    // styles.
    styles.size_pt(10);
    c.style(styles);
    const library::Regions regions = library::Regions::one({Abs::pt(c.width), Abs::pt(500)}, {true, false});
    expect_golden(c.file, without_locations(describe(lay_out(c.text, styles, regions))));
  }
}

TEST(InlineLayout, ThreePagesOfPlainTextAreStable) {
  std::string text;
  // One repetition has 43 letters and 11 spaces, 242.5 pt in all. The whole text is about 6320 pt
  // long, or roughly 42 lines of 150 pt, enough to run past the first region.
  for (int i = 0; i < 26; ++i) text += "plain words of text fill the page line after line and ";
  text += "end";
  TextStyles styles;
  styles.fonts({family("alpha")}).size_pt(10).justify(true);
  const auto run = [&] {
    // The first region and the two in the backlog are each 200 pt high, which gives the three
    // pages.
    const std::vector<Abs> backlog{Abs::pt(200), Abs::pt(200)};
    library::Regions regions{library::Size{Abs::pt(150), Abs::pt(200)}, Abs::pt(200), {}, std::nullopt, {true, false}};
    regions.with_backlog(backlog);
    return describe(lay_out(text, styles, regions));
  };
  // Identical between runs in one process, locations included.
  const std::string first = run();
  EXPECT_EQ(first, run());
  expect_golden("par_three_pages.txt", without_locations(first));
}

}  // namespace paragraph_test
}  // namespace selvo::layout::inline_
