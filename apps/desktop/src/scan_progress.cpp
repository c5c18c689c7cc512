/*
 * Keeps the cancel flags of the scans under way, grouped by label. start adds a flag, cancel
 * raises all flags of a label, and finish, given the same flag, removes it.
 */
#include "pilvar/desktop/scan_progress.hpp"

#include <algorithm>

namespace pilvar::desktop::intake {

Scans::Flag Scans::start(std::string_view label) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  const std::lock_guard lock(mutex_);
  auto found = flags_.find(label);
  if (found == flags_.end()) found = flags_.emplace(std::string(label), std::vector<Flag>{}).first;
  found->second.push_back(flag);
  return flag;
}

void Scans::cancel(std::string_view label) {
  const std::lock_guard lock(mutex_);
  const auto found = flags_.find(label);
  if (found == flags_.end()) return;
  for (const Flag& flag : found->second) flag->store(true, std::memory_order_release);
}

void Scans::finish(std::string_view label, const Flag& flag) {
  const std::lock_guard lock(mutex_);
  const auto found = flags_.find(label);
  if (found == flags_.end()) return;
  // Compares pointers, not values, so only this scan's flag goes while others under the label
  // stay. A label without flags is removed, and running then gives 0.
  std::erase(found->second, flag);
  if (found->second.empty()) flags_.erase(found);
}

std::size_t Scans::running(std::string_view label) const {
  const std::lock_guard lock(mutex_);
  const auto found = flags_.find(label);
  return found == flags_.end() ? 0 : found->second.size();
}

}  // namespace pilvar::desktop::intake
