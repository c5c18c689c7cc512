/*
 * Interprets a byte string as a small program that builds a paged document. Each step takes one
 * byte modulo 25 as its operation, and some steps read further bytes as arguments. Items go to the
 * last frame of a stack whose bottom is the current page and whose upper frames are open groups.
 * When the bytes run out, the groups still open are closed from the inside out, and then the last
 * page is stored.
 */
#include "tag_tree_document.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "selvo/layout/link_payload.hpp"
#include "selvo/layout/paged_document.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/library/introspection/tag.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/visualize/shape.hpp"
#include "tag_tree_elements.hpp"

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
  // Gives 0 past the end, so a step whose arguments are cut off still completes.
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

  void push(FrameItem item) { frames_.back().push(Point{Abs::pt(10), Abs::pt(y_ += 2)}, std::move(item)); }

  // Locations count up from 1, so no two elements share one. The element is kept so that later end
  // tags and groups can refer to it.
  void start(Content fields) {
    Content element = std::move(fields).located(Location(selvo::utils::Hash128{++locations_}));
    push(FrameItem(ElementTag::start(element, {})));
    started_.push_back(std::move(element));
  }

  void step(std::uint8_t op) {
    switch (op % 25) {
      case 8:
      case 9: {
        if (started_.empty()) break;
        // The element stays in the list after its end tag, so it can be ended again, on another
        // page or out of order.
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
        // A page can break only while no group is open; otherwise the step does nothing.
        if (frames_.size() == 1) {
          pages_.push_back(selvo::layout::Page{std::move(frames_.front()), {}, std::nullopt, 1, std::nullopt});
          frames_.front() = Frame::hard(Size{Abs::pt(200), Abs::pt(200)});
          y_ = 0;
        }
        break;
      case 14: {
        // A frame of a started footnote (or of any element, as a broken
        // layout might leave one).
        if (started_.empty() || frames_.size() > 4) break;
        // Braces evaluate from left to right: the first byte picks the element, the low bit of the
        // second sets the flag.
        logical_.push_back(GroupParent{*started_[next() % started_.size()].location(), (next() & 1) != 0});
        frames_.push_back(Frame::soft(Size{Abs::pt(100), Abs::pt(20)}));
        break;
      }
      case 15: close_logical(); break;
      case 24:
        // A link area: an annotation of the link group around it.
        push(FrameItem(LinkItem{selvo::layout::link_payload(Destination(*Url::from_str(Str("https://a.example")))),
                                Size{Abs::pt(5), Abs::pt(2)}}));
        break;
      default:
        if (std::optional<Content> element = tag_tree_elements::element_of(op % 25, [this] { return next(); })) {
          start(std::move(*element));
        }
        break;
    }
  }

  // The page's own frame is not closed here. The group is taken off the stack before it is pushed,
  // so that it lands in the frame around it.
  void close_logical() {
    if (frames_.size() <= 1) return;
    FrameGroup group(std::move(frames_.back()));
    frames_.pop_back();
    group.set_parent(logical_.back());
    logical_.pop_back();
    frames_.back().push(Point{}, FrameItem(std::move(group)));
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  double y_ = 0;
  std::uint64_t locations_ = 0;
  std::vector<Frame> frames_;
  // One parent for each frame above the bottom one; both stacks must grow and shrink together.
  std::vector<GroupParent> logical_;
  std::vector<selvo::layout::Page> pages_;
  std::vector<Content> started_;
};

}  // namespace

selvo::layout::PagedDocument document(const std::uint8_t* data, std::size_t size) { return Fuzz(data, size).build(); }

}  // namespace tag_tree_document
