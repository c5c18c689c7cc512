#include "tag_tree_document.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "selvo/layout/link_payload.hpp"
#include "selvo/layout/paged_document.hpp"
#include "selvo/library/elements/layout/hide_elem.hpp"
#include "selvo/library/elements/model/footnote_elem.hpp"
#include "selvo/library/elements/model/link_marker.hpp"
#include "selvo/library/elements/model/list_elem.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/pdf/pdf_marker_tag.hpp"
#include "selvo/library/introspection/tag.hpp"
#include "selvo/library/layout/cell_grid.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/visualize/shape.hpp"

namespace tag_tree_document {
namespace {

using namespace selvo::library;

class Fuzz final {
 public:
  explicit Fuzz(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  selvo::layout::PagedDocument build() {
    frames_.push_back(Frame::hard(Size{Abs::pt(200), Abs::pt(200)}));
    while (at_ < size_) step(next());
    while (frames_.size() > 1) close_logical();
    pages_.push_back(selvo::layout::Page{std::move(frames_.front()), {}, std::nullopt, 1, std::nullopt});
    selvo::layout::PagedDocument document;
    document.pages = std::move(pages_);
    return document;
  }

 private:
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

  void push(FrameItem item) { frames_.back().push(Point{Abs::pt(10), Abs::pt(y_ += 2)}, std::move(item)); }

  template <class E>
  void start(E fields) {
    Content element = Content::pack(std::move(fields)).located(Location(selvo::utils::Hash128{++locations_}));
    push(FrameItem(ElementTag::start(element, {})));
    started_.push_back(std::move(element));
  }

  void marker(PdfMarkerKind kind) { start(pdf::PdfMarkerTag{Content(), kind}); }

  void step(std::uint8_t op) {
    using V = PdfMarkerKind::Variant;
    switch (op % 25) {
      case 0: start(model::ParElem{}); break;
      case 1: start(model::StrongElem{}); break;
      case 2: start(model::LinkMarker{}); break;
      case 3: start(model::ListElem{}); break;
      case 4: marker(PdfMarkerKind::of(V::ListItemLabel)); break;
      case 5: marker(PdfMarkerKind::of(V::ListItemBody)); break;
      case 6: marker(PdfMarkerKind::of(V::TermsItemBody)); break;
      case 7: start(layout::HideElem{}); break;
      case 8:
      case 9: {
        if (started_.empty()) break;
        const Content& element = started_[next() % started_.size()];
        push(FrameItem(ElementTag::end(*element.location(), 0, {})));
        break;
      }
      case 10:
      case 11:
        push(shape_item(Shape{RectGeometry{Size{Abs::pt(5), Abs::pt(1)}}, Paint(ProcessColor::luma(0)),
                              FillRule::NonZero, std::nullopt}));
        break;
      case 12:
        if (frames_.size() == 1) {
          pages_.push_back(selvo::layout::Page{std::move(frames_.front()), {}, std::nullopt, 1, std::nullopt});
          frames_.front() = Frame::hard(Size{Abs::pt(200), Abs::pt(200)});
          y_ = 0;
        }
        break;
      case 13: start(model::FootnoteElem{{}, FootnoteBody(Content())}); break;
      case 14: {
        // A frame of a started footnote (or of any element, as a broken
        // layout might leave one).
        if (started_.empty() || frames_.size() > 4) break;
        logical_.push_back(GroupParent{*started_[next() % started_.size()].location(), (next() & 1) != 0});
        frames_.push_back(Frame::soft(Size{Abs::pt(100), Abs::pt(20)}));
        break;
      }
      case 15: close_logical(); break;
      case 16: marker(PdfMarkerKind::of(V::ListItemLabel)); break;
      case 17: marker(PdfMarkerKind::of(V::Label)); break;
      case 18: marker(PdfMarkerKind::of(V::BibEntry)); break;
      case 19: marker(PdfMarkerKind::of((next() & 1) != 0 ? V::TermsItemBody : V::TermsItemLabel)); break;
      case 20: marker(PdfMarkerKind::of(V::OutlineBody)); break;
      case 21: marker(PdfMarkerKind::bibliography((next() & 1) != 0)); break;
      case 22: {
        model::TableElem table;
        table.grid = SharedCellGrid(grid(next() % 3 + 1, next() % 3 + 1));
        start(std::move(table));
        break;
      }
      case 23: {
        model::TableCell cell;
        cell.x = Smart<std::uint64_t>(static_cast<std::uint64_t>(next() % 3));
        cell.y = Smart<std::uint64_t>(static_cast<std::uint64_t>(next() % 3));
        cell.is_repeated = (next() & 1) != 0;
        start(std::move(cell));
        break;
      }
      case 24:
        // A link area: an annotation of the link group around it.
        push(FrameItem(LinkItem{selvo::layout::link_payload(Destination(*Url::from_str(Str("https://a.example")))),
                                Size{Abs::pt(5), Abs::pt(2)}}));
        break;
      default: break;
    }
  }

  void close_logical() {
    if (frames_.size() <= 1) return;
    FrameGroup group(std::move(frames_.back()));
    frames_.pop_back();
    group.parent = logical_.back();
    logical_.pop_back();
    frames_.back().push(Point{}, FrameItem(std::move(group)));
  }

  static std::shared_ptr<const CellGrid> grid(std::size_t columns, std::size_t rows) {
    auto made = std::make_shared<CellGrid>();
    made->cols.resize(columns);
    made->rows.resize(rows);
    made->entries.assign(columns * rows, grid::CellEntry(grid::Cell{}));
    made->headers.push_back({grid::Header{0, 1, 1, false}, true});
    return made;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  double y_ = 0;
  std::uint64_t locations_ = 0;
  std::vector<Frame> frames_;
  std::vector<GroupParent> logical_;
  std::vector<selvo::layout::Page> pages_;
  std::vector<Content> started_;
};

}  // namespace

selvo::layout::PagedDocument document(const std::uint8_t* data, std::size_t size) { return Fuzz(data, size).build(); }

}  // namespace tag_tree_document
