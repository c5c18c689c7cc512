#include "pilvar/desktop/window_events.hpp"

#include <string>
#include <thread>
#include <utility>

#include "pilvar/core/i18n.hpp"
#include "pilvar/desktop/events.hpp"
#include "pilvar/desktop/language.hpp"
#include "pilvar/desktop/menu.hpp"
#include "pilvar/desktop/intake.hpp"
#include "pilvar/desktop/state.hpp"
#include "pilvar/desktop/threads.hpp"
#include "pilvar/desktop/windows.hpp"
#include "pilvar/engine/crash.hpp"
#include "pilvar/engine/logging.hpp"

namespace pilvar::desktop::window_events {

namespace {

using Clock = std::chrono::steady_clock;

// The page's own question about losing the edits, asked natively for a
// page that does not answer.
shell::Question discard_question() {
  const core::Lang lang = language::current();
  return {core::i18n::t(lang, "paste.discard.title"), core::i18n::t(lang, "paste.discard.message"),
          core::i18n::t(lang, "paste.discard.cancel"), core::i18n::t(lang, "paste.discard.confirm")};
}

void ask_natively(App& app, const std::string& label) {
  // A quit under way waits for the answer, as it does for the page's.
  if (auto state = app.state(); state && state->quit_requested.load()) menu::hold_quit(app, label);
  app.shell().dialogs.confirm(label, discard_question(), [&app, label](bool discard) {
    auto state = app.state();
    if (!state) return;
    {
      auto table = state->windows.lock();
      windows::Slot* slot = table->find(label);
      if (!slot) return;
      slot->asking_natively = false;
      // Kept: the next request asks the page again, which may have woken.
      slot->close_asked.reset();
      if (discard) slot->close_approved = true;
    }
    if (!discard) return;
    menu::resume_quit(app, label);
    if (auto window = app.windows().find(label))
      if (auto closed = window->close(); !closed)
        engine::logging::warn(kLogTarget, "couldn't close " + label + ": " + closed.error().text);
  });
}

// The close guard: a paste job's window asks its page first, unless the
// page has approved the close already. Nothing but that approval (or a
// page that is gone) lets the window close without a question.
bool close_requested(App& app, const std::string& label, Clock::time_point now) {
  auto state = app.state();
  if (!state) return true;
  engine::JobId job = 0;
  {
    auto table = state->windows.lock();
    const windows::Slot* slot = table->find(label);
    if (!slot || !slot->job || slot->close_approved) return true;
    job = *slot->job;
  }
  if (!state->jobs->is_paste(job)) return true;
  enum class Next { Nothing, AskPage, AskNatively } next = Next::Nothing;
  {
    auto table = state->windows.lock();
    windows::Slot* slot = table->find(label);
    if (!slot || slot->close_approved) return true;
    if (slot->asking_natively) {
      next = Next::Nothing;
    } else if (!slot->close_asked) {
      slot->close_asked = now;
      next = Next::AskPage;
    } else if (now - *slot->close_asked >= kCloseGuardPatience) {
      // The page has not answered the last request: it may be hung.
      slot->asking_natively = true;
      next = Next::AskNatively;
    }
  }
  if (next == Next::AskPage) events::send_to(app, label, events::close_requested());
  if (next == Next::AskNatively) ask_natively(app, label);
  return false;
}

void destroyed(App& app, const std::string& label) {
  auto state = app.state();
  if (!state) return;
  std::optional<windows::Slot> slot;
  {
    auto table = state->windows.lock();
    slot = table->remove(label);
    if (slot && slot->opening && !slot->job && table->last_selection && table->last_selection->label == label)
      table->closed_selection = table->last_selection->number;
  }
  if (slot && slot->job) {
    app.pool().spawn([state, job = *slot->job] { state->jobs->close(job); });
  }
}

// A page that is gone can answer no question: its window closes when asked,
// and at once if a close was waiting for it.
void web_process_crashed(App& app, const std::string& label) {
  auto state = app.state();
  if (!state) return;
  bool waiting = false;
  {
    auto table = state->windows.lock();
    windows::Slot* slot = table->find(label);
    if (!slot) return;
    slot->close_approved = true;
    waiting = slot->close_asked.has_value();
  }
  engine::logging::warn(kLogTarget, "the page of " + label + " stopped");
  if (!waiting) return;
  if (auto window = app.windows().find(label))
    if (auto closed = window->close(); !closed)
      engine::logging::warn(kLogTarget, "couldn't close " + label + ": " + closed.error().text);
}

// What the page's Escape would do once it is there: a window that holds a
// job, or a job window whose files are on their way, shows the job view (or
// its opening frame) and closes; Home, which a job window also shows after
// its open failed, does nothing.
bool escape_pressed(App& app, const std::string& label) {
  auto state = app.state();
  if (!state) return false;
  {
    auto table = state->windows.lock();
    const windows::Slot* slot = table->find(label);
    if (!slot) return false;
    const bool job_window = label.starts_with(windows::kJobPrefix);
    if (!slot->job && !(job_window && !slot->error)) return false;
  }
  // The ordinary close request, as the page's Escape makes it: the close
  // guard still sees it.
  if (auto window = app.windows().find(label))
    if (auto closed = window->close(); !closed)
      engine::logging::warn(kLogTarget, "couldn't close " + label + ": " + closed.error().text);
  return true;
}

bool keeps_running(AppState& state) {
  return state.settings->get().keep_running && !state.quit_requested.load();
}

}  // namespace

bool on_window_event(App& app, const shell::WindowEvent& event) { return on_window_event(app, event, Clock::now()); }

bool on_window_event(App& app, const shell::WindowEvent& event, Clock::time_point now) {
  using Kind = shell::WindowEvent::Kind;
  switch (event.kind) {
    case Kind::CloseRequested:
      return close_requested(app, event.label, now);
    case Kind::Destroyed:
      destroyed(app, event.label);
      break;
    case Kind::Focused:
      if (auto state = app.state()) {
        auto table = state->windows.lock();
        table->set_focused(event.label);
      }
      break;
    case Kind::FilesDropped:
      // Opening scans and loads: never on the main thread.
      app.pool().spawn([&app, label = event.label, paths = event.paths]() mutable {
        intake::deliver_to_window(app, label, std::move(paths));
      });
      break;
    case Kind::WebProcessCrashed:
      web_process_crashed(app, event.label);
      break;
    case Kind::EscapePressed:
      return escape_pressed(app, event.label);
    case Kind::Unfocused:
      break;
  }
  return true;
}

void on_run_event(App&, shell::RunEvent event) {
  if (event == shell::RunEvent::Exit) engine::crash::on_clean_exit();
}

bool on_exit_requested(App& app) {
  auto state = app.state();
  if (!state) return true;
  if (keeps_running(*state)) return false;
  if (!intake::is_pending(app)) return true;
  if (!threads::spawn(kExitWatchThread, [&app] { exit_when_idle(app); })) return true;
  return false;
}

void exit_check(App& app) {
  if (!app.windows().all().empty() || intake::is_pending(app)) return;
  if (auto state = app.state(); state && keeps_running(*state)) return;
  app.loop().exit(0);
}

void exit_when_idle(App& app) {
  while (intake::is_pending(app)) std::this_thread::sleep_for(kExitPoll);
  if (!app.windows().all().empty()) return;
  // The state is let go before the exit, so that nothing of it ends on
  // this thread after the program has begun to stop.
  bool exit = true;
  if (auto state = app.state()) exit = !keeps_running(*state);
  if (exit) app.loop().exit(0);
}

void hold_home(App& app) {
  const auto deadline = Clock::now() + kHoldHomeFor;
  while (Clock::now() < deadline) {
    if (!app.windows().all().empty() || intake::is_pending(app)) return;
    std::this_thread::sleep_for(kHoldHomePoll);
  }
  (void)app.loop().run_on_main([&app] {
    if (!app.windows().all().empty() || intake::is_pending(app)) return;
    windows::reveal(app);
  });
}

bool start_hold_home(App& app) { return bool(threads::spawn(kHoldHomeThread, [&app] { hold_home(app); })); }

void reveal_task(App& app) {
  (void)app.loop().run_on_main([&app] { windows::reveal(app); });
}

}  // namespace pilvar::desktop::window_events
