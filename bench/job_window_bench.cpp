// Whether the real job window keeps answering while it works, under its own
// display server: the longest time the page's main thread went without
// running a timer (`timer_gap_ms`) and without a frame (`frame_gap_ms`)
// during a batch save of a folder of two-line Markdown files, during the
// same save again answered "Replace" for all, and while a large folder's
// job opens; with a large job open, the time from a click on a row to that
// row drawn as selected (`row_click_*_ms`), from a click on an option to the
// next frame (`option_frame_ms`) and the longest gap in the second after it
// (`option_gap_ms`, beginning `option_gap_at_ms` after the click). `info_ms`
// and `select_ms` are the native round trips of the job's information and
// of a selection, `info_kib` the information's size. With PILVAR_BENCH_TRACE
// set it also prints, for each watch, the timer gaps over 40 ms, the events
// the page handled and the page's performance marks, each at its time from
// the watch's start: where a gap falls beside what the page was doing.
//
//   build/<dir>/bench/job_window_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "desktop_session.hpp"
#include "job_window.hpp"

namespace {

using pilvar::desktop::testing::DesktopSession;
using pilvar::desktop::testing::Json;
using namespace std::chrono_literals;

// A timer every 10 ms and every animation frame, each recording the
// longest wait since the one before; `reset` starts the watch afresh.
constexpr const char* kMeter = R"(
  if (!window.__meter) {
    const meter = {frame: 0, timer: 0, lastFrame: performance.now(), lastTimer: performance.now()};
    meter.reset = () => {
      meter.frame = 0; meter.timer = 0; meter.timerAt = 0; meter.start = performance.now();
      meter.events = 0; meter.bytes = 0; meter.handling = 0; meter.handlingMax = 0;
      meter.timerToLast = 0; meter.frameToLast = 0; meter.over = 0; meter.trace = [];
      meter.lastFrame = performance.now(); meter.lastTimer = performance.now();
    };
    const frame = () => {
      const now = performance.now();
      meter.frame = Math.max(meter.frame, now - meter.lastFrame);
      meter.lastFrame = now;
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    setInterval(() => {
      const now = performance.now();
      if (now - meter.lastTimer > 100) meter.over += 1;
      if (now - meter.lastTimer > 40)
        meter.trace.push(`gap ${(meter.lastTimer - meter.start).toFixed(0)} +${(now - meter.lastTimer).toFixed(0)}`);
      if (now - meter.lastTimer > meter.timer) {
        meter.timer = now - meter.lastTimer;
        meter.timerAt = meter.lastTimer - meter.start;
      }
      meter.lastTimer = now;
    }, 10);
    // Each event the shell delivers: how many, their JSON's size, and the
    // time the page took to handle them where they arrived.
    const deliver = window.__PILVAR__.deliver;
    window.__PILVAR__.deliver = (event, payload) => {
      const start = performance.now();
      deliver(event, payload);
      const took = performance.now() - start;
      if (meter.trace.length < 400)
        meter.trace.push(`event ${(start - meter.start).toFixed(0)} ${event} ${took.toFixed(1)} ms ${JSON.stringify(payload).length} B`);
      meter.events += 1;
      meter.bytes += JSON.stringify(payload).length;
      meter.handling += took;
      meter.handlingMax = Math.max(meter.handlingMax, took);
      // The longest gaps up to the last event, before the answer that ends the work.
      meter.timerToLast = meter.timer;
      meter.frameToLast = meter.frame;
    };
    window.__meter = meter;
  }
  window.__meter.reset();
  return true;
)";

// The gaps since the reset, the wait up to now included.
constexpr const char* kReadMeter = R"(
  const meter = window.__meter;
  const now = performance.now();
  return {frame: Math.max(meter.frame, now - meter.lastFrame), timer: Math.max(meter.timer, now - meter.lastTimer),
          events: meter.events, bytes: meter.bytes, handling: meter.handling, handlingMax: meter.handlingMax,
          timerAt: meter.timerAt, elapsed: now - meter.start, timerToLast: meter.timerToLast, frameToLast: meter.frameToLast,
          over: meter.over};
)";

constexpr const char* kSaveButton = "document.querySelector('.job-footer > button:last-of-type')";

void write_folder(DesktopSession& session, const std::string& folder, int files) {
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/note-%04d.md", i);
    session.scratch().file(folder + name, "# Note " + std::to_string(i) + "\n\nA line of text.\n");
  }
}

bool wait_for(DesktopSession& session, const std::string& script) {
  return pilvar::desktop::testing::wait_until(session, script);
}

struct Gaps {
  double frame = 0;
  double timer = 0;
  double events = 0;
  double bytes = 0;
  double handling = 0;
  double handling_max = 0;
  // When the longest timer gap began, and the time watched, from the reset.
  double timer_at = 0;
  double elapsed = 0;
  double timer_to_last = 0;
  double frame_to_last = 0;
  // How many timer gaps were over 100 ms.
  double over = 0;
};

Gaps read_gaps(DesktopSession& session) {
  // With PILVAR_BENCH_TRACE set, each timer gap over 40 ms and each event
  // the page handled since the reset, with their times from it, and the
  // page's own performance marks and measures.
  if (std::getenv("PILVAR_BENCH_TRACE") != nullptr) {
    const Json trace = session.run(
        "return window.__meter.trace.concat(performance.getEntries().filter((e) => e.entryType === 'mark' ||"
        " e.entryType === 'measure').map((e) => `${e.entryType} ${(e.startTime - window.__meter.start).toFixed(0)} "
        "${e.name} ${e.duration.toFixed(1)}`));");
    if (trace.is_array())
      for (const auto& line : trace) std::fprintf(stderr, "  %s\n", line.get<std::string>().c_str());
  }
  const Json gaps = session.run(kReadMeter);
  if (!gaps.is_object()) return {};
  return {gaps.value("frame", 0.0),  gaps.value("timer", 0.0),    gaps.value("events", 0.0),
          gaps.value("bytes", 0.0),  gaps.value("handling", 0.0), gaps.value("handlingMax", 0.0),
          gaps.value("timerAt", 0.0), gaps.value("elapsed", 0.0), gaps.value("timerToLast", 0.0),
          gaps.value("frameToLast", 0.0), gaps.value("over", 0.0)};
}

// The program with the folder open as its job, settled with its Save button
// ready; false when it never got there.
bool open_folder(DesktopSession& session, const std::string& folder, int files) {
  session.scratch().file("home/.config/com.pilvar.app/settings.json",
                         R"({"ui_language": "En", "language_chosen": true})");
  write_folder(session, folder, files);
  session.launch({(session.scratch() / folder).string()});
  session.attach();
  return session.switch_to_label("job-1") &&
         wait_for(session, std::string("const b = ") + kSaveButton + "; return b !== null && !b.disabled;");
}

constexpr const char* kSummaryShown = "return document.querySelector('.summary-files') !== null;";

// Waits in the page for the summary, so that no call of the driver's falls
// inside the time measured (each one runs on the page's main thread).
bool wait_for_summary(DesktopSession& session) {
  const Json shown = session.run_async(R"(
    const done = arguments[arguments.length - 1];
    const check = () => {
      if (document.querySelector('.summary-files') !== null) done(true);
      else setTimeout(check, 20);
    };
    check();
  )");
  return shown == true || wait_for(session, kSummaryShown);
}

void BM_BatchSave(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  DesktopSession session;
  if (!open_folder(session, "Notes", files)) {
    state.SkipWithError("the folder's job never became saveable");
    return;
  }
  Gaps first;
  Gaps again;
  double save_ms = 0;
  double replace_ms = 0;
  double question_gone_ms = 0;
  Gaps idle;
  for (auto _ : state) {
    // The same watch over the window doing nothing, once its first preview
    // and the rest of its opening are done: the floor of what the machine gives.
    std::this_thread::sleep_for(2s);
    session.run(kMeter);
    std::this_thread::sleep_for(3s);
    idle = read_gaps(session);
    session.run(kMeter);
    const auto start = std::chrono::steady_clock::now();
    session.run(std::string(kSaveButton) + ".click(); return true;");
    if (!wait_for_summary(session)) {
      state.SkipWithError("the batch save never ended");
      return;
    }
    save_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    first = read_gaps(session);

    // Saved again, every PDF is there: the first question is answered
    // "Replace", for all the others too.
    session.run(std::string(kSaveButton) + ".click(); return true;");
    if (!wait_for(session, "return document.querySelector('.apply-all input') !== null;")) {
      state.SkipWithError("the second save asked nothing");
      return;
    }
    session.run(kMeter);
    const Json gone = session.run_async(R"(
      const done = arguments[arguments.length - 1];
      document.querySelector('.apply-all input').click();
      const start = performance.now();
      const replace = [...document.querySelectorAll('[role=alertdialog] button')]
          .find((button) => button.textContent === 'Replace');
      replace.click();
      // Done when the question has left the page and a frame has been drawn without it.
      const check = () => {
        if (document.querySelector('[role=alertdialog]') === null)
          requestAnimationFrame(() => done(performance.now() - start));
        else setTimeout(check, 5);
      };
      check();
    )");
    question_gone_ms = gone.is_number() ? gone.get<double>() : -1;
    const auto replaced = std::chrono::steady_clock::now();
    if (!wait_for_summary(session)) {
      state.SkipWithError("the replacing save never ended");
      return;
    }
    replace_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - replaced).count();
    again = read_gaps(session);
    // Ready for another round: the summary goes.
    session.run("document.querySelector('.floating-panel .panel-actions button').click(); return true;");
  }
  state.counters["idle_timer_gap_ms"] = idle.timer;
  state.counters["idle_frame_gap_ms"] = idle.frame;
  state.counters["save_ms"] = save_ms;
  state.counters["timer_gap_ms"] = first.timer;
  state.counters["frame_gap_ms"] = first.frame;
  state.counters["events"] = first.events;
  state.counters["event_kib"] = first.bytes / 1024;
  state.counters["handling_ms"] = first.handling;
  state.counters["handling_max_ms"] = first.handling_max;
  state.counters["timer_gap_at_ms"] = first.timer_at;
  state.counters["watched_ms"] = first.elapsed;
  state.counters["replace_timer_gap_at_ms"] = again.timer_at;
  state.counters["timer_gap_to_last_event_ms"] = first.timer_to_last;
  state.counters["timer_gaps_over_100ms"] = first.over;
  state.counters["replace_timer_gaps_over_100ms"] = again.over;
  state.counters["frame_gap_to_last_event_ms"] = first.frame_to_last;
  state.counters["replace_timer_gap_to_last_event_ms"] = again.timer_to_last;
  state.counters["replace_frame_gap_to_last_event_ms"] = again.frame_to_last;
  state.counters["replace_ms"] = replace_ms;
  state.counters["question_gone_ms"] = question_gone_ms;
  state.counters["replace_timer_gap_ms"] = again.timer;
  state.counters["replace_frame_gap_ms"] = again.frame;
}
BENCHMARK(BM_BatchSave)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// From a click on a row's name to the row drawn as selected, in the page.
constexpr const char* kClickRow = R"(
  const done = arguments[arguments.length - 1];
  const rows = [...document.querySelectorAll('.file-row')];
  const row = rows.find((each) => !each.classList.contains('selected') && each.getBoundingClientRect().top > 200);
  if (!row) return done(-1);
  const start = performance.now();
  row.querySelector('.file-select').click();
  const check = () => {
    if (row.isConnected && row.classList.contains('selected')) requestAnimationFrame(() => done(performance.now() - start));
    else if (!row.isConnected && document.querySelector('.file-row.selected[data-file="' + row.dataset.file + '"]'))
      requestAnimationFrame(() => done(performance.now() - start));
    else setTimeout(check, 2);
  };
  check();
)";

// A click on the first unchosen choice of the options panel's first group
// of choices after the files: the time to the next frame, and the longest
// gap in the second after it with when it began (the change is sent after
// its pause, and its new preview comes back and is drawn).
constexpr const char* kClickOption = R"(
  const done = arguments[arguments.length - 1];
  const groups = [...document.querySelectorAll('.options-panel [role=radiogroup]')]
      .filter((group) => group.closest('fieldset.plain-fieldset') === null);
  const choice = groups.map((group) => group.querySelector('[role=radio][aria-checked=false]')).find((c) => c);
  if (!choice) return done(-1);
  window.__meter.reset();
  const before = performance.now();
  choice.click();
  let frame = 0;
  requestAnimationFrame(() => { frame = performance.now() - before; });
  setTimeout(() => {
    const meter = window.__meter;
    done([Math.max(meter.timer, performance.now() - meter.lastTimer), meter.timerAt, frame]);
  }, 1000);
)";

// The native side's part of a click on a row: the round trip of the job's
// information and of a selection, called straight through the channel (the
// page neither reads nor draws the answers), and the information's size.
constexpr const char* kRoundTrips = R"(
  const done = arguments[arguments.length - 1];
  const post = (command, args) => window.webkit.messageHandlers.pilvar
      .postMessage(JSON.stringify({op: "invoke", command, args}));
  (async () => {
    const intake = JSON.parse(await post("intake_current", {}));
    const job = intake.value.job;
    let start = performance.now();
    const text = await post("job_info", {job: job.job});
    const info = performance.now() - start;
    start = performance.now();
    await post("job_select_file", {job: job.job, file: job.selected});
    done({info, select: performance.now() - start, size: text.length});
  })().catch((e) => done(String(e)));
)";

void BM_LargeJob(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  DesktopSession session;
  session.scratch().file("home/.config/com.pilvar.app/settings.json",
                         R"({"ui_language": "En", "language_chosen": true})");
  write_folder(session, "Many", files);
  session.launch({});
  session.attach();
  if (!wait_for(session, pilvar::desktop::testing::kHomeShown)) {
    state.SkipWithError("Home never showed");
    return;
  }
  Gaps opening;
  double open_ms = 0;
  std::vector<double> clicks;
  double option_gap = 0;
  double option_gap_at = 0;
  double option_frame = 0;
  double info_ms = 0;
  double select_ms = 0;
  double info_kib = 0;
  for (auto _ : state) {
    // Home's Open button, with the folder dialog answered by the folder.
    const std::string folder = Json((session.scratch() / "Many").string()).dump();
    session.run(R"(
      const handler = window.webkit.messageHandlers.pilvar;
      const post = handler.postMessage.bind(handler);
      handler.postMessage = (text) => {
        const message = JSON.parse(text);
        if (message.op === "invoke" && message.command === "dialog_open_files")
          return Promise.resolve(JSON.stringify({ok: true, value: [)" +
                folder + R"(]}));
        return post(text);
      };
      return true;
    )");
    session.run(kMeter);
    const auto start = std::chrono::steady_clock::now();
    session.run("[...document.querySelectorAll('button')].find((b) => b.textContent === 'Open…').click(); return true;");
    if (!wait_for(session, std::string("const b = ") + kSaveButton +
                               "; return b !== null && !b.disabled && document.querySelector('.file-row') !== null;")) {
      state.SkipWithError("the large job never showed its rows");
      return;
    }
    open_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The first file's preview and the rows' settling count too.
    std::this_thread::sleep_for(2s);
    opening = read_gaps(session);
    for (int i = 0; i < 7; ++i) {
      const Json took = session.run_async(kClickRow);
      if (took.is_number() && took.get<double>() >= 0) clicks.push_back(took.get<double>());
      std::this_thread::sleep_for(300ms);
    }
    const Json trips = session.run_async(kRoundTrips);
    if (trips.is_object()) {
      info_ms = trips.value("info", 0.0);
      select_ms = trips.value("select", 0.0);
      info_kib = trips.value("size", 0.0) / 1024;
    }
    const Json gap = session.run_async(kClickOption);
    option_gap = gap.is_array() ? gap[0].get<double>() : -1;
    option_gap_at = gap.is_array() ? gap[1].get<double>() : -1;
    option_frame = gap.is_array() ? gap[2].get<double>() : -1;
  }
  std::sort(clicks.begin(), clicks.end());
  state.counters["open_ms"] = open_ms;
  state.counters["timer_gap_ms"] = opening.timer;
  state.counters["frame_gap_ms"] = opening.frame;
  state.counters["row_clicks"] = static_cast<double>(clicks.size());
  state.counters["row_click_median_ms"] = clicks.empty() ? -1 : clicks[clicks.size() / 2];
  state.counters["row_click_max_ms"] = clicks.empty() ? -1 : clicks.back();
  state.counters["option_gap_ms"] = option_gap;
  state.counters["option_gap_at_ms"] = option_gap_at;
  state.counters["option_frame_ms"] = option_frame;
  state.counters["info_ms"] = info_ms;
  state.counters["select_ms"] = select_ms;
  state.counters["info_kib"] = info_kib;
}
BENCHMARK(BM_LargeJob)->Arg(20)->Arg(1000)->Arg(4999)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
