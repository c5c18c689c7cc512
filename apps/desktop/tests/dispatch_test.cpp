// The command channel through the real dispatcher: the name table, the
// reading of arguments by key, the channel's own rejections, direct and
// blocking execution, and a body that throws.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_fixture.hpp"
#include "pilvar/desktop/commands/dispatch.hpp"
#include "pilvar/desktop/commands/frame.hpp"

namespace pilvar::desktop {
namespace dispatch_test {

using Json = nlohmann::json;

// A clipboard whose reads fault: the paste body throws.
class FaultyClipboard final : public engine::clipboard::ClipboardSource {
 public:
  // Throws instead of returning its error value, so the failure takes the way of an unexpected
  // exception and not that of an ordinary refusal.
  selvo::utils::Expected<std::optional<std::string>, std::string> text() override {
    throw std::runtime_error("the clipboard's owner vanished");
  }
  bool has_image() override { return false; }
  selvo::utils::Expected<std::optional<engine::clipboard::Image>, std::string> image() override { return std::nullopt; }
  selvo::utils::Expected<void, std::string> write_text(std::string_view) override { return {}; }
};

class Dispatch : public ::testing::Test, public testing::CommandFixture {};

TEST_F(Dispatch, NamesMatchExactly) {
  // Wrong case, a trailing space, a missing underscore and no name at all: nothing is trimmed or
  // folded before the lookup.
  for (const std::string name : {"Job_info", "job_info ", "jobinfo", ""}) {
    EXPECT_EQ(refused(name, R"({"job":1})"), "unknown command " + name) << name;
  }
  // The byte 0xff isn't valid UTF-8 and couldn't stand in a JSON string, so the name is repeated
  // with the replacement character, EF BF BD, in its place.
  EXPECT_EQ(refused("job_\xff"), "unknown command job_\xef\xbf\xbd");
  // One example for each way a command can run. The lookup is as exact as the call: a name in
  // capitals has no way at all.
  EXPECT_EQ(commands::execution_of("job_info"), commands::Execution::Lane);
  EXPECT_EQ(commands::execution_of("job_set_options"), commands::Execution::Direct);
  EXPECT_EQ(commands::execution_of("job_save"), commands::Execution::Blocking);
  EXPECT_EQ(commands::execution_of("JOB_SAVE"), std::nullopt);
}

// Every command with arguments, and its first argument's key.
struct FirstKey {
  const char* command;
  // This has to be the argument the command reads first, because reading stops at the first one
  // that fails. A later key here would make both tests below fail.
  const char* key;
};

constexpr FirstKey kFirstKeys[] = {
    {"job_open", "paths"},       {"job_set_options", "job"},      {"job_info", "job"},
    {"job_answer_large", "job"}, {"job_close", "job"},            {"job_add_files", "job"},
    {"job_remove_file", "job"},  {"job_select_file", "job"},      {"job_set_mode", "job"},
    {"job_reorder", "job"},      {"job_sort_by_name", "job"},     {"job_set_file_output_name", "job"},
    {"job_use_source_folders", "job"}, {"job_set_scan", "job"},   {"job_set_mirror", "job"},
    {"job_save", "job"},         {"job_save_with", "job"},        {"job_save_answer", "job"},
    {"job_save_cancel", "job"},  {"job_save_choose_folder", "job"}, {"job_set_output_name", "job"},
    {"job_choose_folder", "job"}, {"job_open_pdf", "job"},        {"job_reveal_pdf", "job"},
    {"options_check", "options"}, {"settings_set", "settings"},   {"settings_save_defaults", "options"},
    {"language_set", "setting"}, {"job_paste", "job"},            {"job_paste_image", "job"},
    {"job_update_text", "job"},  {"job_paste_text", "job"},       {"job_copy_summary", "job"},
    {"window_close", "discard"}, {"right_click_set", "enabled"},
};

TEST_F(Dispatch, AMissingArgumentIsRefusedByItsKey) {
  for (const FirstKey& each : kFirstKeys) {
    const std::string expected = std::string("command ") + each.command + " needs the argument `" + each.key + "`";
    // An object without the key, an array and an empty payload all give the same sentence: a
    // payload of the wrong form isn't reported as an error of its own.
    EXPECT_EQ(refused(each.command, "{}"), expected);
    // A payload that is not an object holds no argument at all.
    EXPECT_EQ(refused(each.command, "[1, 2]"), expected);
    EXPECT_EQ(refused(each.command, ""), expected);
  }
}

TEST_F(Dispatch, AWrongValueIsRefusedWithTheReadersReason) {
  // An object with an unknown member fits no argument of any command; the
  // settings skip unknown members of their own, not of their options.
  for (const FirstKey& each : kFirstKeys) {
    // settings_set would skip "deep" at its top level and succeed, so for that command the unknown
    // member is placed inside the options it holds.
    const std::string value = std::string(each.command) == "settings_set" ? R"({"defaults":{"deep":1}})" : R"({"deep":1})";
    const Json answer = refused(each.command, std::string(R"({")") + each.key + R"(":)" + value + "}");
    const std::string prefix = std::string("command ") + each.command + " can't read its argument `" + each.key + "`: ";
    // Asserted first, because get<std::string>() throws on an error object.
    ASSERT_TRUE(answer.is_string());
    EXPECT_EQ(answer.get<std::string>().substr(0, prefix.size()), prefix);
  }
  // Nothing is converted: the text "1" is a wrong type for an id, while -1 is an integer and so
  // only a wrong value.
  EXPECT_EQ(refused("job_info", R"({"job":"1"})"),
            "command job_info can't read its argument `job`: invalid type: string \"1\", expected u32");
  EXPECT_EQ(refused("job_info", R"({"job":-1})"),
            "command job_info can't read its argument `job`: invalid value: integer `-1`, expected u32");
  EXPECT_EQ(refused("job_reorder", R"({"job":1,"order":{"0":1}})"),
            "command job_reorder can't read its argument `order`: invalid type: map, expected a sequence");
}

TEST_F(Dispatch, TheFirstFailingArgumentDecides) {
  const engine::JobInfo job = open_file_job();
  // The job is a real one, and both file and name are wrong. Only file is reported, as it is read
  // before name.
  const std::string args = R"({"job":)" + std::to_string(job.job) + R"(,"file":true,"name":5})";
  EXPECT_EQ(refused("job_set_file_output_name", args),
            "command job_set_file_output_name can't read its argument `file`: invalid type: boolean `true`, "
            "expected u32");
  // The flag of a batch's folder question is a top-level key of its own.
  EXPECT_EQ(refused("job_save_choose_folder", R"({"job":1,"apply_to_all":true})"),
            "command job_save_choose_folder needs the argument `applyToAll`");
}

TEST_F(Dispatch, ACommandForTheCallingWindowNeedsOne) {
  for (const std::string name : {"intake_current", "take_splash", "window_close", "job_open"}) {
    // The payload has what window_close and job_open ask for, so the empty caller is the only
    // thing left to refuse.
    const shell::CommandAnswer answer = call(name, R"({"discard":true,"paths":[]})", "");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(Json::parse(answer.json), "command " + name + " acts for the calling window, and no window called");
  }
  // The others don't look at the caller.
  EXPECT_TRUE(call("settings_get", "{}", "").ok);
}

TEST_F(Dispatch, KeysNotAskedForAreIgnored) {
  const Json plain = ok("settings_get");
  // The values would fit no argument of those names, which shows that they are never read and not
  // merely tolerated.
  EXPECT_EQ(ok("settings_get", R"({"job":1,"settings":"junk","zzz":[1,2]})"), plain);
  const engine::JobInfo job = open_file_job();
  EXPECT_EQ(ok("job_info", R"({"job":)" + std::to_string(job.job) + R"(,"file":"x"})")["job"], job.job);
}

TEST_F(Dispatch, ABodysFailureIsItsErrorObjectWithSortedMembers) {
  const shell::CommandAnswer answer = call("job_info", R"({"job":4000})");
  ASSERT_FALSE(answer.ok);
  // The raw text is compared, since the order of members is what matters here. The 27 characters
  // reach from "code" into the start of the member after it.
  EXPECT_EQ(answer.json.substr(0, 27), R"({"code":"engine.no_job","de)");
  const Json error = Json::parse(answer.json);
  EXPECT_EQ(error["kind"], "internal");
  EXPECT_EQ(error["message"], "This document is no longer open.");
  // One sentence for each interface language, so the page can switch without calling again.
  EXPECT_EQ(error["texts"].size(), 2u);
  // A member that doesn't apply is left out altogether, not sent as null.
  EXPECT_FALSE(error.contains("turn_off"));
}

TEST_F(Dispatch, BlockingCommandsAnswerFromThePool) {
  // Tasks given to the pool now wait until release(), so whatever answers before that can't have
  // run there.
  shell().pool.hold();
  const engine::JobInfo job = open_file_job();
  // A direct command answers inside the handler.
  EXPECT_TRUE(send("app_info", "{}"));
  std::optional<shell::CommandAnswer> got;
  commands::handle(app(), {"home", "job_paste_text", R"({"job":)" + std::to_string(job.job) + "}"},
                   shell::Responder<shell::CommandAnswer>([&](shell::CommandAnswer a) { got = a; }, {}));
  // job_paste_text has answered before handle() returned. The answer is a refusal, but only its
  // timing counts here.
  EXPECT_TRUE(got);
  // Cleared so that the next check can't pass on the earlier answer.
  got.reset();
  commands::handle(app(), {"home", "job_update_text", R"({"job":)" + std::to_string(job.job) + R"(,"text":"x"})"},
                   shell::Responder<shell::CommandAnswer>([&](shell::CommandAnswer a) { got = a; }, {}));
  EXPECT_FALSE(got);
  // A quick read that can wait on the settings file's flush goes there too.
  std::optional<shell::CommandAnswer> settings;
  commands::handle(app(), {"home", "settings_get", "{}"},
                   shell::Responder<shell::CommandAnswer>([&](shell::CommandAnswer a) { settings = a; }, {}));
  EXPECT_FALSE(settings);
  // The two tasks are job_update_text and settings_get; the direct commands above added none.
  EXPECT_EQ(shell().pool.release(), 2u);
  ASSERT_TRUE(got);
  // The job was opened from a file, so its text can't be updated. A failure on the pool arrives
  // through the same responder as a success.
  EXPECT_EQ(Json::parse(got->json)["code"], "engine.not_pasted");
  ASSERT_TRUE(settings);
  EXPECT_TRUE(settings->ok);
}

TEST_F(Dispatch, LaneCommandsOfAWindowAnswerFromThePoolInTheOrderCalled) {
  const engine::JobInfo job = open_file_job();
  shell().pool.hold();
  std::vector<std::string> answered;
  // Sends one payload for both commands, as job_info ignores the file. The tag goes into the list
  // when the answer comes, with " failed" added to a refusal, so comparing the list checks order
  // and success together.
  const auto lane_call = [&](const std::string& window, const std::string& command, const std::string& tag) {
    commands::handle(app(), {window, command, R"({"job":)" + std::to_string(job.job) + R"(,"file":)" +
                                                 std::to_string(job.files.front().id) + "}"},
                     shell::Responder<shell::CommandAnswer>(
                         [&answered, tag](shell::CommandAnswer a) { answered.push_back(tag + (a.ok ? "" : " failed")); },
                         {false, "\"dropped\""}));
  };
  lane_call("job-1", "job_select_file", "first");
  lane_call("job-1", "job_info", "second");
  // Called between two calls of job-1, to show that windows don't share a lane.
  lane_call("job-2", "job_info", "other window");
  lane_call("job-1", "job_select_file", "third");
  // Nothing answers inside the handler; one pool task answers each window's lane.
  EXPECT_TRUE(answered.empty());
  EXPECT_EQ(shell().pool.release(), 2u);
  // "third" comes before "other window" though it was called after it: the task for job-1 empties
  // that lane before the next task runs.
  EXPECT_EQ(answered, (std::vector<std::string>{"first", "second", "third", "other window"}));
  // An emptied lane starts again with the next call, answered at once by the unheld pool.
  lane_call("job-1", "job_info", "again");
  EXPECT_EQ(answered.back(), "again");
}

TEST(DispatchFaults, AResultThatCantBeWrittenIsTheWritersRefusal) {
  // 0xe9 alone isn't valid UTF-8, so the string can't be written as JSON. The writer's complaint
  // becomes the answer and doesn't leave written() as an exception.
  const shell::CommandAnswer answer = commands::frame::written(std::string("caf\xe9"));
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(Json::parse(answer.json).is_string()) << answer.json;
  EXPECT_EQ(commands::frame::written(std::string("café")).json, "\"café\"");
}

TEST(DispatchFaults, AThrowingBodyIsAnInternalErrorAndTheProgramGoesOn) {
  // The fixture is built by hand because the clipboard has to be given to its constructor.
  testing::AppFixture fixture(std::make_shared<FaultyClipboard>());
  std::optional<shell::CommandAnswer> got;
  commands::handle(fixture.app(), {"home", "clipboard_paste", "{}"},
                   shell::Responder<shell::CommandAnswer>([&](shell::CommandAnswer a) { got = a; }, {}));
  ASSERT_TRUE(got);
  ASSERT_FALSE(got->ok);
  const Json error = Json::parse(got->json);
  // The exception's own text ends up in the detail, while the code is the general one for failures
  // no command foresaw.
  EXPECT_EQ(error["code"], "core.internal");
  EXPECT_EQ(error["kind"], "internal");
  EXPECT_NE(error["detail"].get<std::string>().find("the clipboard's owner vanished"), std::string::npos);
  got.reset();
  // A second command on the same application shows that the exception left the dispatcher able to
  // work.
  commands::handle(fixture.app(), {"home", "crash_last", "{}"},
                   shell::Responder<shell::CommandAnswer>([&](shell::CommandAnswer a) { got = a; }, {}));
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->ok);
}

}  // namespace dispatch_test
}  // namespace pilvar::desktop
