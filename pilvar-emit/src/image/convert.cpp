// BMP and TIFF to PNG. The image library decodes the pixels; the TIFF tags
// that decide colour handling, orientation and resolution are read by our
// own directory reader, so each page is judged before it is decoded.

#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "bytes.hpp"
#include "pilvar/emit/image/convert.hpp"
#include "pilvar/emit/image/info.hpp"
#include "tiff_ifd.hpp"
#include "vips_session.hpp"
#include "selvo/utils/message_result.hpp"

namespace pilvar::emit::image::convert {

using selvo::utils::Expected;
using selvo::utils::unexpected;

namespace {

// The decoders' memory allowance, for the pixels of one picture.
constexpr std::uint64_t kDecodeLimit = std::uint64_t{512} << 20;
// The most pages a TIFF may have; each becomes a PNG held in memory.
constexpr std::size_t kMaxPages = 10000;

// A blob is reference-counted, so the owner gives back its one reference instead of deleting the
// object. Any reference the library still holds for a pending image keeps the blob itself alive.
struct BlobUnref {
  void operator()(VipsBlob* blob) const { vips_area_unref(VIPS_AREA(blob)); }
};
using Blob = std::unique_ptr<VipsBlob, BlobUnref>;

// Borrows the bytes; they outlive every image made from the blob here.
Blob borrow(std::span<const std::uint8_t> bytes) {
  // The null first argument is the free function: when the last reference goes, only the blob goes
  // and the caller's bytes are left alone.
  return Blob(vips_blob_new(nullptr, bytes.data(), bytes.size()));
}

// For memory that came from GLib's allocator, as the buffer of write_to_memory does; plain delete
// must not be used on it.
struct GFree {
  void operator()(void* p) const { g_free(p); }
};

// Decoded pixels, owned, with samples interleaved and rows packed without padding. The size is in
// bytes, not samples: a 10 × 10 RGB raster of 16-bit samples has size 600. Code that walks the
// data has to look at the format first.
struct Raster {
  std::unique_ptr<std::uint8_t, GFree> data;
  std::size_t size = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bands = 0;
  VipsBandFormat format = VIPS_FORMAT_UCHAR;
};

// An image in this library is a pipeline that is run on demand, and write_to_memory is what runs
// it. Errors in the pixel data therefore surface here, not at the load call, so this has to be
// called inside decode_alone, where they are caught and turned into a message.
Raster materialise(const vips::VImage& image) {
  Raster r;
  r.width = static_cast<std::uint32_t>(image.width());
  r.height = static_cast<std::uint32_t>(image.height());
  r.bands = image.bands();
  r.format = image.format();
  r.data.reset(static_cast<std::uint8_t*>(image.write_to_memory(&r.size)));
  return r;
}

// The raster that `decode` gives, or the library's message for its failure.
// The library's error buffer is process-wide and also collects warnings of
// loads that succeed, so the decode holds the library alone and starts from
// an empty buffer.
template <typename Decode>
selvo::utils::MessageResult<Raster> decode_alone(Decode decode) {
  // Held until the function returns, so the handler below still has the library to itself when it
  // puts the message together. Clearing before taking hold could wipe the message of another
  // decode.
  const auto alone = detail::vips_alone();
  vips_error_clear();
  try {
    return decode();
  } catch (const vips::VError& e) {
    return unexpected(detail::vips_message(e));
  }
}

// 8-bit samples of a raster of 8- or 16-bit samples; 16-bit samples keep
// their more significant byte.
std::vector<std::uint8_t> to_8bit(const Raster& r) {
  if (r.format == VIPS_FORMAT_UCHAR) return {r.data.get(), r.data.get() + r.size};
  const std::size_t n = r.size / 2;
  std::vector<std::uint8_t> out(n);
  const std::uint8_t* src = r.data.get();
  for (std::size_t i = 0; i < n; ++i) {
    // The samples are in the machine's own byte order, so copying into a 16-bit value and shifting
    // finds the high byte on either kind of machine. The copy also avoids a cast to a wider
    // pointer type. The low byte is cut off, not rounded: 0x12FF gives 0x12.
    std::uint16_t v;
    std::memcpy(&v, src + 2 * i, 2);
    out[i] = static_cast<std::uint8_t>(v >> 8);
  }
  return out;
}

// The count alone decides, so colour spaces with four or five inks must be turned into RGB before
// their count is passed in.
std::optional<PixelLayout> layout_for(int bands) {
  switch (bands) {
    case 1: return PixelLayout::Grey;
    case 2: return PixelLayout::GreyAlpha;
    case 3: return PixelLayout::Rgb;
    case 4: return PixelLayout::Rgba;
    default: return std::nullopt;
  }
}

// Pixels per inch from the BMP header, or none when it states no usable density. The size test
// covers the last read, four bytes at offset 42, so the dereferences below always have a value.
std::optional<double> bmp_dpi(std::span<const std::uint8_t> b) {
  using detail::le32;
  if (b.size() < 46) return std::nullopt;
  // The info header starts at offset 14 with its own size. One shorter than 40 bytes has no
  // density fields, and offsets 38 and 42 would then fall on other data. Read as signed, a size
  // with the top bit set is negative and is turned away here too.
  if (static_cast<std::int32_t>(*le32(b, 14)) < 40) return std::nullopt;
  const auto x = static_cast<std::int32_t>(*le32(b, 38));
  const auto y = static_cast<std::int32_t>(*le32(b, 42));
  // The larger axis wins, so one axis left at zero does no harm. The fields count pixels per
  // metre, and a metre times 0.0254 is an inch: 2835 gives about 72.
  const std::int32_t d = std::max(x, y);
  if (d <= 0) return std::nullopt;
  return d * 0.0254;
}

// --- TIFF pages ----------------------------------------------------------

enum class Colour { Gray, GrayA, Rgb, Rgba, Cmyk, Cmyka, Palette, YCbCr, Lab, Multiband, Other };

const char* colour_name(Colour c) {
  switch (c) {
    case Colour::Gray: return "Gray";
    case Colour::GrayA: return "GrayA";
    case Colour::Rgb: return "RGB";
    case Colour::Rgba: return "RGBA";
    case Colour::Cmyk: return "CMYK";
    case Colour::Cmyka: return "CMYKA";
    case Colour::Palette: return "Palette";
    case Colour::YCbCr: return "YCbCr";
    case Colour::Lab: return "Lab";
    case Colour::Multiband: return "Multiband";
    case Colour::Other: return "Other";
  }
  return "Other";
}

// What one directory says about its page, as far as conversion needs it. These values are read
// before any pixel is decoded; convert_page then holds the decoded raster against them.
struct PageTags {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Colour colour = Colour::Other;
  std::uint32_t bits = 1;
  std::uint32_t samples = 1;
  bool unsigned_int = true;
  std::uint32_t orientation = 1;
  std::optional<double> dpi;
};

// Takes the TIFF photometric number. 0 and 1 are both grey and differ only in which end is white.
// The sample count tells whether there is alpha: photometric 2 with 4 samples is Rgba, while 5
// samples make it Multiband, which supported turns down.
Colour colour_of(std::uint32_t photometric, std::uint32_t samples) {
  switch (photometric) {
    case 0:
    case 1:
      return samples == 1 ? Colour::Gray : samples == 2 ? Colour::GrayA : Colour::Multiband;
    case 2:
      return samples == 3 ? Colour::Rgb : samples == 4 ? Colour::Rgba : Colour::Multiband;
    case 3: return Colour::Palette;
    case 5:
      return samples == 4 ? Colour::Cmyk : samples == 5 ? Colour::Cmyka : Colour::Multiband;
    case 6: return Colour::YCbCr;
    case 8:
    case 9:
    case 10: return Colour::Lab;
    default: return Colour::Other;
  }
}

// Fields that are absent or cannot be read take the fallback given at each call, so this never
// fails; judging the outcome is left to convert_page.
PageTags read_tags(const detail::TiffReader& tiff, const detail::Ifd& ifd) {
  PageTags t;
  auto uint_tag = [&](std::uint16_t tag) -> std::optional<std::uint32_t> {
    const detail::TiffField* f = ifd.find(tag);
    return f ? tiff.first_unsigned(*f) : std::nullopt;
  };
  auto number_tag = [&](std::uint16_t tag) -> std::optional<double> {
    const detail::TiffField* f = ifd.find(tag);
    return f ? tiff.first_number(*f) : std::nullopt;
  };
  t.width = uint_tag(256).value_or(0);
  t.height = uint_tag(257).value_or(0);
  // Only the first value is taken, though the field may list one depth for each sample. Pages
  // whose samples differ in depth are thus judged by their first sample.
  t.bits = uint_tag(258).value_or(1);
  t.samples = uint_tag(277).value_or(1);
  t.unsigned_int = uint_tag(339).value_or(1) == 1;
  const std::optional<std::uint32_t> photometric = uint_tag(262);
  // Without a photometric tag the sample count decides: three or more are taken for RGB, fewer for
  // grey.
  t.colour = colour_of(photometric.value_or(t.samples >= 3 ? 2 : 1), t.samples);

  // Values above 8 are treated as 8, which keeps orient within its cases. A 0 passes through and,
  // like 1, leaves the pixels as they are.
  t.orientation = std::min<std::uint32_t>(uint_tag(274).value_or(1), 8);

  if (const std::optional<double> x = number_tag(282)) {
    const double y = number_tag(283).value_or(0);
    double d = std::fmax(*x, y);  // a y that is not a number is passed over
    // Unit 2 is the inch, also assumed when the tag is absent, and 3 is the centimetre: 100 per
    // centimetre becomes 254 per inch. Any other unit gives no physical scale, so the density
    // stays empty.
    const std::uint32_t unit = uint_tag(296).value_or(2);
    bool known = true;
    if (unit == 3) d *= 2.54;
    else if (unit != 2) known = false;
    if (known && std::isfinite(d) && d > 0) t.dpi = d;
  }
  return t;
}

// Depths below 8 bits are accepted for single-sample grey alone; convert_page expects the decoder
// to widen those to whole bytes. Palette, YCbCr, Lab, Multiband and Other all end in the default
// and are refused.
bool supported(const PageTags& t) {
  if (!t.unsigned_int) return false;
  switch (t.colour) {
    case Colour::Gray:
      return t.bits == 1 || t.bits == 2 || t.bits == 4 || t.bits == 8 || t.bits == 16;
    case Colour::GrayA:
    case Colour::Rgb:
    case Colour::Rgba:
    case Colour::Cmyk:
    case Colour::Cmyka:
      return t.bits == 8 || t.bits == 16;
    default:
      return false;
  }
}

// Gives for example "TIFF colour type Palette(8) is not supported", where the number is the bit
// depth.
std::string unsupported(const PageTags& t) {
  return fmt::format("TIFF colour type {}({}) is not supported", colour_name(t.colour), t.bits);
}

// CMYK(A) samples to RGB(A): each channel is (255 − ink) × (255 − K) ÷ 255.
std::vector<std::uint8_t> cmyk_to_rgb(const std::vector<std::uint8_t>& in, bool alpha) {
  const std::size_t in_spp = alpha ? 5 : 4;
  const std::size_t out_spp = alpha ? 4 : 3;
  const std::size_t n = in.size() / in_spp;
  std::vector<std::uint8_t> out(n * out_spp);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = in.data() + i * in_spp;
    std::uint8_t* q = out.data() + i * out_spp;
    // The black share is the same for the three channels, so it is worked out once. With ink 100
    // and K 55 the result is 155 × 200 ÷ 255 = 121, rounded down. The product is at most 65025,
    // and dividing last keeps the precision.
    const unsigned k = 255u - p[3];
    for (int c = 0; c < 3; ++c) q[c] = static_cast<std::uint8_t>((255u - p[c]) * k / 255u);
    if (alpha) q[3] = p[4];
  }
  return out;
}

// The pixels turned as the orientation asks; width and height follow.
std::vector<std::uint8_t> orient(const std::vector<std::uint8_t>& in, std::uint32_t& width,
                                 std::uint32_t& height, std::size_t spp,
                                 std::uint32_t orientation) {
  if (orientation <= 1) return in;
  const std::size_t w = width;
  const std::size_t h = height;
  // Orientations 5 to 8 exchange rows and columns, so the output is as wide as the input is high.
  const bool swap = orientation >= 5;
  const std::size_t ow = swap ? h : w;
  const std::size_t oh = swap ? w : h;
  std::vector<std::uint8_t> out(in.size());
  for (std::size_t y = 0; y < oh; ++y) {
    for (std::size_t x = 0; x < ow; ++x) {
      // The loop goes over output pixels and looks up the source of each, so every output pixel is
      // written exactly once. Take orientation 6 on a picture 3 wide and 2 high: the output is 2
      // wide and 3 high, its (0, 0) comes from source (0, 1) and its (1, 0) from source (0, 0), a
      // quarter turn clockwise.
      std::size_t sx = x;
      std::size_t sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
        default: break;
      }
      std::memcpy(out.data() + (y * ow + x) * spp, in.data() + (sy * w + sx) * spp, spp);
    }
  }
  width = static_cast<std::uint32_t>(ow);
  height = static_cast<std::uint32_t>(oh);
  return out;
}

// The file as the decoder sees it for one page: the header points straight
// at the page's directory and that directory ends the chain. The decoder
// reads only the one directory instead of walking every page before it
// (and after it, to count them), which made many-page files quadratic.
struct OnePageView {
  // Borrowed and never altered: the changed header and the zeroed link are laid over the copy
  // handed to the decoder. Several pages can therefore be read from the same bytes, each through
  // its own view.
  std::span<const std::uint8_t> bytes;
  std::uint8_t header[8] = {};
  std::uint64_t next_at = 0;  // the 4 bytes here read as zero
  std::uint64_t pos = 0;
};

// Read callback of the custom source. It may give fewer bytes than asked for near the end, and 0
// means end of file.
gint64 view_read(VipsSourceCustom*, void* buffer, gint64 length, OnePageView* v) {
  if (length <= 0 || v->pos >= v->bytes.size()) return 0;
  const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(length),
                                                  v->bytes.size() - v->pos);
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::memcpy(out, v->bytes.data() + v->pos, n);
  for (std::uint64_t i = v->pos; i < v->pos + n; ++i) {
    // The patches go by absolute file offset, not by place in the buffer, so they hold however the
    // decoder cuts up its reads. A read that starts at offset 4 gets header[4] as its first byte.
    if (i < 8) out[i - v->pos] = v->header[i];
    else if (i >= v->next_at && i < v->next_at + 4) out[i - v->pos] = 0;
  }
  v->pos += n;
  return static_cast<gint64>(n);
}

// Seek callback. Going past the end is allowed, and the next read then gives 0. A target before
// the start, or an unknown origin, gives -1 and leaves the position alone. Seeking by 0 from the
// end tells the library the length.
gint64 view_seek(VipsSourceCustom*, gint64 offset, int whence, OnePageView* v) {
  gint64 base = 0;
  if (whence == SEEK_CUR) base = static_cast<gint64>(v->pos);
  else if (whence == SEEK_END) base = static_cast<gint64>(v->bytes.size());
  else if (whence != SEEK_SET) return -1;
  const gint64 to = base + offset;
  if (to < 0) return -1;
  v->pos = static_cast<std::uint64_t>(to);
  return to;
}

// One page from tags to PNG. The order matters: the tags are judged first, then the expected size,
// and only then is anything decoded. After that come 8-bit reduction, ink conversion, orientation
// and encoding, each relying on the layout that the step before it leaves.
selvo::utils::MessageResult<Converted> convert_page(std::span<const std::uint8_t> bytes,
                                              const detail::TiffReader& tiff,
                                              std::uint32_t ifd_at, const detail::Ifd& ifd,
                                              const PageTags& t) {
  if (!supported(t)) return unexpected(unsupported(t));
  const std::uint64_t sample_bytes = t.bits > 8 ? 2 : 1;
  // Uses the sizes the tags declare, so an oversized page is refused before its pixels are
  // allocated. A page of 8192 × 8192 with four 16-bit samples is exactly 512 MiB and still passes.
  if (std::uint64_t{t.width} * t.height * t.samples * sample_bytes > kDecodeLimit) {
    return unexpected(std::string("the TIFF page needs more than 512 MiB to decode"));
  }
  OnePageView view{bytes};
  std::memcpy(view.header, bytes.data(), 4);
  for (int i = 0; i < 4; ++i) {
    // The offset is written in the file's own byte order, because the first four bytes, kept
    // above, still announce that order. For 0x1234 a big-endian header ends in 00 00 12 34, a
    // little-endian one in 34 12 00 00.
    const int shift = tiff.big_endian() ? 24 - 8 * i : 8 * i;
    view.header[4 + i] = static_cast<std::uint8_t>(ifd_at >> shift);
  }
  view.next_at = ifd.next_at;
  // The callbacks keep a bare pointer to the view. That works because the raster is fully written
  // to memory inside this call, so no read can come after the view is gone.
  SELVO_TRY(Raster decoded, decode_alone([&view] {
    VipsSourceCustom* custom = vips_source_custom_new();
    g_signal_connect(custom, "read", G_CALLBACK(view_read), &view);
    g_signal_connect(custom, "seek", G_CALLBACK(view_seek), &view);
    // STEAL hands over the reference made above, so the wrapper's destructor releases the source,
    // also when the load throws.
    const vips::VSource source(VIPS_SOURCE(custom), vips::STEAL);
    return materialise(vips::VImage::tiffload_source(
        source, vips::VImage::option()->set("n", 1)->set("fail_on", VIPS_FAIL_ON_ERROR)));
  }));
  const Raster& r = decoded;
  const VipsBandFormat want = t.bits > 8 ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
  // The decoder's answer is held against the tags, since the strides below are built from the
  // tags' sample count. Another band count or sample width would make cmyk_to_rgb and orient step
  // through the pixels wrongly.
  const std::uint64_t need = std::uint64_t{r.width} * r.height * t.samples * sample_bytes;
  if (r.format != want || r.bands != static_cast<int>(t.samples) || r.size < need) {
    return unexpected(unsupported(t));
  }
  std::vector<std::uint8_t> px = to_8bit(r);
  // The check above ensures enough samples, so this can only trim. It leaves exactly the pixels of
  // the picture.
  px.resize(static_cast<std::size_t>(std::uint64_t{r.width} * r.height * t.samples));
  bool reduced = t.bits == 16;
  if (t.colour == Colour::Cmyk || t.colour == Colour::Cmyka) {
    px = cmyk_to_rgb(px, t.colour == Colour::Cmyka);
    reduced = true;
  }
  // The dereference cannot fail: supported lets through sample counts of 1 to 4 besides the inks,
  // and those have become 3 or 4 channels by now.
  const PixelLayout layout = *layout_for(t.colour == Colour::Cmyk    ? 3
                                         : t.colour == Colour::Cmyka ? 4
                                                                      : static_cast<int>(t.samples));
  std::uint32_t w = r.width;
  std::uint32_t h = r.height;
  px = orient(px, w, h, samples_per_pixel(layout), t.orientation);
  SELVO_TRY(std::vector<std::uint8_t> png, encode_png(Pixels{layout, w, h, px}));
  return Converted{t.dpi, std::move(png), w, h, reduced};
}

}  // namespace

selvo::utils::MessageResult<Converted> bmp_to_png(std::span<const std::uint8_t> bytes) {
  if (!detail::ensure_vips()) return unexpected(std::string("the image decoder could not start"));
  // The decoder works on 16-bit RGBA pixels: 8 bytes for each.
  if (const auto size = info::shown_px(bytes, ImageFileFormat::Bmp);
      size && size->first * size->second * 8 > static_cast<double>(kDecodeLimit)) {
    return unexpected(std::string("the BMP image needs more than 512 MiB to decode"));
  }
  SELVO_TRY(Raster decoded, decode_alone([bytes] {
    // The image reads from the blob until materialise has run, so the blob is declared first and
    // is destroyed last.
    const Blob blob = borrow(bytes);
    vips::VImage image = vips::VImage::magickload_buffer(
        blob.get(), vips::VImage::option()->set("fail_on", VIPS_FAIL_ON_ERROR));
    // to_8bit takes whatever is not 8-bit to be 16-bit, so any other sample format has to be cast
    // before it gets there.
    if (image.format() != VIPS_FORMAT_UCHAR && image.format() != VIPS_FORMAT_USHORT) {
      image = image.cast(VIPS_FORMAT_UCHAR);
    }
    return materialise(image);
  }));
  const Raster& r = decoded;
  const std::optional<PixelLayout> layout = layout_for(r.bands);
  if (!layout) return unexpected(fmt::format("a BMP image with {} channels", r.bands));
  const std::vector<std::uint8_t> px = to_8bit(r);
  SELVO_TRY(std::vector<std::uint8_t> png, encode_png(Pixels{*layout, r.width, r.height, px}));
  return Converted{bmp_dpi(bytes), std::move(png), r.width, r.height, false};
}

// All or nothing: the first page that cannot be converted ends the call with its message, and the
// pages already done are dropped. Results are in the order of the directory chain.
selvo::utils::MessageResult<std::vector<Converted>> tiff_to_png(std::span<const std::uint8_t> bytes) {
  if (!detail::ensure_vips()) return unexpected(std::string("the image decoder could not start"));
  const std::optional<detail::TiffReader> tiff = detail::TiffReader::open(bytes);
  if (!tiff) return unexpected(std::string("not a TIFF file"));
  // Asking for one more than the limit tells a file with exactly that many pages from one with
  // more, without following a longer chain to its end.
  const std::vector<std::uint32_t> pages = tiff->chain(kMaxPages + 1);
  if (pages.empty()) return unexpected(std::string("the TIFF file has no readable image directory"));
  if (pages.size() > kMaxPages) {
    return unexpected(fmt::format("the TIFF file has more than {} pages", kMaxPages));
  }
  std::vector<Converted> out;
  out.reserve(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const detail::Ifd ifd = *tiff->read_ifd(pages[i]);
    SELVO_TRY(Converted page, convert_page(bytes, *tiff, pages[i], ifd, read_tags(*tiff, ifd)));
    out.push_back(std::move(page));
  }
  return out;
}

}  // namespace pilvar::emit::image::convert
