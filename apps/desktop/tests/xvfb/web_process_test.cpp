// The windows of the running program show their page from one web process,
// and each keeps what is its own: its label, its script channel to the
// shell (whose commands answer for the calling window) and its previews
// through the program's scheme. A window opened after the first one closed
// joins the same web process.

#include <dirent.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "desktop_session.hpp"

namespace pilvar::desktop {
namespace web_process_test {

using testing::DesktopSession;
using testing::eventually;
using testing::Json;

constexpr const char* kPreviewShown = R"(
  const img = document.querySelector("[data-page] img");
  return img !== null && img.complete && img.naturalWidth > 0;
)";

std::string read_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The parent of a process, from its stat line (after the name, which may
// hold spaces, come its state and its parent).
pid_t parent_of(const std::string& pid) {
  const std::string stat = read_line("/proc/" + pid + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 4 > stat.size()) return 0;
  const auto at = stat.find(' ', close + 2);
  return at == std::string::npos ? 0 : static_cast<pid_t>(std::stol(stat.substr(at + 1)));
}

// The web processes the program started, at any depth below it.
std::size_t web_processes(pid_t program) {
  std::vector<std::pair<pid_t, pid_t>> all;
  if (DIR* dir = opendir("/proc")) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      all.emplace_back(static_cast<pid_t>(std::stol(name)), parent_of(name));
    }
    closedir(dir);
  }
  std::vector<pid_t> below = {program};
  for (std::size_t at = 0; at < below.size(); ++at)
    for (const auto& [pid, parent] : all)
      if (parent == below[at]) below.push_back(pid);
  std::size_t web = 0;
  for (std::size_t at = 1; at < below.size(); ++at)
    if (read_line("/proc/" + std::to_string(below[at]) + "/comm").starts_with("WebKitWebProces")) ++web;
  return web;
}

// The calling window's intake view, through its own script channel.
Json intake_of_current(DesktopSession& session) {
  return session.run_async(R"(
    const done = arguments[arguments.length - 1];
    window.webkit.messageHandlers.pilvar
        .postMessage(JSON.stringify({op: "invoke", command: "intake_current", args: {}}))
        .then((text) => done(JSON.parse(text)), (e) => done(String(e)));
  )");
}

// The current window is `label`, shows its preview, and its channel answers
// for it with its own file.
void expect_own_window(DesktopSession& session, const std::string& label, const std::string& file) {
  ASSERT_TRUE(session.switch_to_label(label)) << session.log("pilvar");
  EXPECT_TRUE(eventually(session, kPreviewShown)) << label;
  const Json view = intake_of_current(session);
  ASSERT_EQ(view["ok"], true) << view.dump();
  EXPECT_EQ(view["value"]["window"], label) << view.dump();
  ASSERT_TRUE(view["value"]["job"].is_object()) << view.dump();
  EXPECT_EQ(view["value"]["job"]["files"][0]["name"], file) << view.dump();
}

TEST(WebProcess, WindowsShareOneWebProcessAndKeepTheirOwnPages) {
  DesktopSession session;
  for (const char* name : {"first.md", "second.md", "third.md"})
    session.scratch().file(name, std::string("# ") + name + "\n\nOne page.\n");
  auto& program = session.launch({(session.scratch() / "first.md").string()});
  session.attach();
  expect_own_window(session, "job-1", "first.md");

  auto& second = session.launch({(session.scratch() / "second.md").string()});
  EXPECT_EQ(second.wait(testing::kPatience), 0);
  expect_own_window(session, "job-2", "second.md");
  expect_own_window(session, "job-1", "first.md");
  EXPECT_EQ(web_processes(program.pid()), 1u);

  // The first window, whose view the second was made beside, goes; the
  // second keeps its page, and a third window joins the same process.
  session.command("DELETE", "/window");
  expect_own_window(session, "job-2", "second.md");
  auto& third = session.launch({(session.scratch() / "third.md").string()});
  EXPECT_EQ(third.wait(testing::kPatience), 0);
  expect_own_window(session, "job-3", "third.md");
  EXPECT_EQ(web_processes(program.pid()), 1u);

  session.command("DELETE", "/window");
  ASSERT_TRUE(session.switch_to_label("job-2"));
  session.command("DELETE", "/window");
  EXPECT_EQ(program.wait(testing::kPatience), 0) << session.log("pilvar");
}

}  // namespace web_process_test
}  // namespace pilvar::desktop
