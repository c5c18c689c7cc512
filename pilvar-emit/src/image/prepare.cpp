/*
 * Turns the bytes of an image file into pages ready for placing. The format is sniffed from the
 * content; BMP and TIFF are converted to PNG, while the other formats keep their bytes without a
 * copy. Notes gather what the reader of the output may need to know, such as a lost animation. A
 * last pass replaces raster pages above the typesetter's pixel cap with a smaller copy. If a page
 * cannot be read or reduced, the whole image fails and no partial result is given.
 */
#include "pilvar/emit/image/prepare.hpp"

#include <algorithm>
#include <atomic>
#include <span>
#include <utility>

#include "pilvar/emit/image/convert.hpp"
#include "pilvar/emit/image/info.hpp"
#include "pilvar/emit/image/reduce.hpp"

namespace pilvar::emit::image {

using selvo::utils::Expected;
using selvo::utils::unexpected;

namespace {

// Identities start at 1 and are never reused within the process, so a cache
// keyed on them cannot confuse two preparations, even of the same bytes.
std::atomic<std::uint64_t> next_id{1};

// Relaxed order is enough: the ids need only be distinct, and no other memory depends on them.
std::uint64_t new_id() { return next_id.fetch_add(1, std::memory_order_relaxed); }

// Keeps each note once, in order of first appearance, so a TIFF with many reduced pages reports it
// a single time.
void add_note(std::vector<ImageNote>& notes, ImageNote note) {
  if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
}

PrepareError unreadable(std::string message) {
  return PrepareError{PrepareError::Kind::Unreadable, std::move(message)};
}

}  // namespace

PreparedPage page_from_converted(convert::Converted converted, std::vector<ImageNote>& notes) {
  if (converted.reduced) add_note(notes, ImageNote::ImageConverted);
  PreparedPage page;
  page.dpi = converted.dpi;
  page.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(converted.png));
  page.id = new_id();
  page.width = static_cast<double>(converted.width);
  page.height = static_cast<double>(converted.height);
  page.format = ImageFileFormat::Png;
  return page;
}

Expected<PreparedImage, PrepareError> prepare(SharedBytes bytes) {
  static const std::vector<std::uint8_t> kEmpty;
  // Null bytes are read as an empty file, which matches no format and ends as Unsupported.
  const std::span<const std::uint8_t> data = bytes ? std::span(*bytes) : std::span(kEmpty);

  const std::optional<ImageFileFormat> format = format::sniff(data);
  if (!format) return unexpected(PrepareError{PrepareError::Kind::Unsupported, {}});

  PreparedImage out;
  out.format = *format;
  switch (*format) {
    case ImageFileFormat::Svg: {
      const std::optional<info::SvgInfo> svg = info::svg_info(data);
      if (!svg) return unexpected(unreadable("not valid SVG"));
      if (svg->external_refs) add_note(out.notes, ImageNote::SvgExternalRefs);
      // An SVG that states no size still gets a page, of 100 × 100.
      const auto [w, h] = svg->size.value_or(std::pair{100.0, 100.0});
      // Moving the shared pointer leaves the vector where it is, so data stays valid while the
      // page holds it.
      out.pages.push_back(PreparedPage{std::nullopt, std::move(bytes), new_id(), w, h, *format});
      break;
    }
    case ImageFileFormat::Bmp: {
      auto converted = convert::bmp_to_png(data);
      if (!converted.has_value()) return unexpected(unreadable(converted.error().str()));
      out.pages.push_back(page_from_converted(std::move(converted.value()), out.notes));
      break;
    }
    case ImageFileFormat::Tiff: {
      auto converted = convert::tiff_to_png(data);
      if (!converted.has_value()) return unexpected(unreadable(converted.error().str()));
      out.pages.reserve(converted.value().size());
      for (convert::Converted& page : converted.value()) {
        out.pages.push_back(page_from_converted(std::move(page), out.notes));
      }
      break;
    }
    case ImageFileFormat::Png:
    case ImageFileFormat::Jpeg:
    case ImageFileFormat::Gif:
    case ImageFileFormat::WebP: {
      const std::optional<std::pair<double, double>> size = info::shown_px(data, *format);
      if (!size) return unexpected(unreadable("no image size"));
      if (*format == ImageFileFormat::Gif && info::is_animated_gif(data)) {
        add_note(out.notes, ImageNote::FirstFrameOnly);
      }
      const std::optional<double> dpi = info::dpi(data);
      out.pages.push_back(
          PreparedPage{dpi, std::move(bytes), new_id(), size->first, size->second, *format});
      break;
    }
  }
  // More pixels than the typesetter decodes: a smaller copy is placed, or
  // nothing when none can be made.
  for (PreparedPage& page : out.pages) {
    // The negated comparison also skips a page whose pixel count is NaN.
    if (page.format == ImageFileFormat::Svg ||
        !(page.width * page.height > static_cast<double>(reduce::kTypesetterPixels))) {
      continue;
    }
    std::optional<PreparedPage> reduced = reduce::reduce_over_cap(page);
    if (!reduced) return unexpected(unreadable("too many pixels to read"));
    // The reduced page starts as a copy of this one, so it keeps the id while bytes, size and
    // format change. The format in out still names the original file's.
    page = std::move(*reduced);
  }
  return out;
}

}  // namespace pilvar::emit::image
