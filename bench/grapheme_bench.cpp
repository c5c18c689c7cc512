// Grapheme clusters per second on mixed text (ASCII prose, Latin with
// combining marks, Devanagari conjuncts, Hangul, Han, emoji with skin tones,
// ZWJ sequences and flags): the engine's own segmentation against the
// platform's character break iterator walking the same UTF-8, forward and
// backward, and cluster by cluster from a fresh start as a lexer asks.
//
// Run pinned, e.g.
//   taskset -c 3 build/rel/bench/grapheme_bench --benchmark_repetitions=5
//     --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "selvo/utils/grapheme.hpp"

namespace {

namespace grapheme = selvo::utils::grapheme;

const std::string& mixed_text() {
  static const std::string text = [] {
    const char* pieces[] = {
        "The quick brown fox jumps over the lazy dog. ",
        "Cafe\xCC\x81 na\xC3\xAFve re\xCC\x81sume\xCC\x81\r\n",
        "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xA4\xE0\xA5\x8D\xE0\xA4\xB0 "  // क्षत्र
        "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80 ",              // हिंदी
        "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8 ",  // 한국어, jamo
        "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x81\xAA ",                          // 漢字かな
        "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
        "\xF0\x9F\x91\xA7 ",                                                          // 👍🏽 👨‍👩‍👧
        "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 ",          // flags
        "x = a\xE2\x82\x81 + b\xE2\x82\x82; // sum\n",
    };
    std::string out;
    while (out.size() < (1u << 16)) {
      for (const char* piece : pieces) out += piece;
    }
    return out;
  }();
  return text;
}

void report(benchmark::State& state, std::size_t clusters) {
  state.counters["clusters"] =
      benchmark::Counter(static_cast<double>(clusters), benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mixed_text().size()));
}

// ---- The engine's segmentation ----------------------------------------------

// Counts the clusters of a whole walk; `walk` is `grapheme::clusters` or
// `grapheme::clusters_reversed`.
template <auto walk>
void BM_Ours(benchmark::State& state) {
  const std::string_view text = mixed_text();
  std::size_t clusters = 0;
  for (auto _ : state) {
    clusters = 0;
    for (std::string_view cluster : walk(text)) {
      benchmark::DoNotOptimize(cluster.data());
      ++clusters;
    }
  }
  report(state, clusters);
}
BENCHMARK_TEMPLATE(BM_Ours, grapheme::clusters);
BENCHMARK_TEMPLATE(BM_Ours, grapheme::clusters_reversed);

// ---- The platform's break iterator -------------------------------------------

// One iterator, opened outside the timed loop, as the library kept one per
// thread; each pass attaches the text anew.
class IcuWalk final {
 public:
  IcuWalk() {
    UErrorCode status = U_ZERO_ERROR;
    iterator_ = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_FAILURE(status)) std::abort();
  }
  ~IcuWalk() { ubrk_close(iterator_); }
  IcuWalk(const IcuWalk&) = delete;
  IcuWalk& operator=(const IcuWalk&) = delete;

  UBreakIterator* attach(std::string_view text, UText*& handle) {
    UErrorCode status = U_ZERO_ERROR;
    handle = utext_openUTF8(handle, text.data(), static_cast<std::int64_t>(text.size()), &status);
    ubrk_setUText(iterator_, handle, &status);
    if (U_FAILURE(status)) std::abort();
    return iterator_;
  }

 private:
  UBreakIterator* iterator_ = nullptr;
};

// Counts the clusters of a whole walk: from `ubrk_first` by `ubrk_next`, or
// from `ubrk_last` by `ubrk_previous`.
void BM_Icu(benchmark::State& state, std::int32_t (*from)(UBreakIterator*),
         std::int32_t (*step)(UBreakIterator*)) {
  const std::string_view text = mixed_text();
  IcuWalk walk;
  UText* handle = nullptr;
  std::size_t clusters = 0;
  for (auto _ : state) {
    UBreakIterator* it = walk.attach(text, handle);
    clusters = 0;
    from(it);
    for (std::int32_t at = step(it); at != UBRK_DONE; at = step(it)) {
      benchmark::DoNotOptimize(at);
      ++clusters;
    }
  }
  utext_close(handle);
  report(state, clusters);
}
BENCHMARK_CAPTURE(BM_Icu, forward, &ubrk_first, &ubrk_next);
BENCHMARK_CAPTURE(BM_Icu, reverse, &ubrk_last, &ubrk_previous);

// ---- One cluster at a time from a fresh start --------------------------------

void BM_Ours_FreshStarts(benchmark::State& state) {
  const std::string_view text = mixed_text();
  std::size_t clusters = 0;
  for (auto _ : state) {
    clusters = 0;
    for (std::size_t pos = 0; pos < text.size(); pos = grapheme::next_end(text, pos)) ++clusters;
  }
  report(state, clusters);
}
BENCHMARK(BM_Ours_FreshStarts);

// The text from each position attached anew, as a lexer asking for the
// cluster at its cursor did.
void BM_Icu_FreshStarts(benchmark::State& state) {
  const std::string_view text = mixed_text();
  IcuWalk walk;
  UText* handle = nullptr;
  std::size_t clusters = 0;
  for (auto _ : state) {
    clusters = 0;
    for (std::size_t pos = 0; pos < text.size(); ++clusters) {
      UBreakIterator* it = walk.attach(text.substr(pos), handle);
      const std::int32_t end = ubrk_following(it, 0);
      pos += end == UBRK_DONE ? text.size() - pos : static_cast<std::size_t>(end);
    }
  }
  utext_close(handle);
  report(state, clusters);
}
BENCHMARK(BM_Icu_FreshStarts);

}  // namespace
