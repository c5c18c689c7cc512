#pragma once
// Reads one input file and makes the document the conversion compiles, with
// default options: the generator is chosen by the file's extension; images
// and PDFs are read as bytes, everything else as text. A developer's
// stand-in for the program's loading and per-kind dispatch.

#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pilvar/core/code_langs.hpp"
#include "pilvar/core/kinds.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/emit/code.hpp"
#include "pilvar/emit/document.hpp"
#include "pilvar/emit/formats/csv.hpp"
#include "pilvar/emit/formats/data/document.hpp"
#include "pilvar/emit/formats/pdf_pages.hpp"
#include "pilvar/emit/image/emit.hpp"
#include "pilvar/emit/image/prepare.hpp"
#include "pilvar/emit/markdown/markdown.hpp"
#include "pilvar/emit/text.hpp"
#include "pilvar/render/convert.hpp"
#include "pilvar/text/decode.hpp"
#include "pilvar/text/table.hpp"
#include "selvo/library/visualize/pdf_image.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::render::tools {

inline std::string lower_extension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

using Prepared = selvo::utils::Expected<PreparedDoc, std::string>;

inline PreparedDoc prepared_body(emit::EmitBody body, core::SourceKind kind, const std::string& name,
                                 const core::ConvertOptions& options) {
  PreparedDoc prepared;
  prepared.facts.kind = kind;
  prepared.lang = body.lang;
  prepared.output = emit::document_named(std::move(body), options, name);
  prepared.warnings = prepared.output.warnings;
  return prepared;
}

// The document of a text with a file name, as the generator of its kind
// writes it with the given options.
inline PreparedDoc prepare_text(std::string_view text, const std::string& name, const std::string& ext,
                                const core::ConvertOptions& options) {
  emit::EmitContext context;
  const core::SourceKind kind = core::kinds::of_extension(ext).value_or(core::SourceKind::Text);
  std::optional<emit::EmitBody> body;
  switch (kind) {
    case core::SourceKind::Markdown:
      body = emit::markdown::emit_body(text, name, options, context);
      break;
    case core::SourceKind::Table: {
      const text::table::Table table =
          text::table::parse_table(text, ext, core::CsvDelimiter::Auto, core::TableHeader::Auto);
      body = emit::table::csv::emit_body(table, {name, options, std::nullopt}, context);
      break;
    }
    case core::SourceKind::Code:
      if (std::optional<core::DataFormat> format = core::code_langs::data_format(ext)) {
        auto data = emit::formats::data::emit_body(text, {name, ext, options, *format}, context.lang);
        if (data) body = std::move(*data);
      }
      if (!body) body = emit::code::emit_body({name, ext, text}, options, context);
      break;
    default:
      body = emit::text::emit_body(text, {name, 4, core::TextStyle::Document}, context);
      break;
  }
  return prepared_body(std::move(*body), kind, name, options);
}

// An image file: its pictures, one per page.
inline Prepared prepare_image(emit::SharedBytes bytes, const std::string& name, const core::ConvertOptions& options) {
  auto image = emit::image::prepare(std::move(bytes));
  if (!image) {
    const std::string why = image.error().message.empty() ? "" : ": " + image.error().message;
    return selvo::utils::unexpected(name + " is not an image the program reads" + why);
  }
  emit::image::reduce::NoCache cache;
  emit::image::emit::ImageDoc doc(options, cache, 0, core::Lang::En);
  const std::array files{emit::image::emit::ImageFile{name, *image, std::nullopt}};
  doc.write(files);
  return prepared_body(std::move(doc).finish(name), core::SourceKind::Image, name, options);
}

// A PDF file: its pages, measured as they are shown.
inline Prepared prepare_pdf(emit::SharedBytes bytes, const std::string& name, const core::ConvertOptions& options) {
  namespace visualize = selvo::library::visualize;
  auto document = visualize::PdfDocument::create(selvo::library::Bytes::copy_from(*bytes));
  if (!document) {
    return selvo::utils::unexpected(name + (document.error() == visualize::PdfLoadError::Encrypted
                                                ? " needs a password"
                                                : " is not a readable PDF"));
  }
  emit::pdf::PreparedPdf pdf{name, {}, std::move(bytes)};
  for (std::uint64_t index = 0; index < document->page_count(); ++index) {
    auto page = visualize::PdfImage::create(*document, index);
    if (!page) return selvo::utils::unexpected(name + ": page " + std::to_string(index + 1) + " has no size");
    pdf.pages.push_back(core::PageDims{page->width(), page->height()});
  }
  const emit::EmitContext context;
  return prepared_body(emit::pdf::emit_body(pdf, name, options, context, std::nullopt), core::SourceKind::Pdf, name,
                       options);
}

// The document of a file's bytes named `name`; the message says why they
// cannot be converted.
inline Prepared prepare_bytes(std::vector<std::uint8_t> bytes, const std::string& name,
                              const core::ConvertOptions& options) {
  const std::string ext = lower_extension(name);
  const std::optional<core::SourceKind> kind = core::kinds::of_extension(ext);
  if (kind == core::SourceKind::Image || kind == core::SourceKind::Pdf) {
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return kind == core::SourceKind::Image ? prepare_image(std::move(shared), name, options)
                                           : prepare_pdf(std::move(shared), name, options);
  }
  const std::string text(bytes.begin(), bytes.end());
  const text::Decoded decoded = text::decode::decode_with(text, std::nullopt);
  return prepare_text(decoded.text, name, ext, options);
}

// The document of a file; the message says why it cannot be read.
inline Prepared prepare_file(const std::filesystem::path& path, const core::ConvertOptions& options) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return selvo::utils::unexpected("cannot read " + path.string());
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return prepare_bytes(std::move(bytes), path.filename().string(), options);
}

}  // namespace pilvar::render::tools
