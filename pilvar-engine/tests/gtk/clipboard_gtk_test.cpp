// The system clipboard through GTK on a display server of the test's own:
// text and a PNG pasted from a blocking thread while the main loop runs,
// and text copied back. Skipped when no display server can be started.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "pilvar/emit/image/convert.hpp"
#include "pilvar/engine/clipboard.hpp"
#include "pilvar/engine/clipboard_gtk.hpp"
#include "pilvar/render/prepare.hpp"
#include "support/fake_clipboard.hpp"

namespace pilvar::engine {
namespace clipboard_gtk_test {

constexpr std::chrono::seconds kStartWait{30};

// An Xvfb of its own: it picks a free display number and writes it to a
// pipe once it accepts connections.
class DisplayServer final {
 public:
  // None when Xvfb is not installed; `why` says what went wrong otherwise.
  static std::unique_ptr<DisplayServer> start(std::string& why) {
    gchar* found = g_find_program_in_path("Xvfb");
    if (found == nullptr) {
      why = "Xvfb is not installed";
      return nullptr;
    }
    const std::string program(found);
    g_free(found);
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
      why = "no pipe";
      return nullptr;
    }
    const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::vector<std::string> args = {program, "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The server ends with the test, however the test ends.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (pipe_ends[1] == 3) {
        ::fcntl(3, F_SETFD, 0);
      } else {
        ::dup2(pipe_ends[1], 3);
      }
      if (devnull >= 0) {
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    if (devnull >= 0) ::close(devnull);
    ::close(pipe_ends[1]);
    if (pid < 0) {
      ::close(pipe_ends[0]);
      why = "Xvfb could not be started";
      return nullptr;
    }
    auto server = std::unique_ptr<DisplayServer>(new DisplayServer(pid));
    std::string number;
    const auto until = std::chrono::steady_clock::now() + kStartWait;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd ready{pipe_ends[0], POLLIN, 0};
      if (::poll(&ready, 1, 200) <= 0) continue;
      char chunk[16];
      const ssize_t got = ::read(pipe_ends[0], chunk, sizeof chunk);
      if (got <= 0) break;
      number.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(pipe_ends[0]);
    if (number.find('\n') == std::string::npos) {
      why = "Xvfb did not report its display";
      return nullptr;
    }
    number.erase(number.find('\n'));
    server->display_ = ":" + number;
    // The server is ready once its socket is there.
    const std::string socket = "/tmp/.X11-unix/X" + number;
    struct stat seen {};
    while (::stat(socket.c_str(), &seen) != 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return server;
  }

  DisplayServer(const DisplayServer&) = delete;
  DisplayServer& operator=(const DisplayServer&) = delete;
  ~DisplayServer() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  const std::string& display() const { return display_; }

 private:
  explicit DisplayServer(pid_t pid) : pid_(pid) {}

  pid_t pid_;
  std::string display_;
};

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

GtkClipboard* the_clipboard() {
  return gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
}

TEST(SystemClipboard, PastesTextAndAPngAndCopiesText) {
  std::string why;
  const std::unique_ptr<DisplayServer> server = DisplayServer::start(why);
  if (!server) GTEST_SKIP() << "no display server for the GTK clipboard: " << why;
  ::setenv("DISPLAY", server->display().c_str(), 1);
  // The clipboard needs no OpenGL, and probing it under the sanitizers can
  // hang in the driver's configuration reader.
  ::setenv("GDK_GL", "disable", 1);
  // Nor the accessibility bus, whose connection is never released.
  ::setenv("NO_AT_BRIDGE", "1", 1);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK could not open " << server->display();
  clipboard::SystemClipboard system;

  const std::string text = "# Pasted through GTK\n\nÉté, 夏, and a tab:\tthere.\n";
  gtk_clipboard_set_text(the_clipboard(), text.c_str(), -1);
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
  EXPECT_EQ(pasted_text->text, text);
  EXPECT_FALSE(pasted->image_too);

  // A PNG on the clipboard, as a screenshot tool puts it there.
  const clipboard::Image picture = testing::small_image();
  const auto png = emit::image::convert::encode_png_rgba(picture.width, picture.height, picture.rgba);
  ASSERT_TRUE(png);
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  ASSERT_NE(loader, nullptr);
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader, png->data(), png->size(), nullptr));
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
  gtk_clipboard_set_image(the_clipboard(), gdk_pixbuf_loader_get_pixbuf(loader));
  g_object_unref(loader);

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
  EXPECT_EQ((*read)->width, picture.width);
  EXPECT_EQ((*read)->height, picture.height);
  EXPECT_EQ((*read)->rgba, picture.rgba);
  ASSERT_TRUE(pasted) << pasted.error().code();
  const auto* pasted_image = std::get_if<render::prepare::PastedImage>(&pasted->source);
  ASSERT_NE(pasted_image, nullptr);
  const auto loaded = render::prepare::pasted_image(pasted_image->bytes, pasted_image->at);
  ASSERT_TRUE(loaded) << loaded.error().code();
  EXPECT_EQ(loaded->kind, core::SourceKind::Image);

  // Copying a text replaces the image; on the main loop's own thread the
  // call runs at once.
  ASSERT_TRUE(clipboard::write_text(system, "Pilvar diagnostics"));
  const auto copied = system.text();
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->value_or(""), "Pilvar diagnostics");
  EXPECT_FALSE(system.has_image());
}

}  // namespace clipboard_gtk_test
}  // namespace pilvar::engine
