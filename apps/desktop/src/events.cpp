/*
 * Makes named events with JSON payloads and delivers them to one window or to all of them. Engine
 * events come in through AppEventSink with a job number, which is turned into a window label by
 * the windows table, and then go out through send_to. Both senders check the name and write the
 * payload before they touch a window. Delivery is best effort: a failure is logged and never
 * reaches the caller.
 */
#include "pilvar/desktop/events.hpp"

#include <string>

#include "pilvar/desktop/state.hpp"
#include "pilvar/engine/logging.hpp"

namespace pilvar::desktop::events {

Event rendered(const engine::RenderedEvent& event) { return {kJobRendered, event.to_json()}; }
Event render_failed(const engine::RenderFailedEvent& event) { return {kJobRenderFailed, event.to_json()}; }
Event save_progress(const engine::SaveProgressEvent& event) { return {kJobSaveProgress, event.to_json()}; }
// The null payload is written as the JSON text null, so an event without data still carries valid
// JSON.
Event close_requested() { return {kAppCloseRequested, nullptr}; }
Event open_about() { return {kAppOpenAbout, nullptr}; }
Event open_settings() { return {kAppOpenSettings, nullptr}; }

// Accepts ASCII letters, digits and the four signs - / : _ only, whatever the locale. So
// "job:done" passes, while "job.done", "job done" and an empty name don't.
bool valid_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

namespace {

// The payload's JSON text, or the reason it has none (text that isn't
// UTF-8 can't be written).
selvo::utils::Expected<std::string, std::string> payload_text(const Event& event) {
  try {
    return event.payload.dump();
  } catch (const nlohmann::json::exception& fault) {
    return selvo::utils::unexpected(std::string(fault.what()));
  }
}

}  // namespace

void send_to(App& app, std::string_view label, const Event& event) {
  const auto failed = [&](std::string_view why) {
    engine::logging::warn(kLogTarget, "couldn't send " + std::string(event.name) + " to " + std::string(label) +
                                          ": " + std::string(why));
  };
  if (!valid_name(event.name)) return failed("the event name isn't allowed");
  auto text = payload_text(event);
  if (!text) return failed(text.error());
  auto window = app.windows().find(label);
  // A window that closed in the meantime is normal, so the event is dropped without a log line.
  if (!window) return;
  if (auto sent = window->emit(event.name, *text); !sent) failed(sent.error().text);
}

// The payload is written once and the same text goes to each window. A window that fails is logged
// and the loop goes on, so the others still get the event. The caller names the log target, which
// send_to doesn't allow.
void send_to_all(App& app, const Event& event, std::string_view log_target) {
  const auto failed = [&](std::string_view why) {
    engine::logging::warn(log_target, "couldn't send " + std::string(event.name) + ": " + std::string(why));
  };
  if (!valid_name(event.name)) return failed("the event name isn't allowed");
  auto text = payload_text(event);
  if (!text) return failed(text.error());
  for (const auto& window : app.windows().all())
    if (auto sent = window->emit(event.name, *text); !sent) failed(sent.error().text);
}

void AppEventSink::rendered(engine::RenderedEvent event) {
  // The events:: prefix is needed: inside the class, the bare name would find this member instead
  // of the function that builds the event. An event whose job has no window is dropped.
  if (auto label = window_of(event.job)) send_to(app_, *label, events::rendered(event));
}
void AppEventSink::render_failed(engine::RenderFailedEvent event) {
  if (auto label = window_of(event.job)) send_to(app_, *label, events::render_failed(event));
}
void AppEventSink::save_progress(engine::SaveProgressEvent event) {
  if (auto label = window_of(event.job)) send_to(app_, *label, events::save_progress(event));
}

// None when the application has no state or no window shows the job. The table's lock ends with
// this function, so the sending that follows doesn't run under it.
std::optional<std::string> AppEventSink::window_of(engine::JobId job) {
  auto state = app_.state();
  if (!state) return std::nullopt;
  auto table = state->windows.lock();
  return table->label_of(job);
}

}  // namespace pilvar::desktop::events
