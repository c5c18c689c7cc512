// Arbitrary text as a Markdown document under every option the writer
// reads: nothing fails, the body is never empty, and the formula records
// stay inside the markup.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/context.hpp"
#include "pilvar/emit/document.hpp"
#include "pilvar/emit/markdown/markdown.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pilvar;
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  core::ConvertOptions options;
  options.title_from_filename = (flags & 1) != 0;
  options.md_front_matter = (flags & 2) != 0 ? core::FrontMatter::Show : core::FrontMatter::Hide;
  options.pdf_ua = (flags & 4) != 0;
  options.math = (flags & 8) != 0 ? core::MathMode::Source : core::MathMode::Typeset;
  emit::EmitContext context;
  context.label_scope = (flags & 16) != 0 ? 3 : 0;
  const emit::EmitBody body = emit::markdown::emit_body(text, "fuzz", options, context);
  if (body.buf.markup.empty()) std::abort();
  for (const auto& formula : body.buf.formulas)
    if (formula.start > formula.end || formula.end > body.buf.markup.size()) std::abort();
  (void)emit::markdown::first_heading(text);
  (void)emit::markdown::session::first_h1(text);
  return 0;
}
