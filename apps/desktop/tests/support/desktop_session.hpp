#pragma once
// The real program under test: a display server of its own (Xvfb on a
// display number it picks itself), a session bus, a scratch home with its
// XDG folders, the program started with arguments, and WebKit's WebDriver
// attached to it for running script in a window's page and taking
// screenshots (written to the build folder). Everything started here is
// stopped when the session ends, also when a test fails.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/scratch_folder.hpp"

extern char** environ;

namespace pilvar::desktop::testing {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// How long the program and its helpers get to start or answer: only a
// bound, since every wait ends as soon as its state is there. A loaded
// machine (every core busy with a build beside the tests) runs the
// sanitized program many times slower than a quiet one.
inline constexpr auto kPatience = 120s;

// A child process in a process group of its own, stopped with it.
class Child final {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Child& operator=(Child&& other) noexcept {
    if (this != &other) {
      stop();
      pid_ = std::exchange(other.pid_, -1);
      status_ = other.status_;
    }
    return *this;
  }
  Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)), status_(other.status_) {}
  ~Child() { stop(); }

  // Starts `args` with `env`; `keep_fd` stays open in the child (for a
  // display or address to be written to), `log` takes its output.
  static Child start(const std::vector<std::string>& args, const std::vector<std::string>& env,
                     const std::filesystem::path& log, int keep_fd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    (void)keep_fd;  // inherited: only the descriptors marked close-on-exec are closed
    Child child;
    const int failed = posix_spawnp(&child.pid_, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    EXPECT_EQ(failed, 0) << "can't start " << args[0];
    if (failed) child.pid_ = -1;
    return child;
  }

  bool running() {
    if (pid_ <= 0 || status_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      return false;
    }
    return true;
  }
  // The exit code, or none when it didn't end in time or ended by a signal.
  std::optional<int> wait(std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (running() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
    return WEXITSTATUS(*status_);
  }
  void stop() {
    if (pid_ <= 0) return;
    if (running()) {
      kill(-pid_, SIGTERM);
      if (!wait(5s)) {
        kill(-pid_, SIGKILL);
        wait(5s);
      }
    }
    // Whatever the group started is stopped with it.
    kill(-pid_, SIGKILL);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Reads one line a helper writes to a pipe (a display number, a bus
// address), or nothing after the patience.
inline std::string read_line(int fd) {
  std::string line;
  const auto until = std::chrono::steady_clock::now() + kPatience;
  fcntl(fd, F_SETFL, O_NONBLOCK);
  while (std::chrono::steady_clock::now() < until) {
    char c = 0;
    const auto got = ::read(fd, &c, 1);
    if (got == 1) {
      if (c == '\n') return line;
      line += c;
    } else {
      std::this_thread::sleep_for(10ms);
    }
  }
  return line;
}

// A loopback port nobody listens on now.
inline int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// One HTTP/1.1 request to a loopback port with a JSON body; the answer's
// JSON body, or none when nobody answered.
inline std::optional<Json> http(int port, const std::string& method, const std::string& path,
                                const std::optional<Json>& body = std::nullopt) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A driver that never answers fails the request, not the whole run. The
  // bound is the whole patience: a request given up on may still be carried
  // out (a session made that nobody knows of, which refuses every other).
  const timeval patience{std::chrono::duration_cast<std::chrono::seconds>(kPatience).count(), 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return std::nullopt;
  }
  const std::string content = body ? body->dump() : "";
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (body) request += "Content-Type: application/json\r\n";
  request += "Content-Length: " + std::to_string(content.size()) + "\r\n\r\n" + content;
  for (std::size_t sent = 0; sent < request.size();) {
    const auto wrote = ::write(fd, request.data() + sent, request.size() - sent);
    if (wrote <= 0) break;
    sent += static_cast<std::size_t>(wrote);
  }
  std::string answer;
  char buffer[65536];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  const auto start = answer.find("\r\n\r\n");
  if (start == std::string::npos) return std::nullopt;
  std::string payload = answer.substr(start + 4);
  if (answer.find("Transfer-Encoding: chunked") != std::string::npos) {
    std::string joined;
    for (std::size_t at = 0;;) {
      const auto end = payload.find("\r\n", at);
      if (end == std::string::npos) break;
      const auto size = std::stoul(payload.substr(at, end - at), nullptr, 16);
      if (size == 0) break;
      joined += payload.substr(end + 2, size);
      at = end + 2 + size + 2;
    }
    payload = joined;
  }
  auto json = Json::parse(payload, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  return json;
}

// The display's root window, as rows of RGB pixels (screen_grab.cpp).
struct ScreenPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};
std::optional<ScreenPicture> grab_picture(const std::string& display);
bool write_png(const ScreenPicture& picture, const std::filesystem::path& png);
// Writes the display's root window as a PNG.
bool grab_screen(const std::string& display, const std::filesystem::path& png);

class DesktopSession final {
 public:
  DesktopSession() {
    for (const char* folder : {"home", "home/.config", "home/.local/share", "home/.cache", "home/.state", "tmp"})
      std::filesystem::create_directories(scratch_ / folder);
    // A steady caret, so that a screenshot of a focused field finds the
    // display holding still.
    std::filesystem::create_directories(scratch_ / "home/.config/gtk-3.0");
    std::ofstream(scratch_ / "home/.config/gtk-3.0/settings.ini") << "[Settings]\ngtk-cursor-blink=false\n";
    int pipe_fds[2];
    EXPECT_EQ(pipe(pipe_fds), 0);
    xvfb_ = Child::start({"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", "1920x1080x24",
                          "-nolisten", "tcp", "-noreset"},
                         base_env(), log_path("xvfb"), pipe_fds[1]);
    close(pipe_fds[1]);
    display_ = ":" + read_line(pipe_fds[0]);
    close(pipe_fds[0]);
    EXPECT_NE(display_, ":") << "Xvfb gave no display";

    int bus_fds[2];
    EXPECT_EQ(pipe(bus_fds), 0);
    // A bus that starts no services: nothing outlives the session.
    std::ofstream(scratch_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:dir="
        << (scratch_ / "tmp").string()
        << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    bus_ = Child::start({"dbus-daemon", "--config-file=" + (scratch_ / "bus.conf").string(), "--nofork",
                         "--nosyslog", "--print-address=" + std::to_string(bus_fds[1])},
                        base_env(), log_path("dbus"), bus_fds[1]);
    close(bus_fds[1]);
    bus_address_ = read_line(bus_fds[0]);
    close(bus_fds[0]);
    EXPECT_FALSE(bus_address_.empty()) << "the session bus gave no address";
    inspector_port_ = free_port();
    // WebKit is built without type information and calls the shared-pointer
    // release of the program's own (checked) copy with its objects; the type
    // check of that call has nothing to check against.
    std::ofstream(scratch_ / "ubsan.supp") << "vptr:bits/shared_ptr_base.h\n";
  }
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;
  ~DesktopSession() {
    if (::testing::Test::HasFailure())
      for (const char* name : {"pilvar", "webdriver"}) std::cerr << "--- " << name << " ---\n" << log(name) << "\n";
    if (!session_id_.empty()) http(driver_port_, "DELETE", "/session/" + session_id_);
    driver_.stop();
    for (auto& program : programs_) program.stop();
    accessibility_.stop();
    bus_.stop();
    xvfb_.stop();
  }

  const pilvar::test::ScratchFolder& scratch() const { return scratch_; }
  // The display server's display name (":N").
  const std::string& display() const { return display_; }
  std::filesystem::path home() const { return scratch_ / "home"; }

  // Starts the program with the arguments. A start while none runs is the
  // one the driver attaches to; later ones are second launches.
  Child& launch(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {PILVAR_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    auto env = program_env();
    bool primary = true;
    for (auto& program : programs_) primary = primary && !program.running();
    if (primary) {
      env.push_back("WEBKIT_INSPECTOR_SERVER=127.0.0.1:" + std::to_string(inspector_port_));
      env.push_back("PILVAR_AUTOMATION=1");
    }
    programs_.push_back(Child::start(argv, env, log_path("pilvar")));
    return programs_.back();
  }

  // Programs launched from now on join the session bus's accessibility
  // bus, through which a test reads their menus and window titles.
  bool expose_accessibility() {
    accessible_ = true;
    // Started here rather than on demand, so that it is there before a
    // program asks for it.
    accessibility_ = Child::start({"/usr/libexec/at-spi-bus-launcher"}, program_env(), log_path("accessibility"));
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < until) {
      if (output_of({"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                     "--method", "org.a11y.Bus.GetAddress"}))
        return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Runs a helper with the programs' display and buses and answers what it
  // printed, or none when it failed or didn't end in time.
  std::optional<std::string> output_of(const std::vector<std::string>& args) {
    const std::filesystem::path out = scratch_ / ("helper-" + std::to_string(++helpers_) + ".out");
    Child helper = Child::start(args, program_env(), out);
    if (helper.wait(kPatience) != 0) return std::nullopt;
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // A WebDriver session on the running program (the one started while none
  // ran); its newest window is current.
  void attach() {
    session_id_.clear();
    driver_port_ = free_port();
    driver_ = Child::start({"WebKitWebDriver", "--port=" + std::to_string(driver_port_),
                            "--target=127.0.0.1:" + std::to_string(inspector_port_)},
                           program_env(), log_path("webdriver"));
    const Json capabilities = {{"capabilities", {{"alwaysMatch", {{"webkitgtk:browserOptions", Json::object()}}}}}};
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < until) {
      auto answer = http(driver_port_, "POST", "/session", capabilities);
      if (answer && answer->contains("value") && (*answer)["value"].contains("sessionId")) {
        session_id_ = (*answer)["value"]["sessionId"];
        return;
      }
      std::this_thread::sleep_for(250ms);
    }
    ADD_FAILURE() << "no WebDriver session; see " << log_path("webdriver");
  }

  Json command(const std::string& method, const std::string& path, const std::optional<Json>& body = std::nullopt) {
    auto answer = http(driver_port_, method, "/session/" + session_id_ + path, body);
    if (!answer || !answer->contains("value")) return Json();
    return (*answer)["value"];
  }
  // Runs `script` (a function body) in the current window's page.
  Json run(const std::string& script) {
    return command("POST", "/execute/sync", Json{{"script", script}, {"args", Json::array()}});
  }
  // The same for a body that calls its last argument with the result.
  Json run_async(const std::string& script) {
    return command("POST", "/execute/async", Json{{"script", script}, {"args", Json::array()}});
  }
  std::vector<std::string> window_handles() {
    std::vector<std::string> handles;
    for (const auto& handle : command("GET", "/window/handles")) handles.push_back(handle);
    return handles;
  }
  void switch_to(const std::string& handle) { command("POST", "/window", Json{{"handle", handle}}); }
  // The label of the window whose page the driver is in.
  std::string label() {
    auto value = run("return window.__PILVAR__ ? window.__PILVAR__.window : null;");
    return value.is_string() ? value.get<std::string>() : "";
  }
  // Switches to the window with the label, waiting for it to appear.
  bool switch_to_label(const std::string& wanted) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < until) {
      for (const auto& handle : window_handles()) {
        switch_to(handle);
        if (label() == wanted) return true;
      }
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }
  // Whether the current page has painted what its document holds now: two
  // animation frames after the call, the first of which lays out and
  // paints the changes made before it.
  bool painted() {
    return run_async("const done = arguments[arguments.length - 1];"
                     "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));") == true;
  }
  // Writes a picture of the whole display into the build folder as
  // <name>.png, once the current page has painted and the display holds
  // still: a picture on its way to the display server, or an animation,
  // differs between two grabs. A test first waits for the state it shows.
  // (The driver's own screenshot waits for a composited frame, which a
  // display server without GL never gives.)
  void screenshot(const std::string& name) {
    EXPECT_TRUE(painted()) << "the page did not paint for " << name;
    std::optional<ScreenPicture> last = grab_picture(display_);
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (last) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::optional<ScreenPicture> now = grab_picture(display_);
      if (!now || now->rgb == last->rgb) break;
      last = std::move(now);
      if (std::chrono::steady_clock::now() > until) {
        ADD_FAILURE() << "the display kept changing for " << name;
        break;
      }
    }
    ASSERT_TRUE(last) << "no picture of display " << display_;
    EXPECT_TRUE(write_png(*last, std::filesystem::path(PILVAR_SCREENSHOT_DIR) / (name + ".png")));
  }

  std::filesystem::path log_path(const std::string& name) const { return scratch_ / (name + ".log"); }
  std::string log(const std::string& name) const {
    std::ifstream in(log_path(name));
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  std::vector<std::string> base_env() const {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
      const std::string text = *entry;
      // The machine's own display and bus are never used.
      if (text.starts_with("DISPLAY=") || text.starts_with("DBUS_SESSION_BUS_ADDRESS=") ||
          text.starts_with("WAYLAND_DISPLAY=") || text.starts_with("XDG_") || text.starts_with("HOME=") ||
          text.starts_with("TMPDIR="))
        continue;
      env.push_back(text);
    }
    env.push_back("HOME=" + home().string());
    env.push_back("TMPDIR=" + (scratch_ / "tmp").string());
    env.push_back("XDG_CONFIG_HOME=" + (home() / ".config").string());
    env.push_back("XDG_DATA_HOME=" + (home() / ".local/share").string());
    env.push_back("XDG_CACHE_HOME=" + (home() / ".cache").string());
    env.push_back("XDG_STATE_HOME=" + (home() / ".state").string());
    env.push_back("XDG_RUNTIME_DIR=" + (scratch_ / "tmp").string());
    return env;
  }
  std::vector<std::string> program_env() const {
    auto env = base_env();
    env.push_back("DISPLAY=" + display_);
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_address_);
    env.push_back("GDK_BACKEND=x11");
    if (!accessible_) env.push_back("NO_AT_BRIDGE=1");
    env.push_back("GTK_USE_PORTAL=0");
    env.push_back("GDK_GL=disable");
    env.push_back("WEBKIT_DISABLE_DMABUF_RENDERER=1");
    env.push_back("WEBKIT_DISABLE_COMPOSITING_MODE=1");
    // The sanitizers must not stop the program at its exit for leaks of
    // the libraries below it; the options the tests run under still hold.
    const auto asan = std::find_if(env.begin(), env.end(),
                                   [](const std::string& entry) { return entry.starts_with("ASAN_OPTIONS="); });
    if (asan == env.end())
      env.push_back("ASAN_OPTIONS=detect_leaks=0");
    else
      *asan += ":detect_leaks=0";
    // Quoted: the sanitizers split their options at spaces.
    env.push_back("UBSAN_OPTIONS=print_stacktrace=1:suppressions='" + (scratch_ / "ubsan.supp").string() + "'");
    return env;
  }

  pilvar::test::ScratchFolder scratch_;
  Child xvfb_;
  Child bus_;
  Child accessibility_;
  Child driver_;
  std::list<Child> programs_;
  std::string display_;
  std::string bus_address_;
  int inspector_port_ = 0;
  int driver_port_ = 0;
  std::string session_id_;
  bool accessible_ = false;
  int helpers_ = 0;
};

// True once the home window shows Home with no splash or cover over it.
inline constexpr const char* kHomeShown =
    "return document.querySelector('main[data-view=\"home\"]') !== null &&"
    " document.querySelector('.splash-cover') === null;";

// Waits until `script` (a function body) returns true in the current page.
inline bool eventually(DesktopSession& session, const std::string& script) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < until) {
    if (session.run(script) == true) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace pilvar::desktop::testing
