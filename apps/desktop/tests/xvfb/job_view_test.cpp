// The job view in the real program, with the real engine behind it.

#include <gtest/gtest.h>

#include "desktop_session.hpp"
#include "job_window.hpp"

namespace pilvar::desktop {
namespace job_view_test {

using testing::DesktopSession;

TEST(JobView, ALaunchedLongMarkdownFileShowsItsFirstPage) {
  DesktopSession session;
  session.scratch().file("long.md", testing::long_markdown(30));
  session.launch({(session.scratch() / "long.md").string()});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("job-1")) << session.log("pilvar");
  if (!testing::wait_until(session, testing::kFirstPageShown)) {
    session.screenshot("job_view_long_markdown");
    FAIL() << "no first page; the page holds "
           << session.run("return document.body.innerHTML.slice(0, 3000);").dump() << " intake "
           << session.run_async("const done = arguments[arguments.length - 1];"
                                "window.webkit.messageHandlers.pilvar.postMessage(JSON.stringify({op: 'invoke', command: 'intake_current', args: {}}))"
                                ".then((t) => done(String(t).slice(0, 1500)), (e) => done(String(e)));").dump();
  }

  // Every page has its box; the image comes from the preview scheme at a snapped width.
  const auto boxes = session.run("return document.querySelectorAll('[data-page]').length;");
  EXPECT_GE(boxes.get<int>(), 25);
  const auto source = session.run("return document.querySelector(\"img[alt='Page 1']\").getAttribute('src');");
  EXPECT_TRUE(source.get<std::string>().starts_with("pilvar://localhost/")) << source;
  EXPECT_TRUE(source.get<std::string>().ends_with(".png?w=800")) << source;
  // Only the pages near the view have asked for their images.
  const auto images = session.run("return document.querySelectorAll('img[alt]').length;");
  EXPECT_LE(images.get<int>(), 4);
  session.screenshot("job_view_long_markdown");
}

}  // namespace job_view_test
}  // namespace pilvar::desktop
