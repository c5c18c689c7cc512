#pragma once
// An added PDF as a document of its own pages, each drawn from the PDF at
// its own size or scaled into the chosen page and margins.

#include <optional>
#include <string>
#include <vector>

#include "pilvar/core/page.hpp"
#include "pilvar/emit/context.hpp"
#include "pilvar/emit/document.hpp"
#include "pilvar/emit/merge.hpp"
#include "pilvar/emit/virtual_files.hpp"

namespace pilvar::core {
struct ConvertOptions;
}

namespace pilvar::emit::pdf {

// What the pipeline measured of a PDF: page sizes in points as the pages
// are shown (rotation applied), and the file's bytes.
struct PreparedPdf {
  std::string name;
  std::vector<core::PageDims> pages;
  SharedBytes bytes;
};

// The body of a PDF document named `name` (kept as given). Of the context
// it reads the document number, which numbers the PDF's virtual file, and
// the language. In a merged document `mark` is the file's bookmark.
EmitBody emit_body(const PreparedPdf& pdf, const std::string& name, const core::ConvertOptions& options,
                   const EmitContext& context, const std::optional<merge::Mark>& mark);

}  // namespace pilvar::emit::pdf
