/*
 * Holds events that the page has no listener for yet: offer queues them up to a limit, dropping
 * the oldest first, and listen hands back those of its name in their order of arrival.
 */
#include "pilvar/desktop/page_listeners.hpp"

#include <utility>

namespace pilvar::desktop::shell {

bool PageListeners::offer(std::string_view name, std::string_view payload_json) {
  for (const auto& [id, wanted] : listeners_)
    if (wanted == name) return true;
  if (held_.size() == kHeldLimit) held_.pop_front();
  held_.push_back({std::string(name), std::string(payload_json)});
  return false;
}

PageListeners::Listened PageListeners::listen(std::string name) {
  Listened listened;
  listened.id = next_id_++;
  for (auto it = held_.begin(); it != held_.end();) {
    if (it->name == name) {
      listened.held.push_back(std::move(*it));
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
  listeners_.emplace(listened.id, std::move(name));
  return listened;
}

void PageListeners::unlisten(std::uint64_t id) { listeners_.erase(id); }

void PageListeners::page_committed() {
  listeners_.clear();
  // The first page to load still gets what was queued before it; at each later commit the queue is
  // emptied.
  if (loaded_) held_.clear();
  loaded_ = true;
}

void PageListeners::clear() {
  listeners_.clear();
  held_.clear();
}

}  // namespace pilvar::desktop::shell
