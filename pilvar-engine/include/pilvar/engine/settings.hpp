#pragma once
// The user's settings: the record kept in "settings.json" in the settings
// folder, its file form, and the stored form of the default conversion
// options inside it. The store that loads and changes it is settings/store.hpp.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "pilvar/core/option_enums.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/render/engine_error.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/message_result.hpp"

namespace pilvar::engine::settings {

// What the window does after a save.
enum class AfterSave : std::uint8_t { ShowConfirmation, OpenPdfAndClose, CloseWindow };
// The user's answer about the right-click entry.
enum class RightClick : std::uint8_t { NotAsked, Enabled, Disabled };
// The interface language; `System` follows the computer's.
enum class UiLanguage : std::uint8_t { System, En, Es };

std::string_view to_string(AfterSave value);
std::string_view to_string(RightClick value);
std::string_view to_string(UiLanguage value);

// What a new job or paste job starts with.
struct JobStart {
  core::ConvertOptions options;
  bool keep_original_extension = false;
};

// The settings file in the settings folder, and where an unusable one is kept.
inline constexpr std::string_view kSettingsFileName = "settings.json";
inline constexpr std::string_view kBackupFileName = "settings.json.bak";

// The layout version this program writes.
inline constexpr std::uint32_t kSchemaVersion = 1;

// Every field is a key of the file; the defaults are the built-in settings.
struct Settings {
  std::uint32_t schema_version = kSchemaVersion;
  // Options for new PDFs; the per-file choices stay `Auto`.
  core::ConvertOptions defaults;
  // New jobs take the region's paper size instead of the default one.
  bool use_region_paper_size = false;
  AfterSave after_save = AfterSave::ShowConfirmation;
  // "notes.md" is saved as "notes.md.pdf".
  bool keep_original_extension = false;
  // The program keeps running after its last window closes.
  bool keep_running = false;
  // Where the last pasted text's PDF was saved; kept by the engine only.
  std::optional<std::filesystem::path> last_paste_folder;
  RightClick right_click = RightClick::NotAsked;
  UiLanguage ui_language = UiLanguage::System;
  // A language was ever chosen; the first window asks for one until then.
  bool language_chosen = false;

  bool operator==(const Settings&) const = default;

  // The defaults, with the region's paper size when that is on.
  JobStart job_start(std::optional<std::string_view> locale) const;
  // The remembered paste folder while it is an existing folder, else the
  // fallback.
  std::filesystem::path paste_folder(const std::filesystem::path& fallback) const;
};

// The paper "Use my region's paper size" picks for the locale: Letter or A4.
core::PageSize region_page_size(std::optional<std::string_view> locale);

// The stored form of conversion options: all 46 members in field order.
nlohmann::ordered_json encode_options(const core::ConvertOptions& options);

// Options read back member by member: each member is read strictly, and one
// that doesn't read (or isn't an option) keeps the built-in value and
// leaves a line for the log in `problems`, so one bad member costs only
// itself.
struct DecodedOptions {
  core::ConvertOptions options;
  std::vector<std::string> problems;
};
// Reads the stored form: an object or an array in field order.
DecodedOptions decode_options(const nlohmann::ordered_json& value);

// The text of "settings.json": two-space indentation, a final line feed.
// Fails with invalid data when a text or path is not valid UTF-8.
selvo::utils::Expected<std::string, std::error_code> settings_text(const Settings& settings);
// Creates the folder when missing and replaces "settings.json" in it
// atomically; "settings.write" with the file's path and the system's error.
selvo::utils::Expected<void, render::EngineError> write_settings(const std::filesystem::path& dir,
                                                                 const Settings& settings);
// The settings as read from the file's bytes. A member that doesn't read
// takes its built-in value, as a missing one does, and leaves a line for the
// log in `problems`; the members that read keep their values.
struct DecodedSettings {
  Settings settings;
  std::vector<std::string> problems;
};
// Reads the file's bytes: missing members take their built-in values,
// unknown top-level members are ignored. Only bytes that are not one JSON
// object are refused (the message is for the log).
selvo::utils::MessageResult<DecodedSettings> decode_settings(std::string_view bytes);

// The settings folder: the user's configuration folder joined with
// "com.pilvar.app".
std::filesystem::path config_dir();

}  // namespace pilvar::engine::settings

namespace pilvar::core {
template <>
struct VariantCount<engine::settings::AfterSave> : std::integral_constant<std::size_t, 3> {};
template <>
struct VariantCount<engine::settings::RightClick> : std::integral_constant<std::size_t, 3> {};
template <>
struct VariantCount<engine::settings::UiLanguage> : std::integral_constant<std::size_t, 3> {};
}  // namespace pilvar::core
