#pragma once
// Reading the text members of definition trees, which both formats load
// into JSON values.
#include <nlohmann/json.hpp>
#include <string>

namespace selvo::library::highlight {

// The member's text, or empty when it is missing or not a string.
inline std::string text_of(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace selvo::library::highlight
