#pragma once
// A place on a page of the laid-out document.

#include <cstdint>

#include "selvo/library/layout/point.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

// Where on its page something lies.
struct PagedPosition {
  std::uint64_t page = 1;  // 1-based
  Point point;

  friend bool operator==(const PagedPosition&, const PagedPosition&) = default;
  friend void hash_into(utils::StableHasher& hasher, const PagedPosition& position) {
    utils::hash_fields(hasher, position.page, position.point);
  }
};

}  // namespace selvo::library
