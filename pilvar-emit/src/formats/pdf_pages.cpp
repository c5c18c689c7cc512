/*
 * Turns a prepared PDF into a body that makes one template call per page and carries the PDF's
 * bytes once, as a virtual file. For each page the sheet size and, when fitting, the drawn size
 * are worked out first and then written as arguments in points. The calls name the file by a path
 * built from the document number, so that argument and the path of the attached file must stay
 * equal.
 */
#include "pilvar/emit/formats/pdf_pages.hpp"

#include <algorithm>
#include <string_view>

#include "pilvar/core/i18n.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/emit/svo/literal.hpp"
#include "pilvar/emit/svo/templates.hpp"

namespace pilvar::emit::pdf {
namespace {

// Below this a PDF side counts as this, so that scaling never divides by 0.
constexpr double kMinSide = 0.000001;

svo::Val points(double value) { return svo::Val::raw(svo::fmt_num(value) + "pt"); }

// The sheet a page is put on and the size it is drawn at; without a drawn size the call gets no
// place-w and place-h.
struct Placing {
  core::PageDims box;
  std::optional<core::PageDims> drawn;  // only when fitting
};

// With Original the sheet is the page itself. Otherwise a 200 by 100 page on a chosen 600 by 800
// sheet, with Auto and margins of 50, gets an 800 by 600 box, a content area of 700 by 500, a
// scale of min(3.5, 5) = 3.5 and a drawn size of 700 by 350.
Placing place(core::PageDims page, const core::ConvertOptions& options) {
  if (options.pdf_page_size == core::PdfPageSize::Original) return {page, std::nullopt};

  const core::PageDims chosen = options.page_size.portrait();
  const double longer = std::max(chosen.width, chosen.height);
  const double shorter = std::min(chosen.width, chosen.height);
  bool landscape = false;
  switch (options.orientation) {
    case core::Orientation::Landscape:
      landscape = true;
      break;
    case core::Orientation::Portrait:
      break;
    case core::Orientation::Auto:
      // The comparison is strict, so a square page gets a portrait sheet.
      landscape = page.width > page.height;
      break;
  }
  const core::PageDims box = landscape ? core::PageDims{longer, shorter} : core::PageDims{shorter, longer};

  const core::Margins::Sides m = options.margins.sides();
  // std::max with the bound first also turns a NaN into the bound.
  const double content_w = std::max(1.0, box.width - m.left - m.right);
  // Margins wider than the box leave a side of 1, not zero or less.
  const double content_h = std::max(1.0, box.height - m.top - m.bottom);
  const double page_w = std::max(kMinSide, page.width);
  const double page_h = std::max(kMinSide, page.height);
  // The smaller ratio keeps the proportions and fits both sides; it may exceed 1, which enlarges
  // small pages.
  const double scale = std::min(content_w / page_w, content_h / page_h);
  return {box, core::PageDims{page_w * scale, page_h * scale}};
}

}  // namespace

EmitBody emit_body(const PreparedPdf& pdf, const std::string& name, const core::ConvertOptions& options,
                   const EmitContext& context, const std::optional<merge::Mark>& mark) {
  std::string path = "/inputs/";
  path += std::to_string(context.document_number);
  path += ".pdf";

  EmitBody body;
  const svo::Val path_val = svo::Val::str(path);
  const std::string total = std::to_string(pdf.pages.size());
  const bool fit = options.pdf_page_size == core::PdfPageSize::FitToChosen;
  for (std::size_t i = 0; i < pdf.pages.size(); ++i) {
    const Placing placing = place(pdf.pages[i], options);
    const std::string number = std::to_string(i + 1);
    std::vector<svo::Arg> args;
    // The most a call takes: six always, two for the drawn size and one for the mark.
    args.reserve(9);
    args.push_back({"", path_val});
    args.push_back({"page", svo::Val::raw(number)});
    args.push_back({"page-w", points(placing.box.width)});
    args.push_back({"page-h", points(placing.box.height)});
    args.push_back({"fit", svo::Val::raw(fit ? "true" : "false")});
    if (placing.drawn) {
      args.push_back({"place-w", points(placing.drawn->width)});
      args.push_back({"place-h", points(placing.drawn->height)});
    }
    args.push_back({"alt", svo::Val::str(core::i18n::t(context.lang, "pdf.embedded_page",
                                                       {{"name", pdf.name}, {"page", number}, {"pages", total}}))});
    // Only the first page carries the mark, so a document is marked once however many pages it
    // has.
    if (i == 0 && mark) args.push_back({"mark", mark->val()});
    body.buf.call_void(svo::templates::kPvrPdfPage, args);
  }
  body.files.push_back(VirtualFile{std::move(path), "pdf", pdf.bytes});
  body.name = name;
  body.lang = context.lang;
  body.kind = core::SourceKind::Pdf;
  return body;
}

}  // namespace pilvar::emit::pdf
