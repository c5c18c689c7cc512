// Arbitrary bytes through the notebook reader and, when it reads them, the
// whole notebook document: the reader refuses only with the notebook kinds,
// the size estimate of what it reads grows with what is shown and shrinks
// with the line limit, and the document never fails, never comes out empty
// and keeps its formula records inside its markup.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/context.hpp"
#include "pilvar/emit/document.hpp"
#include "pilvar/emit/formats/notebook/document.hpp"
#include "pilvar/emit/formats/notebook/model.hpp"
#include "pilvar/emit/formats/notebook/read.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pilvar::emit::formats;
  const auto result = notebook::read::parse(std::span(data, size));
  if (!result.has_value()) {
    const FormatError& error = result.error();
    switch (error.kind()) {
      case FormatError::Kind::NotebookTooLarge:
      case FormatError::Kind::NotebookOldFormat:
      case FormatError::Kind::NotebookTooComplex:
      case FormatError::Kind::NotebookDamaged:
        break;
      default:
        std::abort();
    }
    if (error.fmt().compare(0, error.code().size(), error.code()) != 0) std::abort();
    return 0;
  }

  const notebook::Notebook& nb = *result.value();
  if (nb.title && nb.title->empty()) std::abort();
  if (nb.language && nb.language->empty()) std::abort();
  const std::uint64_t all_lines = nb.text_len(0, true, true);
  for (const std::uint32_t limit : {0u, 1u, 3u, 200u}) {
    const std::uint64_t full = nb.text_len(limit, true, true);
    const std::uint64_t sources = nb.text_len(limit, true, false);
    const std::uint64_t outputs = nb.text_len(limit, false, true);
    const std::uint64_t prose = nb.text_len(limit, false, false);
    if (prose > sources || prose > outputs || sources > full || outputs > full) std::abort();
    if (full + prose != sources + outputs) std::abort();
    if (full > all_lines) std::abort();
  }

  // The defaults, and every switch turned the other way, with a tiny line
  // limit so that trimming is reached.
  for (const bool flipped : {false, true}) {
    pilvar::core::ConvertOptions options;
    pilvar::emit::EmitContext context;
    if (flipped) {
      options.nb_respect_hidden = false;
      options.nb_output_max_lines = 1;
      options.pdf_ua = true;
      options.math = pilvar::core::MathMode::Source;
      options.nb_code = size % 2 == 0 ? pilvar::core::NbCode::Hide : pilvar::core::NbCode::Show;
      context.lang = pilvar::core::Lang::Es;
      context.document_number = 7;
    }
    const pilvar::emit::EmitBody body = notebook::emit_body(nb, "fuzz.ipynb", options, context);
    if (body.buf.markup.empty() || body.kind != pilvar::core::SourceKind::Notebook) std::abort();
    for (const auto& formula : body.buf.formulas) {
      if (formula.start > formula.end || formula.end > body.buf.markup.size()) std::abort();
    }
  }
  return 0;
}
