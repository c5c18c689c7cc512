// A regular-expression show rule matching one long text many times, as a
// minified line of code under its listing's rules is matched: every match
// leaves the rest of the text to the next one. Realized at n and 4n
// matches; the time at 4n must stay within five times the time at n. Each
// run checks the realized pairs against the ones the rule must give. The
// rule's output is an element that is no text, a text (which joins the run
// the next match is searched in), or nothing (so that the text in front
// of the match and the rest behind it join).
//
// Run pinned, e.g. `taskset -c 2 build/rel/bench/text_rules_bench`.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "realize_fixture.hpp"

namespace {

namespace fixture = selvo::realize::realize_test;

// `n` pieces "xa", with a rule that puts `output` in place of every "a";
// `piece` is what each "xa" realizes to. A labelled text is an element of
// its own, whose tags enclose the run.
void rule_with_output(benchmark::State& state, fixture::Kind kind, const fixture::Content& output,
                      std::string_view piece, bool labelled = false) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::string words;
  std::string expected = labelled ? "<text>" : "";
  for (std::size_t i = 0; i < n; ++i) {
    words += "xa";
    if (!expected.empty()) expected += ' ';
    expected += piece;
  }
  if (labelled) expected += " </>";
  fixture::Content body = fixture::text(words);
  if (labelled) body.set_label(fixture::Label(selvo::utils::PicoStr::intern("keep")));
  for (auto _ : state) {
    std::unique_ptr<fixture::Realized> r =
        fixture::run(kind, fixture::styled(body, fixture::show(fixture::regex("a"), output)));
    state.PauseTiming();
    if (!r->pairs || r->line() != expected) {
      state.SkipWithError("the rule's matches were not all replaced as they must be");
      break;
    }
    state.ResumeTiming();
  }
  state.counters["n"] = static_cast<double>(n);
  state.counters["bytes"] = static_cast<double>(words.size());
}

// `n` pieces "xa", with a rule that puts an element that is no text in
// place of every "a" (as a listing puts boxes in place of its words); in a
// paragraph, or in math, where a text is searched on its own.
template <fixture::Kind kKind>
void BM_RuleOverOneText(benchmark::State& state) {
  rule_with_output(state, kKind, fixture::html_element(), "\"x\" elem");
}

void BM_RuleWithTextOutput(benchmark::State& state) {
  rule_with_output(state, fixture::Kind::Par, fixture::text("b"), "\"x\" \"b\"");
}

void BM_RuleWithTextOutputInElement(benchmark::State& state) {
  rule_with_output(state, fixture::Kind::Par, fixture::text("b"), "\"x\" \"b\"", true);
}

void BM_RuleWithEmptyOutput(benchmark::State& state) {
  rule_with_output(state, fixture::Kind::Par, fixture::seq({}), "\"x\"");
}

BENCHMARK(BM_RuleOverOneText<fixture::Kind::Par>)
    ->Name("BM_RuleOverOneText")
    ->Arg(20'000)
    ->Arg(80'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_RuleOverOneText<fixture::Kind::Math>)
    ->Name("BM_RuleOverOneTextInMath")
    ->Arg(20'000)
    ->Arg(80'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK(BM_RuleWithTextOutput)->Arg(5'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RuleWithTextOutputInElement)->Arg(5'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RuleWithEmptyOutput)->Arg(5'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
