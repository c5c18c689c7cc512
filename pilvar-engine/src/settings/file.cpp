/*
 * Turns the settings into a JSON file and back. Writing is strict: text that is not valid UTF-8 or
 * a failed file operation ends it with an error, and the file is replaced as a whole through
 * save::atomic. Reading is lenient: once the document parses as an object, a member that doesn't
 * read adds a problem and the others are still taken.
 */
#include <string>
#include <utility>
#include <system_error>

#include <nlohmann/json.hpp>

#include "pilvar/core/utf8.hpp"
#include "pilvar/engine/save/atomic.hpp"
#include "pilvar/engine/settings.hpp"
#include "settings/strict_json.hpp"

namespace pilvar::engine::settings {
namespace {

using selvo::utils::unexpected;
using strict::Json;


}  // namespace

selvo::utils::Expected<std::string, std::error_code> settings_text(const Settings& settings) {
  const auto invalid = [] { return unexpected(std::make_error_code(std::errc::illegal_byte_sequence)); };
  Json paste_folder = nullptr;
  if (settings.last_paste_folder) {
    const std::string& text = settings.last_paste_folder->native();
    // A path's native bytes need not be UTF-8, while JSON text must be, so such a folder is
    // refused here before the document is built.
    if (!core::utf8::is_valid(text)) return invalid();
    paste_folder = text;
  }
  Json document = Json::object();
  document["schema_version"] = settings.schema_version;
  document["defaults"] = encode_options(settings.defaults);
  document["use_region_paper_size"] = settings.use_region_paper_size;
  document["after_save"] = std::string(to_string(settings.after_save));
  document["keep_original_extension"] = settings.keep_original_extension;
  document["keep_running"] = settings.keep_running;
  document["last_paste_folder"] = std::move(paste_folder);
  document["right_click"] = std::string(to_string(settings.right_click));
  document["ui_language"] = std::string(to_string(settings.ui_language));
  document["language_chosen"] = settings.language_chosen;
  try {
    // Two-space indentation, ", " never at a line's end, non-ASCII text as
    // its UTF-8 bytes, control characters escaped: the file's layout.
    return document.dump(2) + "\n";
  } catch (const Json::type_error&) {
    // A text of the options that is not valid UTF-8.
    return invalid();
  }
}

// The order matters: the folder must exist before the temporary file is made in it, and the text
// is complete before anything is written, so a text that can't be encoded leaves the old file as
// it was.
selvo::utils::Expected<void, render::EngineError> write_settings(const std::filesystem::path& dir,
                                                                 const Settings& settings) {
  const std::filesystem::path target = dir / kSettingsFileName;
  const auto failed = [&](std::error_code error) { return unexpected(render::EngineError::of_settings_write(target, error)); };
  std::error_code made;
  // A folder that exists already is no error here, so this is fine on every write.
  std::filesystem::create_directories(dir, made);
  if (made) return failed(made);
  auto text = settings_text(settings);
  if (!text) return failed(text.error());
  // Replace mode renames a finished temporary over the target, so a reader finds the old settings
  // or the new ones, not half a file.
  if (auto written = save::atomic::write_atomic(target, *text, save::atomic::Mode::Replace); !written) {
    return failed(written.error());
  }
  return {};
}

// Fails only when the bytes don't parse or the top level isn't an object. Members that are absent
// keep their built-in values, and unknown keys are passed over without a problem.
selvo::utils::MessageResult<DecodedSettings> decode_settings(std::string_view bytes) {
  auto parsed = strict::parse_document(bytes, false);
  if (!parsed) return unexpected(parsed.error());
  const Json& document = *parsed;
  if (!document.is_object()) return unexpected(std::string("not a JSON object"));
  DecodedSettings decoded;
  Settings& settings = decoded.settings;
  bool chosen_given = false;
  for (const auto& [key, value] : document.items()) {
    // A member that doesn't read is left at its built-in value.
    try {
      if (key == "schema_version") {
        settings.schema_version = strict::read_width<std::uint32_t>(value, key);
      } else if (key == "defaults") {
        DecodedOptions options = decode_options(value);
        settings.defaults = std::move(options.options);
        // Options report their own problems, so one bad option doesn't discard those that were
        // read.
        for (std::string& problem : options.problems) decoded.problems.push_back(std::move(problem));
      } else if (key == "use_region_paper_size") {
        settings.use_region_paper_size = strict::read_bool(value, key);
      } else if (key == "after_save") {
        settings.after_save = strict::read_plain<AfterSave>(value, key);
      } else if (key == "keep_original_extension") {
        settings.keep_original_extension = strict::read_bool(value, key);
      } else if (key == "keep_running") {
        settings.keep_running = strict::read_bool(value, key);
      } else if (key == "last_paste_folder") {
        // settings_text writes null when there is no folder, so null is a proper value here and
        // not a problem.
        if (value.is_null()) {
          settings.last_paste_folder.reset();
        } else {
          settings.last_paste_folder = std::filesystem::path(strict::read_string(value, key));
        }
      } else if (key == "right_click") {
        settings.right_click = strict::read_plain<RightClick>(value, key);
      } else if (key == "ui_language") {
        settings.ui_language = strict::read_plain<UiLanguage>(value, key);
      } else if (key == "language_chosen") {
        settings.language_chosen = strict::read_bool(value, key);
        // Set only after read_bool has returned: a value that doesn't read throws first and leaves
        // this false, so the rule after the loop applies.
        chosen_given = true;
      }
    } catch (const strict::StrictError& error) {
      // Caught inside the loop, so that the members after a bad one are still read.
      decoded.problems.push_back(error.message);
    }
  }
  // Files from before the choice was recorded, and files whose choice
  // doesn't read: a set language was chosen.
  if (!chosen_given) settings.language_chosen = settings.ui_language != UiLanguage::System;
  return decoded;
}

}  // namespace pilvar::engine::settings
