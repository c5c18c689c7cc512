#include "pilvar/engine/settings/store.hpp"

#include <string>
#include <system_error>
#include <utility>

#include "file_bytes.hpp"
#include "pilvar/core/error.hpp"
#include "pilvar/core/utf8.hpp"
#include "pilvar/engine/logging.hpp"

namespace pilvar::engine::settings {
namespace {

using selvo::utils::unexpected;

constexpr std::string_view kTarget = "pilvar_engine::settings::store";

render::EngineError options_error(const selvo::utils::SharedString& problem) {
  return render::EngineError::of_options(core::CoreError::invalid(problem.str()));
}

// The path's components that name something: no empty or "." ones.
std::vector<std::filesystem::path> named_parts(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> parts;
  for (const auto& part : path) {
    if (!part.empty() && part != ".") parts.push_back(part);
  }
  return parts;
}

}  // namespace

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return named_parts(a) == named_parts(b);
}

std::shared_ptr<SettingsStore> SettingsStore::load(std::filesystem::path dir) {
  auto store = std::make_shared<SettingsStore>(std::move(dir));
  const std::filesystem::path file = store->dir_ / kSettingsFileName;
  auto bytes = file_bytes::read_whole(file);
  if (!bytes) {
    if (bytes.error() != std::errc::no_such_file_or_directory) {
      logging::warn(kTarget, "couldn't read the settings, using the defaults: " + bytes.error().message());
      store->unreadable_ = true;
    }
    return store;
  }

  const auto set_aside = [&] {
    std::error_code error;
    std::filesystem::rename(file, store->dir_ / kBackupFileName, error);
    if (error) {
      logging::warn(kTarget, "couldn't keep the unreadable settings as " + std::string(kBackupFileName) + ": " +
                                 error.message());
    }
    store->notice_ = SettingsNotice::Recovered;
  };

  auto decoded = decode_settings(*bytes);
  if (!decoded) {
    logging::warn(kTarget, "the settings file can't be read as settings: " + decoded.error().str());
    set_aside();
    return store;
  }
  Settings settings = std::move(*decoded);
  if (!settings.defaults.validate()) {
    // Only the defaults are unusable: the language, keep-running and
    // right-click choices stay. The file is kept as it was for reference and
    // the repaired record written, so that the choices outlive this run.
    logging::warn(kTarget, "the saved defaults aren't valid; starting from the built-in ones");
    settings.defaults = core::ConvertOptions{};
    set_aside();
    if (auto written = write_settings(store->dir_, settings); !written) {
      logging::warn(kTarget, "couldn't write the repaired settings: " + written.error().log_text());
    }
  }
  store->settings_ = std::move(settings);
  return store;
}

bool SettingsStore::unreadable() const {
  const std::lock_guard lock(mutex_);
  return unreadable_;
}

Settings SettingsStore::get() const {
  const std::lock_guard lock(mutex_);
  return settings_;
}

SettingsView SettingsStore::view(std::optional<std::string_view> locale) const {
  const std::lock_guard lock(mutex_);
  return {settings_, region_page_size(locale), notice_};
}

SettingsResult SettingsStore::store(Settings candidate) {
  if (auto written = write_settings(dir_, candidate); !written) return unexpected(std::move(written.error()));
  settings_ = candidate;
  return candidate;
}

SettingsResult SettingsStore::set(Settings settings) {
  if (auto valid = settings.defaults.validate(); !valid) return unexpected(options_error(valid.error()));
  const std::lock_guard lock(mutex_);
  settings.schema_version = kSchemaVersion;
  settings.defaults = settings.defaults.without_per_file_choices();
  settings.last_paste_folder = settings_.last_paste_folder;
  settings.right_click = settings_.right_click;
  settings.ui_language = settings_.ui_language;
  settings.language_chosen = settings_.language_chosen;
  return store(std::move(settings));
}

SettingsResult SettingsStore::set_defaults(const core::ConvertOptions& options) {
  if (auto valid = options.validate(); !valid) return unexpected(options_error(valid.error()));
  const std::lock_guard lock(mutex_);
  Settings candidate = settings_;
  candidate.defaults = options.without_per_file_choices();
  return store(std::move(candidate));
}

SettingsResult SettingsStore::set_right_click(RightClick choice) {
  const std::lock_guard lock(mutex_);
  if (settings_.right_click == choice) return settings_;
  Settings candidate = settings_;
  candidate.right_click = choice;
  return store(std::move(candidate));
}

SettingsResult SettingsStore::set_ui_language(UiLanguage language) {
  const std::lock_guard lock(mutex_);
  if (settings_.ui_language == language && settings_.language_chosen) return settings_;
  Settings candidate = settings_;
  candidate.ui_language = language;
  candidate.language_chosen = true;
  return store(std::move(candidate));
}

SettingsResult SettingsStore::remember_paste_folder(std::filesystem::path folder) {
  const std::lock_guard lock(mutex_);
  // Settings travel as UTF-8 text, to the file and to the page; a folder
  // whose name is not valid UTF-8 could be sent neither way, so it is not
  // remembered (the paste itself went through).
  if (!core::utf8::is_valid(folder.native())) return settings_;
  if (settings_.last_paste_folder && same_path(*settings_.last_paste_folder, folder)) return settings_;
  Settings candidate = settings_;
  candidate.last_paste_folder = std::move(folder);
  return store(std::move(candidate));
}

void SettingsStore::dismiss_notice() {
  const std::lock_guard lock(mutex_);
  notice_.reset();
}

}  // namespace pilvar::engine::settings
