#pragma once
// A fixed set of reference bibliography entries that the style tests render
// in several citation styles: the common item types and the cases that
// decide a style's rules (missing fields, long author lists, works that only
// a year suffix or a given name tells apart, particles, suffixes, non-ASCII
// text).

#include <span>
#include <string_view>

#include "selvo/library/csl/entry.hpp"

namespace selvo::library::corpus {

// The entries in their fixed order; built once.
std::span<const csl::Entry> entries();
// The entry with this key; an unknown key is a fault of the test.
const csl::Entry& entry(std::string_view key);

}  // namespace selvo::library::corpus
