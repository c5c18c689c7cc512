#pragma once
// The stable hash of a style chain as a key of memoised work: each link's
// entries by their cached hashes, innermost link first. Chains that hold
// equal entries in equal links hash alike, whoever owns the lists.

#include "selvo/library/foundations/styles.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

utils::Hash128 chain_hash(const StyleChain& styles);

}  // namespace selvo::library
