/*
 * Checks that the parser-backed XML check reports the line and kind of a problem, first by calling
 * it directly and then through code::pretty, which is given no check of its own.
 */
#include "pilvar/emit/formats/xml/xml_check.hpp"

#include <gtest/gtest.h>

#include <string>

#include "pilvar/core/options.hpp"

namespace pilvar::emit::formats::xml {
namespace xml_check_test {

TEST(ParsedXmlCheck, ReportsTheParsersProblem) {
  const ParsedXmlCheck check;
  EXPECT_FALSE(check.check("<r><a/></r>"));
  const std::optional<code::XmlIssue> issue = check.check("<r>\n<a>\n</r>");
  ASSERT_TRUE(issue);
  EXPECT_EQ(issue->line, 3u);
  EXPECT_EQ(issue->problem, core::XmlProblem::MismatchedTag);
}

TEST(ParsedXmlCheck, ListingsUseItWhenNoneIsGiven) {
  core::ConvertOptions options;
  options.pretty_xml = core::AutoToggle::On;

  const code::Pretty fine = code::pretty("a.xml", "xml", "<r><a>x</a><b/></r>", options);
  EXPECT_EQ(fine.text, "<r>\n  <a>x</a>\n  <b/>\n</r>");
  EXPECT_FALSE(fine.warning);

  const code::Pretty broken = code::pretty("a.xml", "xml", "<r>\n<a x='1' x='2'/></r>", options);
  EXPECT_FALSE(broken.text);
  ASSERT_TRUE(broken.warning);
  const auto* warning = std::get_if<core::Warning::XmlNotWellFormed>(&broken.warning->kind());
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->line, 2u);
  EXPECT_EQ(warning->problem, core::XmlProblem::BadAttribute);
}

}  // namespace xml_check_test
}  // namespace pilvar::emit::formats::xml
