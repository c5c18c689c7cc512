/*
 * Turns prepared images into the body of a document: template calls, the image files they refer
 * to, plain text and warnings. ImageDoc gathers all of these as write goes through the files,
 * either one image to a page or many cells to a contact sheet. Both ways work out the size on
 * paper first and then pass it to register_image, which picks the bytes to embed and gives them a
 * path. The reduction cache and the running totals are shared by all images, and finish moves the
 * gathered parts out, so it has to come last.
 */
#include "pilvar/emit/image/emit.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "pilvar/core/i18n.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/emit/image/place.hpp"
#include "pilvar/emit/svo/literal.hpp"
#include "pilvar/emit/svo/templates.hpp"

namespace pilvar::emit::image::emit {
namespace {

using place::Size;
using svo::Val;

// Bmp and Tiff share the PNG extension because convert.cpp turns both into PNG. The result views a
// literal, so it can be stored without a copy.
std::string_view extension_of(ImageFileFormat format) {
  switch (format) {
    case ImageFileFormat::Jpeg:
      return "jpg";
    case ImageFileFormat::Gif:
      return "gif";
    case ImageFileFormat::WebP:
      return "webp";
    case ImageFileFormat::Svg:
      return "svg";
    case ImageFileFormat::Png:
    case ImageFileFormat::Bmp:
    case ImageFileFormat::Tiff:
      break;
  }
  return "png";
}

std::string_view placement_name(core::ImagePlacement placement) {
  switch (placement) {
    case core::ImagePlacement::Fill:
      return "fill";
    case core::ImagePlacement::Original:
      return "original";
    case core::ImagePlacement::Fit:
      break;
  }
  return "fit";
}

Val length(double points) { return Val::raw(svo::fmt_num(points) + "pt"); }

core::Warning note_warning(ImageNote note, const std::string& name) {
  switch (note) {
    case ImageNote::FirstFrameOnly:
      return core::Warning::FirstFrameOnly{name};
    case ImageNote::ImageConverted:
      return core::Warning::ImageConverted{name};
    case ImageNote::SvgExternalRefs:
      break;
  }
  return core::Warning::SvgExternalRefs{name};
}

// Under Auto the page must be strictly wider than high, so a square picture goes on portrait
// paper.
bool is_landscape(core::Orientation orientation, const PreparedPage& page) {
  switch (orientation) {
    case core::Orientation::Portrait:
      return false;
    case core::Orientation::Landscape:
      return true;
    case core::Orientation::Auto:
      break;
  }
  return page.width > page.height;
}

// Lifts each side to a minimum, because placed_size divides by these values and a side of zero
// would break the scale.
Size pixels(const PreparedPage& page) {
  return {std::max(page.width, place::kMinDimension), std::max(page.height, place::kMinDimension)};
}

// The size at the page's density, or at 96 pixels per inch without one.
Size natural_size(const PreparedPage& page) {
  // A density of zero or less counts as none. At 144 pixels per inch a picture 288 pixels wide is
  // 2 inches, or 144 points.
  const double k = page.dpi && *page.dpi > 0 ? core::kPointsPerInch / *page.dpi : place::kPointsPerPixel;
  return {page.width * k, page.height * k};
}

// The size in points at which the picture is drawn. Fill measures against the whole paper, the
// other placements against the room that is left on it.
Size placed_size(core::ImagePlacement placement, const PreparedPage& page, Size paper, Size room) {
  const Size px = pixels(page);
  switch (placement) {
    case core::ImagePlacement::Fill: {
      const double across = paper.width / px.width;
      const double down = paper.height / px.height;
      // Taking the larger scale covers the paper and lets the other direction run over. On paper
      // of 600 × 800, a picture of 300 × 200 has scales 2 and 4, so it becomes 1200 × 800. When
      // the paper height is not a number, the width alone decides.
      const double scale = std::isnan(down) ? across : std::max(across, down);
      return {px.width * scale, px.height * scale};
    }
    case core::ImagePlacement::Original: {
      const Size natural = natural_size(page);
      // The slack lets a picture that is over by a hair keep its true size, where rounding would
      // otherwise have it scaled. Beyond that it is shrunk to the room.
      if (natural.width <= room.width + place::kOriginalSlackPt &&
          natural.height <= room.height + place::kOriginalSlackPt) {
        return natural;
      }
      return place::contain(natural, room);
    }
    case core::ImagePlacement::Fit:
      break;
  }
  return place::contain(px, room);
}

}  // namespace

// The index counts from zero and the caption from one: index 0 of 3 reads as page 1 of 3. A file
// with a single page gets its bare name.
std::string page_caption(std::string_view name, std::size_t index, std::size_t count, core::Lang lang) {
  if (count < 2) return std::string(name);
  const std::string page = std::to_string(index + 1);
  const std::string pages = std::to_string(count);
  return core::i18n::t(lang, "pdf.image.caption_page", {{"name", name}, {"page", page}, {"pages", pages}});
}

// Takes the size on paper because the choice of bytes may depend on how large the picture is
// shown. The extension follows the format of that choice, which need not be the page's own.
std::string ImageDoc::register_image(const PreparedPage& page, double width, double height) {
  const reduce::Placement placement =
      reduce::for_placement(page, width, height, options_.reduce_images, cache_, totals_);
  const std::string_view ext = extension_of(placement.format);
  // The number comes from the count of files so far, so the path must be made before the push
  // below. Starting from 0, the third image gets number 2.
  std::string path = "/inputs/" + std::to_string(first_file_ + files_.size()) + "." + std::string(ext);
  files_.push_back(VirtualFile{path, ext, placement.bytes});
  return path;
}

// Warnings are gathered for all files before any page is written, so they are the same in either
// layout and stay in file order.
void ImageDoc::write(std::span<const ImageFile> files) {
  for (const ImageFile& file : files) {
    for (const ImageNote note : file.prepared.notes) warnings_.push_back(note_warning(note, file.name));
  }
  if (options_.image_layout.kind == core::ImageLayoutKind::ContactSheet) {
    write_sheets(files);
    return;
  }
  for (const ImageFile& file : files) write_pages(file);
}

void ImageDoc::write_pages(const ImageFile& file) {
  const std::vector<PreparedPage>& pages = file.prepared.pages;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const PreparedPage& page = pages[i];
    std::optional<std::string> caption;
    if (options_.image_caption == core::ImageCaption::FileName) {
      caption = page_caption(file.name, i, pages.size(), lang_);
    }
    // Paper is chosen anew for each page, so under Auto one document can mix portrait and
    // landscape.
    const Size paper = place::paper(options_, is_landscape(options_.orientation, page));
    const Size placed = placed_size(options_.image_placement, page, paper, place::available(options_, paper));
    const std::string path = register_image(page, placed.width, placed.height);

    std::vector<svo::Arg> args;
    args.push_back({"", Val::str(path)});
    args.push_back({"page-w", length(paper.width)});
    args.push_back({"page-h", length(paper.height)});
    args.push_back({"placement", Val::str(placement_name(options_.image_placement))});
    if (page.format == ImageFileFormat::Svg) {
      args.push_back({"natural", Val::raw("none")});
    } else {
      const Size natural = natural_size(page);
      args.push_back({"natural", Val::array({length(natural.width), length(natural.height)})});
    }
    // Without a caption the alternative text is the file name alone, so the pages of a multi-page
    // file then share it.
    args.push_back({"alt", Val::str(caption ? *caption : file.name)});
    args.push_back({"name", Val::str(file.name)});
    if (caption) {
      args.push_back({"caption", Val::str(*caption)});
      text_.append(*caption).append("\n");
    }
    // The mark goes on the first page of a file only, so a file with many pages is marked once.
    if (file.mark && i == 0) args.push_back({"mark", file.mark->val()});
    body_.call_void(svo::templates::kPvrImagePage, args);
  }
}

// Works in two passes: all images are registered first, then the cells are cut into sheets. Cells
// run on across files, so a sheet can hold images from several.
void ImageDoc::write_sheets(std::span<const ImageFile> files) {
  const std::uint8_t cols = options_.image_layout.cols;
  const std::uint8_t rows = options_.image_layout.rows;
  const Size cell_size = place::sheet_cell(options_, cols, rows);
  std::vector<Cell> cells;
  for (const ImageFile& file : files) {
    const std::vector<PreparedPage>& pages = file.prepared.pages;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      // Cells always hold the whole picture; the placement option plays no part on a sheet.
      const Size placed = place::contain(pixels(pages[i]), cell_size);
      Cell cell{register_image(pages[i], placed.width, placed.height), page_caption(file.name, i, pages.size(), lang_),
                std::nullopt};
      if (file.mark && i == 0) cell.mark = file.mark->val();
      cells.push_back(std::move(cell));
    }
  }

  // Zero columns or rows count as one here, since a step of zero would keep the loop below from
  // ending. With 3 × 4 cells, 30 images give sheets of 12, 12 and 6; without images no sheet is
  // written.
  const std::size_t per_sheet = std::size_t{std::max<std::uint8_t>(cols, 1)} * std::max<std::uint8_t>(rows, 1);
  for (std::size_t start = 0; start < cells.size(); start += per_sheet) {
    const std::size_t end = std::min(cells.size(), start + per_sheet);
    std::vector<Val> items;
    items.reserve(end - start);
    for (std::size_t c = start; c < end; ++c) {
      const Cell& cell = cells[c];
      text_.append(cell.caption).append("\n");
      std::vector<svo::DictEntry> entries;
      entries.push_back({"path", Val::str(cell.path)});
      entries.push_back({"caption", Val::str(cell.caption)});
      entries.push_back({"alt", Val::str(cell.caption)});
      // The key is present in every cell, with none for no mark, whereas write_pages leaves the
      // argument out.
      entries.push_back({"mark", cell.mark ? *cell.mark : Val::raw("none")});
      items.push_back(Val::dict(std::move(entries)));
    }
    body_.call_void(svo::templates::kPvrContactSheet, {{"cols", Val::raw(std::to_string(cols))},
                                                        {"rows", Val::raw(std::to_string(rows))},
                                                        {"", Val::array(std::move(items))}});
  }
}

// Callable on an expiring object only, as it empties the document. The totals are final once write
// has registered every image.
EmitBody ImageDoc::finish(std::string_view name) && {
  EmitBody body;
  body.reduction = ReductionFacts{options_.reduce_images, totals_.before, totals_.after};
  body.buf = std::move(body_);
  body.files = std::move(files_);
  body.plain = std::move(text_);
  body.name = std::string(name);
  body.warnings = std::move(warnings_);
  body.lang = lang_;
  body.kind = core::SourceKind::Image;
  return body;
}

EmitOutput emit_merged_placed(std::span<const NamedImage> images, std::span<const merge::Place> places,
                              const core::ConvertOptions& options, std::string_view name, core::Lang lang,
                              reduce::ReduceCache& cache) {
  ImageDoc doc(options, cache, 0, lang);
  std::vector<ImageFile> files;
  // Images and places are paired by index, and whatever the longer list has beyond the shorter is
  // left out. Each pair gets a mark built from its name and place.
  const std::size_t count = std::min(images.size(), places.size());
  files.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    files.push_back(ImageFile{images[i].name, images[i].prepared, merge::Mark{images[i].name, places[i]}});
  }
  doc.write(files);
  return document(std::move(doc).finish(name), options);
}

}  // namespace pilvar::emit::image::emit
