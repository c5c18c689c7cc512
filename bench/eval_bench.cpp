// The evaluator as a user feels it: small programs run through the
// evaluator with the standard library, each beside Python 3 running the same
// program in the same run (`ratio` is Selvo's time over Python's), and the
// markup Pilvar writes, parsed and evaluated as a file, beside cmark-gfm
// parsing and rendering the same document as Markdown.
//
// Python runs as a child process that times the program itself (its
// thread's CPU time around a call of the program's function), so that its
// start-up is not counted. The memo is emptied before each of our runs:
// a run must evaluate the program, not find its result.
#include <cmark-gfm.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "harness.hpp"
#include "markup_shape.hpp"
#include "selvo/utils/memo.hpp"
#include "versus.hpp"

namespace {

using selvo::eval::testing::Harness;

struct Program {
  // The program in Selvo's code mode; its value is checked against `expect`.
  std::string selvo;
  // The body of a Python function returning the same value.
  std::string python;
  std::string expect;
};

// Writes `text` to a fresh temporary file and returns its path.
std::string temporary_file(const std::string& text) {
  char path[] = "/tmp/eval_bench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("cannot create a temporary file");
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  close(fd);
  return path;
}

// A Python script that runs `body` as a function once and prints the CPU
// seconds it took, then its result.
std::string python_script(const std::string& body) {
  std::string script = "import sys, time\nsys.setrecursionlimit(100000)\ndef main():\n";
  std::size_t at = 0;
  while (at < body.size()) {
    std::size_t end = body.find('\n', at);
    if (end == std::string::npos) end = body.size();
    script += "    " + body.substr(at, end - at) + "\n";
    at = end + 1;
  }
  script +=
      "start = time.thread_time()\nresult = main()\nspent = time.thread_time() - start\n"
      "print(spent)\nprint(result)\n";
  return script;
}

// Runs the script in Python 3 and returns the seconds it reported; checks
// its result.
double run_python(const std::string& path, const std::string& expect) {
  FILE* pipe = popen(("python3 " + path).c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot start python3");
  std::string out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (pclose(pipe) != 0) throw std::runtime_error("python3 failed: " + out);
  const std::size_t line = out.find('\n');
  const std::string result = out.substr(line + 1, out.find('\n', line + 1) - line - 1);
  if (result != expect) throw std::runtime_error("python3 gave " + result + ", not " + expect);
  return std::strtod(out.c_str(), nullptr);
}

void race_program(benchmark::State& state, const Program& program) {
  Harness harness;
  const std::string script = temporary_file(python_script(program.python));
  std::string failure;
  versus::race_reported(
      state, program.selvo.size(), [] { selvo::utils::evict(0); },
      [&] {
        const selvo::library::DiagResult<selvo::library::Value> result = harness.run(program.selvo);
        const std::string outcome = harness.outcome(result);
        if (outcome != program.expect) failure = outcome;
      },
      [&] { return run_python(script, program.expect); });
  std::remove(script.c_str());
  selvo::utils::evict(0);
  if (!failure.empty()) state.SkipWithError(("Selvo gave " + failure).c_str());
}

void BM_SumOfRange(benchmark::State& state) {
  race_program(state, {"let t = 0\nfor i in range(3000000) { t += i }\nt",
                       "t = 0\nfor i in range(3000000):\n    t += i\nreturn t", "4499998500000"});
}
BENCHMARK(BM_SumOfRange)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AppendToString(benchmark::State& state) {
  const std::string n = std::to_string(state.range(0));
  race_program(state, {"let s = \"\"\nfor i in range(" + n + ") { s += \"x\" }\ns.len()",
                       "s = \"\"\nfor i in range(" + n + "):\n    s += \"x\"\nreturn len(s)", n});
}
BENCHMARK(BM_AppendToString)->Arg(100'000)->Arg(800'000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The loop joins the strings its iterations give.
void BM_JoinInLoop(benchmark::State& state) {
  race_program(state, {"let s = for i in range(200000) { str(i) + \",\" }\ns.len()",
                       "parts = []\nfor i in range(200000):\n    parts.append(str(i) + \",\")\n"
                       "return len(\"\".join(parts))",
                       "1288890"});
}
BENCHMARK(BM_JoinInLoop)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PushMapFilterSum(benchmark::State& state) {
  race_program(state, {"let a = ()\nfor i in range(1000000) { a.push(i) }\n"
                       "a.map(x => x * 2).filter(x => x > 1000000).sum()",
                       "a = []\nfor i in range(1000000):\n    a.append(i)\n"
                       "return sum(filter(lambda x: x > 1000000, map(lambda x: x * 2, a)))",
                       "749998500000"});
}
BENCHMARK(BM_PushMapFilterSum)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every call has arguments of its own (the path to it in the call tree), so
// that no call finds a memoised result.
void BM_RecursiveFib(benchmark::State& state) {
  race_program(state, {"let fib(n, path) = if n < 2 { n } else { fib(n - 1, 2 * path) + fib(n - 2, 2 * path + 1) }\n"
                       "fib(25, 1)",
                       "def fib(n, path):\n    if n < 2:\n        return n\n"
                       "    return fib(n - 1, 2 * path) + fib(n - 2, 2 * path + 1)\nreturn fib(25, 1)",
                       "75025"});
}
BENCHMARK(BM_RecursiveFib)->Unit(benchmark::kMillisecond)->Iterations(5);

// A function that ignores an argument, called once per item as a table's
// fill function is called once per cell.
void BM_CallIgnoringArgument(benchmark::State& state) {
  race_program(state, {"let fill = (_, y) => if calc.odd(y) { 1 } else { 0 }\n"
                       "let t = 0\nfor y in range(500000) { t += fill(0, y) }\n"
                       "t + range(500000).fold(0, (a, _) => a + 1)",
                       "fill = lambda _, y: 1 if y % 2 == 1 else 0\n"
                       "t = 0\nfor y in range(500000):\n    t += fill(0, y)\n"
                       "return t + sum(1 for _ in range(500000))",
                       "750000"});
}
BENCHMARK(BM_CallIgnoringArgument)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DictInsertLookUp(benchmark::State& state) {
  race_program(state, {"let d = (:)\nfor i in range(200000) { d.insert(str(i), i) }\n"
                       "let t = 0\nfor i in range(200000) { t += d.at(str(i)) }\nt",
                       "d = {}\nfor i in range(200000):\n    d[str(i)] = i\n"
                       "t = 0\nfor i in range(200000):\n    t += d[str(i)]\nreturn t",
                       "19999900000"});
}
BENCHMARK(BM_DictInsertLookUp)->Unit(benchmark::kMillisecond)->Iterations(5);

// The tests the CSV template makes of every chunk of a large file's rows:
// its cells joined, the lengths of its rows and the types of its cells.
void BM_TableChunkTests(benchmark::State& state) {
  race_program(state, {"let chunk = ((\"1\", \"22\", \"333\", \"4444\", \"55555\"),) * 1000\n"
                       "let t = 0\nfor chunk in (chunk,) * 100 {\n  let cells = chunk.join()\n"
                       "  if chunk.map(array.len).dedup() == (5,) and cells.map(type).dedup() == (str,) {\n"
                       "    t += cells.len()\n  }\n}\nt",
                       "chunk = [(\"1\", \"22\", \"333\", \"4444\", \"55555\")] * 1000\n"
                       "t = 0\nfor chunk in [chunk] * 100:\n    cells = [c for row in chunk for c in row]\n"
                       "    if list(dict.fromkeys(map(len, chunk))) == [5] and "
                       "list(dict.fromkeys(map(type, cells))) == [str]:\n"
                       "        t += len(cells)\nreturn t",
                       "500000"});
}
BENCHMARK(BM_TableChunkTests)->Unit(benchmark::kMillisecond)->Iterations(5);

// The generated markup calls the templates' figure function; a document
// defines it in markup, as the templates do.
constexpr std::string_view kPrelude =
    "#let pvr-figure(path, caption: none) = [#path: #caption]\n";

// The markup given as a text (as `eval` takes one, every node spanned at
// its own bytes) or as a source file (as a document is evaluated).
enum class MarkupAs { Text, File };

void race_markup(benchmark::State& state, MarkupAs as) {
  const markup_shape::Pair text = markup_shape::same_shape(static_cast<std::size_t>(state.range(0)));
  const std::string document = std::string(kPrelude) + text.selvo;
  Harness harness;
  selvo::library::TracedSpan traced;
  selvo::library::Route route;
  std::string failure;
  const auto evaluate = [&] {
    if (as == MarkupAs::Text) {
      const selvo::library::DiagResult<selvo::library::Value> result =
          harness.run(document, selvo::library::EvalMode::Markup);
      if (!result) failure = harness.describe(result.error());
      benchmark::DoNotOptimize(result);
      return;
    }
    const selvo::syntax::Source source =
        selvo::syntax::Source::create(selvo::eval::testing::test_file(), document);
    const selvo::library::DiagResult<selvo::library::Module> result = selvo::eval::eval(
        selvo::eval::testing::test_library(&harness.routines),
        selvo::utils::Tracked<selvo::library::World>(harness.world),
        selvo::utils::Tracked<selvo::library::TracedSpan>(traced),
        selvo::utils::TrackedMut<selvo::library::Sink>(harness.sink), route.track(),
        selvo::utils::Tracked<selvo::library::Introspector>(harness.introspector), source);
    if (!result) failure = harness.describe(result.error());
    benchmark::DoNotOptimize(result);
  };
  versus::race(
      state, document.size(), [] { selvo::utils::evict(0); }, evaluate,
      [&] {
        cmark_node* root = cmark_parse_document(text.markdown.data(), text.markdown.size(), CMARK_OPT_DEFAULT);
        char* html = cmark_render_html(root, CMARK_OPT_DEFAULT, nullptr);
        benchmark::DoNotOptimize(html);
        free(html);
        cmark_node_free(root);
      });
  selvo::utils::evict(0);
  if (!failure.empty()) state.SkipWithError(failure.substr(0, 500).c_str());
}

void BM_MarkupVersusCmark(benchmark::State& state) { race_markup(state, MarkupAs::Text); }
BENCHMARK(BM_MarkupVersusCmark)->Arg(versus::kMB)->Arg(8 * versus::kMB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MarkupFileVersusCmark(benchmark::State& state) { race_markup(state, MarkupAs::File); }
BENCHMARK(BM_MarkupFileVersusCmark)->Arg(versus::kMB)->Arg(8 * versus::kMB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
