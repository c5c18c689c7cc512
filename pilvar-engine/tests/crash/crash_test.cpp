#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pilvar/emit/math/convert.hpp"
#include "pilvar/emit/math/latex.hpp"
#include "pilvar/engine/crash.hpp"
#include "pilvar/engine/intake/queue.hpp"
#include "pilvar/render/convert.hpp"
#include "selvo/utils/message_result.hpp"
#include "selvo/utils/fault.hpp"
#include "support/scratch.hpp"

// The address sanitizer keeps fatal signals to itself unless told to let the
// program's own handler run first, as it does outside the sanitized builds.
extern "C" const char* __asan_default_options() {  // NOLINT(readability-identifier-naming)
  return "allow_user_segv_handler=1";
}

namespace pilvar::engine::crash {
namespace crash_test {

namespace fs = std::filesystem;
using test::read_text;
using test::ScratchFolder;
using test::write_text;

// Each case below runs its fault in a child process that starts the way the
// program does: the hook first, then the crash folder.
void start(const ScratchFolder& dir) {
  install_hook();
  set_dir(dir.path());
}

void throws() { throw std::runtime_error("no one catches this"); }
void (*volatile thrower)() = throws;
// An exception that leaves a function that may not throw ends the process.
void uncaught() noexcept { thrower(); }

constexpr std::uint32_t kFaultLine = __LINE__ + 1;
void faults() { selvo::utils::fault("a broken invariant"); }
void (*volatile faulter)() = faults;
void uncaught_fault() noexcept { faulter(); }

// Runs `body` in a forked child; its exit status as waitpid gives it.
template <class Body>
int in_child(Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// A later start of the program: the crash folder is recorded once per
// process, so each start runs in a child of its own.
void next_start(const ScratchFolder& dir) {
  in_child([&] { set_dir(dir.path()); });
}

bool died(int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; }
bool exited_cleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

int markers(const ScratchFolder& dir) { return fs::exists(dir / "last-crash.toml") ? 1 : 0; }

bool rfc3339_utc(const std::string& time) {
  if (time.size() != 20) return false;
  for (std::size_t i = 0; i < time.size(); ++i) {
    const char expected = "dddd-dd-ddTdd:dd:ddZ"[i];
    if (expected == 'd' ? !std::isdigit(static_cast<unsigned char>(time[i])) : time[i] != expected) return false;
  }
  return true;
}

TEST(CrashHook, AnUncaughtExceptionLeavesOneMarker) {
  const ScratchFolder dir;
  EXPECT_TRUE(died(in_child([&] { start(dir), uncaught(); })));
  ASSERT_EQ(markers(dir), 1);
  const std::string text = read_text(dir / "last-crash.toml");
  EXPECT_TRUE(text.starts_with("version = '1.8.3'\ntime = '")) << text;

  // The next start makes it the pending report, taken once.
  next_start(dir);
  EXPECT_EQ(markers(dir), 0);
  const auto pending = take_pending(dir.path());
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->version, "1.8.3");
  EXPECT_EQ(pending->thread, "main");
  EXPECT_TRUE(rfc3339_utc(pending->time)) << pending->time;
  EXPECT_FALSE(take_pending(dir.path()));
}

TEST(CrashHook, AnUncaughtFaultNamesWhereItWasRaised) {
  const ScratchFolder dir;
  EXPECT_TRUE(died(in_child([&] { start(dir), uncaught_fault(); })));
  next_start(dir);
  const auto pending = take_pending(dir.path());
  ASSERT_TRUE(pending);
  // The source path relative to the tree, then the line and column of the
  // call in `faults`.
  EXPECT_TRUE(pending->location.starts_with("pilvar-engine/tests/crash/crash_test.cpp:")) << pending->location;
  EXPECT_NE(pending->location.find(":" + std::to_string(kFaultLine) + ":"), std::string::npos) << pending->location;
}

TEST(CrashHook, AFatalSignalLeavesOneMarker) {
  const ScratchFolder dir;
  EXPECT_TRUE(died(in_child([&] { start(dir), std::raise(SIGSEGV); })));
  ASSERT_EQ(markers(dir), 1);
  EXPECT_TRUE(fs::is_empty(dir.path()) == false);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u) << "no temporary file stays";
  next_start(dir);
  const auto pending = take_pending(dir.path());
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->version, "1.8.3");
  EXPECT_EQ(pending->thread, "main");
  EXPECT_EQ(pending->location, "");
  EXPECT_TRUE(rfc3339_utc(pending->time)) << pending->time;
}

TEST(CrashHook, AFaultOnANamedThreadRecordsItsName) {
  const ScratchFolder dir;
  EXPECT_TRUE(died(in_child([&] {
    start(dir);
    std::thread([] {
      pthread_setname_np(pthread_self(), "pilvar-render-2");
      uncaught();
    }).join();
  })));
  next_start(dir);
  EXPECT_EQ(take_pending(dir.path())->thread, "pilvar-render-2");
}

// A fault's handler that never hands the process back: the thread stays in
// it, as one still writing its record does.
void stays(int) {
  for (;;) ::pause();
}

TEST(CrashHook, AnExitWhileAnotherThreadFaultsDoesNotEndWithZero) {
  const ScratchFolder dir;
  const int status = in_child([&] {
    struct sigaction keeps {};
    keeps.sa_handler = stays;
    sigemptyset(&keeps.sa_mask);
    ::sigaction(SIGSEGV, &keeps, nullptr);
    start(dir);
    std::thread([] { ::pthread_kill(::pthread_self(), SIGSEGV); }).detach();
    while (markers(dir) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The main thread ends the run while the faulting thread is still in
    // its handler.
    std::exit(0);
  });
  EXPECT_TRUE(died(status)) << status;
  EXPECT_EQ(markers(dir), 1);
}

TEST(CrashHook, OnlyTheFirstFaultOfARunWritesTheMarker) {
  const ScratchFolder dir;
  EXPECT_TRUE(died(in_child([&] {
    start(dir);
    report_fault("pilvar-engine/src/a.cpp:1:2");
    std::raise(SIGSEGV);
  })));
  next_start(dir);
  EXPECT_EQ(take_pending(dir.path())->location, "pilvar-engine/src/a.cpp:1:2");
}

TEST(CrashHook, ACaughtFaultLeavesNoMarker) {
  const ScratchFolder dir;
  EXPECT_TRUE(exited_cleanly(in_child([&] {
    start(dir);
    const CaughtScope region;
    const auto caught = selvo::utils::catch_faults([] { selvo::utils::fault("a broken invariant"); });
    if (caught.has_value()) ::_exit(1);
  })));
  EXPECT_EQ(markers(dir), 0);
}

// Whether the log holds the hook's warning for the fault of `faults`, with
// its place and the thread, and without the fault's message.
bool logged_caught(const test::LogCapture& log, std::string_view thread) {
  for (const std::string& line : log.lines()) {
    if (line.starts_with("warning") &&
        line.find("[pilvar::crash] a caught panic at pilvar-engine/tests/crash/crash_test.cpp:" +
                  std::to_string(kFaultLine) + ":") != std::string::npos &&
        line.ends_with(" on thread " + std::string(thread)) && line.find("broken invariant") == std::string::npos)
      return true;
  }
  return false;
}

TEST(CrashHook, AFaultTheRenderCatchesIsLoggedWithItsPlaceAndThread) {
  const ScratchFolder dir;
  EXPECT_TRUE(exited_cleanly(in_child([&] {
    start(dir);
    const test::LogCapture log;
    if (render::convert::guard([] { faulter(); })) ::_exit(1);
    if (!logged_caught(log, "main")) ::_exit(2);
  })));
  EXPECT_EQ(markers(dir), 0);
}

// A translator that breaks an invariant on every formula.
class FaultingTranslator final : public emit::math::latex::Translator {
 public:
  selvo::utils::MessageResult<std::string> translate(std::string_view) const override {
    faulter();
    return std::string();
  }
  std::span<const emit::math::latex::Command> commands() const override { return {}; }
};

TEST(CrashHook, AFaultTheMathTranslationCatchesIsLoggedWithItsPlaceAndThread) {
  const ScratchFolder dir;
  EXPECT_TRUE(exited_cleanly(in_child([&] {
    start(dir);
    const test::LogCapture log;
    const FaultingTranslator translator;
    const emit::math::Conversion converted = emit::math::convert_uncached("x^2", translator);
    if (converted != emit::math::Conversion{emit::math::Conversion::Refused{"the converter stopped"}}) ::_exit(1);
    if (!logged_caught(log, "main")) ::_exit(2);
  })));
  EXPECT_EQ(markers(dir), 0);
}

TEST(CrashHook, AFaultWhileAGatheredBatchIsHandledIsLoggedWithItsPlaceAndThread) {
  const ScratchFolder dir;
  EXPECT_TRUE(exited_cleanly(in_child([&] {
    start(dir);
    const test::LogCapture log;
    std::atomic<bool> delivered{false};
    auto queue = intake::GatherQueue::spawn([&](intake::GatherEvent event) {
      if (std::holds_alternative<intake::GatherEvent::Started>(event.value)) faulter();
      delivered = true;
    });
    if (!queue) ::_exit(1);
    (*queue)->push({"/tmp/a.md"});
    // The batch's paths still arrive after the fault in its start.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!delivered && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    queue->reset();
    if (!delivered) ::_exit(2);
    if (!logged_caught(log, "pilvar-intake")) ::_exit(3);
    bool queue_line = false;
    for (const std::string& line : log.lines())
      queue_line = queue_line || (line.starts_with("error") &&
                                  line.find("[pilvar_engine::intake::queue] intake: handing out a selection "
                                            "panicked") != std::string::npos);
    if (!queue_line) ::_exit(4);
  })));
  EXPECT_EQ(markers(dir), 0);
}

TEST(CrashHook, ACleanExitRemovesOnlyTheMarkerOfItsOwnRun) {
  const ScratchFolder dir;
  EXPECT_TRUE(exited_cleanly(in_child([&] {
    start(dir);
    report_fault("pilvar-engine/src/a.cpp:1:2");
    if (!fs::exists(dir / "last-crash.toml")) ::_exit(1);
    on_clean_exit();
  })));
  EXPECT_EQ(markers(dir), 0);
  EXPECT_FALSE(fs::exists(dir / "pending-crash.toml"));

  // A marker this run did not write (a rename at start failed) stays.
  EXPECT_TRUE(exited_cleanly(in_child([&] {
    start(dir);
    write_text(dir / "last-crash.toml", "version = \"1.0\"\n");
    on_clean_exit();
  })));
  EXPECT_EQ(markers(dir), 1);
}

TEST(SetDir, ANewerMarkerReplacesAnOlderReportAndAFolderIsLeftAlone) {
  const ScratchFolder dir;
  write_text(dir / "pending-crash.toml", "version = \"old\"\n");
  write_text(dir / "last-crash.toml", "version = \"new\"\n");
  next_start(dir);
  EXPECT_EQ(take_pending(dir.path())->version, "new");
  EXPECT_EQ(markers(dir), 0);

  fs::create_directories(dir / "last-crash.toml");
  next_start(dir);
  EXPECT_TRUE(fs::is_directory(dir / "last-crash.toml"));
  EXPECT_FALSE(take_pending(dir.path()));
}

struct Pending {
  const char* toml;
  CrashMarker expected;
};

class TakePending : public testing::TestWithParam<Pending> {};

TEST_P(TakePending, ReadsTheFourStringsOrNothing) {
  const ScratchFolder dir;
  write_text(dir / "pending-crash.toml", GetParam().toml);
  EXPECT_EQ(take_pending(dir.path()), GetParam().expected);
  EXPECT_FALSE(fs::exists(dir / "pending-crash.toml"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, TakePending,
    testing::Values(Pending{"time = \"2025-03-14T09:26:53Z\"\nthread = \"main\"\nother = 3\n",
                            {"", "2025-03-14T09:26:53Z", "", "main"}},
                    // One field that isn't a string costs only itself.
                    Pending{"time = 5\nthread = \"main\"\n", {"", "", "", "main"}},
                    Pending{"version = \"1\"\nversion = \"2\"\n", {}},
                    Pending{"version = \"1.8.3\"\ntime = \"2025-03-14T09:26", {}},
                    Pending{"not toml at all [", {}}, Pending{"thread = \"m\xff\"\n", {"", "", "", "m\xef\xbf\xbd"}}));

// What else may stand under the record's name: it is taken without
// blocking or reading without bound, counts as a record that doesn't parse
// and is gone afterwards (a link without its target).
enum class Found { Fifo, DevZeroLink, Oversized };

class OutsidePending : public testing::TestWithParam<Found> {};

TEST_P(OutsidePending, IsTakenOnceAsAnEmptyRecord) {
  const ScratchFolder dir;
  const fs::path pending = dir / "pending-crash.toml";
  switch (GetParam()) {
    case Found::Fifo:
      ASSERT_EQ(::mkfifo(pending.c_str(), 0600), 0);
      break;
    case Found::DevZeroLink:
      fs::create_symlink("/dev/zero", pending);
      break;
    case Found::Oversized:
      write_text(pending, "version = \"1.8.3\"\n" + std::string(1 << 20, '#'));
      break;
  }
  const test::LogCapture log;
  EXPECT_EQ(take_pending(dir.path()), CrashMarker{});
  EXPECT_FALSE(fs::exists(fs::symlink_status(pending)));
  EXPECT_FALSE(take_pending(dir.path()));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("warning [pilvar::crash] the last run's crash record can't be read: "));
  EXPECT_TRUE(fs::exists("/dev/zero"));
}

INSTANTIATE_TEST_SUITE_P(Files, OutsidePending, testing::Values(Found::Fifo, Found::DevZeroLink, Found::Oversized));

// A crash while the record was written leaves its temporary behind; the
// next start removes it and leaves other files of the folder alone.
TEST(SetDir, RemovesTheTemporaryOfAKilledRecord) {
  const ScratchFolder dir;
  const fs::path temp = dir / ".last-crash.toml.pilvar-00112233445566ff.tmp";
  const fs::path other = dir / ".last-crash.toml.swp";
  write_text(temp, "version = ");
  write_text(other, "kept");
  for (const fs::path& path : {temp, other}) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  next_start(dir);
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_TRUE(fs::exists(other));
}

TEST(MarkerText, ReadsBackAsTheSameRecord) {
  const ScratchFolder dir;
  const CrashMarker marker{"1.8.3", "2025-03-14T09:26:53Z", "a \"quoted\" \\ path.cpp:1:2", "main"};
  write_text(dir / "pending-crash.toml", marker_text(marker));
  EXPECT_EQ(take_pending(dir.path()), marker);
  EXPECT_TRUE(marker_text(marker).starts_with("version = '1.8.3'\ntime = "));
}

struct Located {
  const char* file;
  const char* shown;
};

class Location : public testing::TestWithParam<Located> {};

TEST_P(Location, ShortensThePath) { EXPECT_EQ(location(GetParam().file, 12, 5), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(
    Paths, Location,
    testing::Values(Located{"pilvar-engine/src/job.cpp", "pilvar-engine/src/job.cpp:12:5"},
                    Located{"../../pilvar-engine/src/job.cpp", "pilvar-engine/src/job.cpp:12:5"},
                    Located{PILVAR_SOURCE_ROOT_FOR_TESTS "/selvo/eval/src/call.cpp", "selvo/eval/src/call.cpp:12:5"},
                    Located{"pilvar-engine\\src\\job.cpp", "pilvar-engine/src/job.cpp:12:5"},
                    Located{"/usr/include/c++/12/bits/stl_vector.h", "bits/stl_vector.h:12:5"},
                    Located{"/usr/include/nlohmann/json.hpp", "nlohmann/json.hpp:12:5"},
                    Located{"/home/someone/elsewhere/deep/file.cpp", "deep/file.cpp:12:5"},
                    Located{"C:\\Users\\someone\\src\\main.cpp", "src/main.cpp:12:5"},
                    Located{"/main.cpp", "/main.cpp:12:5"}));

}  // namespace crash_test
}  // namespace pilvar::engine::crash
