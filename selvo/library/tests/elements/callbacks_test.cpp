// The citation and raw-line callbacks.

#include "selvo/library/style/callbacks.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/model/cite_elem.hpp"
#include "selvo/library/elements/text/raw_line.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/label.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace callbacks_test {

Content text(std::string_view body) { return Content::pack(text::TextElem{Str(body)}); }

// The two levels of optional tell apart a supplement that was never set, with the outer one empty,
// from one explicitly set to nothing, with the inner one empty. Only in the first case is the
// field left untouched. A plain Content fills both levels.
Content cite(std::string_view key, std::optional<std::optional<Content>> supplement) {
  model::CiteElem fields{*Label::construct(key), {}, {}, {}, {}, {}};
  if (supplement) fields.supplement.set(*supplement);
  return Content::pack(std::move(fields));
}

TEST(CiteSupplementAt, OwnValueElseTheDefault) {
  // The three citations cover the three states of the field: unset, set to nothing, and set to
  // content.
  const std::vector<Content> group = {cite("a", std::nullopt), cite("b", std::optional<Content>()),
                                      cite("c", text("p. 2"))};
  struct Case {
    std::size_t index;
    std::optional<Content> expected;
  };
  const std::vector<Case> cases = {
      // Set rules are never consulted: without its own supplement, nothing.
      {0, std::nullopt},
      {1, std::nullopt},
      {2, text("p. 2")},
      {3, std::nullopt},
      {100, std::nullopt},
  };
  // The group has indices 0 to 2, so 3 and 100 check that an index past the end gives nothing
  // instead of failing.
  for (const Case& c : cases) EXPECT_EQ(cite_supplement_at(group, c.index), c.expected) << c.index;
}

TEST(CiteLinkLocationAt, BothPartsOfTheKeyMustMatch) {
  const Location here(utils::Hash128(7));
  CiteLinkTable links;
  links.emplace(CiteLinkKey{1, "a"}, here);
  const std::vector<Content> group = {cite("a", std::nullopt), cite("b", std::nullopt)};
  // Only key 1 with label a is in the table. The calls below change the number, then the label,
  // then go past the end of the group, and each must find nothing.
  EXPECT_EQ(cite_link_location_at(links, 1, group, 0), here);
  EXPECT_EQ(cite_link_location_at(links, 2, group, 0), std::nullopt);
  EXPECT_EQ(cite_link_location_at(links, 1, group, 1), std::nullopt);
  EXPECT_EQ(cite_link_location_at(links, 1, group, 2), std::nullopt);
}

TEST(PushRawLine, NumbersTextsAndBodies) {
  // The newlines are at bytes 2 and 5, so the lines are 0..2, 3..5 and 6..8, with the newline left
  // out of each range.
  const std::string joined = "ab\ncd\nef";
  const std::vector<RawSourceLine> own = {{"ab", Span::detached()}};
  const RawLineSource source{own, joined, 3};
  std::vector<Content> lines;
  // The three calls cover the forms of the body: no pieces give empty content, a single piece is
  // used as it is, and several are joined into a sequence. Indices start at zero but line numbers
  // at one.
  push_raw_line(source, lines, 0, 0, 2, {});
  push_raw_line(source, lines, 1, 3, 5, {text("c")});
  push_raw_line(source, lines, 2, 6, 8, {text("e"), text("f")});
  ASSERT_EQ(lines.size(), 3u);
  const auto& first = fields_of<text::RawLine>(lines[0]);
  EXPECT_EQ(first.number, 1);
  EXPECT_EQ(first.count, 3);
  EXPECT_EQ(first.text, "ab");
  EXPECT_EQ(first.body, Content::empty());
  const auto& second = fields_of<text::RawLine>(lines[1]);
  EXPECT_EQ(second.number, 2);
  EXPECT_EQ(second.text, "cd");
  EXPECT_EQ(second.body, text("c"));
  const auto& third = fields_of<text::RawLine>(lines[2]);
  EXPECT_EQ(third.text, "ef");
  EXPECT_EQ(third.body, Content::pack(foundations::SequenceElem{{text("e"), text("f")}}));
  EXPECT_TRUE(lines[2].span().is_detached());
  // A range outside of the text is a broken invariant of the line splitting.
  EXPECT_THROW(push_raw_line(source, lines, 3, 6, 9, {}), utils::InternalError);
}

}  // namespace callbacks_test
}  // namespace selvo::library
