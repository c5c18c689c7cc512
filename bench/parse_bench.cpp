// Parser throughput on a large generated document, and the parse time of
// nested closure defaults, which must grow linearly with the nesting: each
// level is first read as a group and then re-read as a parameter list, and
// only the parser's memo keeps that from doubling the work per level.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "selvo/syntax/parser.hpp"

namespace {

using selvo::syntax::SyntaxNode;

// About `target` bytes of markup mixing the constructs of real documents:
// headings, paragraphs with emphasis, strong text, inline code and math,
// lists, enumerations, term lists, raw blocks, display math, embedded code,
// labels and references. Deterministic, so runs compare.
std::string generate_markup(std::size_t target) {
  std::mt19937 rng(20240601);
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "typeset", "page", "figure",
                                "équation", "naïve", "résumé", "数据", "text", "layout", "flow", "grid"};
  auto sentence = [&](std::string& out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) out += ' ';
      std::string word = kWords[pick(std::size(kWords))];
      switch (pick(12)) {
        case 0: out += "*" + word + "*"; break;
        case 1: out += "_" + word + "_"; break;
        case 2: out += "`" + word + "()`"; break;
        case 3: out += "$x_" + std::to_string(i) + "^2 + sqrt(y)$"; break;
        case 4: out += "#emph[" + word + "]"; break;
        case 5: out += word + " -- "; break;
        default: out += word;
      }
    }
    out += '.';
  };

  std::string out;
  out.reserve(target + 4096);
  out += "#set page(width: 210mm, height: 297mm)\n#let note(body, tone: \"info\") = block(body)\n\n";
  for (std::size_t section = 0; out.size() < target; ++section) {
    out += std::string(1 + section % 3, '=') + " Section " + std::to_string(section) + " <sec" +
           std::to_string(section) + ">\n\n";
    for (int paragraph = 0; paragraph < 3; ++paragraph) {
      sentence(out, 12 + pick(20));
      out += ' ';
      sentence(out, 8 + pick(12));
      out += "\n\n";
    }
    for (int item = 0; item < 4; ++item) {
      out += section % 2 == 0 ? "- " : "+ ";
      sentence(out, 4 + pick(6));
      out += "\n  - ";
      sentence(out, 3);
      out += '\n';
    }
    out += "\n/ Term: ";
    sentence(out, 6);
    out += "\n\n```rust\nfn main() {\n    println!(\"{}\", 42);\n}\n```\n\n";
    out += "$ integral_0^infinity e^(-x^2) dif x = sqrt(pi)/2 quad (a + b)/(c - d) $\n\n";
    out += "#for i in range(3) [#i, ] #if " + std::to_string(section) + " > 2 { note[see @sec" +
           std::to_string(section) + "] } else { none }\n\n";
  }
  return out;
}

void parse_markup(benchmark::State& state) {
  const std::string text = generate_markup(4 << 20);
  if (selvo::syntax::parse(text).erroneous()) state.SkipWithError("the generated markup has syntax errors");
  for (auto _ : state) {
    SyntaxNode root = selvo::syntax::parse(text);
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(parse_markup)->Unit(benchmark::kMillisecond);

// A call whose argument is a long nested array literal of short strings, as
// a converted spreadsheet writes its rows: chunks of rows of cells.
std::string table_literal(std::size_t rows) {
  std::string out = "#table(chunks: (";
  for (std::size_t r = 0; r < rows; ++r) {
    if (r % 1000 == 0) out += '(';
    out += "(\"" + std::to_string(100000 + r) + "\", \"Dev Patel\", \"Tampere\", \"75904.88\", \"2024-12-21\", ), ";
    if (r % 1000 == 999 || r + 1 == rows) out += "), ";
  }
  out += "))\n";
  return out;
}

void parse_table_literal(benchmark::State& state) {
  const std::string text = table_literal(static_cast<std::size_t>(state.range(0)));
  if (selvo::syntax::parse(text).erroneous()) state.SkipWithError("the generated literal has syntax errors");
  for (auto _ : state) {
    SyntaxNode root = selvo::syntax::parse(text);
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(parse_table_literal)->Arg(100'000)->Unit(benchmark::kMillisecond);

// (x: (x: (x: 1) => x) => x) => x, `depth` closures deep.
std::string nested_closure_defaults(int depth) {
  std::string text = "1";
  for (int i = 0; i < depth; ++i) text = "(x: " + text + ") => x";
  return text;
}

void parse_nested_closure_defaults(benchmark::State& state) {
  const std::string text = nested_closure_defaults(static_cast<int>(state.range(0)));
  if (selvo::syntax::parse_code(text).erroneous()) state.SkipWithError("the generated code has syntax errors");
  for (auto _ : state) {
    SyntaxNode root = selvo::syntax::parse_code(text);
    benchmark::DoNotOptimize(root);
  }
  state.SetComplexityN(static_cast<std::int64_t>(text.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(parse_nested_closure_defaults)->DenseRange(2, 20, 2)->Complexity(benchmark::oN);

}  // namespace
