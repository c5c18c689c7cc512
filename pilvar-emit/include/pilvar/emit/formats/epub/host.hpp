#pragma once
// The converter's host while a book chapter is converted: its book hooks
// answer what depends on the book (images, inline SVG, links, labels,
// table-of-contents marks, heading numbers) from the book's state and
// record there what they learn. One host serves one chapter; the state
// serves the whole book.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pilvar/emit/formats/epub/state.hpp"
#include "pilvar/emit/formats/html/convert.hpp"

namespace pilvar::emit::formats::epub::host {

class BookHost final : public html::HtmlHost {
 public:
  explicit BookHost(state::BookState& state) : hooks_(state) {}
  BookHost(const BookHost&) = delete;
  BookHost& operator=(const BookHost&) = delete;

  // Book images go through the hooks, never through the plain-mode image.
  std::optional<html::ImageRef> image(std::string_view) override { return std::nullopt; }
  std::uint8_t heading_depth(std::uint8_t level) override { return level; }
  html::BookHooks* book() override { return &hooks_; }

 private:
  // A member rather than a second base: the two interfaces both name an
  // `image` operation, with different results.
  class Hooks final : public html::BookHooks {
   public:
    explicit Hooks(state::BookState& state) : state_(state) {}

    selvo::utils::Expected<html::ImageRef, html::ImageFailure> image(std::string_view address) override;
    std::optional<html::ImageRef> svg(std::string_view svg_text) override;
    html::BookLink link(std::string_view href) override;
    std::optional<svo::Label> anchor(std::string_view id) override;
    std::vector<html::TocMark> toc_marks(std::string_view id) override;
    html::BookHeading heading(std::uint8_t level) override;
    void marks_written(std::span<const html::TocMark> marks) override;
    std::optional<std::vector<html::TocMark>> chapter_marks() override;

   private:
    const std::string& chapter_path() const;
    selvo::utils::Unexpected<html::ImageFailure> missing(std::string_view address, html::ImageFailure failure);

    state::BookState& state_;
  };

  Hooks hooks_;
};

}  // namespace pilvar::emit::formats::epub::host
