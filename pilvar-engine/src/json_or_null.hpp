#pragma once
// Optional members as the page receives them: the value, or null.

#include <optional>

#include <nlohmann/json.hpp>

namespace pilvar::engine::json {

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace pilvar::engine::json
