#pragma once
// The text encodings a person can choose from, and their display names.

#include <string>
#include <string_view>
#include <vector>

#include "pilvar/core/lang.hpp"

namespace pilvar::core::encodings {

// A listed encoding: its label (the name the decoder accepts) and its slug,
// which names its catalogue keys "encoding.name.<slug>" and
// "encoding.short.<slug>".
struct EncodingView {
  std::string label;
  std::string slug;

  bool operator==(const EncodingView&) const = default;
};

// The 21 listed encodings in order, UTF-8 first.
std::vector<EncodingView> views();

// The label in small ASCII letters and digits, every other character "_".
std::string slug(std::string_view label);

// The short display name in the language, or the label itself when the
// catalogue has none for it.
std::string short_name(std::string_view label, Lang lang);

// Whether the label is one of the 21 listed labels (exact, case-sensitive).
bool is_listed(std::string_view label);

}  // namespace pilvar::core::encodings
