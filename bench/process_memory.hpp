#pragma once
// What a running process holds, read from /proc for the desktop
// benchmarks: its resident and proportional memory, threads, open
// descriptors, and the processes it started (the web processes).

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pilvar::bench::process {

// A "Name:   value kB" line of a /proc file, in KiB; 0 when absent.
inline std::uint64_t field_kib(const std::filesystem::path& file, const std::string& name) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(name + ":")) continue;
    return std::stoull(line.substr(name.size() + 1));
  }
  return 0;
}

inline std::filesystem::path proc(pid_t pid) { return std::filesystem::path("/proc") / std::to_string(pid); }

inline double rss_mib(pid_t pid) { return field_kib(proc(pid) / "status", "VmRSS") / 1024.0; }
// The process's share of the pages it maps with others (the libraries every
// web process maps count once between them).
inline double pss_mib(pid_t pid) { return field_kib(proc(pid) / "smaps_rollup", "Pss") / 1024.0; }
inline std::uint64_t threads(pid_t pid) { return field_kib(proc(pid) / "status", "Threads"); }

inline std::uint64_t descriptors(pid_t pid) {
  std::error_code ignored;
  std::uint64_t count = 0;
  for (auto it = std::filesystem::directory_iterator(proc(pid) / "fd", ignored);
       it != std::filesystem::directory_iterator(); it.increment(ignored))
    ++count;
  return count;
}

inline std::string command_name(pid_t pid) {
  std::ifstream in(proc(pid) / "comm");
  std::string name;
  std::getline(in, name);
  return name;
}

inline pid_t parent_of(pid_t pid) {
  std::ifstream in(proc(pid) / "stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  // The name in parentheses may hold spaces; the state and the parent follow it.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::size_t at = close + 2;
  at = stat.find(' ', at);
  return at == std::string::npos ? 0 : static_cast<pid_t>(std::stol(stat.substr(at + 1)));
}

// Every process below `root`, at any depth.
inline std::vector<pid_t> descendants(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> all;
  std::error_code ignored;
  for (auto it = std::filesystem::directory_iterator("/proc", ignored); it != std::filesystem::directory_iterator();
       it.increment(ignored)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    all.emplace_back(pid, parent_of(pid));
  }
  std::vector<pid_t> found = {root};
  for (std::size_t at = 0; at < found.size(); ++at)
    for (const auto& [pid, parent] : all)
      if (parent == found[at]) found.push_back(pid);
  found.erase(found.begin());
  return found;
}

// The web processes among them (the system cuts names at 15 bytes).
inline std::vector<pid_t> web_processes(pid_t root) {
  std::vector<pid_t> web;
  for (const pid_t pid : descendants(root))
    if (command_name(pid).starts_with("WebKitWebProces")) web.push_back(pid);
  return web;
}

// The proportional memory of the process and everything it started.
inline double tree_pss_mib(pid_t root) {
  double total = pss_mib(root);
  for (const pid_t pid : descendants(root)) total += pss_mib(pid);
  return total;
}

// The resident memory of the process and everything it started, counting
// each process's shared pages in full (what a process monitor adds up).
inline double tree_rss_mib(pid_t root) {
  double total = rss_mib(root);
  for (const pid_t pid : descendants(root)) total += rss_mib(pid);
  return total;
}

}  // namespace pilvar::bench::process
