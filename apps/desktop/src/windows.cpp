/*
 * Keeps the table of window slots, which says what job each label holds, and builds, places,
 * titles and reveals the windows themselves. A job window starts in new_job_slot, which records an
 * opening slot and counts a build; open_job_window then hands the build to the main thread, where
 * build_job_window makes the window and takes the count back. attach_job writes the outcome of the
 * open into the slot and may run before the window exists, so both it and build_job_window can set
 * the title. The table is reached through its lock, which these functions release before they
 * build, close or focus a window.
 */
#include "pilvar/desktop/windows.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "pilvar/core/i18n.hpp"
#include "pilvar/desktop/error.hpp"
#include "pilvar/desktop/intake.hpp"
#include "pilvar/desktop/language.hpp"
#include "pilvar/desktop/state.hpp"
#include "pilvar/desktop/window_events.hpp"
#include "pilvar/engine/logging.hpp"

namespace pilvar::desktop::windows {

namespace {

// Clamps a sum made in 64 bits, so that a coordinate past the 32-bit range stops at its limit
// instead of wrapping.
std::int32_t saturate_i32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// A label without a slot is ignored and the earlier focus stays, so a late event for a removed
// window can't bring its label back.
void Windows::set_focused(std::string_view label) {
  if (slots.find(label) != slots.end()) focused = std::string(label);
}

// Replaces a slot already kept under the label, along with all it recorded.
void Windows::insert(std::string label, Slot slot) { slots.insert_or_assign(std::move(label), std::move(slot)); }

std::optional<Slot> Windows::remove(std::string_view label) {
  // Cleared even if no slot is found, so that the focus never outlives its label.
  if (focused == label) focused.reset();
  const auto found = slots.find(label);
  if (found == slots.end()) return std::nullopt;
  // Moved out before the erase destroys it: the caller still needs the slot's job to close it.
  Slot slot = std::move(found->second);
  slots.erase(found);
  return slot;
}

// The pointer leads into the table: use it only while the lock is held, since another thread may
// remove the slot afterwards.
Slot* Windows::find(std::string_view label) {
  const auto found = slots.find(label);
  return found == slots.end() ? nullptr : &found->second;
}

std::optional<std::string> Windows::label_of(engine::JobId job) const {
  // A slot without a job holds an empty optional, which equals no job id, so it is passed over.
  for (const auto& [label, slot] : slots)
    if (slot.job == job) return label;
  return std::nullopt;
}

std::string title(core::Lang lang, std::optional<std::string_view> name) {
  if (!name) return core::i18n::t(lang, "window.title_home");
  return core::i18n::t(lang, "window.title_job", {{"name", *name}});
}

shell::WindowConfig window_builder(std::string_view label, core::Lang lang) {
  shell::WindowConfig config;
  config.label = std::string(label);
  // Job windows start with the Home title too; the file's name replaces it once the job is known.
  config.title = title(lang, std::nullopt);
  config.page = "index.html";
  config.width = 1100;
  config.height = 760;
  config.min_width = 900;
  config.min_height = 600;
  return config;
}

// Steps the new window down and right of the previous one, by 32 scaled by the monitor. At scale
// 1.5 the offset is 48: from (100, 100) to (148, 148). A window of 1100 by 760 then ends at (1248,
// 908), which fits a work area of 1920 by 1040 at the origin. From (800, 100) it would end at
// 1948, so it goes to the area's origin instead.
shell::Point place_next_to(shell::Point previous, const shell::Monitor& monitor, shell::Size size) {
  // Halves away from zero; a scale the monitor can't have gives no offset.
  const double scaled = std::round(32.0 * monitor.scale_factor);
  // Clamped before the cast, because converting a double outside the integer's range is undefined.
  // Clamping doesn't remove a NaN, so that is tested first.
  const std::int32_t offset =
      std::isnan(scaled) ? 0
                         : static_cast<std::int32_t>(std::clamp(scaled, double{std::numeric_limits<std::int32_t>::min()},
                                                                double{std::numeric_limits<std::int32_t>::max()}));
  const shell::Point candidate{saturate_i32(std::int64_t{previous.x} + offset),
                               saturate_i32(std::int64_t{previous.y} + offset)};
  const auto& area = monitor.work_area;
  // The far edges are summed in 64 bits, since a candidate near the 32-bit limit would overflow;
  // touching the area's edge still fits.
  const bool fits = candidate.x >= area.origin.x && candidate.y >= area.origin.y &&
                    std::int64_t{candidate.x} + size.width <= std::int64_t{area.origin.x} + area.size.width &&
                    std::int64_t{candidate.y} + size.height <= std::int64_t{area.origin.y} + area.size.height;
  return fits ? candidate : area.origin;
}

// Needs the app's state to exist. Number, slot, selection and build count change under one lock,
// so two callers can't get the same label and no reader sees only some of them.
std::string new_job_slot(App& app, std::uint32_t selection) {
  auto state = app.state();
  auto table = state->windows.lock();
  table->next_job_number += 1;
  std::string label = std::string(kJobPrefix) + std::to_string(table->next_job_number);
  Slot slot;
  slot.opening = true;
  table->insert(label, std::move(slot));
  // When a window is destroyed while still opening, its label is compared with this one to mark
  // the selection as closed.
  table->last_selection = Selection{label, selection};
  table->building += 1;
  return label;
}

void open_job_window(App& app, std::string label) {
  // The label is captured by value, because the task may run after this call has returned.
  auto handed = app.loop().run_on_main([&app, label] { build_job_window(app, label); });
  if (handed) return;
  if (auto state = app.state()) {
    auto table = state->windows.lock();
    // The build that would have taken the count back will not run, so it is done here.
    if (table->building > 0) table->building -= 1;
  }
}

void build_job_window(App& app, const std::string& label) {
  auto state = app.state();
  if (!state) return;
  std::optional<std::string> focused;
  {
    auto table = state->windows.lock();
    // Read before the build, because bringing the new window to the front may move the focus to
    // it.
    focused = table->focused;
  }
  std::shared_ptr<shell::Window> previous = focused ? app.windows().find(*focused) : nullptr;

  auto built = app.windows().build(window_builder(label, language::current()));
  if (built) {
    auto& window = **built;
    if (previous) {
      auto position = previous->outer_position();
      auto monitor = previous->current_monitor();
      auto size = window.outer_size();
      // Placed before it is brought to the front. If a reading fails, the window stays where the
      // shell put it.
      if (position && monitor && size) (void)window.set_position(place_next_to(*position, *monitor, *size));
    }
    // A new window calls off a quit under way; otherwise closing it later could end the program
    // despite the keep-running setting.
    state->quit_requested.exchange(false);
    state->splash_pending.exchange(false);
    bring_to_front(window);
    // The job opens on the gather thread while the window is built here:
    // one that opened before its window was there found no window to title.
    // Its record holds the job from before the title is set, and the window
    // is found from its build on, so one of the two titles it.
    if (const std::optional<engine::JobId> job = job_of(app, label)) {
      if (auto info = state->jobs->info(*job); info && !info->file_name.empty())
        (void)window.set_title(title(language::current(), info->file_name));
    }

    // Home gives way to the job window only if it holds no job, isn't opening one and isn't busy.
    // It is closed after the new window is built, and outside the lock, which the close handler
    // takes as well.
    bool untouched_home = false;
    {
      auto table = state->windows.lock();
      if (const Slot* home = table->find(kHome))
        untouched_home = !home->job && !home->opening && !home->busy;
    }
    if (untouched_home) {
      if (auto home = app.windows().find(kHome)) {
        if (auto closed = home->close(); !closed)
          engine::logging::warn(kLogTarget, "couldn't close Home: " + closed.error().text);
      }
    }
  }
  {
    auto table = state->windows.lock();
    if (table->building > 0) table->building -= 1;
  }
  if (!built) {
    engine::logging::error("pilvar_desktop_lib::gather",
                           "couldn't open a window for " + label + ": " + built.error().text);
    {
      auto table = state->windows.lock();
      // With the slot gone, an attach_job that comes later finds nothing to record in and closes
      // its job.
      table->remove(label);
    }
    // The failed build may leave no window open, so the program may have to end here.
    window_events::exit_check(app);
  }
}

shell::Status open_home(App& app) {
  auto state = app.state();
  if (state) {
    auto table = state->windows.lock();
    // The slot goes in before the build, so that events of the new window find it.
    table->insert(std::string(kHome), Slot{});
  }
  auto built = app.windows().build(window_builder(kHome, language::current()));
  if (!built) return selvo::utils::unexpected(built.error());
  if (state) state->quit_requested.exchange(false);
  bring_to_front(**built);
  return {};
}

void bring_to_front(shell::Window& window) {
  (void)window.unminimize();
  (void)window.show();
  // Focus comes last, once the window is restored and shown; only its failure is logged.
  if (auto focused = window.set_focus(); !focused)
    engine::logging::warn(kLogTarget, "couldn't bring " + window.label() + " to the front: " + focused.error().text);
}

// Tries the window last recorded as focused, then the last in the shell's list, and opens Home
// only when there is none.
void reveal(App& app) {
  std::optional<std::string> focused;
  if (auto state = app.state()) {
    auto table = state->windows.lock();
    focused = table->focused;
  }
  std::shared_ptr<shell::Window> window = focused ? app.windows().find(*focused) : nullptr;
  if (!window) {
    auto open = app.windows().all();
    if (!open.empty()) window = open.back();
  }
  if (window) {
    bring_to_front(*window);
    return;
  }
  if (auto opened = open_home(app); !opened)
    engine::logging::error(kLogTarget, "couldn't open Home: " + opened.error().text);
}

std::optional<std::string> target_label(App& app) {
  for (const auto& window : app.windows().all()) {
    auto focused = window->is_focused();
    if (focused && *focused) return window->label();
  }
  auto state = app.state();
  if (!state) return std::nullopt;
  auto table = state->windows.lock();
  // No window has the focus now, so the last one recorded answers; losing the focus doesn't clear
  // that record.
  return table->focused;
}

std::optional<engine::JobId> job_of(App& app, std::string_view label) {
  auto state = app.state();
  if (!state) return std::nullopt;
  auto table = state->windows.lock();
  const Slot* slot = table->find(label);
  return slot ? slot->job : std::nullopt;
}

// Records the result of an open in the window's slot and passes it on, or returns an error if the
// slot has gone meanwhile.
Opened attach_job(App& app, std::string_view label, Opened opened) {
  auto state = app.state();
  if (!opened) {
    if (state) {
      auto table = state->windows.lock();
      if (Slot* slot = table->find(label)) {
        // The error is kept for the window, and a job the slot already holds stays.
        slot->error = std::make_shared<const error::AppError>(opened.error());
        slot->opening = false;
      }
    }
    return opened;
  }
  const engine::JobId job = opened->job;
  bool recorded = false;
  std::optional<engine::JobId> old;
  if (state) {
    auto table = state->windows.lock();
    if (Slot* slot = table->find(label)) {
      recorded = true;
      slot->error.reset();
      slot->opening = false;
      old = std::exchange(slot->job, job);
    }
  }
  if (!recorded) {
    // No slot owns the job any more, so it is closed here or it would stay open.
    if (state) state->jobs->close(job);
    return selvo::utils::unexpected(
        error::AppError::internal(std::string(label) + " closed while opening", language::current()));
  }
  // If job 5 replaces job 3, job 3 is closed; attaching job 3 again must not close it.
  if (old && *old != job) state->jobs->close(*old);
  // Does nothing while the window isn't built yet; build_job_window then sets the title from the
  // recorded job.
  set_title(app, label,
            opened->file_name.empty() ? std::nullopt : std::optional<std::string_view>(opened->file_name));
  return opened;
}

void set_title(App& app, std::string_view label, std::optional<std::string_view> name) {
  auto window = app.windows().find(label);
  if (!window) return;
  (void)window->set_title(title(language::current(), name));
}

}  // namespace pilvar::desktop::windows
