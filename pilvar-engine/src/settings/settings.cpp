/*
 * Spells the settings' enumerations as text and derives working values from a settings record,
 * such as a job's starting options and the paste folder.
 */
#include <array>
#include <cstdlib>
#include <string>
#include <system_error>

#include <glib.h>

#include "pilvar/core/region.hpp"
#include "pilvar/engine/settings.hpp"

namespace pilvar::engine::settings {

// The value is the index, so the names must stay in the order of the enumerators.
std::string_view to_string(AfterSave value) {
  static constexpr std::array<std::string_view, 3> kNames = {"ShowConfirmation", "OpenPdfAndClose", "CloseWindow"};
  return kNames[static_cast<std::size_t>(value)];
}

std::string_view to_string(RightClick value) {
  static constexpr std::array<std::string_view, 3> kNames = {"NotAsked", "Enabled", "Disabled"};
  return kNames[static_cast<std::size_t>(value)];
}

std::string_view to_string(UiLanguage value) {
  static constexpr std::array<std::string_view, 3> kNames = {"System", "En", "Es"};
  return kNames[static_cast<std::size_t>(value)];
}

core::PageSize region_page_size(std::optional<std::string_view> locale) { return core::region::default_paper(locale); }

JobStart Settings::job_start(std::optional<std::string_view> locale) const {
  JobStart start{defaults, keep_original_extension};
  // Changes the copy in `start`; the saved defaults keep their own page size.
  if (use_region_paper_size) start.options.page_size = region_page_size(locale);
  return start;
}

std::filesystem::path Settings::paste_folder(const std::filesystem::path& fallback) const {
  std::error_code error;
  // With the error_code overload, a folder that is gone or can't be examined counts as no
  // directory and gives `fallback` instead of throwing.
  if (last_paste_folder && std::filesystem::is_directory(*last_paste_folder, error)) return *last_paste_folder;
  return fallback;
}

std::filesystem::path config_dir() { return std::filesystem::path(g_get_user_config_dir()) / "com.pilvar.app"; }

}  // namespace pilvar::engine::settings
