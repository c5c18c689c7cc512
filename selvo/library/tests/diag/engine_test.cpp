/*
 * Exercises the state that travels with a computation: a sink collecting delayed errors, warnings
 * and observed values, a chain of route segments bounding nesting depth, and a span that answers
 * for one file. Later tests attach constraints to tracked views to see which questions were asked
 * of them. The last test joins these parts in a memoised step, where a cache hit must replay the
 * recorded sink changes and is valid only while the route gives the same answers.
 */
#include "selvo/library/engine.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace selvo::library {
namespace engine_test {

FileId file(std::uint16_t raw) { return *FileId::from_raw(raw); }
// A one-byte span in file 1, so different starts give different locations and equal starts give
// equal ones.
Span at(std::size_t start) { return Span::from_range(file(1), {start, start + 1}); }

std::vector<std::string> messages(const DiagList& list) {
  std::vector<std::string> out;
  for (const SourceDiagnostic& diagnostic : list) out.push_back(diagnostic.message.str());
  return out;
}

// A default value is enough, because the tests only count observed values and do not look inside
// them.
ObservedValue observed() { return {}; }

TEST(Sink, WarningsAreDeduplicatedByLocationAndMessage) {
  struct Case {
    const char* name;
    SourceDiagnostic second;
    bool kept;
  };
  // Each case is added after a warning "w" at at(1). Location and message alone decide what is a
  // duplicate: differing hints or even a differing level do not save the second one. The range
  // word is part of the location, so the last case is kept although its span is the same.
  const Case cases[] = {
      {"same location and message, other hints",
       SourceDiagnostic::warning(at(1), "w").with_hint("other"), false},
      {"same location and message, as an error", SourceDiagnostic::error(at(1), "w"), false},
      {"other message", SourceDiagnostic::warning(at(1), "v"), true},
      {"other location", SourceDiagnostic::warning(at(2), "w"), true},
      {"same span, other range word",
       SourceDiagnostic::error_at({at(1), syntax::pack_range(0, 1)}, "w"), true},
  };
  for (const Case& c : cases) {
    Sink sink;
    sink.warn(SourceDiagnostic::warning(at(1), "w").with_hint("first"));
    sink.warn(c.second);
    EXPECT_EQ(sink.warnings().size(), c.kept ? 2u : 1u) << c.name;
    // The earlier warning wins and the duplicate's hints are not merged into it.
    EXPECT_EQ(sink.warnings()[0].hints[0].text, "first") << c.name;

    // Merging applies the same rule across sinks.
    Sink merged;
    merged.warn(SourceDiagnostic::warning(at(1), "w"));
    Sink part;
    part.warn(c.second);
    merged.extend(std::move(part));
    EXPECT_EQ(merged.warnings().size(), c.kept ? 2u : 1u) << c.name;
  }
}

TEST(Sink, ObservedValuesStopAtTen) {
  struct Case {
    std::size_t held;
    std::size_t merged;
    std::size_t expected;
  };
  // The cap of ten holds for the merged total, not for each sink: with 8 held and 5 arriving, two
  // are taken and three dropped.
  const Case cases[] = {{9, 1, 10}, {10, 1, 10}, {8, 5, 10}, {0, 5, 5}, {3, 0, 3}};
  for (const Case& c : cases) {
    Sink sink;
    for (std::size_t i = 0; i < c.held; ++i) sink.value(observed());
    Sink other;
    for (std::size_t i = 0; i < c.merged; ++i) other.value(observed());
    sink.extend(std::move(other));
    EXPECT_EQ(sink.values().size(), c.expected);
  }
  // The cap also applies to values added one by one, so the eleventh is dropped.
  Sink sink;
  for (int i = 0; i < 11; ++i) sink.value(observed());
  EXPECT_EQ(sink.values().size(), 10u);
}

TEST(Sink, ExtendKeepsOrderAndTakesWarningsOut) {
  Sink sink;
  sink.push_delayed(SourceDiagnostic::error(at(1), "d1"));
  sink.warn(SourceDiagnostic::warning(at(1), "w1"));
  Sink other;
  other.push_delayed(SourceDiagnostic::error(at(2), "d2"));
  other.extend_delayed(DiagList{SourceDiagnostic::error(at(3), "d3")});
  other.warn(SourceDiagnostic::warning(at(2), "w2"));
  // Repeats a warning that the receiving sink already holds, so the merge must drop it and leave
  // w1, w2. Delayed errors are appended in order, d1 before d2 and d3.
  other.warn(SourceDiagnostic::warning(at(1), "w1"));
  sink.extend(std::move(other));
  EXPECT_EQ(messages(sink.delayed()), (std::vector<std::string>{"d1", "d2", "d3"}));
  EXPECT_EQ(messages(sink.warnings()), (std::vector<std::string>{"w1", "w2"}));
  DiagList delayed = sink.take_delayed();
  EXPECT_EQ(delayed.size(), 3u);
  EXPECT_TRUE(sink.delayed().empty());
  // Called on the moved sink, so it comes last, after the delayed errors have been taken out.
  DiagList warnings = std::move(sink).warnings();
  EXPECT_EQ(messages(warnings), (std::vector<std::string>{"w1", "w2"}));
}

TEST(WarningSinks, SpanSinkWarnsOnceAndDiscardDropsAll) {
  Sink sink;
  // Binds a sink to one span, so that emit can turn a hinted string without a location into a
  // warning there. The second emit repeats both span and message and is dropped by the sink; the
  // same message at at(5) is kept, which makes two.
  SpanWarningSink here(TrackedMut<Sink>(sink), at(4));
  here.emit(HintedString{"deprecated", {"use the new one"}});
  here.emit(HintedString{"deprecated", {"use the new one"}});
  SpanWarningSink(TrackedMut<Sink>(sink), at(5)).emit(HintedString{"deprecated", {}});
  ASSERT_EQ(sink.warnings().size(), 2u);
  const SourceDiagnostic& first = sink.warnings()[0];
  EXPECT_EQ(first.level, DiagnosticLevel::Warning);
  EXPECT_EQ(first.location, DiagnosticSpan::at(at(4)));
  ASSERT_EQ(first.hints.size(), 1u);
  EXPECT_EQ(first.hints[0].text, "use the new one");
  EXPECT_TRUE(first.hints[0].location.is_detached());

  DiscardWarnings discard;
  discard.emit(HintedString{"lost", {}});
  EXPECT_EQ(sink.warnings().size(), 2u);
}

// A chain of `depth` nested segments over a root; the outermost segment may
// carry a file.
struct Chain {
  // Has no outer link and adds nothing to the depth. The segments hold views of it and of each
  // other, so a Chain has to stay where it was built.
  Route root;
  std::vector<Route> segments;

  // The first segment extends the root and each later one extends its predecessor, so the chain's
  // length equals depth. A file, if given, goes on the first segment only, the one farthest from
  // top().
  explicit Chain(std::size_t depth, std::optional<FileId> first_file = std::nullopt) {
    segments.reserve(depth);  // views point into the vector: it must not move
    for (std::size_t i = 0; i < depth; ++i) {
      Tracked<Route> outer = i == 0 ? Tracked<Route>(root) : Tracked<Route>(segments.back());
      segments.push_back(i == 0 && first_file ? Route::extend(outer).with_id(*first_file)
                                              : Route::extend(outer));
    }
  }
  // The innermost segment, or the root itself for a depth of 0.
  Tracked<Route> top() const {
    return segments.empty() ? Tracked<Route>(root) : Tracked<Route>(segments.back());
  }
};

TEST(Route, DepthLimits) {
  struct Case {
    std::size_t length;
    bool show;
    bool layout;
    bool call;
  };
  // The limits are inclusive: 64 for show rules, 72 for layout and 80 for calls. Each is tested at
  // its last passing length and one beyond, so 65 fails show only, 73 also fails layout, and 81
  // fails all three.
  const Case cases[] = {
      {0, true, true, true},    {64, true, true, true},  {65, false, true, true},
      {72, false, true, true},  {73, false, false, true}, {80, false, false, true},
      {81, false, false, false},
  };
  for (const Case& c : cases) {
    Chain chain(c.length);
    auto show = chain.top().check_show_depth();
    auto layout = chain.top().check_layout_depth();
    auto call = chain.top().check_call_depth();
    EXPECT_EQ(show.has_value(), c.show) << c.length;
    EXPECT_EQ(layout.has_value(), c.layout) << c.length;
    EXPECT_EQ(call.has_value(), c.call) << c.length;
    if (!show) {
      EXPECT_EQ(show.error().message, "maximum show rule depth exceeded");
      EXPECT_EQ(show.error().hints,
                (std::vector<std::string>{"maybe a show rule matches its own output",
                                          "maybe there are too deeply nested elements"}));
    }
    if (!layout) {
      EXPECT_EQ(layout.error().message, "maximum layout depth exceeded");
      EXPECT_EQ(layout.error().hints,
                std::vector<std::string>{"try to reduce the amount of nesting in your layout"});
    }
    if (!call) {
      EXPECT_EQ(call.error(), "maximum function call depth exceeded");
    }
  }
}

TEST(Route, ContainsSeesEveryOuterSegment) {
  // The file sits on the outermost of five segments, so finding it from the top means walking the
  // whole chain. The search goes outwards only: the root does not see the file of a segment nested
  // in it.
  Chain chain(5, file(7));
  EXPECT_TRUE(chain.top().contains(file(7)));
  EXPECT_FALSE(chain.top().contains(file(8)));
  EXPECT_FALSE(Tracked<Route>(chain.root).contains(file(7)));
}

TEST(Route, EmptySegmentsAreSkippedWhenHandedOn) {
  Route root;
  Route with_file = Route::extend(Tracked<Route>(root)).with_id(file(3));
  // A segment with a file must be handed on as itself, since skipping it would lose the file from
  // the chain.
  EXPECT_EQ(&with_file.track().untracked(), &with_file);

  // An empty segment: no file, length 0 (the root has no outer link).
  EXPECT_EQ(&root.track().untracked(), &root);
  Route segment = Route::extend(Tracked<Route>(with_file));
  // It has no file but still adds one to the depth, so it is not empty and is kept.
  EXPECT_EQ(&segment.track().untracked(), &segment);
}

TEST(Route, CachedBoundAsksTheOuterChainOnlyWhenNeeded) {
  Chain chain(3);
  // Records the questions that the segment passes to its outer chain. Since take() empties the
  // record, each size below counts only the questions asked since the previous take().
  utils::Constraint<Route> asked;
  Route segment = Route::extend(Tracked<Route>(chain.segments.back(), &asked));

  EXPECT_TRUE(segment.within(64));  // a new segment asks its outer chain
  EXPECT_EQ(asked.take().size(), 1u);
  EXPECT_TRUE(segment.within(80));  // 80 >= 64 + 1: answered at once
  EXPECT_EQ(asked.take().size(), 0u);
  EXPECT_TRUE(segment.within(64));  // the same test again: answered at once
  EXPECT_EQ(asked.take().size(), 0u);
  EXPECT_TRUE(segment.within(5));  // below what was learned: asks again
  EXPECT_EQ(asked.take().size(), 1u);
  EXPECT_FALSE(segment.within(3));  // the chain is 4 long
  EXPECT_EQ(asked.take().size(), 1u);
  EXPECT_TRUE(segment.within(4));
  EXPECT_FALSE(segment.within(0));  // less than the segment's own length
  // Covers the last two calls together: within(4) has to ask, while within(0) fails on the
  // segment's own length of 1 without asking.
  EXPECT_EQ(asked.take().size(), 1u);
}

TEST(Route, ConcurrentDepthTestsAgree) {
  // The threads share these segments, so their cached bounds are used concurrently, while each
  // thread also has a segment of its own. That one is 71 long against 70 for the shared top, and
  // depths 60 to 89 cover both sides of each boundary.
  Chain chain(70);
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      Route mine = Route::extend(chain.top());
      for (std::uint64_t depth = 60; depth < 90; ++depth) {
        if (Tracked<Route>(mine).within(depth) != (depth >= 71)) ++wrong;
        if (chain.top().within(depth) != (depth >= 70)) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Read only after all threads are joined, so the count is final.
  EXPECT_EQ(wrong, 0);
}

TEST(TracedSpan, AnswersOnlyForItsFile) {
  TracedSpan none;
  EXPECT_EQ(none.get(file(1)), std::nullopt);
  TracedSpan traced(at(3));
  EXPECT_EQ(traced.get(file(1)), at(3));
  EXPECT_EQ(traced.get(file(2)), std::nullopt);

  // The repeated question for file 1 is not stored twice, so two remain. Validation puts them to
  // another value: an equal span gives the same answers, while at(4) or an empty one answers
  // differently for file 1.
  utils::Constraint<TracedSpan> constraint;
  Tracked<TracedSpan> view(traced, &constraint);
  view.get(file(1));
  view.get(file(2));
  view.get(file(1));
  EXPECT_EQ(constraint.size(), 2u);
  EXPECT_TRUE(constraint.validate(TracedSpan(at(3))));
  EXPECT_FALSE(constraint.validate(TracedSpan(at(4))));
  EXPECT_FALSE(constraint.validate(TracedSpan()));
}

// A memoised step over the route and the sink, as evaluation and layout use
// them: it checks the call depth and warns.
struct Step {
  utils::MemoCache<std::string, Tracked<Route>, TrackedMut<Sink>> cache;
  // Counts real executions of the body; a cache hit leaves it unchanged.
  int runs = 0;

  std::string operator()(const std::string& name, Tracked<Route> route, TrackedMut<Sink> sink) {
    // The name is part of the key because the body's first warning depends on it. The body's own
    // route and sink parameters hide the outer ones, so its questions and changes go through the
    // views the cache hands it.
    return cache.call(
        utils::memo_key(name),
        [&](Tracked<Route> route, TrackedMut<Sink> sink) {
          ++runs;
          sink.warn(SourceDiagnostic::warning(at(1), SharedString(name)));
          sink.push_delayed(SourceDiagnostic::error(at(2), "delayed"));
          sink.warn(SourceDiagnostic::warning(at(3), "second"));
          // The only question put to the route, so a stored result fits any chain that gives the
          // same answer, whatever its length.
          return route.check_call_depth().has_value() ? std::string("ok") : std::string("deep");
        },
        route, sink);
  }
};

TEST(MemoisedEngineParts, ReplayIntoTheCallersSinkAndFollowTheRoute) {
  Step step;
  Chain shallow(3);
  Sink first;
  EXPECT_EQ(step("a", shallow.top(), TrackedMut<Sink>(first)), "ok");

  Chain other_shallow(10);
  Sink second;
  // Already holds one of the warnings to be replayed, so the replay adds only "a" behind it, plus
  // the delayed error.
  second.warn(SourceDiagnostic::warning(at(3), "second"));
  EXPECT_EQ(step("a", other_shallow.top(), TrackedMut<Sink>(second)), "ok");
  EXPECT_EQ(step.runs, 1);  // within(80) answers alike
  EXPECT_EQ(messages(second.warnings()), (std::vector<std::string>{"second", "a"}));
  EXPECT_EQ(messages(second.delayed()), (std::vector<std::string>{"delayed"}));

  // At 81 the depth check fails, so the stored answer no longer matches and the body runs a second
  // time.
  Chain deep(81);
  Sink third;
  EXPECT_EQ(step("a", deep.top(), TrackedMut<Sink>(third)), "deep");
  EXPECT_EQ(step.runs, 2);
  EXPECT_EQ(messages(third.warnings()), (std::vector<std::string>{"a", "second"}));

  // Inside another tracked computation the replayed changes are recorded too.
  utils::MutableConstraint<Sink> outer;
  Sink fourth;
  step("a", shallow.top(), TrackedMut<Sink>(fourth, &outer));
  // One entry for each change the body makes: two warnings and one delayed error. Applying them to
  // an empty sink must rebuild the same warnings in the same order.
  EXPECT_EQ(outer.size(), 3u);
  Sink replayed;
  for (const auto& change : outer.take()) (*change)(replayed);
  EXPECT_EQ(messages(replayed.warnings()), (std::vector<std::string>{"a", "second"}));
}

}  // namespace engine_test
}  // namespace selvo::library
