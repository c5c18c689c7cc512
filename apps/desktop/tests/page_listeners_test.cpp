/*
 * Covers the store that holds events for a page until it listens for them. offer() returns true
 * when a listener for the name exists, and otherwise holds the event and returns false; listen()
 * returns an id and the events held for that name, which then leave the store. The store is
 * limited in size, and it is emptied when a page is replaced or its window goes.
 */
#include "pilvar/desktop/page_listeners.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pilvar::desktop {
namespace page_listeners_test {
using shell::PageListeners;

std::vector<std::string> payloads(const std::vector<PageListeners::Event>& events) {
  std::vector<std::string> seen;
  for (const auto& event : events) seen.push_back(event.payload_json);
  return seen;
}

TEST(PageListeners, AnEventSentBeforeItsListenerReachesItWhenThePageListens) {
  PageListeners page;
  EXPECT_FALSE(page.offer("app://open-settings", "null"));
  EXPECT_FALSE(page.offer("job://rendered", "1"));
  EXPECT_FALSE(page.offer("app://open-about", "null"));
  EXPECT_FALSE(page.offer("job://rendered", "2"));
  EXPECT_EQ(page.held(), 4u);

  // Takes just the events of this name, in the order they were offered; the other two of the four
  // stay held, still waiting for their own listeners.
  const auto rendered = page.listen("job://rendered");
  EXPECT_EQ(payloads(rendered.held), (std::vector<std::string>{"1", "2"}));
  for (const auto& event : rendered.held) EXPECT_EQ(event.name, "job://rendered");
  // Handed over once: a second listener of the name gets none of them again.
  EXPECT_TRUE(page.listen("job://rendered").held.empty());
  EXPECT_EQ(page.held(), 2u);

  // Wanted now, so delivered at once and not held.
  EXPECT_TRUE(page.offer("job://rendered", "3"));
  EXPECT_EQ(page.held(), 2u);

  const auto settings = page.listen("app://open-settings");
  ASSERT_EQ(settings.held.size(), 1u);
  EXPECT_EQ(settings.held[0].name, "app://open-settings");
  // Ids are distinct across event names, since unlisten() is given an id and no name.
  EXPECT_NE(settings.id, rendered.id);
}

TEST(PageListeners, AnEventNobodyListensToAnyMoreIsHeldAgain) {
  PageListeners page;
  const auto first = page.listen("app://open-about");
  const auto second = page.listen("app://open-about");
  page.unlisten(first.id);
  // One of the two listeners is left, so the event still counts as wanted.
  EXPECT_TRUE(page.offer("app://open-about", "null"));
  page.unlisten(second.id);
  // Repeating an unlisten has no effect.
  page.unlisten(second.id);
  EXPECT_FALSE(page.offer("app://open-about", "null"));
  EXPECT_EQ(page.listen("app://open-about").held.size(), 1u);
}

TEST(PageListeners, OnlyTheNewestEventsAreHeld) {
  PageListeners page;
  // Five more than fit, so the five oldest, 0 to 4, have to go, whatever their names are.
  const std::size_t sent = PageListeners::kHeldLimit + 5;
  for (std::size_t i = 0; i < sent; ++i)
    page.offer(i % 2 == 0 ? "job://save-progress" : "job://rendered", std::to_string(i));
  EXPECT_EQ(page.held(), PageListeners::kHeldLimit);
  std::vector<std::string> newest;
  for (std::size_t i = sent - PageListeners::kHeldLimit; i < sent; ++i)
    if (i % 2 == 1) newest.push_back(std::to_string(i));
  EXPECT_EQ(payloads(page.listen("job://rendered").held), newest);
}

TEST(PageListeners, WhatTheFirstPageWasSentWaitsForItsCommit) {
  PageListeners page;
  page.offer("job://rendered", "1");
  // The first commit belongs to the page that the held events were meant for, so it clears
  // nothing. A later commit means a new page and does clear.
  page.page_committed();
  EXPECT_EQ(payloads(page.listen("job://rendered").held), std::vector<std::string>{"1"});
}

TEST(PageListeners, APageLoadedAnewOrAGoneWindowStartsWithNothing) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, because the lambdas below capture nothing.
    void (*end)(PageListeners&);
  };
  const Case cases[] = {
      {"reload", [](PageListeners& page) { page.page_committed(); }},
      {"detach", [](PageListeners& page) { page.clear(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PageListeners page;
    // Uses up the first commit, which keeps what is held. Without it the commit in the "reload"
    // case would be the first and the event would survive.
    page.page_committed();
    const auto old = page.listen("job://rendered");
    page.offer("app://open-about", "null");
    c.end(page);
    // The open-about event offered above was held, and has gone with the page it was for.
    EXPECT_EQ(page.held(), 0u);
    // The earlier page's listener is gone: the event is held for the next.
    EXPECT_FALSE(page.offer("job://rendered", "2"));
    const auto fresh = page.listen("job://rendered");
    EXPECT_EQ(payloads(fresh.held), std::vector<std::string>{"2"});
    EXPECT_TRUE(page.listen("app://open-about").held.empty());
    // A late unlisten of the earlier page's id stops nothing of the new one.
    EXPECT_NE(fresh.id, old.id);
    // Ids must not start over for a new page: if fresh.id were equal to old.id, this call would
    // remove the new listener and the offer below would be held.
    page.unlisten(old.id);
    EXPECT_TRUE(page.offer("job://rendered", "3"));
  }
}

}  // namespace page_listeners_test
}  // namespace pilvar::desktop
