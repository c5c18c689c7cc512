#pragma once
// Native layouters that show rules put into containers: a block whose body
// is laid out by a function of one region or of regions, and an inline
// container whose items a function produces. Each holds the content it
// lays out (`captured`) and the function; the layout engine calls it.

#include <cstdint>
#include <variant>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/hinted.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/layout/frame.hpp"
#include "selvo/library/layout/regions.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

struct Engine;
class Locator;
class StyleChain;

// An item of an inline container: a space of an amount (weak ones collapse)
// or a frame.
struct InlineSpace {
  Abs amount;
  bool weak = false;
  friend bool operator==(const InlineSpace&, const InlineSpace&) = default;
};
using InlineItem = std::variant<InlineSpace, Frame>;

using InlineFn = DiagResult<std::vector<InlineItem>> (*)(const Content& captured, Engine& engine,
                                                        Locator& locator, const StyleChain& styles,
                                                        Size region);
using BlockSingleFn = DiagResult<Frame> (*)(const Content& captured, Engine& engine,
                                           Locator& locator, const StyleChain& styles,
                                           const LayoutRegion& region);
using BlockMultiFn = DiagResult<Fragment> (*)(const Content& captured, Engine& engine,
                                             Locator& locator, const StyleChain& styles,
                                             Regions regions);

// Equal when the captured contents are equal and the function is the same;
// hashed as the content's hash and the function's identity.
template <class F>
struct Callback {
  Content captured;
  F f;

  friend bool operator==(const Callback& a, const Callback& b) {
    return a.f == b.f && a.captured == b.captured;
  }
  friend void hash_into(utils::StableHasher& hasher, const Callback& callback) {
    hash_into(hasher, callback.captured);
    hasher.write_usize(utils::static_offset(reinterpret_cast<std::uintptr_t>(callback.f)));
  }
};

using InlineCallback = Callback<InlineFn>;
using BlockSingleCallback = Callback<BlockSingleFn>;
using BlockMultiCallback = Callback<BlockMultiFn>;

// A block's body: content laid out as a flow, or a layouter.
struct BlockBody {
  std::variant<Content, BlockSingleCallback, BlockMultiCallback> v;

  friend bool operator==(const BlockBody&, const BlockBody&) = default;
  friend void hash_into(utils::StableHasher& hasher, const BlockBody& body) {
    hash_into(hasher, body.v);
  }
};

// Content as itself; a layouter as auto.
Value into_value(const BlockBody& body);

// None, a symbol, a string or content, as content.
template <>
struct FromValue<BlockBody> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<BlockBody, HintedString> cast(const Value& value);
};

}  // namespace selvo::library
