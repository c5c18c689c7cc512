#include "pilvar/engine/crash.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <sstream>
#include <string>
#include <system_error>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <toml++/toml.h>

#include "file_bytes.hpp"
#include "pilvar/core/engine_info.hpp"
#include "pilvar/core/utf8.hpp"
#include "pilvar/engine/logging.hpp"
#include "pilvar/engine/save/atomic.hpp"
#include "pilvar/engine/save/stale.hpp"
#include "selvo/utils/fault.hpp"

namespace pilvar::engine::crash {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "pilvar::crash";
constexpr std::string_view kMarkerName = "last-crash.toml";
constexpr std::string_view kPendingName = "pending-crash.toml";
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Frames of the backtrace a fault logs.
constexpr int kBacktraceFrames = 64;
// Room for the paths the signal handler uses, and for its marker.
constexpr std::size_t kPathRoom = 4096;
constexpr std::size_t kMarkerRoom = 256;
// The length of "2025-03-14T09:26:53Z" and of a Linux thread name.
constexpr std::size_t kTimeLength = 20;
constexpr std::size_t kThreadNameRoom = 16;
// A record is four short strings; the reader takes no more than this.
constexpr std::uint64_t kMaxRecordBytes = 64 * 1024;

// How long an exit waits for a fault of another thread to end the process,
// in tenths of a second, and the status it ends with if that never comes.
constexpr int kFaultWaitTenths = 50;
constexpr int kFaultStatus = 128 + SIGABRT;

// What the signal handler reads: filled before `signal_ready` says so, and
// never changed afterwards, so that the handler needs no lock and no
// allocation.
struct SignalPaths {
  char dir[kPathRoom];
  char marker[kPathRoom];
  char temp[kPathRoom];
  char version[33];
};
SignalPaths signal_paths{};
std::atomic<bool> signal_ready{false};

// The crash folder, set once; `dir_ready` publishes it.
fs::path crash_dir;
std::atomic<bool> dir_claimed{false};
std::atomic<bool> dir_ready{false};
// Set by the fault that gets to write the run's marker.
std::atomic<bool> marker_written{false};
// Set as the hook begins its work for a fault of any thread: from then on
// the process ends by that fault, never by an exit racing with it.
std::atomic<bool> fault_begun{false};

std::terminate_handler previous_terminate = nullptr;
struct sigaction previous_actions[NSIG];

// Set while this thread runs the hook's own work, so that a fault inside it
// goes straight to the replaced handler.
constinit thread_local bool in_hook = false;

// Async-signal-safe text building into a fixed buffer; cuts what doesn't fit.
struct FixedText {
  char* data;
  std::size_t room;
  std::size_t size = 0;

  void add(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length && size + 1 < room; ++i) data[size++] = text[i];
    data[size] = '\0';
  }
  void add(const char* text) { add(text, std::strlen(text)); }
  void digits(unsigned value, int width) {
    char out[8];
    for (int i = width - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
    add(out, static_cast<std::size_t>(width));
  }
};

// The UTC time as RFC 3339 with whole seconds, by arithmetic alone (gmtime
// may allocate and lock): the civil date of a day count.
void add_utc_time(FixedText& out, std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned month_index = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * month_index + 2) / 5 + 1;
  const unsigned month = month_index < 10 ? month_index + 3 : month_index - 9;
  const auto year = static_cast<unsigned>(static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2));
  out.digits(year, 4);
  out.add("-");
  out.digits(month, 2);
  out.add("-");
  out.digits(day, 2);
  out.add("T");
  out.digits(static_cast<unsigned>(rest / 3600), 2);
  out.add(":");
  out.digits(static_cast<unsigned>(rest / 60 % 60), 2);
  out.add(":");
  out.digits(static_cast<unsigned>(rest % 60), 2);
  out.add("Z");
}

std::int64_t now_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

// "main", the thread's own name, or "unnamed"; async-signal-safe.
void add_thread_name(FixedText& out) {
  if (::syscall(SYS_gettid) == ::getpid()) {
    out.add("main");
    return;
  }
  char name[kThreadNameRoom + 1] = {};
  if (::prctl(PR_GET_NAME, name) != 0 || name[0] == '\0') {
    out.add("unnamed");
    return;
  }
  out.add(name);
}

std::string current_thread_name() {
  char buffer[kThreadNameRoom + 8];
  FixedText name{buffer, sizeof buffer};
  add_thread_name(name);
  return {buffer, name.size};
}

std::string utc_now() {
  char buffer[kTimeLength + 1];
  FixedText time{buffer, sizeof buffer};
  add_utc_time(time, now_seconds());
  return {buffer, time.size};
}

bool write_whole(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The marker of a fatal signal, written with system calls alone: no
// allocation, no lock, no logging. A marker already there stays.
void write_signal_marker() {
  char buffer[kMarkerRoom];
  FixedText text{buffer, sizeof buffer};
  text.add("version = \"");
  text.add(signal_paths.version);
  text.add("\"\ntime = \"");
  add_utc_time(text, now_seconds());
  text.add("\"\nlocation = \"\"\nthread = \"");
  char name_buffer[kThreadNameRoom + 8];
  FixedText name{name_buffer, sizeof name_buffer};
  add_thread_name(name);
  for (std::size_t i = 0; i < name.size; ++i) {
    // Quotes and backslashes would need escapes; they never matter here.
    if (name_buffer[i] == '"' || name_buffer[i] == '\\' || static_cast<unsigned char>(name_buffer[i]) < 0x20) {
      name_buffer[i] = '_';
    }
  }
  text.add(name_buffer, name.size);
  text.add("\"\n");

  const int fd = ::open(signal_paths.temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);  // NOLINT
  if (fd < 0) return;
  bool whole = write_whole(fd, buffer, text.size);
  while (whole && ::fsync(fd) != 0) {
    if (errno != EINTR) whole = false;
  }
  ::close(fd);
  if (whole) ::link(signal_paths.temp, signal_paths.marker);
  ::unlink(signal_paths.temp);
  const int dir = ::open(signal_paths.dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // NOLINT
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void on_signal(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  fault_begun.store(true);
  if (!in_hook && signal_ready.load(std::memory_order_acquire) && !marker_written.exchange(true)) {
    write_signal_marker();
  }
  // The replaced handler takes over, as if ours had never run.
  const struct sigaction& previous = previous_actions[signal];
  ::sigaction(signal, &previous, nullptr);
  if ((previous.sa_flags & SA_SIGINFO) != 0) {
    if (previous.sa_sigaction != nullptr) previous.sa_sigaction(signal, info, context);
  } else if (previous.sa_handler == SIG_DFL) {
    // Blocked while this handler runs, so the default action ends the
    // process as this handler returns.
    ::raise(signal);
  } else if (previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
  }
  errno = saved_errno;
}

// The place of the fault the process ends on, when it is one the engine
// raised; other exceptions carry none.
std::string fault_location() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return {};
  try {
    std::rethrow_exception(current);
  } catch (const selvo::utils::InternalError& error) {
    const selvo::utils::FaultPlace& where = error.where();
    if (where.file != nullptr && *where.file != '\0') return location(where.file, where.line, where.column);
  } catch (...) {
  }
  return {};
}

[[noreturn]] void on_terminate() {
  fault_begun.store(true);
  if (!in_hook) {
    in_hook = true;
    report_fault(fault_location());
    in_hook = false;
  }
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

bool copy_into(char* out, const std::string& text) {
  if (text.size() >= kPathRoom) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

std::string backtrace_text() {
  void* frames[kBacktraceFrames];
  const int count = ::backtrace(frames, kBacktraceFrames);
  char** symbols = ::backtrace_symbols(frames, count);
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += '\n';
    text += symbols != nullptr ? symbols[i] : "?";
  }
  std::free(symbols);  // NOLINT: the C library allocated it
  return text;
}

// The part of a path after the leading "./" and "../" components, for paths
// that the build recorded relative to its build folder.
std::string_view without_leading_dots(std::string_view path) {
  for (;;) {
    if (path.starts_with("./")) {
      path.remove_prefix(2);
    } else if (path.starts_with("../")) {
      path.remove_prefix(3);
    } else {
      return path;
    }
  }
}

// A fault a caught region caught: one warning with its place and thread,
// never its message; no marker, no backtrace, no flush.
void log_caught(const char* file, std::uint32_t line, std::uint32_t column) {
  if (!logging::enabled(logging::Level::Warn)) return;
  const std::string where =
      file != nullptr && *file != '\0' ? location(file, line, column) : std::string("an unknown place");
  logging::warn(kTarget, "a caught panic at " + where + " on thread " + current_thread_name());
}

// Registered first, so it runs after the destructors of everything made
// later (the libraries' own statics among them): an exit that began while
// another thread faults waits for that fault to end the process.
void on_exit_hook() {
  if (fault_begun.load()) std::_Exit(final_status(0));
}

}  // namespace

int final_status(int status) {
  if (!fault_begun.load()) return status;
  // The faulting thread ends the process by its signal once its record is
  // written; this wait only gives it the time to.
  for (int waited = 0; waited < kFaultWaitTenths; ++waited) {
    const timespec tenth{0, 100'000'000};
    ::nanosleep(&tenth, nullptr);
  }
  return kFaultStatus;
}

void install_hook() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  const std::string version = core::engine_info().version;
  std::memcpy(signal_paths.version, version.c_str(), std::min(version.size(), sizeof signal_paths.version - 1));
  previous_terminate = std::set_terminate(on_terminate);
  std::atexit(on_exit_hook);
  core::set_caught_reporter(&log_caught);

  // A stack overflow leaves no stack for the handler; give the main thread
  // one of its own unless one is set already.
  static char alternate_stack[1 << 16];
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t mine{};
    mine.ss_sp = alternate_stack;
    mine.ss_size = sizeof alternate_stack;
    ::sigaltstack(&mine, nullptr);
  }
  for (const int signal : kFatalSignals) {
    struct sigaction action {};
    action.sa_sigaction = on_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, &previous_actions[signal]);
  }
}

void set_dir(const fs::path& dir) {
  save::stale::remove_stale_once(dir);
  std::error_code ignored;
  if (fs::is_regular_file(dir / kMarkerName, ignored)) {
    fs::remove(dir / kPendingName, ignored);
    fs::rename(dir / kMarkerName, dir / kPendingName, ignored);
  }
  if (dir_claimed.exchange(true)) return;
  crash_dir = dir;
  dir_ready.store(true, std::memory_order_release);
  const fs::path temp = dir / ("." + std::string(kMarkerName) + ".pilvar-" +
                               save::atomic::token_hex(save::atomic::unique_token()) + ".tmp");
  if (copy_into(signal_paths.dir, dir.native()) && copy_into(signal_paths.marker, (dir / kMarkerName).native()) &&
      copy_into(signal_paths.temp, temp.native())) {
    signal_ready.store(true, std::memory_order_release);
  }
}

std::optional<CrashMarker> take_pending(const fs::path& dir) {
  const fs::path path = dir / kPendingName;
  auto bytes = file_bytes::read_whole(path, kMaxRecordBytes);
  std::error_code ignored;
  if (!bytes) {
    const file_bytes::ReadError& error = bytes.error();
    if (error.missing()) return std::nullopt;
    logging::warn(kTarget, "the last run's crash record can't be read: " + error.text());
    if (error.kind == file_bytes::ReadError::Kind::Io) return std::nullopt;
    // Something stands under the record's name: it is taken as a record
    // that doesn't parse, once.
    fs::remove(path, ignored);
    return CrashMarker{};
  }
  fs::remove(path, ignored);
  CrashMarker marker;
  try {
    const toml::table table = toml::parse(core::utf8::to_valid(*bytes));
    const std::pair<const char*, std::string*> fields[] = {
        {"version", &marker.version}, {"time", &marker.time}, {"location", &marker.location}, {"thread", &marker.thread}};
    // A key that holds something else than a string leaves only its own
    // field empty.
    for (const auto& [key, field] : fields) {
      const toml::node* node = table.get(key);
      if (node != nullptr && node->is_string()) *field = node->as_string()->get();
    }
  } catch (const toml::parse_error&) {
    return CrashMarker{};
  }
  return marker;
}

void on_clean_exit() {
  if (!marker_written.load() || !dir_ready.load(std::memory_order_acquire)) return;
  std::error_code ignored;
  fs::remove(crash_dir / kMarkerName, ignored);
}

std::string location(std::string_view file, std::uint32_t line, std::uint32_t column) {
  std::string path(file);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  constexpr std::string_view kSourceRoot = PILVAR_SOURCE_ROOT "/";
  constexpr std::string_view kCompilerHeaders = "/usr/include/c++/";
  constexpr std::string_view kSystemHeaders = "/usr/include/";
  std::string_view kept = path;
  if (kept.starts_with(kSourceRoot)) {
    kept.remove_prefix(kSourceRoot.size());
  } else if (kept.starts_with(kCompilerHeaders)) {
    // Drops the compiler's version folder too.
    kept.remove_prefix(kCompilerHeaders.size());
    if (const auto slash = kept.find('/'); slash != std::string_view::npos) kept.remove_prefix(slash + 1);
  } else if (kept.starts_with(kSystemHeaders)) {
    kept.remove_prefix(kSystemHeaders.size());
  } else if (kept.starts_with('/') || (kept.size() >= 3 && kept.substr(1, 2) == ":/")) {
    const auto last = kept.rfind('/');
    const auto before = last == 0 ? std::string_view::npos : kept.rfind('/', last - 1);
    if (before != std::string_view::npos) kept.remove_prefix(before + 1);
    else if (last != 0) kept.remove_prefix(last + 1);
  } else {
    kept = without_leading_dots(kept);
  }
  return std::string(kept) + ":" + std::to_string(line) + ":" + std::to_string(column);
}

std::string marker_text(const CrashMarker& marker) {
  std::ostringstream text;
  const std::pair<const char*, const std::string*> fields[] = {
      {"version", &marker.version}, {"time", &marker.time}, {"location", &marker.location}, {"thread", &marker.thread}};
  for (const auto& [key, value] : fields) text << key << " = " << toml::value<std::string>(*value) << '\n';
  return text.str();
}

void write_marker(const fs::path& dir, const CrashMarker& marker) {
  const std::string text = marker_text(marker);
  // A marker already there stays; nothing else can be done about a failure.
  static_cast<void>(save::atomic::write_atomic(dir / kMarkerName, text, save::atomic::Mode::NoReplace));
}

void report_fault(std::string_view location) {
  const CrashMarker marker{core::engine_info().version, utc_now(), std::string(location), current_thread_name()};
  if (dir_ready.load(std::memory_order_acquire) && !marker_written.exchange(true)) write_marker(crash_dir, marker);
  if (logging::enabled(logging::Level::Error)) {
    const std::string where = location.empty() ? std::string("an unknown place") : std::string(location);
    logging::error(kTarget, "panic at " + where + " on thread " + marker.thread + " (Pilvar " + marker.version + ")");
    logging::error(kTarget, "backtrace:\n" + backtrace_text());
  }
  logging::flush();
}

}  // namespace pilvar::engine::crash
