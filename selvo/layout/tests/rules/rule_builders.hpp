#pragma once
// Builders and views the paged rules' test files share.

#include <gtest/gtest.h>

#include <utility>

#include "support/paged_fixture.hpp"

namespace selvo::layout::testing {

inline Content aligned(Alignment alignment, Content body) {
  return Content::pack(el::AlignElem{alignment, std::move(body)});
}

// The block a container rule wraps its element in.
inline const el::BlockElem& block_of(const Content& content) {
  const auto* block = content.to_packed<el::BlockElem>();
  if (block == nullptr) ADD_FAILURE() << "not a block: " << content.debug();
  return **block;
}

}  // namespace selvo::layout::testing
