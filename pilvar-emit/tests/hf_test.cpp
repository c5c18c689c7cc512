/*
 * Checks how header and footer slot text is cut into literals and tokens, how token use is
 * detected, and how a slot becomes markup. The splitting tests compare whole part lists, while the
 * slot tests compare the exact markup string, so a change in spacing or commas fails them. Values
 * known from the context are filled in as text, and the others stay as `tok` markers.
 */
#include <gtest/gtest.h>

#include <string>

#include "pilvar/emit/svo/hf.hpp"

namespace pilvar::emit::svo::hf {
namespace hf_test {

std::vector<Part> slot_split(std::string_view text) { return split(text, kSlotTokens); }

TEST(Split, TokensAndLiterals) {
  EXPECT_EQ(slot_split("Page {page} of {pages}"),
            (std::vector<Part>{Literal{"Page "}, Token{"page"}, Literal{" of "}, Token{"pages"}}));
  // The first brace never closes before the next one opens, so it stays literal and the inner
  // `{page}` is still found.
  EXPECT_EQ(slot_split("{pag{page}"), (std::vector<Part>{Literal{"{pag"}, Token{"page"}}));
  EXPECT_EQ(slot_split("{page}{date}"), (std::vector<Part>{Token{"page"}, Token{"date"}}));
  EXPECT_EQ(slot_split(""), std::vector<Part>{});
  // Each of these must come back as one literal, not cut at its braces.
  for (const char* literal : {"{}", "{nope}", "{Page}", "{ page }", "a}b", "{page", "x{"}) {
    EXPECT_EQ(slot_split(literal), std::vector<Part>{Literal{literal}}) << literal;
  }
  // Only the names the caller allows are tokens.
  EXPECT_EQ(split("{month} {page}", kDateTokens),
            (std::vector<Part>{Token{"month"}, Literal{" {page}"}}));
}

TEST(Uses, MatchesTokenNamesExactly) {
  const std::string_view slots[] = {"x", "on {date}"};
  EXPECT_TRUE(uses(slots, "date"));
  EXPECT_FALSE(uses(slots, "page"));
  // A longer name, a name without braces and another letter case all fail to match.
  const std::string_view others[] = {"{dates}", "date", "{DATE}"};
  EXPECT_FALSE(uses(others, "date"));
  EXPECT_FALSE(uses({}, "date"));
}

struct SlotCase {
  // Becomes part of the test name, so it must be unique and use only letters, digits and
  // underscores.
  const char* name;
  std::string slot;
  // Every item is followed by a comma, the last one too, and a slot without items is `()`.
  std::string markup;
};

class Slot : public testing::TestWithParam<SlotCase> {};

TEST_P(Slot, Writes) {
  const SlotContext context{"Report", "", "notes.txt"};
  EXPECT_EQ(slot_val(GetParam().slot, context).markup, GetParam().markup);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Slot,
    testing::Values(
        SlotCase{"page_of_pages", "Page {page} of {pages}",
                 R"(("Page ", (tok: "page"), " of ", (tok: "pages"), ))"},
        SlotCase{"title_merges", "{title} - {page}", R"(("Report - ", (tok: "page"), ))"},
        SlotCase{"file_filled", "{file}", R"(("notes.txt", ))"},
        SlotCase{"no_author", "{author}", "()"},
        SlotCase{"empty", "", "()"},
        SlotCase{"plain", "  Draft  ", R"(("  Draft  ", ))"},
        SlotCase{"not_tokens", "{Page} { page } {}", R"(("{Page} { page } {}", ))"},
        SlotCase{"date_marker", "{date}", R"(((tok: "date"), ))"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no file name in the context the marker stays, unlike an empty author, which leaves nothing.
TEST(Slot, FileMarkerWithoutFileName) {
  EXPECT_EQ(slot_val("{file}", SlotContext{"T", "", std::nullopt}).markup,
            R"(((tok: "file"), ))");
}

// Title and author join into one literal, where the quote and the backslash are escaped and `#` is
// kept as it is.
TEST(Slot, ContextTextArrivesAsLiteral) {
  const SlotContext context{"a\"b\\c", "#x", std::nullopt};
  EXPECT_EQ(slot_val("{title}{author}", context).markup, R"(("a\"b\\c#x", ))");
}

}  // namespace hf_test
}  // namespace pilvar::emit::svo::hf
