#pragma once
// Hosts for the HTML converter's tests: a notebook-like host that accepts
// data URIs, and a book whose answers each test sets up and whose calls it
// records.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/emit/formats/html/convert.hpp"

namespace pilvar::emit::formats::html::test {

class FakeBook final : public BookHooks {
 public:
  std::map<std::string, ImageRef, std::less<>> images;  // anything else is not found
  std::optional<ImageRef> svg_result;
  std::map<std::string, BookLink, std::less<>> links;
  std::map<std::string, std::string, std::less<>> anchors;  // id to label name, given out once
  std::map<std::string, std::vector<TocMark>, std::less<>> marks;
  std::optional<std::vector<TocMark>> start_marks = std::vector<TocMark>{};
  std::uint32_t next_heading = 1;

  std::vector<std::string> svg_texts;
  std::vector<std::vector<TocMark>> written;
  int chapter_marks_calls = 0;

  selvo::utils::Expected<ImageRef, ImageFailure> image(std::string_view address) override {
    const auto found = images.find(address);
    if (found == images.end()) return selvo::utils::unexpected(ImageFailure::NotFound);
    return found->second;
  }
  std::optional<ImageRef> svg(std::string_view svg_text) override {
    svg_texts.emplace_back(svg_text);
    return svg_result;
  }
  BookLink link(std::string_view href) override {
    const auto found = links.find(href);
    return found == links.end() ? BookLink{NoLink{}} : found->second;
  }
  std::optional<svo::Label> anchor(std::string_view id) override {
    const auto found = anchors.find(id);
    if (found == anchors.end()) return std::nullopt;
    std::optional<svo::Label> label = svo::Label::make(found->second);
    anchors.erase(found);
    return label;
  }
  std::vector<TocMark> toc_marks(std::string_view id) override {
    const auto found = marks.find(id);
    return found == marks.end() ? std::vector<TocMark>{} : found->second;
  }
  BookHeading heading(std::uint8_t) override { return {next_heading++, true}; }
  void marks_written(std::span<const TocMark> list) override { written.emplace_back(list.begin(), list.end()); }
  std::optional<std::vector<TocMark>> chapter_marks() override {
    ++chapter_marks_calls;
    return start_marks;
  }
};

class FakeHost final : public HtmlHost {
 public:
  FakeBook* book_hooks = nullptr;
  std::vector<std::string> image_requests;

  // Any data URI but one saying "broken" is a 640 by 480 picture.
  std::optional<ImageRef> image(std::string_view src) override {
    image_requests.emplace_back(src);
    if (src.find("broken") != std::string_view::npos) return std::nullopt;
    return ImageRef{"/inputs/0.png", {{640, 480}}};
  }
  // Notebook outputs sit below the cell's own headings.
  std::uint8_t heading_depth(std::uint8_t level) override { return static_cast<std::uint8_t>(level + 1); }
  BookHooks* book() override { return book_hooks; }
};

}  // namespace pilvar::emit::formats::html::test
