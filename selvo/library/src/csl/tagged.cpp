// The tagged text form of processor output, for tests and debugging.

#include <array>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "selvo/library/csl/processor.hpp"

namespace selvo::library::csl {
namespace {

// The rules, exactly:
// - Text pieces are written in order; formatting is written as tags that
//   open and close only where a property changes between consecutive
//   pieces, so how the processor splits text into pieces never shows. Tag
//   nesting order, outermost first: <i> (italic), then <b> (bold) or <l>
//   (light), then <sc> (small caps), then <u> (underline), then <sup> or
//   <sub> (superscript, subscript; baseline and none write nothing). When a
//   property changes, close every open tag from the innermost out to that
//   property's tag, then open the tags the next piece needs in nesting
//   order. At the end, and before and after any display group, link or
//   markup, all open tags close.
// - A group with a display writes <block>, <left-margin>, <right-inline> or
//   <indent> around its children; a group without display writes only its
//   children. Marks are not written.
// - Markup writes `$` + its text + `$`. A link writes <a href="URL"> + its
//   text piece (with its formatting tags inside) + </a>. A supplement marker
//   writes {supplement N} (N its item position), formatting tags around it
//   like text.
// - Text is written as it is, without escaping.

constexpr std::size_t kTagLevels = 5;

// The tag each nesting level needs for a formatting, or empty.
std::array<std::string_view, kTagLevels> tags_of(const Formatting& f) {
  return {
      f.font_style == FontStyle::italic ? "i" : "",
      f.font_weight == FontWeight::bold    ? "b"
      : f.font_weight == FontWeight::light ? "l"
                                           : "",
      f.font_variant == FontVariant::small_caps ? "sc" : "",
      f.text_decoration == TextDecoration::underline ? "u" : "",
      f.vertical_align == VerticalAlign::superscript ? "sup"
      : f.vertical_align == VerticalAlign::subscript ? "sub"
                                                     : "",
  };
}

class TaggedWriter {
 public:
  void formatted(const Formatting& formatting, std::string_view text) {
    const auto wanted = tags_of(formatting);
    std::size_t keep = 0;
    while (keep < kTagLevels && open_[keep] == wanted[keep]) ++keep;
    close_from(keep);
    for (std::size_t level = keep; level < kTagLevels; ++level) {
      if (!wanted[level].empty()) fmt::format_to(std::back_inserter(out_), "<{}>", wanted[level]);
      open_[level] = wanted[level];
    }
    out_ += text;
  }

  void close_all() { close_from(0); }

  void elems(std::span<const OutputElem> elems) {
    for (const OutputElem& elem : elems) this->elem(elem);
  }

  void elem(const OutputElem& elem) {
    if (const auto* piece = std::get_if<TextPiece>(&elem.value)) {
      formatted(piece->formatting, piece->text);
    } else if (const auto* group = std::get_if<Group>(&elem.value)) {
      const std::string_view tag = group->display == Display::block          ? "block"
                                   : group->display == Display::left_margin  ? "left-margin"
                                   : group->display == Display::right_inline ? "right-inline"
                                   : group->display == Display::indent       ? "indent"
                                                                             : "";
      if (tag.empty()) {
        elems(group->children);
        return;
      }
      close_all();
      fmt::format_to(std::back_inserter(out_), "<{}>", tag);
      elems(group->children);
      close_all();
      fmt::format_to(std::back_inserter(out_), "</{}>", tag);
    } else if (const auto* markup = std::get_if<Markup>(&elem.value)) {
      close_all();
      out_ += '$';
      out_ += markup->text;
      out_ += '$';
    } else if (const auto* link = std::get_if<Link>(&elem.value)) {
      close_all();
      fmt::format_to(std::back_inserter(out_), "<a href=\"{}\">", link->url);
      formatted(link->text.formatting, link->text.text);
      close_all();
      out_ += "</a>";
    } else if (const auto* marker = std::get_if<SupplementMarker>(&elem.value)) {
      formatted(marker->formatting, fmt::format("{{supplement {}}}", marker->item));
    }
  }

  std::string take() {
    close_all();
    return std::move(out_);
  }

 private:
  void close_from(std::size_t level) {
    for (std::size_t at = kTagLevels; at-- > level;) {
      if (!open_[at].empty()) fmt::format_to(std::back_inserter(out_), "</{}>", open_[at]);
      open_[at] = {};
    }
  }

  std::string out_;
  std::array<std::string_view, kTagLevels> open_{};
};

}  // namespace

std::string to_tagged_text(std::span<const OutputElem> elems) {
  TaggedWriter writer;
  writer.elems(elems);
  return writer.take();
}

}  // namespace selvo::library::csl
