// Markup mode: the elements of the markup syntax, labels and their
// warnings, and links.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "harness.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/model/enum_item.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/link_elem.hpp"
#include "selvo/library/elements/model/ref_elem.hpp"
#include "selvo/library/elements/text/raw_elem.hpp"
#include "selvo/library/elements/text/smart_quote_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/model/link.hpp"

namespace selvo::eval::testing {
namespace markup_test {

// Runs the text in markup mode. The check is a non-fatal EXPECT because gtest's ASSERT macros
// return without a value and can't be used in a function that returns one. After a failed run, or
// for a value that is not content, the caller gets empty content and carries on.
Content markup(Harness& harness, std::string_view text) {
  DiagResult<Value> result = harness.run(text, EvalMode::Markup);
  EXPECT_TRUE(result.has_value()) << harness.outcome(result);
  if (!result || !result->is_content()) return Content::empty();
  return result->as_content();
}

// The fields of content known to hold an E.
template <class E>
const E& fields(const Content& content) {
  // Null when the content holds another element than E.
  const Packed<E>* packed = content.to_packed<E>();
  // Not every element has a default record to fall back on; the test fails
  // through the exception instead.
  if (packed == nullptr) throw std::logic_error("unexpected " + std::string(content.elem().name()));
  // The first star follows the pointer, the second reaches the element's record inside the packed
  // value.
  return **packed;
}

// The element names of a sequence's children, or of the one element.
std::string shape(const Content& content) {
  // Only one level is opened: a sequence inside the sequence shows as the word `sequence`. Labels
  // are printed for children only, so a label on a lone element does not appear in the result.
  const auto* seq = content.to_packed<foundations::SequenceElem>();
  if (seq == nullptr) return std::string(content.elem().name());
  std::string out;
  for (const Content& child : (*seq)->children) {
    // The separator goes in front of every name but the first, so the result has no trailing space
    // to allow for in the expected strings.
    if (!out.empty()) out += " ";
    out += child.elem().name();
    if (child.label()) out += "<" + std::string(child.label()->resolve().view()) + ">";
  }
  return out;
}

TEST(Markup, ElementsOfTheSyntax) {
  struct Row {
    std::string_view text;
    std::string_view shape;
  };
  // The three item syntaxes all report the name `item`, so this table can't tell them apart. In
  // the line break row the newline after the backslash survives as a space of its own. `#[x]`
  // gives its single text directly, not a sequence of one.
  for (const Row& row : {Row{"Hi", "text"}, Row{"*Hi*", "strong"}, Row{"_Hi_", "emph"},
                         Row{"= A", "heading"}, Row{"- a", "item"}, Row{"+ a", "item"},
                         Row{"/ a: b", "item"}, Row{"`x`", "raw"}, Row{"a\\\nb", "text linebreak space text"},
                         Row{"'", "smartquote"}, Row{"*a* *b*", "strong space strong"},
                         Row{"a\n\nb", "text parbreak text"}, Row{"@intro", "ref"},
                         Row{"https://x.org", "link"}, Row{"#[x]", "text"}}) {
    Harness harness;
    EXPECT_EQ(shape(markup(harness, row.text)), row.shape) << row.text;
  }
}

TEST(Markup, ReferenceKeepsItsSupplement) {
  Harness harness;
  const Content bare = markup(harness, "@intro");
  ASSERT_NE(bare.to_packed<model::RefElem>(), nullptr);
  // A reference written without brackets leaves the field unset, so it can still be told apart
  // from one that was given a supplement.
  EXPECT_FALSE((*bare.to_packed<model::RefElem>())->supplement.is_set());
  const Content given = markup(harness, "@intro[Chapter]");
  ASSERT_NE(given.to_packed<model::RefElem>(), nullptr);
  const model::RefElem& ref = **given.to_packed<model::RefElem>();
  ASSERT_TRUE(ref.supplement.is_set());
  ASSERT_FALSE(ref.supplement.get().is_auto());
  // Past the set and automatic layers there is still an optional, whose empty state stands for
  // none. Both it and the content pointer are checked before the text is read.
  const std::optional<library::Supplement>& supplement = *ref.supplement.get().custom();
  ASSERT_TRUE(supplement.has_value() && supplement->as_content() != nullptr);
  EXPECT_EQ(supplement->as_content()->plain_text(), "Chapter");
}

TEST(Markup, EmptyMarkupIsTheSharedEmptyContent) {
  Harness harness;
  // `same_box` compares identity, not equality: both the empty source and an empty content block
  // must return the one shared object.
  EXPECT_TRUE(markup(harness, "").same_box(Content::empty()));
  EXPECT_TRUE(markup(harness, "#[]").same_box(Content::empty()));
}

TEST(Markup, HeadingDepthCountsMarkers) {
  for (auto [text, depth] : {std::pair{"= A", 1}, std::pair{"=== Title", 3}}) {
    Harness harness;
    // The markers are recorded as `depth`: one for `= A`, three for `=== Title`. `level` stays
    // unset, so markup does not fix it.
    const model::HeadingElem& heading = fields<model::HeadingElem>(markup(harness, text));
    ASSERT_TRUE(heading.depth.is_set()) << text;
    EXPECT_EQ(heading.depth.get().get, static_cast<std::uint64_t>(depth)) << text;
    EXPECT_FALSE(heading.level.is_set());
  }
}

TEST(Markup, EnumNumberOnlyWhenWritten) {
  Harness harness;
  const model::EnumItem& numbered = fields<model::EnumItem>(markup(harness, "5. item"));
  ASSERT_TRUE(numbered.number.is_set());
  EXPECT_EQ(numbered.number.get().custom(), std::optional<std::uint64_t>(5));
  // The plus sign leaves the number unset, where `5.` stores a custom 5.
  EXPECT_FALSE(fields<model::EnumItem>(markup(harness, "+ item")).number.is_set());
}

TEST(Markup, RawLanguageOnlyWhenTagged) {
  Harness harness;
  const text::RawElem& tagged = fields<text::RawElem>(markup(harness, "```rust\nfn main() {}\n```"));
  // The outer optional tells whether the field was set, the inner one whether it names a language.
  EXPECT_EQ(tagged.lang.as_optional(), std::optional<std::optional<Str>>(Str("rust")));
  EXPECT_EQ(tagged.block.as_optional(), std::optional<bool>(true));
  const text::RawElem& plain = fields<text::RawElem>(markup(harness, "`x`"));
  EXPECT_FALSE(plain.lang.is_set());
  // Inline raw text sets `block` to false explicitly, while its language is left unset.
  EXPECT_EQ(plain.block.as_optional(), std::optional<bool>(false));
}

TEST(Markup, RawKeepsItsLinesWithTheirSpans) {
  Harness harness;
  const text::RawElem& block = fields<text::RawElem>(markup(harness, "```c\nint a;\nint b;\n```"));
  // The fences and the language tag are not part of the text, and there is no newline after the
  // last line.
  EXPECT_EQ(block.text.get(), Str("int a;\nint b;"));
  const auto* lines = block.text.lines();
  // Fatal, because the checks below read through the pointer. The size check after it guards the
  // two indexed reads.
  ASSERT_NE(lines, nullptr);
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_FALSE((*lines)[0].span.is_detached());
  // Each line carries a span of its own, so a position can be traced to a single line and not
  // merely to the whole block.
  EXPECT_NE((*lines)[0].span, (*lines)[1].span);
  EXPECT_EQ(fields<text::RawElem>(markup(harness, "`x`")).text.get(), Str("x"));
}

TEST(Markup, SmartQuoteKnowsDoubleQuotes) {
  Harness harness;
  // A single quote stores an explicit false; an unset field would give an empty optional and fail
  // here.
  EXPECT_EQ(fields<text::SmartQuoteElem>(markup(harness, "'")).double_.as_optional(),
            std::optional<bool>(false));
  EXPECT_EQ(fields<text::SmartQuoteElem>(markup(harness, "\"")).double_.as_optional(),
            std::optional<bool>(true));
}

TEST(Labels, AttachToContentBeforeThem) {
  struct Row {
    std::string_view text;
    std::string_view shape;
    std::string_view warnings;
  };
  // A label skips back over spaces to the nearest piece it can mark and leaves no piece itself. In
  // `Hi <a> <b>` both labels reach `Hi`, the later one replaces the earlier with a warning, and
  // the two spaces remain. In `<a> Hi` nothing comes before the label, so it is dropped with a
  // warning.
  for (const Row& row : {
           Row{"*Hi* <a>", "strong<a> space", ""},
           Row{"Hi <a> <b>", "text<b> space space",
               "content labelled multiple times @ `Hi` | only the last label is used, the rest "
               "are ignored"},
           Row{"<a> Hi", "space text", "label `<a>` is not attached to anything @ `<a>`"},
           Row{"*Hi* #label(\"a\")", "strong<a> space", ""},
           // A rule ends the pieces a label can reach.
           Row{"*Hi* #set text(red)\n<a>", "strong space styled",
               "label `<a>` is not attached to anything @ `<a>`"},
       }) {
    // Warnings pile up in the harness, so each row needs a new one; an empty expected string means
    // that no warning was given.
    Harness harness;
    EXPECT_EQ(shape(markup(harness, row.text)), row.shape) << row.text;
    EXPECT_EQ(harness.warnings(), row.warnings) << row.text;
  }
}

TEST(Labels, LabelledContentKeepsItsLabelField) {
  // The block evaluates to a sequence of the strong element and a space, so the label is read from
  // the first child, not from the whole.
  Harness harness;
  EXPECT_EQ(harness.outcome(harness.run("[*Hi* <a>].children.first().label", EvalMode::Code)),
            "<a>");
}

TEST(Links, UrlLimitsAndPrefixes) {
  const std::string longest = "https://" + std::string(8000 - 8, 'a');
  {
    Harness harness;
    EXPECT_EQ(shape(markup(harness, longest)), "link");
  }
  {
    Harness harness;
    DiagResult<Value> result = harness.run(longest + "a", EvalMode::Markup);
    // Fatal, because reading the error of a successful result would not be valid.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error()[0].message.str(), "URL is too long");
  }
  {
    Harness harness;
    const model::LinkElem& link = fields<model::LinkElem>(markup(harness, "https://x.org"));
    EXPECT_EQ(fields<text::TextElem>(link.body).text.view(), "https://x.org");
  }
}

TEST(Links, MarkupAndCallShareTheUrlBody) {
  struct Row {
    std::string_view source;
    EvalMode mode;
    std::string_view outcome;
  };
  // For calls, `mailto:` and `tel:` are cut from the front of the default body while `dest` keeps
  // the full string. The second row shows that the same letters further inside a URL stay. A body
  // that is passed in is used as it is, and a label as destination has no default body, so leaving
  // the body out is an error.
  for (const Row& row : {
           // Markup links start with a web scheme; only calls reach the contact ones.
           Row{"https://x.org/a", EvalMode::Markup, "[https://x.org/a]"},
           Row{"https://x.org/mailto:a", EvalMode::Markup, "[https://x.org/mailto:a]"},
           Row{"link(\"mailto:a@b.org\").body", EvalMode::Code, "[a@b.org]"},
           Row{"link(\"tel:+1\").body", EvalMode::Code, "[+1]"},
           Row{"link(\"tel:+1\", [call]).body", EvalMode::Code, "[call]"},
           Row{"link(\"mailto:a@b.org\").dest", EvalMode::Code, "\"mailto:a@b.org\""},
           Row{"link(<a>, [x]).dest", EvalMode::Code, "<a>"},
           Row{"link(<a>)", EvalMode::Code, "error: missing argument: body @ `link(<a>)`"},
           Row{"link(\"\")", EvalMode::Code, "error: URL must not be empty @ `\"\"`"},
       }) {
    Harness harness;
    DiagResult<Value> result = harness.run(row.source, row.mode);
    // Markup gives the link itself, so its body and destination are read from the record; the call
    // rows select a field in their source instead. A markup row that fails falls through to the
    // comparison below, which then prints the error.
    if (row.mode == EvalMode::Markup && result.has_value()) {
      const model::LinkElem& link = fields<model::LinkElem>(result->as_content());
      EXPECT_EQ(harness.outcome(Value::from_content(link.body)), row.outcome) << row.source;
      EXPECT_EQ(harness.outcome(link.dest.into_value()), "\"" + std::string(row.source) + "\"");
      continue;
    }
    EXPECT_EQ(harness.outcome(result), row.outcome) << row.source;
  }
}

// The document model's values as arguments and as fields read back.
TEST(ModelValues, ArgumentsAndFields) {
  struct Row {
    std::string_view source;
    std::string_view outcome;
  };
  // Dictionaries read back hold only the keys that were given: an indent of 1em becomes `(amount:
  // 1em)`, with no `all`. In the last row `min: 1pt` has no ratio part, so its ratio is zero and
  // is rejected, while the plain lengths given for tracking are accepted. For `center + top` the
  // message names only the horizontal half, though the location covers the whole argument.
  for (const Row& row : {
           Row{"quote(attribution: <src>)[x].attribution", "<src>"},
           Row{"quote(attribution: [A. B.])[x].attribution", "[A. B.]"},
           Row{"quote(attribution: 1)[x]",
               "error: expected content, label, or none, found integer @ `1`"},
           // A figure's caption given as content is a caption from the start.
           Row{"figure(rect(), caption: [C]).caption.func() == figure.caption", "true"},
           Row{"figure(rect(), caption: [C]).caption.body", "[C]"},
           Row{"figure(rect(), caption: figure.caption(position: top)[C]).caption.position", "top"},
           // An equation's number stands at either side, never in the middle.
           Row{"math.equation(number-align: left + top)[x].number-align", "left + top"},
           Row{"math.equation(number-align: center)[x]",
               "error: expected `start`, `left`, `right`, or `end`, found center @ `center`"},
           Row{"math.equation(number-align: \"center\")[x]",
               "error: expected alignment, found string @ `\"center\"`"},
           Row{"{ set math.equation(number-align: start); 1 }", "styled(child: [1], ..)"},
           Row{"{ set math.equation(number-align: center + top) }",
               "error: expected `start`, `left`, `right`, or `end`, found center @ `center + top`"},
           Row{"par(first-line-indent: 1em)[x].first-line-indent", "(amount: 1em)"},
           Row{"par(first-line-indent: (all: true))[x].first-line-indent", "(all: true)"},
           Row{"par(justification-limits: (tracking: (min: -1pt, max: 1pt)))[x]"
               ".justification-limits",
               "(tracking: (min: -1pt, max: 1pt))"},
           Row{"par(justification-limits: (spacing: (min: 1pt, max: 100%)))[x]",
               "error: `min` value of `spacing` is invalid (ratio must be positive) @ "
               "`(spacing: (min: 1pt, max: 100%))`"},
       }) {
    // Some rows run set rules, so each row starts from a new harness.
    Harness harness;
    EXPECT_EQ(harness.outcome(harness.run(row.source, EvalMode::Code)), row.outcome) << row.source;
  }
}

TEST(Markup, StatementsSwallowTheFollowingSpace) {
  Harness harness;
  // The let binding's none displays as the empty content.
  EXPECT_EQ(shape(markup(harness, "#let x = 1\nHi")), "sequence text");
}

TEST(Markup, TopLevelReturnKeepsNothingAfterIt) {
  Harness harness;
  // The text before the return does not turn into a result either: the whole run ends in the
  // error, located at the keyword.
  DiagResult<Value> result = harness.run("a #{return} b", EvalMode::Markup);
  EXPECT_EQ(harness.outcome(result), "error: cannot return outside of function @ `return`");
}

}  // namespace markup_test
}  // namespace selvo::eval::testing
