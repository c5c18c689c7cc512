/*
 * Checks how a table of contents is built from a nav document and from an NCX. Small builders put
 * each source text together, from_nav or from_ncx parses it, and render flattens the resulting
 * tree into one line to be compared as a string. Both suites share TocCase and its naming
 * function. The last tests call first_target and entry directly, where targets are inherited and
 * deep levels are flattened.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "pilvar/emit/formats/epub/toc.hpp"

namespace pilvar::emit::formats::epub::toc {
namespace toc_test {

// Both documents lie in OEBPS, so relative links resolve to paths with that prefix, and
// "../../outside.xhtml" climbs out of the book.
constexpr std::string_view kNavPath = "OEBPS/nav.xhtml";
constexpr std::string_view kNcxPath = "OEBPS/toc.ncx";

// A table in one line: "label>path#fragment" per entry, children in
// brackets, siblings separated by commas.
void render(const std::vector<TocEntry>& entries, std::string& out) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += ",";
    const TocEntry& entry = entries[i];
    out += entry.label;
    // An entry without a target renders as its bare label, which is how the cases tell "Top" from
    // a linked entry.
    if (entry.target) {
      out += ">" + entry.target->path;
      if (entry.target->fragment) out += "#" + *entry.target->fragment;
    }
    // Leaves get no brackets, so "A[B>b]" and "A,B>b" tell a nested entry from a sibling.
    if (!entry.children.empty()) {
      out += "[";
      render(entry.children, out);
      out += "]";
    }
  }
}

std::string render(const std::vector<TocEntry>& entries) {
  std::string out;
  render(entries, out);
  return out;
}

// The epub prefix is declared on the root, because epub:type in the cases would otherwise use an
// undeclared namespace prefix.
std::string nav_document(std::string_view body) {
  return "<?xml version=\"1.0\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
         "xmlns:epub=\"http://www.idpf.org/2007/ops\"><head><title>t</title></head><body>" +
         std::string(body) + "</body></html>";
}

// `levels` nested li elements, each labelled "L<n>" and linked to "c<n>.xhtml".
std::string nested_nav(int levels) {
  std::string list;
  // The list grows from the inside out: the deepest level is written first and each pass wraps it
  // in the next outer li, so level 1 ends up outermost.
  for (int level = levels; level >= 1; --level) {
    const std::string n = std::to_string(level);
    list = "<ol><li><a href=\"c" + n + ".xhtml\">L" + n + "</a>" + list + "</li></ol>";
  }
  return nav_document("<nav epub:type=\"toc\">" + list + "</nav>");
}

// A document and its table, rendered.
struct TocCase {
  const char* name;
  std::string text;
  std::string expected;
};

std::string case_name(const ::testing::TestParamInfo<TocCase>& info) { return info.param.name; }

class NavTest : public ::testing::TestWithParam<TocCase> {};

TEST_P(NavTest, BuildsTheTable) { EXPECT_EQ(render(from_nav(GetParam().text, kNavPath)), GetParam().expected); }

// The table expected for nested_nav(14). Nesting stops at level 11, and what lies deeper is kept
// but loses its own nesting.
std::string deep_expected() {
  // Levels 1 to 11 nest; levels 12 to 14 stand side by side under level 11.
  std::string out = "L11>OEBPS/c11.xhtml[L12>OEBPS/c12.xhtml,L13>OEBPS/c13.xhtml,L14>OEBPS/c14.xhtml]";
  // Wraps the innermost part in levels 10 down to 1, adding one pair of brackets each time.
  for (int level = 10; level >= 1; --level) {
    const std::string n = std::to_string(level);
    out = "L" + n + ">OEBPS/c" + n + ".xhtml[" + out + "]";
  }
  return out;
}

// The first nav whose epub:type holds the exact token "toc" decides, even if it has no usable
// list, and the list must be its direct child. An item with an empty label gives way to its
// children, and a label without a link takes the target of its first child that has one. A leaf
// without a target is dropped below the top level but kept at the top, as "Top" and "Tel" show.
// Text that is not well-formed XML is read again as lenient HTML.
INSTANTIATE_TEST_SUITE_P(
    Nav, NavTest,
    ::testing::Values(
        TocCase{"simple",
                nav_document("<nav epub:type=\"toc\"><ol><li><a href=\"ch1.xhtml\">One</a></li>"
                             "<li><a href=\"ch2.xhtml#s\">  Two\n  words </a></li></ol></nav>"),
                "One>OEBPS/ch1.xhtml,Two words>OEBPS/ch2.xhtml#s"},
        TocCase{"landmarks_passed_over_then_token_list_taken",
                nav_document("<nav epub:type=\"landmarks\"><ol><li><a href=\"x.xhtml\">X</a></li></ol></nav>"
                             "<nav epub:type=\"landmarks toc\"><ol><li><a href=\"y.xhtml\">Y</a></li></ol></nav>"),
                "Y>OEBPS/y.xhtml"},
        TocCase{"attribute_name_case_ignored",
                nav_document("<nav EPUB:TYPE=\"toc\"><ul><li><a href=\"y.xhtml\">Y</a></li></ul></nav>"),
                "Y>OEBPS/y.xhtml"},
        TocCase{"token_case_counts",
                nav_document("<nav epub:type=\"TOC\"><ol><li><a href=\"y.xhtml\">Y</a></li></ol></nav>"), ""},
        TocCase{"list_inside_div_not_seen",
                nav_document("<nav epub:type=\"toc\"><div><ol><li><a href=\"y.xhtml\">Y</a></li></ol></div></nav>"),
                ""},
        TocCase{"search_ends_at_first_toc_nav",
                nav_document("<nav epub:type=\"toc\"><p/></nav>"
                             "<nav epub:type=\"toc\"><ol><li><a href=\"y.xhtml\">Y</a></li></ol></nav>"),
                ""},
        TocCase{"nav_nested_in_sections",
                nav_document("<section><div><nav epub:type=\"toc\"><ol><li><a href=\"y.xhtml\">Y</a></li></ol>"
                             "</nav></div></section>"),
                "Y>OEBPS/y.xhtml"},
        TocCase{"empty_span_lifts_children",
                nav_document("<nav epub:type=\"toc\"><ol><li><span/><ol><li><a href=\"a.xhtml\">A</a></li>"
                             "<li><a href=\"b.xhtml\">B</a></li></ol></li></ol></nav>"),
                "A>OEBPS/a.xhtml,B>OEBPS/b.xhtml"},
        TocCase{"label_without_link_takes_first_child_target",
                nav_document("<nav epub:type=\"toc\"><ol><li><span>Part</span><ol>"
                             "<li><a href=\"ch2.xhtml#s1\">S1</a></li><li><a href=\"ch2.xhtml#s2\">S2</a></li>"
                             "</ol></li></ol></nav>"),
                "Part>OEBPS/ch2.xhtml#s1[S1>OEBPS/ch2.xhtml#s1,S2>OEBPS/ch2.xhtml#s2]"},
        TocCase{"unlinked_leaf_dropped_below_but_kept_at_top",
                nav_document("<nav epub:type=\"toc\"><ol><li><span>Top</span></li>"
                             "<li><a href=\"a.xhtml\">A</a><ol><li><span>Lost</span></li>"
                             "<li><a href=\"b.xhtml\">B</a></li></ol></li></ol></nav>"),
                "Top,A>OEBPS/a.xhtml[B>OEBPS/b.xhtml]"},
        TocCase{"external_and_outside_hrefs_give_no_target",
                nav_document("<nav epub:type=\"toc\"><ol><li><a href=\"tel:12\">Tel</a></li>"
                             "<li><a href=\"a.xhtml\">A</a><ol><li><a href=\"tel:12\">Gone</a></li>"
                             "<li><a href=\"../../outside.xhtml\">Out</a></li></ol></li></ol></nav>"),
                "Tel,A>OEBPS/a.xhtml"},
        TocCase{"lenient_html_when_not_well_formed",
                "<html><body><nav epub:type=toc><ol><li><a href=a.xhtml>A<br></a></li></ol></nav></body></html>",
                "A>OEBPS/a.xhtml"},
        TocCase{"no_nav", nav_document("<p>nothing</p>"), ""}, TocCase{"empty_html", "<html/>", ""},
        TocCase{"fourteen_levels", nested_nav(14), deep_expected()}),
    case_name);

// The argument is inserted as it is, without a navMap around it, so a case can add a pageList
// beside the map or leave the map out.
std::string ncx_document(std::string_view nav_map) {
  return "<?xml version=\"1.0\"?>\n<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">"
         "<head/><docTitle><text>t</text></docTitle>" +
         std::string(nav_map) + "</ncx>";
}

// An empty src gives a content element without the attribute, not one with an empty value. The
// playOrder is 1 on each point and so carries no order; the expected tables follow the order in
// the document.
std::string nav_point(std::string_view label, std::string_view src, std::string_view children = "") {
  std::string content = src.empty() ? "<content/>" : "<content src=\"" + std::string(src) + "\"/>";
  return "<navPoint playOrder=\"1\"><navLabel><text>" + std::string(label) + "</text></navLabel>" + content +
         std::string(children) + "</navPoint>";
}

class NcxTest : public ::testing::TestWithParam<TocCase> {};

TEST_P(NcxTest, BuildsTheTable) { EXPECT_EQ(render(from_ncx(GetParam().text, kNcxPath)), GetParam().expected); }

// Only points inside navMap count, and element names match whatever their prefix. A point without
// a src takes the target of its child, as in the nav suite. Unlike there, text that is not well
// formed gives an empty table with no second, lenient reading.
INSTANTIATE_TEST_SUITE_P(
    Ncx, NcxTest,
    ::testing::Values(
        TocCase{"three_deep",
                ncx_document("<navMap>" +
                             nav_point("One", "ch1.xhtml",
                                       nav_point("Two", "ch1.xhtml#b", nav_point("Three", "ch1.xhtml#c"))) +
                             nav_point(" Four\n", "ch4.xhtml") + "</navMap>"),
                "One>OEBPS/ch1.xhtml[Two>OEBPS/ch1.xhtml#b[Three>OEBPS/ch1.xhtml#c]],Four>OEBPS/ch4.xhtml"},
        TocCase{"missing_src_takes_child_target",
                ncx_document("<navMap>" + nav_point("Part", "", nav_point("A", "a.xhtml#x")) + "</navMap>"),
                "Part>OEBPS/a.xhtml#x[A>OEBPS/a.xhtml#x]"},
        TocCase{"only_nav_map_counts",
                ncx_document("<pageList>" + nav_point("P", "p.xhtml") + "</pageList><navMap>" +
                             nav_point("A", "a.xhtml") + "</navMap>"),
                "A>OEBPS/a.xhtml"},
        TocCase{"prefixed_names_match_by_local_name",
                "<n:ncx xmlns:n=\"http://www.daisy.org/z3986/2005/ncx/\"><n:navMap><n:navPoint><n:navLabel>"
                "<n:text>A</n:text></n:navLabel><n:content src=\"a.xhtml\"/></n:navPoint></n:navMap></n:ncx>",
                "A>OEBPS/a.xhtml"},
        TocCase{"not_well_formed", "<ncx><navMap>", ""}, TocCase{"no_nav_map", ncx_document(""), ""}),
    case_name);

TEST(TocEntryTest, FirstTargetSearchesChildrenInOrder) {
  // A has neither target nor children, and B has no target of its own, so the search must go on
  // past A and down through B to C.
  const TocEntry entry{"P", {TocEntry{"A", {}, std::nullopt}, TocEntry{"B", {TocEntry{"C", {}, LocalRef{"c", "f"}}}, std::nullopt}}, std::nullopt};
  ASSERT_NE(entry.first_target(), nullptr);
  EXPECT_EQ(*entry.first_target(), (LocalRef{"c", "f"}));
  // With no target in the whole subtree the result is a null pointer, so callers have to test it
  // before use.
  EXPECT_EQ((TocEntry{"X", {}, std::nullopt}.first_target()), nullptr);
}

TEST(TocEntryTest, DeepUnlabelledItemKeepsOnlyFlattenedDescendants) {
  std::vector<TocEntry> children{TocEntry{"A", {TocEntry{"B", {}, LocalRef{"b", std::nullopt}}}, std::nullopt},
                                 TocEntry{"C", {}, std::nullopt}};
  // Level 12 is past the nesting limit: A and its child B become siblings, and the unlabelled item
  // disappears together with its own target.
  EXPECT_EQ(render(entry("", LocalRef{"own", std::nullopt}, children, 12)), "A,B>b,C");
  // With a label the item stays, in front of its former descendants. It renders without a target
  // although B has one, so at this depth nothing is inherited.
  EXPECT_EQ(render(entry("L", std::nullopt, children, 12)), "L,A,B>b,C");
  // Within the nesting limit the unlabelled level gives way to its children.
  EXPECT_EQ(render(entry("", LocalRef{"own", std::nullopt}, children, 11)), "A[B>b],C");
}

}  // namespace toc_test
}  // namespace pilvar::emit::formats::epub::toc
