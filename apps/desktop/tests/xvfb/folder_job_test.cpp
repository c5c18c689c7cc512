// A folder opened in the real program: its window is titled by the folder,
// and in Merge mode its PDF is saved beside the folder under the folder's
// name, where a rescan of the folder doesn't find it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "accessibility_bus.hpp"
#include "desktop_session.hpp"

namespace pilvar::desktop {
namespace folder_job_test {

using testing::DesktopSession;
using testing::Json;
using namespace std::chrono_literals;

// The program's window titles, as the accessibility bus shows them.
std::vector<std::string> frames(DesktopSession& session, const testing::Child& program) {
  return testing::outline_lines(session, program, {"frame "});
}

std::vector<std::string> wait_for_frames(DesktopSession& session, const testing::Child& program,
                                         const std::vector<std::string>& wanted) {
  std::vector<std::string> seen;
  const auto until = std::chrono::steady_clock::now() + testing::kPatience;
  while (std::chrono::steady_clock::now() < until) {
    seen = frames(session, program);
    if (seen == wanted) break;
    std::this_thread::sleep_for(200ms);
  }
  return seen;
}

// A command through the page's script channel, as the page calls it.
Json invoke(DesktopSession& session, const std::string& command, const Json& args) {
  return session.run_async(R"(
    const done = arguments[arguments.length - 1];
    window.webkit.messageHandlers.pilvar
        .postMessage(JSON.stringify({op: "invoke", command: )" + Json(command).dump() + R"(, args: )" + args.dump() + R"(}))
        .then((text) => done(JSON.parse(text)), (e) => done(String(e)));
  )");
}

TEST(FolderJob, AMergedFolderIsTitledByItAndSavedBesideIt) {
  DesktopSession session;
  ASSERT_TRUE(session.expose_accessibility()) << session.log("accessibility");
  session.scratch().file("home/.config/com.pilvar.app/settings.json",
                         R"({"ui_language": "En", "language_chosen": true})");
  session.scratch().file("Notes/a.md", "# A\n\nThe first note.\n");
  session.scratch().file("Notes/b.md", "# B\n\nThe second note.\n");
  const std::filesystem::path notes = session.scratch() / "Notes";
  auto& program = session.launch({notes.string()});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("job-1")) << session.log("pilvar");
  const std::vector<std::string> titled = {"frame Notes — Pilvar"};
  EXPECT_EQ(wait_for_frames(session, program, titled), titled) << session.log("pilvar");

  const Json merged = invoke(session, "job_set_mode", {{"job", 1}, {"mode", "Merge"}});
  ASSERT_EQ(merged["ok"], true) << merged.dump();
  const Json saved = invoke(session, "job_save", {{"job", 1}});
  ASSERT_EQ(saved["ok"], true) << saved.dump();
  const Json& outcome = saved["value"]["outcome"];
  EXPECT_EQ(outcome["status"], "Saved") << outcome.dump();
  EXPECT_EQ(outcome["file_name"], "Notes.pdf") << outcome.dump();
  const std::filesystem::path pdf = session.scratch() / "Notes.pdf";
  ASSERT_TRUE(std::filesystem::exists(pdf));
  const std::string check = "qpdf --check '" + pdf.string() + "' > /dev/null";
  EXPECT_EQ(std::system(check.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(notes / "Notes.pdf"));
  EXPECT_FALSE(std::filesystem::exists(notes / "a and 1 more.pdf"));
  EXPECT_EQ(wait_for_frames(session, program, titled), titled) << session.log("pilvar");
}

}  // namespace folder_job_test
}  // namespace pilvar::desktop
