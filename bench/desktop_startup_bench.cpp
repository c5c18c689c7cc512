// The program's start as a person sees it, under a display server of its
// own, for a file given at launch: a one-page Markdown file, a 14-page one
// and a 100,000-row table. From the process's start to its first window on
// screen (the display server's map of a top-level window), to the page's
// start (its navigation), to page 1's image asked for by the preview and to
// that image shown (decoded and in place), each read from the page's
// performance timeline, so that the WebDriver attaching late adds nothing.
// Where the wait goes, from the process's start too: the page's first read
// of its window's intake (`intake_read_ms`), the job's arrival
// (`job_arrived_ms`, a settle interval after the selection) and its first
// render's event (`job_rendered_ms`).
// A table that large waits for the person's "Make PDF": its page 1
// figures run from that answer instead. Beside them, the render tool's time for the
// same file, a process of its own (`render_tool_ms`).
// And what a window costs: the memory of the program with everything it
// started (its web processes among them) once one note's window shows its
// preview (`one_window_mib`), what a second note's window adds to it
// (`second_window_mib`), both as proportional memory (shared pages split
// between the processes that map them), what the second adds as resident
// memory counted per process (`second_window_rss_mib`, what a process
// monitor adds up), and the web processes then running.
//
//   build/<dir>/bench/desktop_startup_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

#include "desktop_session.hpp"
#include "job_window.hpp"
#include "process_memory.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace {

using Clock = std::chrono::steady_clock;
using pilvar::desktop::testing::DesktopSession;
using pilvar::desktop::testing::Json;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The wall clock in milliseconds, as the page's `performance.timeOrigin`.
double epoch_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Waits for the first top-level window the display server maps.
bool wait_mapped(Display* display) {
  const auto until = Clock::now() + pilvar::desktop::testing::kPatience;
  while (Clock::now() < until) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// `rows` records of five columns under a header, about 54 bytes each.
std::string csv_rows(std::size_t rows) {
  static const char* const kNames[] = {"Ana Ruiz", "Bo Chen", "Carla Diaz", "Dev Patel", "Eva Novak", "Femi Ade"};
  static const char* const kCities[] = {"Lisbon", "Osaka", "Quito", "Tampere", "Accra", "Leeds", "Cork"};
  std::uint64_t state = 7;
  const auto next = [&](std::uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % bound;
  };
  std::string out = "id,name,city,amount,date\n";
  for (std::size_t row = 0; row < rows; ++row) {
    out += std::to_string(100000 + row) + ',' + kNames[next(6)] + ',' + kCities[next(7)] + ',' +
           std::to_string(next(100000)) + '.' + std::to_string(10 + next(90)) + ",2024-" + std::to_string(10 + next(3)) +
           '-' + std::to_string(10 + next(19)) + '\n';
  }
  return out;
}

// Answers the large-file question with "Make PDF" once the page asks it:
// the answer's send time on the page's clock (epoch milliseconds).
constexpr const char* kMakePdf = R"(
  const done = arguments[arguments.length - 1];
  const post = (message) => window.webkit.messageHandlers.pilvar.postMessage(JSON.stringify(message))
      .then((text) => JSON.parse(text));
  (async () => {
    for (;;) {
      const intake = await post({op: "invoke", command: "intake_current", args: {}});
      const job = intake.value.job;
      if (job && job.large) {
        const at = performance.timeOrigin + performance.now();
        await post({op: "invoke", command: "job_answer_large", args: {job: job.job, render: true}});
        return done({at});
      }
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  })().catch((e) => done({error: String(e)}));
)";

// Page 1's image asked for and shown, on the page's clock (epoch
// milliseconds), with the page's own start and the marks of the window's
// first intake, its job and the job's first render.
constexpr const char* kFirstPage = R"(
  const done = arguments[arguments.length - 1];
  const first = (kind) => performance.getEntriesByType("mark")
      .find((mark) => mark.name.startsWith("preview-" + kind + " ") && mark.name.includes("/0.png"));
  const look = () => {
    const asked = first("asked");
    const shown = first("shown");
    if (!shown) return setTimeout(look, 10);
    // The window's first intake, its job and the job's first render; a job
    // that came with its render has no render event of its own.
    const at = (name, fallback) => {
      const mark = performance.getEntriesByName(name, "mark")[0];
      return mark ? performance.timeOrigin + mark.startTime : fallback;
    };
    const job = at("window-job", 0);
    done({origin: performance.timeOrigin, asked: performance.timeOrigin + (asked ? asked.startTime : shown.startTime),
          shown: performance.timeOrigin + shown.startTime, intake: at("window-intake", 0), job,
          rendered: at("window-rendered", job)});
  };
  look();
)";

struct Case {
  const char* file;
  std::string text;
  bool large = false;
};

void start_to_first_preview(benchmark::State& state, const Case& input) {
  double mapped_total = 0;
  double page_total = 0;
  double asked_total = 0;
  double preview_total = 0;
  double intake_total = 0;
  double job_total = 0;
  double rendered_total = 0;
  double tool_total = 0;
  for (auto _ : state) {
    DesktopSession session;
    session.scratch().file(input.file, input.text);
    const std::string path = (session.scratch() / input.file).string();

    // The render tool's time for the same file, in the same session's
    // scratch folder.
    const auto tool_start = Clock::now();
    auto tool = session.output_of({PILVAR_RENDER_TOOL, path, (session.scratch() / "tool.pdf").string()});
    const double tool_ms = ms_since(tool_start);
    if (!tool) {
      state.SkipWithError("the render tool failed");
      return;
    }

    Display* display = XOpenDisplay(session.display().c_str());
    if (!display) {
      state.SkipWithError("the display server can't be reached");
      return;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const auto start = Clock::now();
    const double start_epoch = epoch_ms();
    session.launch({path});
    const bool mapped_ok = wait_mapped(display);
    const double mapped = ms_since(start);
    XCloseDisplay(display);
    if (!mapped_ok) {
      state.SkipWithError("no window was mapped");
      return;
    }
    session.attach();
    if (!session.switch_to_label("job-1")) {
      state.SkipWithError("no job window");
      return;
    }
    double from = start_epoch;
    if (input.large) {
      const Json answered = session.command("POST", "/execute/async", Json{{"script", kMakePdf}, {"args", Json::array()}});
      if (!answered.contains("at")) {
        state.SkipWithError(("no large-file question: " + answered.dump()).c_str());
        return;
      }
      from = answered["at"].get<double>();
    }
    const Json first = session.command("POST", "/execute/async", Json{{"script", kFirstPage}, {"args", Json::array()}});
    if (!first.contains("shown")) {
      state.SkipWithError(("no preview image: " + first.dump()).c_str());
      return;
    }
    const double preview = first["shown"].get<double>() - from;
    mapped_total += mapped;
    page_total += first["origin"].get<double>() - start_epoch;
    asked_total += first["asked"].get<double>() - from;
    preview_total += preview;
    intake_total += first["intake"].get<double>() - start_epoch;
    job_total += first["job"].get<double>() - start_epoch;
    rendered_total += first["rendered"].get<double>() - start_epoch;
    tool_total += tool_ms;
    state.SetIterationTime(preview / 1000.0);
    session.command("DELETE", "/window");
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["window_mapped_ms"] = mapped_total / runs;
  state.counters["page_start_ms"] = page_total / runs;
  state.counters["first_asked_ms"] = asked_total / runs;
  state.counters["first_preview_ms"] = preview_total / runs;
  state.counters["intake_read_ms"] = intake_total / runs;
  state.counters["job_arrived_ms"] = job_total / runs;
  state.counters["job_rendered_ms"] = rendered_total / runs;
  state.counters["render_tool_ms"] = tool_total / runs;
}

void BM_OnePageMarkdown(benchmark::State& state) {
  start_to_first_preview(state, {"one.md", "# One page\n\nA short note that fits on one page.\n"});
}
void BM_FourteenPageMarkdown(benchmark::State& state) {
  start_to_first_preview(state, {"long.md", pilvar::desktop::testing::long_markdown(14)});
}
// Timed from the answer to the large-file question.
void BM_Table100kRows(benchmark::State& state) {
  static const std::string rows = csv_rows(100'000);
  start_to_first_preview(state, {"table.csv", rows, true});
}

BENCHMARK(BM_OnePageMarkdown)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourteenPageMarkdown)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table100kRows)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

constexpr const char* kPreviewShown = R"(
  const img = document.querySelector("[data-page] img");
  return img !== null && img.complete && img.naturalWidth > 0;
)";

// The memory of the program and what it started, once it has held within
// 2 MiB for a second (at most 30 s).
double settled_tree_mib(pid_t pid) {
  namespace process = pilvar::bench::process;
  double last = process::tree_pss_mib(pid);
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double now = process::tree_pss_mib(pid);
    if (std::abs(now - last) < 2.0) return now;
    last = now;
  }
  return last;
}

void BM_SecondWindowMemory(benchmark::State& state) {
  namespace process = pilvar::bench::process;
  using pilvar::desktop::testing::eventually;
  double one_total = 0;
  double second_total = 0;
  double web_total = 0;
  double rss_total = 0;
  for (auto _ : state) {
    DesktopSession session;
    session.scratch().file("one.md", "# One page\n\nA short note that fits on one page.\n");
    session.scratch().file("two.md", "# Another page\n\nAnother short note.\n");
    auto& program = session.launch({(session.scratch() / "one.md").string()});
    session.attach();
    if (!session.switch_to_label("job-1") || !eventually(session, kPreviewShown)) {
      state.SkipWithError("the first window showed no preview");
      return;
    }
    const double one = settled_tree_mib(program.pid());
    const double one_rss = process::tree_rss_mib(program.pid());
    auto& second = session.launch({(session.scratch() / "two.md").string()});
    (void)second.wait(pilvar::desktop::testing::kPatience);
    if (!session.switch_to_label("job-2") || !eventually(session, kPreviewShown)) {
      state.SkipWithError("the second window showed no preview");
      return;
    }
    const double two = settled_tree_mib(program.pid());
    rss_total += process::tree_rss_mib(program.pid()) - one_rss;
    one_total += one;
    second_total += two - one;
    web_total += static_cast<double>(process::web_processes(program.pid()).size());
    state.SetIterationTime(1);
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["one_window_mib"] = one_total / runs;
  state.counters["second_window_mib"] = second_total / runs;
  state.counters["second_window_rss_mib"] = rss_total / runs;
  state.counters["web_processes"] = web_total / runs;
}
BENCHMARK(BM_SecondWindowMemory)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
