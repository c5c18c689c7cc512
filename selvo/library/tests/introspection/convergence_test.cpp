/*
 * Drives the convergence loop and its analysis with small handmade documents and checks the number
 * of passes and the warnings they leave. In the loop tests a document queries what the previous
 * pass placed and places its own elements for the next one, so the introspector is the only state
 * passed along. The analysis tests skip the loop: they build six introspectors, five for the runs
 * and a final one, and replay chosen records against them. The last tests check the records
 * themselves and the location a measurement takes.
 */
#include "selvo/library/introspection/convergence.hpp"

#include <gtest/gtest.h>

#include "introspection/introspection_fixture.hpp"
#include "selvo/library/elements/introspection/metadata_elem.hpp"

namespace selvo::library {
namespace convergence_test {

using testing::metadata;
using testing::TagPlacer;
using testing::test_span;

const Selector kMetadata = Selector::elem(introspection::MetadataElem::elem());

// A document that places one metadata element more than the previous pass
// found, up to `cap`: it settles once the cap is reached and seen.
struct GrowingDocument {
  std::uint64_t cap;
  // When false, the document introspects nothing, so no answer can change and one pass is enough
  // whatever the cap.
  bool asks = true;

  // Const because the same document is called once per pass and must keep nothing between calls;
  // what it knows of the last pass comes from the engine.
  convergence::PassResult<std::uint64_t> operator()(Engine& engine) const {
    std::uint64_t seen = 0;
    if (asks) seen = introspect(engine, QueryIntrospection{kMetadata, test_span(40)}).size();
    // With cap 2, pass 1 sees 0 and places 1, pass 2 sees 1 and places 2, and pass 3 sees 2 and
    // places 2 again, so it settles after three passes.
    std::uint64_t placed = std::min(seen + 1, cap);
    TagPlacer placer;
    for (std::uint64_t i = 0; i < placed; ++i) placer.place(metadata(Value::from_int(0)));
    // The count serves as the finished document, and the built introspector is what the next pass
    // will query.
    return {placed, placer.build()};
  }
};

struct RunCase {
  GrowingDocument document;
  std::size_t passes;
  std::vector<std::string> warnings;
};

std::vector<std::string> messages(const Sink& sink) {
  std::vector<std::string> out;
  for (const SourceDiagnostic& warning : sink.warnings()) out.push_back(warning.message.str());
  return out;
}

TEST(Convergence, StopsOnceAnswersSettle) {
  const std::string unsettled = "document did not converge within five attempts";
  // Settling means that the last pass saw as many elements as it placed. Cap 4 just makes it: pass
  // 5 sees 4 and places 4. Cap 5 does not: pass 5 sees 4 and places 5, so the answer would differ
  // once more although the cap is reached.
  const RunCase cases[] = {
      // Asking nothing settles at once.
      {{3, false}, 1, {}},
      // Pass 1 sees nothing and places 1; pass 2 sees it: settled.
      {{1}, 2, {}},
      {{0}, 1, {}},
      {{2}, 3, {}},
      {{4}, 5, {}},
      // Still growing after five passes.
      {{5}, 5, {unsettled, "number of metadata elements did not stabilize"}},
      {{9}, 5, {unsettled, "number of metadata elements did not stabilize"}},
  };
  for (const RunCase& c : cases) {
    testing::FakeWorld world{FileId::from_raw(1).value()};
    RoutineTable routines{};
    auto compiled = convergence::compile(&routines, Tracked<World>(world), c.document);
    EXPECT_EQ(compiled.passes, c.passes) << "cap " << c.document.cap;
    // Each pass adds at most one element, so the result is the smaller of cap and passes: cap 2
    // gives 2 after three passes, cap 9 gives 5 after five. The document that asks nothing has cap
    // 3 but places 1 in its single pass.
    EXPECT_EQ(compiled.document, std::min<std::uint64_t>(c.document.cap, 5) == 0
                                     ? 0
                                     : std::min<std::uint64_t>(c.document.cap, compiled.passes));
    EXPECT_EQ(messages(compiled.sink), c.warnings) << "cap " << c.document.cap;
  }
}

TEST(Convergence, WarningListsEveryPass) {
  testing::FakeWorld world{FileId::from_raw(1).value()};
  RoutineTable routines{};
  auto compiled = convergence::compile(&routines, Tracked<World>(world), GrowingDocument{9});
  const DiagList& warnings = compiled.sink.warnings();
  ASSERT_EQ(warnings.size(), 2U);
  const SourceDiagnostic& summary = warnings[0];
  // The summary speaks for the whole document and has no place in the source; the warning after it
  // carries the span of the query.
  EXPECT_TRUE(summary.location.is_detached());
  ASSERT_EQ(summary.hints.size(), 2U);
  EXPECT_EQ(summary.hints[0].text.str(), "see 1 additional warning for more details");
  EXPECT_EQ(summary.hints[1].text.str(), "see " + std::string(kConvergenceHelp) + " for help");
  const SourceDiagnostic& own = warnings[1];
  EXPECT_EQ(own.location.span, test_span(40));
  ASSERT_EQ(own.hints.size(), 1U);
  // Run n lists what that run saw, not what it placed, so run 1 shows 0. The final number comes
  // from the introspector that run 5 built, which is why five passes give six numbers.
  EXPECT_EQ(own.hints[0].text.str(),
            "the following numbers of elements were observed:\n- run 1: 0\n- run 2: 1\n"
            "- run 3: 2\n- run 4: 3\n- run 5: 4\n- final: 5");
}

// Replays recorded records against a handmade history.
struct Analysis {
  // Needs at least six entries before run() is called, since run() reads indices 0 to 5 unchecked.
  // Entries 0 to 4 are what runs 1 to 5 saw and entry 5 is the final state.
  std::vector<std::shared_ptr<const TagIntrospector>> passes;
  SharedVec<std::shared_ptr<const Introspection>> records;

  std::vector<SourceDiagnostic> run() const {
    testing::FakeWorld world{FileId::from_raw(1).value()};
    RoutineTable routines{};
    IntrospectorHistory history{};
    // The history borrows plain pointers; `passes` owns the introspectors and keeps them alive
    // during the analysis.
    for (std::size_t i = 0; i < 6; ++i) history[i] = passes[i].get();
    return convergence::analyze(&routines, Tracked<World>(world), history, records);
  }
};

// The values run from 0 to count - 1, so two introspectors with equal counts hold equal elements,
// and a query over them changes only when the count does.
std::shared_ptr<const TagIntrospector> with_metadata(std::size_t count) {
  TagPlacer placer;
  for (std::size_t i = 0; i < count; ++i) placer.place(metadata(Value::from_int(static_cast<std::int64_t>(i))));
  return placer.build();
}

// Wraps a concrete kind behind the common Introspection type, so that records of different kinds
// fit into one list.
template <class K>
std::shared_ptr<const Introspection> record(K kind) {
  return std::make_shared<const IntrospectionOf<K>>(std::move(kind));
}

TEST(Convergence, AnalysisComparesOnlyTheLastTwoPasses) {
  // `at` only moves the span. Different numbers give records that are reported separately, equal
  // numbers give records that collapse.
  auto q = [](std::uint64_t at) { return record(QueryIntrospection{kMetadata, test_span(at + 10)}); };
  struct Case {
    std::vector<std::size_t> counts;  // metadata elements per introspector
    std::vector<std::shared_ptr<const Introspection>> records;
    std::vector<std::string> first_hints;  // of the summary, empty for no warning
    std::size_t warnings;
  };
  // The last two counts decide: 3 and 3 agree, 3 and 4 do not. The expected total is the summary
  // plus one warning per distinct record, so q(1), q(2), q(3) give 4 and q(1) twice gives 2.
  const Case cases[] = {
      // Changed early, agrees between run 5 and final: not reported.
      {{0, 1, 2, 3, 3, 3}, {q(1)}, {}, 0},
      {{0, 1, 2, 3, 3, 4}, {q(1)}, {"see 1 additional warning for more details"}, 2},
      {{0, 1, 2, 3, 3, 4}, {q(1), q(2), q(3)}, {"see 3 additional warnings for more details"}, 4},
      // Equal span and message collapse into one.
      {{0, 1, 2, 3, 3, 4}, {q(1), q(1)}, {"see 1 additional warning for more details"}, 2},
  };
  for (const Case& c : cases) {
    Analysis analysis;
    for (std::size_t count : c.counts) analysis.passes.push_back(with_metadata(count));
    analysis.records = SharedVec<std::shared_ptr<const Introspection>>(c.records);
    std::vector<SourceDiagnostic> warnings = analysis.run();
    ASSERT_EQ(warnings.size(), c.warnings);
    // Without warnings there is no summary, and reading its hints below would go out of bounds.
    if (c.warnings == 0) continue;
    EXPECT_EQ(warnings[0].hints[0].text.str(), c.first_hints[0]);
  }
}

TEST(Convergence, QueryTextsFollowWhatChanged) {
  Analysis same_length;
  // Same number of elements, other elements: no values hint.
  for (std::size_t i = 0; i < 5; ++i) same_length.passes.push_back(with_metadata(2));
  TagPlacer other;
  other.place(metadata(Value::from_str(Str("x"))));
  other.place(metadata(Value::from_str(Str("y"))));
  same_length.passes.push_back(other.build());
  // The spans are 21 and then 2, yet the warnings are expected in this order, so they follow the
  // records and not their place in the source.
  same_length.records.push_back(record(QueryIntrospection{kMetadata, test_span(21)}));
  same_length.records.push_back(record(QueryFirstIntrospection{kMetadata, test_span(2)}));
  std::vector<SourceDiagnostic> warnings = same_length.run();
  ASSERT_EQ(warnings.size(), 3U);
  // Both states hold two elements, so a text about their number would mislead; the wording turns
  // to the query itself.
  EXPECT_EQ(warnings[1].message.str(), "query for metadata elements did not stabilize");
  EXPECT_TRUE(warnings[1].hints.empty());
  EXPECT_EQ(warnings[2].message.str(), "query for the first metadata element did not stabilize");
  EXPECT_TRUE(warnings[2].hints.empty());
}

TEST(Convergence, LocationWarningsNameTheElement) {
  // The element moves between run 5 and final.
  Content element = metadata(Value::from_int(1)).spanned(test_span(77));
  auto placed_on = [&](std::uint64_t page) {
    TagPlacer placer;
    Content located = placer.place(element, page);
    return std::make_pair(placer.build(), *located.location());
  };
  auto [early, location] = placed_on(1);
  auto [late, same] = placed_on(2);
  // The records hold one location and are replayed against both introspectors, so the element must
  // keep its location when only its page changes.
  ASSERT_EQ(location, same);
  Analysis analysis;
  // The same introspector stands for all five runs, so the change lies wholly between run 5 and
  // final, the pair that is compared.
  for (int i = 0; i < 5; ++i) analysis.passes.push_back(early);
  analysis.passes.push_back(late);
  analysis.records.push_back(record(PageIntrospection{location, test_span(5)}));
  analysis.records.push_back(record(PositionIntrospection{location, test_span(6)}));
  std::vector<SourceDiagnostic> warnings = analysis.run();
  ASSERT_EQ(warnings.size(), 3U);
  EXPECT_EQ(warnings[1].message.str(), "page number of the metadata did not stabilize");
  ASSERT_EQ(warnings[1].hints.size(), 2U);
  EXPECT_EQ(warnings[1].hints[0].text.str(), "metadata was created here");
  EXPECT_EQ(warnings[1].hints[0].location.span, test_span(77));
  EXPECT_EQ(warnings[1].hints[1].text.str(),
            "the following page numbers were observed:\n- run 1: page 1\n- run 2: page 1\n"
            "- run 3: page 1\n- run 4: page 1\n- run 5: page 1\n- final: page 2");
  EXPECT_EQ(warnings[2].message.str(), "metadata position did not stabilize");
  EXPECT_NE(warnings[2].hints[1].text.str().find("- final: page 2 at (0pt, 0pt)"), std::string::npos);
}

TEST(Convergence, UnknownLocationsAndMeasurement) {
  Analysis analysis;
  // The first five states are empty, so the location recorded below is unknown in them and appears
  // only in the final one.
  for (int i = 0; i < 5; ++i) analysis.passes.push_back(with_metadata(0));
  TagPlacer placer;
  Content measured = placer.place(metadata(Value::from_int(1)));
  analysis.passes.push_back(placer.build());
  // Taken from a freshly built element with the same value: the key stands for the content, not
  // for one particular object.
  utils::Hash128 key = metadata(Value::from_int(1)).field_hash();
  analysis.records.push_back(record(MeasureIntrospection{key, *measured.location(), test_span(8), Span::detached()}));
  // Differs from the record above in its last span, which is set here and detached there. A set
  // span adds the second hint, about the closest match; a detached one leaves a single hint.
  analysis.records.push_back(record(MeasureIntrospection{key, *measured.location(), test_span(9), test_span(10)}));
  std::vector<SourceDiagnostic> warnings = analysis.run();
  ASSERT_EQ(warnings.size(), 3U);
  EXPECT_EQ(warnings[1].message.str(), "a measured element did not stabilize");
  EXPECT_EQ(warnings[1].hints.size(), 1U);
  EXPECT_EQ(warnings[2].hints.size(), 2U);
  EXPECT_EQ(warnings[2].hints[1].text.str(), "the closest match for this element did not stabilize");
}

// The records are dereferenced so that their values are compared and not their addresses. `c` has
// the same selector and span as `a` and differs by kind alone, which must be enough to change both
// equality and hash.
TEST(Introspection, RecordsCompareAndHashByKindAndFields) {
  auto a = record(QueryIntrospection{kMetadata, test_span(21)});
  auto b = record(QueryIntrospection{kMetadata, test_span(21)});
  auto c = record(QueryFirstIntrospection{kMetadata, test_span(21)});
  EXPECT_EQ(*a, *b);
  EXPECT_NE(*a, *c);
  EXPECT_EQ(utils::hash128(*a), utils::hash128(*b));
  EXPECT_NE(utils::hash128(*a), utils::hash128(*c));
  // 19 is the length of the expected prefix; the text after the parenthesis is left open. The 26
  // below works the same way.
  EXPECT_EQ(a->debug().substr(0, 19), "QueryIntrospection(");
  auto m = record(MeasureIntrospection{1, Location(2), Span::detached(), Span::detached()});
  EXPECT_EQ(m->debug().substr(0, 26), "MeasureIntrospection(key: ");
}

TEST(Introspection, MeasurementBorrowsTheClosestLocation) {
  TagPlacer placer;
  Content real = placer.place(metadata(Value::from_int(4)));
  auto introspector = placer.build();
  utils::Hash128 key = metadata(Value::from_int(4)).field_hash();
  struct Case {
    const Introspector* introspector;
    Location expected;
  };
  // The anchor is the location of an element equal to the measured one. It is expected from the
  // introspector that holds this element and also from the empty one, where only the parent can
  // supply it.
  Location anchor = *real.location();
  const Case cases[] = {{&EmptyIntrospector::get(), anchor}, {introspector.get(), anchor}};
  for (const Case& c : cases) {
    // Built anew for each case, so the sink starts empty and the count of 1 below belongs to this
    // one next_location call.
    testing::IntrospectionEngine t(*c.introspector);
    LocatorParent parent(anchor, test_span(3));
    SplitLocator split = Locator::with_parent(parent).split();
    EXPECT_EQ(split.next_location(t.engine, key, test_span(4)), c.expected);
    // One measurement is recorded either way.
    EXPECT_EQ(t.sink.introspections().size(), 1U);
  }
}

}  // namespace convergence_test
}  // namespace selvo::library
