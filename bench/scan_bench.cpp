// Folder scanning: generated trees of 1,000 to 20,000 files (the 5,000-file
// cap stops the largest with its error) and a real tree of the system's
// headers, with the time per listed file. The scan is linear in the number
// of entries: time per file stays flat as the tree grows.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

#include "pilvar/engine/intake/scan.hpp"

namespace {

namespace fs = std::filesystem;
using pilvar::engine::ScanReporter;

// `files` Markdown files, 100 a folder, the folders nested ten deep in turn.
// Removed when the program ends.
struct Trees {
  std::map<int, fs::path> made;
  ~Trees() {
    std::error_code ignored;
    for (const auto& [files, root] : made) fs::remove_all(root, ignored);
  }
};

const fs::path& tree_of(int files) {
  static Trees trees;
  auto [at, fresh] = trees.made.try_emplace(files);
  if (!fresh) return at->second;
  std::string pattern = (fs::temp_directory_path() / "pilvar-scan-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  at->second = pattern;
  fs::path folder = at->second;
  for (int i = 0; i < files; ++i) {
    if (i % 100 == 0) {
      folder = (i / 100) % 10 == 0 ? at->second / ("part" + std::to_string(i / 1000)) : folder / "deeper";
      fs::create_directories(folder);
    }
    std::ofstream(folder / ("note" + std::to_string(i) + ".md")) << "x";
  }
  return at->second;
}

void scan(benchmark::State& state, const fs::path& root) {
  pilvar::core::ScanOptions options;
  options.subfolders = true;
  std::size_t found = 0;
  bool capped = false;
  for (auto _ : state) {
    ScanReporter reporter;
    auto scanned = pilvar::engine::intake::scan::scan_folder(root, options, pilvar::engine::kMaxJobFiles, reporter);
    capped = !scanned;
    found = scanned ? scanned->found.size() : pilvar::engine::kMaxJobFiles;
    benchmark::DoNotOptimize(found);
  }
  state.counters["files"] = static_cast<double>(found);
  state.counters["capped"] = capped ? 1 : 0;
  state.counters["per_file"] =
      benchmark::Counter(static_cast<double>(found), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_ScanGenerated(benchmark::State& state) { scan(state, tree_of(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_ScanGenerated)->Arg(1000)->Arg(4000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ScanSystemHeaders(benchmark::State& state) { scan(state, "/usr/include"); }
BENCHMARK(BM_ScanSystemHeaders)->Unit(benchmark::kMillisecond);

}  // namespace
