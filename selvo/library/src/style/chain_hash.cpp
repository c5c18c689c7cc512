#include "selvo/library/style/chain_hash.hpp"

namespace selvo::library {

utils::Hash128 chain_hash(const StyleChain& styles) {
  utils::StableHasher hasher;
  for (const StyleChain* link = &styles; link != nullptr; link = link->tail()) {
    hasher.write_usize(link->head().size());
    for (const StyleEntry& entry : link->head()) hash_into(hasher, entry.hash());
  }
  return hasher.finish128();
}

}  // namespace selvo::library
