#pragma once
// Crash records: a fault that nobody catches leaves a small marker,
// "last-crash.toml", in the application's support folder; the next start
// turns it into "pending-crash.toml", the previous run's report, which the
// app shell takes once. A clean exit removes a marker this run wrote. The
// records hold where the fault happened, never what the user worked on.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pilvar/core/caught.hpp"

namespace pilvar::engine::crash {

// The regions that catch internal faults themselves hold a CaughtScope.
using core::caught_depth;
using core::CaughtScope;

// One fault's record.
struct CrashMarker {
  std::string version;
  // UTC, RFC 3339 with whole seconds: 2025-03-14T09:26:53Z.
  std::string time;
  // The shortened source location, "path:line:column"; empty when the
  // fault gave none (a fatal signal).
  std::string location;
  // "main", the thread's own name, or "unnamed".
  std::string thread;

  bool operator==(const CrashMarker&) const = default;
};

// Installs the fault hook: uncaught exceptions (through std::terminate) and
// fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT). The handlers in
// force before keep running after it. Called first thing, before any other
// thread starts.
void install_hook();

// The status the process ends with: `status`, unless a fault has begun on
// some thread, which then ends the process itself; should it not within a
// few seconds, a failure status, never 0. An exit (also the one after
// `main` returns) checks the same once the hook is installed.
int final_status(int status);

// Turns a left-over marker in `dir` into the pending report and records
// `dir` as the crash folder; the first call's folder is the one kept.
void set_dir(const std::filesystem::path& dir);

// Reads and removes the pending report of `dir`; none when there is none.
// A report that doesn't parse gives a record of empty fields.
std::optional<CrashMarker> take_pending(const std::filesystem::path& dir);

// Removes the marker this run wrote, if it wrote one.
void on_clean_exit();

// The shortened location of a fault in a source file: a path inside the
// source tree relative to it, a system header without its include folder,
// any other absolute path as its last two components.
std::string location(std::string_view file, std::uint32_t line, std::uint32_t column);

// The hook's own work for an uncaught fault at `location`: the run's first
// such fault writes the marker (once the crash folder is set), and the
// fault is logged with a backtrace. The process is expected to end after it.
void report_fault(std::string_view location);

// Writes `dir`/"last-crash.toml" unless one is there already.
void write_marker(const std::filesystem::path& dir, const CrashMarker& marker);

// The marker as a TOML document of four strings.
std::string marker_text(const CrashMarker& marker);

}  // namespace pilvar::engine::crash
