// PNG writing: signature, IHDR, zlib data in IDAT chunks, IEND; nothing
// else. Rows are filtered one at a time and streamed into the compressor,
// so the only full-size buffer is the compressed output.

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "pilvar/emit/image/convert.hpp"
#include "selvo/utils/message_result.hpp"

namespace pilvar::emit::image::convert {

using selvo::utils::Expected;
using selvo::utils::unexpected;

namespace {

// The PNG limit for the data of one chunk.
constexpr std::uint64_t kMaxChunk = 2147483647;
// zlib counts its input and output in 32-bit units; larger rows go in parts.
constexpr std::size_t kMaxFeed = std::size_t{1} << 30;

// PNG integers are big-endian; shifting gives that order on any host.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// The length field counts the data only, not the type or the CRC. The caller keeps len within
// kMaxChunk, and the terminating zero of type is not written. A null data pointer is fine with
// length 0, as for IEND.
void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data,
               std::size_t len) {
  put32(out, static_cast<std::uint32_t>(len));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + len);
  uLong crc = crc32(0L, Z_NULL, 0);
  // The CRC covers the type and the data; crc32_z takes lengths past 4 GiB.
  crc = crc32_z(crc, out.data() + start, len + 4);
  put32(out, static_cast<std::uint32_t>(crc));
}

// The PNG colour type is a sum of flags, 2 for colour and 4 for alpha, so RGBA is 6. The palette
// flag, 1, is not used.
std::uint8_t colour_type(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::Grey: return 0;
    case PixelLayout::GreyAlpha: return 4;
    case PixelLayout::Rgb: return 2;
    case PixelLayout::Rgba: return 6;
  }
  return 6;
}

// Picks the neighbour closest to a + b - c. Ties go to a, then b, and that order must stay, since
// a decoder repeats the same choice to undo the filter. With a = 10, b = 20 and c = 15 the
// estimate is 15, so c is returned.
std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const int p = int{a} + int{b} - int{c};
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

// Writes filter type `type` of `row` (with the row above, zeros for the
// first) into out[1..] and gives the sum of the filtered bytes read as
// signed values.
std::uint64_t apply_filter(std::uint8_t type, const std::uint8_t* row, const std::uint8_t* prior,
                           std::size_t len, std::size_t bpp, std::uint8_t* out) {
  out[0] = type;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < len; ++i) {
    // Filters work on bytes, so the left neighbour is the same sample one pixel back, bpp bytes
    // away. The first pixel has none and uses zero.
    const std::uint8_t a = i >= bpp ? row[i - bpp] : 0;
    const std::uint8_t b = prior[i];
    const std::uint8_t c = i >= bpp ? prior[i - bpp] : 0;
    std::uint8_t pred = 0;
    switch (type) {
      case 1: pred = a; break;
      case 2: pred = b; break;
      // The sum is taken as int so that it does not wrap before halving: 200 and 100 give 150.
      case 3: pred = static_cast<std::uint8_t>((int{a} + int{b}) / 2); break;
      case 4: pred = paeth(a, b, c); break;
      default: break;
    }
    // The difference wraps modulo 256 and the decoder's addition wraps back. A byte of 3 predicted
    // as 5 is stored as 254, which the sum below counts as 2.
    const auto v = static_cast<std::uint8_t>(row[i] - pred);
    out[i + 1] = v;
    sum += static_cast<std::uint64_t>(std::abs(int{static_cast<std::int8_t>(v)}));
  }
  return sum;
}

// Streams data through zlib into one growing buffer. Calls to feed must come in stream order, with
// finish set on the last; after a false result, error() has the reason. A span from output() is
// invalidated when a later feed grows the buffer.
class Deflater final {
 public:
  explicit Deflater(int level) {
    ok_ = deflateInit(&z_, level) == Z_OK;
    out_.resize(1 << 16);
  }
  ~Deflater() {
    if (ok_) deflateEnd(&z_);
  }
  // The state inside zlib points back to z_, so a copied object would not work.
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  bool feed(const std::uint8_t* data, std::size_t len, bool finish) {
    if (!ok_) return false;
    do {
      const std::size_t part = std::min(len, kMaxFeed);
      z_.next_in = const_cast<Bytef*>(data);
      z_.avail_in = static_cast<uInt>(part);
      data += part;
      len -= part;
      // Only the last part may carry Z_FINISH; sent earlier, it would end the stream before the
      // remaining parts were read.
      const int flush = finish && len == 0 ? Z_FINISH : Z_NO_FLUSH;
      for (;;) {
        if (used_ == out_.size()) out_.resize(out_.size() * 2);
        z_.next_out = out_.data() + used_;
        z_.avail_out = static_cast<uInt>(std::min(out_.size() - used_, kMaxFeed));
        const std::size_t before = z_.avail_out;
        const int rc = deflate(&z_, flush);
        used_ += before - z_.avail_out;
        if (rc == Z_STREAM_END) return true;
        // Z_BUF_ERROR only says that no progress was possible, as when the last call exactly
        // filled the buffer and nothing was pending, so it is not a failure.
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
          error_ = z_.msg ? z_.msg : "compression failed";
          return false;
        }
        // Spare output room shows that zlib holds nothing back for lack of space, so the next part
        // can go in.
        if (z_.avail_in == 0 && z_.avail_out != 0) break;
      }
    } while (len > 0);
    return true;
  }

  const std::string& error() const { return error_; }
  std::span<const std::uint8_t> output() const { return {out_.data(), used_}; }

 private:
  z_stream z_{};
  bool ok_ = false;
  std::vector<std::uint8_t> out_;
  std::size_t used_ = 0;
  std::string error_ = "the compressor could not start";
};

// Compresses the rows, filtered adaptively, or unfiltered and stored.
selvo::utils::MessageResult<std::vector<std::uint8_t>> compress_rows(const Pixels& p,
                                                                std::size_t row_len,
                                                                std::size_t bpp) {
  const std::vector<std::uint8_t> zeros(row_len, 0);
  std::vector<std::uint8_t> best(row_len + 1);
  std::vector<std::uint8_t> trial(row_len + 1);
  {
    Deflater z(Z_BEST_SPEED);
    for (std::uint32_t y = 0; y < p.height; ++y) {
      const std::uint8_t* row = p.data.data() + std::size_t{y} * row_len;
      // Prediction uses the original row above, not its filtered form, because a decoder has
      // restored that row by then.
      const std::uint8_t* prior = y == 0 ? zeros.data() : row - row_len;
      std::uint64_t best_sum = std::numeric_limits<std::uint64_t>::max();
      // The filter with the smallest sum is chosen per row, since small residuals tend to compress
      // better. Type 0 is not tried here.
      for (const std::uint8_t type : {2, 1, 3, 4}) {
        const std::uint64_t sum = apply_filter(type, row, prior, row_len, bpp, trial.data());
        if (sum <= best_sum) {  // a later filter wins a tie
          best_sum = sum;
          // Swapping keeps the winner without a copy; the loser's buffer is overwritten by the
          // next trial.
          best.swap(trial);
        }
        if (sum == 0) break;
      }
      if (!z.feed(best.data(), best.size(), y + 1 == p.height)) return unexpected(z.error());
    }
    const std::uint64_t raw = std::uint64_t{row_len + 1} * p.height;
    // The size of a stored zlib stream: a 2-byte header, a 4-byte checksum and 5 bytes for each
    // block of up to 65535. For 100000 raw bytes that is two blocks and 100016 bytes.
    const std::uint64_t stored = 2 + 4 + raw + 5 * ((raw + 65534) / 65535);
    if (z.output().size() <= stored) {
      return std::vector<std::uint8_t>(z.output().begin(), z.output().end());
    }
  }
  // The data does not compress: store the rows unfiltered instead.
  Deflater z(Z_NO_COMPRESSION);
  for (std::uint32_t y = 0; y < p.height; ++y) {
    // The buffer is reused from the filtered pass, so its type byte must be reset to 0, meaning
    // that the row follows unchanged.
    best[0] = 0;
    std::copy_n(p.data.data() + std::size_t{y} * row_len, row_len, best.data() + 1);
    if (!z.feed(best.data(), best.size(), y + 1 == p.height)) return unexpected(z.error());
  }
  return std::vector<std::uint8_t>(z.output().begin(), z.output().end());
}

}  // namespace

std::uint32_t samples_per_pixel(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::Grey: return 1;
    case PixelLayout::GreyAlpha: return 2;
    case PixelLayout::Rgb: return 3;
    case PixelLayout::Rgba: return 4;
  }
  return 4;
}

// The data must be exactly width × height × samples long, for example 18 bytes for 2 × 3 RGB.
// compress_rows relies on this and indexes the rows without further checks.
selvo::utils::MessageResult<std::vector<std::uint8_t>> encode_png(const Pixels& p) {
  const std::uint64_t spp = samples_per_pixel(p.layout);
  const std::uint64_t row = std::uint64_t{p.width} * spp;
  // width × spp fits in 64 bits; the product with the height may not.
  const bool fits = p.height == 0 || row <= std::numeric_limits<std::uint64_t>::max() / p.height;
  const std::uint64_t expected = fits ? row * p.height : 0;
  if (p.width == 0 || p.height == 0 || !fits || p.data.size() != expected) {
    return unexpected(fmt::format("{} × {} pixels need {} bytes, not {}", p.width, p.height,
                                  fits ? fmt::to_string(expected) : "more than 2^64",
                                  p.data.size()));
  }

  SELVO_TRY(std::vector<std::uint8_t> idat,
      compress_rows(p, static_cast<std::size_t>(row), static_cast<std::size_t>(spp)));

  std::vector<std::uint8_t> out;
  // The framing takes 57 bytes with a single IDAT chunk: signature 8, IHDR 25, IDAT 12 and IEND
  // 12.
  out.reserve(idat.size() + 64);
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), std::begin(kSignature), std::end(kSignature));
  std::vector<std::uint8_t> ihdr;
  put32(ihdr, p.width);
  put32(ihdr, p.height);
  // Eight bits a sample and the colour type, then zeros for deflate, the standard filter set and
  // no interlacing.
  ihdr.insert(ihdr.end(), {8, colour_type(p.layout), 0, 0, 0});
  put_chunk(out, "IHDR", ihdr.data(), ihdr.size());
  // Decoders join the IDAT chunks into one stream, so the cut may fall anywhere.
  for (std::size_t at = 0; at < idat.size();) {
    const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(idat.size() - at, kMaxChunk));
    put_chunk(out, "IDAT", idat.data() + at, len);
    at += len;
  }
  put_chunk(out, "IEND", nullptr, 0);
  return out;
}

selvo::utils::MessageResult<std::vector<std::uint8_t>> encode_png_rgba(
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  return encode_png(Pixels{PixelLayout::Rgba, width, height, rgba});
}

}  // namespace pilvar::emit::image::convert
