// How the controls look in the program's own web view, whose native radios
// and tick boxes follow the desktop theme: the page's own choices, labels
// that fit their pills, a focus ring a keyboard user sees, and the page
// turning to the language chosen on the first run.

#include <gtest/gtest.h>

#include <string>

#include "desktop_session.hpp"
#include "job_window.hpp"

namespace pilvar::desktop {
namespace looks_test {

using testing::DesktopSession;
using testing::click_button;
using testing::eventually;
using testing::Json;

// Starts the program with the language chosen and attaches to Home.
bool start_home(DesktopSession& session, const std::string& language) {
  session.scratch().file("home/.config/com.pilvar.app/settings.json",
                         R"({"ui_language": ")" + language + R"(", "language_chosen": true})");
  session.launch({});
  session.attach();
  return session.switch_to_label("home");
}

// The launch splash has faded and the page holds what a picture should show.
constexpr const char* kSplashGone = R"(return document.querySelector(".splash-cover") === null;)";

// Every radio's drawing, the segmented choices that break or leave their
// row, and the page's own colour.
constexpr const char* kLooks = R"(
  const rgb = (color) => color.match(/[\d.]+/g).slice(0, 3).map(Number);
  const page = rgb(getComputedStyle(document.body).backgroundColor);
  const radios = [...document.querySelectorAll('input[type="radio"]')].map((input) => {
    const style = getComputedStyle(input);
    const dot = getComputedStyle(input, "::before");
    const fill = rgb(style.backgroundColor);
    return {
      checked: input.checked,
      drawn: style.webkitAppearance === "none" || style.appearance === "none",
      asLightAsThePage: fill.every((v, i) => Math.abs(v - page[i]) < 8),
      dot: dot.content !== "none" && dot.content !== "",
    };
  });
  const cramped = [];
  for (const group of document.querySelectorAll(".segmented")) {
    const options = [...group.querySelectorAll(".segmented-option")];
    const top = options[0] ? options[0].getBoundingClientRect().top : 0;
    for (const option of options) {
      const range = document.createRange();
      range.selectNodeContents(option);
      if (range.getClientRects().length > 1 || Math.abs(option.getBoundingClientRect().top - top) > 1)
        cramped.push(option.textContent);
    }
  }
  return {radios, cramped};
)";

TEST(Looks, TheSettingsChoicesAreDrawnByThePageAndFitTheirLabels) {
  for (const char* language : {"En", "Es"}) {
    DesktopSession session;
    ASSERT_TRUE(start_home(session, language)) << session.log("pilvar");
    const std::string settings = std::string(language) == "Es" ? "Configuración" : "Settings";
    ASSERT_TRUE(eventually(session, click_button(settings))) << session.log("pilvar");
    ASSERT_TRUE(eventually(session, R"(return document.querySelectorAll('input[type="radio"]').length >= 3;)"))
        << session.log("pilvar");
    session.run(R"(document.querySelector('input[type="radio"]').scrollIntoView({block: "center"});)");

    const Json looks = session.run(kLooks);
    ASSERT_TRUE(looks.is_object()) << looks.dump();
    for (const Json& radio : looks["radios"]) {
      EXPECT_EQ(radio["drawn"], true) << language << " " << radio.dump();
      EXPECT_EQ(radio["dot"], radio["checked"]) << language << " " << radio.dump();
      EXPECT_EQ(radio["asLightAsThePage"], true) << language << " " << radio.dump();
    }
    EXPECT_EQ(looks["cramped"], Json::array()) << language;
    EXPECT_TRUE(eventually(session, kSplashGone));
    session.screenshot(std::string("looks_settings_") + language);
  }
}

TEST(Looks, TheLicenceNoticesShowAsFormattedText) {
  DesktopSession session;
  ASSERT_TRUE(start_home(session, "En")) << session.log("pilvar");
  ASSERT_TRUE(eventually(session, click_button("Settings"))) << session.log("pilvar");
  ASSERT_TRUE(eventually(session, click_button("About Pilvar…"))) << session.log("pilvar");
  ASSERT_TRUE(eventually(session, click_button("Third-party licences"))) << session.log("pilvar");
  // The program's own notices: headings (a component is a fourth level under the screen's title),
  // lists and licence texts, never their source.
  EXPECT_TRUE(eventually(session, R"(
    const notices = document.querySelector("article.licences");
    return notices !== null && notices.querySelectorAll("h4").length > 10 && notices.querySelectorAll("li").length > 10 &&
        !notices.textContent.includes("### ");
  )")) << session.log("pilvar") << session.run(R"(
    const notices = document.querySelector("article.licences");
    if (notices === null) return document.body.innerText.slice(0, 300);
    const at = notices.textContent.indexOf("### ");
    return [notices.querySelectorAll("h4").length, notices.querySelectorAll("li").length,
            at < 0 ? "" : notices.textContent.slice(Math.max(0, at - 80), at + 80)];
  )").dump();
  EXPECT_TRUE(eventually(session, kSplashGone));
  session.screenshot("looks_licences");
}

TEST(Looks, AKeyboardUserSeesTheRingOnAFilledButton) {
  DesktopSession session;
  ASSERT_TRUE(start_home(session, "En")) << session.log("pilvar");
  ASSERT_TRUE(eventually(session, R"(
    return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Open…");
  )")) << session.log("pilvar");

  // Tab, as a person presses it, until the focus is on Open….
  const Json tab = {{"actions",
                     Json::array({{{"type", "key"},
                                   {"id", "keyboard"},
                                   {"actions", Json::array({{{"type", "keyDown"}, {"value", "\uE004"}},
                                                            {{"type", "keyUp"}, {"value", "\uE004"}}})}}})}};
  bool reached = false;
  for (int step = 0; step < 20 && !reached; ++step) {
    session.command("POST", "/actions", tab);
    reached = session.run(R"(return document.activeElement && document.activeElement.textContent.trim() === "Open…";)") ==
              true;
  }
  ASSERT_TRUE(reached);
  // The button's colours ease in over 150 ms; the ring is read once they have.
  EXPECT_TRUE(eventually(session, R"(
    const style = getComputedStyle(document.activeElement);
    return document.activeElement.matches(":focus-visible") && style.outlineStyle === "solid" &&
        parseFloat(style.outlineWidth) >= 2;
  )")) << session.run(R"(return getComputedStyle(document.activeElement).outline;)").dump();
  EXPECT_TRUE(eventually(session, kSplashGone));
  session.screenshot("looks_focus_open");
}

TEST(Looks, TheFirstRunPickerTurnsThePageToTheLanguageChosen) {
  DesktopSession session;
  session.launch({});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("home")) << session.log("pilvar");
  ASSERT_TRUE(eventually(session, click_button("Español"))) << session.log("pilvar");
  EXPECT_TRUE(eventually(session, R"(
    return document.documentElement.lang === "es" &&
        [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Abrir…");
  )")) << session.log("pilvar");
  EXPECT_TRUE(eventually(session, kSplashGone));
  session.screenshot("looks_first_run_spanish");
}

}  // namespace looks_test
}  // namespace pilvar::desktop
