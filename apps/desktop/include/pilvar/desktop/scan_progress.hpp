#pragma once
// The folder scans running for each window, with the flags that cancel
// them: the page's Cancel stops every scan of its window, and each open,
// add or rescan registers its flag for exactly as long as it runs.

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pilvar::desktop::intake {

class Scans final {
 public:
  using Flag = std::shared_ptr<std::atomic<bool>>;

  // A new flag, not set, registered for the window.
  Flag start(std::string_view label);
  // Sets every flag registered for the window; they stay registered.
  void cancel(std::string_view label);
  // Unregisters the flag (by identity).
  void finish(std::string_view label, const Flag& flag);
  // How many scans of the window are registered.
  std::size_t running(std::string_view label) const;

 private:
  mutable std::mutex mutex_;
  // A label is here only while it has a flag.
  std::map<std::string, std::vector<Flag>, std::less<>> flags_;
};

}  // namespace pilvar::desktop::intake
