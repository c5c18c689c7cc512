#pragma once
// What a typeset document's pages tell before export: content past the
// page's edge, characters no font could draw, text too small to read and a
// very long document, together with the templates' reports. Never fails and
// never changes the document. Lengths in points, positions from the page's
// top-left corner with y downwards.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pilvar/core/warning.hpp"
#include "pilvar/render/theme.hpp"
#include "selvo/layout/paged_document.hpp"

namespace pilvar::render::diagnose {

struct Box {
  double x = 0, y = 0, width = 0, height = 0;
};

struct TextRun {
  std::string text;
  // The characters of the glyphs the font has none for, in glyph order.
  std::vector<char32_t> missing;
  std::uint64_t page = 0;  // from 1
  Box box;                 // its visible part
  double size = 0;         // the font size as drawn on the page
  bool in_artifact = false;
  bool in_equation = false;
};

struct ImageBox {
  std::uint64_t page = 0;
  Box box;
  bool in_artifact = false;
};

struct LayoutWalk {
  std::vector<std::pair<double, double>> page_sizes;  // width, height
  std::vector<TextRun> runs;
  std::vector<ImageBox> images;

  // Every missing character with its page, run by run.
  std::vector<std::pair<std::uint64_t, char32_t>> missing_glyphs() const;
};

struct Margins {
  double top = 0, right = 0, bottom = 0, left = 0;
};

struct Limits {
  double overflow_tolerance = 0.5;
  double min_text = 7.0;
  double min_equation_text = 4.5;
};

struct LayoutReport {
  std::vector<std::pair<double, double>> page_sizes;
  std::vector<core::Warning> warnings;
};

// More pages than this make the large-document warning.
inline constexpr std::uint64_t kLargeDocumentPages = 500;

namespace walk {
LayoutWalk walk(const selvo::layout::PagedDocument& document);
}  // namespace walk

// One margin record per page from the page-margins reports (the last one
// for a page wins; pages outside the document are ignored).
std::vector<Margins> page_margins(const std::vector<theme::TemplateReport>& reports, std::size_t pages);

std::vector<core::Warning> overflowing(const LayoutWalk& walk, const std::vector<Margins>& margins,
                                       double tolerance);

// The checks on a walk and the templates' reports, in the order the
// warnings are given.
LayoutReport diagnose_walk(const LayoutWalk& walk, const std::vector<theme::TemplateReport>& reports,
                           const Limits& limits);

LayoutReport diagnose(const selvo::layout::PagedDocument& document, const Limits& limits);
// The same for a document handed over (a copy sharing the frames of one
// being exported, say): each page's frame is let go once it is looked over.
LayoutReport diagnose(selvo::layout::PagedDocument&& document, const Limits& limits);
// The same with the templates' reports read before (theme::theme_warnings),
// the only part that asks the introspector: the document may come without.
LayoutReport diagnose(selvo::layout::PagedDocument&& document, const std::vector<theme::TemplateReport>& reports,
                      const Limits& limits);

}  // namespace pilvar::render::diagnose
