// Parsing Selvo markup of the shape Pilvar writes, against parsing Markdown
// of the same shape with cmark-gfm (markup_shape.hpp).
#include <cmark-gfm.h>

#include <cstdint>
#include <string>

#include "heap_counter.hpp"
#include "markup_shape.hpp"
#include "selvo/syntax/parser.hpp"
#include "versus.hpp"

namespace {

using markup_shape::Pair;
using markup_shape::same_shape;

void BM_SelvoVersusCmark(benchmark::State& state) {
  const Pair text = same_shape(static_cast<std::size_t>(state.range(0)));
  if (selvo::syntax::parse(text.selvo).erroneous()) state.SkipWithError("the generated markup has syntax errors");
  // The heap held at the peak of one parse, beside the input's size, and
  // the bound it must keep: twice the input plus the finished tree (the
  // heap still held once the parse has returned).
  heap_counter::peak.store(0);
  heap_counter::live.store(0);
  heap_counter::on = true;
  std::int64_t tree = 0;
  {
    const selvo::syntax::SyntaxNode root = selvo::syntax::parse(text.selvo);
    tree = heap_counter::live.load();
    benchmark::DoNotOptimize(root);
  }
  heap_counter::on = false;
  const auto input = static_cast<double>(text.selvo.size());
  const auto peak = static_cast<double>(heap_counter::peak.load());
  state.counters["peak_per_input"] = peak / input;
  state.counters["tree_per_input"] = static_cast<double>(tree) / input;
  state.counters["peak_per_bound"] = peak / (2 * input + static_cast<double>(tree));
  versus::race(
      state, text.selvo.size(),
      [&] {
        selvo::syntax::SyntaxNode root = selvo::syntax::parse(text.selvo);
        benchmark::DoNotOptimize(root);
      },
      [&] {
        cmark_node* root = cmark_parse_document(text.markdown.data(), text.markdown.size(), CMARK_OPT_DEFAULT);
        benchmark::DoNotOptimize(root);
        cmark_node_free(root);
      });
}
VERSUS_SIZES(BM_SelvoVersusCmark);

}  // namespace
