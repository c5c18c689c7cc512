#pragma once
// PDF files placed as images: a document opened once from its bytes, and one
// of its pages with its displayed size. The PDF writer receives the document
// and the page index and places that page as a form of its own.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/visualize/image_format.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/hash.hpp"

class QPDF;

namespace selvo::library::visualize {

// Whether "%PDF-" starts within the first `kSniffLength` bytes.
bool is_pdf(std::span<const std::uint8_t> data);

enum class PdfLoadError : std::uint8_t {
  // The file needs a password to be read.
  Encrypted,
  // Anything else: not a PDF, or damaged beyond repair.
  Unreadable,
};

namespace pdf_detail {

// A page box as its four edges, in points.
struct PageBox {
  double left = 0;
  double bottom = 0;
  double right = 0;
  double top = 0;
};

// What the page tree says of one page; a box that is missing or malformed
// is none (a missing crop box is the media box).
struct PageGeometry {
  std::optional<PageBox> media;
  std::optional<PageBox> crop;
  std::int64_t rotate = 0;
};

}  // namespace pdf_detail

struct PdfDocumentInner {
  // The reader reads `file_bytes` in place; it is declared after them, so
  // that it goes first. Only the PDF writer uses it, under its own lock: the
  // pages' geometry is read once, when the file is opened.
  Bytes file_bytes;
  std::shared_ptr<QPDF> reader_document;
  std::vector<pdf_detail::PageGeometry> pages;
  bool optional_content = false;
};

class PdfDocument final {
 public:
  // Opens the file (memoised by the bytes' hash).
  static utils::Expected<PdfDocument, PdfLoadError> create(const Bytes& bytes);
  // Wraps a finished record (the reader's result).
  static PdfDocument from_inner(std::shared_ptr<const PdfDocumentInner> inner);

  const PdfDocumentInner& inner() const { return *inner_; }
  const Bytes& bytes() const { return inner_->file_bytes; }
  std::uint64_t page_count() const { return inner_->pages.size(); }
  // The catalogue holds optional content properties.
  bool uses_optional_content() const { return inner_->optional_content; }

  // Documents opened from equal bytes are interchangeable.
  friend bool operator==(const PdfDocument& a, const PdfDocument& b) {
    return a.inner_ == b.inner_ || a.inner_->file_bytes == b.inner_->file_bytes;
  }
  friend void hash_into(utils::StableHasher& hasher, const PdfDocument& document) {
    utils::hash_into(hasher, document.inner_->file_bytes.hash());
  }

 private:
  explicit PdfDocument(std::shared_ptr<const PdfDocumentInner> inner) : inner_(std::move(inner)) {}
  std::shared_ptr<const PdfDocumentInner> inner_;
};

enum class PdfPageError : std::uint8_t {
  // The index is not below the page count.
  Missing,
  // The visible area (crop box within media box) has no size, or the boxes
  // cannot be read.
  NoSize,
};

struct PdfImageInner {
  PdfDocument source_document;
  std::uint64_t zero_based_page = 0;
  // Points, as displayed (rotation applied).
  float width = 0;
  float height = 0;
};

class PdfImage final {
 public:
  // Memoised by the document's identity and the index.
  static utils::Expected<PdfImage, PdfPageError> create(const PdfDocument& document, std::uint64_t zero_based_page);

  const PdfDocument& document() const { return inner_->source_document; }
  std::uint64_t page_index() const { return inner_->zero_based_page; }
  float width() const { return inner_->width; }
  float height() const { return inner_->height; }

  friend bool operator==(const PdfImage& a, const PdfImage& b) {
    return a.inner_ == b.inner_ || (a.inner_->zero_based_page == b.inner_->zero_based_page &&
                                    a.inner_->source_document == b.inner_->source_document);
  }
  friend void hash_into(utils::StableHasher& hasher, const PdfImage& image) {
    hash_into(hasher, image.inner_->source_document);
    hasher.write_usize(image.inner_->zero_based_page);
  }

 private:
  explicit PdfImage(std::shared_ptr<const PdfImageInner> inner) : inner_(std::move(inner)) {}
  std::shared_ptr<const PdfImageInner> inner_;
};

namespace pdf_detail {

// The displayed size of a page: the crop box within the media box, rotated.
// None when a side is at most 1/4096 point or not finite; a side below one
// point becomes one point.
std::optional<std::pair<float, float>> displayed_size(const PageBox& media, const PageBox& crop, std::int64_t rotate);

}  // namespace pdf_detail

}  // namespace selvo::library::visualize
