/*
 * Converts small XML texts and checks the two results, the markup and the plain text. Most tests
 * go through show, which runs data::emit_body once and hands back both strings. The golden cases
 * compare the pair with stored files, while the single tests search the markup for the fragment
 * that tells which layout was chosen: field list, table, block, comment or code.
 * ProblemWritesNothing calls emit directly because it has to look at the output buffers after a
 * failure.
 */
#include "pilvar/emit/formats/xml/readable.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/formats/data/document.hpp"
#include "support/golden.hpp"

namespace pilvar::emit::formats::xml::readable {
namespace readable_test {

struct Shown {
  std::string markup;
  std::string plain;
};

// A failed conversion is recorded with EXPECT, since ASSERT can't be used in a function that
// returns a value. The caller then gets two empty strings and goes on, so a broken conversion can
// show up as several failures in one test.
Shown show(std::string_view text, core::XmlPrefixes prefixes = core::XmlPrefixes::Show,
           std::string_view ext = "xml") {
  core::ConvertOptions options;
  options.xml_prefixes = prefixes;
  const data::DataInput input{"doc", ext, options, core::DataFormat::Xml};
  auto body = data::emit_body(text, input, core::Lang::En);
  EXPECT_TRUE(body.has_value());
  if (!body.has_value()) return {};
  return {std::move(body->buf.markup), std::move(body->plain)};
}

// The markup after the header (and note) paragraphs, which most cases share.
std::string after_head(const std::string& markup) {
  // Searching for the blank line from the head call onwards skips any paragraph before it. If the
  // call is missing, head is npos, the second find gives npos too, and the result is an empty
  // string.
  const std::size_t head = markup.find("#pvr-xml-head(");
  const std::size_t end = markup.find("\n\n", head);
  return end == std::string::npos ? std::string() : markup.substr(end + 2);
}

struct GoldenCase {
  // Serves as the test's name and as the stem of both golden files, so it has to be unique and
  // limited to letters, digits and underscores.
  const char* name;
  std::string_view text;
  core::XmlPrefixes prefixes;
  std::string_view ext;
};

class XmlGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(XmlGolden, MatchesFiles) {
  const GoldenCase& c = GetParam();
  const Shown shown = show(c.text, c.prefixes, c.ext);
  pilvar::test::expect_golden(shown.markup, std::string("xml_view/") + c.name + ".svo");
  pilvar::test::expect_golden(shown.plain, std::string("xml_view/") + c.name + ".plain");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlGolden,
    testing::Values(
        GoldenCase{"records",
                   "<?xml version=\"1.0\"?>\n<shop>\n  <item id=\"1\"><name>Pen</name><price>2</price></item>\n"
                   "  <item id=\"2\"><name>Ink</name><price>11</price></item>\n"
                   "  <item id=\"3\"><name>Pad</name><price>4</price></item>\n</shop>\n",
                   core::XmlPrefixes::Show, "xml"},
        GoldenCase{"fields",
                   "<config>\n  <host>example</host>\n  <port>80</port>\n  <empty/>\n  <!-- tuned   later -->\n"
                   "  <limits kind=\"soft\">\n    <cpu>2</cpu>\n  </limits>\n</config>\n",
                   core::XmlPrefixes::Show, "config"},
        GoldenCase{"mixed",
                   "<doc><p>Hello <b>you</b> there, <i>dear <em>reader</em></i><!-- note -->.</p>"
                   "<code xml:space=\"preserve\">  a\n  b</code><raw><![CDATA[x < y]]></raw></doc>",
                   core::XmlPrefixes::Show, "xml"},
        GoldenCase{"prefixes",
                   "<rdf:RDF xmlns:rdf=\"urn:r\" xmlns:dc=\"urn:d\"><dc:title xml:lang=\"en\">T</dc:title>"
                   "<dc:creator>A</dc:creator></rdf:RDF>",
                   core::XmlPrefixes::Hide, "xml"},
        GoldenCase{"plist",
                   "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>Name</key><string>App</string>"
                   "<key>Size</key><integer>3</integer><key>On</key><true/></dict></plist>",
                   core::XmlPrefixes::Show, "plist"},
        GoldenCase{"note", "<?xml-stylesheet href=\"s.css\"?><!DOCTYPE a><a>x</a>", core::XmlPrefixes::Show,
                   "xml"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmlReadable, MixedContentParagraph) {
  const Shown shown = show("<p>Hello <b>you</b> there</p>");
  // The spaces next to the bold element belong to the text and must survive, so "Hello " and "
  // there" stay separate strings with their blanks. In the plain text the pieces join into one
  // line under the element's name.
  EXPECT_EQ(after_head(shown.markup), "#\"Hello \"#strong[#\"you\"]#\" there\"\n\n");
  EXPECT_EQ(shown.plain, "doc\nXML · <p> · 2 elements\np\nHello you there\n");
}

TEST(XmlReadable, HeaderCountsElements) {
  const Shown shown = show("<a><b/><b/></a>");
  // The root counts as well: one a and two b make 3. Cutting at the first blank line leaves the
  // header paragraph alone.
  EXPECT_EQ(shown.markup.substr(0, shown.markup.find("\n\n")),
            "#pvr-code-header(\"doc\", \"XML · <a> · 3 elements\")");
}

TEST(XmlReadable, TextOnlyRunIsAFieldList) {
  const Shown shown = show("<a><item>x</item>\n<item>y</item></a>");
  // Siblings with the same name but no attributes become fields, with the name repeated for each
  // value, and the line break between them leaves no trace.
  EXPECT_EQ(after_head(shown.markup), "#pvr-data-fields((\"item\", \"item\", ), ([#\"x\"], [#\"y\"], ))\n\n");
}

TEST(XmlReadable, CommentEndsARun) {
  // Without the comment these two elements would form a table, as in BlankTextKeepsARun. The
  // comment splits them into two runs of one element, and its text is written between them.
  const Shown shown = show("<a><i k=\"1\"/><!-- c --><i k=\"2\"/></a>");
  EXPECT_EQ(shown.markup.find("#pvr-csv"), std::string::npos);
  EXPECT_NE(shown.markup.find("#pvr-xml-comment(\"c\")"), std::string::npos);
}

TEST(XmlReadable, BlankTextKeepsARun) {
  const Shown shown = show("<a><i k=\"1\"/>\n  <i k=\"2\"/></a>");
  // An attribute's column is headed by its name with an @ in front, which gives the one column
  // "@k". The plain text introduces the table with the element's name and the number of rows.
  EXPECT_NE(shown.markup.find("#pvr-csv(columns: 1, header: (\"@k\", )"), std::string::npos);
  EXPECT_NE(shown.plain.find("i × 2\n"), std::string::npos);
}

TEST(XmlReadable, NestedRunIsABoldHeadingAndTable) {
  const Shown shown = show("<a><b><i k=\"1\"/><i k=\"2\"/></b></a>");
  // A run directly under the root is written with pvr-csv. One level deeper it sits inside its
  // parent's block, so it gets a bold heading and pvr-table instead.
  EXPECT_NE(shown.markup.find("#pvr-xml-element(\"b\", ())[#strong[#\"i × 2\"]\n\n#pvr-table(columns: 1,"),
            std::string::npos);
}

TEST(XmlReadable, WideNestedRunIsWrittenElementByElement) {
  // Nine attributes would need nine columns, which is more than a nested table takes, so the
  // elements are written as blocks. The letter i is left out because it is the element's name.
  std::string row = "<i a=\"1\" b=\"1\" c=\"1\" d=\"1\" e=\"1\" f=\"1\" g=\"1\" h=\"1\" j=\"1\"/>";
  const Shown shown = show("<a><b>" + row + row + "</b></a>");
  EXPECT_EQ(shown.markup.find("#pvr-table"), std::string::npos);
  EXPECT_NE(shown.markup.find("#pvr-xml-element(\"i\", (\"a=\\\"1\\\"\", "), std::string::npos);
}

TEST(XmlReadable, AttributeMakesABlock) {
  const Shown shown = show("<a><b x=\"1\">text</b></a>");
  // The same element without the attribute would be a field; x="1" alone turns it into a block
  // that carries the attribute list.
  EXPECT_EQ(after_head(shown.markup), "#pvr-xml-element(\"b\", (\"x=\\\"1\\\"\", ))[#\"text\"]\n\n");
}

TEST(XmlReadable, EmptyElementIsALeaf) {
  EXPECT_EQ(after_head(show("<a><b/></a>").markup), "#pvr-data-fields((\"b\", ), ([], ))\n\n");
}

TEST(XmlReadable, DeepElementsBecomeCode) {
  std::string text;
  // The attribute keeps each level from being a plain field. Of the 15 levels the innermost three
  // are expected as source text, so elements are laid out as blocks down to level 12 and the rest
  // is shown as code.
  for (int i = 0; i < 15; ++i) text += "<e a=\"1\">";
  text += "x";
  for (int i = 0; i < 15; ++i) text += "</e>";
  const Shown shown = show(text);
  EXPECT_NE(shown.markup.find("#pvr-code(\"<e a=\\\"1\\\"><e a=\\\"1\\\"><e a=\\\"1\\\">x</e></e></e>\", lang: \"xml\", numbers: false)"),
            std::string::npos);
}

TEST(XmlReadable, ProblemWritesNothing) {
  core::ConvertOptions options;
  const data::DataInput input{"doc", "xml", options, core::DataFormat::Xml};
  svo::SvoBuf buf;
  data::Renderer renderer(options, core::Lang::En);
  // Here a value means a problem was found, the reverse of emit_body's result in show. Both
  // buffers must still be empty afterwards, so no half-written document is left behind for the
  // caller.
  EXPECT_TRUE(emit(buf, renderer, input, "<a><b></a>").has_value());
  EXPECT_TRUE(buf.markup.empty());
  EXPECT_TRUE(renderer.text.empty());
}

TEST(XmlReadable, Collapse) {
  // Any run of spaces, tabs and line breaks becomes one space and the ends are trimmed, so text
  // made up of white space alone gives an empty string.
  EXPECT_EQ(collapse("  a \n\t b  "), "a b");
  EXPECT_EQ(collapse(" \n "), "");
}

}  // namespace readable_test
}  // namespace pilvar::emit::formats::xml::readable
