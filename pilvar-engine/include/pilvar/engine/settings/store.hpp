#pragma once
// The settings store: the user's settings in memory and in "settings.json".
// Every read hands out a copy; every change writes the whole file first and
// takes effect only when the write succeeded.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "pilvar/core/options.hpp"
#include "pilvar/core/page.hpp"
#include "pilvar/engine/settings.hpp"
#include "pilvar/render/engine_error.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::engine::settings {

// Why the settings screen shows a notice: the file, or some of its
// members, couldn't be used (catalogue text "settings.notice.recovered").
enum class SettingsNotice { Recovered };

// The largest settings file read; the program's own is a few KiB.
inline constexpr std::uint64_t kMaxSettingsFileBytes = std::uint64_t{1} << 20;

// What the settings screen reads.
struct SettingsView {
  Settings settings;
  // Letter or A4: what "Use my region's paper size" picks here.
  core::PageSize region_page_size;
  std::optional<SettingsNotice> notice;
};

using SettingsResult = selvo::utils::Expected<Settings, render::EngineError>;

class SettingsStore final {
 public:
  // Reads "settings.json" in `dir`; never fails. Members that don't read
  // take their built-in values and the others are kept: the file as it was
  // becomes "settings.json.bak", the repaired record is written and the
  // view carries the notice. A file that isn't settings at all, or can't be
  // read, gives way to the settings of "settings.json.bak" when that reads
  // (with the notice); without a usable backup the built-in settings are
  // used, a regular file being kept as the backup and any other left alone.
  // Also removes this program's stale temporary files from `dir`.
  static std::shared_ptr<SettingsStore> load(std::filesystem::path dir);

  const std::filesystem::path& dir() const { return dir_; }
  // Reading the file failed at load for another reason than its absence.
  bool unreadable() const;

  Settings get() const;
  SettingsView view(std::optional<std::string_view> locale) const;

  // The settings screen's record; the engine-kept fields (paste folder,
  // right-click choice, language and whether it was chosen) stay as stored.
  SettingsResult set(Settings settings);
  // New default options, without their per-file choices.
  SettingsResult set_defaults(const core::ConvertOptions& options);
  // The following write only when they change something.
  SettingsResult set_right_click(RightClick choice);
  // Also records that a language was chosen.
  SettingsResult set_ui_language(UiLanguage language);
  SettingsResult remember_paste_folder(std::filesystem::path folder);

  void dismiss_notice();

  explicit SettingsStore(std::filesystem::path dir) : dir_(std::move(dir)) {}

 private:
  // Writes the candidate and takes it; with the lock held.
  SettingsResult store(Settings candidate);

  const std::filesystem::path dir_;
  mutable std::mutex mutex_;
  Settings settings_;
  std::optional<SettingsNotice> notice_;
  bool unreadable_ = false;
};

// Whether two paths name the same place component by component: repeated
// separators, a trailing separator and "." components make no difference.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace pilvar::engine::settings
