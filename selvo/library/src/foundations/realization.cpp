// The arenas that the pairs of realization borrow from.

#include "selvo/library/foundations/realization.hpp"

#include <deque>
#include <new>
#include <type_traits>
#include <utility>

namespace selvo::library {

struct Arenas::Storage {
  // Declared first so that it goes last: nothing stored below allocates
  // from it, but scratch lists of the caller may.
  std::pmr::monotonic_buffer_resource bump;
  std::deque<Content> contents;
  std::deque<Styles> styles;
};

Arenas::Arenas() : storage_(std::make_unique<Storage>()) {}
Arenas::~Arenas() = default;

const Content& Arenas::store(Content content) {
  return storage_->contents.emplace_back(std::move(content));
}

const Styles& Arenas::store(Styles styles) {
  return storage_->styles.emplace_back(std::move(styles));
}

const StyleChain& Arenas::store(const StyleChain& chain) {
  static_assert(std::is_trivially_destructible_v<StyleChain>,
                "chains in the bump arena are never destroyed");
  void* memory = storage_->bump.allocate(sizeof(StyleChain), alignof(StyleChain));
  return *new (memory) StyleChain(chain);
}

std::pmr::memory_resource* Arenas::bump() { return &storage_->bump; }

}  // namespace selvo::library
