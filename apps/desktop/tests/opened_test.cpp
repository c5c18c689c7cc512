/*
 * Covers the holder for paths of files the program is asked to open before it can take them, and
 * the check for the kind of launch. Paths are collected in order until take() hands them over;
 * from then on the holder forwards each delivery to the intake and keeps nothing. The log lines
 * are part of what is compared.
 */
#include "pilvar/desktop/opened.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "pilvar/desktop/intake.hpp"
#include "support/scratch.hpp"

namespace pilvar::desktop {
namespace opened_test {

TEST(HeldPaths, AreHeldInArrivalOrderUntilTakenThenForwarded) {
  testing::AppFixture fixture;
  opened::Held held;
  // An empty delivery is accepted and doesn't switch the holder to forwarding.
  held.deliver(fixture.app(), {});
  EXPECT_FALSE(held.forwarding());
  held.deliver(fixture.app(), {"/a/one.md"});
  held.deliver(fixture.app(), {"/a/two.md", "/a/three.md"});
  // Nothing has reached the intake while the paths are held.
  EXPECT_FALSE(intake::is_pending(fixture.app()));

  EXPECT_EQ(held.take(), (Paths{"/a/one.md", "/a/two.md", "/a/three.md"}));
  EXPECT_TRUE(held.forwarding());
  // The paths are handed over once; a second take finds none.
  EXPECT_TRUE(held.take().empty());

  // Forwarding: straight to the intake, which drops paths that come before
  // its queue.
  const engine::test::LogCapture log;
  held.deliver(fixture.app(), {"/a/four.md"});
  // The intake's queue was not started here, so its error line is the proof that the path got
  // through to it.
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "error [pilvar_desktop_lib::intake] intake: paths arrived before the queue started"});
}

TEST(HeldPaths, NothingHeldGivesAnEmptyList) {
  opened::Held held;
  EXPECT_TRUE(held.take().empty());
  // It is the call to take() that starts forwarding, whether or not there was anything to hand
  // over.
  EXPECT_TRUE(held.forwarding());
}

TEST(LaunchKind, IsUnknownOnLinuxSoNoLaunchCountsAsOneForDocuments) {
  const engine::test::LogCapture log;
  EXPECT_FALSE(opened::is_document_launch());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"info [pilvar_desktop_lib::opened] launch: Unknown"});
}

}  // namespace opened_test
}  // namespace pilvar::desktop
