// The page embedded in the executable, in the real window: it loads from
// the asset table under its completed content-security policy and draws its
// root.

#include <gtest/gtest.h>

#include "desktop_session.hpp"

namespace pilvar::desktop {
namespace page_test {

using testing::DesktopSession;
using testing::eventually;
using testing::Json;
using namespace std::chrono_literals;

TEST(Page, TheEmbeddedPageLoadsAndDrawsItsRoot) {
  DesktopSession session;
  session.launch({});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("home")) << session.log("pilvar");
  ASSERT_TRUE(eventually(session, "return document.querySelector('main h1[aria-label=\"Pilvar\"]') !== null;"))
      << session.log("pilvar");
  // The first window of a launch without files shows the splash over Home,
  // once the native side has said so, and then Home alone.
  EXPECT_TRUE(eventually(session, "return document.querySelector('.splash-cover:not([data-phase])') === null;"));
  EXPECT_TRUE(eventually(session, testing::kHomeShown));
  session.screenshot("page_home");
  EXPECT_EQ(session.run("return location.href;"), "pilvar-page://localhost/index.html");
  EXPECT_EQ(session.run("return document.documentElement.lang;"), "en");
  // The script ran under the completed policy (it drew the root), the brand
  // style kept its nonce, and the style sheet applied.
  EXPECT_EQ(session.run("return /^[0-9]+$/.test(document.querySelector('style[nonce]').nonce);"), true);
  EXPECT_EQ(session.run("return getComputedStyle(document.body).backgroundColor;"), "rgb(255, 253, 247)");
  // An inline script would run as it is added; the policy refuses it with
  // a violation event.
  const auto inline_script = session.run_async(R"(
    const done = arguments[arguments.length - 1];
    window.__inlineRan = () => done("ran");
    document.addEventListener("securitypolicyviolation", (e) =>
        done(e.effectiveDirective.startsWith("script-src") ? "refused" : "refused by " + e.effectiveDirective), {once: true});
    const script = document.createElement("script");
    script.textContent = "window.__inlineRan();";
    document.body.append(script);
  )");
  EXPECT_EQ(inline_script, "refused");
}

}  // namespace page_test
}  // namespace pilvar::desktop
