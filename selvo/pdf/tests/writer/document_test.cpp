#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "selvo/pdf/document.hpp"
#include "selvo/utils/fault.hpp"
#include "support/samples.hpp"

namespace selvo::pdf {
namespace document_test {

std::vector<std::uint8_t> finish(Document&& document) {
  auto bytes = std::move(document).finish();
  EXPECT_TRUE(bytes.has_value());
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

std::optional<Path> rect_path(float x, float y, float w, float h) {
  PathBuilder builder;
  builder.push_rect({x, y}, w, h);
  return std::move(builder).finish();
}

// Whether a finished file was written: where a limit is to be crossed, it
// is refused with that limit (and nothing more is read of it); else it is
// written and passes qpdf.
template <class Result>
bool written_within_limits(const Result& result, std::optional<LimitKind> crossed) {
  if (crossed) {
    EXPECT_FALSE(result);
    if (!result) EXPECT_EQ(std::get<LimitError>(result.error()).kind, *crossed);
    return false;
  }
  EXPECT_TRUE(result);
  if (!result) return false;
  EXPECT_EQ(testing::qpdf_check(*result).status, 0) << testing::qpdf_check(*result).output;
  return true;
}

TEST(PathBuilder, RefusesPathsWithoutTwoSegmentsOrWithNonFinitePoints) {
  PathBuilder single;
  single.move_to({1, 1});
  single.move_to({2, 2});  // replaces the first move
  EXPECT_FALSE(std::move(single).finish());
  PathBuilder infinite;
  infinite.move_to({0, 0});
  infinite.line_to({std::numeric_limits<float>::infinity(), 0});
  EXPECT_FALSE(std::move(infinite).finish());
  PathBuilder closed;
  closed.close();  // nothing on an empty path
  closed.move_to({0, 0});
  closed.line_to({1, 2});
  closed.close();
  closed.close();
  auto path = std::move(closed).finish();
  ASSERT_TRUE(path);
  EXPECT_EQ(path->segments.size(), 3u);
  EXPECT_EQ(path->max, (PathPoint{1, 2}));
}

TEST(Document, WritesAnEmptyPageThatChecksClean) {
  Document document({PdfVersion::Pdf17, false, {}});
  document.start_page({200, 100, std::nullopt, std::nullopt});
  document.finish_page();
  const auto bytes = finish(std::move(document));
  const std::string text = testing::as_text(bytes);
  EXPECT_EQ(text.rfind("%PDF-1.7\n", 0), 0u);
  EXPECT_NE(text.find("/MediaBox [0 0 200 100]"), std::string::npos);
  EXPECT_EQ(testing::qpdf_check(bytes).status, 0) << testing::qpdf_check(bytes).output;
}

TEST(Document, DrawsFillsStrokesAndOpacityOnce) {
  Document document({PdfVersion::Pdf17, false, {}});
  Surface& surface = document.start_page({100, 100, std::nullopt, std::nullopt});
  surface.set_fill(Fill{Rgb{255, 0, 0}, 0.5f, library::FillRule::EvenOdd});
  surface.set_stroke(StrokeStyle{Cmyk{0, 0, 0, 255}, 2, 4, library::LineCap::Round, library::LineJoin::Bevel, 1,
                                 Dash{{2, 1}, 0.5f}});
  surface.draw_path(*rect_path(10, 10, 20, 20));
  surface.draw_path(*rect_path(40, 10, 20, 20));
  surface.push_transform({1, 0, 0, 1, 5, 5});
  surface.set_stroke(std::nullopt);
  surface.set_fill(Fill{Separation{"Gold", Rgb{200, 150, 0}, 64}, 1, library::FillRule::NonZero});
  surface.draw_path(*rect_path(0, 0, 5, 5));
  surface.pop();
  surface.push_transform({1, 0, 0, 1, 7, 7});
  surface.draw_path(*rect_path(0, 0, 5, 5));
  surface.pop();
  document.finish_page();
  const auto bytes = finish(std::move(document));
  const std::string text = testing::as_text(bytes);
  EXPECT_NE(text.find("1 0 0 -1 0 100 cm\n/G0 gs\n1 0 0 rg\n0 0 0 1 K\n2 w\n1 J\n2 j\n4 M\n[2 1] 0.5 d\n10 10 20 20 re"),
            std::string::npos)
      << text;
  // The second rectangle reuses every state already set.
  EXPECT_NE(text.find("re\nB*\n40 10 20 20 re"), std::string::npos) << text;
  // A path's paint is set outside its pushed transform, so that it stays in
  // force for the next path of the same paint (the rectangles are moved by
  // the transforms, which only move them).
  EXPECT_NE(text.find("B*\n/G1 gs\n/CS0 cs\n0.25098 scn\n5 5 5 5 re\nf\n7 7 5 5 re\nf\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("/CS0 [/Separation /Gold /DeviceRGB <</FunctionType 2/Domain [0 1]/C0 [1 1 1]"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("/G0 <</Type /ExtGState/ca 0.50196/CA 1>>"), std::string::npos) << text;
  EXPECT_EQ(testing::qpdf_check(bytes).status, 0);
}

// Pages are compressed on the pool while the next ones are drawn: each
// page still gets its own drawing, in page order.
TEST(Document, CompressedPagesKeepTheirOwnContentsInOrder) {
  constexpr int kPages = 40;
  Document document({PdfVersion::Pdf17, true, {}});
  for (int i = 1; i <= kPages; ++i) {
    Surface& surface = document.start_page({100, 100, std::nullopt, std::nullopt});
    surface.set_fill(Fill{Rgb{255, 0, 0}, 1, library::FillRule::NonZero});
    surface.draw_path(*rect_path(static_cast<float>(i), 7, 3, 3));
    document.finish_page();
  }
  const auto bytes = finish(std::move(document));
  EXPECT_EQ(testing::qpdf_check(bytes).status, 0) << testing::qpdf_check(bytes).output;
  const std::string qdf =
      testing::run_on_pdf(bytes, "sh -c 'qpdf --qdf --object-streams=disable \"$0\" -'").output;
  std::size_t at = 0;
  for (int i = 1; i <= kPages; ++i) {
    at = qdf.find("%% Contents for page " + std::to_string(i) + "\n", at);
    ASSERT_NE(at, std::string::npos) << i;
    const std::size_t drawn = qdf.find(" 7 3 3 re", at);
    ASSERT_NE(drawn, std::string::npos) << i;
    const std::size_t start = qdf.rfind('\n', drawn) + 1;
    EXPECT_EQ(qdf.substr(start, drawn - start), std::to_string(i));
  }
}

// The document id hashes what the pages draw: fed while the pages are
// compressed when the writer was told the pages ahead, read back from the
// compressed pages when it was not or was told otherwise. The bytes are the
// same either way; a change of drawing changes them.
TEST(Document, IdentifierIsTheSameWhetherThePagesWereAnnouncedOrNot) {
  constexpr int kPages = 30;
  struct Told {
    std::size_t pages;
    std::optional<std::string> ident;
  };
  const auto write = [](const std::optional<Told>& told, int extra) {
    Document document({PdfVersion::Pdf17, true, {}});
    if (told) document.expect_pages(told->pages, told->ident);
    for (int i = 1; i <= kPages; ++i) {
      Surface& surface = document.start_page({100, 100, std::nullopt, std::nullopt});
      surface.set_fill(Fill{Rgb{0, 0, 255}, 1, library::FillRule::NonZero});
      // Pages of different lengths finish their compression out of order.
      for (int j = 0; j < (i % 7) * 40 + (i == kPages ? extra : 0); ++j) {
        surface.draw_path(*rect_path(static_cast<float>(j), static_cast<float>(i), 3, 3));
      }
      document.finish_page();
    }
    Metadata metadata;
    metadata.ident = "notes";
    document.set_metadata(std::move(metadata));
    return finish(std::move(document));
  };
  const std::vector<std::uint8_t> plain = write(std::nullopt, 0);
  EXPECT_EQ(testing::qpdf_check(plain).status, 0) << testing::qpdf_check(plain).output;
  const Told cases[] = {{kPages, "notes"}, {kPages - 1, "notes"}, {kPages, std::nullopt}, {kPages, "other"}};
  for (const Told& told : cases) {
    EXPECT_EQ(write(told, 0), plain) << told.pages << " " << told.ident.value_or("(none)");
  }
  EXPECT_NE(write(Told{kPages, "notes"}, 1), plain);
}

// Finished pages' contents wait for compression until the caller lets
// them go (or the document is finished); the file, and the id hashed from
// the contents as they are compressed, are the same whenever that is.
TEST(Document, PagesHeldBackGiveTheSameBytesWheneverTheyAreLetGo) {
  constexpr int kPages = 24;
  // Lets the pages go before page `release` (none: never, the document
  // finished with them held), the pages announced or not.
  const auto write = [](std::optional<int> release, bool announced = true) {
    Document document({PdfVersion::Pdf17, true, {}});
    if (announced) document.expect_pages(kPages, "notes");
    for (int i = 1; i <= kPages; ++i) {
      if (release == i) document.write_finished_pages();
      Surface& surface = document.start_page({100, 100, std::nullopt, std::nullopt});
      surface.set_fill(Fill{Rgb{0, 128, 0}, 1, library::FillRule::NonZero});
      for (int j = 0; j < (i % 5) * 30 + 1; ++j) {
        surface.draw_path(*rect_path(static_cast<float>(j), static_cast<float>(i), 3, 3));
      }
      document.finish_page();
    }
    if (release == kPages + 1) document.write_finished_pages();
    Metadata metadata;
    metadata.ident = "notes";
    document.set_metadata(std::move(metadata));
    return finish(std::move(document));
  };
  const std::vector<std::uint8_t> held = write(std::nullopt);
  EXPECT_EQ(testing::qpdf_check(held).status, 0) << testing::qpdf_check(held).output;
  for (const int release : {1, 2, kPages / 2, kPages, kPages + 1}) {
    EXPECT_EQ(write(release), held) << release;
    EXPECT_EQ(write(release, false), held) << release << " unannounced";
  }
}

// A document dropped before it is finished waits for the compressions of
// its pages instead of leaving them to write into freed memory.
TEST(Document, DroppedUnfinishedWhileItsPagesAreCompressed) {
  for (int round = 0; round < 10; ++round) {
    Document document({PdfVersion::Pdf17, true, {}});
    for (int i = 0; i < 20; ++i) {
      Surface& surface = document.start_page({100, 100, std::nullopt, std::nullopt});
      for (int j = 0; j < 50; ++j) surface.draw_path(*rect_path(static_cast<float>(j), 7, 3, 3));
      document.finish_page();
    }
  }
}

TEST(Document, PoppingMoreThanPushedIsAnInternalFault) {
  Document document({});
  Surface& surface = document.start_page({100, 100, std::nullopt, std::nullopt});
  EXPECT_THROW(surface.pop(), utils::InternalError);
  EXPECT_THROW(document.start_page({}), utils::InternalError);
}

TEST(Document, ReportsTheFirstLimitCrossed) {
  Document document({PdfVersion::Pdf14, false, {}});
  Surface& surface = document.start_page({100, 100, std::nullopt, std::nullopt});
  for (int i = 0; i < 29; ++i) surface.push_transform({1, 0, 0, 1, 0, 0});
  for (int i = 0; i < 29; ++i) surface.pop();
  document.finish_page();
  auto result = std::move(document).finish();
  ASSERT_FALSE(result);
  EXPECT_EQ(std::get<LimitError>(result.error()).kind, LimitKind::GraphicsDepth);
}

// Structure elements are written out as they are made; a limit one of them
// crosses still fails the file, and one within the limits is written whole.
TEST(Document, WritesStructureElementsAndReportsTheLimitsTheyCross) {
  struct Case {
    PdfVersion version;
    std::size_t title_bytes;
    std::optional<LimitKind> crossed;
  };
  for (const Case& c : {Case{PdfVersion::Pdf14, 70'000, LimitKind::String}, Case{PdfVersion::Pdf14, 5, std::nullopt},
                        Case{PdfVersion::Pdf17, 70'000, std::nullopt}}) {
    SCOPED_TRACE(c.title_bytes);
    Document document({c.version, true, {}});
    document.start_page({100, 100, std::nullopt, std::nullopt});
    document.finish_page();
    auto element = std::make_shared<StructElement>();
    element->tag.type = StructType::P;
    element->tag.make_rare().title = std::string(c.title_bytes, 't');
    StructTree tree;
    tree.children.push_back(StructNode{std::shared_ptr<const StructElement>(element)});
    document.set_structure(std::move(tree));
    auto result = std::move(document).finish();
    if (!written_within_limits(result, c.crossed)) continue;
    if (c.version == PdfVersion::Pdf14) {
      const std::string text = testing::as_text(*result);
      EXPECT_NE(text.find("<</S /P/P "), std::string::npos) << text;
      EXPECT_NE(text.find("/T (ttttt)"), std::string::npos) << text;
    }
  }
}

// Under PDF/A a structure element's strings have the archival limit that
// every other string of the file has.
TEST(Document, StructureElementStringsKeepTheArchivalLimit) {
  for (const std::size_t title_bytes : {std::size_t{5}, std::size_t{40'000}}) {
    SCOPED_TRACE(title_bytes);
    Document document({PdfVersion::Pdf17, true, ConformanceSet{PdfALevel::A2b, false}});
    Metadata metadata;
    metadata.date = PdfDate{2026, 1, 1, std::nullopt, std::nullopt};
    document.set_metadata(std::move(metadata));
    document.start_page({100, 100, std::nullopt, std::nullopt});
    document.finish_page();
    auto element = std::make_shared<StructElement>();
    element->tag.type = StructType::P;
    element->tag.make_rare().title = std::string(title_bytes, 't');
    StructTree tree;
    tree.children.push_back(StructNode{std::shared_ptr<const StructElement>(element)});
    document.set_structure(std::move(tree));
    auto result = std::move(document).finish();
    bool too_long = false;
    if (!result) {
      if (const auto* violations = std::get_if<Violations>(&result.error())) {
        for (const Violation& v : violations->list) too_long = too_long || v.kind == ViolationKind::StringTooLong;
      }
    }
    EXPECT_EQ(too_long, title_bytes > 32'767);
  }
}

// The attributes a tag holds out of line go with each copy of it, and tags
// compare by what they hold.
TEST(StructTag, CopiesAndComparesItsBoxedAttributesByValue) {
  StructTag tag;
  tag.type = StructType::Table;
  tag.make_rare().summary = std::string("totals");
  tag.make_rare().bbox = StructBBox{0, 1, 2, 3, 4};
  StructTag copy = tag;
  EXPECT_EQ(copy, tag);
  copy.make_rare().summary = "changed";
  copy.make_rare().bbox->right = 9;
  EXPECT_EQ(*tag.rare().summary, "totals");
  EXPECT_EQ(tag.rare().bbox->right, 3);
  EXPECT_NE(copy, tag);

  struct Case {
    std::optional<std::string> a, b;
    bool equal;
  };
  for (const Case& c : {Case{std::nullopt, std::nullopt, true}, Case{"x", "x", true}, Case{"x", std::nullopt, false},
                        Case{std::nullopt, "x", false}, Case{"x", "y", false}}) {
    StructTag first, second;
    first.id = c.a;
    second.id = c.b;
    EXPECT_EQ(first == second, c.equal) << c.a.value_or("none") << " / " << c.b.value_or("none");
  }
  StructTag moved = std::move(copy);
  EXPECT_EQ(*moved.rare().summary, "changed");
  moved.make_rare().summary = std::nullopt;
  EXPECT_FALSE(moved.rare().summary.has_value());
  // A box of rare attributes that holds none is as good as none.
  StructTag plain;
  plain.type = StructType::Table;
  StructTag emptied = plain;
  emptied.make_rare();
  EXPECT_EQ(plain, emptied);
  EXPECT_FALSE(plain.rare().title.has_value());
}

// A readable 1.4 file, so that every object is written as it is, of one
// page with a marked sequence for each element of the tree, or as many as
// asked for.
std::string written_tree(std::vector<StructNode> elements, std::size_t sequences = 0) {
  Document document({PdfVersion::Pdf14, false, {}});
  Surface& surface = document.start_page({100, 100, std::nullopt, std::nullopt});
  for (std::size_t i = 0; i < (sequences != 0 ? sequences : elements.size()); ++i) {
    surface.begin_tagged();
    surface.end_marked();
  }
  document.finish_page();
  StructTree tree;
  tree.children = std::move(elements);
  document.set_structure(std::move(tree));
  auto result = std::move(document).finish();
  if (!result) return "";
  EXPECT_EQ(testing::qpdf_check(*result).status, 0) << testing::qpdf_check(*result).output;
  return testing::as_text(*result);
}

std::size_t count_in(std::string_view text, std::string_view part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

StructNode cell_node(std::uint32_t mcid, const StructTag& tag) {
  auto element = std::make_shared<StructElement>();
  element->tag = tag;
  element->children.push_back(StructNode{MarkedRef{0, mcid}});
  return StructNode{std::shared_ptr<const StructElement>(element)};
}

TEST(Document, SharesAttributeDictionariesThatSeveralElementsHold) {
  const auto cell = [](std::uint32_t mcid, std::optional<std::string> header) {
    StructTag tag;
    tag.type = StructType::TD;
    tag.border_style = PerSide<BorderStyle>{BorderStyle::Solid, BorderStyle::Solid, BorderStyle::Solid,
                                            BorderStyle::Solid};
    if (header) tag.headers.push_back(*header);
    return cell_node(mcid, tag);
  };
  const std::string text = written_tree({cell(0, "h1"), cell(1, "h2"), cell(2, "h1")});
  ASSERT_FALSE(text.empty());
  const auto count = [&](std::string_view part) { return count_in(text, part); };
  // The border dictionary all three hold and the header dictionary of the
  // first and third are objects of their own; the second's header is its
  // own, in place.
  EXPECT_EQ(count("/BorderStyle"), 1u) << text;
  EXPECT_EQ(count("(h1)"), 1u) << text;
  EXPECT_EQ(count("<</O /Table/Headers [(h2)]>>]"), 1u) << text;
  const std::size_t border = text.find("<</O /Layout/BorderStyle");
  const std::size_t header = text.find("<</O /Table/Headers [(h1)]>>");
  ASSERT_NE(border, std::string::npos);
  ASSERT_NE(header, std::string::npos);
  const auto number_before = [&](std::size_t at) {
    const std::size_t start = text.rfind("\n", text.rfind(" 0 obj", at)) + 1;
    return text.substr(start, text.find(' ', start) - start);
  };
  const std::string border_ref = number_before(border) + " 0 R";
  const std::string header_ref = number_before(header) + " 0 R";
  EXPECT_EQ(count("/A [" + border_ref + " " + header_ref + "]"), 2u) << text;
  EXPECT_EQ(count("/A [" + border_ref + " <</O /Table"), 1u) << text;
}

// However the sets of attributes come and return, a dictionary met twice is
// written once and referred to twice, and one met once stays in place: in
// runs, in turns longer than the few sets the writer keeps at hand, and
// mixed.
TEST(Document, SharesAttributeDictionariesInAnyOrderOfMeeting) {
  struct Case {
    std::string name;
    std::vector<std::string> headers;  // of the cells in order; "once" is met once
  };
  std::vector<Case> cases{{"runs", {}}, {"long turns", {}}, {"mixed", {}}};
  for (int i = 0; i < 40; ++i) {
    const std::string id = "h" + std::to_string(i);
    cases[0].headers.insert(cases[0].headers.end(), {id, id});
  }
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 40; ++i) cases[1].headers.push_back("h" + std::to_string(i));
  }
  for (int i = 0; i < 20; ++i) {
    const std::string id = "h" + std::to_string(i);
    cases[2].headers.insert(cases[2].headers.end(), {id, "h" + std::to_string(19 - i), id});
    if (i == 7) cases[2].headers.push_back("once");
  }
  for (std::string& id : cases[2].headers) {
    if (id == "h3") id = "h4";  // three of h4, none of h3
  }
  for (const Case& c : cases) {
    std::vector<StructNode> cells;
    std::map<std::string, int> met;
    for (const std::string& header : c.headers) {
      StructTag tag;
      tag.type = StructType::TD;
      tag.headers.push_back(header);
      cells.push_back(cell_node(static_cast<std::uint32_t>(cells.size()), tag));
      ++met[header];
    }
    const std::string text = written_tree(std::move(cells));
    ASSERT_FALSE(text.empty()) << c.name;
    for (const auto& [header, times] : met) {
      const std::string dict = "<</O /Table/Headers [(" + header + ")]>>";
      EXPECT_EQ(count_in(text, "(" + header + ")"), 1u) << c.name << " " << header;
      if (times == 1) {
        EXPECT_EQ(count_in(text, "/A " + dict), 1u) << c.name << " " << header;
        continue;
      }
      const std::size_t at = text.find(dict);
      ASSERT_NE(at, std::string::npos) << c.name << " " << header;
      const std::size_t start = text.rfind("\n", text.rfind(" 0 obj", at)) + 1;
      const std::string ref = text.substr(start, text.find(' ', start) - start) + " 0 R";
      EXPECT_EQ(count_in(text, "/A " + ref + ">>"), static_cast<std::size_t>(times)) << c.name << " " << header;
    }
  }
}

// Dictionaries are shared by what they are written as: widths that differ
// below the written precision give one dictionary, as equal ones do.
TEST(Document, SharesAttributeDictionariesWrittenAlike) {
  const auto cell = [](std::uint32_t mcid, float width) {
    StructTag tag;
    tag.type = StructType::TD;
    tag.make_rare().border_thickness = PerSide<float>{width, width, width, width};
    return cell_node(mcid, tag);
  };
  const std::string text = written_tree({cell(0, 1.0f), cell(1, 1.000001f), cell(2, 2.0f), cell(3, 1.0f)});
  ASSERT_FALSE(text.empty());
  // One object for the three cells of width 1, the other in place.
  EXPECT_EQ(count_in(text, "/BorderThickness [1 1 1 1]"), 1u) << text;
  EXPECT_EQ(count_in(text, "/A <</O /Layout/BorderThickness [2 2 2 2]>>"), 1u) << text;
  EXPECT_EQ(count_in(text, "/A "), 4u) << text;
}

// The structure elements are kept apart from the other objects until the
// file is assembled; written as they are, every object still comes once
// and in the order of its number, the shared dictionaries numbered after
// the elements included.
TEST(Document, WritesTaggedObjectsOnceInTheOrderOfTheirNumbers) {
  Document document({PdfVersion::Pdf14, false, {}});
  Surface& surface = document.start_page({100, 100, std::nullopt, std::nullopt});
  for (int i = 0; i < 2; ++i) {
    surface.begin_tagged();
    surface.end_marked();
  }
  document.finish_page();
  StructTree tree;
  for (std::uint32_t mcid = 0; mcid < 2; ++mcid) {
    auto element = std::make_shared<StructElement>();
    element->tag.type = StructType::TD;
    element->tag.background = StructRgb{10, 20, 30};
    element->children.push_back(StructNode{MarkedRef{0, mcid}});
    tree.children.push_back(StructNode{std::shared_ptr<const StructElement>(element)});
  }
  document.set_structure(std::move(tree));
  auto result = std::move(document).finish();
  ASSERT_TRUE(result);
  EXPECT_EQ(testing::qpdf_check(*result).status, 0) << testing::qpdf_check(*result).output;
  const std::string text = testing::as_text(*result);
  std::vector<int> numbers;
  for (std::size_t at = text.find(" 0 obj\n"); at != std::string::npos; at = text.find(" 0 obj\n", at + 1)) {
    const std::size_t start = text.rfind('\n', at) + 1;
    numbers.push_back(std::stoi(text.substr(start, at - start)));
  }
  ASSERT_FALSE(numbers.empty());
  for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], static_cast<int>(i) + 1) << text;
  EXPECT_NE(text.find("/BackgroundColor"), std::string::npos) << text;
}

// The elements are numbered in the tree's order whether their lists are
// long (numbered on the pool) or short, and a marked sequence two elements
// hold goes to the later of them in that order, as does an id the first.
TEST(Document, NumbersLongListsOfElementsInTheTreesOrder) {
  struct Case {
    std::uint32_t rows;
    bool held_twice;  // the last row holds the first cell's sequence too
  };
  for (const Case& c : {Case{4, false}, Case{300, false}, Case{300, true}, Case{4, true}}) {
    SCOPED_TRACE(::testing::Message() << c.rows << " rows" << (c.held_twice ? ", a sequence held twice" : ""));
    // Rows of two cells, each cell holding a sequence; the second row has
    // an id and a heading below the standard levels among its cells, and
    // the third the same id.
    std::vector<StructNode> rows;
    std::uint32_t mcid = 0;
    for (std::uint32_t r = 0; r < c.rows; ++r) {
      auto row = std::make_shared<StructElement>();
      row->tag.type = StructType::TR;
      if (r == 1 || r == 2) row->tag.id = "row";
      for (int k = 0; k < 2; ++k) {
        StructTag tag;
        tag.type = r == 1 && k == 1 ? StructType::Hn : StructType::TD;
        tag.level = 8;
        row->children.push_back(cell_node(mcid++, tag));
      }
      if (c.held_twice && r + 1 == c.rows) row->children.push_back(StructNode{MarkedRef{0, 0}});
      rows.push_back(StructNode{std::shared_ptr<const StructElement>(row)});
    }
    const std::string text = written_tree(std::move(rows), mcid);
    ASSERT_FALSE(text.empty());
    const auto object = [&](std::uint32_t number) {
      const std::string head = "\n" + std::to_string(number) + " 0 obj\n";
      const std::size_t at = text.find(head);
      if (at == std::string::npos) return std::string();
      return text.substr(at + head.size(), text.find("\nendobj", at) - at - head.size());
    };
    const std::size_t root_at = text.find("/Type /StructTreeRoot");
    ASSERT_NE(root_at, std::string::npos);
    const std::size_t k_at = text.find("/K ", root_at) + 3;
    const std::uint32_t document = static_cast<std::uint32_t>(std::stoul(text.substr(k_at)));
    const auto ref = [](std::uint32_t number) { return std::to_string(number) + " 0 R"; };
    // Each row and then its cells.
    for (std::uint32_t r = 0; r < c.rows; ++r) {
      const std::uint32_t row = document + 1 + 3 * r;
      const std::string written = object(row);
      EXPECT_NE(written.find("/S /TR/P " + ref(document)), std::string::npos) << written;
      EXPECT_NE(written.find("/K [" + ref(row + 1) + " " + ref(row + 2)), std::string::npos) << written;
      EXPECT_NE(object(row + 1).find("/P " + ref(row)), std::string::npos) << object(row + 1);
      EXPECT_NE(object(row + 2).find("/P " + ref(row)), std::string::npos) << object(row + 2);
    }
    EXPECT_EQ(object(document + 1 + 3 * c.rows).find("/S /TR"), std::string::npos);
    // The parent tree: each sequence's cell, the first the last row's when
    // it holds it too.
    std::string parents = "/Nums [0 [";
    for (std::uint32_t r = 0; r < c.rows; ++r) {
      const std::uint32_t row = document + 1 + 3 * r;
      parents += (r == 0 ? "" : " ") + (r == 0 && c.held_twice ? ref(document + 1 + 3 * (c.rows - 1)) : ref(row + 1));
      parents += " " + ref(row + 2);
    }
    EXPECT_NE(text.find(parents + "]"), std::string::npos) << parents;
    EXPECT_NE(text.find("/IDTree <</Names [(row) " + ref(document + 4) + "]>>"), std::string::npos);
    EXPECT_NE(text.find("/H8 /H6"), std::string::npos);
  }
}

// Glyphs `first` and on, each moved by `x_offset` and naming the letter
// of its own in the text "abc..." (wrapping).
struct GlyphText {
  std::vector<WriterGlyph> glyphs;
  std::string text;
};
GlyphText glyph_run(std::uint16_t first, std::size_t count, float x_offset = 0) {
  GlyphText run;
  for (std::size_t i = 0; i < count; ++i) {
    run.text += static_cast<char>('a' + i % 26);
    run.glyphs.push_back({static_cast<std::uint16_t>(first + i % 26), static_cast<std::uint32_t>(i),
                          static_cast<std::uint32_t>(i + 1), 5, x_offset, 0});
  }
  return run;
}

// Pages of glyph runs in two fonts, where a glyph met again with another
// text carries its own, drawn with `threads` threads at most.
std::vector<std::uint8_t> runs_on_pages(std::size_t threads, bool compress) {
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  Document document({PdfVersion::Pdf17, compress, {}});
  const std::optional<FontId> sans = document.add_font(testing::embedded_font("SourceSans3-Regular.ttf").data(), 0, {});
  const std::optional<FontId> mono = document.add_font(testing::embedded_font("JetBrainsMono-Regular.ttf").data(), 0, {});
  EXPECT_TRUE(sans && mono);
  if (!sans || !mono) return {};
  for (int page = 0; page < 60; ++page) {
    Surface& surface = document.start_page({200, 200, std::nullopt, std::nullopt});
    for (int line = 0; line < 12; ++line) {
      surface.push_transform({1, 0, 0, 1, 10, 10.0f + static_cast<float>(line) * 14});
      surface.set_fill(Fill{Rgb{static_cast<std::uint8_t>(line * 20), 0, 0}, 1, library::FillRule::NonZero});
      // The glyphs shift by the page, so that later pages name known
      // glyphs with other letters.
      const GlyphText run = glyph_run(static_cast<std::uint16_t>(3 + page % 7), 30, line % 3 == 0 ? 0.5f : 0);
      surface.draw_glyph_run(line % 2 == 0 ? *sans : *mono, 9, run.glyphs, run.text);
      surface.pop();
    }
    surface.draw_path(*rect_path(1, 1, 2, 2));
    document.finish_page();
  }
  return finish(std::move(document));
}

TEST(Document, GlyphRunsGiveTheSameBytesWithAnyNumberOfThreads) {
  for (const bool compress : {true, false}) {
    SCOPED_TRACE(compress);
    const std::vector<std::uint8_t> alone = runs_on_pages(1, compress);
    EXPECT_EQ(testing::qpdf_check(alone).status, 0) << testing::qpdf_check(alone).output;
    EXPECT_EQ(runs_on_pages(8, compress), alone);
    if (!compress) {
      // Glyphs met before with another letter carry their own text.
      EXPECT_NE(testing::as_text(alone).find("/Span <</ActualText"), std::string::npos);
    }
  }
}

// Enough pages for their objects to fill several object streams, which
// are compressed side by side and written out in order as they are done.
TEST(Document, ObjectStreamsGiveTheSameBytesWithAnyNumberOfThreads) {
  const auto pages = [](std::size_t threads) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    Document document({PdfVersion::Pdf17, true, {}});
    for (int page = 0; page < 900; ++page) {
      Surface& surface = document.start_page({200, 200, std::nullopt, std::nullopt});
      surface.draw_path(*rect_path(1, 1, static_cast<float>(page % 50), 2));
      document.finish_page();
    }
    return finish(std::move(document));
  };
  const std::vector<std::uint8_t> alone = pages(1);
  EXPECT_EQ(testing::qpdf_check(alone).status, 0) << testing::qpdf_check(alone).output;
  std::size_t streams = 0;
  const std::string text = testing::as_text(alone);
  for (std::size_t at = text.find("/Type /ObjStm"); at != std::string::npos; at = text.find("/Type /ObjStm", at + 1)) ++streams;
  EXPECT_GE(streams, 4U);
  for (const std::size_t threads : {2, 8}) EXPECT_EQ(pages(threads), alone) << threads;
}

// Long glyph runs on a few pages, drawn with `threads` threads at most.
std::vector<std::uint8_t> long_runs(std::size_t threads) {
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  Document document({PdfVersion::Pdf17, true, {}});
  const std::optional<FontId> sans = document.add_font(testing::embedded_font("SourceSans3-Regular.ttf").data(), 0, {});
  EXPECT_TRUE(sans);
  if (!sans) return {};
  // Each page's run waits with more than half the bound.
  for (int page = 0; page < 2; ++page) {
    Surface& surface = document.start_page({200, 200, std::nullopt, std::nullopt});
    const GlyphText run = glyph_run(static_cast<std::uint16_t>(3 + page), 300'000);
    surface.draw_glyph_run(*sans, 9, run.glyphs, run.text);
    document.finish_page();
  }
  return finish(std::move(document));
}

// With one thread nothing is compressed while the pages are drawn, so the
// waiting contents soon pass their bound and the later pages are written
// as they finish: the file is the same.
TEST(Document, PagesPastTheBoundOfWaitingContentsGiveTheSameBytes) {
  const std::vector<std::uint8_t> alone = long_runs(1);
  EXPECT_EQ(testing::qpdf_check(alone).status, 0) << testing::qpdf_check(alone).output;
  EXPECT_EQ(long_runs(8), alone);
}

// The glyph runs of a page are written after it is drawn; the limit
// reported is still the one crossed first in drawing order.
TEST(Document, GlyphRunsReportTheFirstLimitCrossedInDrawingOrder) {
  struct Case {
    bool run_first;
    LimitKind crossed;
  };
  for (const Case& c : {Case{true, LimitKind::Array}, Case{false, LimitKind::GraphicsDepth}}) {
    for (const std::size_t threads : {1, 8}) {
      SCOPED_TRACE(std::to_string(c.run_first) + " " + std::to_string(threads));
      const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      Document document({PdfVersion::Pdf14, true, {}});
      const std::optional<FontId> font =
          document.add_font(testing::embedded_font("SourceSans3-Regular.ttf").data(), 0, {});
      ASSERT_TRUE(font);
      const auto long_run = [&] {
        // Each glyph moved on its own: an array of more than 8191 elements.
        Surface& surface = document.start_page({100, 100, std::nullopt, std::nullopt});
        const GlyphText run = glyph_run(3, 5000, 1);
        surface.draw_glyph_run(*font, 9, run.glyphs, run.text);
        document.finish_page();
      };
      const auto deep_states = [&] {
        Surface& surface = document.start_page({100, 100, std::nullopt, std::nullopt});
        for (int i = 0; i < 29; ++i) surface.push_transform({1, 0, 0, 1, 0, 0});
        for (int i = 0; i < 29; ++i) surface.pop();
        document.finish_page();
      };
      if (c.run_first) {
        long_run();
        deep_states();
      } else {
        deep_states();
        long_run();
      }
      auto result = std::move(document).finish();
      ASSERT_FALSE(result);
      EXPECT_EQ(std::get<LimitError>(result.error()).kind, c.crossed);
    }
  }
}

// The content of the only page of a readable file.
std::string page_content(const std::vector<std::uint8_t>& bytes) {
  const std::string text = testing::as_text(bytes);
  const std::size_t start = text.find("stream\n1 0 0 -1 0 ");
  if (start == std::string::npos) return {};
  const std::size_t from = start + 7;
  return text.substr(from, text.find("\nendstream", from) - from);
}

// Why the content's text objects and marked sequences do not nest as a
// reader requires (text objects hold no graphics state levels, no
// transforms and no paths, and neither crosses the other); empty when
// they do.
std::string nesting_fault(const std::string& content) {
  std::vector<std::string> open;
  for (const std::string& line : testing::split_lines(content)) {
    const std::string op = line.substr(line.rfind(' ') == std::string::npos ? 0 : line.rfind(' ') + 1);
    const bool in_text = std::find(open.begin(), open.end(), "BT") != open.end();
    if (op == "BT") {
      if (in_text) return "a text object inside a text object";
      open.push_back("BT");
    } else if (op == "ET") {
      if (open.empty() || open.back() != "BT") return "ET closes no text object or crosses a marked sequence";
      open.pop_back();
    } else if (op == "BDC" || op == "BMC") {
      open.push_back("BDC");
    } else if (op == "EMC") {
      if (open.empty() || open.back() != "BDC") return "EMC ends no marked sequence or crosses a text object";
      open.pop_back();
    } else if (in_text && (op == "q" || op == "Q" || op == "cm" || op == "m" || op == "re" || op == "Do")) {
      return op + " inside a text object";
    }
  }
  for (const std::string& left : open) {
    if (left == "BT") return "a text object left open";
  }
  return {};
}

// Begins marked content where the page is drawn, or, on a page drawn
// apart, when it is adopted.
struct Marking {
  bool apart = false;
  std::vector<std::function<void(Surface&)>> later;
  void begin(Surface& surface, std::function<void(Surface&)> mark) {
    if (!apart) return mark(surface);
    surface.begin_marked_later();
    later.push_back(std::move(mark));
  }
};

// The page drawn in place, or drawn apart and adopted.
std::vector<std::uint8_t> drawn_page(const library::Font& font, const std::function<void(Surface&, Marking&)>& draw,
                                     bool apart) {
  Document document({PdfVersion::Pdf17, false, {}});
  EXPECT_TRUE(document.add_font(font.data(), 0, {}));
  Marking marks{apart, {}};
  const PageSettings settings{100, 100, std::nullopt, std::nullopt};
  if (apart) {
    std::unique_ptr<Surface> page = document.start_page_apart(100);
    draw(*page, marks);
    std::size_t next = 0;
    document.adopt_page(std::move(page), settings, [&](Surface& surface) { marks.later.at(next++)(surface); });
    EXPECT_EQ(next, marks.later.size());
  } else {
    draw(document.start_page(settings), marks);
  }
  document.finish_page();
  return finish(std::move(document));
}

// Text is placed by the text matrix, so that the runs of a page share one
// text object, font and colour, moving from one to the next; what else is
// drawn ends it, and marked sequences nest with it whatever comes first in
// them, also when their tags are decided after the page is drawn apart.
TEST(Document, RunsShareTextObjectsThatNestWithMarkedContent) {
  const library::Font sans = testing::embedded_font("SourceSans3-Regular.ttf");
  const GlyphText run = glyph_run(3, 3);
  const Fill ink{Gray{0}, 1, library::FillRule::NonZero};
  const auto text_at = [&](Surface& surface, float x, float y) {
    surface.push_transform({1, 0, 0, 1, x, y});
    surface.set_fill(ink);
    surface.draw_glyph_run(FontId{0}, 9, run.glyphs, run.text);
    surface.pop();
  };
  const auto rule_at = [&](Surface& surface, float y) {
    surface.push_transform({1, 0, 0, 1, 0, y});
    surface.set_fill(ink);
    surface.draw_path(*rect_path(0, 0, 50, 1));
    surface.pop();
  };
  const auto tagged = [](Surface& surface) { surface.begin_tagged(); };
  const auto artifact = [](std::string type) { return [type](Surface& surface) { surface.begin_artifact(type); }; };
  struct Case {
    std::string name;
    std::function<void(Surface&, Marking&)> draw;
    std::vector<std::string> expected;
    std::size_t text_objects;
  };
  const Case cases[] = {
      {"tagged runs of two lines",
       [&](Surface& surface, Marking& marks) {
         for (const auto& [x, y] : {std::pair{10.0f, 20.0f}, std::pair{30.0f, 20.0f}, std::pair{10.0f, 34.5f}}) {
           marks.begin(surface, tagged);
           text_at(surface, x, y);
           surface.end_marked();
         }
       },
       {"BT\n/P <</MCID 0>> BDC\n0 g\n/F0 9 Tf\n1 0 0 -1 10 20 Tm\n", "EMC\n/P <</MCID 1>> BDC\n20 0 Td\n",
        "EMC\n/P <</MCID 2>> BDC\n-20 -14.5 Td\n", "EMC\nET\n"},
       1},
      {"a rule between runs",
       [&](Surface& surface, Marking&) {
         text_at(surface, 10, 20);
         rule_at(surface, 25);
         text_at(surface, 30, 40);
       },
       {"ET\n0 25 50 1 re\nf\nBT\n1 0 0 -1 30 40 Tm\n"},
       2},
      {"a sequence begun in a text object that draws a rule after its text",
       [&](Surface& surface, Marking& marks) {
         marks.begin(surface, tagged);
         text_at(surface, 10, 20);
         surface.end_marked();
         marks.begin(surface, artifact("Layout"));
         text_at(surface, 30, 20);
         rule_at(surface, 25);
         surface.end_marked();
       },
       // Its text moves to a text object of its own, placed where the
       // first one's line was.
       {"EMC\nET\n/Artifact <</Type /Layout>> BDC\nBT\n1 0 0 -1 10 20 Tm\n20 0 Td\n", "ET\n0 25 50 1 re\n"},
       2},
      {"a sequence whose text object opened with it, drawing a rule after its text",
       [&](Surface& surface, Marking& marks) {
         marks.begin(surface, artifact("Background"));
         text_at(surface, 10, 20);
         rule_at(surface, 25);
         surface.end_marked();
       },
       {"1 0 0 -1 0 100 cm\n/Artifact <</Type /Background>> BDC\nBT\n0 g\n", "ET\n0 25 50 1 re\n"},
       1},
      {"an empty sequence inside a text object",
       [&](Surface& surface, Marking& marks) {
         text_at(surface, 10, 20);
         marks.begin(surface, tagged);
         surface.end_marked();
         text_at(surface, 10, 30);
       },
       {"TJ\n/P <</MCID 0>> BDC\nEMC\n0 -10 Td\n"},
       1},
      {"a turned run",
       [&](Surface& surface, Marking&) {
         surface.push_transform({0, 1, -1, 0, 50, 10});
         surface.set_fill(ink);
         surface.draw_glyph_run(FontId{0}, 9, run.glyphs, run.text);
         surface.pop();
         text_at(surface, 10, 20);
       },
       {"0 1 1 0 50 10 Tm\n", "1 0 0 -1 10 20 Tm\n"},
       1},
      {"a run inside a clip",
       [&](Surface& surface, Marking&) {
         surface.push_clip(*rect_path(0, 0, 60, 60), library::FillRule::NonZero);
         text_at(surface, 10, 20);
         surface.pop();
         text_at(surface, 10, 30);
       },
       {"W n\nBT\n0 g\n/F0 9 Tf\n1 0 0 -1 10 20 Tm\n", "ET\nQ\nBT\n0 g\n/F0 9 Tf\n1 0 0 -1 10 30 Tm\n"},
       2},
  };
  // A page drawn apart and adopted is the page drawn in place.
  const auto drawn = [&](const Case& c, bool apart) { return drawn_page(sans, c.draw, apart); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = drawn(c, false);
    EXPECT_EQ(testing::qpdf_check(bytes).status, 0) << testing::qpdf_check(bytes).output;
    const std::string content = page_content(bytes);
    const std::vector<std::uint8_t> apart = drawn(c, true);
    EXPECT_EQ(page_content(apart), content);
    EXPECT_EQ(apart, bytes);
    EXPECT_EQ(nesting_fault(content), "") << content;
    for (const std::string& part : c.expected) EXPECT_NE(content.find(part), std::string::npos) << part << "\n" << content;
    std::size_t objects = 0;
    for (std::size_t at = content.find("BT\n"); at != std::string::npos; at = content.find("BT\n", at + 1)) ++objects;
    EXPECT_EQ(objects, c.text_objects) << content;
  }
}

// The content says what is drawn in fewer operators: an artifact begun
// right after one of the same tag goes on as that one, a rectangle is
// written as `re`, moved by the unwritten levels when they only move it.
// What a level or a sequence scopes stays in it.
TEST(Document, WritesArtifactsAndRectanglesInFewerOperators) {
  const library::Font sans = testing::embedded_font("SourceSans3-Regular.ttf");
  const GlyphText run = glyph_run(3, 3);
  const std::string shown = "[<0003> 32.44<0004> 15.44<0005>] TJ\n";
  const Fill ink{Gray{0}, 1, library::FillRule::NonZero};
  using Transform = Surface::Transform;
  const Transform moved{1, 0, 0, 1, 10, 20};
  const auto fill_in = [&](Surface& surface, const Transform& transform, const Path& path) {
    surface.push_transform(transform);
    surface.set_fill(ink);
    surface.set_stroke(std::nullopt);
    surface.draw_path(path);
    surface.pop();
  };
  const auto text_at = [&](Surface& surface, float x, float y) {
    surface.push_transform({1, 0, 0, 1, x, y});
    surface.set_fill(ink);
    surface.draw_glyph_run(FontId{0}, 9, run.glyphs, run.text);
    surface.pop();
  };
  const Path bar = *rect_path(0, 0, 30, 5);
  const auto line = [] {
    PathBuilder builder;
    builder.move_to({0, 0});
    builder.line_to({50, 0});
    return *std::move(builder).finish();
  }();
  // Four lines round a rectangle, but along y first: not what `re` draws.
  const auto upright = [] {
    PathBuilder builder;
    builder.move_to({0, 0});
    builder.line_to({0, 5});
    builder.line_to({30, 5});
    builder.line_to({30, 0});
    builder.close();
    return *std::move(builder).finish();
  }();
  const auto artifact = [](std::string type) { return [type](Surface& surface) { surface.begin_artifact(type); }; };
  const auto tagged = [](Surface& surface) { surface.begin_tagged(); };
  using Draw = std::function<void(Surface&, Marking&)>;
  // Bars one below the other, each in a sequence of its own, begun by the
  // bar's `begin`.
  const auto bars = [&](std::vector<Draw> begins) {
    return [&fill_in, &bar, begins](Surface& surface, Marking& marks) {
      float y = 20;
      for (const Draw& begin : begins) {
        begin(surface, marks);
        fill_in(surface, {1, 0, 0, 1, 10, y}, bar);
        surface.end_marked();
        y += 10;
      }
    };
  };
  const auto later_artifact = [&](std::string type) -> Draw {
    return [&artifact, type](Surface& surface, Marking& marks) { marks.begin(surface, artifact(type)); };
  };
  struct Case {
    std::string name;
    Draw draw;
    std::string expected;  // after the flip to the y-down space
  };
  const Case cases[] = {
      {"two artifacts in a row", bars({later_artifact("Layout"), later_artifact("Layout")}),
       "/Artifact <</Type /Layout>> BDC\n0 g\n10 20 30 5 re\nf\n10 30 30 5 re\nf\nEMC\n"},
      {"an artifact, tagged text, an artifact",
       [&](Surface& surface, Marking& marks) {
         marks.begin(surface, artifact("Layout"));
         fill_in(surface, moved, bar);
         surface.end_marked();
         marks.begin(surface, tagged);
         text_at(surface, 10, 40);
         surface.end_marked();
         marks.begin(surface, artifact("Layout"));
         fill_in(surface, moved, bar);
         surface.end_marked();
       },
       "/Artifact <</Type /Layout>> BDC\n0 g\n10 20 30 5 re\nf\nEMC\nBT\n/P <</MCID 0>> BDC\n/F0 9 Tf\n"
       "1 0 0 -1 10 40 Tm\n" + shown + "EMC\nET\n/Artifact <</Type /Layout>> BDC\n10 20 30 5 re\nf\nEMC\n"},
      {"artifacts of two types", bars({later_artifact("Layout"), later_artifact("Pagination")}),
       "/Artifact <</Type /Layout>> BDC\n0 g\n10 20 30 5 re\nf\nEMC\n/Artifact <</Type /Pagination>> BDC\n"
       "10 30 30 5 re\nf\nEMC\n"},
      {"an artifact begun alone",
       bars({[](Surface& surface, Marking&) { surface.begin_artifact("Layout", std::nullopt, {}, true); },
             later_artifact("Layout")}),
       "/Artifact <</Type /Layout>> BDC\n0 g\n10 20 30 5 re\nf\nEMC\n/Artifact <</Type /Layout>> BDC\n"
       "10 30 30 5 re\nf\nEMC\n"},
      {"an artifact of the same type with a box",
       bars({later_artifact("Layout"),
             [](Surface& surface, Marking& marks) {
               marks.begin(surface, [](Surface& marked) {
                 marked.begin_artifact("Layout", std::array<float, 4>{10, 30, 40, 35});
               });
             }}),
       "/Artifact <</Type /Layout>> BDC\n0 g\n10 20 30 5 re\nf\nEMC\n"
       "/Artifact <</Type /Layout /BBox [10 30 40 35]>> BDC\n10 30 30 5 re\nf\nEMC\n"},
      {"artifacts of text between artifacts of rules",
       [&](Surface& surface, Marking& marks) {
         marks.begin(surface, artifact("Layout"));
         fill_in(surface, moved, bar);
         surface.end_marked();
         for (float x : {10.0f, 30.0f}) {
           marks.begin(surface, artifact("Layout"));
           text_at(surface, x, 40);
           surface.end_marked();
         }
         marks.begin(surface, artifact("Layout"));
         fill_in(surface, moved, bar);
         surface.end_marked();
       },
       // The text object opens before the tag of the text's sequence, which
       // so begins anew, and so does the rule's after the text object ends.
       "/Artifact <</Type /Layout>> BDC\n0 g\n10 20 30 5 re\nf\nEMC\nBT\n/Artifact <</Type /Layout>> BDC\n"
       "/F0 9 Tf\n1 0 0 -1 10 40 Tm\n" + shown + "EMC\n/Artifact <</Type /Layout>> BDC\n20 0 Td\n" + shown +
           "EMC\nET\n/Artifact <</Type /Layout>> BDC\n10 20 30 5 re\nf\nEMC\n"},
      {"moves within moves",
       [&](Surface& surface, Marking&) {
         surface.push_transform({1, 0, 0, 1, 0.5f, 0.25f});
         fill_in(surface, {1, 0, 0, 1, 10.125f, 20}, bar);
         surface.pop();
       },
       "0 g\n10.625 20.25 30 5 re\nf\n"},
      {"artifacts in levels of their own",
       [&](Surface& surface, Marking& marks) {
         for (int i = 0; i < 2; ++i) {
           surface.push_transform({2, 0, 0, 2, 0, 0});
           marks.begin(surface, artifact("Layout"));
           fill_in(surface, {1, 0, 0, 1, 0, 0}, bar);
           surface.end_marked();
           surface.pop();
         }
       },
       // The paint is set inside the level, and so again in the next.
       "q\n2 0 0 2 0 0 cm\n/Artifact <</Type /Layout>> BDC\n0 g\n0 0 30 5 re\nf\nEMC\nQ\n"
       "q\n2 0 0 2 0 0 cm\n/Artifact <</Type /Layout>> BDC\n0 g\n0 0 30 5 re\nf\nEMC\nQ\n"},
      {"a rectangle under a scaled transform",
       [&](Surface& surface, Marking&) { fill_in(surface, {2, 0, 0, 2, 10, 20}, bar); },
       "0 g\nq\n2 0 0 2 10 20 cm\n0 0 30 5 re\nf\nQ\n"},
      {"a rectangle under a rotation",
       [&](Surface& surface, Marking&) { fill_in(surface, {0, 1, -1, 0, 10, 20}, bar); },
       "0 g\nq\n0 1 -1 0 10 20 cm\n0 0 30 5 re\nf\nQ\n"},
      {"a line under a move",
       [&](Surface& surface, Marking&) { fill_in(surface, moved, line); },
       "0 g\nq\n1 0 0 1 10 20 cm\n0 0 m\n50 0 l\nf\nQ\n"},
      {"four lines not drawn as a rectangle is",
       [&](Surface& surface, Marking&) { fill_in(surface, moved, upright); },
       "0 g\nq\n1 0 0 1 10 20 cm\n0 0 m\n0 5 l\n30 5 l\n30 0 l\nh\nf\nQ\n"},
      {"a rectangle drawn from its other corner",
       [&](Surface& surface, Marking&) { fill_in(surface, moved, *rect_path(30, 5, -30, -5)); },
       "0 g\n40 25 -30 -5 re\nf\n"},
      {"a dashed stroke",
       [&](Surface& surface, Marking&) {
         surface.push_transform(moved);
         surface.set_fill(std::nullopt);
         surface.set_stroke(StrokeStyle{Gray{0}, 2, 4, library::LineCap::Butt, library::LineJoin::Miter, 1,
                                        Dash{{2, 1}, 0.5f}});
         surface.draw_path(bar);
         surface.pop();
         surface.set_stroke(std::nullopt);
         fill_in(surface, moved, bar);
       },
       // The dash is in force outside the move, as it would be after the
       // move's level too.
       "0 G\n2 w\n0 J\n0 j\n4 M\n[2 1] 0.5 d\n10 20 30 5 re\nS\n0 g\n10 20 30 5 re\nf\n"},
      {"a clip",
       [&](Surface& surface, Marking&) {
         surface.push_transform(moved);
         surface.push_clip(bar, library::FillRule::EvenOdd);
         fill_in(surface, {1, 0, 0, 1, 1, 1}, bar);
         surface.pop();
         surface.pop();
       },
       "q\n1 0 0 1 10 20 cm\nq\n0 0 30 5 re\nW* n\n0 g\n1 1 30 5 re\nf\nQ\nQ\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = drawn_page(sans, c.draw, false);
    EXPECT_EQ(testing::qpdf_check(bytes).status, 0) << testing::qpdf_check(bytes).output;
    const std::string content = page_content(bytes);
    EXPECT_EQ(content, "1 0 0 -1 0 100 cm\n" + c.expected);
    EXPECT_EQ(nesting_fault(content), "") << content;
    EXPECT_EQ(drawn_page(sans, c.draw, true), bytes);
  }
}

// A rectangle is moved into place by its points only where that draws
// what the move's level would: the paint is no pattern, placed by the
// space it is chosen in, and sets no mask, and every number is within the
// writer's limit exactly where the level's would be.
TEST(Document, MovesRectanglesOnlyWhereTheirPointsSayWhatTheMoveWould) {
  auto gradient = std::make_shared<WriterGradient>();
  gradient->coords = {0, 0, 1, 0, 0, 0};
  gradient->stops = {{0, GradientColor{}, 1}, {1, GradientColor{}, 1}};
  auto fading = std::make_shared<WriterGradient>(*gradient);
  fading->stops.back().opacity = 0.25f;
  struct Case {
    std::string name;
    PdfVersion version;
    WriterColor paint;
    Surface::Transform transform;
    PathPoint corner;
    float width;
    std::string expected;  // after the flip to the y-down space
    std::optional<LimitKind> crossed;
  };
  const Case cases[] = {
      {"a plain paint", PdfVersion::Pdf17, Gray{0}, {1, 0, 0, 1, 10, 20}, {1, 2}, 30, "0 g\n11 22 30 5 re\nf\n",
       std::nullopt},
      {"a pattern", PdfVersion::Pdf17, PatternPaint{gradient, nullptr}, {1, 0, 0, 1, 10, 20}, {1, 2}, 30,
       "/Pattern cs\n/P0 scn\nq\n1 0 0 1 10 20 cm\n1 2 30 5 re\nf\nQ\n", std::nullopt},
      {"a pattern that sets a mask", PdfVersion::Pdf17, PatternPaint{fading, nullptr}, {1, 0, 0, 1, 10, 20}, {1, 2},
       30, "q\n1 0 0 1 10 20 cm\n/M0 gs\n/Pattern cs\n/P0 scn\n1 2 30 5 re\nf\nQ\n", std::nullopt},
      {"far points in a file of no limit", PdfVersion::Pdf17, Gray{0}, {1, 0, 0, 1, 10, 20}, {40000, 2}, 30,
       "0 g\n40010 22 30 5 re\nf\n", std::nullopt},
      {"a move that takes the points past the limit", PdfVersion::Pdf14, Gray{0}, {1, 0, 0, 1, 10, 20},
       {32760, 2}, 5, "0 g\nq\n1 0 0 1 10 20 cm\n32760 2 5 5 re\nf\nQ\n", std::nullopt},
      {"a rectangle wider than the limit", PdfVersion::Pdf14, Gray{0}, {1, 0, 0, 1, 10, 20}, {-20000, 2}, 40000,
       "0 g\n-19990 22 m\n20010 22 l\n20010 27 l\n-19990 27 l\nh\nf\n", std::nullopt},
      {"points past the limit moved back within it", PdfVersion::Pdf14, Gray{0}, {1, 0, 0, 1, -10, 20},
       {32770, 2}, 5, "", LimitKind::Number},
      {"a move past the limit that points take back", PdfVersion::Pdf14, Gray{0}, {1, 0, 0, 1, 40000, 20},
       {-39990, 2}, 30, "", LimitKind::Number},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document({c.version, false, {}});
    Surface& surface = document.start_page({100, 100, std::nullopt, std::nullopt});
    surface.push_transform(c.transform);
    surface.set_fill(Fill{c.paint, 1, library::FillRule::NonZero});
    surface.set_stroke(std::nullopt);
    surface.draw_path(*rect_path(c.corner.x, c.corner.y, c.width, 5));
    surface.pop();
    document.finish_page();
    auto result = std::move(document).finish();
    if (!written_within_limits(result, c.crossed)) continue;
    const std::string content = page_content(*result);
    EXPECT_EQ(content, "1 0 0 -1 0 100 cm\n" + c.expected);
  }
}

// A soft mask must not outlast what it was set for: a run painted with a
// gradient that fades is drawn inside a level of its own.
TEST(Document, FadingGradientTextKeepsItsMaskInsideItsLevel) {
  Document document({PdfVersion::Pdf17, false, {}});
  ASSERT_TRUE(document.add_font(testing::embedded_font("SourceSans3-Regular.ttf").data(), 0, {}));
  Surface& surface = document.start_page({100, 100, std::nullopt, std::nullopt});
  auto gradient = std::make_shared<WriterGradient>();
  gradient->coords = {0, 0, 1, 0, 0, 0};
  gradient->stops = {{0, GradientColor{}, 1}, {1, GradientColor{}, 0.25f}};
  const GlyphText run = glyph_run(3, 3);
  surface.push_transform({1, 0, 0, 1, 10, 20});
  surface.set_fill(Fill{PatternPaint{gradient, nullptr}, 1, library::FillRule::NonZero});
  surface.draw_glyph_run(FontId{0}, 9, run.glyphs, run.text);
  surface.pop();
  surface.push_transform({1, 0, 0, 1, 10, 40});
  surface.set_fill(Fill{Gray{0}, 1, library::FillRule::NonZero});
  surface.draw_glyph_run(FontId{0}, 9, run.glyphs, run.text);
  surface.pop();
  document.finish_page();
  const std::vector<std::uint8_t> bytes = finish(std::move(document));
  EXPECT_EQ(testing::qpdf_check(bytes).status, 0) << testing::qpdf_check(bytes).output;
  const std::string content = page_content(bytes);
  EXPECT_EQ(nesting_fault(content), "") << content;
  EXPECT_NE(content.find("q\n1 0 0 1 10 20 cm\nBT\n/M0 gs\n"), std::string::npos) << content;
  EXPECT_NE(content.find("ET\nQ\nBT\n0 g\n/F0 9 Tf\n1 0 0 -1 10 40 Tm\n"), std::string::npos) << content;
}

TEST(Document, RefusesFontsWithoutOutlinesOrPictures) {
  Document document({});
  const library::Font bare = testing::without_outlines(testing::embedded_font("SourceSans3-Regular.ttf"));
  EXPECT_FALSE(document.add_font(bare.data(), 0, {}));
  // Colour emoji have pictures instead of outlines.
  EXPECT_TRUE(document.add_font(testing::embedded_font("NotoColorEmoji.ttf").data(), 0, {}));
  EXPECT_FALSE(document.add_font(library::Bytes(std::vector<std::uint8_t>{1, 2, 3}), 0, {}));
}

TEST(PdfDate, FormatsBothForms) {
  PdfDate date{2026, 3, 7, PdfDate::Time{9, 5, 0}, PdfDate::Offset{-5, 30}};
  EXPECT_EQ(pdf_date_string(date), "D:20260307090500-05'30'");
  EXPECT_EQ(xmp_date_string(date), "2026-03-07T09:05:00-05:30");
  date.utc_offset = PdfDate::Offset{0, 0};
  EXPECT_EQ(pdf_date_string(date), "D:20260307090500Z");
  EXPECT_EQ(xmp_date_string(PdfDate{987, 12, 31, std::nullopt, std::nullopt}), "0987-12-31");
}

}  // namespace document_test
}  // namespace selvo::pdf
