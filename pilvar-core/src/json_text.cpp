/*
 * Measures how deeply a JSON value nests by walking it with an explicit stack, so that only values
 * shallow enough are handed to the recursive dump.
 */
#include "json_text.hpp"

#include <utility>
#include <vector>

namespace pilvar::core::json_text {

bool nests_deeper_than(const nlohmann::ordered_json& value, std::size_t limit) {
  std::vector<std::pair<const nlohmann::ordered_json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    const auto [node, enclosing] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    // Tested before any child is pushed: with a limit of 1, the inner array of [[]] arrives with 1
    // enclosing level and ends the walk.
    if (enclosing == limit) return true;
    for (const auto& child : *node) pending.emplace_back(&child, enclosing + 1);
  }
  return false;
}

std::string describe(const nlohmann::ordered_json& value) {
  if (!nests_deeper_than(value, kMaxWrittenDepth)) return value.dump();
  return std::string(value.is_array() ? "an array" : "an object") + " nested deeper than " +
         std::to_string(kMaxWrittenDepth) + " levels";
}

}  // namespace pilvar::core::json_text
