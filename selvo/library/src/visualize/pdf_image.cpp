#include "selvo/library/visualize/pdf_image.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "selvo/utils/memo.hpp"
#include "selvo/utils/timing.hpp"
#include "pdf_reader.hpp"

namespace selvo::library::visualize {

bool is_pdf(std::span<const std::uint8_t> data) {
  const std::string_view head(reinterpret_cast<const char*>(data.data()), std::min(data.size(), kSniffLength));
  return head.find("%PDF-") != std::string_view::npos;
}

namespace pdf_detail {

std::optional<std::pair<float, float>> displayed_size(const PageBox& media, const PageBox& crop, std::int64_t rotate) {
  const double left = std::max(media.left, crop.left);
  const double right = std::min(media.right, crop.right);
  const double bottom = std::max(media.bottom, crop.bottom);
  const double top = std::min(media.top, crop.top);
  auto width = static_cast<float>(right < left ? 0.0 : right - left);
  auto height = static_cast<float>(top < bottom ? 0.0 : top - bottom);
  // A page without area cannot be placed: it is refused rather than given
  // some paper size it never had.
  static constexpr float kMinSide = 1.0f / 4096.0f;
  if (!std::isfinite(width) || !std::isfinite(height) || width <= kMinSide || height <= kMinSide) {
    return std::nullopt;
  }
  width = std::max(width, 1.0f);
  height = std::max(height, 1.0f);
  const std::int64_t quarter = ((rotate % 360) + 360) % 360;
  if (quarter == 90 || quarter == 270) std::swap(width, height);
  return std::pair{width, height};
}

}  // namespace pdf_detail

namespace {

using utils::unexpected;
using pdf_detail::PageBox;

PageBox to_box(const pdf_reader::Box& box) { return PageBox{box.left, box.bottom, box.right, box.top}; }

using DocumentResult = utils::Expected<PdfDocument, PdfLoadError>;

DocumentResult open(const Bytes& bytes) {
  const auto timing = utils::TimingScope::create("load pdf document");
  auto inner = std::make_shared<PdfDocumentInner>();
  inner->file_bytes = bytes;
  const std::span<const std::uint8_t> data = inner->file_bytes.as_slice();
  pdf_reader::Opened opened = pdf_reader::open(data.data(), data.size());
  if (opened.status == pdf_reader::Status::Encrypted) return unexpected(PdfLoadError::Encrypted);
  if (opened.status != pdf_reader::Status::Ok) return unexpected(PdfLoadError::Unreadable);
  inner->reader_document = std::move(opened.document);
  inner->optional_content = opened.optional_content;
  inner->pages.reserve(opened.pages.size());
  for (const pdf_reader::Page& page : opened.pages) {
    pdf_detail::PageGeometry geometry;
    if (page.has_media) geometry.media = to_box(page.media);
    if (page.has_crop) geometry.crop = to_box(page.crop);
    geometry.rotate = page.rotate;
    inner->pages.push_back(geometry);
  }
  return PdfDocument::from_inner(std::move(inner));
}

// The page runs laid out side by side meet the pages of one added PDF at
// once, and each that missed the memo opened the whole file (a file of
// 20,000 pages takes a good part of a second to open, four times over on
// four threads). While one thread opens a file, the others that want it
// wait and then find it in the memo.
class OpenedAlone final {
 public:
  explicit OpenedAlone(utils::Hash128 key) : key_(key) {
    State& state = shared();
    std::unique_lock lock(state.mutex);
    state.done.wait(lock, [&] {
      return std::find(state.opening.begin(), state.opening.end(), key_) == state.opening.end();
    });
    state.opening.push_back(key_);
  }
  OpenedAlone(const OpenedAlone&) = delete;
  OpenedAlone& operator=(const OpenedAlone&) = delete;
  ~OpenedAlone() {
    State& state = shared();
    {
      const std::lock_guard lock(state.mutex);
      state.opening.erase(std::find(state.opening.begin(), state.opening.end(), key_));
    }
    state.done.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable done;
    std::vector<utils::Hash128> opening;  // the files being opened, a few at most
  };
  // Never destroyed: a memoised open may still run as the process exits.
  static State& shared() {
    static State& state = *new State;
    return state;
  }

  utils::Hash128 key_;
};

}  // namespace

PdfDocument PdfDocument::from_inner(std::shared_ptr<const PdfDocumentInner> inner) {
  return PdfDocument(std::move(inner));
}

utils::Expected<PdfDocument, PdfLoadError> PdfDocument::create(const Bytes& bytes) {
  static auto& cache = *new utils::MemoCache<DocumentResult>([](const DocumentResult& result) {
    return result ? result->bytes().size() : std::size_t{0};
  });
  const utils::Hash128 key = bytes.hash();
  const OpenedAlone alone(key);
  return cache.call(key, [&] { return open(bytes); });
}

utils::Expected<PdfImage, PdfPageError> PdfImage::create(const PdfDocument& document, std::uint64_t zero_based_page) {
  using Result = utils::Expected<PdfImage, PdfPageError>;
  static auto& cache = *new utils::MemoCache<Result>;
  utils::StableHasher hasher;
  hash_into(hasher, document);
  hasher.write_usize(zero_based_page);
  return cache.call(hasher.finish128(), [&]() -> Result {
    if (zero_based_page >= document.page_count()) return unexpected(PdfPageError::Missing);
    const pdf_detail::PageGeometry& page = document.inner().pages[zero_based_page];
    if (!page.media || !page.crop) return unexpected(PdfPageError::NoSize);
    const auto size = pdf_detail::displayed_size(*page.media, *page.crop, page.rotate);
    if (!size) return unexpected(PdfPageError::NoSize);
    return PdfImage(std::make_shared<const PdfImageInner>(
        PdfImageInner{document, zero_based_page, size->first, size->second}));
  });
}

}  // namespace selvo::library::visualize
