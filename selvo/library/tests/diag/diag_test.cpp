/*
 * Checks how failures become located diagnostics: a span is attached to plain or hinted errors,
 * hints are added in order, ready-made messages carry their advice, and trace entries are added
 * for errors outside a call. Most tests walk a table of cases and compare the outcome with
 * literals. Each test builds its own values and shares only the small helpers at the top, so the
 * order of the tests does not matter.
 */
#include "selvo/library/diag.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selvo/library/engine.hpp"

namespace selvo::library {
namespace diag_test {

// Dereferences the result directly, so raw must be a number that from_raw accepts; the tests here
// pass 1 to 3.
FileId file(std::uint16_t raw) { return *FileId::from_raw(raw); }

// Also expects each hint to be detached, so it suits only diagnostics whose hints were added
// without a location. The check is non-fatal: the texts are still collected and compared after a
// failure.
std::vector<std::string> hint_texts(const SourceDiagnostic& diagnostic) {
  std::vector<std::string> out;
  for (const Hint& hint : diagnostic.hints) {
    EXPECT_TRUE(hint.location.is_detached());
    out.push_back(hint.text.str());
  }
  return out;
}

TEST(AtSpan, ValuesPassAndFailuresBecomeOneError) {
  Span span = Span::from_range(file(1), {4, 9});
  struct Case {
    HintedString failure;
    std::vector<std::string> hints;
  };
  const Case cases[] = {
      {HintedString{"bad", {}}, {}},
      {HintedString{"bad", {"first", "second"}}, {"first", "second"}},
      {HintedString{"bad", {"a", "b", "c"}}, {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    // The case is const, so its failure is copied into a fresh result that at_span can then
    // consume.
    HintedResult<int> failed = utils::unexpected(c.failure);
    DiagResult<int> result = at_span(std::move(failed), span);
    // These two are ASSERTs because the lines after them read error() and its first element.
    ASSERT_FALSE(result.has_value());
    ASSERT_EQ(result.error().size(), 1u);
    const SourceDiagnostic& error = result.error()[0];
    EXPECT_EQ(error.level, DiagnosticLevel::Error);
    EXPECT_EQ(error.location, DiagnosticSpan::at(span));
    EXPECT_EQ(error.message, "bad");
    EXPECT_TRUE(error.trace.empty());
    EXPECT_EQ(hint_texts(error), c.hints);
  }

  EXPECT_EQ(at_span(HintedResult<int>(7), span).value(), 7);
  EXPECT_TRUE(at_span(HintedResult<void>(), span).has_value());
  // The error here is a bare string with no place for hints, so the diagnostic must come out with
  // an empty hint list.
  MessageResult<int> message = utils::unexpected(SharedString("plain"));
  auto converted = at_span(std::move(message), span);
  ASSERT_FALSE(converted.has_value());
  EXPECT_EQ(converted.error()[0].message, "plain");
  EXPECT_TRUE(converted.error()[0].hints.empty());
}

TEST(SourceDiagnostic, AddersKeepOrderAndLocations) {
  Span span = Span::from_range(file(2), {0, 3});
  Span other = Span::from_range(file(2), {5, 6});
  SourceDiagnostic warning = SourceDiagnostic::warning(span, "careful");
  warning.hint("one");
  warning.hint_at(other, "two");
  // The with_ forms are chained on the moved warning and the result is assigned back, so the two
  // hints already present must survive and stay in front.
  warning = std::move(warning).with_hint("three").with_hints(std::vector<std::string>{"four", "five"});
  EXPECT_EQ(warning.level, DiagnosticLevel::Warning);
  ASSERT_EQ(warning.hints.size(), 5u);
  const char* texts[] = {"one", "two", "three", "four", "five"};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(warning.hints[i].text, texts[i]);
    // Only index 1 was added with hint_at, so it alone may have a location.
    EXPECT_EQ(warning.hints[i].location.is_detached(), i != 1);
  }
  EXPECT_EQ(warning.hints[1].location, DiagnosticSpan::at(other));
}

TEST(DiagnosticSpan, FileRangesUseTheWideForm) {
  // The wide form splits the range: the start, 10, sits in the span and the end, 20, in the
  // separate range word.
  DiagnosticSpan location = DiagnosticSpan::file_range(file(3), 10, 20);
  EXPECT_TRUE(location.span.is_offset());
  EXPECT_EQ(location.span.offset(), 10u);
  EXPECT_EQ(location.range, 20u);
  EXPECT_EQ(location.id(), file(3));

  // The limit is 46 one bits, 2^46 - 1. Both ends lie past it, by 5 and by 9, and each is clamped
  // to it instead of wrapping, which leaves an empty range at the limit.
  constexpr std::uint64_t kLimit = (std::uint64_t{1} << 46) - 1;
  DiagnosticSpan huge = DiagnosticSpan::file_range(file(3), kLimit + 5, kLimit + 9);
  EXPECT_EQ(huge.span.offset(), kLimit);
  EXPECT_EQ(huge.range, kLimit);
}

TEST(HintedString, InternalErrorsNameTheirPlace) {
  HintedString error = internal_error("no pushed scope");
  const std::string& message = error.message;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(message.rfind("internal error: no pushed scope (occurred at ", 0), 0u) << message;
  // The place must be that of the caller, hence this test's own file name. The directory before it
  // and the line number after it are left open, as they change with the build and with edits.
  EXPECT_NE(message.find("diag_test.cpp:"), std::string::npos) << message;
  EXPECT_EQ(message.back(), ')');
  EXPECT_EQ(error.hints, std::vector<std::string>{"please report this as a bug"});
}

TEST(HintedString, Deprecations) {
  // Without a version there is no hint at all; with one, the version is worked into a single
  // removal hint.
  HintedString plain = deprecation_message("`old` is deprecated", std::nullopt);
  EXPECT_EQ(plain.message, "`old` is deprecated");
  EXPECT_TRUE(plain.hints.empty());
  HintedString dated = deprecation_message("`old` is deprecated", "0.16.0");
  EXPECT_EQ(dated.hints, std::vector<std::string>{"it will be removed in Selvo 0.16.0"});
}

TEST(HintedString, LookupFailures) {
  struct Case {
    HintedString actual;
    std::string message;
    std::vector<std::string> hints;
  };
  // The advice depends on the name and, in math, on the flag. One minus gives "sign", two give
  // "signs". With true the hints lead to code mode or the `std` module; with false they suggest
  // spaces or quotes. Splitting goes by character, not by byte: \xC3\xA9 is one two-byte letter
  // and must stay whole in the spaced form.
  const Case cases[] = {
      {unknown_variable("abc"), "unknown variable: abc", {}},
      {unknown_variable("a-b"),
       "unknown variable: a-b",
       {"if you meant to use subtraction, try adding spaces around the minus sign: `a - b`"}},
      {unknown_variable("a-b-c"),
       "unknown variable: a-b-c",
       {"if you meant to use subtraction, try adding spaces around the minus signs: `a - b - c`"}},
      {unknown_variable_in_math("none", true),
       "unknown variable: none",
       {"if you meant to use a literal, try adding a hash before it: `#none`"}},
      {unknown_variable_in_math("abc", false),
       "unknown variable: abc",
       {"if you meant to display multiple letters as is, try adding spaces between each letter: "
        "`a b c`",
        "or if you meant to display this as text, try placing it in quotes: `\"abc\"`"}},
      {unknown_variable_in_math("\xC3\xA9t\xC3\xA9", false),
       "unknown variable: \xC3\xA9t\xC3\xA9",
       {"if you meant to display multiple letters as is, try adding spaces between each letter: "
        "`\xC3\xA9 t \xC3\xA9`",
        "or if you meant to display this as text, try placing it in quotes: "
        "`\"\xC3\xA9t\xC3\xA9\"`"}},
      {unknown_variable_in_math("circle", true),
       "unknown variable: circle",
       {"`circle` is not available directly in math, but is in the standard library",
        "to access `circle` in code mode you can add a hash: `#circle`",
        "or access `circle` in math mode by using the `std` module: `std.circle`"}},
      {cannot_mutate_constant("std"), "cannot mutate a constant: std", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.actual.message, c.message);
    EXPECT_EQ(c.actual.hints, c.hints) << c.message;
  }
}

// Traces over byte-range spans, whose ranges come from their own bits.
TEST(WithTrace, EnclosedErrorsGetNoEntry) {
  // Gives add_trace the byte range of a location, or nothing when it is unknown. For an offset
  // span the start comes from the span and the end from the range word, so file_range(file(1), 11,
  // 49) yields {11, 49}.
  RangeOf range_of = [](DiagnosticSpan location) -> std::optional<ByteRange> {
    if (location.is_detached()) return std::nullopt;
    if (location.span.is_range()) return location.span.range();
    if (location.span.is_offset()) return ByteRange{*location.span.offset(), location.range};
    return std::nullopt;  // node spans: no source in these tests
  };
  Span call = Span::from_range(file(1), {10, 50});
  struct Case {
    const char* name;
    DiagnosticSpan location;
    bool gets_entry;
  };
  // The call covers 10 to 50 in file 1. An error gets no entry only if it lies in the same file
  // and within both ends, which count as inside: 10 to 50 is enclosed, while 40 to 51 and 9 to 12
  // are not. A location without a known range cannot be shown to be enclosed, so it gets an entry.
  const Case cases[] = {
      {"inside the call", DiagnosticSpan::at(Span::from_range(file(1), {20, 30})), false},
      {"the call itself", DiagnosticSpan::at(call), false},
      {"reaching past its end", DiagnosticSpan::at(Span::from_range(file(1), {40, 51})), true},
      {"starting before it", DiagnosticSpan::at(Span::from_range(file(1), {9, 12})), true},
      {"same range, other file", DiagnosticSpan::at(Span::from_range(file(2), {20, 30})), true},
      {"detached", DiagnosticSpan::detached(), true},
      {"wide range inside", DiagnosticSpan::file_range(file(1), 11, 49), false},
      {"node span without a range", DiagnosticSpan::at(*Span::from_number(file(1), 5)), true},
  };
  for (const Case& c : cases) {
    DiagList errors{SourceDiagnostic::error_at(c.location, "boom")};
    // A second holder of the same list, used below to show that add_trace changes only the list it
    // was given.
    DiagList shared = errors;
    // Counts how often the trace point is built. It must be built only when an entry is added, so
    // enclosed errors do not pay for it.
    int made = 0;
    add_trace(
        errors, range_of,
        [&made] {
          ++made;
          return TracePoint::call(SharedString("f"));
        },
        call);
    EXPECT_EQ(errors[0].trace.size(), c.gets_entry ? 1u : 0u) << c.name;
    EXPECT_EQ(made, c.gets_entry ? 1 : 0) << c.name;
    EXPECT_TRUE(shared[0].trace.empty()) << c.name;  // a shared list is copied first
    if (c.gets_entry) {
      EXPECT_EQ(errors[0].trace[0], (TraceEntry{{TraceKind::NamedCall, SharedString("f")}, call}));
    }
  }

  // A step whose own range is unknown leaves the errors as they are.
  DiagList errors{SourceDiagnostic::error(Span::detached(), "boom")};
  // The step is a node span, for which range_of returns nothing. The detached error would get an
  // entry under a step with a known range, as the table above shows.
  add_trace(errors, range_of, [] { return TracePoint::import(SharedString("a.sv")); },
            *Span::from_number(file(1), 7));
  EXPECT_TRUE(errors[0].trace.empty());
}

}  // namespace diag_test
}  // namespace selvo::library
