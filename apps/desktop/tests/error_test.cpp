/*
 * Builds AppErrors from a shell code, a shared model error, an engine view or a bare kind and
 * code, and checks the fields and the JSON that a rejection carries. The language given at
 * construction only picks which text becomes the message. For coded errors, texts holds English
 * first and Spanish second, whichever was picked.
 */
#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "pilvar/desktop/error.hpp"

namespace pilvar::desktop::error {
namespace error_test {

// The detail goes into both sentences as it stands, so the Spanish text ends in the English words
// of kNothingSaved.
TEST(AppError, AShellCodeFillsItsDetailInEveryLanguage) {
  const AppError error = AppError::coded(ShellCode::OpenFailed, kNothingSaved, core::Lang::En);
  EXPECT_EQ(error.kind, "io");
  EXPECT_EQ(error.code, "shell.open_failed");
  EXPECT_EQ(error.message, "The PDF couldn't be opened: nothing has been saved yet");
  EXPECT_EQ(error.detail, "nothing has been saved yet");
  EXPECT_EQ(error.hint, std::nullopt);
  ASSERT_EQ(error.texts.size(), 2u);
  EXPECT_EQ(error.texts[0].lang, core::Lang::En);
  EXPECT_EQ(error.texts[1].lang, core::Lang::Es);
  EXPECT_EQ(error.texts[1].message, "No se pudo abrir el PDF: nothing has been saved yet");
}

TEST(AppError, EveryShellCodeHasItsCatalogueTextsAndItsPlaceInTheTable) {
  for (std::size_t i = 0; i < std::size(kShellCodes); ++i) {
    const ShellCodeEntry& entry = kShellCodes[i];
    // An entry's index must equal the number of its ShellCode, so an entry inserted or moved out
    // of order fails here.
    EXPECT_EQ(static_cast<std::size_t>(entry.id), i);
    for (const core::Lang lang : {core::Lang::En, core::Lang::Es}) {
      const std::string key = "error." + std::string(entry.code);
      EXPECT_TRUE(core::i18n::plain(lang, key).has_value()) << key;
    }
    // The made-up detail shows up in the message only if the catalogue text has a place for it.
    // Choosing Spanish ties the message to texts[1].
    const AppError error = AppError::coded(entry.id, "disk on fire", core::Lang::Es);
    EXPECT_NE(error.message.find("disk on fire"), std::string::npos) << entry.code;
    EXPECT_EQ(error.message, error.texts[1].message);
  }
}

TEST(AppError, SharedModelErrorsTakeTheirVariantsCode) {
  const AppError internal = AppError::from(core::CoreError::internal("the pool is gone"), core::Lang::En);
  EXPECT_EQ(internal.kind, "internal");
  EXPECT_EQ(internal.code, "core.internal");
  EXPECT_EQ(internal.message, "An internal error occurred.");
  // The whole display() text becomes the detail while the message stays general, so the cause is
  // readable only through the detail.
  EXPECT_EQ(internal.detail, core::CoreError::internal("the pool is gone").display());
  EXPECT_NE(internal.detail->find("the pool is gone"), std::string::npos);

  const AppError io = AppError::from(core::CoreError::io(std::make_error_code(std::errc::permission_denied)),
                                     core::Lang::Es);
  EXPECT_EQ(io.code, "core.io");
  EXPECT_EQ(io.message, "No se pudo leer o escribir un archivo.");
  // Spanish was asked for, yet index 0 still holds the English text.
  EXPECT_EQ(io.texts[0].message, "A file could not be read or written.");
  EXPECT_EQ(io.texts[0].hint, std::nullopt);
}

TEST(AppError, AnEngineViewKeepsItsHintAndTextsAndDropsItsSwitches) {
  engine::ErrorView view;
  view.kind = "unsupported";
  view.code = "engine.not_converted";
  view.message = "Pilvar doesn't convert this";
  view.detail = "binary file";
  view.hint = "Export it as text";
  // Filled on purpose, so that its absence from the JSON below can't come from an empty value.
  view.turn_off = {true, true};
  view.texts = {{core::Lang::En, "Pilvar doesn't convert this", "Export it as text"},
                {core::Lang::Es, "Pilvar no convierte esto", "Expórtalo como texto"}};
  const AppError error = AppError::from(view);
  EXPECT_EQ(error.hint, "Export it as text");
  EXPECT_EQ(error.texts, view.texts);
  EXPECT_EQ(error.rejection_json().find("turn_off"), std::string::npos);
}

TEST(AppError, ACodeNoCatalogueHoldsIsItsKey) {
  const AppError error = AppError::coded("io", "shell.nowhere", {}, std::nullopt, core::Lang::Es);
  // The lookup key is "error." plus the code, so "shell.nowhere" gives "error.shell.nowhere" in
  // place of a sentence.
  EXPECT_EQ(error.message, "error.shell.nowhere");
  EXPECT_EQ(error.texts[0].message, "error.shell.nowhere");
}

TEST(AppError, TheRejectionListsItsMembersByName) {
  const AppError error = AppError::coded(ShellCode::OpenLogs, "permission denied", core::Lang::En);
  // The exact string pins the format: members stand in alphabetical order at both levels, and a
  // missing hint is written as null instead of being left out.
  EXPECT_EQ(error.rejection_json(),
            R"({"code":"diagnostics.open_logs","detail":"permission denied","hint":null,"kind":"io",)"
            R"("message":"The logs folder couldn't be opened: permission denied","texts":[{"hint":null,"lang":"en",)"
            R"("message":"The logs folder couldn't be opened: permission denied"},{"hint":null,"lang":"es",)"
            R"("message":"No se pudo abrir la carpeta de registros: permission denied"}]})");
}

}  // namespace error_test
}  // namespace pilvar::desktop::error
