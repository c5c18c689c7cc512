// Document layout of a 200-page plain-text document with real inline layout:
// pages per second with 1, 2 and 4 pool threads. Page runs are what the pool
// lays out side by side, so the document is cut into chapters of about ten
// pages by page breaks; the single-run variant shows the cost without any
// parallel work. Every iteration empties the memoisation caches, so each
// lays the document out from nothing. Compare the 4-thread rate with the
// 1-thread rate for the speedup.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "prose.hpp"
#include "selvo/layout/document.hpp"
#include "selvo/layout/flow.hpp"
#include "selvo/library/elements/layout/pagebreak_elem.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/foundations/native_rules.hpp"
#include "selvo/realize/realize.hpp"
#include "selvo/utils/memo.hpp"

namespace {

namespace lib = selvo::library;
namespace inl = selvo::layout::inline_;
using selvo::layout::PagedDocument;

using pilvar::bench::prose;

lib::DiagResult<std::vector<lib::Pair>> realize_plain(lib::RealizeMode mode, lib::Engine& engine,
                                                      lib::SplitLocator& locator, lib::Arenas& arenas,
                                                      const lib::Content& content, lib::StyleChain styles) {
  static const lib::NativeRuleMap kRules;
  return selvo::realize::realize(mode, engine, locator, arenas, content, styles, kRules);
}

// About 200 A4 pages of 10pt text; with `chapters`, a page break after
// every tenth of the text.
lib::Content document(bool chapters) {
  constexpr int kParagraphs = 1600;
  std::vector<lib::Content> children;
  for (int i = 0; i < kParagraphs; ++i) {
    lib::model::ParElem par{};
    par.body = lib::Content::pack(lib::text::TextElem{lib::Str(prose(520, 11 + static_cast<std::uint32_t>(i)))});
    children.push_back(lib::Content::pack(std::move(par)));
    if (chapters && i % (kParagraphs / 20) == kParagraphs / 20 - 1) {
      children.push_back(lib::Content::pack(lib::layout::PagebreakElem{}));
    }
  }
  return lib::Content::sequence(std::move(children));
}

void BM_PlainTextPages(benchmark::State& state) {
  const auto threads = static_cast<std::size_t>(state.range(0));
  const bool chapters = state.range(1) != 0;
  inl::testing::FontEngine test;
  test.routines.realize = &realize_plain;
  selvo::layout::fill_layout_routines(test.routines);
  inl::testing::TextStyles styles;
  styles.fonts({inl::testing::family("alpha")}).size_pt(10).lang("en");
  const lib::Content content = document(chapters);
  selvo::layout::pages::set_page_threads(threads);
  std::size_t pages = 0;
  for (auto _ : state) {
    selvo::utils::evict(0);
    auto laid_out = selvo::layout::pages::layout_document(test.engine, content, styles.chain());
    if (!laid_out) {
      state.SkipWithError("layout failed");
      break;
    }
    pages = laid_out->pages.size();
    benchmark::DoNotOptimize(laid_out);
  }
  selvo::layout::pages::set_page_threads(0);
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["pages_per_s"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainTextPages)
    ->ArgNames({"threads", "chapters"})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({4, 1})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
