#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "pilvar/emit/formats/epub/paths.hpp"

namespace pilvar::emit::formats::epub::paths {
namespace paths_test {

Resolved local(std::string path, std::optional<std::string> fragment = std::nullopt) {
  return LocalRef{std::move(path), std::move(fragment)};
}

struct Case {
  std::string_view base;
  std::string_view href;
  Resolved expected;
};

class ResolveTest : public testing::TestWithParam<Case> {};

TEST_P(ResolveTest, Resolves) {
  const Case& c = GetParam();
  EXPECT_EQ(resolve(c.base, c.href), c.expected) << "base '" << c.base << "', href '" << c.href << "'";
}

constexpr std::string_view kOpf = "OEBPS/content.opf";

INSTANTIATE_TEST_SUITE_P(
    Hrefs, ResolveTest,
    testing::Values(
        // Relative to the document's folder, climbing within the book.
        Case{kOpf, "Text/ch1.xhtml", local("OEBPS/Text/ch1.xhtml")},
        Case{kOpf, "../Images/a.png", local("Images/a.png")},
        Case{kOpf, "/Images/a.png", local("Images/a.png")},
        Case{kOpf, "./Text/../ch1.xhtml", local("OEBPS/ch1.xhtml")},
        Case{kOpf, "Text\\ch1.xhtml", local("OEBPS/Text/ch1.xhtml")},
        Case{kOpf, "../../x.xhtml", Unusable{}},
        Case{kOpf, "..", Unusable{}},
        // Queries go, fragments are kept on their own.
        Case{kOpf, "ch1.xhtml?x=1#p2", local("OEBPS/ch1.xhtml", "p2")},
        Case{kOpf, "ch1.xhtml?x#", local("OEBPS/ch1.xhtml")},
        Case{kOpf, "ch1.xhtml#a#b", local("OEBPS/ch1.xhtml", "a#b")},
        // A fragment alone stays in the document itself, base as given.
        Case{kOpf, "#top", local("OEBPS/content.opf", "top")},
        Case{"a/./b.xhtml", "#x", local("a/./b.xhtml", "x")},
        Case{kOpf, "?q#top", local("OEBPS/content.opf", "top")},
        Case{kOpf, "#", local("OEBPS/content.opf")},
        // White space around the href is ignored, also Unicode spaces.
        Case{kOpf, "  \t\n", Unusable{}},
        Case{kOpf, "", Unusable{}},
        Case{kOpf, "\xC2\xA0 ch1.xhtml\xE3\x80\x80", local("OEBPS/ch1.xhtml")},
        // Schemes: a letter, then letters, digits, "+", "-" or ".", two
        // characters at least before the colon.
        Case{kOpf, "mailto:someone", External{"mailto:someone"}},
        Case{kOpf, "tel:12", External{"tel:12"}},
        Case{kOpf, " https://example.org/a#b ", External{"https://example.org/a#b"}},
        Case{kOpf, "x-my.app+1:z", External{"x-my.app+1:z"}},
        Case{kOpf, "C:/content.opf", local("OEBPS/C:/content.opf")},
        Case{"", "C:/content.opf", Unusable{}},
        Case{kOpf, ":x", local("OEBPS/:x")},
        Case{kOpf, "1ab:x", local("OEBPS/1ab:x")},
        Case{kOpf, "a_b:x", local("OEBPS/a_b:x")},
        Case{kOpf, "dir/a:b", local("OEBPS/dir/a:b")},
        // Percent escapes, in the path and in the fragment.
        Case{kOpf, "content%20file.xhtml", local("OEBPS/content file.xhtml")},
        Case{kOpf, "a%2fb.xhtml", local("OEBPS/a/b.xhtml")},
        Case{kOpf, "%2E%2E/%2e%2E/x", Unusable{}},
        Case{kOpf, "100%.xhtml", local("OEBPS/100%.xhtml")},
        Case{kOpf, "a%zz%4", local("OEBPS/a%zz%4")},
        Case{kOpf, "ch.xhtml#caf%C3%A9", local("OEBPS/ch.xhtml", "caf\xC3\xA9")},
        Case{kOpf, "ch.xhtml#bad%FFend", local("OEBPS/ch.xhtml", "bad\xEF\xBF\xBD" "end")},
        Case{kOpf, "ch.xhtml#%20", local("OEBPS/ch.xhtml", " ")},
        // Bases in the root of the book, or whose only slash comes first.
        Case{"content.opf", "Text/ch1.xhtml", local("Text/ch1.xhtml")},
        Case{"/content.opf", "Text/ch1.xhtml", local("Text/ch1.xhtml")},
        Case{"", "/OEBPS/content.opf", local("OEBPS/content.opf")},
        Case{"", "///OEBPS//content.opf", local("OEBPS/content.opf")},
        Case{"", "../content.opf", Unusable{}},
        Case{"", "/", Unusable{}},
        Case{"", "./", Unusable{}}));

TEST(PercentDecode, DecodesEscapesAndRepairsTheBytes) {
  EXPECT_EQ(percent_decode("a%20b%2Fc"), "a b/c");
  EXPECT_EQ(percent_decode("%"), "%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  EXPECT_EQ(percent_decode("%%41"), "%A");
  EXPECT_EQ(percent_decode("%C3"), "\xEF\xBF\xBD");
  // One U+FFFD per maximal subpart: a cut sequence is one, whatever
  // follows it.
  EXPECT_EQ(percent_decode("\xE2\x82"), "\xEF\xBF\xBD");
  EXPECT_EQ(percent_decode("%E2%82%C3"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(percent_decode("%E2%82%AC"), "\xE2\x82\xAC");
}

}  // namespace paths_test
}  // namespace pilvar::emit::formats::epub::paths
