/*
 * Runs reindent over a table of small documents and compares the whole result, then tests how it
 * limits its output on deep nesting. Accepted texts are fed through a second time to show that the
 * layout is stable.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pilvar/emit/formats/xml_pretty.hpp"

namespace pilvar::emit::formats::xml::pretty {
namespace {

struct Case {
  const char* name;
  std::string text;
  // None means that reindent must refuse the text, which is different from returning it unchanged.
  std::optional<std::string> expected;
};

class XmlReindent : public testing::TestWithParam<Case> {};

TEST_P(XmlReindent, ChangesOnlyWhiteSpaceBetweenTags) {
  const std::optional<std::string> result = reindent(GetParam().text);
  EXPECT_EQ(result, GetParam().expected);
  // Laying out a laid-out text changes nothing.
  if (result) {
    EXPECT_EQ(reindent(*result), result);
  }
}

// Accepted texts get two spaces per level and lose their final line break. Elements that hold
// text, CDATA or just blanks stay on one line exactly as written, because white space added there
// would change their content. The lambda names the tests after the cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlReindent,
    testing::Values(
        Case{"nested",
             "<?xml version=\"1.0\"?><!-- top --><root><a x=\"1\">text</a><b/><!-- c --><?pi x?>"
             "<d><e>1</e></d></root>",
             "<?xml version=\"1.0\"?>\n<!-- top -->\n<root>\n  <a x=\"1\">text</a>\n  <b/>\n"
             "  <!-- c -->\n  <?pi x?>\n  <d>\n    <e>1</e>\n  </d>\n</root>"},
        Case{"reindents_indented", "<r>\n\t\t<a/>\n    <b>\n<c/></b>\n</r>\n",
             "<r>\n  <a/>\n  <b>\n    <c/>\n  </b>\n</r>"},
        // Mixed content and white-space-only content keep their text.
        Case{"mixed", "<r><p>Hello <b>x</b>  there</p><q>  </q><s></s></r>",
             "<r>\n  <p>Hello <b>x</b>  there</p>\n  <q>  </q>\n  <s></s>\n</r>"},
        Case{"cdata", "<r><c><![CDATA[ <x> ]]></c></r>", "<r>\n  <c><![CDATA[ <x> ]]></c>\n</r>"},
        Case{"quoted_angle", "<r t=\"a>b\" u='/>'><x/></r>", "<r t=\"a>b\" u='/>'>\n  <x/>\n</r>"},
        Case{"doctype", "<!DOCTYPE r [<!ENTITY e \"v>\"><!-- ] > -->]><r><x/></r>",
             "<!DOCTYPE r [<!ENTITY e \"v>\"><!-- ] > -->]>\n<r>\n  <x/>\n</r>"},
        Case{"end_tag_space", "<r><x></x ></r >", "<r>\n  <x></x >\n</r >"},
        Case{"mismatched", "<a><b></a></b>", std::nullopt},
        Case{"unclosed", "<a><b></b>", std::nullopt},
        Case{"stray_end", "<a/></a>", std::nullopt},
        Case{"text_outside", "x<a/>", std::nullopt},
        Case{"cdata_outside", "<![CDATA[x]]><a/>", std::nullopt},
        Case{"open_comment", "<a><!-- x</a>", std::nullopt},
        Case{"open_quote", "<a t=\"x></a>", std::nullopt},
        Case{"open_tag", "<a", std::nullopt},
        Case{"empty_name", "< a/>", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmlReindentLimits, DeepNestingHitsTheOutputCap) {
  // Indentation grows with depth, so the output of this small text would be
  // about twice the depth squared.
  const int depth = 6000;
  // The input is 42,004 bytes long, but its indentation alone would come to 72,000,000 spaces, so
  // a limit on the input's size would not stop it.
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  text += "<b/>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  EXPECT_FALSE(reindent(text));

  // With 200 levels the indentation comes to 80,000 spaces, which has to stay under the cap.
  std::string shallow;
  for (int i = 0; i < 200; ++i) shallow += "<a>";
  shallow += "<b/>";
  for (int i = 0; i < 200; ++i) shallow += "</a>";
  EXPECT_TRUE(reindent(shallow));
}

}  // namespace
}  // namespace pilvar::emit::formats::xml::pretty
