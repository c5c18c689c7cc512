/*
 * Decides whether a window may call a shell operation. The one table that app() shares is filled
 * in its constructor; admits finds an operation by exact name, checks that the page is the
 * program's own where the grant asks for it, then tests the labels with glob_match. An operation
 * without an entry is refused.
 */
#include "pilvar/desktop/access.hpp"

#include <algorithm>

namespace pilvar::desktop::access {

bool glob_match(std::string_view pattern, std::string_view text) {
  // Greedy match with one backtrack point: the last "*" seen.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // The star swallows one more character and matching restarts after it: "a*b" on "abcb" first
      // spends its b at index 1, fails on c, then retries from 2 and from 3, where it matches.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

AccessTable::AccessTable() {
  // "home" is the first window, "job-" and a number every job window.
  const AccessGrant windows{true, {"home", "job-*"}, {}};
  for (const auto operation : {kListen, kUnlisten, kCloseWindow})
    granted_.push_back({std::string(operation), windows});
}

const AccessTable& AccessTable::app() {
  static const AccessTable kTable;
  return kTable;
}

bool AccessTable::admits(std::string_view operation, std::string_view window_label, std::string_view webview_label,
                         bool own_page) const {
  const auto entry = std::find_if(granted_.begin(), granted_.end(),
                                  [&](const GrantedOperation& g) { return g.operation == operation; });
  if (entry == granted_.end()) return false;
  const AccessGrant& grant = entry->grant;
  if (grant.local_only && !own_page) return false;
  const auto matches = [](const std::vector<std::string>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return glob_match(p, label); });
  };
  // One matching label is enough; an empty pattern list matches nothing.
  return matches(grant.window_patterns, window_label) || matches(grant.webview_patterns, webview_label);
}

}  // namespace pilvar::desktop::access
