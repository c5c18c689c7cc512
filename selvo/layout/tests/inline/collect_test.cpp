// Inline collection (text, spacing, breaks, quotes, boxes, tags, ignored
// elements, indents, span entries) and the paragraph driver: its settings,
// the paragraph width and the hand-over to line layout.

#include "selvo/layout/inline/collect.hpp"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.hpp"
#include "pages/pages.hpp"
#include "selvo/layout/inline/layout.hpp"
#include "selvo/layout/blocks.hpp"
#include "selvo/layout/document.hpp"
#include "selvo/layout/style.hpp"
#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/elements/layout/box_elem.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/layout/inline_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/link_elem.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/text/linebreak_elem.hpp"
#include "selvo/library/elements/text/smart_quote_elem.hpp"
#include "selvo/library/elements/text/space_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"

namespace selvo::layout::inline_ {
namespace collect_test {

using namespace testing;  // NOLINT: the fixtures of this folder
using library::Content;
using library::Length;
using library::Pair;
using library::Str;
using library::layout::BoxElem;
using library::layout::HElem;
using library::text::LinebreakElem;
using library::text::SmartQuoteElem;
using library::text::SpaceElem;

// This and the three helpers below build bare elements without styles. What makes two children
// differ in size, language or direction is the chain given to Children::add.
Content text(std::string_view value) { return Content::pack(TextElem{Str(value)}); }
Content space() { return Content::pack(SpaceElem{}); }
// The weak flag is set after construction. Weak spacing can merge with a weak neighbour, strong
// spacing stays as it is.
Content h(library::Spacing amount, bool weak) {
  HElem elem{amount, {}};
  elem.weak = weak;
  return Content::pack(std::move(elem));
}
// Left out, `enabled` keeps the element's default and the quote comes out curly. With false the
// tests expect the straight marks.
Content quote(bool double_mark, std::optional<bool> enabled = std::nullopt) {
  SmartQuoteElem elem;
  elem.double_ = double_mark;
  if (enabled) elem.enabled = *enabled;
  return Content::pack(std::move(elem));
}

// The ratio is zero, so the result depends on the font size and not on the region. At the 10 pt of
// the Collecting fixture, 2 em gives 20 pt.
library::Rel rel_em(double value) { return library::Rel{library::Ratio(0), Length::from_em(Em(value))}; }

// Children over chains that live as long as the fixture.
struct Children {
  // Two parallel vectors: contents[i] is styled by chains[i]. They grow together in add, which
  // keeps the indices matched.
  std::vector<Content> contents;
  std::vector<StyleChain> chains;

  // Returns the object itself so that calls can be strung together. Growing `contents` may move
  // its elements, so pairs have to be taken after the last add.
  Children& add(Content content, StyleChain chain) {
    contents.push_back(std::move(content));
    chains.push_back(chain);
    return *this;
  }
  // The pairs point into `contents` and own nothing. They hold until the next add or the end of
  // this object, which is why callers build them anew right before use.
  std::vector<Pair> pairs() const {
    std::vector<Pair> out;
    for (std::size_t i = 0; i < contents.size(); ++i) out.push_back(Pair{&contents[i], chains[i]});
    return out;
  }
};

// Fixture for the collection tests. The size of 10 pt is given twice, in the text styles and in
// the paragraph settings, because collection receives the two separately; a test that changes one
// has to think of the other.
struct Collecting : ::testing::Test {
  FontEngine test;
  library::Locator root;
  TextStyles styles;
  ParLayoutSettings settings;

  Collecting() {
    styles.fonts({family("alpha")}).size_pt(10);
    settings.font_size = Abs::pt(10);
  }

  // Each call splits the same root locator again, so equal children draw equal locators in
  // separate calls; the pool test compares two runs on that basis. Many tests pass a temporary
  // Children that is gone once the result is read, so they look at what the result holds and not
  // at the elements.
  library::DiagResult<Collected> collect(const Children& children, Size region = {Abs::pt(100), Abs::pt(100)}) {
    library::SplitLocator locator = root.split();
    const std::vector<Pair> pairs = children.pairs();
    return collect_children(test.engine, pairs, locator, region, settings);
  }
};

// The segments as "text:length" and the items by kind.
std::vector<std::string> shape(const Collected& c) {
  std::vector<std::string> out;
  for (const collect::Segment& segment : c.segments) {
    if (const auto* styled = std::get_if<collect::StyledText>(&segment)) {
      // The length counts UTF-8 bytes, not characters: a Hebrew letter adds 2 and a direction mark
      // 3.
      out.push_back("text:" + std::to_string(styled->length));
      continue;
    }
    // What is not styled text must be a ready item, or std::get throws and the test fails here.
    const collect::Item& item = std::get<collect::ReadyItem>(segment).item;
    if (const auto* fixed = std::get_if<collect::FixedSpacing>(&item.v)) {
      // std::to_string writes a double with six decimals, hence expectations such as
      // "weak:10.000000".
      out.push_back(std::string(fixed->weak ? "weak:" : "fixed:") + std::to_string(fixed->amount.to_pt()));
    } else if (const auto* fr = std::get_if<collect::FractionSpacing>(&item.v)) {
      // A fraction can stem from plain spacing or from a box of fractional width. A set `box`
      // tells them apart.
      out.push_back(std::string(fr->box ? "fr-box:" : "fr:") + std::to_string(fr->amount.get()));
    } else if (std::holds_alternative<collect::InlineFrame>(item.v)) {
      out.push_back("frame");
    } else if (item.is_tag()) {
      out.push_back("tag");
    } else {
      // Whatever matches no kind above lands here. In these tests that is the pair of direction
      // isolates around an inline element.
      out.push_back("skipped");
    }
  }
  return out;
}

// Keeps the lengths and drops the spans. In the cases here the lengths add up to the bytes of the
// text, so an entry of 0 marks a child that added no text of its own.
std::vector<std::size_t> span_lengths(const Collected& c) {
  std::vector<std::size_t> out;
  for (const auto& [length, span] : c.spans.entries) out.push_back(length);
  return out;
}

using S = std::vector<std::string>;

// Neighbouring text with the same chain is joined into one segment, while the span entries stay
// separate per child, so that a position in the text can still be led back to its source.
TEST_F(Collecting, TextSharesOneSegmentPerChain) {
  TextStyles other;
  other.fonts({family("alpha")});
  const auto one = collect(Children().add(text("a"), styles.chain()).add(space(), styles.chain())
                               .add(text("b"), styles.chain()));
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->text, "a b");
  EXPECT_EQ(shape(*one), (S{"text:3"}));
  EXPECT_EQ(span_lengths(*one), (std::vector<std::size_t>{1, 1, 1}));
  const auto two = collect(Children().add(text("a"), styles.chain()).add(space(), styles.chain())
                               .add(text("b"), other.chain()));
  // The space shares the chain of "a" and joins it, giving 2 bytes. The "b" has another chain and
  // starts a segment of 1 byte.
  EXPECT_EQ(shape(*two), (S{"text:2", "text:1"}));
}

TEST_F(Collecting, OtherDirectionIsEmbedded) {
  TextStyles hebrew;
  hebrew.fonts({family("hebr")}).lang("he");
  const auto c = collect(Children().add(text("ab "), styles.chain()).add(text("\u05D0\u05D1"), hebrew.chain()));
  // U+202B opens a right-to-left embedding and U+202C closes it. Both marks count towards the
  // Hebrew segment: 3 + 2 + 2 + 3 = 10 bytes.
  EXPECT_EQ(c->text, "ab \u202B\u05D0\u05D1\u202C");
  EXPECT_EQ(shape(*c), (S{"text:3", "text:10"}));
}

TEST_F(Collecting, CaseChangeAppliesToTheText) {
  library::Styles upper;
  upper.set(library::text::internal_property(library::text::InternalField::CaseChange,
                                              std::optional<library::Case>(library::Case::Upper)));
  const StyleChain base = styles.chain();
  const StyleChain chain = base.chain(upper);
  const auto c = collect(Children().add(text("straße"), chain));
  // The sharp s becomes two letters in upper case, so 6 characters turn into 7. Case change
  // therefore has to work on whole strings and cannot map one character to one.
  EXPECT_EQ(c->text, "STRASSE");
}

TEST_F(Collecting, Spacing) {
  const StyleChain chain = styles.chain();
  // One row of the table: the children, the expected segments and the expected span lengths. The
  // name is printed on failure to tell the rows apart.
  struct Case {
    const char* name;
    Children children;
    S shape;
    std::vector<std::size_t> spans;
  };
  std::vector<Case> cases;
  // At 10 pt the spacings are 10 and 20 pt. The second replaces the first in its segment and adds
  // no text, so its span entry has length 0 and the lengths still add up to the single space in
  // the text.
  cases.push_back({"weak spacings merge into the larger",
                   Children().add(h(rel_em(1), true), chain).add(h(rel_em(2), true), chain),
                   {"weak:20.000000"},
                   {1, 0}});
  // Merging needs direct neighbours. The space lies between the two weak spacings, so both survive
  // with their own amounts.
  cases.push_back({"a space keeps both",
                   Children().add(h(rel_em(1), true), chain).add(space(), chain).add(h(rel_em(2), true), chain),
                   {"weak:10.000000", "text:1", "weak:20.000000"},
                   {1, 1, 1}});
  // A strong spacing separates weak ones just as text does, even though it is a spacing itself.
  cases.push_back({"a strong spacing between keeps both",
                   Children().add(h(rel_em(1), true), chain).add(h(rel_em(1), false), chain)
                       .add(h(rel_em(2), true), chain),
                   {"weak:10.000000", "fixed:10.000000", "weak:20.000000"},
                   {1, 1, 1}});
  // A zero length and a zero fraction leave neither a segment nor a span entry, so the result is
  // the same as for "a" alone.
  cases.push_back({"zero is skipped without a span",
                   Children().add(text("a"), chain).add(h(library::Rel{}, false), chain)
                       .add(h(library::Fr(0), false), chain),
                   {"text:1"},
                   {1}});
  cases.push_back({"fractions", Children().add(h(library::Fr(2), false), chain), {"fr:2.000000"}, {1}});
  for (Case& c : cases) {
    const auto got = collect(c.children);
    // The assertion ends the whole test when a row fails to collect, since the lines below read
    // the value.
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(shape(*got), c.shape) << c.name;
    EXPECT_EQ(span_lengths(*got), c.spans) << c.name;
  }
  // A ratio in a region of infinite width adds nothing, but the spacing
  // stays.
  const auto half = collect(Children().add(h(library::Rel{library::Ratio(0.5), Length()}, false), chain),
                            {Abs::inf(), Abs::pt(100)});
  // Half of an infinite width would be infinite, so the ratio counts as zero. The item still
  // stays, unlike the zero spacing in the table, because the amount was not zero before it was
  // resolved against the region.
  EXPECT_EQ(shape(*half), (S{"fixed:0.000000"}));
}

TEST(InlineAccumulator, PiecesOfAnInlineElementKeepEachWeakSpacing) {
  // Math places consecutive weak spacings deliberately: each is kept.
  collect::InlineAccumulator acc(0);
  // The pieces go in as one group, and inside a group weak spacings do not merge: 1 pt and 2 pt
  // stay apart although they touch.
  acc.append_pieces({{collect::FixedSpacing{Abs::pt(1), true}},
                     {collect::FixedSpacing{Abs::pt(2), true}},
                     {library::Frame::soft({Abs::pt(3), Abs::pt(3)})}});
  // Every piece has a placeholder in the text, a space for a spacing and the object replacement
  // character U+FFFC for a frame. Later stages can thus find the items by their place in the text.
  EXPECT_EQ(acc.text, "  \uFFFC");
  EXPECT_EQ(acc.segments.size(), 3u);
  // The paragraph's own weak spacing after them still merges with the last
  // weak one only when it directly follows.
  acc.append_item({collect::FixedSpacing{Abs::pt(5), true}});
  // The last piece is a frame, so the 5 pt spacing has nothing to merge with and becomes the
  // fourth segment.
  EXPECT_EQ(acc.segments.size(), 4u);
  acc.append_item({collect::FixedSpacing{Abs::pt(7), true}});
  // Now 7 pt directly follows the weak 5 pt and merges with it, so the count stays at four.
  EXPECT_EQ(acc.segments.size(), 4u);
}

TEST_F(Collecting, BreaksQuotesAndTags) {
  const StyleChain chain = styles.chain();
  // A justified break differs from a plain one in the text too: it is written as U+2028 and the
  // plain one as a newline, so the kind of break can be read from the character.
  LinebreakElem justified;
  justified.justify = true;
  const auto c = collect(Children()
                             .add(text("a"), chain)
                             .add(Content::pack(LinebreakElem{}), chain)
                             .add(Content::pack(std::move(justified)), chain)
                             .add(quote(true, false), chain)
                             .add(quote(false, false), chain)
                             .add(Content::pack(library::introspection::TagElem{
                                      library::ElementTag::end(library::Location(7), 0, {})}),
                                  chain));
  EXPECT_EQ(c->text, "a\n\u2028\"'");
  EXPECT_EQ(shape(*c).back(), "tag");
  // U+2028 takes 3 bytes in UTF-8, the newline and the straight quotes 1 each. The tag adds no
  // text but still gets an entry, of length 0.
  EXPECT_EQ(span_lengths(*c), (std::vector<std::size_t>{1, 1, 3, 1, 1, 0}));
}

TEST_F(Collecting, SmartQuoteAfterAnInlineElementSeesTheTextBeforeIt) {
  const StyleChain chain = styles.chain();
  // The inline element has no body, so it adds nothing but its pair of isolates, U+2066 and
  // U+2069. The first quote has to look past them to choose its side; the second follows "x" and
  // closes.
  const auto c = collect(Children()
                             .add(text("("), chain)
                             .add(Content::pack(library::layout::InlineElem{}), chain)
                             .add(quote(true), chain)
                             .add(text("x"), chain)
                             .add(quote(true), chain));
  // U+2069 is default-ignorable: the quote follows "(" and opens.
  EXPECT_EQ(c->text, "(\u2066\u2069\u201Cx\u201D");
}

// Two frames with two weak spacings between them, as inline math gives.
library::DiagResult<std::vector<library::InlineItem>> two_glyphs(const Content&, library::Engine&,
                                                                 library::Locator&, const StyleChain& styles,
                                                                 Size) {
  // The pieces are laid out without the link: their frames get it once.
  EXPECT_FALSE(FrameMarkers::get_in(styles).link.has_value());
  // The frames are 4 and 5 pt wide and the spacings 1 and 2 pt, so a swapped or merged piece would
  // show up in the expectations. The two weak spacings touch on purpose, to go through the rule
  // that pieces are not merged.
  return std::vector<library::InlineItem>{library::Frame::soft({Abs::pt(4), Abs::pt(6)}),
                                          library::InlineSpace{Abs::pt(1), true},
                                          library::InlineSpace{Abs::pt(2), true},
                                          library::Frame::soft({Abs::pt(5), Abs::pt(6)})};
}

TEST_F(Collecting, InlineElementsLayTheirPiecesOutLikeBoxes) {
  styles.baseline(library::Length::from_abs(Abs::pt(3)));
  library::Styles linked;
  // The link is set in a style layer above the text styles, so it reaches the inline element
  // through the chain and not through a field of it.
  library::model::LinkElem::set_internal_2(linked, library::Destination(library::Location(5)));
  const StyleChain outer = styles.chain();
  const StyleChain chain = outer.chain(linked);
  library::layout::InlineElem elem{};
  elem.body = library::InlineCallback{text("x"), &two_glyphs};
  const auto c = collect(Children().add(text("a"), chain).add(Content::pack(std::move(elem)), chain));
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->text, "a\u2066\uFFFC  \uFFFC\u2069");
  // The isolates show as "skipped" on both sides of the four pieces. Both weak spacings are kept
  // with their own amounts.
  EXPECT_EQ(shape(*c), (S{"text:1", "skipped", "frame", "weak:1.000000", "weak:2.000000", "frame", "skipped"}));
  // Segment 0 is the text and segment 1 the opening isolate, so the first frame is segment 2.
  const auto& first = std::get<collect::InlineFrame>(std::get<collect::ReadyItem>(c->segments[2]).item.v).frame;
  // Moved down by the baseline shift, with one link item over it.
  ASSERT_EQ(first.item_count(), 1u);
  // The frame came back empty from the callback, so its one item is the link. It sits at y = 3 pt
  // because the content was moved down by the baseline shift before the link was laid over it.
  EXPECT_EQ(first.items()[0].first, (library::Point{Abs::zero(), Abs::pt(3)}));
  EXPECT_TRUE(holds_alternative<library::LinkItem>(first.items()[0].second.v));
}

TEST_F(Collecting, ElementsOutsideParagraphsAreWarnedAboutAndIgnored) {
  const StyleChain chain = styles.chain();
  library::model::HeadingElem heading;
  heading.body = text("Title");
  const auto c = collect(Children().add(text("a"), chain).add(Content::pack(std::move(heading)), chain)
                             .add(text("b"), chain));
  ASSERT_TRUE(c.has_value());
  // The heading leaves no trace in the text, not even a placeholder, and the paragraph goes on
  // after it. It is a warning and not an error, so collecting still succeeds.
  EXPECT_EQ(c->text, "ab");
  ASSERT_EQ(test.sink.warnings().size(), 1u);
  EXPECT_EQ(test.sink.warnings()[0].message.str(), "heading may not occur inside of a paragraph and was ignored");
}

// Gives a fixed frame of 4 by 4 pt whatever the box says, enough to tell that the box was laid
// out.
library::DiagResult<library::Frame> square_box(library::Engine&, const Content&, library::Locator,
                                               const StyleChain&, Size) {
  return library::Frame::soft({Abs::pt(4), Abs::pt(4)});
}

TEST_F(Collecting, Boxes) {
  const StyleChain chain = styles.chain();
  BoxElem fractional;
  // A box of fractional width cannot be laid out yet, since its width depends on what the line
  // leaves over. It is collected as fractional spacing that remembers the box.
  fractional.width = library::Sizing(library::Fr(1));
  // Without box layout installed a fixed box fails.
  const auto missing = collect(Children().add(Content::pack(BoxElem{}), chain));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error()[0].message.str(), "inline boxes are not available");
  // The box layout is a hook shared by the whole process. The check above relies on it being
  // unset, so tests that install one have to take it out again.
  set_inline_box_layout(&square_box);
  const auto c = collect(Children().add(Content::pack(std::move(fractional)), chain)
                             .add(Content::pack(BoxElem{}), chain));
  // Taken out before the assertions, because a failing ASSERT returns from the test at once and
  // would leave the hook in place for the next one.
  set_inline_box_layout(nullptr);
  ASSERT_TRUE(c.has_value());
  // The fractional box holds its place with a space, as a spacing does, and the fixed box with
  // U+FFFC, as a frame does.
  EXPECT_EQ(c->text, " \uFFFC");
  EXPECT_EQ(shape(*c), (S{"fr-box:1.000000", "frame"}));
}

// A stand-in box layout that reads what to do from the box's text: "warn N"
// warns "box N" and "fail N" fails with it; every frame is N pt wide, and
// the locator each box got is kept under N.
std::mutex scripted_mutex;
// Keyed by the box number, so the order in which the threads finish does not matter. Writes go
// through the mutex above.
std::map<int, utils::Hash128> scripted_locators;

library::DiagResult<library::Frame> scripted_box(library::Engine& engine, const Content& box,
                                                 library::Locator locator, const StyleChain&, Size) {
  const auto& body = library::fields_of<BoxElem>(box).body;
  const std::string script(library::fields_of<TextElem>(*body.get()).text.view());
  // The verb and its padding take five characters: "warn 18" gives 18, and "lay  7" has two spaces
  // so that the number starts at the same place.
  const int number = std::stoi(script.substr(5));
  {
    const std::lock_guard lock(scripted_mutex);
    // Noted before the box can fail, so a failing box is counted among the locators as well.
    scripted_locators[number] = locator.local();
  }
  const std::string message = "box " + std::to_string(number);
  if (script.starts_with("fail")) {
    return utils::unexpected(library::DiagList{library::SourceDiagnostic::error(library::Span::detached(), message)});
  }
  // The warning goes to the sink of the engine passed in, not to the one of the fixture. This lets
  // the collector give boxes laid out at once separate sinks and still report in paragraph order.
  if (script.starts_with("warn")) engine.sink.warn(library::SourceDiagnostic::warning(library::Span::detached(), message));
  return library::Frame::soft({Abs::pt(number), Abs::pt(1)});
}

// A paragraph of many boxes collected on the pool, whose threads lay the
// boxes out at once, gives what it gives one box after another: the same
// frames and locators, the warnings in order, and the first failure with
// only the warnings before it. A box of fractional width and an inline
// element among them draw their locators in turn.
TEST_F(Collecting, ManyBoxesOnThePoolAsOneAfterAnother) {
  const StyleChain chain = styles.chain();
  // Builds 120 boxes with an "a" after each. The number of the box that fails is given by
  // `failing`; 0 matches none, as the numbers start at 1.
  const auto paragraph = [&](int failing) {
    Children children;
    for (int i = 1; i <= 120; ++i) {
      // Goes in before box 40 and thus also before the failure at box 70. If it drew its locator
      // out of turn, the boxes after it would get different ones in the two runs.
      if (i == 40) {
        BoxElem fractional;
        fractional.width = library::Sizing(library::Fr(1));
        children.add(Content::pack(std::move(fractional)), chain);
      }
      if (i == 80) {
        library::layout::InlineElem elem{};
        elem.body = library::InlineCallback{text("x"), &two_glyphs};
        children.add(Content::pack(std::move(elem)), chain);
      }
      // Failing takes precedence over warning. Multiples of 9 warn, which makes 13 warnings when
      // nothing fails.
      const std::string verb = i == failing ? "fail " : i % 9 == 0 ? "warn " : "lay  ";
      BoxElem box;
      box.body = std::optional<Content>(text(verb + std::to_string(i)));
      children.add(Content::pack(std::move(box)), chain).add(text("a"), chain);
    }
    return children;
  };
  struct Outcome {
    std::string laid;
    std::string warnings;
    std::map<int, utils::Hash128> locators;
  };
  const auto run = [&](int failing, bool on_pool) {
    const Children children = paragraph(failing);
    // The map is shared by the runs, so entries of the run before would otherwise be compared
    // again.
    scripted_locators.clear();
    // A sink keeps the first of equal warnings: each run starts afresh.
    test.sink = library::Sink();
    library::DiagResult<Collected> collected = utils::unexpected(library::DiagList{});
    // The whole collection is one job that writes to the local result by reference. With a single
    // index there is one writer, and the result is read after the pool call has returned.
    const auto work = [&](std::size_t) { collected = collect(children); };
    if (on_pool) {
      // The thread count is a setting of the whole process, so it is put back to 0 right after the
      // job.
      pages::set_page_threads(4);
      pages::for_each_on_pool(1, work);
      pages::set_page_threads(0);
    } else {
      work(0);
    }
    Outcome out;
    if (!collected) {
      out.laid = "error: " + collected.error()[0].message.str();
    } else {
      for (const collect::Segment& segment : collected->segments) {
        const auto* ready = std::get_if<collect::ReadyItem>(&segment);
        const auto* frame = ready != nullptr ? std::get_if<collect::InlineFrame>(&ready->item.v) : nullptr;
        // Text, spacings and the fractional box are not frames and are left out. Without a failure
        // the string lists the 120 box widths, with the 4 and 5 pt frames of the inline element
        // between boxes 79 and 80.
        if (frame != nullptr) out.laid += std::to_string(frame->frame.width().to_pt()) + " ";
      }
    }
    for (const library::SourceDiagnostic& warning : test.sink.warnings()) out.warnings += warning.message.str() + "; ";
    // A box after a failure may have been laid out ahead: only those before
    // it count.
    for (const auto& [number, local] : scripted_locators) {
      // With a failure at 70, whether box 71 was laid out depends on the timing of the threads.
      // Counting it would make the comparison change from run to run.
      if (failing == 0 || number <= failing) out.locators.emplace(number, local);
    }
    return out;
  };
  set_inline_box_layout(&scripted_box);
  for (const int failing : {0, 70}) {
    const Outcome alone = run(failing, false);
    const Outcome pooled = run(failing, true);
    EXPECT_EQ(pooled.laid, alone.laid) << "failing " << failing;
    EXPECT_EQ(pooled.warnings, alone.warnings) << "failing " << failing;
    EXPECT_EQ(pooled.locators, alone.locators) << "failing " << failing;
    // The numbers are distinct, so the map has one entry per box: 120 in full, or 1 to 70 with the
    // failing box included.
    EXPECT_EQ(alone.locators.size(), failing == 0 ? 120U : 70U);
    if (failing != 0) {
      EXPECT_EQ(alone.laid, "error: box 70");
      // The multiples of 9 below 70 end at 63. Box 72 would warn too, but it comes after the
      // failure, so its warning must be dropped even if it was laid out ahead.
      EXPECT_EQ(alone.warnings, "box 9; box 18; box 27; box 36; box 45; box 54; box 63; ");
    }
  }
  set_inline_box_layout(nullptr);
}

TEST_F(Collecting, IndentsComeFirstWithDetachedSpans) {
  settings.first_line_indent = Abs::pt(10);
  settings.hanging_indent = Abs::pt(5);
  const auto c = collect(Children().add(text("a"), styles.chain()));
  // The hanging indent enters as negative spacing: lines are set in a width reduced by it, and the
  // first line takes it back. The first line thus starts 10 - 5 = 5 pt in, relative to the hanging
  // edge.
  EXPECT_EQ(shape(*c), (S{"fixed:10.000000", "fixed:-5.000000", "text:1"}));
  // Both indents hold a space in the text, so each has an entry of length 1 before that of "a".
  // They belong to no source element, hence the detached span.
  EXPECT_EQ(span_lengths(*c), (std::vector<std::size_t>{1, 1, 1}));
  EXPECT_TRUE(c->spans.entries[0].second.is_detached());
}

TEST_F(Collecting, TooLongAParagraphFailsClearly) {
  // A text file of 10 MB in one paragraph, and one character past the
  // limit, in one and in two bytes a character.
  const std::string two_bytes = "\u00E9";
  const struct {
    std::string text;
    std::size_t characters;
  } too_long[] = {
      {std::string(10'000'000, 'a'), 10'000'000},
      {std::string(kMaxParagraphCharacters + 1, 'a'), kMaxParagraphCharacters + 1},
      {[&] {
         std::string t;
         // The loop runs to the limit inclusive, which gives one character too many and twice as
         // many bytes.
         for (std::size_t i = 0; i <= kMaxParagraphCharacters; ++i) t += two_bytes;
         return t;
       }(),
       kMaxParagraphCharacters + 1},
  };
  for (const auto& c : too_long) {
    const auto collected = collect(Children().add(text(c.text), styles.chain()));
    ASSERT_FALSE(collected.has_value());
    // The message counts characters. In the two-byte case it says 4194305 although the text has
    // 8388610 bytes, so a check on bytes would report a wrong number.
    EXPECT_EQ(collected.error()[0].message.str(), "paragraph is too long: " + std::to_string(c.characters) +
                                                      " characters, at most 4194304 are laid out as one paragraph");
  }
  // The limit itself is still accepted; the failure starts one character above it.
  EXPECT_TRUE(collect(Children().add(text(std::string(kMaxParagraphCharacters, 'a')), styles.chain())).has_value());
  // Zero-width spaces between the letters of a word of the limit's length
  // make it longer in bytes, not in characters.
  std::string word;
  // After the first letter each step adds 4 bytes, 3 for the zero-width space and 1 for the
  // letter, so this is enough for the whole word without growing again.
  word.reserve(kMaxParagraphCharacters * 4);
  for (std::size_t i = 0; i < kMaxParagraphCharacters; ++i) word += i == 0 ? "a" : "\u200Ba";
  // Zero-width spaces are left out of the count, so the word is exactly at the limit with nearly
  // four times as many bytes.
  EXPECT_EQ(paragraph_characters(word), kMaxParagraphCharacters);
  EXPECT_TRUE(collect(Children().add(text(word), styles.chain())).has_value());
}

// ---- Settings and the driver ----------------------------------------------------------

struct Settings : ::testing::Test {
  library::Styles par_styles;
  TextStyles text_styles;
  Children children;

  // Pairs and chain are built anew in each call, so a test may add children or change the
  // paragraph styles between two calls and see the effect. The defaults stand for a paragraph
  // without context or settings of its own.
  ParLayoutSettings of(std::optional<ParContext> context = std::nullopt, ParBaseSettings base = {}) {
    const StyleChain chain(par_styles);
    const std::vector<Pair> pairs = children.pairs();
    return par_layout_settings(pairs, chain, context, base);
  }
};

TEST_F(Settings, LanguageAndHyphenationHoldWhenEveryChildAgrees) {
  TextStyles german;
  german.lang("de");
  TextStyles no_hyphens;
  no_hyphens.hyphenate(false);
  ParBaseSettings justified;
  justified.justify = true;
  children.add(text("a"), text_styles.chain()).add(text("b"), text_styles.chain());
  EXPECT_EQ(of().lang, Lang::english());
  // Nothing sets hyphenation here, so it follows justification: on when justified, off otherwise.
  EXPECT_EQ(of(std::nullopt, justified).hyphenate, std::optional<bool>(true));
  EXPECT_EQ(of().hyphenate, std::optional<bool>(false));
  children.add(text("c"), german.chain());
  // One child in another language is enough to leave the paragraph without a common one.
  EXPECT_FALSE(of().lang.has_value());
  children.add(text("d"), no_hyphens.chain());
  // Justified on purpose: the first children then resolve to true and the last to false, so they
  // disagree and no common value is left.
  EXPECT_FALSE(of(std::nullopt, justified).hyphenate.has_value());
}

TEST_F(Settings, LinebreaksFollowJustification) {
  ParBaseSettings base;
  EXPECT_EQ(of(std::nullopt, base).linebreaks, Linebreaks::Simple);
  base.justify = true;
  EXPECT_EQ(of(std::nullopt, base).linebreaks, Linebreaks::Optimized);
  // An explicit choice wins over the one derived from justification, here and in the opposite
  // direction below.
  base.linebreaks = library::Linebreaks::Simple;
  EXPECT_EQ(of(std::nullopt, base).linebreaks, Linebreaks::Simple);
  base.justify = false;
  base.linebreaks = library::Linebreaks::Optimized;
  EXPECT_EQ(of(std::nullopt, base).linebreaks, Linebreaks::Optimized);
}

TEST_F(Settings, FirstLineIndent) {
  // The em part of the indent is resolved at the paragraph's own size: 2 pt + 1 em at 10 pt is 12
  // pt.
  library::text::TextElem::set_size(par_styles, library::TextSize{Length::from_abs(Abs::pt(10))});
  ParBaseSettings base;
  base.first_line_indent.amount = Length{Abs::pt(2), Em(1)};  // 12 pt
  base.hanging_indent = Abs::pt(3);
  const Abs twelve = Abs::pt(12);
  EXPECT_EQ(of(ParContext::AfterParagraph, base).first_line_indent, twelve);
  // Unless `all` is set, the indent applies just after another paragraph, where it is needed to
  // tell the two apart.
  EXPECT_EQ(of(ParContext::AfterOther, base).first_line_indent, Abs::zero());
  EXPECT_EQ(of(ParContext::FlowStart, base).first_line_indent, Abs::zero());
  EXPECT_EQ(of(std::nullopt, base).first_line_indent, Abs::zero());
  EXPECT_EQ(of(ParContext::AfterParagraph, base).hanging_indent, Abs::pt(3));
  // Without a context there is no paragraph element, so the hanging indent is dropped along with
  // the first-line one.
  EXPECT_EQ(of(std::nullopt, base).hanging_indent, Abs::zero());
  base.first_line_indent.all = true;
  EXPECT_EQ(of(ParContext::AfterOther, base).first_line_indent, twelve);
  EXPECT_EQ(of(ParContext::FlowStart, base).first_line_indent, twelve);
  // Not at the start of a flow inside a list.
  {
    library::Styles listed;
    // The depth is set in a layer above the paragraph styles, which leaves par_styles unchanged
    // for the checks that follow.
    set_list_depth(listed, 1);
    const StyleChain outer(par_styles);
    const StyleChain chain = outer.chain(listed);
    EXPECT_EQ(par_layout_settings({}, chain, ParContext::FlowStart, base).first_line_indent, Abs::zero());
    EXPECT_EQ(par_layout_settings({}, chain, ParContext::AfterParagraph, base).first_line_indent, twelve);
  }
  // Not when centred.
  library::layout::AlignElem::set_alignment(par_styles, library::Alignment(library::HAlignment::Center));
  // Centring wins although `all` is still set and a paragraph comes before; an indent would push
  // the first line off centre.
  EXPECT_EQ(of(ParContext::AfterParagraph, base).first_line_indent, Abs::zero());
}

TEST(ParagraphWidth, Table) {
  struct Case {
    const char* name;
    Abs region;
    bool expand;
    bool fractional;
    Abs expected;
  };
  // Lines are measured without the hanging indent, so the natural width is 30 + 5 = 35 pt. An
  // infinite region cannot be filled and falls back to it, and a region of 20 pt caps it.
  const Abs widest = Abs::pt(30);
  const Abs hanging = Abs::pt(5);
  const std::vector<Case> cases{
      {"shrinks to the widest line", Abs::pt(100), false, false, Abs::pt(35)},
      {"infinite region", Abs::inf(), false, false, Abs::pt(35)},
      {"expands", Abs::pt(100), true, false, Abs::pt(100)},
      {"fractional spacing", Abs::pt(100), false, true, Abs::pt(100)},
      {"infinite and expanding", Abs::inf(), true, true, Abs::pt(35)},
      {"at most the region", Abs::pt(20), false, false, Abs::pt(20)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paragraph_width(c.region, c.expand, c.fractional, widest, hanging), c.expected) << c.name;
  }
}

// What the driver hands to line layout.
struct Handed {
  std::string text;
  Abs available;
  std::size_t items = 0;
};
// The line stage is set as a plain function, which can carry no state, so what it saw is left in
// this global for the test to read.
Handed handed;

DiagResult<Fragment> record_lines(Engine&, const PreparedParagraph& paragraph, Abs available, Size, bool,
                                  SplitLocator&) {
  // The text is copied into a string of its own, because the prepared paragraph need not outlive
  // the call.
  handed = {std::string(paragraph.text), available, paragraph.items.size()};
  return Fragment(std::vector<library::Frame>{library::Frame::soft({available, Abs::pt(10)})});
}

TEST_F(Settings, DriverHandsThePreparedParagraphToLineLayout) {
  FontEngine test;
  library::Locator root;
  library::SplitLocator locator = root.split();
  text_styles.fonts({family("alpha")});
  children.add(text("ab"), text_styles.chain()).add(space(), text_styles.chain()).add(text("c"), text_styles.chain());
  const std::vector<Pair> pairs = children.pairs();
  const StyleChain chain(par_styles);
  ParBaseSettings base;
  base.hanging_indent = Abs::pt(4);
  base.first_line_indent.amount = Length::from_abs(Abs::pt(6));
  const Size region{Abs::pt(100), Abs::pt(50)};

  // The default line stage breaks and commits: one line, as wide as the
  // line plus the hanging indent (6 - 4 + 19.25 + 4 pt at the default 11 pt).
  const auto lines = inline_layout_body(test.engine, pairs, locator, chain, region, false,
                                        ParContext::AfterParagraph, base);
  ASSERT_TRUE(lines.has_value());
  ASSERT_EQ(lines->size(), 1u);
  // The region is 100 pt wide, but without expansion or fractional spacing the paragraph shrinks
  // to its line.
  EXPECT_EQ(lines->frames()[0].width(), Abs::pt(25.25));
  // An empty paragraph still gives one line.
  const auto empty = inline_layout_body(test.engine, {}, locator, chain, region, true, std::nullopt, {});
  ASSERT_TRUE(empty.has_value());
  ASSERT_EQ(empty->size(), 1u);
  // With nothing in it the width comes from `expand` alone: the full 100 pt of the region.
  EXPECT_EQ(empty->frames()[0].width(), Abs::pt(100));

  set_line_stage(&record_lines);
  const auto laid = inline_layout_body(test.engine, pairs, locator, chain, region, false,
                                       ParContext::AfterParagraph, base);
  ASSERT_TRUE(laid.has_value());
  // The two leading spaces are the placeholders of the first-line indent and of the negative
  // hanging indent.
  EXPECT_EQ(handed.text, "  ab c");
  // The hanging indent is taken off the region before lines are broken: 100 - 4 = 96 pt.
  EXPECT_EQ(handed.available, Abs::pt(96));
  // Outside a paragraph element: no indents, even with a hanging indent in
  // the chain.
  library::model::ParElem::set_hanging_indent(par_styles, Length::from_abs(Abs::pt(4)));
  const auto plain = inline_layout(test.engine, pairs, locator, StyleChain(par_styles), region, false);
  // Back to the default line stage before the last checks, so that a failure among them does not
  // leave the recorder in place.
  set_line_stage(nullptr);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(handed.text, "ab c");
  // The hanging indent of 4 pt in the chain has no effect here, so the lines get the full region
  // and the text has no placeholders in front.
  EXPECT_EQ(handed.available, Abs::pt(100));
}

}  // namespace collect_test
}  // namespace selvo::layout::inline_
