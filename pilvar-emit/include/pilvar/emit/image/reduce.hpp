#pragma once
// Smaller copies of large images for image documents: a picture with more
// than 200 pixels per inch at its placed size is scaled down to exactly 200
// and re-encoded, as JPEG when opaque, else as PNG. The engine keeps the
// copies in a cache shared by all render workers. Beside them, the check
// that a picture decodes to its end.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>

#include "pilvar/emit/image/format.hpp"
#include "pilvar/emit/image/prepare.hpp"
#include "pilvar/emit/virtual_files.hpp"

namespace pilvar::emit::image::reduce {

// One reduced image; the bytes are shared by every document that uses them.
struct Reduced {
  SharedBytes bytes;
  ImageFileFormat format = ImageFileFormat::Png;  // Png or Jpeg
};

// A prepared page's identity and the target size in pixels. The identity,
// not the content, names the image: preparing a file again gives new ones.
struct ReduceKey {
  std::uint64_t id = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const ReduceKey&, const ReduceKey&) = default;
};

// Runs the reduction for exactly one key; none keeps the prepared bytes.
using MakeReduced = std::function<std::optional<Reduced>()>;

// Reduced images by key, shared by all render workers, so every
// implementation must be safe to call from several threads at once.
//  - The result is always what `make` returns, or returned, for an equal
//    key; an outcome without a result may be kept too, so that a failed or
//    useless reduction is not tried again.
//  - `make` may run without the cache's lock held, and two threads may make
//    the same key at once; `make` never calls back into the cache.
//  - A cache that keeps nothing is correct, only slower.
class ReduceCache {
 public:
  virtual ~ReduceCache() = default;
  virtual std::optional<Reduced> get_or_make(const ReduceKey& key, const MakeReduced& make) = 0;

 protected:
  ReduceCache() = default;
  ReduceCache(const ReduceCache&) = default;
  ReduceCache& operator=(const ReduceCache&) = default;
};

// Keeps nothing: every call makes.
class NoCache final : public ReduceCache {
 public:
  std::optional<Reduced> get_or_make(const ReduceKey& key, const MakeReduced& make) override;
};

// The size a page placed at `placed_width` × `placed_height` points is
// reduced to: none when its density is 200 pixels per inch or less, when
// either placed side is not above 0, or for an SVG.
std::optional<std::pair<std::uint32_t, std::uint32_t>> target_px(const PreparedPage& page,
                                                                 double placed_width,
                                                                 double placed_height);

// The reduction job: decodes the page, turns it upright by its EXIF
// orientation, resizes it to exactly width × height (Lanczos, window 3) and
// encodes it. None when the page cannot be decoded or encoded, or when the
// copy would not be smaller than the prepared bytes.
std::optional<Reduced> make_reduced(const PreparedPage& page, std::uint32_t width,
                                    std::uint32_t height);

// The typesetter decodes at most this many pixels of one picture (width
// times height); the engine checks that its own cap is the same.
inline constexpr std::uint64_t kTypesetterPixels = std::uint64_t{1} << 26;
// A picture over that cap is reduced on load so that its longer side fills
// the longest side of the largest page the program makes (a tabloid sheet's
// 17 in) at 200 pixels per inch: no place on a page needs more.
inline constexpr std::uint32_t kOverCapSide = 3400;
// Pixels a reduction on load streams through at most (width times height):
// beyond, the picture takes too long to read for what it shows.
inline constexpr std::uint64_t kMaxStreamedPixels = std::uint64_t{1} << 30;

// Whether the decoder can read the picture within the memory it is allowed,
// from its header alone and before anything is allocated for it: a GIF's
// canvas, and the whole image of an interlaced PNG (which is decoded at
// once), must fit the allowance. Other formats and unknown headers pass;
// their decoders stream or fail cleanly.
bool within_decode_budget(std::span<const std::uint8_t> bytes, ImageFileFormat format);

// A page whose picture has more than `kTypesetterPixels` pixels, reduced on
// load to fit within `kOverCapSide` × `kOverCapSide` (upright, 8-bit, JPEG
// when opaque, else PNG); the decoder streams the rows and keeps only the
// reduced copy. None when the picture cannot be read so, or has more than
// `kMaxStreamedPixels`.
std::optional<PreparedPage> reduce_over_cap(const PreparedPage& page);

// Whether PNG, JPEG, GIF or WebP bytes decode to their end as the
// typesetter will decode them: a file cut short or damaged past its header
// fails only there. Streams the pixels without keeping them; other formats
// count as decoding.
bool decodes(std::span<const std::uint8_t> bytes, ImageFileFormat format);

// Byte counts of the images a document places, before and after reduction.
struct ReduceTotals {
  std::uint64_t before = 0;
  std::uint64_t after = 0;
};

// What one placement of a page uses.
struct Placement {
  SharedBytes bytes;
  ImageFileFormat format = ImageFileFormat::Png;
};

// The bytes to place for `page` at the given size in points: a reduced copy
// when `reduce_images` is on and one is worth having, else the prepared
// bytes. Adds the prepared and the used lengths to `totals` either way.
Placement for_placement(const PreparedPage& page, double placed_width, double placed_height,
                        bool reduce_images, ReduceCache& cache, ReduceTotals& totals);

}  // namespace pilvar::emit::image::reduce
