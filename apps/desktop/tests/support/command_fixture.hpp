#pragma once
// Commands as the page calls them: through the real dispatcher, against the
// fake shell and a real job manager (AppFixture), with a clipboard in memory
// and a home window already open.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_fixture.hpp"
#include "pilvar/desktop/commands/dispatch.hpp"
#include "support/fake_clipboard.hpp"

namespace pilvar::desktop::testing {

class CommandFixture : public AppFixture {
 public:
  using Json = nlohmann::json;

  CommandFixture() : CommandFixture(std::make_shared<engine::testing::FakeClipboard>()) {}

  engine::testing::FakeClipboard& clipboard() { return *clipboard_; }

  // A window with its record, as the window shell and the windows table
  // hold it once it is built.
  void open_window(const std::string& label) {
    ASSERT_TRUE(shell().windows.build({label, "Pilvar"}));
    state().windows.lock()->slots[label];
  }

  // The answer the page gets, if one was given yet.
  std::optional<shell::CommandAnswer> send(const std::string& command, const std::string& args,
                                           const std::string& window = "home") {
    auto got = std::make_shared<std::optional<shell::CommandAnswer>>();
    commands::handle(app(), {window, command, args},
                     shell::Responder<shell::CommandAnswer>([got](shell::CommandAnswer answer) { *got = answer; },
                                                            {false, "\"dropped\""}));
    return *got;
  }
  shell::CommandAnswer call(const std::string& command, const std::string& args = "{}",
                            const std::string& window = "home") {
    auto got = send(command, args, window);
    EXPECT_TRUE(got) << command << " gave no answer";
    return got ? *got : shell::CommandAnswer{false, "null"};
  }
  // The result of a call that must succeed.
  Json ok(const std::string& command, const std::string& args = "{}", const std::string& window = "home") {
    const shell::CommandAnswer answer = call(command, args, window);
    EXPECT_TRUE(answer.ok) << command << " " << args << ": " << answer.json;
    return Json::parse(answer.json);
  }
  // The rejection of a call that must fail.
  Json refused(const std::string& command, const std::string& args = "{}", const std::string& window = "home") {
    const shell::CommandAnswer answer = call(command, args, window);
    EXPECT_FALSE(answer.ok) << command << " " << args << ": " << answer.json;
    return Json::parse(answer.json);
  }
  // Writes a file into the scratch folder.
  void scratch_file(const std::string& name, const std::string& text) {
    std::ofstream(folder() / name, std::ios::binary) << text;
  }
  // A job of the files (written with a heading when they don't exist yet).
  engine::JobInfo open_files(const std::vector<std::string>& names) {
    std::vector<std::filesystem::path> paths;
    for (const std::string& name : names) {
      if (!std::filesystem::exists(folder() / name)) scratch_file(name, "# " + name + "\n");
      paths.push_back(folder() / name);
    }
    engine::ScanReporter reporter;
    auto info = state().jobs->open_intake(paths, {}, false, reporter);
    EXPECT_TRUE(info);
    return info ? *info : engine::JobInfo{};
  }
  static std::string job_args(engine::JobId job, const std::string& more = "") {
    return R"({"job":)" + std::to_string(job) + (more.empty() ? "" : "," + more) + "}";
  }

 private:
  explicit CommandFixture(std::shared_ptr<engine::testing::FakeClipboard> clipboard)
      : AppFixture(clipboard), clipboard_(std::move(clipboard)) {}

  std::shared_ptr<engine::testing::FakeClipboard> clipboard_;
};

}  // namespace pilvar::desktop::testing
