#pragma once
// The interface language: the one in use, which every native text (menu,
// window titles, errors, job texts) is made in; the rule that turns the
// stored choice into a language; and the switch that applies a new choice
// while the program runs.

#include <span>
#include <string>

#include "pilvar/core/lang.hpp"
#include "pilvar/desktop/error.hpp"
#include "pilvar/desktop/views.hpp"
#include "pilvar/engine/settings.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::desktop {

class App;

namespace language {

// The language in use: English until the setup step sets it. Read and
// written without a lock from any thread.
core::Lang current();
void set_current(core::Lang lang);

// The system's language by the user's preferred locale names, most
// preferred first: Spanish when the first one's language is "es", English
// for any other language, for none and for an empty list.
core::Lang language_of(std::span<const std::string> preferred);
// The same for the system's preferred languages, read at the call.
core::Lang system_language();

// The stored choice as a language; System takes `system`.
core::Lang resolve(engine::settings::UiLanguage setting, core::Lang system);
// The same with the system's language read at the call.
core::Lang resolve(engine::settings::UiLanguage setting);

// The view of the stored settings with the language in use.
LanguageView view(const engine::settings::Settings& settings);

// The switch, under the language lock: stores the choice (writing nothing
// when it is stored already); when the language in use changes, sets it,
// relabels the jobs, rebuilds and installs the menu (a failure is logged
// and the old menu stays) and retitles every window; then sends
// "app://language-changed" with the view to every window, and answers the
// view. A choice that can't be stored answers the store's error in the old
// language and changes nothing. Blocks on the settings file: never call it
// on the main thread.
selvo::utils::Expected<LanguageView, error::AppError> apply_language(App& app, engine::settings::UiLanguage setting);

}  // namespace language
}  // namespace pilvar::desktop
