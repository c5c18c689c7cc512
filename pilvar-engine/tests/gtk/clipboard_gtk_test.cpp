// The system clipboard through GTK on a display server of the test's own:
// text and a PNG that another program owns, pasted from a blocking thread
// while the main loop runs, and text copied back. The other program is this
// test binary started again as the clipboard's owner. Skipped when Xvfb is
// not installed.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "pilvar/engine/clipboard.hpp"
#include "pilvar/engine/clipboard_gtk.hpp"
#include "pilvar/render/prepare.hpp"
#include "support/fake_clipboard.hpp"

namespace pilvar::engine {
namespace clipboard_gtk_test {

constexpr std::chrono::seconds kStartWait{30};
// Set in the environment of the process that owns the clipboard.
constexpr const char* kOwnerVariable = "PILVAR_TEST_CLIPBOARD_OWNER";

// A process of the test's own that reports on a pipe (the descriptor
// `report_fd` in it) and ends with the test, however the test ends.
class Child final {
 public:
  static std::unique_ptr<Child> start(std::vector<std::string> args, const std::vector<std::string>& env,
                                      int report_fd) {
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return nullptr;
    const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> vars = env;
    for (char** each = environ; *each != nullptr; ++each) vars.emplace_back(*each);
    std::vector<char*> envp;
    for (std::string& var : vars) envp.push_back(var.data());
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (devnull >= 0) {
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
      }
      if (pipe_ends[1] == report_fd) {
        ::fcntl(report_fd, F_SETFD, 0);
      } else {
        ::dup2(pipe_ends[1], report_fd);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    if (devnull >= 0) ::close(devnull);
    ::close(pipe_ends[1]);
    if (pid < 0) {
      ::close(pipe_ends[0]);
      return nullptr;
    }
    return std::unique_ptr<Child>(new Child(pid, pipe_ends[0]));
  }

  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    ::close(report_);
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  // The first line the child reports; none when it ends or takes too long.
  std::optional<std::string> first_line() {
    std::string line;
    const auto until = std::chrono::steady_clock::now() + kStartWait;
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd ready{report_, POLLIN, 0};
      if (::poll(&ready, 1, 200) <= 0) continue;
      char chunk[64];
      const ssize_t got = ::read(report_, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      line.append(chunk, static_cast<std::size_t>(got));
    }
    if (line.find('\n') == std::string::npos) return std::nullopt;
    line.erase(line.find('\n'));
    return line;
  }

 private:
  Child(pid_t pid, int report) : pid_(pid), report_(report) {}

  pid_t pid_;
  int report_;
};

// An Xvfb of its own, which picks a free display number and reports it once
// it accepts connections. None when Xvfb is not installed; `why` says what
// went wrong.
std::unique_ptr<Child> display_server(std::string& display, std::string& why) {
  gchar* found = g_find_program_in_path("Xvfb");
  if (found == nullptr) {
    why = "Xvfb is not installed";
    return nullptr;
  }
  const std::string program(found);
  g_free(found);
  auto server = Child::start({program, "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24"}, {}, 3);
  const std::optional<std::string> number = server ? server->first_line() : std::nullopt;
  if (!number) {
    why = "Xvfb did not start";
    return nullptr;
  }
  display = ":" + *number;
  return server;
}

// GTK set up for the tests: no OpenGL (probing it under the sanitizers can
// hang in the driver's configuration reader) and no accessibility bus
// (whose connection is never released).
bool start_gtk() {
  ::setenv("GDK_GL", "disable", 1);
  ::setenv("NO_AT_BRIDGE", "1", 1);
  return gtk_init_check(nullptr, nullptr) != FALSE;
}

GtkClipboard* the_clipboard() {
  return gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
}

const std::string kPastedText = "# Pasted through GTK\n\nÉté, 夏, and a tab:\tthere.\n";

// The other program: owns the clipboard with the text or the picture, says
// "ready" on descriptor 3 and serves the clipboard until it is ended. Runs
// before the tests when the test binary is started as the owner.
[[noreturn]] void own_clipboard(std::string_view what) {
  if (!start_gtk()) ::_exit(2);
  if (what == "text") {
    gtk_clipboard_set_text(the_clipboard(), kPastedText.c_str(), -1);
  } else {
    const clipboard::Image picture = testing::small_image();
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(picture.width),
                                       static_cast<int>(picture.height));
    for (std::uint32_t y = 0; y < picture.height; ++y) {
      std::memcpy(gdk_pixbuf_get_pixels(pixbuf) + y * static_cast<std::uint32_t>(gdk_pixbuf_get_rowstride(pixbuf)),
                  picture.rgba.data() + y * picture.width * 4, picture.width * 4);
    }
    gtk_clipboard_set_image(the_clipboard(), pixbuf);
    g_object_unref(pixbuf);
  }
  gdk_display_sync(gdk_display_get_default());
  if (::write(3, "ready\n", 6) != 6) ::_exit(3);
  gtk_main();
  ::_exit(0);
}

[[maybe_unused]] const bool kIsOwner = [] {
  const char* what = std::getenv(kOwnerVariable);
  if (what != nullptr) own_clipboard(what);
  return false;
}();

// Another program that owns the clipboard, once it serves it.
std::unique_ptr<Child> owner_of(const std::string& what) {
  auto owner = Child::start({"/proc/self/exe"}, {std::string(kOwnerVariable) + "=" + what}, 3);
  if (!owner || owner->first_line() != "ready") return nullptr;
  return owner;
}

// Runs `work` on a thread of its own, as a blocking task of the command
// layer does, while this thread runs the main loop until it has finished.
// The thread starts once the loop runs, which holds the main context
// throughout, as the program's does.
void off_the_main_loop(const std::function<void()>& work) {
  struct Task {
    const std::function<void()>* work;
    GMainLoop* loop;
    std::thread thread;
  };
  Task task{&work, g_main_loop_new(nullptr, FALSE), {}};
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* task = static_cast<Task*>(data);
        task->thread = std::thread([task] {
          (*task->work)();
          g_main_loop_quit(task->loop);
        });
        return G_SOURCE_REMOVE;
      },
      &task);
  g_main_loop_run(task.loop);
  task.thread.join();
  g_main_loop_unref(task.loop);
}

TEST(SystemClipboard, PastesTextAndAPngFromAnotherProgramAndCopiesText) {
  std::string display;
  std::string why;
  const std::unique_ptr<Child> server = display_server(display, why);
  if (!server) GTEST_SKIP() << "no display server for the GTK clipboard: " << why;
  ::setenv("DISPLAY", display.c_str(), 1);
  ASSERT_TRUE(start_gtk()) << "GTK could not open " << display;
  clipboard::SystemClipboard system;

  std::unique_ptr<Child> owner = owner_of("text");
  ASSERT_TRUE(owner);
  selvo::utils::Expected<clipboard::PastedContent, render::EngineError> pasted =
      selvo::utils::unexpected(render::EngineError::of_paste_empty());
  bool image_offered = true;
  off_the_main_loop([&] {
    image_offered = system.has_image();
    pasted = clipboard::paste_source(system);
  });
  EXPECT_FALSE(image_offered);
  ASSERT_TRUE(pasted) << pasted.error().code();
  const auto* pasted_text = std::get_if<render::prepare::PastedText>(&pasted->source);
  ASSERT_NE(pasted_text, nullptr);
  EXPECT_EQ(pasted_text->text, kPastedText);
  EXPECT_FALSE(pasted->image_too);

  // A picture, as a screenshot tool puts it there; it comes over as PNG.
  owner.reset();
  owner = owner_of("image");
  ASSERT_TRUE(owner);
  selvo::utils::Expected<std::optional<std::string>, std::string> no_text = std::optional<std::string>("x");
  selvo::utils::Expected<std::optional<clipboard::Image>, std::string> read = std::optional<clipboard::Image>();
  off_the_main_loop([&] {
    image_offered = system.has_image();
    no_text = system.text();
    read = system.image();
    pasted = clipboard::paste_source(system);
  });
  EXPECT_TRUE(image_offered);
  ASSERT_TRUE(no_text);
  EXPECT_FALSE(*no_text);
  ASSERT_TRUE(read) << read.error();
  ASSERT_TRUE(*read);
  const clipboard::Image picture = testing::small_image();
  EXPECT_EQ((*read)->width, picture.width);
  EXPECT_EQ((*read)->height, picture.height);
  EXPECT_EQ((*read)->rgba, picture.rgba);
  ASSERT_TRUE(pasted) << pasted.error().code();
  const auto* pasted_image = std::get_if<render::prepare::PastedImage>(&pasted->source);
  ASSERT_NE(pasted_image, nullptr);
  const auto loaded = render::prepare::pasted_image(pasted_image->bytes, pasted_image->at);
  ASSERT_TRUE(loaded) << loaded.error().code();
  EXPECT_EQ(loaded->kind, core::SourceKind::Image);
  owner.reset();

  // Copying a text makes this program the owner; on the main loop's own
  // thread the call runs at once.
  ASSERT_TRUE(clipboard::write_text(system, "Pilvar diagnostics"));
  const auto copied = system.text();
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->value_or(""), "Pilvar diagnostics");
  EXPECT_FALSE(system.has_image());
}

}  // namespace clipboard_gtk_test
}  // namespace pilvar::engine
