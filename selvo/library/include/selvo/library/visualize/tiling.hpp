#pragma once
// Tilings: a paint made of one laid-out cell repeated in a grid. The cell's
// content is laid out by the layout engine, which this library sits below:
// it reaches the tiling through the TileFrame seam.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "selvo/library/diag.hpp"
#include "selvo/library/layout/axes.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/library/layout/size.hpp"
#include "selvo/library/visualize/gradient.hpp"

namespace selvo::library {

// The laid-out body of a tile, as the layout engine provides it.
class TileFrame {
 public:
  TileFrame() = default;
  TileFrame(const TileFrame&) = delete;
  TileFrame& operator=(const TileFrame&) = delete;
  virtual ~TileFrame() = default;

  virtual Size size() const = 0;
  // The same content in a frame of another size (not moved, not clipped).
  virtual std::shared_ptr<const TileFrame> with_size(Size size) const = 0;
  // The stable 128-bit hash of the content; never zero.
  virtual utils::Hash128 hash() const = 0;
};

using SharedTileFrame = std::shared_ptr<const TileFrame>;

// Lays the body out once in a region of the given size (infinite on both
// axes for an automatic size), with the base styles alone.
using TileLayout = std::function<DiagResult<SharedTileFrame>(Size region)>;

class Tiling final {
 public:
  struct Inner;

  static DiagResult<Tiling> construct(Span call, std::optional<Spanned<Axes<Length>>> size,
                                      Spanned<Axes<Length>> spacing,
                                      Spanned<Axes<Rel>> offset,
                                      std::optional<RelativeTo> relative,
                                      const TileLayout& layout);

  const TileFrame& frame() const;
  // The frame's hash, computed once and kept.
  utils::Hash128 frame_hash() const;
  Size size() const;
  Size spacing() const;
  Size offset() const;
  std::optional<RelativeTo> relative() const;

  Tiling with_relative(RelativeTo relative) const;

  // tiling((20pt, 20pt), spacing: (5pt, 0pt), ..)
  std::string repr() const;

  bool shares_record(const Tiling& other) const { return inner_ == other.inner_; }
  friend bool operator==(const Tiling& a, const Tiling& b);
  friend void hash_into(utils::StableHasher& hasher, const Tiling& tiling);

 private:
  explicit Tiling(std::shared_ptr<const Inner> inner) : inner_(std::move(inner)) {}
  std::shared_ptr<const Inner> inner_;
};

inline std::string repr(const Tiling& tiling) { return tiling.repr(); }
// The record's structure, for logs.
std::string debug(const Tiling& tiling);

}  // namespace selvo::library
