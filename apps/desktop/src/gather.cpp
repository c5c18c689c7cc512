#include "pilvar/desktop/gather.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "pilvar/desktop/state.hpp"
#include "pilvar/desktop/windows.hpp"
#include "pilvar/engine/logging.hpp"
#include "ready_state.hpp"
#include "selvo/utils/overloaded.hpp"

namespace pilvar::desktop::gather {

namespace {

constexpr std::string_view kLogTarget = "pilvar_desktop_lib::gather";

void log_closed(std::size_t paths) {
  engine::logging::info(kLogTarget, "intake: " + std::to_string(paths) +
                                        " file(s) not opened: their window was closed before they came");
}

void open_on_pool(App& app, std::string label, Paths paths) {
  app.pool().spawn([&app, label = std::move(label), paths = std::move(paths)]() mutable {
    open_selection(app, label, std::move(paths));
  });
}

}  // namespace

void handle(App& app, engine::intake::GatherEvent event) {
  std::visit(selvo::utils::Overloaded{
                 [&](engine::intake::GatherEvent::Started& started) {
                   // The window's record exists, and its building is asked
                   // for, before any of the selection's paths go out.
                   std::string label = windows::new_job_slot(app, started.id);
                   windows::open_job_window(app, std::move(label));
                 },
                 [&](engine::intake::GatherEvent::First& first) {
                   engine::logging::info(kLogTarget, "intake: a selection of " + std::to_string(first.paths.size()) +
                                                         " file(s)");
                   WindowFor window = window_for(app, first.id);
                   if (window.closed) return log_closed(first.paths.size());
                   open_on_pool(app, std::move(window.label), std::move(first.paths));
                 },
                 [&](engine::intake::GatherEvent::More& more) {
                   engine::logging::info(kLogTarget,
                                         "intake: " + std::to_string(more.paths.size()) + " more file(s) for a selection");
                   WindowFor window = window_for(app, more.id);
                   if (window.closed) return log_closed(more.paths.size());
                   if (window.made) {
                     open_on_pool(app, std::move(window.label), std::move(more.paths));
                     return;
                   }
                   // Decided here, in the order the parts arrive, so that a
                   // part that waits behind the window's open is queued
                   // before the next part is looked at.
                   const intake::Route routed = intake::route(app, window.label, more.paths);
                   switch (routed.kind) {
                     case intake::Route::Kind::Queued:
                       return;
                     case intake::Route::Kind::AddToJob:
                       app.pool().spawn([&app, label = std::move(window.label), job = routed.job,
                                         paths = std::move(more.paths)] {
                         intake::add_to_job(app, label, job, paths);
                         intake::emit_job_created(app, label);
                       });
                       return;
                     case intake::Route::Kind::Open:
                       open_on_pool(app, std::move(window.label), std::move(more.paths));
                       return;
                   }
                 },
             },
             event.value);
}

WindowFor window_for(App& app, std::uint32_t selection) {
  const std::shared_ptr<AppState> state = ready_state(app, "a selection arrived");
  {
    auto table = state->windows.lock();
    if (table->closed_selection == selection) return {"", false, true};
    if (table->last_selection && table->last_selection->number == selection &&
        table->find(table->last_selection->label) != nullptr)
      return {table->last_selection->label, false};
  }
  std::string label = windows::new_job_slot(app, selection);
  windows::open_job_window(app, label);
  return {std::move(label), true};
}

void open_selection(App& app, std::string_view label, Paths paths) {
  auto opened = intake::open_job(app, label, paths);
  // Paths that queued behind the open. After a failed open they are the
  // window's next attempt, which keeps the window marked opening, so that
  // parts arriving meanwhile queue behind it instead of starting a second
  // open whose attach would close this one's job.
  for (;;) {
    Paths queued;
    {
      const std::shared_ptr<AppState> state = app.state();
      auto table = state->windows.lock();
      windows::Slot* slot = table->find(label);
      if (slot == nullptr || slot->queued.empty()) break;
      queued = std::exchange(slot->queued, {});
      if (!opened) slot->opening = true;
    }
    if (opened) {
      intake::add_to_job(app, label, opened->job, queued);
      break;
    }
    opened = intake::open_job(app, label, queued);
  }
  intake::emit_job_created(app, label);
}

}  // namespace pilvar::desktop::gather
