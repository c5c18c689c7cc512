#pragma once
// Image documents: one image per page, or contact sheets of several images
// per page. The generator works out every page's size and the size each
// image is placed at, so that large images can be reduced to 200 pixels
// per inch at that size, registers the bytes as virtual files and writes
// one call of the image template per page.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/core/lang.hpp"
#include "pilvar/core/warning.hpp"
#include "pilvar/emit/document.hpp"
#include "pilvar/emit/image/prepare.hpp"
#include "pilvar/emit/image/reduce.hpp"
#include "pilvar/emit/merge.hpp"
#include "pilvar/emit/svo/buf.hpp"
#include "pilvar/emit/virtual_files.hpp"

namespace pilvar::core {
struct ConvertOptions;
}

namespace pilvar::emit::image::emit {

// One input file; the preparation is borrowed for the call of `write`.
struct ImageFile {
  std::string name;  // the display name
  const PreparedImage& prepared;
  std::optional<merge::Mark> mark;  // written on the file's first page only
};

// One contact-sheet cell.
struct Cell {
  std::string path;
  std::string caption;
  std::optional<svo::Val> mark;
};

class ImageDoc final {
 public:
  // `first_file` numbers the first virtual file; `cache` is shared with
  // the other render workers and must outlive the document.
  ImageDoc(const core::ConvertOptions& options, reduce::ReduceCache& cache, std::uint64_t first_file,
           core::Lang lang)
      : options_(options), cache_(cache), first_file_(first_file), lang_(lang) {}
  ImageDoc(const ImageDoc&) = delete;
  ImageDoc& operator=(const ImageDoc&) = delete;

  // The pages of every file, in order; the files' notes become warnings.
  void write(std::span<const ImageFile> files);

  // Registers the bytes to place for `page` at the placed size (points),
  // reduced when asked and worth it; returns the virtual path. Every
  // placement gets its own file.
  std::string register_image(const PreparedPage& page, double width, double height);

  EmitBody finish(std::string_view name) &&;

 private:
  void write_pages(const ImageFile& file);
  void write_sheets(std::span<const ImageFile> files);

  std::vector<VirtualFile> files_;
  svo::SvoBuf body_;
  std::string text_;
  std::vector<core::Warning> warnings_;
  const core::ConvertOptions& options_;
  reduce::ReduceCache& cache_;
  std::uint64_t first_file_ = 0;
  reduce::ReduceTotals totals_;
  core::Lang lang_ = core::Lang::En;
};

// The caption of page `index` (0-based) of a file of `count` pages:
// "{name} ({page}/{pages})" for two pages or more, else the name.
std::string page_caption(std::string_view name, std::size_t index, std::size_t count, core::Lang lang);

// An image of a merged document with its display name.
struct NamedImage {
  std::string name;
  PreparedImage prepared;
};

// The image part of a merged document: every image paired with its place
// (as many as the shorter list holds), each with its bookmark.
EmitOutput emit_merged_placed(std::span<const NamedImage> images, std::span<const merge::Place> places,
                              const core::ConvertOptions& options, std::string_view name, core::Lang lang,
                              reduce::ReduceCache& cache);

}  // namespace pilvar::emit::image::emit
