// The real program under its own display server, driven through WebKit's
// WebDriver where a test reads the page.

#include <gtest/gtest.h>

#include "desktop_session.hpp"
#include "job_window.hpp"

namespace pilvar::desktop {
namespace program_test {

using testing::DesktopSession;
using testing::Json;
using namespace std::chrono_literals;

TEST(Program, ClosingTheLastWindowExitsWithCodeZero) {
  DesktopSession session;
  auto& program = session.launch({});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("home")) << session.log("pilvar");
  EXPECT_TRUE(testing::eventually(session, testing::kHomeShown));
  session.screenshot("program_home");
  session.command("DELETE", "/window");
  EXPECT_EQ(program.wait(testing::kPatience), 0) << session.log("pilvar");
}

TEST(Program, TheWindowKeepsItsPageAndOpensNoOtherWindow) {
  DesktopSession session;
  session.launch({});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("home")) << session.log("pilvar");
  const auto before = session.window_handles().size();
  session.run("window.open('pilvar-page://localhost/index.html'); window.open('https://example.org/');");
  session.run("location.href = 'https://example.org/';");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(session.run("return location.href;"), "pilvar-page://localhost/index.html");
  EXPECT_EQ(session.window_handles().size(), before);
  EXPECT_EQ(session.label(), "home");
}

TEST(Program, ThePageScriptChannelAnswersTheShellsOperations) {
  DesktopSession session;
  session.launch({});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("home")) << session.log("pilvar");
  const auto reply = session.run_async(R"(
    const done = arguments[arguments.length - 1];
    const post = (message) => window.webkit.messageHandlers.pilvar.postMessage(JSON.stringify(message))
        .then((text) => JSON.parse(text));
    Promise.all([post({op: "listen", event: "app://open-about"}), post({op: "bogus"})]).then(done, (e) => done(String(e)));
  )");
  ASSERT_TRUE(reply.is_array()) << reply.dump();
  EXPECT_EQ(reply[0]["ok"], true);
  EXPECT_TRUE(reply[0]["value"].is_number_unsigned());
  EXPECT_EQ(reply[1]["ok"], false);
}

// Posts one message to the shell's channel of the current page and gives
// back its reply object.
Json post(DesktopSession& session, const Json& message) {
  return session.run_async("const done = arguments[arguments.length - 1];"
                           "window.webkit.messageHandlers.pilvar.postMessage(" +
                           Json(message.dump()).dump() +
                           ").then((text) => done(JSON.parse(text)), (e) => done({ok: false, error: String(e)}));");
}

// Keeps every event the page's window receives in window.__seen.
void record_events(DesktopSession& session, const std::vector<std::string>& names) {
  session.run("window.__seen = []; window.__PILVAR__.deliver = (event, payload) => window.__seen.push({event, payload});");
  for (const auto& name : names) ASSERT_EQ(post(session, {{"op", "listen"}, {"event", name}})["ok"], true);
}

// The first recorded event with the name (and, when given, a payload whose
// "window" is `window`), waiting for it.
Json seen(DesktopSession& session, const std::string& name, const std::string& window = "") {
  const auto until = std::chrono::steady_clock::now() + testing::kPatience;
  while (std::chrono::steady_clock::now() < until) {
    for (const auto& entry : session.run("return window.__seen || [];"))
      if (entry["event"] == name && (window.empty() || entry["payload"]["window"] == window)) return entry["payload"];
    std::this_thread::sleep_for(100ms);
  }
  return Json();
}

// The address of a file of the program's own page: as a document it runs
// none of the page's script, so it listens to nothing unless the test asks.
std::string bare_document(DesktopSession& session) {
  const auto sheet = session.run("return document.querySelector('link[rel=\"stylesheet\"]').href;");
  return sheet.is_string() ? sheet.get<std::string>() : "";
}

// Loads the document in the current window (anew when it shows already)
// and records the events it receives in window.__seen.
void load(DesktopSession& session, const std::string& address) {
  ASSERT_FALSE(address.empty());
  session.run("window.__left = true; location.href = " + Json(address).dump() + ";");
  ASSERT_TRUE(testing::eventually(session, "return !window.__left && location.href === " + Json(address).dump() +
                                               " && document.readyState === 'complete' && !!window.__PILVAR__;"));
  session.run("window.__seen = []; window.__PILVAR__.deliver = (event, payload) => window.__seen.push({event, payload});");
}

// Switches the interface language, which every window hears of.
void set_language(DesktopSession& session, const std::string& setting) {
  const auto answer = post(session, {{"op", "invoke"}, {"command", "language_set"}, {"args", {{"setting", setting}}}});
  ASSERT_EQ(answer["ok"], true) << answer.dump();
}

// The settings of the language events the current document has received.
std::vector<std::string> languages_heard(DesktopSession& session) {
  std::vector<std::string> settings;
  for (const auto& entry : session.run("return window.__seen;"))
    if (entry["event"] == "app://language-changed") settings.push_back(entry["payload"]["setting"]);
  return settings;
}

TEST(Program, AnEventSentBeforeThePageListensReachesItOnceItDoes) {
  DesktopSession session;
  session.launch({});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("home")) << session.log("pilvar");
  ASSERT_TRUE(testing::eventually(session, "return document.querySelector('main[data-view=\"home\"]') !== null;"));

  const auto bare = bare_document(session);

  // The home page's listeners left with it: the events wait for the next.
  load(session, bare);
  set_language(session, "Es");
  set_language(session, "En");
  EXPECT_EQ(languages_heard(session), std::vector<std::string>{});
  ASSERT_EQ(post(session, {{"op", "listen"}, {"event", "app://language-changed"}})["ok"], true);
  EXPECT_EQ(languages_heard(session), (std::vector<std::string>{"Es", "En"}));

  // What a document was sent but never listened to goes with it.
  load(session, bare);
  set_language(session, "Es");
  load(session, bare);
  ASSERT_EQ(post(session, {{"op", "listen"}, {"event", "app://language-changed"}})["ok"], true);
  set_language(session, "En");
  EXPECT_TRUE(testing::eventually(session, "return window.__seen.length > 0;"));
  EXPECT_EQ(languages_heard(session), std::vector<std::string>{"En"});
}

TEST(Program, AMarkdownFileAsArgumentOpensAJobWindow) {
  DesktopSession session;
  session.scratch().file("notes.md", "# Notes\n\nOne page.\n");
  session.launch({(session.scratch() / "notes.md").string()});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("job-1")) << session.log("pilvar");
  EXPECT_TRUE(testing::wait_until(session, testing::kFirstPageShown)) << session.log("pilvar");
  session.screenshot("program_job_window");
}

TEST(Program, EventsPreviewsASecondLaunchAndTheExit) {
  DesktopSession session;
  session.scratch().file("first.md", "# First\n\nOne page.\n");
  session.scratch().file("second.md", "# Second\n\nOne page.\n");
  auto& program = session.launch({});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("home"));
  record_events(session, {"job://rendered", "intake://job-created"});

  // A job of the home window renders, and its window hears of it.
  const auto opened = post(session, {{"op", "invoke"},
                                     {"command", "job_open"},
                                     {"args", {{"paths", {(session.scratch() / "first.md").string()}}}}});
  ASSERT_EQ(opened["ok"], true) << opened.dump();
  const auto rendered = seen(session, "job://rendered");
  ASSERT_TRUE(rendered.is_object()) << "no job://rendered";
  EXPECT_EQ(rendered["job"], opened["value"]["job"]);

  // Page 1 through the preview scheme: a PNG 800 pixels wide.
  const std::string image = "pilvar://localhost/" + rendered["job"].dump() + "/" + rendered["doc"].dump() + "/" +
                            rendered["rev"].dump() + "/0.png?w=800";
  const auto width = session.run_async("const done = arguments[arguments.length - 1]; const img = new Image();"
                                       "img.onload = () => done(img.naturalWidth); img.onerror = () => done(-1);"
                                       "img.src = " + Json(image).dump() + ";");
  EXPECT_EQ(width, 800) << image;

  // A second launch hands its file to the running program, which opens a
  // job window for it and tells every window.
  auto& second = session.launch({(session.scratch() / "second.md").string()});
  EXPECT_EQ(second.wait(testing::kPatience), 0);
  const auto created = seen(session, "intake://job-created", "job-1");
  ASSERT_TRUE(created.is_object()) << "no intake://job-created for job-1";
  EXPECT_EQ(created["opening"], false);
  EXPECT_TRUE(created["job"].is_object());

  // Closing both windows ends the program with code 0.
  ASSERT_TRUE(session.switch_to_label("job-1"));
  session.command("DELETE", "/window");
  ASSERT_TRUE(session.switch_to_label("home"));
  session.command("DELETE", "/window");
  EXPECT_EQ(program.wait(testing::kPatience), 0);
}

TEST(Program, EveryWindowOpensWithTheSizeTheLastOneHad) {
  DesktopSession session;
  {
    auto& first = session.launch({});
    session.attach();
    ASSERT_TRUE(session.switch_to_label("home"));
    session.command("POST", "/window/rect", Json{{"width", 1300}, {"height", 900}});
    const auto rect = session.command("GET", "/window/rect");
    EXPECT_EQ(rect["width"], 1300) << rect.dump();
    session.command("DELETE", "/window");
    ASSERT_EQ(first.wait(testing::kPatience), 0);
  }

  session.launch({});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("home"));
  const auto rect = session.command("GET", "/window/rect");
  EXPECT_EQ(rect["width"], 1300) << rect.dump();
  EXPECT_EQ(rect["height"], 900) << rect.dump();
}

}  // namespace program_test
}  // namespace pilvar::desktop
