// What the real program keeps of its windows, under a display server of its
// own: a window of a 5 MB CSV file (95,000 rows) opened beside a one-page
// note, shown until its first preview image loads, then closed, again and
// again. Reports the main process's resident memory before the first such
// window (`rss_start_mib`), at its highest while they were open
// (`rss_peak_mib`) and once the last has closed and the process has settled
// (`rss_end_mib`), with its threads, open descriptors and web processes
// before and after. `PILVAR_BENCH_WINDOWS` sets the number of windows (30).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "desktop_session.hpp"
#include "process_memory.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using pilvar::desktop::testing::DesktopSession;
using pilvar::desktop::testing::eventually;
namespace process = pilvar::bench::process;
using namespace std::chrono_literals;

constexpr const char* kPreviewShown = R"(
  const img = document.querySelector("[data-page] img");
  return img !== null && img.complete && img.naturalWidth > 0;
)";

// About 54 bytes a row under a header of five columns.
std::string csv_rows(std::size_t rows) {
  static const char* const kNames[] = {"Ana Ruiz", "Bo Chen", "Carla Diaz", "Dev Patel", "Eva Novak", "Femi Ade"};
  static const char* const kCities[] = {"Lisbon", "Osaka", "Quito", "Tampere", "Accra", "Leeds", "Cork"};
  std::uint64_t state = 7;
  const auto next = [&state](std::uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % bound;
  };
  std::string out = "id,name,city,amount,date\n";
  for (std::size_t row = 0; row < rows; ++row) {
    out += std::to_string(100000 + row) + ',' + kNames[next(6)] + ',' + kCities[next(7)] + ',' +
           std::to_string(next(100000)) + '.' + std::to_string(10 + next(90)) + ",2024-" +
           std::to_string(10 + next(3)) + '-' + std::to_string(10 + next(19)) + '\n';
  }
  return out;
}

std::size_t window_count() {
  const char* wanted = std::getenv("PILVAR_BENCH_WINDOWS");
  const long count = wanted ? std::strtol(wanted, nullptr, 10) : 30;
  return static_cast<std::size_t>(std::clamp(count, 1L, 500L));
}

// Waits until the resident memory has held within 2 MiB for a second, at
// most 30 s: the allocator and the render threads let go after the window.
double settled_rss(pid_t pid) {
  double last = process::rss_mib(pid);
  const auto until = Clock::now() + 30s;
  while (Clock::now() < until) {
    std::this_thread::sleep_for(1s);
    const double now = process::rss_mib(pid);
    if (std::abs(now - last) < 2.0) return now;
    last = now;
  }
  return last;
}

void BM_WindowsOfLargeCsvOpenedAndClosed(benchmark::State& state) {
  for (auto _ : state) {
    DesktopSession session;
    session.scratch().file("note.md", "# Note\n\nA short note.\n");
    session.scratch().file("rows.csv", csv_rows(95'000));
    auto& program = session.launch({(session.scratch() / "note.md").string()});
    session.attach();
    if (!session.switch_to_label("job-1") || !eventually(session, kPreviewShown)) {
      state.SkipWithError("the note's window showed no preview");
      return;
    }
    const std::string home_handle = session.window_handles().front();
    const pid_t pid = program.pid();
    const double rss_start = settled_rss(pid);
    const auto threads_start = process::threads(pid);
    const auto fds_start = process::descriptors(pid);
    const auto web_start = process::web_processes(pid).size();
    double peak = rss_start;
    const std::size_t windows = window_count();
    for (std::size_t window = 0; window < windows; ++window) {
      const std::string label = "job-" + std::to_string(window + 2);
      auto& second = session.launch({(session.scratch() / "rows.csv").string()});
      (void)second.wait(pilvar::desktop::testing::kPatience);
      if (!session.switch_to_label(label) || !eventually(session, kPreviewShown)) {
        state.SkipWithError(("no preview in " + label).c_str());
        return;
      }
      peak = std::max(peak, process::rss_mib(pid));
      session.command("DELETE", "/window");
      const auto until = Clock::now() + pilvar::desktop::testing::kPatience;
      while (session.window_handles().size() > 1 && Clock::now() < until) std::this_thread::sleep_for(50ms);
      session.switch_to(home_handle);
      peak = std::max(peak, process::rss_mib(pid));
    }
    state.counters["rss_start_mib"] = rss_start;
    state.counters["rss_peak_mib"] = peak;
    state.counters["rss_end_mib"] = settled_rss(pid);
    state.counters["threads_start"] = static_cast<double>(threads_start);
    state.counters["threads_end"] = static_cast<double>(process::threads(pid));
    state.counters["fds_start"] = static_cast<double>(fds_start);
    state.counters["fds_end"] = static_cast<double>(process::descriptors(pid));
    state.counters["web_processes_start"] = static_cast<double>(web_start);
    state.counters["web_processes_end"] = static_cast<double>(process::web_processes(pid).size());
    state.counters["windows"] = static_cast<double>(windows);
    session.command("DELETE", "/window");
    (void)program.wait(pilvar::desktop::testing::kPatience);
  }
}
BENCHMARK(BM_WindowsOfLargeCsvOpenedAndClosed)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
