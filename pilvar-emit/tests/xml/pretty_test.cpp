/*
 * Fixes how reindent lays out XML: one tag per line, two spaces per level and no line feed at the
 * end. It works on the text without judging it, so mismatched, stray and unclosed tags pass
 * through. The table covers the layout rules, and the two depth tests cover inputs that must come
 * back byte for byte.
 */
#include "pilvar/emit/formats/xml/pretty.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pilvar::emit::formats::xml::pretty {
namespace pretty_test {

struct Case {
  const char* name;
  std::string text;
  std::string expected;
};

class XmlReindent : public testing::TestWithParam<Case> {};

// The second pass guards against white space piling up each time a text is laid out again.
TEST_P(XmlReindent, ChangesOnlyWhiteSpaceBetweenTags) {
  const std::string result = reindent(GetParam().text);
  EXPECT_EQ(result, GetParam().expected);
  EXPECT_EQ(reindent(result), result) << "laying out a laid-out text changes nothing";
}

// An element holding text, CDATA or xml:space='preserve' is copied whole, because new white space
// there would change its content. Blank content is replaced by a line break, whereas <a></a> stays
// on one line. A reference such as &#x20; counts as text.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlReindent,
    testing::Values(
        Case{"four_lines", "<a><b>x</b><c/></a>", "<a>\n  <b>x</b>\n  <c/>\n</a>"},
        Case{"blank_content", "<r><a>  </a></r>", "<r>\n  <a>\n  </a>\n</r>"},
        Case{"empty_element", "<r><a></a></r>", "<r>\n  <a></a>\n</r>"},
        Case{"mixed_copied_whole", "<r>\n<p>Hello\n   <b>you</b></p></r>", "<r>\n  <p>Hello\n   <b>you</b></p>\n</r>"},
        Case{"cdata_copied_whole", "<r><c>\n <![CDATA[ <x> ]]></c></r>", "<r>\n  <c>\n <![CDATA[ <x> ]]></c>\n</r>"},
        Case{"preserve_copied_whole", "<r><c xml:space='preserve'>\n  <d/>\n</c></r>",
             "<r>\n  <c xml:space='preserve'>\n  <d/>\n</c>\n</r>"},
        Case{"top_level", "<?xml version=\"1.0\"?>\n\n<!-- top -->\n<root/>\n",
             "<?xml version=\"1.0\"?>\n<!-- top -->\n<root/>"},
        Case{"comments_and_pis_inside", "<r><!-- c --><?pi x?><x/></r>", "<r>\n  <!-- c -->\n  <?pi x?>\n  <x/>\n</r>"},
        Case{"third_level", "<a><b><c><d/></c></b></a>",
             "<a>\n  <b>\n    <c>\n      <d/>\n    </c>\n  </b>\n</a>"},
        Case{"reindents_indented", "<r>\n\t\t<a/>\n    <b>\n<c/></b>\n</r>\n", "<r>\n  <a/>\n  <b>\n    <c/>\n  </b>\n</r>"},
        Case{"references_kept", "<r><a>&amp;&#x20;</a><b a='&lt;'/></r>", "<r>\n  <a>&amp;&#x20;</a>\n  <b a='&lt;'/>\n</r>"},
        Case{"doctype", "<!DOCTYPE r [<!ENTITY e \"v>\">]><r><x/></r>", "<!DOCTYPE r [<!ENTITY e \"v>\">]>\n<r>\n  <x/>\n</r>"},
        Case{"names_not_compared", "<r><x></y></r>", "<r>\n  <x></y>\n</r>"},
        Case{"stray_end_tag", "</z><r/>", "</z>\n<r/>"},
        Case{"unclosed_copied_to_its_end", "<x/><r>\n<a/>\n<b>t", "<x/>\n<r>\n<a/>\n<b>t"},
        Case{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmlReindentDepth, TooDeepTextIsReturnedAsWritten) {
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    text += "<b/>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
  };
  const std::string deep = nested(513);
  EXPECT_EQ(reindent(deep), deep);
  // The innermost element has 512 ancestors and is therefore indented by 1024 spaces; one more
  // level and nothing is changed.
  const std::string fine = reindent(nested(512));
  EXPECT_NE(fine.find("\n" + std::string(2 * 512, ' ') + "<b/>\n"), std::string::npos);
}

// The depth of 500 is within the limit, so growth alone decides here: 20,000 elements with 1000
// spaces each would turn about 83 kB into 20 MB.
TEST(XmlReindentDepth, TextThatWouldGrowManyTimesIsReturnedAsWritten) {
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "<b/>";
  std::string deep;
  for (int i = 0; i < 500; ++i) deep += "<a>";
  deep += many;
  for (int i = 0; i < 500; ++i) deep += "</a>";
  EXPECT_EQ(reindent(deep), deep);
}

}  // namespace pretty_test
}  // namespace pilvar::emit::formats::xml::pretty
