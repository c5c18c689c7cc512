/*
 * Builds the application menu in a given language and acts on the program's own items. Items with
 * a role are only described here; those with an id are matched in `handle_event`. Quitting closes
 * the windows one by one, with `quit_requested` marking it as under way. `hold_quit` moves that
 * mark into a window's slot, and `resume_quit` moves it back.
 */
#include "pilvar/desktop/menu.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "pilvar/core/i18n.hpp"
#include "pilvar/desktop/events.hpp"
#include "pilvar/desktop/state.hpp"
#include "pilvar/desktop/windows.hpp"
#include "pilvar/engine/logging.hpp"

namespace pilvar::desktop::menu {

namespace {

constexpr std::string_view kLogTarget = "pilvar_desktop_lib::menu";
// The product name in the texts that name the program.
constexpr std::string_view kProductName = "Pilvar";

std::string text(core::Lang lang, std::string_view key) { return core::i18n::t(lang, key); }
std::string named(core::Lang lang, std::string_view key) { return core::i18n::t(lang, key, {{"name", kProductName}}); }

// The id is what `handle_event` compares, so an item made here needs a matching branch there to
// have an effect.
shell::MenuItem own(std::string_view id, std::string label, std::string_view accelerator = {}) {
  shell::MenuItem item;
  item.id = std::string(id);
  item.label = std::move(label);
  item.accelerator = std::string(accelerator);
  return item;
}

// Carries a role and no id, so none of the branches in `handle_event` match it.
shell::MenuItem predefined(std::string_view role, std::string label) {
  shell::MenuItem item;
  item.role = std::string(role);
  item.label = std::move(label);
  return item;
}

shell::MenuItem separator() {
  shell::MenuItem item;
  item.separator = true;
  return item;
}

shell::MenuItem submenu(std::string title, std::vector<shell::MenuItem> children) {
  shell::MenuItem item;
  item.label = std::move(title);
  item.children = std::move(children);
  return item;
}

}  // namespace

shell::MenuItem close_window_item(core::Lang lang) {
  return predefined(role::kCloseWindow, text(lang, "menu.close_window"));
}

// The labels are fixed when the menu is built, so a language switch has to build and install a new
// one.
std::vector<shell::MenuItem> build(core::Lang lang) {
  std::vector<shell::MenuItem> menus;
  menus.push_back(submenu(text(lang, "menu.file"),
                          {close_window_item(lang), separator(),
                           own(kQuit, named(lang, "menu.quit_mac"), kQuitAccelerator)}));
  menus.push_back(submenu(text(lang, "menu.edit"),
                          {predefined(role::kUndo, text(lang, "menu.undo")),
                           predefined(role::kRedo, text(lang, "menu.redo")), separator(),
                           predefined(role::kCut, text(lang, "menu.cut")),
                           predefined(role::kCopy, text(lang, "menu.copy")),
                           predefined(role::kPaste, text(lang, "menu.paste")),
                           predefined(role::kSelectAll, text(lang, "menu.select_all")), separator(),
                           own(kOpenSettings, text(lang, "menu.settings_mac"), kSettingsAccelerator)}));
  menus.push_back(submenu(text(lang, "menu.view"),
                          {predefined(role::kFullscreen, text(lang, "menu.fullscreen")), separator(),
                           predefined(role::kMinimize, text(lang, "menu.minimize")),
                           predefined(role::kZoom, text(lang, "menu.zoom"))}));
  menus.push_back(submenu(text(lang, "menu.help"), {own(kOpenAbout, named(lang, "menu.about"))}));
  return menus;
}

// Ids other than the three known ones are ignored.
void handle_event(App& app, std::string_view item_id) {
  if (item_id == kOpenAbout || item_id == kOpenSettings) {
    const std::optional<std::string> target = windows::target_label(app);
    // With no window to show the page in, the program is only brought forward; the event is not
    // sent later.
    if (!target) {
      windows::reveal(app);
      return;
    }
    events::send_to(app, *target, item_id == kOpenAbout ? events::open_about() : events::open_settings());
    return;
  }
  if (item_id != kQuit) return;

  // Set before the first close request, so that a `hold_quit` during the closing finds it.
  if (const std::shared_ptr<AppState> state = app.state()) state->quit_requested.exchange(true);
  const auto open = app.windows().all();
  // With no window open, no close could lead to the exit, so the loop is ended directly.
  if (open.empty()) {
    app.loop().exit(0);
    return;
  }
  // The ordinary close request, so that each window passes the close guard
  // as a click on its close button does; the exit rules end the program
  // once the last one is gone.
  for (const auto& window : open) {
    // One window that refuses does not keep the others from being asked.
    if (auto closing = window->close(); !closing)
      engine::logging::warn(kLogTarget, "couldn't close " + window->label() + " to quit: " + closing.error().text);
  }
}

// Takes the pending quit away from the program and records it in this window's slot. The exchange
// lets one caller have it: if two windows ask in turn after one quit, the first gets true and the
// second false. Without an application state the answer is false.
bool hold_quit(App& app, std::string_view label) {
  const std::shared_ptr<AppState> state = app.state();
  if (!state) return false;
  auto table = state->windows.lock();
  // Taken under the table's lock, so that the flag and the record agree.
  const bool quitting = state->quit_requested.exchange(false);
  if (windows::Slot* slot = table->find(label)) slot->quit_held = quitting;
  return quitting;
}

void resume_quit(App& app, std::string_view label) {
  const std::shared_ptr<AppState> state = app.state();
  if (!state) return;
  auto table = state->windows.lock();
  windows::Slot* slot = table->find(label);
  // Clears the record while reading it, so a second call, or one for a window that held no quit,
  // does not request a quit again.
  if (slot == nullptr || !std::exchange(slot->quit_held, false)) return;
  state->quit_requested.store(true);
}

}  // namespace pilvar::desktop::menu
