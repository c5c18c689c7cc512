#pragma once
// The events the native side sends to the page without being asked: their
// names, how one is sent to one window or to every window, and the event
// sink through which the engine's render workers and batch saves report.
// Events are fire and forget: no retry, no acknowledgement. Only the window
// shell holds a window's newest few that its page doesn't listen to yet
// (page_listeners.hpp), since a page listens only once it has painted.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "pilvar/engine/events.hpp"

namespace pilvar::desktop {

class App;

namespace events {

inline constexpr std::string_view kLogTarget = "pilvar_desktop_lib::events";

inline constexpr std::string_view kJobRendered = engine::RenderedEvent::kName;
inline constexpr std::string_view kJobRenderFailed = engine::RenderFailedEvent::kName;
inline constexpr std::string_view kJobSaveProgress = engine::SaveProgressEvent::kName;
inline constexpr std::string_view kIntakeJobCreated = "intake://job-created";
inline constexpr std::string_view kIntakeScanProgress = "intake://scan-progress";
inline constexpr std::string_view kAppOpenSettings = "app://open-settings";
inline constexpr std::string_view kAppOpenAbout = "app://open-about";
inline constexpr std::string_view kAppCloseRequested = "app://close-requested";
inline constexpr std::string_view kAppLanguageChanged = "app://language-changed";

// One event: its name and its payload as JSON (null for the events that
// carry nothing).
struct Event {
  std::string_view name;
  nlohmann::ordered_json payload;
};

Event rendered(const engine::RenderedEvent& event);
Event render_failed(const engine::RenderFailedEvent& event);
Event save_progress(const engine::SaveProgressEvent& event);
Event close_requested();
Event open_about();
Event open_settings();

// The window shell's rule for event names: letters, digits, '-', '/', ':'
// and '_', at least one.
bool valid_name(std::string_view name);

// Sends the event to the window with the label. A refused name or a window
// that can't take it logs "couldn't send {name} to {label}: {error}"; a
// label no window bears drops the event silently.
void send_to(App& app, std::string_view label, const Event& event);

// Sends the event to every open window; a failure logs "couldn't send
// {name}: {error}" under `log_target`.
void send_to_all(App& app, const Event& event, std::string_view log_target);

// The engine's events go to the window whose record holds the job, and
// nowhere when none does.
class AppEventSink final : public engine::EventSink {
 public:
  explicit AppEventSink(App& app) : app_(app) {}

  void rendered(engine::RenderedEvent event) override;
  void render_failed(engine::RenderFailedEvent event) override;
  void save_progress(engine::SaveProgressEvent event) override;

 private:
  // The window whose record holds the job, looked up under the table's
  // lock, which is released before anything is sent.
  std::optional<std::string> window_of(engine::JobId job);

  App& app_;
};

}  // namespace events
}  // namespace pilvar::desktop
