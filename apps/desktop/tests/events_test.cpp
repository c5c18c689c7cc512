/*
 * Sends events through the engine's sink and through the direct send functions, then reads what
 * the fake windows received and what was logged. The sink finds the receiver by the event's job
 * number, while send_to goes by window label and send_to_all reaches every window. An event
 * without a receiver vanishes without a log line, whereas a send that fails on an existing window
 * leaves a warning.
 */
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "pilvar/desktop/events.hpp"
#include "support/scratch.hpp"

namespace pilvar::desktop {
namespace events_test {
using pilvar::engine::test::LogCapture;

class Events : public ::testing::Test, public testing::AppFixture {
 protected:
  // Keeps the order of sending, so comparing the whole list also catches an extra or repeated
  // event.
  static std::vector<std::string> names(const testing::FakeWindow& window) {
    std::vector<std::string> names;
    for (const auto& sent : window.emitted()) names.push_back(sent.event);
    return names;
  }
};

TEST_F(Events, ARenderReachesOnlyTheWindowShowingTheJob) {
  auto home = window("home");
  auto other = window("job-1");
  give_job("home", 1);
  // The label's number and the job's number differ here: window "job-1" holds job 2, so a lookup
  // by label would pick the wrong window.
  give_job("job-1", 2);
  pilvar::engine::RenderedEvent rendered;
  rendered.job = 2;
  rendered.rev = 5;
  rendered.title = "b";
  pilvar::engine::RenderFailedEvent failed;
  failed.job = 1;
  events::AppEventSink sink(app());
  sink.rendered(rendered);
  sink.render_failed(failed);
  EXPECT_EQ(names(*home), std::vector<std::string>{"job://render-failed"});
  EXPECT_EQ(names(*other), std::vector<std::string>{"job://rendered"});
  EXPECT_EQ(other->emitted()[0].payload, rendered.to_json().dump());
  EXPECT_EQ(home->emitted()[0].payload, failed.to_json().dump());
}

TEST_F(Events, AnEventForAJobNoWindowHoldsGoesNowhereSilently) {
  // This window holds no job. It is there so that an event sent to everyone by mistake would be
  // noticed.
  auto home = window("home");
  LogCapture log;
  pilvar::engine::RenderedEvent event;
  event.job = 42;
  events::AppEventSink(app()).rendered(event);
  pilvar::engine::SaveProgressEvent progress;
  progress.job = 42;
  events::AppEventSink(app()).save_progress(progress);
  EXPECT_TRUE(home->emitted().empty());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(Events, TheSinkDropsEventsBeforeTheStateIsStored) {
  testing::FakeShell bare;
  // A separate App without stored state replaces the fixture's, and its window exists, so the
  // empty list below means that the sink dropped the event.
  App early(bare.services());
  ASSERT_TRUE(bare.windows.build({"home", "Pilvar"}));
  pilvar::engine::RenderedEvent event;
  events::AppEventSink(early).rendered(event);
  EXPECT_TRUE(bare.windows.fake("home")->emitted().empty());
}

TEST_F(Events, PayloadsAsThePageReadsThem) {
  auto home = window("home");
  pilvar::engine::SaveProgressEvent last;
  last.job = 3;
  last.done = 2;
  last.total = 2;
  // The job has to be given before save_progress, or the sink would find no window and only three
  // events would arrive.
  give_job("home", 3);
  events::AppEventSink(app()).save_progress(last);
  events::send_to(app(), "home", events::close_requested());
  events::send_to(app(), "home", events::open_about());
  events::send_to(app(), "home", events::open_settings());
  const auto sent = home->emitted();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].event, "job://save-progress");
  // Unset members are sent as null, not omitted, and they keep this order.
  EXPECT_EQ(sent[0].payload, R"({"job":3,"done":2,"total":2,"current":null,"file":null})");
  EXPECT_EQ(sent[1].event, "app://close-requested");
  EXPECT_EQ(sent[2].event, "app://open-about");
  EXPECT_EQ(sent[3].event, "app://open-settings");
  // An event without data still carries the JSON text "null", not an empty string.
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(sent[i].payload, "null");
}

TEST_F(Events, ToEveryWindowAndToALabelNoWindowBears) {
  auto home = window("home");
  auto other = window("job-1");
  LogCapture log;
  const events::Event created{events::kIntakeJobCreated, {{"window", "home"}}};
  // The last argument is the log target used if a send fails.
  events::send_to_all(app(), created, "pilvar_desktop_lib::intake");
  events::send_to(app(), "job-77", events::open_about());
  for (const auto& window : {home, other}) {
    // Exactly one event each: the one addressed to "job-77" reached neither of these windows.
    ASSERT_EQ(window->emitted().size(), 1u);
    EXPECT_EQ(window->emitted()[0].event, "intake://job-created");
    EXPECT_EQ(window->emitted()[0].payload, R"({"window":"home"})");
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(Events, AFailedSendIsLoggedWithItsLabelAndTheOthersStillReceive) {
  auto home = window("home");
  auto broken = window("job-1");
  auto last = window("job-2");
  broken->destroy();  // still listed, but every request fails
  LogCapture log;
  const events::Event changed{events::kAppLanguageChanged, {{"lang", "es"}}};
  for (const auto* label : {"home", "job-1", "job-2"}) events::send_to(app(), label, changed);
  EXPECT_EQ(home->emitted().size(), 1u);
  EXPECT_EQ(last->emitted().size(), 1u);
  // send_to names the label in its warning and logs under the events target. One line for three
  // sends means that only the middle one failed.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning [pilvar_desktop_lib::events] couldn't send "
                                                   "app://language-changed to job-1: the window is gone"}));
  events::send_to_all(app(), changed, "pilvar_desktop_lib::intake");
  // send_to_all logs under the target it was given, and its line names no label.
  EXPECT_EQ(log.lines().back(),
            "warning [pilvar_desktop_lib::intake] couldn't send app://language-changed: the window is gone");
}

TEST(EventNames, TheShellsRule) {
  for (const auto name : {events::kJobRendered, events::kJobRenderFailed, events::kJobSaveProgress,
                          events::kIntakeJobCreated, events::kIntakeScanProgress, events::kAppOpenSettings,
                          events::kAppOpenAbout, events::kAppCloseRequested, events::kAppLanguageChanged})
    EXPECT_TRUE(events::valid_name(name)) << name;
  // The names above contain ':', '/' and '-'. These fail for being empty or for a space, a
  // non-ASCII letter or a dot.
  for (const std::string_view bad : {"", "app://open about", "app://ö", "job.rendered"})
    EXPECT_FALSE(events::valid_name(bad)) << bad;
}

}  // namespace events_test
}  // namespace pilvar::desktop
