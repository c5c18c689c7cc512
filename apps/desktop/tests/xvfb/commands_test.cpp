// The page's generated bindings calling commands on the running program:
// they are loaded into the home window's page beside its own script, with a
// transport over the window shell's channel like the page's.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "desktop_session.hpp"

namespace pilvar::desktop {
namespace commands_test {

using testing::DesktopSession;
using testing::Json;

// Loads the bindings into the current page as `window.__bindings`.
void load_bindings(DesktopSession& session) {
  // A path that can't be opened gives an empty bundle instead of an error here; the check below
  // turns that into a failure that names the path.
  std::ifstream in(PILVAR_BINDINGS_JS);
  std::ostringstream bundle;
  bundle << in.rdbuf();
  ASSERT_FALSE(bundle.str().empty()) << PILVAR_BINDINGS_JS;
  // The bundle is pasted between the two script parts so that its `define` calls find the function
  // and the `modules` map declared just above. `define` runs each factory at once and looks its
  // dependencies up by name, so a module has to come after those it depends on. The transport is
  // set before the bindings are published, so no call can go out without one.
  session.run(R"(
    const modules = {};
    const define = (name, deps, factory) => {
      const exports = {};
      factory(...deps.map((d) => (d === "exports" ? exports : d === "require" ? null : modules[d])));
      modules[name] = exports;
    };
  )" + bundle.str() + R"(
    const post = async (message) => {
      const raw = await window.webkit.messageHandlers.pilvar.postMessage(JSON.stringify(message));
      const reply = typeof raw === "string" ? JSON.parse(raw) : raw;
      if (reply.ok) return reply.value;
      throw reply.error;
    };
    modules.transport.setTransport({
      invoke: (command, args) => post({op: "invoke", command, args}),
      listen: async () => () => {},
      emit: async () => {},
    });
    window.__bindings = modules.bindings;
  )");
}

// Calls the binding `call` (a script expression over `b`, the bindings) and
// gives back what its promise gave.
Json through(DesktopSession& session, const std::string& call) {
  // `call` is pasted in as script, so text arguments must already be quoted. A rejected promise
  // also reaches `done`, as an object with `thrown`, so that a failing call gives an answer
  // instead of leaving the script waiting.
  return session.run_async("const done = arguments[arguments.length - 1]; const b = window.__bindings;"
                           "Promise.resolve(" + call + ").then(done, (e) => done({thrown: String(e)}));");
}

class PageBindings : public ::testing::Test {
 protected:
  // The bindings live on the page's `window`, so the switch to the home window has to come before
  // they are loaded. A fatal failure in here keeps GoogleTest from running the test body.
  void SetUp() override {
    session_.launch({});
    session_.attach();
    ASSERT_TRUE(session_.switch_to_label("home")) << session_.log("pilvar");
    load_bindings(session_);
  }

  DesktopSession session_;
};

TEST_F(PageBindings, AnswerThePublishedShapes) {
  const Json info = through(session_, "b.appInfo()");
  ASSERT_EQ(info["status"], "ok") << info.dump();
  EXPECT_EQ(info["data"]["engine"]["targetOs"], "linux");
  EXPECT_TRUE(info["data"]["canKeepRunning"].is_boolean());
  EXPECT_TRUE(info["data"]["appVersion"].is_string());

  const Json settings = through(session_, "b.settingsGet()");
  ASSERT_EQ(settings["status"], "ok") << settings.dump();
  EXPECT_TRUE(settings["data"]["settings"].contains("defaults"));
  EXPECT_TRUE(settings["data"].contains("notice"));
  EXPECT_TRUE(settings["data"]["region_page_size"].is_string() || settings["data"]["region_page_size"].is_object());

  // The failure message checked at the end of this test is Spanish because of this call, so it has
  // to stay ahead of it.
  const Json language = through(session_, R"(b.languageSet("Es"))");
  ASSERT_EQ(language["status"], "ok") << language.dump();
  EXPECT_EQ(language["data"]["lang"], "es");
  EXPECT_EQ(language["data"]["setting"], "Es");
  EXPECT_EQ(language["data"]["chosen"], true);

  const Json intake = through(session_, "b.intakeCurrent()");
  ASSERT_EQ(intake["status"], "ok") << intake.dump();
  EXPECT_EQ(intake["data"]["window"], "home");
  EXPECT_TRUE(intake["data"]["job"].is_null());
  EXPECT_EQ(intake["data"]["opening"], false);

  // A failure is the error object, in the language now in use.
  const Json failed = through(session_, "b.jobInfo(4000)");
  ASSERT_EQ(failed["status"], "error") << failed.dump();
  EXPECT_EQ(failed["error"]["code"], "engine.no_job");
  EXPECT_EQ(failed["error"]["message"], "Este documento ya no está abierto.");
}

TEST_F(PageBindings, SaveAMarkdownJobsPdfIntoItsFolder) {
  session_.scratch().file("out/notes.md", "# Notes\n\nOne page of notes.\n");
  const std::string path = (session_.scratch() / "out" / "notes.md").string();
  // Dumping the path as JSON quotes and escapes it into a script literal, as in
  // `b.jobOpen(["/tmp/x/out/notes.md"])`.
  const Json opened = through(session_, "b.jobOpen([" + Json(path).dump() + "])");
  ASSERT_EQ(opened["status"], "ok") << opened.dump() << session_.log("pilvar");
  const Json saved = through(session_, "b.jobSave(" + opened["data"]["job"].dump() + ")");
  ASSERT_EQ(saved["status"], "ok") << saved.dump();
  // The outer status tells that the command answered; what became of the PDF is in the outcome.
  ASSERT_EQ(saved["data"]["outcome"]["status"], "Saved") << saved.dump();
  const auto pdf = session_.scratch() / "out" / "notes.pdf";
  ASSERT_TRUE(std::filesystem::exists(pdf));
  const std::string check = "qpdf --check '" + pdf.string() + "' > /dev/null";
  // A nonzero exit fails the test, so it also fails where qpdf isn't installed: the shell then
  // gives 127.
  EXPECT_EQ(std::system(check.c_str()), 0);
}

}  // namespace commands_test
}  // namespace pilvar::desktop
