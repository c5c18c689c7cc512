/*
 * Checks that a Responder sends one answer only, and that its fallback goes out when it is
 * destroyed unanswered.
 */
#include <gtest/gtest.h>

#include "pilvar/desktop/shell.hpp"

namespace responder_test {

using pilvar::desktop::shell::Responder;

TEST(Responder, AnswersOnceAndFallsBackWhenDropped) {
  std::vector<int> sent;
  {
    Responder<int> responder([&](int answer) { sent.push_back(answer); }, -1);
    EXPECT_TRUE(responder.respond(200));
    EXPECT_FALSE(responder.respond(404));
    EXPECT_TRUE(responder.answered());
  }
  {
    Responder<int> dropped([&](int answer) { sent.push_back(answer); }, -1);
    // The move must carry the duty to answer along: both objects end here, yet a single -1 is
    // expected.
    Responder<int> moved(std::move(dropped));
  }
  EXPECT_EQ(sent, (std::vector<int>{200, -1}));
}

}  // namespace responder_test
