// The generic element, its names and attributes, and frames, as documents
// write them.

#include <gtest/gtest.h>

#include "html_harness.hpp"

namespace elem_test {

using selvo::html::testing::Harness;
using selvo::html::testing::Snippet;

// Letter case is kept and a leading digit is allowed, so "1a" passes. A hyphen makes the name a
// custom element with stricter rules, which is why "1-el" fails.
TEST(HtmlElem, TagNames) {
  // "My-el" breaks two custom element rules, and the one about the first letter is reported. A bad
  // name is located at its argument, a missing one at the whole call.
  const Snippet cases[] = {
      {R"(html.elem("div"))", "<div>"},
      {R"(html.elem("DIV"))", "<DIV>"},
      {R"(html.elem("h7"))", "<h7>"},
      {R"(html.elem("1a"))", "<1a>"},
      {R"(html.elem("my-el-"))", "<my-el->"},
      {R"(html.elem(sym.arrow))", "error: the character \"→\" is not valid in a tag name @ `sym.arrow`"},
      {R"(html.elem(""))", "error: tag name must not be empty @ `\"\"`"},
      {R"(html.elem("my-élan"))", "error: the character \"é\" is not valid in a tag name @ `\"my-élan\"`"},
      {R"(html.elem("a b"))", "error: the character \" \" is not valid in a tag name @ `\"a b\"`"},
      {R"(html.elem("My-el"))",
       "error: custom element name must start with a lowercase letter @ `\"My-el\"`"},
      {R"(html.elem("1-el"))", "error: custom element name must start with a lowercase letter @ `\"1-el\"`"},
      {R"(html.elem("-"))", "error: custom element name must start with a lowercase letter @ `\"-\"`"},
      {R"(html.elem("my-El"))",
       "error: custom element name must not contain uppercase letters @ `\"my-El\"`"},
      {R"(html.elem("font-face"))",
       "error: name is reserved and not valid for a custom element @ `\"font-face\"`"},
      {R"(html.elem(1))", "error: expected string, found integer @ `1`"},
      {R"(html.elem())", "error: missing argument: tag @ `html.elem()`"},
  };
  for (const Snippet& c : cases) {
    // A fresh harness for each row keeps the sink, route and world of one snippet from affecting
    // the next.
    Harness h;
    EXPECT_EQ(h.outcome(c.code), c.expected) << c.code;
  }
}

// Attribute names accept far more than tag names: "@" and even "<" pass. Whitespace, quotes, "=",
// "/", ">", control characters and noncharacters such as U+FFFE are refused. Order is preserved,
// so b stays before a.
TEST(HtmlElem, AttributeNames) {
  // Errors point at the whole dictionary rather than the entry at fault, for bad names and bad
  // values alike.
  const Snippet cases[] = {
      {R"(html.elem("p", attrs: ("data-x": "1", "a@b": "2", "<": "3")))",
       R"(<p data-x="1" a@b="2" <="3">)"},
      {R"(html.elem("p", attrs: ("b": "1", "a": "2")))", R"(<p b="1" a="2">)"},
      {R"(html.elem("p", attrs: ("": "1")))", "error: attribute name must not be empty @ `(\"\": \"1\")`"},
      {R"(html.elem("p", attrs: ("a b": "1")))",
       "error: the character \" \" is not valid in an attribute name @ `(\"a b\": \"1\")`"},
      {R"(html.elem("p", attrs: ("a=b": "1")))",
       "error: the character \"=\" is not valid in an attribute name @ `(\"a=b\": \"1\")`"},
      {R"(html.elem("p", attrs: ("a/b": "1")))",
       "error: the character \"/\" is not valid in an attribute name @ `(\"a/b\": \"1\")`"},
      {R"(html.elem("p", attrs: ("a\"b": "1")))",
       "error: the character \"\\\"\" is not valid in an attribute name @ `(\"a\\\"b\": \"1\")`"},
      {R"(html.elem("p", attrs: ("a'b": "1")))",
       "error: the character \"'\" is not valid in an attribute name @ `(\"a'b\": \"1\")`"},
      {R"(html.elem("p", attrs: ("a>b": "1")))",
       "error: the character \">\" is not valid in an attribute name @ `(\"a>b\": \"1\")`"},
      {R"(html.elem("p", attrs: ("a\tb": "1")))",
       "error: the character \"\\t\" is not valid in an attribute name @ `(\"a\\tb\": \"1\")`"},
      {R"(html.elem("p", attrs: ("a\u{fffe}": "1")))",
       "error: the character \"\\u{fffe}\" is not valid in an attribute name @ `(\"a\\u{fffe}\": \"1\")`"},
      {R"(html.elem("p", attrs: ("a": 1)))", "error: expected string, found integer @ `(\"a\": 1)`"},
      {R"(html.elem("p", attrs: 1))", "error: expected dictionary, found integer @ `1`"},
  };
  for (const Snippet& c : cases) {
    Harness h;
    EXPECT_EQ(h.outcome(c.code), c.expected) << c.code;
  }
}

// An explicit none is a body that was set, so it dumps as <p/>, whereas leaving the body out gives
// <p>. A string is accepted and becomes content.
TEST(HtmlElem, BodiesAndLeftovers) {
  // The integer 1 cannot be a body, so it is left over and reported as an unexpected argument, not
  // as a type error; a second body is left over in the same way. A frame is not an HtmlElem, so
  // the harness falls back to its repr.
  const Snippet cases[] = {
      {R"(html.elem("p", none))", "<p/>"},
      {R"(html.elem("p", [x]))", "<p>[x]</p>"},
      {R"(html.elem("p", "x"))", "<p>[x]</p>"},
      {R"(html.elem("p", 1))", "error: unexpected argument @ `1`"},
      {R"(html.elem("p", [x], [y]))", "error: unexpected argument @ `[y]`"},
      {R"(html.elem("p", attrs: ("b": "1", "a": "2")).attrs)", R"((b: "1", a: "2"))"},
      {R"(html.elem("p", [x]).tag)", R"("p")"},
      {R"(html.frame())", "error: missing argument: body @ `html.frame()`"},
      {R"(html.frame([x]))", "frame(body: [x])"},
  };
  for (const Snippet& c : cases) {
    Harness h;
    // The snippet is printed on failure because the line number is the same for the whole table.
    EXPECT_EQ(h.outcome(c.code), c.expected) << c.code;
  }
}

}  // namespace elem_test
