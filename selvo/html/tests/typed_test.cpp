// The typed element functions and the attribute values they convert, as
// documents call them.

#include <gtest/gtest.h>

#include "html_harness.hpp"
#include "selvo/html/typed.hpp"
#include "selvo/library/foundations/native.hpp"

namespace typed_test {

using selvo::html::testing::Harness;
using selvo::html::testing::Snippet;

// Runs snippets of markup that call the typed element functions and compares the outcome as one
// string. A success is the serialized element, with body text in square brackets; a failure is
// "error: ", the message, then " @ " and the source text blamed, with hints after " | " and
// further errors after " ;; ". The first two tests are tables handed to run_table, while the last
// reads the function records directly, without running a document.
void run_table(std::span<const Snippet> cases) {
  for (const Snippet& c : cases) {
    // A new harness for each snippet, so that no state carries over from one case to the next.
    Harness h;
    // The snippet is streamed into the failure message, since the cases share this one line and
    // could not be told apart by its number.
    EXPECT_EQ(h.outcome(c.code), c.expected) << c.code;
  }
}

// Durations are split from the largest unit down and zero units are left out: 61 seconds give "1m
// 1s", 90 minutes "1h 30m", and 8 days with 5 seconds "1w 1d 5s". An empty duration still needs a
// value and gives "0s". A float such as 1e21 is written in full digits, without an exponent.
TEST(TypedAttributes, Kinds) {
  // The attribute decides how a value is written. `none` becomes "undefined" for aria-expanded, an
  // empty string for lang and "none" for aria-sort; `true` becomes an empty value for hidden and
  // "on" for autocorrect. Arrays are joined with a space for class and with a comma and a space
  // for accept. An item that contains the separator is refused, because it would read back as two
  // items, whereas the plain string "a b" is taken as it stands.
  const Snippet cases[] = {
      {R"(html.div(hidden: true))", R"(<div hidden=""/>)"},
      {R"(html.div(hidden: false))", "<div/>"},
      {R"(html.div(hidden: "until-found"))", R"(<div hidden="until-found"/>)"},
      {R"(html.div(hidden: "x"))", "error: expected boolean or \"until-found\" @ `\"x\"`"},
      {R"(html.div(aria-expanded: none))", R"(<div aria-expanded="undefined"/>)"},
      {R"(html.div(lang: none))", R"(<div lang=""/>)"},
      {R"(html.div(aria-sort: none))", R"(<div aria-sort="none"/>)"},
      {R"(html.div(translate: false))", R"(<div translate="no"/>)"},
      {R"(html.div(autocorrect: true))", R"(<div autocorrect="on"/>)"},
      {R"(html.div(dir: rtl))", R"(<div dir="rtl"/>)"},
      {R"(html.div(dir: auto))", R"(<div dir="auto"/>)"},
      {R"(html.div(dir: ttb))", "error: direction must be horizontal @ `ttb`"},
      {R"(html.div(class: ("a", "b")))", R"(<div class="a b"/>)"},
      {R"(html.div(class: ("a b",)))",
       "error: array item may not contain a space @ `(\"a b\",)` | the array attribute will be encoded "
       "as a space-separated string"},
      {R"(html.div(class: "a b"))", R"(<div class="a b"/>)"},
      {R"(html.div(class: ()))", R"(<div class=""/>)"},
      {R"(html.input(accept: ("a", "b")))", R"(<input accept="a, b">)"},
      {R"(html.area(coords: (1, 2.5)))", R"(<area coords="1, 2.5">)"},
      {R"(html.area(coords: 1))", "error: expected array, found integer @ `1`"},
      {R"(html.img(srcset: ((src: "a.png", width: 100), (src: "b.png", density: 2))))",
       R"(<img srcset="a.png 100w, b.png 2x">)"},
      {R"(html.img(srcset: ((src: "a,b"),)))",
       "error: array item may not contain a comma @ `((src: \"a,b\"),)` | the array attribute will be "
       "encoded as a comma-separated string"},
      {R"(html.img(srcset: ((src: ",a"),)))",
       "error: `src` must not start or end with a comma @ `((src: \",a\"),)`"},
      {R"(html.img(srcset: ((src: ""),)))", "error: `src` must not be empty @ `((src: \"\"),)`"},
      {R"(html.img(srcset: ((src: "a", width: 1, density: 2),)))",
       "error: cannot specify both `width` and `density` @ `((src: \"a\", width: 1, density: 2),)`"},
      {R"(html.img(srcset: ((src: "a", size: 1),)))",
       "error: unexpected key \"size\", valid keys are \"src\", \"width\", and \"density\" @ "
       "`((src: \"a\", size: 1),)`"},
      {R"(html.link(sizes: ((16, 16), (32, 32))))", R"(<link sizes="16x16 32x32">)"},
      {R"(html.link(sizes: ((16,),)))",
       "error: array must contain exactly two items @ `((16,),)` | the first item determines the value "
       "for the X axis and the second item the value for the Y axis"},
      {R"(html.link(sizes: ((16, -1),)))", "error: number must be at least zero @ `((16, -1),)`"},
      {R"(html.img(sizes: ((condition: "max-width: 600px", size: 300pt),)))",
       R"(<img sizes="(max-width: 600px) 300pt">)"},
      {R"(html.img(sizes: ((condition: "x", size: "1vw"),)))",
       "error: expected length, found string @ `((condition: \"x\", size: \"1vw\"),)` | CSS lengths that "
       "are not expressible as Selvo lengths are not yet supported | you can use `html.elem` to create a "
       "raw attribute"},
      {R"(html.td(colspan: 0))", "error: number must be positive @ `0`"},
      {R"(html.div(tabindex: -1))", R"(<div tabindex="-1"/>)"},
      {R"(html.input(max: 5))", R"(<input max="5">)"},
      {R"(html.input(max: 2.5))", R"(<input max="2.5">)"},
      {R"(html.ol(type: "A"))", R"(<ol type="A"/>)"},
      {R"(html.ol(type: "B"))",
       "error: expected \"1\", \"a\", \"A\", \"i\", or \"I\" @ `\"B\"`"},
      {R"(html.div(id: sym.arrow))", R"(<div id="→"/>)"},
      {R"(html.input(value: ("a", "b")))", R"(<input value="a, b">)"},
      {R"(html.input(value: rgb(255, 0, 0)))", R"(<input value="#ff0000">)"},
      {R"(html.ins(datetime: datetime(year: 2024, month: 3, day: 5, hour: 0, minute: 0, second: 0)))",
       R"(<ins datetime="2024-03-05T00:00"/>)"},
      {R"(html.ins(datetime: datetime(year: 2024, month: 3, day: 5)))", R"(<ins datetime="2024-03-05"/>)"},
      {R"(html.time(datetime: duration(seconds: 61)))", R"(<time datetime="1m 1s"/>)"},
      {R"(html.time(datetime: duration(minutes: 90)))", R"(<time datetime="1h 30m"/>)"},
      {R"(html.time(datetime: duration(days: 8, seconds: 5)))", R"(<time datetime="1w 1d 5s"/>)"},
      {R"(html.time(datetime: duration()))", R"(<time datetime="0s"/>)"},
      {R"(html.div(aria-relevant: "additions text"))", R"(<div aria-relevant="additions text"/>)"},
      {R"(html.div(aria-relevant: ("additions text",)))",
       "error: array item may not contain a space @ `(\"additions text\",)` | the array attribute will be "
       "encoded as a space-separated string"},
      {R"(html.div(accesskey: ("a", "b")))", R"(<div accesskey="a b"/>)"},
      {R"(html.div(accesskey: "ab"))", "error: expected exactly one character @ `\"ab\"`"},
      {R"(html.meter(value: 1e21))", R"(<meter value="1000000000000000000000"/>)"},
      {R"(html.input(step: "any"))", R"(<input step="any">)"},
      {R"(html.input(step: 0))", "error: number must be positive @ `0`"},
  };
  run_table(cases);
}

TEST(TypedFunctions, Calls) {
  // Attributes come out in the order of the call, not of the table: title stays before id. A false
  // `disabled` leaves the attribute out. Two bad attributes in one call are reported together, as
  // the case with href and target shows. The body depends on the element: `br` takes none, `style`
  // takes a string but not content, and `div` takes content. Names outside the element's own and
  // the global attributes are refused, among them data-x and a colspan on `div`.
  const Snippet cases[] = {
      {R"(html.div(id: "x", [y]))", R"(<div id="x">[y]</div>)"},
      {R"(html.div())", "<div/>"},
      {R"(html.p("text"))", "<p>[text]</p>"},
      {R"(html.style("a {}"))", "<style>[a {}]</style>"},
      {R"(html.style(strong[x]))", "error: expected string, found content @ `strong[x]`"},
      {R"(html.br([x]))", "error: unexpected argument @ `[x]`"},
      {R"(html.br())", "<br>"},
      {R"(html.div(data-x: "1"))", "error: unexpected argument: data-x @ `data-x: \"1\"`"},
      {R"(html.a(href: 1, target: 2))",
       "error: expected string, found integer @ `1` ;; expected \"_blank\", \"_self\", \"_parent\", "
       "\"_top\", or string, found integer @ `2`"},
      {R"(html.a(href: 1, [x]))", "error: expected string, found integer @ `1`"},
      {R"(html.input(disabled: false))", "<input>"},
      {R"(html.input(type: "text", disabled: true))", R"(<input type="text" disabled="">)"},
      {R"(html.div(title: "t", id: "i"))", R"(<div title="t" id="i"/>)"},
      {R"(html.td(colspan: 2))", R"(<td colspan="2"/>)"},
      {R"(html.div(colspan: 2))", "error: unexpected argument: colspan @ `colspan: 2`"},
  };
  run_table(cases);
}

TEST(TypedFunctions, Records) {
  const auto funcs = selvo::html::typed::element_funcs();
  // The same number as the element table has entries. The assertion ends the test early if it
  // fails, before any lookup by name.
  ASSERT_EQ(funcs.size(), 112u);
  // The reference return type is spelled out because a deduced one would copy the record. A name
  // that is not found aborts, as there would be no record to refer to.
  const auto find = [&](std::string_view name) -> const selvo::library::NativeFuncData& {
    for (const auto& func : funcs) {
      if (func.name == name) return func;
    }
    std::abort();
  };
  EXPECT_EQ(find("h1").title, "H1");
  EXPECT_EQ(find("textarea").title, "Textarea");
  EXPECT_EQ(find("textarea").keywords.size(), 1u);
  EXPECT_EQ(find("textarea").keywords[0], "typed-html");
  EXPECT_EQ(find("a").docs, "Hyperlink.");
  const auto& a_params = find("a").param_infos();
  // Eight attributes of its own, 76 global ones and the body make 85 parameters: indices 0 to 7, 8
  // to 83, and 84. The size must hold before the fixed indices below are used.
  ASSERT_EQ(a_params.size(), 8u + 76u + 1u);
  EXPECT_EQ(a_params[0].name, "download");
  EXPECT_EQ(a_params[8].name, "accesskey");
  // Attributes can be passed by name only and the body by position only, so the two cannot be
  // confused in a call.
  EXPECT_TRUE(a_params[8].named);
  EXPECT_FALSE(a_params[8].positional);
  EXPECT_EQ(a_params.back().name, "body");
  EXPECT_TRUE(a_params.back().positional);
  EXPECT_FALSE(a_params.back().named);
  EXPECT_EQ(a_params.back().docs, "The contents of the HTML element.");
  // A void element without attributes of its own has just the global parameters, and no body at
  // the end.
  EXPECT_EQ(find("br").param_infos().size(), 76u);
  // Elements with a text body describe their last parameter differently from those that take
  // content.
  EXPECT_EQ(find("script").param_infos().back().docs, "The text content of the HTML element.");
}

}  // namespace typed_test
