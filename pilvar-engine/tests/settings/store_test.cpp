#include <gtest/gtest.h>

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

bool logged(const LogCapture& log, const std::string& start) {
  for (const auto& line : log.lines()) {
    if (line.starts_with(start)) return true;
  }
  return false;
}

// A write fails when a folder stands where the file goes.
void block_writes(const ScratchFolder& dir) {
  fs::remove(dir / "settings.json");
  fs::create_directories(dir / "settings.json" / "inside");
}

TEST(SettingsStore, StartsFromTheBuiltInSettingsWithoutAFile) {
  const ScratchFolder dir;
  const LogCapture log;
  const auto store = SettingsStore::load(dir.path());
  EXPECT_EQ(store->get(), Settings{});
  EXPECT_FALSE(store->view(std::nullopt).notice);
  EXPECT_FALSE(store->unreadable());
  EXPECT_TRUE(log.lines().empty());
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
  EXPECT_FALSE(fs::exists(dir / "settings.json"));
  EXPECT_EQ(read_text(dir / "settings.json.bak"), GetParam());
  EXPECT_TRUE(logged(log, "warning [pilvar_engine::settings::store] the settings file can't be read as settings: "));
  store->dismiss_notice();
  EXPECT_FALSE(store->view(std::nullopt).notice);
}

INSTANTIATE_TEST_SUITE_P(Files, SetAside,
                         testing::Values("", "[]", "{", "{\"keep_running\": true} }", "\"text\"",
                                         "{\"defaults\": {\"page_size\": \"A4\", \"extra\": 1}}",
                                         "{\"defaults\": [\"A4\", 1]}"));

TEST(SettingsStore, ReadsAnEmptyObjectAsTheBuiltInSettings) {
  const ScratchFolder dir;
  write_text(dir / "settings.json", "{}");
  const auto store = SettingsStore::load(dir.path());
  EXPECT_EQ(store->get(), Settings{});
  EXPECT_FALSE(store->view(std::nullopt).notice);
  EXPECT_EQ(read_text(dir / "settings.json"), "{}");
}

TEST(SettingsStore, LeavesAFileItCannotReadAlone) {
  const ScratchFolder dir;
  fs::create_directories(dir / "settings.json");
  const LogCapture log;
  const auto store = SettingsStore::load(dir.path());
  EXPECT_TRUE(store->unreadable());
  EXPECT_FALSE(store->view(std::nullopt).notice);
  EXPECT_EQ(store->get(), Settings{});
  EXPECT_TRUE(fs::is_directory(dir / "settings.json"));
  EXPECT_FALSE(fs::exists(dir / "settings.json.bak"));
  EXPECT_TRUE(logged(log, "warning [pilvar_engine::settings::store] couldn't read the settings, using the defaults: "));
}

// Defaults that fail the options check cost only the defaults: the
// language and the other choices are kept, and written back at once.
TEST(SettingsStore, ResetsOnlyInvalidDefaults) {
  const ScratchFolder dir;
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
  EXPECT_EQ(*decode_settings(read_text(dir / "settings.json")), expected);
  EXPECT_TRUE(logged(log, "warning [pilvar_engine::settings::store] the saved defaults aren't valid; starting from "
                          "the built-in ones"));
  EXPECT_EQ(SettingsStore::load(dir.path())->get(), expected);
}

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
  EXPECT_TRUE(stored->language_chosen);
  EXPECT_EQ(stored->right_click, RightClick::Enabled);
  EXPECT_EQ(stored->last_paste_folder, fs::path("/p"));
  EXPECT_FALSE(stored->defaults.title);
  EXPECT_EQ(stored->defaults.read_as, core::ReadAs::Auto);
  EXPECT_EQ(stored->defaults.author, "kept");
  EXPECT_EQ(store->get(), *stored);
  const std::string text = read_text(dir / "settings.json");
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
  EXPECT_EQ(store->set(page).error().code(), "engine.options");
  EXPECT_FALSE(fs::exists(dir / "settings.json"));
}

TEST(SettingsStore, WritesOnlyChangesThatChangeSomething) {
  const ScratchFolder dir;
  const auto store = SettingsStore::load(dir.path());
  const auto chosen = store->set_ui_language(UiLanguage::System);
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(chosen->language_chosen);
  EXPECT_TRUE(fs::exists(dir / "settings.json"));

  ASSERT_TRUE(store->remember_paste_folder("/a/b"));
  ASSERT_TRUE(store->set_right_click(RightClick::Enabled));
  fs::remove(dir / "settings.json");
  EXPECT_TRUE(store->set_ui_language(UiLanguage::System));
  EXPECT_TRUE(store->remember_paste_folder("/a//b/./"));
  EXPECT_TRUE(store->set_right_click(RightClick::Enabled));
  EXPECT_FALSE(fs::exists(dir / "settings.json"));

  EXPECT_EQ(store->remember_paste_folder("/a/c")->last_paste_folder, fs::path("/a/c"));
  EXPECT_EQ(decode_settings(read_text(dir / "settings.json"))->last_paste_folder, fs::path("/a/c"));
}

TEST(SettingsStore, AFolderThatIsNotUtf8IsNotRemembered) {
  const ScratchFolder dir;
  const auto store = SettingsStore::load(dir.path());
  ASSERT_TRUE(store->remember_paste_folder("/a/c"));
  const auto kept = store->remember_paste_folder(fs::path(std::string("/a/\xff\xfe")));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->last_paste_folder, fs::path("/a/c"));
  EXPECT_EQ(decode_settings(read_text(dir / "settings.json"))->last_paste_folder, fs::path("/a/c"));
}

TEST(SettingsStore, AFailedWriteKeepsTheSettingsInMemoryAndOnDisk) {
  const ScratchFolder dir;
  const auto store = SettingsStore::load(dir.path());
  ASSERT_TRUE(store->set_right_click(RightClick::Disabled));
  block_writes(dir);
  const auto failed = store->set_ui_language(UiLanguage::Es);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), "settings.write");
  EXPECT_EQ(failed.error().path, dir / "settings.json");
  EXPECT_EQ(store->get().ui_language, UiLanguage::System);
  EXPECT_EQ(store->get().right_click, RightClick::Disabled);
}

TEST(SettingsStore, CreatesTheFolderOnTheFirstWrite) {
  const ScratchFolder dir;
  const auto store = SettingsStore::load(dir / "nested" / "com.pilvar.app");
  ASSERT_TRUE(store->set_defaults({}));
  EXPECT_TRUE(fs::exists(dir / "nested" / "com.pilvar.app" / "settings.json"));
}

struct Region {
  std::optional<const char*> locale;
  core::PageSize::Kind paper;
};

class RegionPaper : public testing::TestWithParam<Region> {};

TEST_P(RegionPaper, FollowsTheLocalesRegion) {
  const ScratchFolder dir;
  const std::optional<std::string_view> locale = GetParam().locale;
  EXPECT_EQ(SettingsStore::load(dir.path())->view(locale).region_page_size.kind, GetParam().paper);
}

using Kind = core::PageSize::Kind;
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
  fs::remove(dir / "pasted");
  EXPECT_EQ(settings.paste_folder("/fallback"), fs::path("/fallback"));
  write_text(dir / "pasted", "a file");
  EXPECT_EQ(settings.paste_folder("/fallback"), fs::path("/fallback"));
}

TEST(Settings, TheFolderIsUnderTheUsersConfigurationFolder) {
  EXPECT_EQ(config_dir().filename(), "com.pilvar.app");
}

}  // namespace store_test
}  // namespace pilvar::engine::settings
