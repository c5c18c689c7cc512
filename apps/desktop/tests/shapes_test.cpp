/*
 * Pins the exact JSON of the values the desktop app exchanges: key order, key case, nulls and enum
 * spellings. `golden` pairs a value with its expected text, and `failure` gives the message for
 * JSON that a type refuses. A renamed or reordered field therefore fails here, and the expected
 * text has to change together with the type.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "pilvar/desktop/error.hpp"
#include "pilvar/desktop/shapes.hpp"
#include "pilvar/desktop/views.hpp"
#include "support/wire_golden.hpp"

namespace pilvar::desktop {
namespace shapes_test {

using core::wire::Json;
namespace wire = core::wire;

using pilvar::wire_golden::failure;
using pilvar::wire_golden::golden;

// Built from the same code and detail as the text below, so the error can be checked both alone
// and inside a view.
error::AppError open_failed() {
  return error::AppError::coded(error::ShellCode::OpenFailed, error::kNothingSaved, core::Lang::En);
}

// Adjacent raw strings join into one line of JSON without breaks. The message is the translated
// sentence followed by the detail; the detail itself stays in English even in the Spanish text.
constexpr std::string_view kOpenFailedJson =
    R"({"kind":"io","code":"shell.open_failed","message":"The PDF couldn't be opened: nothing has been saved yet",)"
    R"("detail":"nothing has been saved yet","hint":null,"texts":[{"lang":"en","message":)"
    R"("The PDF couldn't be opened: nothing has been saved yet","hint":null},{"lang":"es","message":)"
    R"("No se pudo abrir el PDF: nothing has been saved yet","hint":null}]})";

TEST(DesktopShapes, AnErrorInsideAViewKeepsItsDeclaredOrder) {
  golden(open_failed(), kOpenFailedJson);
  IntakeView view;
  view.window = "job-1";
  view.error = open_failed();
  // The error's text is inserted unchanged, so nesting must not alter its keys or their order.
  golden(view, std::string(R"({"window":"job-1","job":null,"error":)") + std::string(kOpenFailedJson) +
                   R"(,"opening":false})");
  // A null `job` or `error` is accepted, but `opening` has no default and must be present.
  EXPECT_EQ(failure<IntakeView>(R"({"window":"home","job":null,"error":null})"), "missing field `opening`");
}

TEST(DesktopShapes, AppInfoIsInCamelCaseWithTheEngineInsideInItsOwn) {
  AppInfo info;
  info.engine = {"pilvar", "1.0.0", "linux", "x86_64"};
  info.app_version = "1.0.0";
  info.shell_version = "2.44";
  info.os_name = "Debian GNU/Linux";
  info.os_version = "12";
  info.can_keep_running = true;
  golden(info, R"({"engine":{"name":"pilvar","version":"1.0.0","targetOs":"linux","targetArch":"x86_64"},)"
               R"("appVersion":"1.0.0","shellVersion":"2.44","osName":"Debian GNU/Linux","osVersion":"12",)"
               R"("canKeepRunning":true})");
  // The first 28 characters run up to and including the comma; the list of expected names after it
  // is left out, so adding a field does not break this check.
  EXPECT_EQ(failure<AppInfo>(R"({"app_version":"1"})").substr(0, 28), "unknown field `app_version`,");
}

TEST(DesktopShapes, ScanProgressCarriesItsPhaseTag) {
  // The tag sits beside the phase's own fields in one object: Opening brings `done` and `total`,
  // Scanning only `found`.
  golden(ScanProgressView{"home", {engine::IntakeProgress::Opening{40, 132}}},
         R"({"window":"home","progress":{"phase":"Opening","done":40,"total":132}})");
  golden(ScanProgressView{"job-2", {engine::IntakeProgress::Scanning{132}}},
         R"({"window":"job-2","progress":{"phase":"Scanning","found":132}})");
}

TEST(DesktopShapes, SaveResultsWithTheirOutcomeOutputAndFiles) {
  // Fields not set here show their defaults in the text: `blocked` and `separate` are null,
  // `over_input` is false and `files` is an empty list. The keys stay in snake_case, unlike those
  // of AppInfo.
  SaveResult result;
  result.outcome = {engine::save::flow::Saved{"notes.pdf", "~/notes.pdf"}};
  result.output.name_input = "notes";
  result.output.file_name = "notes.pdf";
  result.output.folder = "~";
  result.output.folder_name = "me";
  result.output.path = "~/notes.pdf";
  result.output.exists = true;
  result.close_window = true;
  golden(result, R"({"outcome":{"status":"Saved","file_name":"notes.pdf","path":"~/notes.pdf"},)"
                 R"("output":{"name_input":"notes","blocked":null,"file_name":"notes.pdf","folder":"~",)"
                 R"("folder_name":"me","path":"~/notes.pdf","exists":true,"over_input":false,"separate":null},"files":[],)"
                 R"("close_window":true})");
}

TEST(DesktopShapes, EnumerationsAndTheirRefusals) {
  golden(std::vector<FolderStart>{FolderStart::Current, FolderStart::Documents}, R"(["Current","Documents"])");
  golden(std::vector<CloseOutcome>{CloseOutcome::Closed, CloseOutcome::AskDiscard}, R"(["Closed","AskDiscard"])");
  // A variant without data may also be read from a map with its name as the single key and null as
  // the value; writing uses the plain string.
  EXPECT_EQ(wire::read<FolderStart>(Json::parse(R"({"Documents":null})")).value(), FolderStart::Documents);
  // Variant names are case-sensitive.
  EXPECT_EQ(failure<FolderStart>(R"("documents")"), "unknown variant `documents`, expected one of `Current`, `Documents`");
  // The key is a known variant here, so the complaint is about its value, which must be null.
  EXPECT_EQ(failure<FolderStart>(R"({"Current":1})"), "invalid type: integer `1`, expected unit variant");
  // Two keys are refused even though each would be valid alone, since the choice would be
  // ambiguous.
  EXPECT_EQ(failure<FolderStart>(R"({"Current":null,"Documents":null})"),
            "invalid value: a map of 2 entries, expected a map with a single key");
  EXPECT_EQ(failure<CloseOutcome>("3"), "invalid type: integer `3`, expected a string or a map");
}

TEST(DesktopShapes, LanguageViewsWriteLanguagesInLowerCase) {
  // Two spellings meet in one object: the setting keeps its variant name, "System", while the
  // languages are written as codes such as "es".
  golden(LanguageView{engine::settings::UiLanguage::System, core::Lang::Es, true, core::Lang::Es, false},
         R"({"setting":"System","lang":"es","chosen":true,"system":"es","pseudo":false})");
}

TEST(DesktopShapes, RightClickViewsWithAndWithoutPlacement) {
  RightClickView view;
  view.supported = true;
  view.mechanism = Mechanism::Registry;
  view.enabled = true;
  view.extensions = {".md", ".txt"};
  view.placement = Placement::MoreOptions;
  golden(view, R"({"supported":true,"mechanism":"Registry","ask_consent":false,"enabled":true,)"
               R"("extensions":[".md",".txt"],"placement":"MoreOptions"})");
  // `enabled` and `ask_consent` are left at their defaults, and the missing placement is written
  // as null rather than dropped, so the keys are the same in both views.
  RightClickView none;
  none.supported = false;
  // `Mechanism::None` is a variant of its own and becomes the string "None", not null.
  none.mechanism = Mechanism::None;
  golden(none, R"({"supported":false,"mechanism":"None","ask_consent":false,"enabled":false,)"
               R"("extensions":[],"placement":null})");
  golden(std::vector<Mechanism>{Mechanism::None, Mechanism::Registry, Mechanism::Services},
         R"(["None","Registry","Services"])");
  golden(Placement::MainMenu, R"("MainMenu")");
}

TEST(DesktopShapes, EventsWithoutDataAreNull) {
  golden(AppOpenSettings{}, "null");
  golden(AppOpenAbout{}, "null");
  golden(AppCloseRequested{}, "null");
  // An empty object is not the same as no data: only null is read as one of these events.
  EXPECT_EQ(failure<AppOpenAbout>("{}"), "invalid type: map, expected unit struct AppOpenAbout");
}

}  // namespace shapes_test
}  // namespace pilvar::desktop
