/*
 * Turns one loaded source into an emitted body together with the facts and warnings gathered on
 * the way. Control enters at emit_kind, which writes images, PDFs, notebooks and ebooks from their
 * already loaded payloads and passes every other kind to text_kinds. There the kind is settled
 * first, then the text is read for that kind, and the facts drawn from both steer which emitter
 * runs and how. Refusals come back as an EngineError in place of an output. fold_facts stands
 * apart from this path and joins the facts of several parts into one record.
 */
#include "pilvar/render/dispatch.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <span>

#include "pilvar/core/code_langs.hpp"
#include "pilvar/core/encodings.hpp"
#include "pilvar/emit/code.hpp"
#include "pilvar/emit/context.hpp"
#include "pilvar/emit/formats/csv.hpp"
#include "pilvar/emit/formats/data/document.hpp"
#include "pilvar/emit/formats/data/render.hpp"
#include "pilvar/emit/formats/epub/emit.hpp"
#include "pilvar/emit/formats/epub/read.hpp"
#include "pilvar/emit/formats/lyrics/document.hpp"
#include "pilvar/emit/formats/notebook/document.hpp"
#include "pilvar/emit/formats/notebook/model.hpp"
#include "pilvar/emit/formats/pdf_pages.hpp"
#include "pilvar/emit/formats/xml/parse.hpp"
#include "pilvar/emit/formats/xml/xml_check.hpp"
#include "pilvar/emit/image/emit.hpp"
#include "pilvar/emit/markdown/markdown.hpp"
#include "pilvar/emit/text.hpp"
#include "pilvar/text/decode.hpp"
#include "pilvar/text/json_stream.hpp"
#include "pilvar/text/markdown_score.hpp"
#include "pilvar/text/table.hpp"
#include "selvo/library/visualize/svg_parse.hpp"

namespace pilvar::render::dispatch {
namespace {

using selvo::utils::unexpected;
using core::SourceKind;

// Only the first argument is lowered, so the second must already be lower case or nothing matches.
bool iequals_ascii(std::string_view text, std::string_view lower) { return prepare::ascii_lower(text) == lower; }

// The folder of a source file, "." when its path names none.
std::filesystem::path folder_of(const std::string& path) {
  // A bare name such as "notes.md" has an empty parent path, hence the fallback in the next step.
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

// Of the callers here, only Markdown with a path and notebooks give a folder; the others pass
// none.
emit::EmitContext emit_context(const PartContext& context, std::optional<std::filesystem::path> folder) {
  emit::EmitContext out;
  out.folder = std::move(folder);
  out.label_scope = context.part;
  out.lang = context.lang;
  out.document_number = context.file_base;
  // Without fonts and linked pictures: the reader's own checks only.
  out.svg_readable = [](std::span<const std::uint8_t> bytes) {
    return selvo::library::visualize::svg::parse_svg(bytes, nullptr).has_value();
  };
  return out;
}

// No merge gives no mark, so an emitter can tell a part of a merge from a source converted alone.
std::optional<emit::merge::Mark> mark_of(const std::optional<MergeInfo>& merge) {
  if (!merge) return std::nullopt;
  return emit::merge::Mark{merge->name, merge->place};
}

// The text of a text source as the options read it, with the warnings
// about decoding it.
struct ReadText {
  std::string text;
  std::vector<core::Warning> warnings;
};

// Starts from the text and counts made at loading and replaces them together if the bytes must be
// decoded once more, so that the warnings describe the text returned.
ReadText read_text(const prepare::Loaded& source, SourceKind kind, const core::ConvertOptions& options) {
  ReadText out;
  std::uint64_t replaced = source.raw ? source.raw->replaced : 0;
  std::uint64_t removed = source.removed;
  std::uint64_t color_codes = source.color_codes.value_or(0);
  std::string_view encoding = source.raw ? source.raw->encoding : std::string_view();
  const bool as_text = kind == SourceKind::Text;
  const bool chosen = options.encoding.kind == core::EncodingKind::Named;
  // Whether color_codes is set tells if the loaded text went through the color code filter. A
  // source loaded as Markdown but now read as Text has it unset, so its bytes are decoded again
  // with the filter; the reverse case drops the filter. A named encoding forces a new decode only
  // if its label differs from the one recorded. Without raw bytes there is nothing to decode, and
  // the loaded text stands whatever the options say.
  const bool decode_again =
      source.raw && (as_text != source.color_codes.has_value() || (chosen && options.encoding.label != encoding));
  if (decode_again) {
    const text::TextFilter filter = as_text ? prepare::color_code_filter() : text::TextFilter();
    const std::vector<std::uint8_t>& bytes = *source.raw->bytes;
    const std::optional<std::string_view> label =
        chosen ? std::optional<std::string_view>(options.encoding.label) : std::nullopt;
    text::Decoded decoded = text::decode::decode_with(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), label, filter);
    out.text = std::move(decoded.text);
    replaced = decoded.replaced;
    removed = decoded.removed;
    color_codes = decoded.filtered;
    encoding = decoded.encoding;
  } else {
    out.text = source.text;
  }
  if (replaced > 0) out.warnings.emplace_back(core::Warning::Encoding{std::string(encoding)});
  // The color code count only accompanies the removed count: with nothing removed there is no
  // warning, whatever was filtered.
  if (removed > 0) out.warnings.emplace_back(core::Warning::ControlCharsRemoved{removed, color_codes});
  return out;
}

// Whether the pretty-printing toggle is on for a text.
bool pretty_wanted(core::AutoToggle toggle, std::string_view text) {
  // The text is looked at only for Auto; On and Off decide by themselves.
  if (toggle == core::AutoToggle::Auto) return text::json::looks_minified(text);
  return toggle == core::AutoToggle::On;
}

// Writes the kinds that are read from text. The only failure returned here is a table past its
// column or cell limit; other problems become warnings or facts.
selvo::utils::Expected<KindOutput, EngineError> text_kinds(const prepare::Loaded& source,
                                                            const core::ConvertOptions& options,
                                                            const PartContext& context,
                                                            const std::optional<MergeInfo>& merge) {
  SourceKind kind = source.kind;
  // The option swaps only Markdown and Text with each other. Code, tables and lyrics keep the kind
  // they were loaded with.
  if (kind == SourceKind::Markdown || kind == SourceKind::Text) {
    if (options.read_as == core::ReadAs::Text) kind = SourceKind::Text;
    if (options.read_as == core::ReadAs::Markdown) kind = SourceKind::Markdown;
  }
  // Must come after the kind is settled, as the kind decides whether the color code filter applies
  // to the text.
  ReadText read = read_text(source, kind, options);
  KindOutput out;
  out.warnings = std::move(read.warnings);
  out.facts.kind = kind;
  const std::string* path = source.path();
  const std::optional<std::string> extension = path ? prepare::extension_of(*path) : std::nullopt;
  // Empty both for a source without a path and for a file without an extension; where that
  // matters, the optional above is asked instead.
  const std::string ext = extension.value_or("");

  // Only a hint: the source is still written as Text. It is limited to pasted text and the
  // extensions txt and text, so a file named "build.log" never raises it.
  if (kind == SourceKind::Text && options.read_as == core::ReadAs::Auto &&
      (!path || iequals_ascii(ext, "txt") || iequals_ascii(ext, "text")) &&
      text::markdown_score::looks_like_markdown(read.text)) {
    out.warnings.emplace_back(core::Warning::LooksLikeMarkdown{});
  }
  if (kind == SourceKind::Text) {
    out.facts.text_style = options.effective_text_style(extension ? std::optional<std::string_view>(ext) : std::nullopt);
  }
  if (kind == SourceKind::Code) {
    // Left unset for other extensions, which lets fold_facts tell "does not apply" from "off".
    if (iequals_ascii(ext, "json")) out.facts.pretty_json = pretty_wanted(options.pretty_json, read.text);
    if (extension && core::code_langs::is_xml(ext)) {
      const bool on = pretty_wanted(options.pretty_xml, read.text);
      // The check runs only when the toggle is on, and any problem it returns turns the fact off,
      // even if the option asks for pretty-printing outright.
      out.facts.pretty_xml = on && !emit::formats::xml::parse::check(read.text).has_value();
    }
  }
  // This is the encoding recorded at loading, even when the options named another and read_text
  // decoded with that one.
  if (source.raw) out.facts.detected_encoding = core::encodings::short_name(source.raw->encoding, context.lang);

  const std::string name = source.display_name(context.lang);
  const std::string stem = source.title_stem(context.lang);
  switch (kind) {
    case SourceKind::Markdown: {
      const emit::EmitContext emit = emit_context(context, path ? std::optional(folder_of(*path)) : std::nullopt);
      out.body = emit::markdown::emit_body(read.text, stem, options, emit);
      if (!path) out.body.name = source.paste_title(context.lang).value_or("");
      break;
    }
    case SourceKind::Text: {
      const emit::text::TextOptions text{stem, options.tab_width,
                                         out.facts.text_style.value_or(core::TextStyle::Document)};
      out.body = emit::text::emit_body(read.text, text, emit_context(context, std::nullopt));
      break;
    }
    case SourceKind::Code: {
      // Pasted code has no extension to tell the format by, so it takes the plain code branch and
      // gets no data facts.
      const std::optional<core::DataFormat> format =
          path && extension ? core::code_langs::data_format(ext) : std::nullopt;
      const emit::EmitContext emit = emit_context(context, std::nullopt);
      const emit::formats::xml::ParsedXmlCheck xml;
      if (format && source.kind == SourceKind::Code) {
        if (options.data_view == core::DataView::Readable) {
          auto readable = emit::formats::data::emit_body(read.text, {name, ext, options, *format}, context.lang);
          // On success the break leaves the whole switch. Otherwise control falls through to the
          // code view below, which then also records why the data could not be shown.
          if (readable) {
            out.body = std::move(*readable);
            out.facts.data = DataFacts{true, std::nullopt, core::DataView::Readable, *format};
            break;
          }
        }
        // Worked out even when the code view was asked for, so the facts can say whether the
        // readable view is possible.
        const std::optional<emit::formats::xml::parse::DataProblem> problem =
            emit::formats::data::readable(*format, read.text);
        out.body = emit::code::emit_body({name, ext, read.text}, options, emit, &xml);
        std::optional<std::uint32_t> line;
        if (problem && problem->problem == emit::formats::xml::parse::ProblemKind::JsonSyntax) {
          line = static_cast<std::uint32_t>(std::min<std::uint64_t>(problem->line, UINT32_MAX));
        }
        if (options.data_view == core::DataView::Readable && line) {
          // The code emitter may have given this warning itself; the search keeps it from
          // appearing twice.
          const bool already = std::any_of(out.body.warnings.begin(), out.body.warnings.end(), [](const auto& w) {
            return std::holds_alternative<core::Warning::JsonNotFormatted>(w.kind());
          });
          if (!already) out.body.warnings.emplace_back(core::Warning::JsonNotFormatted{name, *line});
        }
        out.facts.data = DataFacts{!problem.has_value(), line, core::DataView::Code, *format};
      } else {
        out.body = emit::code::emit_body({name, path ? std::string_view(ext) : std::string_view(), read.text},
                                         options, emit, &xml);
      }
      break;
    }
    case SourceKind::Table: {
      const text::table::Table table = text::table::parse_table(read.text, ext, options.csv_delimiter, options.table_header);
      const std::uint64_t columns = emit::table::csv::shown_columns(table);
      // Both limits are tested before anything is written, so an oversized table costs no more
      // than its parsing.
      if (columns > emit::table::csv::kMaxTableColumns) {
        return unexpected(EngineError::of_render(
            fmt::format("this table has {} columns; tables of up to {} columns are converted", columns,
                        emit::table::csv::kMaxTableColumns),
            std::nullopt));
      }
      // The header counts as a row: 99 rows and a header of 4 columns make (99 + 1) * 4 = 400
      // cells.
      const std::uint64_t cells = (table.rows.size() + (table.header ? 1 : 0)) * columns;
      if (cells > emit::table::csv::kMaxTableCells) {
        return unexpected(EngineError::of_render(
            fmt::format("this table has {} cells (rows times columns); tables of up to {} cells are converted",
                        cells, emit::table::csv::kMaxTableCells),
            std::nullopt));
      }
      // Both facts come from the parsed table, not from the options, so they show what was
      // actually settled on.
      out.facts.table_delimiter = std::string(1, table.delimiter);
      out.facts.table_header = table.header.has_value();
      if (table.quotes_ignored) out.warnings.emplace_back(core::Warning::CsvQuotesIgnored{name});
      out.body = emit::table::csv::emit_body(table, {stem, options, mark_of(merge)}, emit_context(context, std::nullopt));
      break;
    }
    // A new SourceKind without a case here or in emit_kind would end up in this branch and be
    // written as lyrics.
    default:  // Lyrics
      out.body = emit::formats::lyrics::emit_body(read.text, stem, emit::formats::lyrics::LyricsOptions::of(options),
                                                  context.part, context.lang);
      break;
  }
  return out;
}

}  // namespace

// The kind is taken as loaded; the read_as option has its effect only in text_kinds. The cache is
// used for images alone.
selvo::utils::Expected<KindOutput, EngineError> emit_kind(const prepare::Loaded& source,
                                                           const core::ConvertOptions& options,
                                                           const PartContext& context,
                                                           const std::optional<MergeInfo>& merge,
                                                           emit::image::reduce::ReduceCache& cache) {
  KindOutput out;
  out.facts.kind = source.kind;
  const std::string* path = source.path();
  switch (source.kind) {
    case SourceKind::Image: {
      if (!source.image) return unexpected(EngineError::of_image_unreadable("no image"));
      emit::image::emit::ImageDoc doc(options, cache, context.file_base, context.lang);
      const std::array files{
          emit::image::emit::ImageFile{source.display_name(context.lang), *source.image, mark_of(merge)}};
      doc.write(files);
      out.body = std::move(doc).finish(source.title_stem(context.lang));
      return out;
    }
    case SourceKind::Pdf: {
      // Tested before the payload, so a lone PDF is reported as already a PDF even if it could not
      // be loaded.
      if (!merge) return unexpected(EngineError::of_already_pdf());
      if (!source.pdf) return unexpected(EngineError::of_pdf_damaged());
      out.body = emit::pdf::emit_body(*source.pdf, source.display_name(context.lang), options,
                                      emit_context(context, std::nullopt), mark_of(merge));
      return out;
    }
    case SourceKind::Notebook: {
      if (!source.notebook) return unexpected(EngineError::of_format(emit::formats::FormatError::notebook_damaged("no notebook")));
      // The folder handed to the emitter comes from the path, so a notebook without one is
      // refused.
      if (!path) return unexpected(EngineError::of_not_yet_supported("ipynb"));
      out.body = emit::formats::notebook::emit_body(*source.notebook, source.title_stem(context.lang), options,
                                                    emit_context(context, folder_of(*path)));
      return out;
    }
    case SourceKind::Ebook: {
      if (!source.book || !path) return unexpected(EngineError::of_format(emit::formats::FormatError::ebook_damaged("no book")));
      out.body = emit::formats::epub::emit::emit_body(*source.book, source.title_stem(context.lang), options,
                                                      context.part, context.lang, context.file_base);
      return out;
    }
    default:
      return text_kinds(source, options, context, merge);
  }
}

void fold_facts(std::optional<SourceFacts>& held, const SourceFacts& part) {
  // The first part is taken whole. A held PDF gives way entirely to the first part of another
  // kind; after that the held kind stays, as do its text style and encoding.
  if (!held || (held->kind == SourceKind::Pdf && part.kind != SourceKind::Pdf)) {
    held = part;
    return;
  }
  const auto either = [](std::optional<bool>& into, const std::optional<bool>& from) {
    // On in one part means on for all, and unset counts as off once another part has a value:
    // unset then false gives false, false then true gives true, and two unset stay unset.
    if (from) into = into.value_or(false) || *from;
  };
  either(held->pretty_json, part.pretty_json);
  either(held->pretty_xml, part.pretty_xml);
  // Delimiter and header are copied as a pair from the first part that has a table, so they never
  // describe two different tables.
  if (!held->table_delimiter && part.table_delimiter) {
    held->table_delimiter = part.table_delimiter;
    held->table_header = part.table_header;
  }
  if (!held->data && part.data) held->data = part.data;
}

}  // namespace pilvar::render::dispatch
