#include "pilvar/engine/settings/store.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "file_bytes.hpp"
#include "pilvar/core/error.hpp"
#include "pilvar/core/utf8.hpp"
#include "pilvar/engine/logging.hpp"
#include "pilvar/engine/save/stale.hpp"

namespace pilvar::engine::settings {
namespace {

using selvo::utils::unexpected;

constexpr std::string_view kTarget = "pilvar_engine::settings::store";
// Members that don't read named one by one in the log; the rest are counted.
constexpr std::size_t kMaxLoggedProblems = 16;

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

// Logs the members of `decoded` that didn't read and resets defaults that
// fail the options check; whether anything was reset.
bool repair(DecodedSettings& decoded, std::string_view file) {
  const std::size_t shown = std::min(decoded.problems.size(), kMaxLoggedProblems);
  for (std::size_t i = 0; i < shown; ++i) {
    logging::warn(kTarget, "a setting in " + std::string(file) + " doesn't read and takes its built-in value: " +
                               decoded.problems[i]);
  }
  if (shown < decoded.problems.size()) {
    logging::warn(kTarget, std::to_string(decoded.problems.size() - shown) + " more settings in " + std::string(file) +
                               " don't read");
  }
  bool repaired = !decoded.problems.empty();
  if (!decoded.settings.defaults.validate()) {
    logging::warn(kTarget, "the saved defaults aren't valid; starting from the built-in ones");
    decoded.settings.defaults = core::ConvertOptions{};
    repaired = true;
  }
  return repaired;
}

struct Restored {
  Settings settings;
  // Some members of the backup didn't read either.
  bool repaired = false;
};

// The settings kept in the backup, when it reads as settings.
std::optional<Restored> read_backup(const std::filesystem::path& backup) {
  auto bytes = file_bytes::read_whole(backup, kMaxSettingsFileBytes);
  if (!bytes) {
    if (!bytes.error().missing()) logging::warn(kTarget, "couldn't read the backup settings: " + bytes.error().text());
    return std::nullopt;
  }
  auto decoded = decode_settings(*bytes);
  if (!decoded) {
    logging::warn(kTarget, "the backup settings can't be read as settings: " + decoded.error().str());
    return std::nullopt;
  }
  const bool repaired = repair(*decoded, kBackupFileName);
  return Restored{std::move(decoded->settings), repaired};
}

}  // namespace

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return named_parts(a) == named_parts(b);
}

std::shared_ptr<SettingsStore> SettingsStore::load(std::filesystem::path dir) {
  auto store = std::make_shared<SettingsStore>(std::move(dir));
  const std::filesystem::path file = store->dir_ / kSettingsFileName;
  const std::filesystem::path backup = store->dir_ / kBackupFileName;
  save::stale::remove_stale_once(store->dir_);

  auto bytes = file_bytes::read_whole(file, kMaxSettingsFileBytes);
  const bool present = bytes || !bytes.error().missing();
  std::optional<DecodedSettings> decoded;
  if (!bytes) {
    if (present) {
      logging::warn(kTarget, "couldn't read the settings: " + bytes.error().text());
      store->unreadable_ = true;
    }
  } else if (auto read = decode_settings(*bytes); !read) {
    logging::warn(kTarget, "the settings file can't be read as settings: " + read.error().str());
  } else {
    decoded = std::move(*read);
  }

  const auto set_aside = [&] {
    std::error_code error;
    std::filesystem::rename(file, backup, error);
    if (error) {
      logging::warn(kTarget, "couldn't keep the unreadable settings as " + std::string(kBackupFileName) + ": " +
                                 error.message());
    }
  };
  const auto write_back = [&](const Settings& settings) {
    if (auto written = write_settings(store->dir_, settings); !written) {
      logging::warn(kTarget, "couldn't write the repaired settings: " + written.error().log_text());
    }
  };

  if (decoded) {
    // The members that read keep their values; the file as it was becomes
    // the backup and the repaired record is written, so that the choices
    // outlive this run and the next start reads the file cleanly.
    const bool repaired = repair(*decoded, kSettingsFileName);
    if (repaired) {
      set_aside();
      write_back(decoded->settings);
      store->notice_ = SettingsNotice::Recovered;
    }
    store->settings_ = std::move(decoded->settings);
    return store;
  }

  // Nothing usable in "settings.json": the backup stands in when it reads.
  if (auto kept = read_backup(backup)) {
    logging::warn(kTarget, "using the settings kept in " + std::string(kBackupFileName));
    if (present || kept->repaired) store->notice_ = SettingsNotice::Recovered;
    // A regular file that isn't settings gives way to the backup's record;
    // one that can't be read is left alone until a change replaces it.
    if (present && !store->unreadable_) write_back(kept->settings);
    store->settings_ = std::move(kept->settings);
    return store;
  }
  if (!present) return store;
  logging::warn(kTarget, "using the built-in settings");
  store->notice_ = SettingsNotice::Recovered;
  if (!store->unreadable_) set_aside();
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
