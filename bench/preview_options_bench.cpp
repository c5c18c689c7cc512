// From an options change to the first new preview image on screen, in the
// real program under its own display server: a 10-page Markdown file, its
// body size changed 20 times. Each change is timed in the page, from the
// options sent to page 1's new image shown (decoded and in place), beside
// the time until the native side reported the new revision rendered (the
// render alone, with the event's trip to the page).
//
//   build/<dir>/bench/preview_options_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "desktop_session.hpp"
#include "job_window.hpp"

namespace {

using pilvar::desktop::testing::DesktopSession;
using pilvar::desktop::testing::Json;

constexpr int kChanges = 20;

// One options change, timed in the page: {render, shown} in milliseconds.
constexpr const char* kChangeOnce = R"(
  const done = arguments[arguments.length - 1];
  const size = arguments[0];
  const post = (message) => window.webkit.messageHandlers.pilvar.postMessage(JSON.stringify(message))
      .then((text) => JSON.parse(text));
  (async () => {
    const intake = await post({op: "invoke", command: "intake_current", args: {}});
    const job = intake.value.job;
    const info = await post({op: "invoke", command: "job_info", args: {job: job.job}});
    const options = {...info.value.options, body_size_pt: size};
    // The rendered events with their arrival, which may come before the options' answer.
    const deliver = window.__PILVAR__.deliver;
    const arrivals = [];
    window.__PILVAR__.deliver = (event, payload) => {
      if (event === "job://rendered") arrivals.push({rev: payload.rev, at: performance.now()});
      deliver(event, payload);
    };
    const start = performance.now();
    const set = await post({op: "invoke", command: "job_set_options", args: {job: job.job, options}});
    const rev = set.value.rev;
    const wanted = "/" + rev + "/0.png";
    // Page 1's image element takes the new address once the new image has decoded.
    const shown = await new Promise((resolve) => {
      const isShown = () => document.querySelector("img[alt='Page 1']")?.getAttribute("src").includes(wanted) ?? false;
      if (isShown()) return resolve(performance.now());
      const observer = new MutationObserver(() => {
        if (!isShown()) return;
        observer.disconnect();
        resolve(performance.now());
      });
      observer.observe(document.body, {subtree: true, childList: true, attributes: true, attributeFilter: ["src"]});
    });
    window.__PILVAR__.deliver = deliver;
    const rendered = arrivals.find((arrival) => arrival.rev >= rev);
    done({render: (rendered ? rendered.at : shown) - start, shown: shown - start});
  })().catch((e) => done({error: String(e)}));
)";

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const auto middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void BM_OptionsChangeToFirstNewPage(benchmark::State& state) {
  DesktopSession session;
  session.scratch().file("ten.md", pilvar::desktop::testing::long_markdown(10));
  session.launch({(session.scratch() / "ten.md").string()});
  session.attach();
  if (!session.switch_to_label("job-1") ||
      !pilvar::desktop::testing::wait_until(session, pilvar::desktop::testing::kFirstPageShown)) {
    state.SkipWithError("the job window showed no page");
    return;
  }
  std::vector<double> render;
  std::vector<double> shown;
  int change = 0;
  for (auto _ : state) {
    const Json answer = session.command(
        "POST", "/execute/async", Json{{"script", kChangeOnce}, {"args", Json::array({change % 2 ? 11 : 12})}});
    ++change;
    if (!answer.contains("shown")) {
      state.SkipWithError(("an options change failed: " + answer.dump()).c_str());
      return;
    }
    render.push_back(answer["render"].get<double>());
    shown.push_back(answer["shown"].get<double>());
    state.SetIterationTime(shown.back() / 1000.0);
  }
  state.counters["shown_median_ms"] = median(shown);
  state.counters["render_median_ms"] = median(render);
}

BENCHMARK(BM_OptionsChangeToFirstNewPage)->Iterations(kChanges)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
