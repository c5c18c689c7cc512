// Highlighting tags of Selvo markup, code and math.
#include "selvo/syntax/highlight.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "selvo/syntax/parser.hpp"

namespace selvo::syntax::highlight {
namespace highlight_test {

// Selects the parser entry point in tag_of, so the same character can be tested in different
// contexts.
enum class Mode { Markup, Code, Math };

struct TagCase {
  Mode mode;
  const char* text;
  SyntaxKind kind;     // the node looked for
  const char* source;  // its text
  // Empty means that the node must exist but carry no tag, which is different from not finding it.
  std::optional<Tag> tag;
};

// GoogleTest finds this overload through the namespace of TagCase, so it must stay beside the
// type. A failing row prints as "a / b" at "/".
void PrintTo(const TagCase& c, std::ostream* out) { *out << '"' << c.text << "\" at \"" << c.source << '"'; }

// The tag of the first node, in document order, of the kind and text.
std::optional<std::optional<Tag>> tag_of(const TagCase& c) {
  // Kept in a local so that the tree stays alive for the whole walk over its linked nodes.
  const SyntaxNode root = c.mode == Mode::Markup ? parse(c.text)
                          : c.mode == Mode::Code ? parse_code(c.text)
                                                 : parse_math(c.text);
  const std::string_view text = c.text;
  // The outer optional tells whether the node was found, the inner one whether it has a tag.
  std::optional<std::optional<Tag>> found;
  // A std::function because the lambda has to call itself by name.
  std::function<void(const LinkedNode&)> walk = [&](const LinkedNode& node) {
    // Stops the remaining siblings and ancestors from replacing the first match. It also works for
    // an untagged match, since an empty inner optional still fills the outer one.
    if (found) return;
    const ByteRange range = node.range();
    // Kind alone is ambiguous: "/ Term: description" has separate Markup nodes for the term and
    // the description. The text is cut from the source by byte range, so in "a * b" the star at
    // bytes 2 to 3 gives "*".
    if (node.kind() == c.kind && text.substr(range.start, range.end - range.start) == c.source) {
      found = highlight(node);
      return;
    }
    // Children come after their parent, which makes the search follow document order.
    for (const LinkedNode& child : node.children()) walk(child);
  };
  walk(LinkedNode(root));
  return found;
}

class Tags : public testing::TestWithParam<TagCase> {};

TEST_P(Tags, FollowTheNodeAndItsNeighbours) {
  const TagCase& c = GetParam();
  const auto tag = tag_of(c);
  // Must abort the test, because the next line dereferences the outer optional. What is then
  // compared is the inner one, so an expected nullopt matches an untagged node.
  ASSERT_TRUE(tag) << "node not found";
  EXPECT_EQ(*tag, c.tag);
}

using K = SyntaxKind;
// Many rows come in pairs that differ only in context. A star is untagged as a markup delimiter
// but an operator in code. "#f(x)" makes f a function, while the space in "#f (x)" ends the
// expression and leaves f interpolated. The hash takes its tag from what follows it: keyword
// before let, number before 1, punctuation before a parenthesis.
const TagCase kCases[] = {
    {Mode::Markup, "*strong*", K::Strong, "*strong*", Tag::Strong},
    {Mode::Markup, "*strong*", K::Star, "*", std::nullopt},
    {Mode::Code, "a * b", K::Star, "*", Tag::Operator},
    {Mode::Markup, "_emph_", K::Emph, "_emph_", Tag::Emph},
    {Mode::Markup, "= Title", K::Heading, "= Title", Tag::Heading},
    {Mode::Markup, "= Title", K::HeadingMarker, "=", std::nullopt},
    {Mode::Code, "let x = 1", K::Eq, "=", Tag::Operator},
    {Mode::Code, "let x = 1", K::Let, "let", Tag::Keyword},
    {Mode::Code, "let x = 1", K::Int, "1", Tag::Number},
    {Mode::Code, "\"s\"", K::Str, "\"s\"", Tag::String},
    {Mode::Code, "true", K::Bool, "true", Tag::Keyword},
    {Mode::Math, "x_1", K::Underscore, "_", Tag::MathOperator},
    {Mode::Math, "a/b", K::Slash, "/", Tag::MathOperator},
    {Mode::Code, "a / b", K::Slash, "/", Tag::Operator},
    {Mode::Code, "(a)", K::LeftParen, "(", Tag::Punctuation},
    {Mode::Markup, "$x$", K::Dollar, "$", Tag::MathDelimiter},
    {Mode::Math, "alpha + 1", K::MathIdent, "alpha", Tag::Interpolated},
    {Mode::Math, "sin(x)", K::MathIdent, "sin", Tag::Function},
    {Mode::Markup, "#show heading: it => it", K::Ident, "heading", Tag::Function},
    {Mode::Markup, "#f(x)", K::Ident, "f", Tag::Function},
    {Mode::Markup, "#f (x)", K::Ident, "f", Tag::Interpolated},
    {Mode::Markup, "#f[x]", K::Ident, "f", Tag::Function},
    {Mode::Markup, "#x", K::Ident, "x", Tag::Interpolated},
    {Mode::Markup, "#a.b", K::Ident, "b", Tag::Interpolated},
    {Mode::Markup, "#let x = 1", K::Hash, "#", Tag::Keyword},
    {Mode::Markup, "#f(x)", K::Hash, "#", Tag::Function},
    {Mode::Markup, "#x", K::Hash, "#", Tag::Interpolated},
    {Mode::Markup, "#1", K::Hash, "#", Tag::Number},
    {Mode::Markup, "#(1 + 2)", K::Hash, "#", Tag::Punctuation},
    {Mode::Markup, "/ Term: description", K::Markup, "Term", Tag::ListTerm},
    {Mode::Markup, "/ Term: description", K::Markup, "description", std::nullopt},
    {Mode::Markup, "/ Term: description", K::TermMarker, "/", Tag::ListMarker},
    {Mode::Markup, "- item", K::ListMarker, "-", Tag::ListMarker},
    {Mode::Markup, "// note", K::LineComment, "// note", Tag::Comment},
    {Mode::Markup, "a \\ b", K::Linebreak, "\\", Tag::Escape},
    {Mode::Markup, "`code`", K::Raw, "`code`", Tag::Raw},
    {Mode::Markup, "<intro>", K::Label, "<intro>", Tag::Label},
    {Mode::Markup, "@intro", K::Ref, "@intro", Tag::Ref},
    {Mode::Markup, "https://example.org", K::Link, "https://example.org", Tag::Link},
    {Mode::Markup, "plain words", K::Text, "plain words", std::nullopt},
    {Mode::Code, "1 + )", K::Error, ")", Tag::Error},
};

// Turns each row into its own test, so one failing row doesn't hide the others.
INSTANTIATE_TEST_SUITE_P(Table, Tags, testing::ValuesIn(kCases));

// Needs no table row, as tm_scope depends on the tag alone. The full string is compared, including
// the language suffix.
TEST(Tags, HaveTheirScopeNames) {
  EXPECT_EQ(tm_scope(Tag::Comment), "comment.selvo");
  EXPECT_EQ(tm_scope(Tag::Heading), "markup.heading.selvo");
  EXPECT_EQ(tm_scope(Tag::MathPunctuation), "punctuation.math.selvo");
  EXPECT_EQ(tm_scope(Tag::Error), "invalid.selvo");
}

}  // namespace highlight_test
}  // namespace selvo::syntax::highlight
