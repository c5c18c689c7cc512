// A paste window's edits in the real program: Quit asks that window's page
// first, as its close button does, and the program ends only once the
// person let the edits go.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "accessibility_bus.hpp"
#include "desktop_session.hpp"
#include "keyboard.hpp"

namespace pilvar::desktop {
namespace close_guard_test {

using testing::choose;
using testing::DesktopSession;
using testing::eventually;
using namespace std::chrono_literals;

// Home pastes a text that the program's own Edit > Copy put on the
// clipboard, and the person edits it: the window holds unsaved edits.
void paste_and_edit(DesktopSession& session, const testing::Child& program) {
  session.run(R"(
    const source = document.createElement("textarea");
    source.id = "copied";
    source.value = "# Pasted\n\nSome text.";
    document.body.appendChild(source);
    source.focus();
    source.select();
  )");
  ASSERT_TRUE(choose(session, program, "Edit", "Copy")) << session.log("pilvar");
  session.run(R"(
    document.getElementById("copied").remove();
    window.dispatchEvent(new KeyboardEvent("keydown", {key: "v", ctrlKey: true, bubbles: true}));
  )");
  // The paste window opens on its preview; its Text view holds the editor.
  ASSERT_TRUE(eventually(session, R"(
    const text = [...document.querySelectorAll("button, [role=tab], [role=radio]")]
        .find((b) => b.textContent.trim() === "Text");
    if (!text) return false;
    text.click();
    return true;
  )")) << session.log("pilvar");
  ASSERT_TRUE(eventually(session, R"(
    const editor = document.querySelector("textarea.paste-editor");
    return editor !== null && editor.value.includes("Some text.");
  )")) << session.log("pilvar") << "the page shows " << session.run("return document.body.innerText.slice(0, 800);").dump();
  session.run(R"(
    const editor = document.querySelector("textarea.paste-editor");
    const set = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
    set.call(editor, editor.value + "\n\nAn edit nobody saved.");
    editor.dispatchEvent(new Event("input", {bubbles: true}));
  )");
  // The editor sends a quarter of a second after the last change.
  std::this_thread::sleep_for(1s);
}

constexpr const char* kAsksToDiscard = R"(
  const dialog = document.querySelector('[role="alertdialog"]');
  return dialog !== null && dialog.textContent.includes("Discard your edits?");
)";

constexpr const char* kDiscard = R"(
  const dialog = document.querySelector('[role="alertdialog"]');
  const button = [...dialog.querySelectorAll("button")].find((b) => b.textContent.trim() === "Discard");
  button.click();
)";

TEST(CloseGuard, QuitAsksAPasteWindowWithEditsFirstAndEndsOnceTheyAreDiscarded) {
  DesktopSession session;
  ASSERT_TRUE(session.expose_accessibility()) << session.log("accessibility");
  session.scratch().file("home/.config/com.pilvar.app/settings.json",
                         R"({"ui_language": "En", "language_chosen": true})");
  auto& program = session.launch({});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("home")) << session.log("pilvar");
  paste_and_edit(session, program);

  ASSERT_TRUE(choose(session, program, "File", "Quit Pilvar")) << session.log("pilvar");
  EXPECT_TRUE(eventually(session, kAsksToDiscard)) << session.log("pilvar");
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(program.running()) << "Quit ended the program without asking";
  session.screenshot("close_guard_quit_asks");

  session.run(kDiscard);
  EXPECT_EQ(program.wait(testing::kPatience), 0) << session.log("pilvar");
}

TEST(CloseGuard, AQuitWhoseQuestionIsCancelledLeavesTheWindowAndTheProgram) {
  DesktopSession session;
  ASSERT_TRUE(session.expose_accessibility()) << session.log("accessibility");
  session.scratch().file("home/.config/com.pilvar.app/settings.json",
                         R"({"ui_language": "En", "language_chosen": true})");
  auto& program = session.launch({});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("home")) << session.log("pilvar");
  paste_and_edit(session, program);

  ASSERT_TRUE(choose(session, program, "File", "Quit Pilvar")) << session.log("pilvar");
  ASSERT_TRUE(eventually(session, kAsksToDiscard)) << session.log("pilvar");
  session.run(R"(
    const dialog = document.querySelector('[role="alertdialog"]');
    [...dialog.querySelectorAll("button")].find((b) => b.textContent.trim() === "Cancel").click();
  )");
  EXPECT_TRUE(eventually(session, R"(return document.querySelector('[role="alertdialog"]') === null;)"));
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(program.running());

  // A second close soon after still asks: the edits are never lost
  // without a question.
  ASSERT_TRUE(choose(session, program, "File", "Close Window")) << session.log("pilvar");
  EXPECT_TRUE(eventually(session, kAsksToDiscard)) << session.log("pilvar");
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(program.running());
  session.run(kDiscard);
  EXPECT_EQ(program.wait(testing::kPatience), 0) << session.log("pilvar");
}

TEST(CloseGuard, CtrlQInTheEditorAsksFirstToo) {
  DesktopSession session;
  ASSERT_TRUE(session.expose_accessibility()) << session.log("accessibility");
  session.scratch().file("home/.config/com.pilvar.app/settings.json",
                         R"({"ui_language": "En", "language_chosen": true})");
  auto& program = session.launch({});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("home")) << session.log("pilvar");
  paste_and_edit(session, program);

  // The keys as the person presses them, with the editor focused.
  session.run(R"(document.querySelector("textarea.paste-editor").focus();)");
  ASSERT_TRUE(testing::press_keys(session.display(), {"Control_L", "q"}));
  EXPECT_TRUE(eventually(session, kAsksToDiscard)) << session.log("pilvar");
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(program.running()) << "Ctrl+Q ended the program without asking";
  session.run(kDiscard);
  EXPECT_EQ(program.wait(testing::kPatience), 0) << session.log("pilvar");
}

}  // namespace close_guard_test
}  // namespace pilvar::desktop
