#pragma once
// The locale that figures and images record at synthesis, as a stored
// field: its hash and debug form.

#include <string>

#include "selvo/library/text/lang.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

// The language, then whether a region is given and which.
inline void hash_into(utils::StableHasher& hasher, const Locale& locale) {
  hash_into(hasher, locale.lang);
  utils::hash_into(hasher, locale.region);
}

// The language tag: "en", "de-CH".
inline std::string debug(const Locale& locale) { return locale.to_code(); }

}  // namespace selvo::library
