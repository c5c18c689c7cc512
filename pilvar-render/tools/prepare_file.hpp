#pragma once
// Reads one input file and makes the document the conversion compiles, with
// default options: the generator is chosen by the file's extension. A
// developer's stand-in for the program's loading and per-kind dispatch.

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "pilvar/core/code_langs.hpp"
#include "pilvar/core/kinds.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/emit/code.hpp"
#include "pilvar/emit/document.hpp"
#include "pilvar/emit/formats/csv.hpp"
#include "pilvar/emit/formats/data/document.hpp"
#include "pilvar/emit/markdown/markdown.hpp"
#include "pilvar/emit/text.hpp"
#include "pilvar/render/convert.hpp"
#include "pilvar/text/decode.hpp"
#include "pilvar/text/table.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::render::tools {

inline std::string lower_extension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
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
  PreparedDoc prepared;
  prepared.facts.kind = kind;
  prepared.lang = body->lang;
  prepared.output = emit::document_named(std::move(*body), options, name);
  prepared.warnings = prepared.output.warnings;
  return prepared;
}

// The document of a file; the message says why it cannot be read.
inline selvo::utils::Expected<PreparedDoc, std::string> prepare_file(const std::filesystem::path& path,
                                                                     const core::ConvertOptions& options) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return selvo::utils::unexpected("cannot read " + path.string());
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const text::Decoded decoded = text::decode::decode_with(bytes, std::nullopt);
  return prepare_text(decoded.text, path.filename().string(), lower_extension(path), options);
}

}  // namespace pilvar::render::tools
