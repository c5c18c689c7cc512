// Whole documents into pages: blank pages from page breaks and parities,
// the page settings (size, margins, mirroring, bleed, marginals), page
// numbers through the page counter, the threads of the pool, and the
// introspection that the next pass reads from the pages.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "pages/pages.hpp"
#include "selvo/layout/paged_introspector.hpp"
#include "selvo/library/elements/introspection/counter_update_elem.hpp"
#include "selvo/library/elements/introspection/metadata_elem.hpp"
#include "selvo/layout/rules.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/layout_elem.hpp"
#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/introspection/counter.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/memo.hpp"
#include "support/pages_fixture.hpp"

namespace selvo::layout::testing {
namespace pages_test {

using library::CounterKey;
using library::CounterState;
using library::CounterUpdate;
using library::MarginSide;
using library::PageBleed;
using library::PageMargin;
using library::introspection::CounterUpdateElem;
using library::layout::PageElem;

Content seq(std::vector<Content> children) { return Content::sequence(std::move(children)); }

PageMargin margins(double left, double top, double right, double bottom, bool two_sided = false) {
  PageMargin margin;
  margin.automatic = false;
  auto side = [](double value) { return std::optional<MarginSide>(MarginSide{Rel::from_length(mm(value))}); };
  margin.sides = {side(left), side(top), side(right), side(bottom)};
  if (two_sided) margin.two_sided = true;
  return margin;
}

Content set_page_counter(std::uint64_t value) {
  return Content::pack(CounterUpdateElem{CounterKey::page(), CounterUpdate::set(CounterState{value})});
}

struct DocCase {
  std::string name;
  // Sets the outer page styles.
  void (*style)(Styles& styles);
  std::vector<Content> children;
};

void no_styles(Styles&) {}

// Each case laid out until introspection settles, one section per case.
std::string run_cases(const std::vector<DocCase>& cases) {
  std::string out;
  for (const DocCase& c : cases) {
    Pages pages;
    c.style(pages.styles());
    auto [document, passes] = pages.converge(seq(c.children));
    out += "## " + c.name + "\n" + describe_pages(document);
  }
  return out;
}

// Small pages keep the dumps short: 100pt by 200pt with 10pt margins, ten
// lines of "name:count:10" a page.
void small_pages(Styles& styles) {
  PageElem::set_width(styles, Smart<Length>(Length::from_abs(Abs::pt(100))));
  PageElem::set_height(styles, Smart<Length>(Length::from_abs(Abs::pt(200))));
  PageMargin margin;
  margin.automatic = false;
  margin.sides = Sides<std::optional<MarginSide>>::splat(MarginSide{Rel::from_length(Length::from_abs(Abs::pt(10)))});
  PageElem::set_margin(styles, margin);
}

// Pages 300pt by 200pt for margins in millimetres.
void wide_pages(Styles& styles) {
  PageElem::set_width(styles, Smart<Length>(Length::from_abs(Abs::pt(300))));
  PageElem::set_height(styles, Smart<Length>(Length::from_abs(Abs::pt(200))));
}

TEST(PagesGolden, BlankPagesAndParity) {
  const std::vector<DocCase> cases = {
      {"the empty document is one page", &small_pages, {}},
      {"a leading page break gives a blank first page", &small_pages,
       {pagebreak(), Flow::par("a:1:10")}},
      {"two strong breaks in a row give a blank page between them", &small_pages,
       {Flow::par("a:1:10"), pagebreak(), pagebreak(), Flow::par("b:1:10")}},
      {"a weak break never makes a blank page; a trailing strong one does", &small_pages,
       {pagebreak(true), Flow::par("a:1:10"), pagebreak(true), pagebreak()}},
      {"to odd after one page: a blank page 2, the content on page 3", &small_pages,
       {Flow::par("a:1:10"), pagebreak(false, Parity::Odd), Flow::par("b:1:10")}},
      {"to odd after two pages: nothing inserted", &small_pages,
       {Flow::par("a:20:10"), pagebreak(false, Parity::Odd), Flow::par("b:1:10")}},
      {"to even after two pages: a blank page 3", &small_pages,
       {Flow::par("a:20:10"), pagebreak(false, Parity::Even), Flow::par("b:1:10")}},
  };
  expect_golden("pages_blank.txt", run_cases(cases));
}

TEST(PagesGolden, TagsBetweenAndAfterPages) {
  const std::vector<DocCase> cases = {
      {"tags between two strong breaks open the blank page between them, at its origin",
       &small_pages,
       {Flow::par("a:1:10"), pagebreak(), set_page_counter(5), pagebreak(), Flow::par("b:1:10")}},
      {"tags after a weak break at the end go to the last page's bottom left", &small_pages,
       {Flow::par("a:1:10"), pagebreak(true), set_page_counter(5)}},
      {"tags after a strong break at the end get a page of their own", &small_pages,
       {Flow::par("a:1:10"), pagebreak(), set_page_counter(5)}},
  };
  expect_golden("pages_tags.txt", run_cases(cases));
}

TEST(PagesGolden, PageSettings) {
  const std::vector<DocCase> cases = {
      {"no settings: A4 with 25mm margins", &no_styles, {Flow::par("a:1:10")}},
      {"two-sided 30mm inside, 10mm outside, left binding: pages 1 and 3 inside left",
       [](Styles& styles) {
         wide_pages(styles);
         PageElem::set_margin(styles, margins(30, 10, 10, 10, true));
       },
       {Flow::par("a:20:10")}},
      {"the same bound right: page 1 is mirrored",
       [](Styles& styles) {
         wide_pages(styles);
         PageElem::set_margin(styles, margins(30, 10, 10, 10, true));
         PageElem::set_binding(styles, Smart<library::page::Binding>(library::page::Binding::Right));
       },
       {Flow::par("a:20:10")}},
      {"a 5mm bleed: the background starts at -5mm and is 10mm larger than the page",
       [](Styles& styles) {
         small_pages(styles);
         PageBleed bleed;
         bleed.sides = Sides<std::optional<Rel>>::splat(Rel::from_length(mm(5)));
         PageElem::set_bleed(styles, bleed);
         PageElem::set_background(
             styles, Flow::block(BlockSpec("bg:10").with_height(Sizing(Rel::from_ratio(library::Ratio(1))))));
       },
       {Flow::par("a:1:10")}},
      {"automatic width, 100pt high: margins of 2.5/21 of 100pt, as wide as the content",
       [](Styles& styles) {
         PageElem::set_width(styles, Smart<Length>());
         PageElem::set_height(styles, Smart<Length>(Length::from_abs(Abs::pt(100))));
       },
       {Flow::par("a:1:10")}},
      {"automatic width and height: 25mm margins around the content",
       [](Styles& styles) {
         PageElem::set_width(styles, Smart<Length>());
         PageElem::set_height(styles, Smart<Length>());
       },
       {Flow::par("a:2:10")}},
      {"flipped: the margins' percentages refer to the flipped width",
       [](Styles& styles) {
         small_pages(styles);
         PageElem::set_flipped(styles, true);
         PageMargin margin;
         margin.automatic = false;
         margin.sides.left = MarginSide{Rel::from_ratio(library::Ratio(0.1))};
         PageElem::set_margin(styles, margin);
       },
       {Flow::par("a:1:10")}},
  };
  expect_golden("pages_settings.txt", run_cases(cases));
}

TEST(PagesGolden, NumbersAndMarginals) {
  auto numbered = [](Styles& styles) {
    small_pages(styles);
    PageElem::set_numbering(styles, library::Numbering::pattern("1"));
  };
  const std::vector<DocCase> cases = {
      {"numbering in the footer, centred", numbered, {Flow::par("a:25:10")}},
      {"numbering at the top goes to the header",
       [](Styles& styles) {
         small_pages(styles);
         PageElem::set_numbering(styles, library::Numbering::pattern("1 / 1"));
         PageElem::set_number_align(styles, library::Alignment::both(library::HAlignment::Right,
                                                                     library::VAlignment::Top));
       },
       {Flow::par("a:25:10")}},
      {"an explicit header replaces the number at the top",
       [](Styles& styles) {
         small_pages(styles);
         PageElem::set_numbering(styles, library::Numbering::pattern("1"));
         PageElem::set_number_align(styles, library::Alignment(library::VAlignment::Top));
         PageElem::set_header(styles, Smart<std::optional<Content>>(std::optional<Content>(text("Head"))));
       },
       {Flow::par("a:1:10")}},
      {"the page counter set to 10 on page 1: pages 10 and 11", numbered,
       {set_page_counter(10), Flow::par("a:25:10")}},
      {"a header ascent beyond the margin sets the header wholly above the body",
       [](Styles& styles) {
         small_pages(styles);
         PageElem::set_header(styles, Smart<std::optional<Content>>(std::optional<Content>(text("Head"))));
         PageElem::set_header_ascent(styles, Rel::from_ratio(library::Ratio(1.5)));
       },
       {Flow::par("a:1:10")}},
  };
  expect_golden("pages_numbers.txt", run_cases(cases));
}

TEST(Pages, ConvergesWithThePagedIntrospector) {
  Pages pages;
  small_pages(pages.styles());
  PageElem::set_numbering(pages.styles(), library::Numbering::pattern("1 of 1"));
  auto [document, passes] = pages.converge(seq({Flow::par("a:25:10")}));
  ASSERT_TRUE(document.has_value());
  ASSERT_EQ(document->pages.size(), 3u);
  // The first pass knows no pages; the second shows the total; the third
  // confirms it.
  EXPECT_GE(passes, 2u);
  EXPECT_LE(passes, 3u);
  EXPECT_NE(dump_frame(document->pages[0].frame).find("1 of 3"), std::string::npos);
  EXPECT_NE(dump_frame(document->pages[2].frame).find("3 of 3"), std::string::npos);
  EXPECT_EQ(document->introspector->page_count(library::Location(0)), 3u);
}

// A run's body is memoised apart from the run and draws from a locator of
// its own; the marginals drawn after it must still get the locators the
// run's own would have handed out. A header made of the same content as a
// block of the body (both without a span, so drawn under the same key)
// would otherwise be laid out with the block's locator, and its metadata
// would share the body's location.
TEST(Pages, MarginalsLikeTheBodyGetLocationsOfTheirOwn) {
  utils::evict(0);
  const Content meta = Content::pack(library::introspection::MetadataElem{library::Value::from_int(7)});
  library::layout::BlockElem block{};
  block.body = std::optional<library::BlockBody>(library::BlockBody{meta});
  Pages pages;
  small_pages(pages.styles());
  // The total in the footer makes a second pass, which finds the body.
  PageElem::set_numbering(pages.styles(), library::Numbering::pattern("1 of 1"));
  PageElem::set_header(pages.styles(), Smart<std::optional<Content>>(std::optional<Content>(meta)));
  auto [document, passes] = pages.converge(seq({Content::pack(std::move(block)), Flow::par("a:25:10")}));
  ASSERT_TRUE(document.has_value()) << describe_pages(document);
  EXPECT_GE(passes, 2u);
  const library::ContentList found =
      document->introspector->query(library::Selector::elem(library::introspection::MetadataElem::elem()));
  // The body's and one in every page's header.
  ASSERT_EQ(found.size(), 1 + document->pages.size());
  std::set<Location> locations;
  for (const Content& content : found) {
    ASSERT_TRUE(content.location().has_value());
    locations.insert(*content.location());
  }
  EXPECT_EQ(locations.size(), found.size());
}

// The queryable tags of a frame, counted by walking it.
QueryableTags walked_tags(const Frame& frame) {
  QueryableTags counted;
  for (const auto& [point, item] : frame.items()) {
    if (const library::FrameGroup* group = item.group()) {
      counted += walked_tags(group->frame);
    } else if (const auto* tag = get_if<library::ElementTag>(&item.v)) {
      if (tag->flags().queryable) ++(tag->as_start() != nullptr ? counted.starts : counted.ends);
    }
  }
  return counted;
}

// Every finished page records the queryable tags its frame holds, wherever
// they came from: the body (gathered once with it and read from its memo in
// the passes after), the marginals, the tags pending before the page and
// those after the last page; and a body without any is marked as such. The
// introspector makes room from these counts alone, so a count short of the
// frame's is an internal fault there, and it passes over a marked body: it
// must answer as one that walked every frame itself.
TEST(Pages, FinishedPagesCountTheirQueryableTags) {
  const Content meta = Content::pack(library::introspection::MetadataElem{library::Value::from_int(7)});
  const auto block_of = [](const Content& body) {
    library::layout::BlockElem block{};
    block.body = std::optional<library::BlockBody>(library::BlockBody{body});
    return Content::pack(std::move(block));
  };
  // A header before the body makes the body a group of the page's frame.
  auto numbered = [](Styles& styles) {
    small_pages(styles);
    PageElem::set_numbering(styles, library::Numbering::pattern("1 of 1"));
    PageElem::set_header(styles, Smart<std::optional<Content>>(std::optional<Content>(text("Head"))));
  };
  auto with_header = [](Styles& styles) {
    small_pages(styles);
    PageElem::set_numbering(styles, library::Numbering::pattern("1 of 1"));
    const Content header = Content::pack(library::introspection::MetadataElem{library::Value::from_int(3)});
    PageElem::set_header(styles, Smart<std::optional<Content>>(std::optional<Content>(header)));
  };
  struct Case {
    std::string name;
    void (*style)(Styles& styles);
    std::vector<Content> children;
    // Whether some page's body holds no queryable tag, so that the
    // introspector passes over it.
    bool bodies_passed_over;
  };
  const std::vector<Case> cases = {
      {"elements in the body over several pages", numbered,
       {block_of(meta), Flow::par("a:25:10"), block_of(meta), Flow::par("b:5:10")}, true},
      {"an element in every page's header", with_header, {Flow::par("a:25:10"), block_of(meta)}, true},
      {"an element in the body of the only page", numbered, {block_of(meta), Flow::par("a:2:10")}, false},
      {"tags between two strong breaks go to the blank page between them", numbered,
       {Flow::par("a:30:10"), pagebreak(), set_page_counter(5), meta, pagebreak(), Flow::par("b:2:10")}, true},
      {"tags after a weak break at the end go to the last page", numbered,
       {Flow::par("a:30:10"), pagebreak(true), set_page_counter(5), meta}, true},
      {"a blank page for parity", numbered,
       {Flow::par("a:30:10"), pagebreak(false, Parity::Odd), block_of(meta), Flow::par("b:2:10")}, true},
  };
  for (const Case& c : cases) {
    utils::evict(0);
    Pages pages;
    c.style(pages.styles());
    auto [document, passes] = pages.converge(seq(c.children));
    ASSERT_TRUE(document.has_value()) << c.name << ": " << describe_pages(document);
    EXPECT_GE(passes, 2u) << c.name;
    std::vector<Page> counted_anew = document->pages;
    QueryableTags total;
    std::size_t passed_over = 0;
    for (std::size_t i = 0; i < document->pages.size(); ++i) {
      const Page& page = document->pages[i];
      ASSERT_TRUE(page.queryable.has_value()) << c.name << ", page " << i + 1;
      EXPECT_EQ(*page.queryable, walked_tags(page.frame)) << c.name << ", page " << i + 1;
      total += *page.queryable;
      if (page.tagless_group) {
        ++passed_over;
        ASSERT_LT(*page.tagless_group, page.frame.item_count()) << c.name << ", page " << i + 1;
        const library::FrameGroup* group = page.frame.items()[*page.tagless_group].second.group();
        ASSERT_NE(group, nullptr) << c.name << ", page " << i + 1;
        EXPECT_EQ(walked_tags(group->frame), QueryableTags{}) << c.name << ", page " << i + 1;
      }
      counted_anew[i].queryable.reset();
      counted_anew[i].tagless_group.reset();
    }
    EXPECT_GT(total.starts, 0u) << c.name;
    EXPECT_EQ(passed_over > 0, c.bodies_passed_over) << c.name;
    const PagedIntrospector recorded(document->pages);
    const PagedIntrospector walked(counted_anew);
    const library::Selector metadata = library::Selector::elem(library::introspection::MetadataElem::elem());
    const library::ContentList from_recorded = recorded.query(metadata);
    const library::ContentList from_walked = walked.query(metadata);
    ASSERT_EQ(from_recorded.size(), from_walked.size()) << c.name;
    for (std::size_t i = 0; i < from_recorded.size(); ++i) {
      const Location location = *from_walked[i].location();
      EXPECT_EQ(*from_recorded[i].location(), location) << c.name;
      EXPECT_EQ(recorded.position(location), walked.position(location)) << c.name;
    }
  }
}

// A paragraph "warn NAME" warns with its text and "fail NAME" fails with
// it; any other is text as the stand-in makes it.
DiagResult<Fragment> noisy_paragraph(Engine& engine, std::span<const Pair> pairs, SplitLocator&,
                                     const StyleChain&, Size region, bool, ParContext,
                                     const ParBaseSettings&) {
  const std::string text = plain_text(pairs);
  if (text.starts_with("fail ")) {
    return utils::unexpected(library::DiagList{SourceDiagnostic::error(Span::detached(), text)});
  }
  if (text.starts_with("warn ")) engine.sink.warn(SourceDiagnostic::warning(Span::detached(), text));
  return text_lines(text, region);
}

const InlineLayouter kNoisyLines{&noisy_paragraph, &text_inline};

// A document laid out until it settles: its pages with their numbers and
// frames as they are (locations included), or its error; and its warnings.
struct Laid {
  std::size_t pages = 0;
  std::string dump;
  std::string warnings;
};

Laid lay_out_with_threads(const std::vector<Content>& children, std::size_t threads,
                          decltype(RoutineTable::realize) realize = &realize_marked) {
  utils::evict(0);
  pages::set_page_threads(threads);
  Pages pages(realize);
  set_inline_layouter(&kNoisyLines);
  small_pages(pages.styles());
  PageElem::set_numbering(pages.styles(), library::Numbering::pattern("1"));
  const DiagResult<PagedDocument> document = pages.converge(seq(children)).first;
  pages::set_page_threads(0);
  Laid laid;
  for (const SourceDiagnostic& warning : pages.sink().warnings()) laid.warnings += warning.message.str() + "; ";
  if (!document) {
    laid.dump = describe_pages(document);
    return laid;
  }
  laid.pages = document->pages.size();
  for (const Page& page : document->pages) laid.dump += std::to_string(page.number) + " " + dump_frame(page.frame);
  return laid;
}

TEST(Pages, SameFramesWithOneAndEightThreads) {
  std::vector<Content> children;
  for (int i = 0; i < 40; ++i) {
    children.push_back(Flow::par("p" + std::to_string(i) + ":" + std::to_string(5 + i % 30) + ":10"));
    children.push_back(pagebreak(false, i % 7 == 0 ? std::optional<Parity>(Parity::Odd) : std::nullopt));
  }
  const Laid one = lay_out_with_threads(children, 1);
  const Laid eight = lay_out_with_threads(children, 8);
  ASSERT_GT(one.pages, 0u) << one.dump;
  EXPECT_GT(one.dump.size(), 1000u);
  EXPECT_EQ(one.dump, eight.dump);
}

// One long run without a page break: its paragraphs are laid out at once
// on the pool, and the pages, the warnings in document order and the first
// error in document order are those of one paragraph after another.
TEST(Pages, OneLongRunLaysOutAsOneParagraphAfterAnother) {
  struct Case {
    const char* name;
    std::vector<Content> children;
    std::size_t pages;  // 0: the layout fails
    std::string dump;   // the error, when it fails
    std::string warnings;
  };
  std::vector<Content> long_run;
  for (int i = 0; i < 60; ++i) {
    long_run.push_back(Flow::par("p" + std::to_string(i) + ":" + std::to_string(1 + i % 9) + ":10"));
    if (i % 10 == 3) long_run.push_back(Flow::par("warn w" + std::to_string(i)));
  }
  const std::vector<Case> cases = {
      {"long run", long_run, 33, "", "warn w3; warn w13; warn w23; warn w33; warn w43; warn w53; "},
      {"errors",
       {Flow::par("warn first"), Flow::par("a:3:10"), Flow::par("fail second"), Flow::par("warn third"),
        Flow::par("fail fourth"), Flow::par("b:3:10")},
       0,
       "error: fail second\n",
       "warn first; "},
  };
  for (const Case& c : cases) {
    const Laid one = lay_out_with_threads(c.children, 1);
    const Laid eight = lay_out_with_threads(c.children, 8);
    EXPECT_EQ(one.pages, c.pages) << c.name;
    if (c.pages == 0) EXPECT_EQ(one.dump, c.dump) << c.name;
    EXPECT_EQ(one.warnings, c.warnings) << c.name;
    EXPECT_EQ(one.dump, eight.dump) << c.name;
    EXPECT_EQ(one.warnings, eight.warnings) << c.name;
  }
}

// The unbreakable blocks of one long run are laid out ahead on the pool,
// into sinks of their own: among breakable ones, some warning, they give
// the pages and the warnings in document order of one block after another.
TEST(Pages, BlocksOfALongRunLayOutAsOneAfterAnother) {
  std::vector<Content> children;
  for (int i = 0; i < 30; ++i) {
    std::vector<Content> body{Flow::par("b" + std::to_string(i) + ":" + std::to_string(1 + i % 7) + ":10")};
    if (i % 6 == 3) body.push_back(Flow::par("warn w" + std::to_string(i)));
    el::BlockElem block{};
    block.body = std::optional<BlockBody>(BlockBody{seq(body)});
    if (i % 2 == 1) block.breakable = false;
    children.push_back(Content::pack(std::move(block)));
  }
  const Laid one = lay_out_with_threads(children, 1);
  const Laid eight = lay_out_with_threads(children, 8);
  ASSERT_GT(one.pages, 1u) << one.dump;
  EXPECT_EQ(one.warnings, "warn w3; warn w9; warn w15; warn w21; warn w27; ");
  EXPECT_EQ(one.dump, eight.dump);
  EXPECT_EQ(one.warnings, eight.warnings);
}

// Realization with the library's rules, which show a layout function as a
// block of its own.
DiagResult<std::vector<Pair>> realize_with_rules(RealizeMode mode, Engine& engine, SplitLocator& locator,
                                                 Arenas& arenas, const Content& content, StyleChain styles) {
  static const NativeRuleMap kRules = rules::library_rules();
  return realize::realize(mode, engine, locator, arenas, content, styles, kRules);
}

// A layout function: a line named after the size it was given.
DiagResult<library::Value> size_line(Engine&, const library::Context&, library::Args& args) {
  SELVO_TRY(auto size, args.expect<library::Dict>("size"));
  std::string name;
  for (const char* key : {"width", "height"}) {
    name += std::string(1, key[0]) + library::repr(*library::dict::get(size, key).value());
  }
  return library::Value::from_str(library::Str(name + ":1:10"));
}

constinit const library::NativeFuncData kSizeLine{.call = &size_line, .name = "size-line"};

// The layout functions of one long run, each the block its rule makes, are
// laid out ahead on the pool as at the top of a page: wherever a block
// lands, its function sees the width and the full height of the page's
// body, and the pages are those of one block after another.
TEST(Pages, LayoutFunctionsOfALongRunLayOutAsOneAfterAnother) {
  std::vector<Content> children;
  for (int i = 0; i < 30; ++i) {
    children.push_back(Flow::par("p" + std::to_string(i) + ":" + std::to_string(1 + i % 4) + ":10"));
    children.push_back(Content::pack(library::layout::LayoutElem{library::Func(kSizeLine)}));
  }
  const Laid one = lay_out_with_threads(children, 1, &realize_with_rules);
  const Laid eight = lay_out_with_threads(children, 8, &realize_with_rules);
  ASSERT_GT(one.pages, 1u) << one.dump;
  std::size_t sized = 0;
  for (std::size_t at = one.dump.find("w80pth180pt"); at != std::string::npos;
       at = one.dump.find("w80pth180pt", at + 1)) {
    ++sized;
  }
  EXPECT_EQ(sized, 30u) << one.dump;
  EXPECT_EQ(one.dump, eight.dump);
  EXPECT_EQ(one.warnings, eight.warnings);
}

// Blocks nested far past the layout depth limit: the pool thread's stack
// holds every level up to the limit, and the limit ends the layout with its
// error.
TEST(Pages, DeeplyNestedBlocksOnThePoolEndInTheDepthError) {
  Content body = Flow::par("deep:1:10");
  for (int i = 0; i < 200; ++i) {
    el::BlockElem block{};
    block.body = std::optional<BlockBody>(BlockBody{body});
    body = Content::pack(std::move(block));
  }
  for (std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
    pages::set_page_threads(threads);
    Pages pages;
    EXPECT_EQ(describe_pages(pages.layout(seq({body, pagebreak(), body}))),
              "error: maximum layout depth exceeded\n");
  }
  pages::set_page_threads(0);
}

// ---- The pool ------------------------------------------------------------------------------

std::size_t stack_size_of_this_thread() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  std::size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

TEST(PagePool, RunsEveryIndexOnLargeStacksAwayFromTheCaller) {
  for (std::size_t threads : {std::size_t{1}, std::size_t{3}}) {
    pages::set_page_threads(threads);
    constexpr std::size_t kCount = 64;
    std::vector<std::size_t> stacks(kCount, 0);
    std::vector<int> calls(kCount, 0);
    // Not vector<bool>: its packed bits would make the workers' writes race.
    std::vector<char> on_caller(kCount, 1);
    const pthread_t caller = pthread_self();
    pages::for_each_on_pool(kCount, [&](std::size_t i) {
      ++calls[i];
      stacks[i] = stack_size_of_this_thread();
      on_caller[i] = pthread_equal(pthread_self(), caller) != 0;
    });
    for (std::size_t i = 0; i < kCount; ++i) {
      EXPECT_EQ(calls[i], 1) << i;
      EXPECT_GE(stacks[i], pages::kPageThreadStack) << i;
      EXPECT_EQ(on_caller[i], 0) << i;
    }
  }
  pages::set_page_threads(0);
}

// Work the pool runs shares its nested work with the pool's threads;
// anywhere else the nested work stays on the caller.
TEST(PagePool, NestedWorkRunsOnThePoolOnlyInsidePoolWork) {
  const pthread_t caller = pthread_self();
  std::vector<int> calls(16, 0);
  pages::for_each_nested(calls.size(), [&](std::size_t i) {
    ++calls[i];
    EXPECT_TRUE(pthread_equal(pthread_self(), caller) != 0) << i;
  });
  EXPECT_EQ(calls, std::vector<int>(16, 1));

  pages::set_page_threads(3);
  constexpr std::size_t kOuter = 4;
  constexpr std::size_t kInner = 50;
  std::vector<std::vector<int>> inner(kOuter, std::vector<int>(kInner, 0));
  std::vector<char> on_caller(kOuter * kInner, 0);
  pages::for_each_on_pool(kOuter, [&](std::size_t outer) {
    pages::for_each_nested(kInner, [&](std::size_t i) {
      ++inner[outer][i];
      on_caller[outer * kInner + i] = pthread_equal(pthread_self(), caller) != 0;
      EXPECT_GE(stack_size_of_this_thread(), pages::kPageThreadStack);
    });
  });
  pages::set_page_threads(0);
  for (std::size_t outer = 0; outer < kOuter; ++outer) {
    EXPECT_EQ(inner[outer], std::vector<int>(kInner, 1)) << outer;
  }
  EXPECT_EQ(on_caller, std::vector<char>(kOuter * kInner, 0));
}

// Work handed on from a loop's calls, and the work it hands on in turn, has
// run and let go of what it captured by the time the loop returns: left in
// the queue, it would never run once the process ends.
TEST(PagePool, HandedOnWorkEndsBeforeTheLoopReturns) {
  for (std::size_t threads : {std::size_t{1}, std::size_t{3}}) {
    pages::set_page_threads(threads);
    constexpr std::size_t kCount = 8;
    const auto held = std::make_shared<int>(0);
    std::atomic<int> ran{0};
    pages::for_each_on_pool(kCount, [&](std::size_t) {
      pages::enqueue_on_pool([held, &ran] {
        // Slow enough that the loop's own calls end first.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pages::enqueue_on_pool([held, &ran] { ++ran; });
        ++ran;
      });
    });
    EXPECT_EQ(ran.load(), 2 * static_cast<int>(kCount)) << threads;
    EXPECT_EQ(held.use_count(), 1) << threads;
  }
  pages::set_page_threads(0);

  // Outside the pool's work nothing would wait for it: it runs at once.
  int ran_here = 0;
  pages::enqueue_on_pool([&] { ++ran_here; });
  EXPECT_EQ(ran_here, 1);
}

TEST(PagePool, InternalFaultsCrossBackToTheCaller) {
  EXPECT_THROW(pages::for_each_on_pool(8,
                                       [](std::size_t i) {
                                         if (i == 5) utils::fault("a fault on the pool");
                                       }),
               utils::InternalError);
}

// ---- Collection ----------------------------------------------------------------------------

struct Tags {
  std::deque<Content> contents;
  std::vector<Pair> pairs;
  StyleChain chain;

  void push(Content content) {
    contents.push_back(std::move(content));
    pairs.push_back(Pair{&contents.back(), chain});
  }
  Content element(std::uint64_t location) {
    return Content(text("e" + std::to_string(location))).located(library::Location(location));
  }
  void start(std::uint64_t location) {
    push(library::tag_content(ElementTag::start(element(location), {true, false})));
  }
  void end(std::uint64_t location) {
    push(library::tag_content(ElementTag::end(library::Location(location), location, {true, false})));
  }
  void brk() { push(pagebreak()); }
  void body(const std::string& name) { push(text(name)); }

  std::string order() const {
    std::string out;
    for (const Pair& pair : pairs) {
      if (!out.empty()) out += " ";
      if (pair.content->is<library::introspection::TagElem>()) {
        const ElementTag& tag = library::fields_of<library::introspection::TagElem>(*pair.content).tag;
        const std::string n = std::to_string(static_cast<std::uint64_t>(
            tag.as_start() ? tag.as_start()->location()->bits() : tag.as_end()->location.bits()));
        out += (tag.as_start() ? "S" : "E") + n;
      } else if (pair.content->is<el::PagebreakElem>()) {
        out += "|";
      } else {
        out += pair.content->plain_text();
      }
    }
    return out;
  }
};

TEST(PageItems, UnfinishedStartTagsMoveBehindThePageBreak) {
  struct Case {
    void (*build)(Tags& tags);
    std::string order;
    std::string items;
  };
  const Case cases[] = {
      // The start tag of 1 has no end before the break: it moves behind it.
      {[](Tags& t) { t.body("a"); t.start(1); t.brk(); t.body("b"); t.end(1); },
       "a | S1 b E1", "run(1) run(3)"},
      // A start and end pair before the break stays.
      {[](Tags& t) { t.body("a"); t.start(1); t.end(1); t.brk(); t.body("b"); },
       "a S1 E1 | b", "run(3) run(1)"},
      // Tags between two breaks: a tag group, carried to the blank page
      // the second break makes.
      {[](Tags& t) { t.body("a"); t.brk(); t.start(2); t.end(2); t.brk(); t.body("b"); },
       "a | S2 E2 | b", "run(1) tags(2) run(0) run(1)"},
      // Only tags: one page holds them.
      {[](Tags& t) { t.start(3); t.end(3); }, "S3 E3", "run(2)"},
      // An unfinished start tag at the very end stays where it is.
      {[](Tags& t) { t.body("a"); t.start(4); }, "a S4", "run(2)"},
  };
  for (const Case& c : cases) {
    Tags tags;
    c.build(tags);
    SplitLocator locator = Locator(3).split();
    const std::vector<pages::collect::Item> items =
        pages::collect_page_items(tags.pairs, locator, StyleChain());
    std::string described;
    for (const pages::collect::Item& item : items) {
      if (!described.empty()) described += " ";
      if (const auto* run = std::get_if<pages::collect::PageRun>(&item)) {
        described += "run(" + std::to_string(run->children.size()) + ")";
      } else if (const auto* group = std::get_if<pages::collect::TagGroup>(&item)) {
        described += "tags(" + std::to_string(group->children.size()) + ")";
      } else {
        described += "parity";
      }
    }
    EXPECT_EQ(tags.order(), c.order);
    EXPECT_EQ(described, c.items) << c.order;
  }
}

}  // namespace pages_test
}  // namespace selvo::layout::testing
