// What a reader navigates by: the outline of headings, named destinations,
// link annotations and page labels, read back from the written file.
#include <gtest/gtest.h>

#include <memory>

#include "convert/labels.hpp"
#include "selvo/layout/blocks.hpp"
#include "selvo/layout/paged_introspector.hpp"
#include "selvo/library/elements/model/emph_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/model/numbering.hpp"
#include "support/export.hpp"
#include "support/introspected.hpp"
#include "support/readback.hpp"

namespace selvo::pdf {
namespace navigation_test {

using namespace selvo::library;
using testing::document_of;
using testing::export_ok;
using testing::read_back;
using testing::text_of;
using testing::untagged;

struct HeadingSpec {
  HeadingSpec(std::uint64_t level_in, std::string title_in, std::size_t page_in = 0, double y_in = 100,
              std::optional<std::string> label_in = std::nullopt, std::optional<bool> bookmarked_in = std::nullopt,
              std::optional<std::string> numbers_in = std::nullopt)
      : level(level_in), title(std::move(title_in)), page(page_in), y(y_in), label(std::move(label_in)),
        bookmarked(bookmarked_in), numbers(std::move(numbers_in)) {}
  std::uint64_t level = 1;
  std::string title;
  std::size_t page = 0;  // 0-based
  double y = 100;        // points from the top
  std::optional<std::string> label;
  std::optional<bool> bookmarked;
  std::optional<std::string> numbers;
};

Content heading(const HeadingSpec& spec, std::uint64_t location) {
  model::HeadingElem fields;
  fields.level = Smart<NonZeroU64>(NonZeroU64{spec.level});
  fields.body = Content::pack(text::TextElem{Str(spec.title)});
  if (spec.bookmarked) fields.bookmarked = Smart<bool>(*spec.bookmarked);
  if (spec.numbers) fields.numbers = Str(*spec.numbers);
  Content content = Content::pack(std::move(fields)).located(Location(location));
  if (spec.label) content.set_label(*Label::construct(*spec.label));
  return content;
}

layout::PagedDocument with_headings(std::size_t pages, const std::vector<HeadingSpec>& specs) {
  std::vector<std::tuple<Content, std::size_t, Point>> elements;
  std::uint64_t location = 1;
  for (const HeadingSpec& spec : specs) {
    elements.emplace_back(heading(spec, location++), spec.page, Point{Abs::pt(50), Abs::pt(spec.y)});
  }
  return document_of(pages, elements);
}

// The outline as nested titles: "A(B,C),D".
std::string shape_of(const nlohmann::json& entries) {
  std::string out;
  for (const auto& entry : entries) {
    if (!out.empty()) out += ",";
    out += entry["title"].get<std::string>();
    if (!entry["kids"].empty()) out += "(" + shape_of(entry["kids"]) + ")";
  }
  return out;
}

TEST(Outline, NestsHeadingsByLevel) {
  struct Case {
    std::vector<HeadingSpec> headings;
    std::string expected;
  };
  const Case cases[] = {
      {{{1, "A"}, {2, "B"}, {2, "C"}, {1, "D"}}, "A(B,C),D"},
      {{{1, "A"}, {3, "B"}}, "A(B)"},
      {{{2, "A"}, {1, "B"}}, "A,B"},
      // A left-out heading keeps its subheadings from nesting under the
      // entry before it.
      {{{1, "A"}, {1, "B", 0, 100, std::nullopt, false}, {2, "C"}}, "A,C"},
      {{{1, "A"}, {2, "B", 0, 100, std::nullopt, true}}, "A(B)"},
      {{{1, "Intro", 0, 100, std::nullopt, std::nullopt, "1."}}, "1. Intro"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    const auto bytes = export_ok(with_headings(1, c.headings), untagged());
    EXPECT_EQ(shape_of(read_back(bytes).json["outlines"]), c.expected);
  }
}

TEST(Outline, PointsAtTheHeadingAndLeavesOutPagesNotExported) {
  PdfExportOptions options = untagged();
  const auto document = with_headings(3, {{1, "First", 0, 5}, {1, "Third", 2, 300}, {2, "Sub", 2, 400}});
  auto all = read_back(export_ok(document, options));
  auto outlines = all.json["outlines"];
  ASSERT_EQ(outlines.size(), 2u);
  // At the top of its page the destination's y is clamped to the top.
  auto first = outlines[0]["dest"];
  EXPECT_EQ(text_of(first[1]), "/XYZ");
  EXPECT_FLOAT_EQ(first[3].get<float>(), 595.0f);
  EXPECT_EQ(outlines[1]["destpageposfrom1"].get<int>(), 3);
  EXPECT_FLOAT_EQ(outlines[1]["dest"][3].get<float>(), 595.0f - 290.0f);

  options.page_ranges = std::vector<PageRange>{{1, 2}};
  auto part = read_back(export_ok(document, options));
  EXPECT_EQ(shape_of(part.json["outlines"]), "First");
}

// A document handed over gives the same file, and its introspector, which
// holds every located element, goes once the outline is made.
TEST(Outline, HandedOverLetsGoOfTheIntrospector) {
  const auto document = with_headings(2, {{1, "First", 0, 5}, {2, "Sub", 1, 300}});
  PdfExportOptions tagged;
  for (const PdfExportOptions& options : {untagged(), tagged}) {
    const auto expected = export_ok(document, options);
    layout::PagedDocument handed = document;
    auto result = write_pdf(std::move(handed), options);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, expected);
    EXPECT_EQ(handed.introspector, nullptr);  // NOLINT(bugprone-use-after-move)
    EXPECT_NE(document.introspector, nullptr);
  }
}

// A document handed over whole, its frames its own, lets go of its tags'
// elements and of its introspector before its pages are drawn: its links to
// located elements (one to a location nowhere in it, which leads to the
// first page), its named destinations and its outline lead where they did.
TEST(Outline, HandedOverWholeKeepsItsLinksAndOutline) {
  const auto make = [](bool links) {
    auto document = with_headings(3, {{1, "First", 0, 5}, {2, "Sub", 1, 300}, {1, "Last", 2, 120, "end"}});
    const std::vector<std::pair<std::size_t, std::uint64_t>> targets{{0, 2}, {0, 3}, {0, 7}, {2, 1}};
    for (const auto& [page, target] : targets) {
      if (!links) break;
      document.pages[page].frame.push(Point{Abs::pt(10), Abs::pt(30)},
                                      LinkItem{layout::link_payload(Destination(Location(target))),
                                               Size{Abs::pt(40), Abs::pt(12)}});
    }
    document.introspector = std::make_shared<layout::PagedIntrospector>(document.pages);
    return document;
  };
  struct Case {
    const char* name;
    PdfExportOptions options;
    bool links;
  };
  const Case cases[] = {{"untagged", untagged(), true}, {"tagged", PdfExportOptions{}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto expected = export_ok(make(c.links), c.options);
    auto result = write_pdf(make(c.links), c.options);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, expected);
    auto read = read_back(*result);
    if (c.links) {
      EXPECT_EQ(read.pages()[0]["/Annots"].size(), 3u);
      EXPECT_EQ(read.pages()[2]["/Annots"].size(), 1u);
    }
    EXPECT_EQ(shape_of(read.json["outlines"]), "First(Sub),Last");
  }
}

TEST(NamedDestinations, FirstLabelWinsAndLinksUseIt) {
  auto document = with_headings(2, {{1, "A", 0, 200, "intro"}, {1, "B", 1, 50, "intro"}, {1, "C", 1, 80, "end"}});
  // Links on the first page to the location of the heading labelled "end",
  // and to "#intro" and "#missing" (which leads nowhere and is left out).
  document.pages[0].frame.push(Point{Abs::pt(10), Abs::pt(10)},
                               LinkItem{layout::link_payload(Destination(Location(3))), Size{Abs::pt(40), Abs::pt(12)}});
  for (const char* fragment : {"#intro", "#missing"}) {
    document.pages[0].frame.push(Point{Abs::pt(10), Abs::pt(30)},
                                 LinkItem{layout::link_payload(Destination(*Url::from_str(Str(fragment)))),
                                          Size{Abs::pt(40), Abs::pt(12)}});
  }
  document.introspector = std::make_shared<layout::PagedIntrospector>(document.pages);
  auto read = read_back(export_ok(document, untagged()));
  auto names = read.resolve(read.resolve(read.catalog()["/Names"])["/Dests"])["/Names"];
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(text_of(names[0]), "end");
  EXPECT_EQ(text_of(names[2]), "intro");
  // The first heading labelled "intro" is on page 1, 190 pt below the top.
  EXPECT_FLOAT_EQ(names[3][3].get<float>(), 595.0f - 190.0f);
  EXPECT_EQ(text_of(names[3][0]), text_of(read.json["pages"][0]["object"]));

  auto annots = read.pages()[0]["/Annots"];
  ASSERT_EQ(annots.size(), 2u);
  EXPECT_EQ(text_of(read.resolve(annots[0])["/Dest"]), "end");
  EXPECT_EQ(text_of(read.resolve(annots[1])["/Dest"]), "intro");
}

TEST(NamedDestinations, LabelsOnPagesLeftOutStayUsed) {
  // The first "intro" is on page 2, which is not exported: neither it nor
  // the later heading of the same label gets a destination.
  PdfExportOptions options = untagged();
  options.page_ranges = std::vector<PageRange>{{1, 1}, {3, 3}};
  options.tagged = false;
  const auto document = with_headings(3, {{1, "A", 1, 100, "intro"}, {1, "B", 2, 100, "intro"}, {1, "C", 2, 200, "end"}});
  auto read = read_back(export_ok(document, options));
  auto names = read.resolve(read.resolve(read.catalog()["/Names"])["/Dests"])["/Names"];
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(text_of(names[0]), "end");
  // Document page 3 is the file's second page.
  EXPECT_EQ(text_of(names[1][0]), text_of(read.json["pages"][1]["object"]));
}

TEST(NamedDestinations, ExtraNamesComeBeforeHeadings) {
  // The caller names the location of heading C "intro" as well: its name
  // comes first, so the heading labelled "intro" gets none, and a location
  // with two names keeps the later one for its links.
  auto document = with_headings(2, {{1, "A", 0, 200, "intro"}, {1, "C", 1, 80, "end"}});
  document.pages[0].frame.push(Point{Abs::pt(10), Abs::pt(30)},
                               LinkItem{layout::link_payload(Destination(*Url::from_str(Str("#intro")))),
                                        Size{Abs::pt(40), Abs::pt(12)}});
  document.introspector = std::make_shared<layout::PagedIntrospector>(document.pages);
  PdfExportOptions options = untagged();
  options.extra_named = {{Location(2), "intro"}};
  auto read = read_back(export_ok(document, options));
  auto names = read.resolve(read.resolve(read.catalog()["/Names"])["/Dests"])["/Names"];
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(text_of(names[0]), "end");
  EXPECT_EQ(text_of(names[2]), "intro");
  EXPECT_EQ(text_of(names[3][0]), text_of(read.json["pages"][1]["object"]));
  auto annots = read.pages()[0]["/Annots"];
  ASSERT_EQ(annots.size(), 1u);
  EXPECT_EQ(text_of(read.resolve(annots[0])["/Dest"]), "intro");
}

// A document handed over has what the export asks of its introspector
// answered before the tags are read: a name the caller gives to a located
// element that is no heading leads where it does when the introspector
// stays to the end.
TEST(NamedDestinations, ExtraNamesOfHandedOverDocumentsLeadWhereTheyDid) {
  const auto make = [] {
    std::vector<std::tuple<Content, std::size_t, Point>> elements;
    elements.emplace_back(heading({1, "A", 0, 200, "intro"}, 1), 0, Point{Abs::pt(50), Abs::pt(200)});
    elements.emplace_back(
        Content::pack(model::EmphElem{Content::pack(text::TextElem{Str("e")})}).located(Location(7)), 1,
        Point{Abs::pt(50), Abs::pt(260)});
    return document_of(2, elements);
  };
  PdfExportOptions tagged;
  tagged.extra_named = {{Location(7), "aside"}};
  PdfExportOptions plain = untagged();
  plain.extra_named = tagged.extra_named;
  for (const PdfExportOptions& options : {plain, tagged}) {
    SCOPED_TRACE(options.tagged ? "tagged" : "untagged");
    const auto expected = export_ok(make(), options);
    auto result = write_pdf(make(), options);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, expected);
    auto read = read_back(*result);
    auto names = read.resolve(read.resolve(read.catalog()["/Names"])["/Dests"])["/Names"];
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(text_of(names[0]), "aside");
    EXPECT_EQ(text_of(names[1][0]), text_of(read.json["pages"][1]["object"]));
  }
}

TEST(LinkResolver, LocationsInOtherDocumentsBecomeRelativeLinks) {
  auto document = with_headings(1, {{1, "A", 0, 200}});
  for (std::uint64_t target : {1, 9}) {
    document.pages[0].frame.push(Point{Abs::pt(10), Abs::pt(30)},
                                 LinkItem{layout::link_payload(Destination(Location(target))),
                                          Size{Abs::pt(40), Abs::pt(12)}});
  }
  document.introspector = std::make_shared<layout::PagedIntrospector>(document.pages);
  PdfExportOptions options = untagged();
  // Location 9 lies in another document; location 1 is answered as an
  // anchor of this one, which keeps the link to its own page.
  options.link_resolver = [](Location location) -> std::optional<ResolvedLink> {
    if (location == Location(9)) {
      return ResolvedLink(ResolvedLink::Relative{*syntax::VirtualPath::create("/book/part1.svo"),
                                                 *syntax::VirtualPath::create("/book/notes/part 2.svo"),
                                                 Str("sec")});
    }
    return ResolvedLink(ResolvedLink::Anchor{Str("a")});
  };
  auto read = read_back(export_ok(document, options));
  auto annots = read.pages()[0]["/Annots"];
  ASSERT_EQ(annots.size(), 2u);
  EXPECT_TRUE(read.resolve(annots[0]).contains("/Dest"));
  EXPECT_EQ(text_of(read.resolve(read.resolve(annots[1])["/A"])["/URI"]), "notes/part%202.svo#sec");
}

TEST(PageLabels, FromNumberings) {
  struct Case {
    std::string pattern;
    std::uint64_t number;
    std::optional<PageLabel::Style> style;
    std::optional<std::string> prefix;
    std::optional<std::uint32_t> start;
  };
  using S = PageLabel::Style;
  const Case cases[] = {
      {"1", 5, S::Decimal, std::nullopt, 5},
      {"i", 3, S::LowerRoman, std::nullopt, 3},
      {"I", 4, S::UpperRoman, std::nullopt, 4},
      {"a", 26, S::LowerAlpha, std::nullopt, 26},
      {"a", 27, std::nullopt, "aa", std::nullopt},
      {"p-1", 2, S::Decimal, "p-", 2},
      {"1)", 2, std::nullopt, "2)", std::nullopt},
      {"\xce\xb1", 2, std::nullopt, "\xce\xb2", std::nullopt},
      {"1", 0, S::Decimal, std::nullopt, std::nullopt},
      {"1", 4294967296ull, S::Decimal, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto label = generate_page_label(Numbering::pattern(c.pattern), c.number);
    ASSERT_TRUE(label) << c.pattern;
    EXPECT_EQ(label->style, c.style) << c.pattern << " " << c.number;
    EXPECT_EQ(label->prefix, c.prefix) << c.pattern << " " << c.number;
    EXPECT_EQ(label->start, c.start) << c.pattern << " " << c.number;
  }
}

TEST(PageLabels, AreWrittenAsRanges) {
  layout::PagedDocument document;
  for (int i = 0; i < 5; ++i) {
    layout::Page page = testing::page_of({});
    page.numbering = Numbering::pattern(i < 2 ? "i" : "1");
    page.number = i < 2 ? static_cast<std::uint64_t>(i + 1) : static_cast<std::uint64_t>(i - 1);
    document.pages.push_back(std::move(page));
  }
  auto read = read_back(export_ok(document, untagged()));
  auto labels = read.json["pagelabels"];
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0]["index"].get<int>(), 0);
  EXPECT_EQ(text_of(labels[0]["label"]["/S"]), "/r");
  EXPECT_EQ(labels[1]["index"].get<int>(), 2);
  EXPECT_EQ(text_of(labels[1]["label"]["/S"]), "/D");
  EXPECT_EQ(labels[1]["label"]["/St"].get<int>(), 1);
}

}  // namespace navigation_test
}  // namespace selvo::pdf
