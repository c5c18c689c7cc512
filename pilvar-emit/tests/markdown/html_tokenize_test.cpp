/*
 * Checks how an HTML source is split into start tags, end tags and text. Each case pairs a source
 * with the whole token list `tokenize` must return, so a missing, extra or divided token fails
 * just as a wrong one does. The cases are grouped by outcome: markup read as tags, markup that
 * falls back to text, markup that leaves no token, and elements whose content is taken as written.
 * A last test feeds long runs of tags that never close. The printing functions serve only the
 * failure messages.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "pilvar/emit/markdown/html/tokenize.hpp"

namespace pilvar::emit::markdown::html::tokenize {

// Readable failures: tokens print as they would be written.
void PrintTo(const Start& s, std::ostream* os) {
  *os << "<" << s.name;
  // Values print as the token holds them, decoded and not escaped again, so a quote inside a value
  // shows bare between the outer quotes.
  for (const Attribute& a : s.attributes) *os << " " << a.name << "=\"" << a.value << "\"";
  *os << (s.self_closing ? "/>" : ">");
}
void PrintTo(const End& e, std::ostream* os) { *os << "</" << e.name << ">"; }
void PrintTo(const Text& t, std::ostream* os) { *os << "Text(\"" << t.text << "\")"; }

namespace html_tokenize_test {

// `name` goes into the token unchanged, so it must be given in lower case, as the tokenizer
// reports it. `closed` differs only in the last field, the self-closing flag.
Token start(std::string name, std::vector<Attribute> attributes = {}) {
  return Start{std::move(name), std::move(attributes), false};
}
Token closed(std::string name, std::vector<Attribute> attributes = {}) {
  return Start{std::move(name), std::move(attributes), true};
}
Token end(std::string name) { return End{std::move(name)}; }
Token text(std::string t) { return Text{std::move(t)}; }

struct Case {
  const char* name;
  std::string source;
  // In source order and compared as a whole. Text that no token interrupts must be one `Text`, as
  // for "1<2 and <3>", and empty text gives no token: "<script></script>" is a start and an end
  // only.
  std::vector<Token> tokens;
};

// Stands beside `Case` so that GoogleTest finds it by argument-dependent lookup; otherwise a
// failing parameter would print as a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << testing::PrintToString(c.source); }

class Tokenize : public testing::TestWithParam<Case> {};

TEST_P(Tokenize, Tokens) { EXPECT_EQ(tokenize(GetParam().source), GetParam().tokens); }

// Shared by the instantiations below. Names need to differ only within one of them, which is why
// "empty" can appear under both Tags and RawText.
auto case_name = [](const auto& info) { return std::string(info.param.name); };

// Tag and attribute names are lowered, values are not. A tag name takes letters, digits and
// dashes, so "<a_b>" is the element "a" with an attribute "_b". An unquoted value runs on through
// slashes: "<a href=/x/>" has the value "/x/" and is not self-closing, whereas the slash after the
// quoted value in "<img src=\"x\"/>" does close the tag.
INSTANTIATE_TEST_SUITE_P(
    Tags, Tokenize,
    testing::Values(
        Case{"empty", "", {}},
        Case{"plain", "just text", {text("just text")}},
        Case{"element", "<b>bold</b>", {start("b"), text("bold"), end("b")}},
        Case{"names_lowered_values_kept", "<DIV Class=\"Note\">",
             {start("div", {{"class", "Note"}})}},
        Case{"name_with_digits_and_dash", "<h1><my-el></my-el>",
             {start("h1"), start("my-el"), end("my-el")}},
        Case{"name_ends_at_other_character", "<a_b>", {start("a", {{"_b", ""}})}},
        Case{"attribute_forms",
             "<img src=a.png alt='A &amp; B' title=\"&lt;t&gt;\" hidden>",
             {start("img", {{"src", "a.png"}, {"alt", "A & B"}, {"title", "<t>"}, {"hidden", ""}})}},
        Case{"attributes_in_source_order_with_repeats", "<a x=1 X=2>",
             {start("a", {{"x", "1"}, {"x", "2"}})}},
        Case{"quoted_values_without_space", "<a x=\"1\"y='2'>",
             {start("a", {{"x", "1"}, {"y", "2"}})}},
        Case{"quotes_inside_other_quotes", "<a x='say \"hi\"' y=\"it's\">",
             {start("a", {{"x", "say \"hi\""}, {"y", "it's"}})}},
        Case{"every_html_space", "<a\tb\nc\fd\re f>",
             {start("a", {{"b", ""}, {"c", ""}, {"d", ""}, {"e", ""}, {"f", ""}})}},
        Case{"self_closing", "<br/><hr /><img src=\"x\"/>",
             {closed("br"), closed("hr"), closed("img", {{"src", "x"}})}},
        Case{"unquoted_value_keeps_slash", "<a href=/x/>", {start("a", {{"href", "/x/"}})}},
        Case{"stray_slash_skipped", "<a / b>", {start("a", {{"b", ""}})}},
        Case{"slash_ends_attribute_name", "<a b/c>", {start("a", {{"b", ""}, {"c", ""}})}},
        Case{"nameless_attribute_dropped", "<a =x b>", {start("a", {{"b", ""}})}},
        // "=" must follow the name at once: after a space it begins a
        // nameless attribute with an empty value, and the quoted text
        // after it is read as a name.
        Case{"space_around_equals", "<a href = \"x\">",
             {start("a", {{"href", ""}, {"\"x\"", ""}})}},
        Case{"empty_unquoted_value", "<a x=>", {start("a", {{"x", ""}})}},
        Case{"end_tag", "</b>", {end("b")}},
        Case{"end_tag_attributes_dropped", "</B foo=\"bar\" />", {end("b")}},
        Case{"white_space_between_tags_is_text", "<p> </p>\n<b>",
             {start("p"), text(" "), end("p"), text("\n"), start("b")}},
        Case{"references_in_text", "a&amp;b<i>c&lt;</i>&amp",
             {text("a&b"), start("i"), text("c<"), end("i"), text("&amp")}}),
    case_name);

// A "<" opens a tag only before an ASCII letter, or before a slash and a letter. If the source
// ends before the tag does, that "<" is text and reading goes on behind it, so later tags still
// count: in "<a href=\"x <b>y" the quote never closes, yet "<b>" is a start tag. References in
// such text are decoded as in any other.
INSTANTIATE_TEST_SUITE_P(
    NotTags, Tokenize,
    testing::Values(
        Case{"less_than_space", "a < b", {text("a < b")}},
        Case{"less_than_digit", "1<2 and <3>", {text("1<2 and <3>")}},
        Case{"lone_less_than", "<", {text("<")}},
        Case{"trailing_less_than", "a<", {text("a<")}},
        Case{"greater_than", "a > b", {text("a > b")}},
        Case{"non_ascii_name", "<\xC3\xA9>", {text("<\xC3\xA9>")}},
        Case{"end_without_name", "</> </ b>", {text("</> </ b>")}},
        Case{"unclosed_quote", "<a href=\"x", {text("<a href=\"x")}},
        Case{"unclosed_quote_then_tag", "<a href=\"x <b>y",
             {text("<a href=\"x "), start("b"), text("y")}},
        // The tag inside the quotes of a tag that cannot be read is read.
        Case{"tag_inside_quotes_of_broken_tag", "<a x=\"1\" y=\"<b>\" z=\"",
             {text("<a x=\"1\" y=\""), start("b"), text("\" z=\"")}},
        Case{"source_ends_in_tag", "x<a", {text("x<a")}},
        Case{"source_ends_in_attributes", "<a b='1' c", {text("<a b='1' c")}},
        Case{"source_ends_after_slash", "<a /", {text("<a /")}},
        Case{"source_ends_after_equals", "<a b=", {text("<a b=")}},
        Case{"source_ends_in_end_tag", "x</b", {text("x</b")}},
        Case{"references_decoded_in_failed_tag", "<a b=\"&amp;", {text("<a b=\"&")}}),
    case_name);

// Unlike an unclosed tag, an unclosed comment takes the rest of the source with it. The closing
// "-->" is looked for only after the full "<!--": "<!---->x" leaves "-->x" and so gives "x", but
// "<!--->x" leaves "->x", finds no end and gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Dropped, Tokenize,
    testing::Values(
        Case{"comment", "a<!-- <b> -->b", {text("a"), text("b")}},
        Case{"comment_without_end", "a<!-- x <b>y</b>", {text("a")}},
        Case{"comment_end_after_opening", "<!-->x-->y", {text("y")}},
        Case{"comment_end_overlapping_opening", "<!--->x", {}},
        Case{"empty_comment", "<!---->x", {text("x")}},
        Case{"doctype", "<!DOCTYPE html><p>", {start("p")}},
        Case{"processing_instruction", "<?xml version=\"1.0\"?>x", {text("x")}},
        Case{"declaration_without_end", "a<!x <b>", {text("a")}}),
    case_name);

// Content up to the element's end tag is one text, with its references undecoded and its other
// tags unread. The end is known by "</" and the name alone, in either case, so "</stylex>" ends a
// style element. Without any end the list stops at the text, with no end token added. A
// self-closing script has no content, so what follows it is read normally.
INSTANTIATE_TEST_SUITE_P(
    RawText, Tokenize,
    testing::Values(
        Case{"script_kept_as_written",
             "<script>if (a<b && c>d) x = '&amp;';</script>after",
             {start("script"), text("if (a<b && c>d) x = '&amp;';"), end("script"),
              text("after")}},
        Case{"end_found_ignoring_case", "<SCRIPT>x</Script >y",
             {start("script"), text("x"), end("script"), text("y")}},
        Case{"no_end", "<style>p { color: red }", {start("style"), text("p { color: red }")}},
        Case{"empty", "<script></script>", {start("script"), end("script")}},
        Case{"end_without_greater_than", "<textarea>&lt;</textarea",
             {start("textarea"), text("&lt;"), end("textarea")}},
        Case{"end_name_is_a_prefix", "<style>a</stylex>b",
             {start("style"), text("a"), end("style"), text("b")}},
        Case{"other_end_tags_inside", "<script>a</b></p>b</script>",
             {start("script"), text("a</b></p>b"), end("script")}},
        Case{"attributes_kept", "<script type=\"text/x\">1</script>",
             {start("script", {{"type", "text/x"}}), text("1"), end("script")}},
        Case{"self_closing_is_not_raw", "<script/>a&amp;<b>",
             {closed("script"), text("a&"), start("b")}}),
    case_name);

// Sources made of tags that never close: each "<" starts a read that would
// run to the end of the source. They must stay text, and in linear time.
TEST(TokenizeUnclosed, RepeatedOpenTagsStayText) {
  // The units break off at different points of a tag: in the name, between attributes, before a
  // value, after a quote. None holds a ">" or an "&", so the expected text is the source itself.
  for (const std::string unit : {"<a", "<a ", "<a =", "<a b", "<a b=", "<a b=c ", "<a\"", "<a b=\"x\"",
                                 "<a b=\"x\" <c d='"}) {
    std::string source;
    // With "<a" the source is 40,000 bytes long; reading from each "<" to the end would take about
    // 400 million steps. No time is asserted, so a slow tokenizer shows only as a long run.
    for (int i = 0; i < 20000; ++i) source += unit;
    const std::vector<Token> tokens = tokenize(source);
    // Must stop the test on failure, since the next line reads the first token.
    ASSERT_EQ(tokens.size(), 1u) << unit;
    EXPECT_EQ(std::get<Text>(tokens[0]).text, source) << unit;
  }
}

}  // namespace html_tokenize_test
}  // namespace pilvar::emit::markdown::html::tokenize
