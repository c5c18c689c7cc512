/*
 * Pins down how the lexer cuts raw text into tokens and how its helpers read a single tag. The
 * table-driven cases go through pieces, which checks that the tokens leave no gap before their
 * kinds and texts are compared. Malformed input is part of the contract: an unclosed construct
 * becomes a token that runs to the end of the text, not an error. The helper tests call the
 * functions directly on the text of one tag.
 */
#include "pilvar/emit/formats/xml/lexer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pilvar::emit::formats::xml::lexer {
namespace lexer_test {

using K = TokenKind;

struct Piece {
  K kind;
  std::string text;
  friend bool operator==(const Piece&, const Piece&) = default;
  friend void PrintTo(const Piece& piece, std::ostream* os) {
    *os << static_cast<int>(piece.kind) << ":" << testing::PrintToString(piece.text);
  }
};

// Each token must be non-empty and start where the previous one ended, and the last must end at
// text.size(). Joining the texts of the result therefore gives back the input; for an empty text,
// at stays 0 and the result is empty.
std::vector<Piece> pieces(std::string_view text) {
  std::vector<Piece> result;
  std::size_t at = 0;
  for (const Token& token : tokens(text)) {
    EXPECT_EQ(token.start, at) << "tokens touch";
    EXPECT_LT(token.start, token.end);
    at = token.end;
    result.push_back(Piece{token.kind, std::string(token.text(text))});
  }
  EXPECT_EQ(at, text.size()) << "tokens cover the text";
  return result;
}

struct TokenCase {
  const char* name;
  std::string text;
  std::vector<Piece> expected;
};

class XmlTokens : public testing::TestWithParam<TokenCase> {};

TEST_P(XmlTokens, CutsTheTextExactly) { EXPECT_EQ(pieces(GetParam().text), GetParam().expected); }

// The hyphens of a comment's opener do not count towards its end, so <!-->x is still open while
// <!----> is complete; <?> likewise needs a later ?>. In a declaration a > inside quotes,
// comments, instructions or square brackets does not end the token, and a surplus ] does not take
// the bracket depth below zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlTokens,
    testing::Values(
        TokenCase{"empty", "", {}},
        TokenCase{"plain_text", "just text", {{K::Text, "just text"}}},
        TokenCase{"open_to_end", "a < b", {{K::Text, "a "}, {K::Open, "< b"}}},
        TokenCase{"quoted_gt", "<a title=\"x>y\">z", {{K::Open, "<a title=\"x>y\">"}, {K::Text, "z"}}},
        TokenCase{"single_quoted_gt", "<a t='>'/>", {{K::SelfClosing, "<a t='>'/>"}}},
        TokenCase{"self_closing", "<br/><br /><a></a>",
                  {{K::SelfClosing, "<br/>"}, {K::SelfClosing, "<br />"}, {K::Open, "<a>"}, {K::Close, "</a>"}}},
        TokenCase{"lone_lt", "x<", {{K::Text, "x"}, {K::Open, "<"}}},
        TokenCase{"comment", "<!-- a > b -->t", {{K::Comment, "<!-- a > b -->"}, {K::Text, "t"}}},
        TokenCase{"comment_opener_then_gt", "<!-->x", {{K::Comment, "<!-->x"}}},
        TokenCase{"comment_shortest", "<!---->x", {{K::Comment, "<!---->"}, {K::Text, "x"}}},
        TokenCase{"cdata", "<![CDATA[<a>]]>]]>", {{K::CData, "<![CDATA[<a>]]>"}, {K::Text, "]]>"}}},
        TokenCase{"cdata_unclosed", "<![CDATA[x", {{K::CData, "<![CDATA[x"}}},
        TokenCase{"pi", "<?xml version=\"1.0\"?><r/>", {{K::Pi, "<?xml version=\"1.0\"?>"}, {K::SelfClosing, "<r/>"}}},
        TokenCase{"pi_shortest", "<?>x?>", {{K::Pi, "<?>x?>"}}},
        TokenCase{"doctype_subset",
                  "<!DOCTYPE r [<!ENTITY e \"]>\"><!-- > --><?p > ?>]><r/>",
                  {{K::Declaration, "<!DOCTYPE r [<!ENTITY e \"]>\"><!-- > --><?p > ?>]>"}, {K::SelfClosing, "<r/>"}}},
        TokenCase{"doctype_unclosed_comment", "<!DOCTYPE r [<!-- ]>", {{K::Declaration, "<!DOCTYPE r [<!-- ]>"}}},
        TokenCase{"short_declaration", "<!", {{K::Declaration, "<!"}}},
        TokenCase{"bracket_never_negative", "<!x]]>y", {{K::Declaration, "<!x]]>"}, {K::Text, "y"}}},
        TokenCase{"close_quoted", "</a '>'>x", {{K::Close, "</a '>'>"}, {K::Text, "x"}}},
        TokenCase{"case_sensitive_cdata", "<![cdata[x]]>", {{K::Declaration, "<![cdata[x]]>"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Once the text is used up, next keeps returning an empty result, so calling it again is allowed.
TEST(XmlTokens, IteratorStopsAtTheEnd) {
  Tokens walk("<a>b");
  EXPECT_EQ(walk.next(), (Token{0, 3, K::Open}));
  EXPECT_EQ(walk.next(), (Token{3, 4, K::Text}));
  EXPECT_FALSE(walk.next());
  EXPECT_FALSE(walk.next());
}

TEST(XmlTagEnd, LooksFromTheSecondByteOutsideQuotes) {
  EXPECT_EQ(tag_end(">>"), 2u);
  // The > at 7 and at 14 stand inside quotes that also hold the other quote character, so the tag
  // ends at the > at 16 and the result is one past it.
  EXPECT_EQ(tag_end("<a b=\"'>\" c='\">'>rest"), 17u);
  EXPECT_EQ(tag_end("<a b=\"x>"), 8u);
}

TEST(XmlTagName, BorrowsTheName) {
  EXPECT_EQ(tag_name("</ns:item >"), "ns:item");
  EXPECT_EQ(tag_name("<br/>"), "br");
  EXPECT_EQ(tag_name("<<"), "");
  EXPECT_EQ(tag_name("</</<<x y"), "x");
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xA0
  // escape.
  EXPECT_EQ(tag_name("<a\xC2\xA0" "b>"), "a");  // no-break space ends it
  EXPECT_EQ(tag_name("<a"), "a");
}

TEST(XmlAttributes, KeepsTheTextsAsWritten) {
  using List = std::vector<std::string_view>;
  EXPECT_EQ(attributes("<a x = \"1\"  y='2'/>"), (List{"x = \"1\"", "y='2'"}));
  EXPECT_EQ(attributes("<a>"), List{});
  EXPECT_EQ(attributes("<a x=\"1\" y=\"open>"), (List{"x=\"1\"", "y=\"open"}));
  // An attribute text ends at a closing quote, so the unquoted 1 ends nothing and both attributes
  // come back as one piece.
  EXPECT_EQ(attributes("<a x=1 y=\"2\">"), (List{"x=1 y=\"2\""}));
  EXPECT_EQ(attributes("<a x='1' x='1'>"), (List{"x='1'", "x='1'"}));
  EXPECT_EQ(attributes("<a x='1' flag>"), (List{"x='1'"}));
  EXPECT_EQ(attributes("<a x='1' y>"), (List{"x='1'"}));
}

TEST(XmlPreservesSpace, MatchesNameAndValueExactly) {
  EXPECT_TRUE(preserves_space("<p xml:space = 'preserve'>"));
  EXPECT_TRUE(preserves_space("<p a=\"1\" xml:space=\"preserve\"/>"));
  EXPECT_FALSE(preserves_space("<p xml:space=\"Preserve\">"));
  EXPECT_FALSE(preserves_space("<p XML:space=\"preserve\">"));
  EXPECT_FALSE(preserves_space("<p xml:space=\"default\">"));
  EXPECT_FALSE(preserves_space("<p>"));
}

}  // namespace lexer_test
}  // namespace pilvar::emit::formats::xml::lexer
