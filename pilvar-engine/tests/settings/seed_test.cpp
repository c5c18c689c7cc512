/*
 * Drives `apply_install_seed` against a real scratch folder holding an `install-seed.json`, and
 * checks how a one-time language choice gets into the settings. Each test loads a `SettingsStore`
 * from the folder, hands both to the function, and then compares the returned `SeedOutcome` with
 * the traces left behind: the store's record, the files on disk and, in most tests, the captured
 * log. The order matters, because the seed is judged against the state the store took in when it
 * loaded. A seed that was looked at is gone afterwards, whether or not its language was used; it
 * stays only while the settings themselves can't be read.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "pilvar/engine/settings/seed.hpp"
#include "pilvar/engine/settings/store.hpp"
#include "support/scratch.hpp"

namespace pilvar::engine::settings::seed {
namespace seed_test {

namespace fs = std::filesystem;
using test::LogCapture;
using test::read_text;
using test::ScratchFolder;
using test::write_text;

TEST(InstallSeed, WithoutAFileTouchesNothing) {
  const ScratchFolder dir;
  const auto store = SettingsStore::load(dir.path());
  // The capture starts after the load, so the line counts below cover only what
  // `apply_install_seed` itself logs.
  const LogCapture log;
  EXPECT_EQ(apply_install_seed(*store, dir.path()), SeedOutcome{NoSeed{}});
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(InstallSeed, SetsTheLanguageOnceAndIsDeleted) {
  const ScratchFolder dir;
  write_text(dir / "install-seed.json", R"({"schema": 1, "ui_language": "es", "installed_version": null})");
  const auto store = SettingsStore::load(dir.path());
  const LogCapture log;
  EXPECT_EQ(apply_install_seed(*store, dir.path()), SeedOutcome{Applied{UiLanguage::Es}});
  EXPECT_EQ(store->get().ui_language, UiLanguage::Es);
  EXPECT_TRUE(store->get().language_chosen);
  // Decoding the file on disk shows that the language was saved, not just changed in the store's
  // memory.
  EXPECT_EQ(decode_settings(read_text(dir / "settings.json"))->settings.ui_language, UiLanguage::Es);
  EXPECT_FALSE(fs::exists(dir / "install-seed.json"));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "info [pilvar_engine::settings::seed] the install seed set the language (Es)");

  // A later seed finds the language chosen.
  write_text(dir / "install-seed.json", R"({"schema": 1, "ui_language": "en"})");
  // The first seed set `language_chosen`, and that flag is what stops this one: `en` is a valid
  // language, yet `Es` stays. The seed is still deleted, so it can't come up again at the next
  // start.
  EXPECT_EQ(apply_install_seed(*store, dir.path()), SeedOutcome{LeftUnapplied{}});
  EXPECT_EQ(store->get().ui_language, UiLanguage::Es);
  EXPECT_FALSE(fs::exists(dir / "install-seed.json"));
}

struct Malformed {
  const char* seed;
  // When set, it must equal the whole reason, not just its start.
  const char* reason;  // empty: the JSON reader's own
};

class MalformedSeed : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedSeed, IsIgnoredAndDeleted) {
  const ScratchFolder dir;
  write_text(dir / "install-seed.json", GetParam().seed);
  const auto store = SettingsStore::load(dir.path());
  const LogCapture log;
  const SeedOutcome outcome = apply_install_seed(*store, dir.path());
  const auto* ignored = std::get_if<Ignored>(&outcome);
  // `std::get_if` gives null for any other outcome, so this has to be a fatal check: the lines
  // below read through the pointer.
  ASSERT_TRUE(ignored) << GetParam().seed;
  if (*GetParam().reason) {
    EXPECT_EQ(ignored->reason, GetParam().reason);
  }
  EXPECT_FALSE(ignored->reason.empty());
  EXPECT_FALSE(fs::exists(dir / "install-seed.json"));
  // A refused seed leaves the whole record at its built-in values, `language_chosen` included, so
  // the user still counts as not having chosen.
  EXPECT_EQ(store->get(), Settings{});
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "warning [pilvar_engine::settings::seed] the install seed is malformed (" +
                                ignored->reason + "); ignored");
}

// The seed is read strictly. Language codes are lower case, so `EN` fails where `en` would pass;
// `1.0` is not accepted for the integer 1; a repeated `schema` key is refused even though both
// values agree; and text after the closing brace spoils an otherwise good object. A missing
// `schema` or `ui_language`, an array and an empty file are refused as well.
INSTANTIATE_TEST_SUITE_P(
    Seeds, MalformedSeed,
    testing::Values(Malformed{R"({"schema": 2, "ui_language": "es"})", "schema 2 (this version reads 1)"},
                    Malformed{R"({"schema": 1, "ui_language": "EN"})", "unknown language `EN`"},
                    Malformed{R"({"schema": 1, "ui_language": "fr"})", "unknown language `fr`"},
                    Malformed{R"({"ui_language": "es"})", ""}, Malformed{R"({"schema": 1})", ""},
                    Malformed{R"({"schema": 1, "ui_language": "es", "schema": 1})", ""},
                    Malformed{R"({"schema": 1, "ui_language": "es"} x)", ""},
                    Malformed{R"({"schema": 1.0, "ui_language": "es"})", ""},
                    Malformed{R"(["es"])", ""}, Malformed{"", ""}));

// What stands under the seed's name, as an installer or a mishap left it.
enum class Found { Fifo, DevZeroLink, Oversized, Truncated, OneBadField };

struct SeedFile {
  const char* name;
  Found found;
  // The outcome's case: the language is applied, or the seed is ignored.
  bool applied;
};

class OutsideSeeds : public testing::TestWithParam<SeedFile> {};

// The seed is read without blocking and within its cap; every path that
// looked at it removes it, and a link is removed without touching its target.
TEST_P(OutsideSeeds, AreReadSafelyAndRemoved) {
  const ScratchFolder dir;
  const fs::path seed = dir / "install-seed.json";
  switch (GetParam().found) {
    case Found::Fifo:
      // Nobody opens the other end, so a plain blocking open for reading would wait here for ever
      // and hang the test.
      ASSERT_EQ(::mkfifo(seed.c_str(), 0600), 0);
      break;
    case Found::DevZeroLink:
      // Reading `/dev/zero` never reaches an end, so a reader that followed the link and waited
      // for end of file would not return.
      fs::create_symlink("/dev/zero", seed);
      break;
    case Found::Oversized:
      // The object is valid and JSON allows trailing spaces, so size is the one thing wrong: 34
      // bytes of object plus 1048576 spaces make 1048610 bytes.
      write_text(seed, R"({"schema": 1, "ui_language": "es"})" + std::string(1 << 20, ' '));
      break;
    case Found::Truncated:
      write_text(seed, R"({"schema": 1, "ui_lang)");
      break;
    case Found::OneBadField:
      // `installed_version` may be null or absent, as in the first test; a number there doesn't
      // read, but it costs only that field and the language is still applied.
      write_text(seed, R"({"schema": 1, "ui_language": "es", "installed_version": 3})");
      break;
  }
  const auto store = SettingsStore::load(dir.path());
  const LogCapture log;
  const SeedOutcome outcome = apply_install_seed(*store, dir.path());
  if (GetParam().applied) {
    EXPECT_EQ(outcome, SeedOutcome{Applied{UiLanguage::Es}});
  } else {
    const auto* ignored = std::get_if<Ignored>(&outcome);
    ASSERT_TRUE(ignored);
    EXPECT_FALSE(ignored->reason.empty());
    EXPECT_EQ(store->get(), Settings{});
    ASSERT_FALSE(log.lines().empty());
    EXPECT_TRUE(log.lines()[0].starts_with("warning [pilvar_engine::settings::seed] the install seed ")) << log.lines()[0];
  }
  // `symlink_status` looks at the name itself. A plain `exists` follows links, so it would answer
  // for the target instead of the link.
  EXPECT_FALSE(fs::exists(fs::symlink_status(seed)));
  EXPECT_TRUE(fs::exists("/dev/zero"));
}

INSTANTIATE_TEST_SUITE_P(Seeds, OutsideSeeds,
                         testing::Values(SeedFile{"Fifo", Found::Fifo, false},
                                         SeedFile{"DevZero", Found::DevZeroLink, false},
                                         SeedFile{"Oversized", Found::Oversized, false},
                                         SeedFile{"Truncated", Found::Truncated, false},
                                         SeedFile{"OneBadField", Found::OneBadField, true}),
                         [](const testing::TestParamInfo<SeedFile>& info) { return std::string(info.param.name); });

TEST(InstallSeed, WaitsWhileTheSettingsCannotBeRead) {
  const ScratchFolder dir;
  // A folder under the file's name makes the settings unreadable when the store loads, which is
  // the state the seed has to wait out.
  fs::create_directories(dir / "settings.json");
  write_text(dir / "install-seed.json", R"({"schema": 1, "ui_language": "es"})");
  const auto store = SettingsStore::load(dir.path());
  EXPECT_EQ(apply_install_seed(*store, dir.path()), SeedOutcome{Waiting{}});
  // The seed is kept because its language has not been used yet; deleting it here would lose the
  // installer's choice.
  EXPECT_TRUE(fs::exists(dir / "install-seed.json"));
  EXPECT_TRUE(fs::is_directory(dir / "settings.json"));
}

TEST(InstallSeed, AFailedSaveIsIgnoredAndTheSeedDeleted) {
  const ScratchFolder dir;
  write_text(dir / "install-seed.json", R"({"schema": 1, "ui_language": "en"})");
  const auto store = SettingsStore::load(dir.path());
  // The folder appears only after the load, so the store counts as readable and the seed gets as
  // far as the save, which then fails. Made before the load, it would give `Waiting` as in the
  // test above.
  fs::create_directories(dir / "settings.json" / "inside");
  const LogCapture log;
  const SeedOutcome outcome = apply_install_seed(*store, dir.path());
  const auto* ignored = std::get_if<Ignored>(&outcome);
  ASSERT_TRUE(ignored);
  EXPECT_NE(ignored->reason.find("settings.json"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "install-seed.json"));
  // The language is not left half applied: when the save fails, the record in memory stays as it
  // was too.
  EXPECT_EQ(store->get().ui_language, UiLanguage::System);
  EXPECT_FALSE(store->get().language_chosen);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with(
      "warning [pilvar_engine::settings::seed] the install seed's language couldn't be saved: "));
}

}  // namespace seed_test
}  // namespace pilvar::engine::settings::seed
