// The tagged text form of processor output.

#include <gtest/gtest.h>

#include "selvo/library/csl/processor.hpp"

namespace selvo::library::csl_tagged_test {

using csl::OutputElem;

// Builds small trees of output elements by hand and checks the tagged string that to_tagged_text
// writes for them, with no style or entry involved. The helpers make formatted text pieces and
// groups, which each table row combines into a list. What matters is the whole list, since tags
// stay open across neighbouring pieces with the same formatting and close where it changes.
csl::Formatting italic() { return {.font_style = csl::FontStyle::italic}; }
csl::Formatting bold_italic() {
  // Designated initializers must follow the order in which csl::Formatting declares its members.
  return {.font_style = csl::FontStyle::italic, .font_weight = csl::FontWeight::bold};
}

OutputElem text(std::string value, csl::Formatting formatting = {}) {
  return OutputElem{csl::TextPiece{std::move(value), formatting}};
}

// Each group gets a mark, yet one without a display value must leave no trace in the text: tags
// run straight through it, as in "<i>ab</i>".
OutputElem group(std::vector<OutputElem> children, csl::Display display = csl::Display::none) {
  csl::Group out;
  out.children = std::move(children);
  out.display = display;
  out.mark = csl::Mark{};
  return OutputElem{std::move(out)};
}

struct Case {
  const char* name;
  std::vector<OutputElem> elems;
  const char* expected;
};

class Tagged : public ::testing::TestWithParam<Case> {};

TEST_P(Tagged, WritesTags) { EXPECT_EQ(csl::to_tagged_text(GetParam().elems), GetParam().expected); }

// Closing an outer tag forces the inner ones to close first: bold italic "a" before bold "b" gives
// "<i><b>a</b></i><b>b</b>", with bold reopened. Display blocks, markup and links also interrupt
// open tags, whereas a supplement marker with the same formatting stays inside them.
INSTANTIATE_TEST_SUITE_P(
    Rules, Tagged,
    ::testing::Values(
        Case{"splits_do_not_show", {text("a", italic()), text("b", italic())}, "<i>ab</i>"},
        Case{"inner_change_keeps_outer", {text("a", bold_italic()), text("b", italic())}, "<i><b>a</b>b</i>"},
        Case{"outer_change_reopens_inner",
             {text("a", bold_italic()), text("b", {.font_weight = csl::FontWeight::bold})},
             "<i><b>a</b></i><b>b</b>"},
        Case{"nesting_order",
             {text("x", {.font_style = csl::FontStyle::italic,
                         .font_variant = csl::FontVariant::small_caps,
                         .font_weight = csl::FontWeight::light,
                         .text_decoration = csl::TextDecoration::underline,
                         .vertical_align = csl::VerticalAlign::subscript})},
             "<i><l><sc><u><sub>x</sub></u></sc></l></i>"},
        Case{"baseline_writes_nothing", {text("x", {.vertical_align = csl::VerticalAlign::baseline})}, "x"},
        Case{"plain_group_is_transparent", {text("a", italic()), group({text("b", italic())})}, "<i>ab</i>"},
        Case{"display_group_closes_tags",
             {text("a", italic()), group({text("b", italic())}, csl::Display::block), text("c", italic())},
             "<i>a</i><block><i>b</i></block><i>c</i>"},
        Case{"markup", {text("a", italic()), OutputElem{csl::Markup{"x^2"}}}, "<i>a</i>$x^2$"},
        Case{"link",
             {OutputElem{csl::Link{csl::TextPiece{"here", italic()}, "https://example.org"}}},
             "<a href=\"https://example.org\"><i>here</i></a>"},
        Case{"supplement", {text("p. ", italic()), OutputElem{csl::SupplementMarker{2, italic()}}},
             "<i>p. {supplement 2}</i>"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace selvo::library::csl_tagged_test
