/*
 * Exercises `SettingsStore` on real scratch folders, from loading whatever stands at
 * `settings.json` through the setters that write it back. Loading sorts what it finds into cases:
 * nothing there, a file that reads, one that reads in part, one that can't be parsed, and one that
 * can't be read at all; these decide whether the backup `settings.json.bak` is used or replaced
 * and whether a notice is shown. The setters then have to keep the returned record, the store's
 * memory and the file in step, and change none of them when a write fails. The last tests cover
 * the region's paper size, the start of a job and the paste folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "pilvar/engine/settings.hpp"
#include "pilvar/engine/settings/store.hpp"
#include "support/scratch.hpp"

namespace pilvar::engine::settings {
namespace store_test {

namespace fs = std::filesystem;
using test::LogCapture;
using test::read_text;
using test::ScratchFolder;
using test::write_text;

// Compares only the start of a line, since messages often end in a detail that varies, and accepts
// a match at any position because a load may log more than one line.
bool logged(const LogCapture& log, const std::string& start) {
  for (const auto& line : log.lines()) {
    if (line.starts_with(start)) return true;
  }
  return false;
}

// A write fails when a folder stands where the file goes.
void block_writes(const ScratchFolder& dir) {
  // The file has to go first: `create_directories` can't make a folder where a regular file
  // stands. Call this once per folder, since `fs::remove` throws on a folder that isn't empty, as
  // `inside` makes this one.
  fs::remove(dir / "settings.json");
  fs::create_directories(dir / "settings.json" / "inside");
}

TEST(SettingsStore, StartsFromTheBuiltInSettingsWithoutAFile) {
  const ScratchFolder dir;
  // Here the capture starts before the load, because the load itself is what must stay silent.
  const LogCapture log;
  const auto store = SettingsStore::load(dir.path());
  EXPECT_EQ(store->get(), Settings{});
  EXPECT_FALSE(store->view(std::nullopt).notice);
  EXPECT_FALSE(store->unreadable());
  EXPECT_TRUE(log.lines().empty());
  // Loading alone creates nothing; the file first appears with a write.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

class SetAside : public testing::TestWithParam<const char*> {};

TEST_P(SetAside, KeepsTheFileAsBackupAndShowsTheNotice) {
  const ScratchFolder dir;
  write_text(dir / "settings.json", GetParam());
  const LogCapture log;
  const auto store = SettingsStore::load(dir.path());
  EXPECT_EQ(store->get(), Settings{});
  EXPECT_EQ(store->view(std::nullopt).notice, SettingsNotice::Recovered);
  // The file could be read, it just wasn't settings, so the store doesn't count as unreadable. It
  // is moved to the backup name with its text unchanged.
  EXPECT_FALSE(store->unreadable());
  EXPECT_FALSE(fs::exists(dir / "settings.json"));
  EXPECT_EQ(read_text(dir / "settings.json.bak"), GetParam());
  EXPECT_TRUE(logged(log, "warning [pilvar_engine::settings::store] the settings file can't be read as settings: "));
  // The notice lives in the store until it is dismissed; until then `view` keeps returning it.
  store->dismiss_notice();
  EXPECT_FALSE(store->view(std::nullopt).notice);
}

// Refusal doesn't need a broken start: in the fourth case a complete object is followed by one
// stray brace. An empty file is set aside as well, while a missing file is not an error.
INSTANTIATE_TEST_SUITE_P(Files, SetAside,
                         testing::Values("", "[]", "{", "{\"keep_running\": true} }", "\"text\"",
                                         "{\"ui_language\": \"Es\", \"keep_run",
                                         "PK\x03\x04\x14\x00\x08\x00\xff\xfe"));

// The choices kept in the backup below, and the backup itself.
Settings backup_settings() {
  Settings settings;
  settings.ui_language = UiLanguage::Es;
  settings.language_chosen = true;
  settings.keep_running = true;
  return settings;
}
// Must describe the same record as `backup_settings`, which the tests compare it with; change both
// together.
constexpr const char* kBackup = R"({"ui_language": "Es", "language_chosen": true, "keep_running": true})";

// What stands at "settings.json" when the program starts.
enum class Found { Fifo, DevZeroLink, Oversized, Truncated, OneBadField, Nothing };

struct StartCase {
  const char* name;
  Found found;
  bool backup;
  // What the store holds after loading.
  Settings settings;
  // Whether the user is told. Using the backup isn't enough by itself: with no settings file at
  // all, the backup is taken up with a log line but no notice.
  bool notice;
  // True when the contents could not be obtained at all, as with a FIFO or an oversized file. It
  // stays false when the text was read but didn't parse.
  bool unreadable;
  // The start of a warning logged, or empty when nothing is logged.
  const char* logged;
};

// The good members the one bad field stands among.
Settings good_members() {
  // `keep_running` is absent on purpose: its value in `kOneBadField` is the string `yes`, so it
  // falls back to the built-in one.
  Settings settings;
  settings.ui_language = UiLanguage::Es;
  settings.language_chosen = true;
  settings.after_save = AfterSave::CloseWindow;
  settings.defaults.page_size = {core::PageSize::Kind::A4};
  return settings;
}
constexpr const char* kOneBadField =
    R"({"ui_language": "Es", "language_chosen": true, "keep_running": "yes", "after_save": "CloseWindow",
        "defaults": {"page_size": "A4"}})";

// Returns void because a fatal `ASSERT_EQ` may only be used in such a function. If it fails it
// leaves `place` but not the calling test.
void place(const ScratchFolder& dir, Found found) {
  const fs::path file = dir / "settings.json";
  switch (found) {
    case Found::Fifo:
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
      break;
    case Found::DevZeroLink:
      fs::create_symlink("/dev/zero", file);
      break;
    case Found::Oversized:
      // The object takes 22 bytes and the spaces after it add a full 1048576, so the file is
      // 1048598 bytes: valid JSON, refused for its size alone.
      write_text(file, "{\"keep_running\": true}" + std::string(kMaxSettingsFileBytes, ' '));
      break;
    case Found::Truncated:
      // The first 40 characters end right after the colon of `language_chosen`. `ui_language`
      // stands there complete, yet nothing is salvaged, because a document cut short is refused as
      // a whole.
      write_text(file, std::string(kOneBadField).substr(0, 40));
      break;
    case Found::OneBadField:
      write_text(file, kOneBadField);
      break;
    case Found::Nothing:
      break;
  }
}

class OutsideFiles : public testing::TestWithParam<StartCase> {};

// Whatever stands under the settings' name, loading neither blocks nor
// reads without bound, and keeps every choice it can: the members that
// read, else the backup's.
TEST_P(OutsideFiles, LoadKeepsWhatReads) {
  const StartCase& start = GetParam();
  const ScratchFolder dir;
  place(dir, start.found);
  // The backup must be in place before the load, which is when it is consulted.
  if (start.backup) write_text(dir / "settings.json.bak", kBackup);
  const LogCapture log;
  const auto store = SettingsStore::load(dir.path());
  EXPECT_EQ(store->get(), start.settings);
  EXPECT_EQ(store->view(std::nullopt).notice.has_value(), start.notice);
  EXPECT_EQ(store->unreadable(), start.unreadable);
  if (*start.logged == '\0') {
    EXPECT_TRUE(log.lines().empty());
  } else {
    EXPECT_TRUE(logged(log, std::string("warning [pilvar_engine::settings::store] ") + start.logged))
        << testing::PrintToString(log.lines());
  }

  const fs::path file = dir / "settings.json";
  // The disk is checked next. What couldn't be read stays exactly where it was, even when the
  // backup supplied the settings; a file that was read but is broken gets replaced or moved away.
  switch (start.found) {
    case Found::Fifo:
      EXPECT_TRUE(fs::is_fifo(fs::symlink_status(file)));
      break;
    case Found::DevZeroLink:
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
      break;
    case Found::Oversized:
      EXPECT_GT(fs::file_size(file), kMaxSettingsFileBytes);
      break;
    case Found::Truncated:
      if (start.backup) {
        // The backup's record stands in the file's place; the backup stays.
        EXPECT_EQ(decode_settings(read_text(file))->settings, start.settings);
      } else {
        EXPECT_FALSE(fs::exists(file));
        // With no earlier backup to protect, the broken text itself becomes the backup. In the
        // case above it doesn't, as that would overwrite the last good record.
        EXPECT_EQ(read_text(dir / "settings.json.bak"), std::string(kOneBadField).substr(0, 40));
      }
      break;
    case Found::OneBadField: {
      // The file as it was is the backup; the repaired one reads whole.
      EXPECT_EQ(read_text(dir / "settings.json.bak"), kOneBadField);
      const auto again = decode_settings(read_text(file));
      EXPECT_TRUE(again->problems.empty());
      EXPECT_EQ(again->settings, start.settings);
      // Loading the repaired file gives no notice, so the user is told once and not at each start.
      EXPECT_EQ(SettingsStore::load(dir.path())->view(std::nullopt).notice, std::nullopt);
      break;
    }
    case Found::Nothing:
      // The backup's settings are held in memory only; loading doesn't write them out as a new
      // `settings.json`.
      EXPECT_FALSE(fs::exists(file));
      break;
  }
  // `OneBadField` is left out because there the settings file has just replaced the backup.
  if (start.backup && start.found != Found::OneBadField) EXPECT_EQ(read_text(dir / "settings.json.bak"), kBackup);

  // A change replaces whatever stood there with a regular settings file.
  ASSERT_TRUE(store->set_right_click(RightClick::Disabled));
  EXPECT_EQ(decode_settings(read_text(file))->settings.right_click, RightClick::Disabled);
}

// The backup matters only when the main file gives nothing. `OneBadFieldWithBackup` expects
// `good_members()`, not the backup's record, so `keep_running` is not filled in from the backup's
// true. An unreadable file keeps its flag even when the backup supplies the settings.
INSTANTIATE_TEST_SUITE_P(
    Starts, OutsideFiles,
    testing::Values(
        StartCase{"Fifo", Found::Fifo, false, Settings{}, true, true, "couldn't read the settings: not a regular file"},
        StartCase{"FifoWithBackup", Found::Fifo, true, backup_settings(), true, true,
                  "using the settings kept in settings.json.bak"},
        StartCase{"DevZero", Found::DevZeroLink, false, Settings{}, true, true,
                  "couldn't read the settings: not a regular file"},
        StartCase{"DevZeroWithBackup", Found::DevZeroLink, true, backup_settings(), true, true,
                  "using the settings kept in settings.json.bak"},
        StartCase{"Oversized", Found::Oversized, false, Settings{}, true, true,
                  "couldn't read the settings: larger than 1048576 bytes"},
        StartCase{"TruncatedWithBackup", Found::Truncated, true, backup_settings(), true, false,
                  "using the settings kept in settings.json.bak"},
        StartCase{"Truncated", Found::Truncated, false, Settings{}, true, false,
                  "the settings file can't be read as settings: "},
        StartCase{"OneBadField", Found::OneBadField, false, good_members(), true, false,
                  "a setting in settings.json doesn't read and takes its built-in value: keep_running: "},
        StartCase{"OneBadFieldWithBackup", Found::OneBadField, true, good_members(), true, false,
                  "a setting in settings.json doesn't read and takes its built-in value: keep_running: "},
        StartCase{"BackupAlone", Found::Nothing, true, backup_settings(), false, false,
                  "using the settings kept in settings.json.bak"}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST(SettingsStore, ReadsAnEmptyObjectAsTheBuiltInSettings) {
  const ScratchFolder dir;
  write_text(dir / "settings.json", "{}");
  const auto store = SettingsStore::load(dir.path());
  EXPECT_EQ(store->get(), Settings{});
  EXPECT_FALSE(store->view(std::nullopt).notice);
  // An empty object is a complete document, so it is neither repaired nor filled out on disk.
  EXPECT_EQ(read_text(dir / "settings.json"), "{}");
}

TEST(SettingsStore, LeavesAFileItCannotReadAlone) {
  const ScratchFolder dir;
  // A folder under this name can't be read as a file. Unlike a file that doesn't parse, it is not
  // moved to the backup name.
  fs::create_directories(dir / "settings.json");
  const LogCapture log;
  const auto store = SettingsStore::load(dir.path());
  EXPECT_TRUE(store->unreadable());
  EXPECT_EQ(store->view(std::nullopt).notice, SettingsNotice::Recovered);
  EXPECT_EQ(store->get(), Settings{});
  EXPECT_TRUE(fs::is_directory(dir / "settings.json"));
  EXPECT_FALSE(fs::exists(dir / "settings.json.bak"));
  EXPECT_TRUE(logged(log, "warning [pilvar_engine::settings::store] couldn't read the settings: "));
}

// Defaults that fail the options check cost only the defaults: the
// language and the other choices are kept, and written back at once.
TEST(SettingsStore, ResetsOnlyInvalidDefaults) {
  const ScratchFolder dir;
  // 20.0 decodes as a number without trouble and fails only the later check of the options.
  // `language_chosen` isn't in the text, so it is inferred from `Es`.
  const std::string file =
      R"({"defaults": {"body_size_pt": 20.0}, "ui_language": "Es", "keep_running": true, "right_click": "Disabled"})";
  write_text(dir / "settings.json", file);
  const LogCapture log;
  const auto store = SettingsStore::load(dir.path());
  Settings expected;
  expected.ui_language = UiLanguage::Es;
  expected.language_chosen = true;
  expected.keep_running = true;
  expected.right_click = RightClick::Disabled;
  EXPECT_EQ(store->get(), expected);
  EXPECT_EQ(store->view(std::nullopt).notice, SettingsNotice::Recovered);
  EXPECT_EQ(read_text(dir / "settings.json.bak"), file);
  EXPECT_EQ(decode_settings(read_text(dir / "settings.json"))->settings, expected);
  EXPECT_TRUE(logged(log, "warning [pilvar_engine::settings::store] the saved defaults aren't valid; starting from "
                          "the built-in ones"));
  // A second load of the rewritten file gives the same record, so the repair holds.
  EXPECT_EQ(SettingsStore::load(dir.path())->get(), expected);
}

// A stale temporary of an earlier run's write goes at start; a fresh one
// of the same pattern, and every other file, stays.
TEST(SettingsStore, RemovesTheTemporariesOfAKilledWriteAtStart) {
  const ScratchFolder dir;
  // The first two names differ only in their 16 hex digits, so age alone decides between them. The
  // third has another word before the digits and falls outside the pattern.
  const fs::path stale = dir / ".settings.json.pilvar-0123456789abcdef.tmp";
  const fs::path fresh = dir / ".settings.json.pilvar-fedcba9876543210.tmp";
  const fs::path other = dir / ".settings.json.other-0123456789abcdef.tmp";
  for (const fs::path& path : {stale, fresh, other}) write_text(path, "{");
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));
  // Made just as old as the stale one, so only its name can save it. The fresh file keeps its
  // current time, as it would if another write were still using it.
  fs::last_write_time(other, fs::file_time_type::clock::now() - std::chrono::hours(1));
  const auto store = SettingsStore::load(dir.path());
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(other));
}

// `set` takes a whole record but doesn't store all of it. Language, `language_chosen`, right click
// and paste folder stay as the store has them, `title` and `read_as` are cleared, and
// `schema_version` goes from the file's 5 to 1. Of what the page sends here, only `keep_running`
// and `author` get through.
TEST(SettingsStore, SetKeepsTheFieldsTheEngineKeeps) {
  const ScratchFolder dir;
  write_text(dir / "settings.json",
             R"({"schema_version": 5, "ui_language": "En", "right_click": "Enabled", "last_paste_folder": "/p",
                 "unknown": 1})");
  const auto store = SettingsStore::load(dir.path());
  Settings page;
  page.keep_running = true;
  page.defaults.title = "per file";
  page.defaults.read_as = core::ReadAs::Markdown;
  page.defaults.author = "kept";
  page.ui_language = UiLanguage::Es;
  page.right_click = RightClick::Disabled;
  const auto stored = store->set(page);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->schema_version, 1u);
  EXPECT_TRUE(stored->keep_running);
  EXPECT_EQ(stored->ui_language, UiLanguage::En);
  // The page leaves this false. The stored true was inferred at load, since the file names `En`
  // without saying whether it was chosen.
  EXPECT_TRUE(stored->language_chosen);
  EXPECT_EQ(stored->right_click, RightClick::Enabled);
  EXPECT_EQ(stored->last_paste_folder, fs::path("/p"));
  EXPECT_FALSE(stored->defaults.title);
  EXPECT_EQ(stored->defaults.read_as, core::ReadAs::Auto);
  EXPECT_EQ(stored->defaults.author, "kept");
  EXPECT_EQ(store->get(), *stored);
  const std::string text = read_text(dir / "settings.json");
  // The returned record, the store's memory and the file must agree. The file is written anew from
  // the record, which is why the unknown member is gone.
  EXPECT_EQ(text, *settings_text(*stored));
  EXPECT_EQ(text.find("unknown"), std::string::npos);
}

TEST(SettingsStore, RefusesInvalidOptionsWithoutWriting) {
  const ScratchFolder dir;
  const auto store = SettingsStore::load(dir.path());
  core::ConvertOptions options;
  options.body_size_pt = 20;
  const auto refused = store->set_defaults(options);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), "engine.options");
  Settings page;
  page.defaults = options;
  // The whole-record setter applies the same check as `set_defaults`, so bad options can't get in
  // through it.
  EXPECT_EQ(store->set(page).error().code(), "engine.options");
  // No file existed beforehand, so one appearing here would betray a write.
  EXPECT_FALSE(fs::exists(dir / "settings.json"));
}

TEST(SettingsStore, WritesOnlyChangesThatChangeSomething) {
  const ScratchFolder dir;
  const auto store = SettingsStore::load(dir.path());
  // `System` is already the language, but choosing it turns `language_chosen` from false to true,
  // and that is a change worth writing.
  const auto chosen = store->set_ui_language(UiLanguage::System);
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(chosen->language_chosen);
  EXPECT_TRUE(fs::exists(dir / "settings.json"));

  ASSERT_TRUE(store->remember_paste_folder("/a/b"));
  ASSERT_TRUE(store->set_right_click(RightClick::Enabled));
  // Removing the file turns it into a probe: if any of the three repeated calls wrote, it would be
  // back.
  fs::remove(dir / "settings.json");
  EXPECT_TRUE(store->set_ui_language(UiLanguage::System));
  // Another spelling of `/a/b`, with a doubled slash and a dot. It names the same folder, so
  // nothing has changed.
  EXPECT_TRUE(store->remember_paste_folder("/a//b/./"));
  EXPECT_TRUE(store->set_right_click(RightClick::Enabled));
  EXPECT_FALSE(fs::exists(dir / "settings.json"));

  EXPECT_EQ(store->remember_paste_folder("/a/c")->last_paste_folder, fs::path("/a/c"));
  // A real change writes the file again although it had been deleted in between.
  EXPECT_EQ(decode_settings(read_text(dir / "settings.json"))->settings.last_paste_folder, fs::path("/a/c"));
}

TEST(SettingsStore, AFolderThatIsNotUtf8IsNotRemembered) {
  const ScratchFolder dir;
  const auto store = SettingsStore::load(dir.path());
  ASSERT_TRUE(store->remember_paste_folder("/a/c"));
  // `settings_text` refuses a path that isn't UTF-8, so a record holding this one couldn't be
  // written. The call therefore succeeds without storing it and returns the record with the
  // earlier folder, instead of reporting an error.
  const auto kept = store->remember_paste_folder(fs::path(std::string("/a/\xff\xfe")));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->last_paste_folder, fs::path("/a/c"));
  EXPECT_EQ(decode_settings(read_text(dir / "settings.json"))->settings.last_paste_folder, fs::path("/a/c"));
}

TEST(SettingsStore, AFailedWriteKeepsTheSettingsInMemoryAndOnDisk) {
  const ScratchFolder dir;
  const auto store = SettingsStore::load(dir.path());
  ASSERT_TRUE(store->set_right_click(RightClick::Disabled));
  // Blocked only after the load and one good write. Blocked earlier, the store would have loaded
  // as unreadable, and there would be no saved choice to compare with.
  block_writes(dir);
  const auto failed = store->set_ui_language(UiLanguage::Es);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), "settings.write");
  EXPECT_EQ(failed.error().path, dir / "settings.json");
  // The new language must not show in memory before it is on disk; the choice saved earlier is
  // still there.
  EXPECT_EQ(store->get().ui_language, UiLanguage::System);
  EXPECT_EQ(store->get().right_click, RightClick::Disabled);
}

TEST(SettingsStore, CreatesTheFolderOnTheFirstWrite) {
  const ScratchFolder dir;
  // Neither folder exists yet. Loading accepts that, and the first write creates both levels.
  const auto store = SettingsStore::load(dir / "nested" / "com.pilvar.app");
  ASSERT_TRUE(store->set_defaults({}));
  EXPECT_TRUE(fs::exists(dir / "nested" / "com.pilvar.app" / "settings.json"));
}

struct Region {
  // Empty when the system gives no locale, which is different from a locale without a region such
  // as `de`.
  std::optional<const char*> locale;
  core::PageSize::Kind paper;
};

class RegionPaper : public testing::TestWithParam<Region> {};

TEST_P(RegionPaper, FollowsTheLocalesRegion) {
  const ScratchFolder dir;
  // The view points into a string literal, which lives as long as the program, so it can't dangle.
  const std::optional<std::string_view> locale = GetParam().locale;
  EXPECT_EQ(SettingsStore::load(dir.path())->view(locale).region_page_size.kind, GetParam().paper);
}

using Kind = core::PageSize::Kind;
// The region decides, not the language: `es-MX` gets Letter and `es_419` A4. Without a region, as
// in `de` or with no locale, the result is Letter. Either separator works and case doesn't matter,
// so `fr_ca` counts as Canada. An encoding after a dot and a modifier after an at sign are
// ignored.
INSTANTIATE_TEST_SUITE_P(Locales, RegionPaper,
                         testing::Values(Region{std::nullopt, Kind::Letter}, Region{"de", Kind::Letter},
                                         Region{"en_GB", Kind::A4}, Region{"es-MX", Kind::Letter},
                                         Region{"fr_ca", Kind::Letter}, Region{"es_419", Kind::A4},
                                         Region{"en_US.UTF-8", Kind::Letter}, Region{"de_DE@euro", Kind::A4}));

TEST(Settings, JobStartTakesTheRegionsPaperOnlyWhenAsked) {
  Settings settings;
  settings.defaults.page_size = core::PageSize::custom(500, 500);
  settings.keep_original_extension = true;
  EXPECT_EQ(settings.job_start("en_GB").options.page_size, core::PageSize::custom(500, 500));
  // Once this is on, the region's paper replaces even a custom page size; while it was off, the
  // 500 by 500 page went through untouched.
  settings.use_region_paper_size = true;
  const JobStart start = settings.job_start("en_GB");
  EXPECT_EQ(start.options.page_size.kind, Kind::A4);
  EXPECT_TRUE(start.keep_original_extension);
}

TEST(Settings, PasteFolderFallsBackWhenTheRememberedOneIsGone) {
  const ScratchFolder dir;
  Settings settings;
  EXPECT_EQ(settings.paste_folder("/fallback"), fs::path("/fallback"));
  fs::create_directories(dir / "pasted");
  settings.last_paste_folder = dir / "pasted";
  EXPECT_EQ(settings.paste_folder("/fallback"), dir / "pasted");
  // The remembered folder is looked up on each call, so removing it takes effect without any
  // change to the settings.
  fs::remove(dir / "pasted");
  EXPECT_EQ(settings.paste_folder("/fallback"), fs::path("/fallback"));
  // Something exists under the name again, but it is a regular file, and only a folder will do.
  write_text(dir / "pasted", "a file");
  EXPECT_EQ(settings.paste_folder("/fallback"), fs::path("/fallback"));
}

TEST(Settings, TheFolderIsUnderTheUsersConfigurationFolder) {
  // Checks only the last part of the path, as the part before it depends on the user and the
  // machine.
  EXPECT_EQ(config_dir().filename(), "com.pilvar.app");
}

}  // namespace store_test
}  // namespace pilvar::engine::settings
