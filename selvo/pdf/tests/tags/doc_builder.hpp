#pragma once
// Laid-out documents for the tagging tests, built the way layout leaves
// them: located elements with their start and end tags in the frames, text
// runs and shapes between them, frame groups that name a logical parent.

#include <functional>
#include <string_view>
#include <vector>

#include "selvo/library/introspection/tag.hpp"
#include "support/samples.hpp"

namespace selvo::pdf::testing {

class DocBuilder final {
 public:
  DocBuilder() : font_(FontInstance::build(embedded_font("SourceSans3-Regular.ttf"), {})) { new_page(); }

  // The element with a fresh location.
  Content locate(Content element) { return std::move(element).located(Location(utils::Hash128{next_++})); }
  template <class E>
  Content make(E fields) {
    return locate(Content::pack(std::move(fields)));
  }

  void start(const Content& element) { push(FrameItem(ElementTag::start(element, {}))); }
  void end(const Content& element) { push(FrameItem(ElementTag::end(*element.location(), 0, {}))); }
  // Start, body, end.
  void wrap(const Content& element, const std::function<void()>& body) {
    start(element);
    body();
    end(element);
  }
  void text(std::string_view text, double size = 11) { text_in(Locale{}, text, size); }
  // A run in the language and region.
  void text_in(const Locale& locale, std::string_view text, double size = 11) {
    TextItem run = shape_run(font_, text, size);
    run.lang = locale.lang;
    run.region = locale.region;
    push(text_item(std::move(run)));
    y_ += size * 1.4;
  }
  void rect(double width, double height) {
    push(shape_item(Shape{RectGeometry{Size{Abs::pt(width), Abs::pt(height)}}, Paint(ProcessColor::luma(0.5f)),
                          FillRule::NonZero, std::nullopt}));
    y_ += height + 4;
  }
  // Any other item (an image, a link, a shape with its own paint), taking
  // `height` of the page.
  void place(FrameItem item, double height) {
    push(std::move(item));
    y_ += height + 4;
  }
  // A frame group owned by the element at the location (a footnote's entry,
  // a float).
  void logical(const Content& parent, const std::function<void()>& body, bool inherit = false) {
    frames_.push_back(Frame::soft(Size{Abs::pt(300), Abs::pt(100)}));
    body();
    Frame inner = std::move(frames_.back());
    frames_.pop_back();
    FrameGroup group(std::move(inner));
    group.set_parent(GroupParent{*parent.location(), inherit});
    frames_.back().push(Point{Abs::pt(0), Abs::pt(0)}, FrameItem(std::move(group)));
  }
  void new_page() {
    if (!frames_.empty()) finish_page();
    frames_.push_back(Frame::hard(Size{Abs::pt(400), Abs::pt(600)}));
    y_ = 40;
  }
  selvo::layout::PagedDocument finish(std::optional<Locale> locale = Locale{}) {
    finish_page();
    selvo::layout::PagedDocument document;
    document.info.locale = locale;
    document.pages = std::move(pages_);
    return document;
  }

 private:
  void push(FrameItem item) { frames_.back().push(Point{Abs::pt(40), Abs::pt(y_)}, std::move(item)); }
  void finish_page() {
    selvo::layout::Page page{std::move(frames_.front()), {}, std::nullopt, 1, std::nullopt};
    pages_.push_back(std::move(page));
    frames_.clear();
  }

  FontInstance font_;
  std::vector<Frame> frames_;
  std::vector<selvo::layout::Page> pages_;
  std::uint64_t next_ = 1;
  double y_ = 40;
};

}  // namespace selvo::pdf::testing
