/*
 * Applies the language from install-seed.json, a file in the settings directory, to the settings
 * store. The bytes are read up to a size limit, decoded strictly, then checked for schema and
 * language, and the language is saved only if none was chosen before. Once the file has been
 * tried, every outcome asks for its removal, so a seed acts at most once unless that removal
 * fails. Only an unreadable store leaves it in place for a later start.
 */
#include "pilvar/engine/settings/seed.hpp"

#include <optional>
#include <string>
#include <system_error>

#include "file_bytes.hpp"
#include "pilvar/engine/logging.hpp"
#include "settings/strict_json.hpp"

namespace pilvar::engine::settings::seed {
namespace {

using strict::Json;

constexpr std::string_view kTarget = "pilvar_engine::settings::seed";
constexpr std::uint32_t kSeedSchema = 1;
// An installer's seed is a line of JSON; anything far larger is not one.
constexpr std::uint64_t kMaxSeedBytes = 64 * 1024;

// The seed's record; `installed_version` is read and not used.
struct Seed {
  std::uint32_t schema = 0;
  std::string ui_language;
};

// The record, or the JSON reader's reason.
selvo::utils::MessageResult<Seed> read_seed(std::string_view bytes) {
  // `true` refuses a repeated top-level key, so a seed with two "ui_language" members fails
  // instead of the last one counting.
  auto parsed = strict::parse_document(bytes, true);
  if (!parsed) return selvo::utils::unexpected(parsed.error());
  const Json& document = *parsed;
  if (!document.is_object()) return selvo::utils::unexpected(std::string("not a JSON object"));
  try {
    // strict::fail throws, so `it` is dereferenced only when found. The reference points into
    // `document`, which outlives its uses here.
    const auto required = [&](const char* key) -> const Json& {
      const auto it = document.find(key);
      if (it == document.end()) strict::fail(key, "missing");
      return *it;
    };
    Seed seed;
    seed.schema = strict::read_width<std::uint32_t>(required("schema"), "schema");
    seed.ui_language = strict::read_string(required("ui_language"), "ui_language");
    // Read by nobody: a wrong value costs nothing but a line in the log.
    if (const auto version = document.find("installed_version");
        version != document.end() && !version->is_null() && !version->is_string()) {
      logging::info(kTarget, "the install seed's installed_version is not a text; it is not used");
    }
    return seed;
  } catch (const strict::StrictError& error) {
    return selvo::utils::unexpected(error.message);
  }
}

// The error_code overload logs a failed removal instead of throwing; a file already gone is no
// error.
void delete_seed(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error) logging::warn(kTarget, "couldn't delete the install seed: " + error.message());
}

}  // namespace

SeedOutcome apply_install_seed(SettingsStore& store, const std::filesystem::path& dir) {
  const std::filesystem::path path = dir / "install-seed.json";
  std::error_code asked;
  // This comes before reading: the store's values didn't come from the settings file then, and
  // saving a language would replace that file with a record built on them.
  if (store.unreadable() && std::filesystem::exists(path, asked)) {
    logging::warn(kTarget, "the settings can't be read now; the install seed waits for the next start");
    return Waiting{};
  }

  auto bytes = file_bytes::read_whole(path, kMaxSeedBytes);
  if (!bytes) {
    if (bytes.error().missing()) return NoSeed{};
    const std::string reason = bytes.error().text();
    delete_seed(path);
    logging::warn(kTarget, "the install seed can't be read; ignored: " + reason);
    return Ignored{reason};
  }

  // Exactly one of these two gets a value below, so `language` can be dereferenced once `reason`
  // is found empty.
  std::optional<std::string> reason;
  std::optional<UiLanguage> language;
  if (auto seed = read_seed(*bytes); !seed) {
    reason = seed.error().str();
  } else if (seed->schema != kSeedSchema) {
    reason = "schema " + std::to_string(seed->schema) + " (this version reads " + std::to_string(kSeedSchema) + ")";
  } else if (seed->ui_language == "en") {
    language = UiLanguage::En;
  } else if (seed->ui_language == "es") {
    language = UiLanguage::Es;
  } else {
    reason = "unknown language `" + seed->ui_language + "`";
  }
  if (reason) {
    logging::warn(kTarget, "the install seed is malformed (" + *reason + "); ignored");
    delete_seed(path);
    return Ignored{*reason};
  }

  // An earlier choice wins. set_ui_language marks the language as chosen, so a second seed after
  // an applied one also ends here.
  if (store.get().language_chosen) {
    logging::info(kTarget, "an install seed arrived after a language was chosen; left unapplied");
    delete_seed(path);
    return LeftUnapplied{};
  }
  if (auto stored = store.set_ui_language(*language); !stored) {
    const std::string text = stored.error().log_text();
    logging::warn(kTarget, "the install seed's language couldn't be saved: " + text);
    delete_seed(path);
    return Ignored{text};
  }
  logging::info(kTarget, "the install seed set the language (" + std::string(to_string(*language)) + ")");
  delete_seed(path);
  return Applied{*language};
}

}  // namespace pilvar::engine::settings::seed
