/*
 * Checks how documents ask about placed elements: query, here and locate, the page and position
 * lookups, and the dictionary form of a position. Elements are put on pages by a placer, which
 * builds the introspector that an engine then answers from; an empty introspector stands for a
 * document with nothing placed. The sink of that engine is the second thing under test, since it
 * collects the questions asked and the warnings raised. Results are mostly flattened to a string
 * with the error's span number, so that one comparison covers message, place and hints.
 */
#include "selvo/library/introspection/query.hpp"

#include <gtest/gtest.h>

#include "introspection/introspection_fixture.hpp"
#include "selvo/library/elements/introspection/metadata_elem.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/introspection/location_value.hpp"

namespace selvo::library {
namespace query_test {

using testing::IntrospectionEngine;
using testing::metadata;
using testing::TagPlacer;
using testing::test_span;

const Selector kMetadata = Selector::elem(introspection::MetadataElem::elem());

// Reads only the first diagnostic of a failure; further ones would go unnoticed.
std::string describe(const DiagResult<Value>& result) {
  if (result.has_value()) return repr(*result);
  const SourceDiagnostic& error = result.error()[0];
  std::string out = error.message.str() + " @ " + std::to_string(error.location.span.number());
  for (const Hint& hint : error.hints) out += " | " + hint.text.str();
  return out;
}

// Holds the span number 7, so the calls compared with it must pass test_span(7).
const std::string kNoContext =
    "can only be used when context is known @ 7 | try wrapping this in a `context` expression | "
    "the `context` expression should wrap everything that depends on this function";

TEST(Query, NeedsAContext) {
  // Nothing is placed, so an answer could not come from the document; the missing context has to
  // be reported first.
  IntrospectionEngine t(EmptyIntrospector::get());
  Context none;
  struct Case {
    std::string name;
    DiagResult<Value> result;
    std::string expected;
  };
  Case cases[] = {
      {"query", query(t.engine, none, kMetadata, test_span(7)), kNoContext},
      {"here", here(none, test_span(7)), kNoContext},
      {"locate", locate(t.engine, none, kMetadata, test_span(7)), kNoContext},
      // A location is its own answer, context or not.
      {"locate location", locate(t.engine, none, Selector::location(Location(3)), test_span(7)),
       "location(..)"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(c.result), c.expected) << c.name;
  // Nothing was asked.
  EXPECT_TRUE(t.sink.introspections().empty());
}

TEST(Query, AnswersInAContext) {
  // The second argument of place is the page, which location_page reads back below for b.
  TagPlacer placer;
  Content a = placer.place(metadata(Value::from_int(1)), 1);
  Content b = placer.place(metadata(Value::from_int(2)), 2);
  auto introspector = placer.build();
  IntrospectionEngine t(*introspector);
  // The context stands at a, yet the query returns both elements: the location permits asking but
  // does not narrow the answer.
  Context context{*a.location(), nullptr};

  EXPECT_EQ(describe(query(t.engine, context, kMetadata, test_span(7))),
            "(metadata(value: 1), metadata(value: 2))");
  EXPECT_EQ(describe(query(t.engine, context, Selector::label(Label::construct("nothing").value()),
                           test_span(7))),
            "()");
  // Two matches are an error for locate, while the same selector is fine for query.
  EXPECT_EQ(describe(locate(t.engine, context, kMetadata, test_span(8))),
            "selector matches multiple elements @ 8");
  EXPECT_EQ(location_from_value(locate(t.engine, context, Selector::location(*b.location()), test_span(8)).value()),
            b.location());
  EXPECT_EQ(location_from_value(here(context, test_span(7)).value()), a.location());
  // query, locate (one unique query) and nothing for here or a location.
  EXPECT_EQ(t.sink.introspections().size(), 3U);
  EXPECT_EQ(describe(DiagResult<Value>(location_page(t.engine, *b.location(), test_span(9)))), "2");
  // No element has this location, so the page falls back to 1.
  EXPECT_EQ(describe(DiagResult<Value>(location_page(t.engine, Location(77), test_span(9)))), "1");
}

// The warning needs both an empty result and a text selector somewhere in the query, even nested
// in an or. The query itself still succeeds.
TEST(Query, TextAndCapabilitySelectorsWarnWhenTheyFindNothing) {
  TagPlacer placer;
  Content a = placer.place(metadata(Value::from_int(1)), 1);
  auto introspector = placer.build();
  Context context{*a.location(), nullptr};
  const Selector text = Selector::text("needle").value();
  struct Case {
    std::string name;
    Selector selector;
    bool warns;
  };
  const Case cases[] = {
      {"text", text, true},
      {"text among others that find nothing", Selector::or_({Selector::label(Label::construct("x").value()), text}), true},
      {"an element selector that finds nothing", Selector::label(Label::construct("x").value()), false},
      {"text beside a selector that finds something", Selector::or_({kMetadata, text}), false},
  };
  for (const Case& c : cases) {
    // Warnings pile up in a sink, so each case needs its own engine for the count of one or none
    // to hold.
    IntrospectionEngine fresh(*introspector);
    EXPECT_TRUE(query(fresh.engine, context, c.selector, test_span(7)).has_value()) << c.name;
    const DiagList& warnings = fresh.sink.warnings();
    // Must stop the test on a mismatch, because warnings[0] is read next.
    ASSERT_EQ(warnings.size(), c.warns ? 1U : 0U) << c.name;
    if (c.warns) {
      EXPECT_EQ(warnings[0].message.str(),
                "this query finds nothing: text, regular expression and `can` selectors are not "
                "recorded in the document");
      EXPECT_EQ(warnings[0].location.span.number(), 7U);
    }
  }
}

// Reading back is strict: an unknown key is refused, and pages count from 1.
TEST(Query, PositionsReadBackAsDictionaries) {
  PagedPosition position{2, Point{Abs::pt(72), Abs::pt(100)}};
  Value value = position_value(position);
  EXPECT_EQ(repr(value), "(page: 2, x: 72pt, y: 100pt)");
  EXPECT_EQ(position_from_value(value).value(), position);
  Dict extra = value.as_dict();
  extra.insert(Str("z"), Value::from_int(1));
  EXPECT_FALSE(position_from_value(Value::from_dict(extra)).has_value());
  Dict zero = value.as_dict();
  // Replaces the page of 2, leaving the other keys valid, so the error is about the zero alone.
  zero.insert(Str("page"), Value::from_int(0));
  EXPECT_EQ(position_from_value(Value::from_dict(zero)).error().message, "number must be positive");
  IntrospectionEngine t(EmptyIntrospector::get());
  // An unplaced location gives the origin of page 1 rather than an error.
  EXPECT_EQ(repr(location_position(t.engine, Location(1), test_span(21))), "(page: 1, x: 0pt, y: 0pt)");
}

}  // namespace query_test
}  // namespace selvo::library
