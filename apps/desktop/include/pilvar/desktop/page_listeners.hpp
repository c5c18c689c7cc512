#pragma once
// What a window's page listens to, for the window shell's implementations.
// The page subscribes to its events only after its first paint, one after
// another, so an event sent as the window first shows (a menu choice, a
// job's first render) would find no listener. Such an event is held, and
// handed over when the page listens to its name; the few dozen newest are
// kept, so a page that never listens costs a bounded amount.
//
// Not locked: each window uses its own on the main thread.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pilvar::desktop::shell {

class PageListeners final {
 public:
  struct Event {
    std::string name;
    std::string payload_json;
  };

  // How many unheard events one window holds; past it the oldest go.
  static constexpr std::size_t kHeldLimit = 32;

  // True when some listener wants the event, which is then to be delivered
  // now; otherwise it is held.
  bool offer(std::string_view name, std::string_view payload_json);

  struct Listened {
    std::uint64_t id = 0;
    // The held events of the listened name in the order they were sent;
    // they are held no longer.
    std::vector<Event> held;
  };
  Listened listen(std::string name);
  void unlisten(std::uint64_t id);

  // A page has committed in the window. The listeners were the previous
  // page's, and so are the held events, except on the first load, which
  // is the page they were sent to.
  void page_committed();
  // The window is gone: nothing is listened to or held.
  void clear();

  std::size_t held() const { return held_.size(); }

 private:
  std::map<std::uint64_t, std::string> listeners_;
  std::deque<Event> held_;
  // Never reused, so that a late unlisten of an earlier page can't stop a
  // listener of the current one.
  std::uint64_t next_id_ = 1;
  bool loaded_ = false;
};

}  // namespace pilvar::desktop::shell
