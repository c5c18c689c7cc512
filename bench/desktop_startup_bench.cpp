// The program's start as a person sees it, under a display server of its
// own: from the process's start to its first window on screen (the display
// server's map of a top-level window), and to the first preview image of a
// one-page Markdown file it was started with (the page image loaded through
// the `pilvar` scheme, asked for from the window's page through WebKit's
// WebDriver, which adds its round trips to the second figure). And what a
// window costs: the memory of the program with everything it started (its
// web processes among them) once one note's window shows its preview
// (`one_window_mib`), what a second note's window adds to it
// (`second_window_mib`), both as proportional memory (shared pages split
// between the processes that map them), what the second adds as resident
// memory counted per process (`second_window_rss_mib`, what a process
// monitor adds up), and the web processes then running.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "desktop_session.hpp"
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

void BM_StartToWindowAndPreview(benchmark::State& state) {
  double mapped_total = 0;
  double preview_total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DesktopSession session;
    session.scratch().file("one.md", "# One page\n\nA short note that fits on one page.\n");
    Display* display = XOpenDisplay(session.display().c_str());
    if (!display) {
      state.SkipWithError("the display server can't be reached");
      return;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    state.ResumeTiming();

    const auto start = Clock::now();
    session.launch({(session.scratch() / "one.md").string()});
    if (!wait_mapped(display)) {
      XCloseDisplay(display);
      state.SkipWithError("no window was mapped");
      return;
    }
    const double mapped = ms_since(start);
    session.attach();
    if (!session.switch_to_label("job-1")) {
      XCloseDisplay(display);
      state.SkipWithError("no job window");
      return;
    }
    // The first job's first file, at its first revisions: asked again until
    // the render has finished and the image loads.
    const auto loaded = session.run_async(R"(
      const done = arguments[arguments.length - 1];
      const urls = [];
      for (const rev of [1, 2, 3]) for (const doc of [1, 0]) urls.push(`pilvar://localhost/1/${doc}/${rev}/0.png?w=800`);
      const tryOne = (i) => {
        const img = new Image();
        img.onload = () => done(img.naturalWidth);
        img.onerror = () => setTimeout(() => tryOne((i + 1) % urls.length), i + 1 === urls.length ? 10 : 0);
        img.src = urls[i];
      };
      tryOne(0);
    )");
    const double preview = ms_since(start);
    XCloseDisplay(display);
    if (loaded != 800) {
      state.SkipWithError("no preview image");
      return;
    }
    mapped_total += mapped;
    preview_total += preview;
    state.SetIterationTime(preview / 1000.0);
    state.PauseTiming();  // the session's teardown is not the start's
    session.command("DELETE", "/window");
    state.ResumeTiming();
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["window_mapped_ms"] = mapped_total / runs;
  state.counters["first_preview_ms"] = preview_total / runs;
}
BENCHMARK(BM_StartToWindowAndPreview)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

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
