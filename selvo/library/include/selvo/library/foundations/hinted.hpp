#pragma once
// A message with optional hints, as operations of the scalar kinds report
// their failures. The caller attaches it to a span.

#include <string>
#include <utility>
#include <vector>

namespace selvo::library {

struct HintedString {
  std::string message;
  std::vector<std::string> hints;

  friend bool operator==(const HintedString&, const HintedString&) = default;
};

// A message without hints.
inline HintedString unhinted(std::string message) { return HintedString{std::move(message), {}}; }

}  // namespace selvo::library
