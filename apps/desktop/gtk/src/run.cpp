#include "pilvar/desktop/gtk/run.hpp"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <csignal>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "gtk_shell.hpp"
#include "pilvar/desktop/app_context.hpp"
#include "pilvar/desktop/blocking_pool.hpp"
#include "pilvar/desktop/commands/dispatch.hpp"
#include "pilvar/desktop/intake.hpp"
#include "pilvar/desktop/menu.hpp"
#include "pilvar/desktop/opened.hpp"
#include "pilvar/desktop/page_assets.hpp"
#include "pilvar/desktop/preview_protocol.hpp"
#include "pilvar/desktop/setup.hpp"
#include "pilvar/desktop/state.hpp"
#include "pilvar/desktop/threads.hpp"
#include "pilvar/desktop/window_events.hpp"
#include "pilvar/engine/clipboard_gtk.hpp"
#include "pilvar/engine/crash.hpp"
#include "pilvar/engine/intake/launch.hpp"
#include "pilvar/engine/logging.hpp"

namespace pilvar::desktop::gtk {

namespace {

constexpr std::size_t kLogFileBytes = 5 * 1024 * 1024;
constexpr std::size_t kLogFilesKept = 4;
constexpr std::size_t kContextStack = 8 * 1024 * 1024;
constexpr std::string_view kLogTarget = "pilvar_desktop_lib";
// How long the end of the run waits for its threads to end, and how often
// it looks.
constexpr std::chrono::seconds kStopPatience{10};
constexpr std::chrono::milliseconds kStopPoll{20};
// The allocator's heaps the program's threads share. The C library gives
// each of up to eight per core its own, and gives back to the system only
// what lies inside one (`malloc_trim`), never the free end of a heap: with
// a heap per render and layout thread, a closed window's memory stayed with
// the process. Four keep the renders as fast and let a closed job's memory
// go back.
constexpr int kHeapArenas = 4;

// Everything the running program holds. It is made once and never freed:
// threads of the program may still use it while the process ends.
struct Program {
  AppContext context;
  GtkApplication* gtk_app = nullptr;
  std::unique_ptr<GtkLoop> loop;
  std::unique_ptr<GtkWindowHost> host;
  std::unique_ptr<GtkMenuHost> menu;
  std::unique_ptr<GtkDialogs> dialogs;
  GioOpener opener;
  ElasticPool pool;
  std::unique_ptr<App> app;
  shell::Handlers handlers;
  // The process's own arguments, and the launch paths sent to the gather
  // thread from them before the setup, with the folder they were read in.
  std::vector<std::string> args;
  std::optional<std::vector<std::filesystem::path>> sent;
  std::filesystem::path sent_cwd;
  bool set_up = false;
  int status = 0;
};

Program& program() {
  static Program* const held = new Program;
  return *held;
}

// The logs folder: the user's state folder joined with the application's
// identifier.
std::filesystem::path logs_dir() { return std::filesystem::path(g_get_user_state_dir()) / kAppId; }

void start_logging() {
  std::vector<spdlog::sink_ptr> sinks;
  sinks.push_back(std::make_shared<spdlog::sinks::stdout_color_sink_mt>());
  std::error_code ignored;
  std::filesystem::create_directories(logs_dir(), ignored);
  try {
    sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>((logs_dir() / "pilvar.log").string(),
                                                                           kLogFileBytes, kLogFilesKept));
  } catch (const spdlog::spdlog_ex& failure) {
    std::fprintf(stderr, "pilvar: the log file can't be opened: %s\n", failure.what());
  }
  auto logger = std::make_shared<spdlog::logger>("pilvar", sinks.begin(), sinks.end());
  logger->set_level(spdlog::level::info);
  // Every line goes to the file as it is written: a crash or a kill loses
  // at most the line being written.
  logger->flush_on(spdlog::level::trace);
  spdlog::set_default_logger(logger);
}

// What the program is (its identity, version and icon), made on a thread
// with a large stack before the application is built.
AppContext make_context() {
  AppContext context;
  bool made = false;
  auto started = threads::run_joined("pilvar-context", kContextStack, [&] {
    context = app_context();
    made = page::find("/index.html").has_value();
  });
  if (!started) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", started.error().message().c_str());
    std::exit(101);
  }
  if (!made) {
    std::fprintf(stderr, "pilvar: the generated context failed while it was created: the page has no index.html\n");
    std::exit(101);
  }
  return context;
}

// A driver (WebKit's WebDriver, for the program's own tests) asking for a
// browsing context gets the newest window's web view.
WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer) {
  auto windows = program().host->all();
  if (windows.empty()) return nullptr;
  return static_cast<WebWindow&>(*windows.back()).view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  auto* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Pilvar");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), nullptr);
}

// Every window carries the program's icon: the context's picture as the
// default of every window, and its name in the icon theme, where the
// desktop entry's icon is installed.
void set_window_icon(const AppContext& context) {
  const WindowIcon& icon = context.default_icon;
  if (icon.width == 0 || icon.rgba.size() < std::size_t{icon.width} * icon.height * 4) return;
  // The pixels are the context's own, read-only for the whole run.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(icon.width), static_cast<int>(icon.height),
                                               static_cast<int>(icon.width * 4), nullptr, nullptr);
  if (pixbuf == nullptr) return;
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
}

// The version of the WebKitGTK library the program runs with, not the one
// it was built against.
std::string web_view_version() {
  return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

// Run once this process is known to be the primary one: its own command
// line is the next it handles, and its paths start their settle interval
// now instead of after the setup's settings, job manager and menus. Not
// for a process run as a service, whose command lines all come from
// outside, nor for arguments the application reads itself, which its
// command line then no longer holds.
void send_launch_paths(Program& p) {
  if ((g_application_get_flags(G_APPLICATION(p.gtk_app)) & G_APPLICATION_IS_SERVICE) != 0) return;
  const bool own_options = std::any_of(p.args.begin(), p.args.end(),
                                       [](const std::string& arg) { return arg.starts_with("--gapplication-"); });
  if (own_options) return;
  std::error_code unread;
  std::filesystem::path cwd = std::filesystem::current_path(unread);
  if (unread) return;
  std::vector<std::filesystem::path> paths = engine::intake::launch::collect_paths(p.args, cwd);
  if (paths.empty()) return;
  if (auto started = intake::start_early(paths); !started) {
    engine::logging::warn(kLogTarget, "the intake thread can't start early: " + started.error().message());
    return;
  }
  p.sent = std::move(paths);
  p.sent_cwd = std::move(cwd);
}

void on_startup(GApplication*, gpointer) {
  auto& p = program();
  send_launch_paths(p);
  set_window_icon(p.context);
  p.loop = std::make_unique<GtkLoop>(p.gtk_app);
  p.host = std::make_unique<GtkWindowHost>(p.gtk_app, *p.loop, p.handlers);
  p.menu = std::make_unique<GtkMenuHost>(*p.host);
  p.host->set_menu(p.menu.get());
  p.dialogs = std::make_unique<GtkDialogs>(*p.host);
  p.app = std::make_unique<App>(shell::Services{*p.host, *p.loop, p.pool, *p.dialogs, p.opener, *p.menu,
                                                 web_view_version()});
  App& app = *p.app;
  p.handlers.window_event = [&app](const shell::WindowEvent& event) {
    return window_events::on_window_event(app, event);
  };
  p.handlers.run_event = [&app](shell::RunEvent event) { window_events::on_run_event(app, event); };
  p.handlers.exit_requested = [&app] { return window_events::on_exit_requested(app); };
  p.handlers.preview = [&app](shell::SchemeRequest request, shell::Responder<shell::SchemeAnswer> responder) {
    preview_protocol::handle(app, std::move(request), std::move(responder));
  };
  p.handlers.command = [&app](shell::Invocation call, shell::Responder<shell::CommandAnswer> answer) {
    commands::handle(app, std::move(call), std::move(answer));
  };
  p.handlers.second_launch = [&app](std::vector<std::string> args, std::filesystem::path cwd) {
    intake::forwarded(app, std::move(args), std::move(cwd));
  };
  p.handlers.open_files = [&app](std::vector<std::filesystem::path> paths) { opened::deliver(app, std::move(paths)); };
  p.handlers.menu = [&app](std::string_view item) { menu::handle_event(app, item); };
  if (std::getenv("PILVAR_AUTOMATION") && std::getenv("WEBKIT_INSPECTOR_SERVER")) {
    webkit_web_context_set_automation_allowed(p.host->context(), TRUE);
    g_signal_connect(p.host->context(), "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
  // The program decides itself when it ends (the exit rules), not GTK
  // when its last window goes.
  g_application_hold(G_APPLICATION(p.gtk_app));
}

int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer) {
  auto& p = program();
  gchar** argv = g_application_command_line_get_arguments(line, nullptr);
  std::vector<std::string> args;
  for (gchar** arg = argv; arg && *arg; ++arg) args.emplace_back(*arg);
  g_strfreev(argv);
  const gchar* cwd = g_application_command_line_get_cwd(line);
  std::filesystem::path folder = cwd ? cwd : "";
  if (!p.set_up) {
    p.set_up = true;
    if (p.handlers.run_event) p.handlers.run_event(shell::RunEvent::Ready);
    Launch launch{std::move(args), std::move(folder), std::nullopt};
    if (p.sent && (launch.args != p.args || launch.cwd != p.sent_cwd)) {
      // Read as a command line of its own: its paths join the selection of
      // those sent early, which takes a path it holds already only once.
      engine::logging::warn(kLogTarget, "the command line differs from the process's arguments");
    } else {
      launch.sent = std::exchange(p.sent, std::nullopt);
    }
    auto done = setup(*p.app, launch, std::make_shared<engine::clipboard::SystemClipboard>());
    if (!done) {
      std::fprintf(stderr, "pilvar: the setup failed: %s\n", done.error().text.c_str());
      engine::logging::error(kLogTarget, "the setup failed: " + done.error().text);
      p.status = 1;
      g_application_quit(G_APPLICATION(p.gtk_app));
    }
    return 0;
  }
  if (p.handlers.second_launch) p.handlers.second_launch(std::move(args), std::move(folder));
  return 0;
}

void on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer) {
  auto& p = program();
  std::vector<std::filesystem::path> paths;
  for (gint i = 0; i < count; ++i) {
    GText path(g_file_get_path(files[i]));
    if (path) paths.emplace_back(path.get());
  }
  if (p.handlers.open_files) p.handlers.open_files(std::move(paths));
}

// Nothing of the program's own may run while the process tears down its
// libraries' statics: the renders in flight are cancelled and their threads
// waited for, then the start-up's warm-up, then the blocking pool's workers (a preview page being
// painted among them). A thread may meanwhile wait for the main thread (an
// event to deliver, a window to build), so the main context keeps serving
// while they end. One that waits for what never comes (the answer of a
// dialog left open, a render that does not look at its cancellation) is
// given up after a while: false, and the process then ends without its
// statics' destructors.
bool stop_work(Program& p) {
  const auto until = std::chrono::steady_clock::now() + kStopPatience;
  const auto serve_main = [] {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  };
  if (const auto state = p.app ? p.app->state() : nullptr) {
    // First: a render waiting for the render ahead then waits less.
    if (state->ahead) state->ahead->drop();
    while (!state->jobs->stop(kStopPoll)) {
      if (std::chrono::steady_clock::now() > until) {
        engine::logging::warn(kLogTarget, "a render didn't stop at the end of the run");
        return false;
      }
      serve_main();
    }
    while (state->ahead && !state->ahead->stop(kStopPoll)) {
      if (std::chrono::steady_clock::now() > until) {
        engine::logging::warn(kLogTarget, "the render ahead didn't end at the end of the run");
        return false;
      }
      serve_main();
    }
    while (!wait_warm_up(*state, kStopPoll)) {
      if (std::chrono::steady_clock::now() > until) {
        engine::logging::warn(kLogTarget, "the warm-up didn't end at the end of the run");
        return false;
      }
      serve_main();
    }
  }
  p.pool.begin_stop();
  while (!p.pool.wait_stopped(kStopPoll)) {
    if (std::chrono::steady_clock::now() > until) {
      engine::logging::warn(kLogTarget, "a blocking task didn't end at the end of the run");
      return false;
    }
    serve_main();
  }
  return true;
}

gboolean on_end_signal(gpointer) {
  engine::logging::info(kLogTarget, "asked to end by a signal");
  if (program().gtk_app) g_application_quit(G_APPLICATION(program().gtk_app));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int run(int argc, char** argv) {
#if defined(__GLIBC__)
  // Before any thread allocates.
  mallopt(M_ARENA_MAX, kHeapArenas);
#endif
  start_logging();
  const AppContext context = make_context();
  program().context = context;
  g_set_prgname(context.executable_name.c_str());
  g_set_application_name(context.product_name.c_str());
  auto& p = program();
  p.args.assign(argv, argv + argc);
  p.gtk_app = gtk_application_new(context.identifier.c_str(),
                                  static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN |
                                                                 G_APPLICATION_HANDLES_COMMAND_LINE));
  if (!p.gtk_app) {
    std::fprintf(stderr, "error while building Pilvar: the application can't be made\n");
    return 101;
  }
  g_signal_connect(p.gtk_app, "startup", G_CALLBACK(on_startup), nullptr);
  g_signal_connect(p.gtk_app, "command-line", G_CALLBACK(on_command_line), nullptr);
  g_signal_connect(p.gtk_app, "open", G_CALLBACK(on_open), nullptr);
  // Asked to end (a session that logs out, a kill without force): the run
  // ends as a Quit does, so its work stops and its log is complete.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, &on_end_signal, nullptr);
  const int run_status = g_application_run(G_APPLICATION(p.gtk_app), argc, argv);
  const bool stopped = stop_work(p);
  if (p.set_up && p.handlers.run_event) p.handlers.run_event(shell::RunEvent::Exit);
  engine::logging::flush();
  int status = p.loop ? p.loop->exit_code() : 0;
  if (run_status != 0) status = run_status;
  if (p.status != 0) status = p.status;
  status = engine::crash::final_status(status);
  // A render still running would race with the statics' destructors: the
  // process ends without them.
  if (!stopped) std::_Exit(status);
  return status;
}

}  // namespace pilvar::desktop::gtk
