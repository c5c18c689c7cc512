/*
 * Keeps the interface language in use and carries a switch through the running program. A setting
 * resolves to English or Spanish, either directly or through the system's first preferred
 * language. The result sits in one atomic that `current` reads without a lock, while
 * `apply_language` makes its changes one at a time under the state's `language_lock`.
 */
#include "pilvar/desktop/language.hpp"

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "pilvar/core/i18n.hpp"
#include "pilvar/core/region.hpp"
#include "pilvar/desktop/events.hpp"
#include "pilvar/desktop/menu.hpp"
#include "pilvar/desktop/shapes.hpp"
#include "pilvar/desktop/state.hpp"
#include "pilvar/desktop/windows.hpp"
#include "pilvar/engine/logging.hpp"
#include "pilvar/shell/languages.hpp"
#include "ready_state.hpp"

namespace pilvar::desktop::language {

using engine::settings::UiLanguage;

namespace {

constexpr std::string_view kLogTarget = "pilvar_desktop_lib::language";

// 0 English, 1 Spanish.
std::atomic<std::uint8_t> lang_in_use{static_cast<std::uint8_t>(core::Lang::En)};

LanguageView view_of(const engine::settings::Settings& settings, core::Lang system) {
  return {settings.ui_language, resolve(settings.ui_language, system), settings.language_chosen, system,
          core::i18n::pseudo_language()};
}

}  // namespace

core::Lang current() {
  // A stored value other than Spanish reads as English.
  return lang_in_use.load(std::memory_order_acquire) == static_cast<std::uint8_t>(core::Lang::Es) ? core::Lang::Es
                                                                                                 : core::Lang::En;
}

void set_current(core::Lang lang) { lang_in_use.store(static_cast<std::uint8_t>(lang), std::memory_order_release); }

// Only the first entry counts: French followed by Spanish gives English, as does an empty list.
core::Lang language_of(std::span<const std::string> preferred) {
  if (preferred.empty()) return core::Lang::En;
  return core::region::language_of_locale(preferred.front()) == "es" ? core::Lang::Es : core::Lang::En;
}

core::Lang system_language() {
  const std::vector<std::string> preferred = pilvar::shell::preferred_languages();
  return language_of(preferred);
}

core::Lang resolve(UiLanguage setting, core::Lang system) {
  switch (setting) {
    case UiLanguage::En:
      return core::Lang::En;
    case UiLanguage::Es:
      return core::Lang::Es;
    case UiLanguage::System:
      break;
  }
  return system;
}

// Asks the system only when the setting follows it. For a fixed language the English passed on is
// a filler that the other overload never returns.
core::Lang resolve(UiLanguage setting) {
  return setting == UiLanguage::System ? system_language() : resolve(setting, core::Lang::En);
}

LanguageView view(const engine::settings::Settings& settings) { return view_of(settings, system_language()); }

selvo::utils::Expected<LanguageView, error::AppError> apply_language(App& app, UiLanguage setting) {
  const std::shared_ptr<AppState> state = ready_state(app, "the language was switched");
  // Held to the end, so that two switches can't store one setting and leave the other's language
  // in the menu and titles.
  const std::lock_guard switching(state->language_lock);

  auto stored = state->settings->set_ui_language(setting);
  // The error speaks the language still in use: nothing has changed.
  if (!stored) return selvo::utils::unexpected(engine_app_error(stored.error()));

  const LanguageView changed = view_of(*stored, system_language());
  // Compares resolved languages, not settings. Going from System to Spanish on a Spanish system
  // stores the setting but leaves the menu and titles alone.
  if (changed.lang != current()) {
    set_current(changed.lang);
    state->jobs->set_lang(changed.lang);

    // A menu that can't be replaced is only logged; the titles and pages still switch.
    if (auto installed = app.shell().menu.install(menu::build(changed.lang)); !installed)
      engine::logging::warn(kLogTarget, "couldn't rebuild the menu: " + installed.error().text);

    std::vector<std::pair<std::string, std::optional<engine::JobId>>> windows;
    {
      // Labels and jobs are copied out so that the table is unlocked before the job lookups and
      // title changes below.
      const auto table = state->windows.lock();
      for (const auto& [label, slot] : table->slots) windows.emplace_back(label, slot.job);
    }
    for (const auto& [label, job] : windows) {
      std::optional<std::string> name;
      if (job)
        if (auto info = state->jobs->info(*job)) name = std::move(info->file_name);
      windows::set_title(app, label, name);
    }
  }

  // Sent even if the language stayed the same, because the view also carries the setting and
  // whether it was chosen.
  const events::Event event{events::kAppLanguageChanged, core::wire::write(changed)};
  for (const auto& window : app.windows().all()) events::send_to(app, window->label(), event);
  return changed;
}

}  // namespace pilvar::desktop::language
