#pragma once
// The options of one conversion: every choice a person can make about how a
// job, or one file of it, becomes a PDF. Choices with an `Auto` variant keep
// it; the part of the program that knows the file decides what it means.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "pilvar/core/lang.hpp"
#include "pilvar/core/page.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::core {

enum class BodyFont : std::uint8_t { Sans, Serif, Mono };
enum class AutoToggle : std::uint8_t { Auto, On, Off };
enum class CodeTheme : std::uint8_t { Color, Grayscale, None };
enum class FrontMatter : std::uint8_t { Hide, Show };
enum class TextStyle : std::uint8_t { Auto, Document, Monospace };
enum class ReadAs : std::uint8_t { Auto, Text, Markdown };
enum class ImagePlacement : std::uint8_t { Fit, Fill, Original };
enum class ImageCaption : std::uint8_t { None, FileName };
enum class TableHeader : std::uint8_t { Auto, Yes, No };
enum class CsvDelimiter : std::uint8_t { Auto, Comma, Semicolon, Tab, Pipe };
enum class PdfPageSize : std::uint8_t { Original, FitToChosen };
enum class MathMode : std::uint8_t { Typeset, Source };
enum class DateStyle : std::uint8_t { Iso, Long };
enum class LrcTimestamps : std::uint8_t { Hide, Show };
enum class LrcOrder : std::uint8_t { Time, File };
enum class DataView : std::uint8_t { Code, Readable };
enum class XmlPrefixes : std::uint8_t { Show, Hide };
enum class NbCode : std::uint8_t { Show, Hide };
enum class NbOutputs : std::uint8_t { Show, Hide };

// The character encoding used to read a text source: detected, or a label of
// the encoding list (such as "windows-1252").
struct EncodingChoice {
  enum class Kind : std::uint8_t { Auto, Named };

  Kind kind = Kind::Auto;
  std::string label;

  static EncodingChoice named(std::string label) { return {Kind::Named, std::move(label)}; }

  bool operator==(const EncodingChoice&) const = default;
};

// One image per page, or a contact sheet of `cols` × `rows` images.
struct ImageLayout {
  enum class Kind : std::uint8_t { OnePerPage, ContactSheet };

  Kind kind = Kind::OnePerPage;
  std::uint8_t cols = 0;
  std::uint8_t rows = 0;

  static ImageLayout contact_sheet(std::uint8_t cols, std::uint8_t rows) {
    return {Kind::ContactSheet, cols, rows};
  }

  bool operator==(const ImageLayout&) const = default;
};

// The watermark printed on every page; `custom` is used only by `Custom`.
struct Watermark {
  enum class Kind : std::uint8_t { None, Draft, Confidential, Copy, Custom };

  Kind kind = Kind::None;
  std::string custom;

  static Watermark custom_text(std::string text) { return {Kind::Custom, std::move(text)}; }

  // The text to print in the interface language, or nothing: the catalogue
  // word for the presets, the custom text trimmed of white space.
  std::optional<std::string> text(Lang lang) const;

  bool operator==(const Watermark&) const = default;
};

// Slot templates of a header or footer; each may hold tokens.
struct HeaderFooter {
  std::string left;
  std::string center;
  std::string right;

  bool operator==(const HeaderFooter&) const = default;
};

// The typed text fields whose length is limited.
enum class ExtraField : std::uint8_t {
  Watermark,
  HeaderLeft,
  HeaderCenter,
  HeaderRight,
  FooterLeft,
  FooterCenter,
  FooterRight,
  Title,
  Author,
};

struct ConvertOptions {
  PageSize page_size;
  Orientation orientation = Orientation::Auto;
  Margins margins;
  BodyFont body_font = BodyFont::Sans;
  double body_size_pt = 11.0;
  AutoToggle page_numbers = AutoToggle::Auto;
  CodeTheme code_theme = CodeTheme::Color;
  bool title_from_filename = false;
  FrontMatter md_front_matter = FrontMatter::Hide;
  EncodingChoice encoding;
  TextStyle text_style = TextStyle::Auto;
  std::uint8_t tab_width = 4;
  ReadAs read_as = ReadAs::Auto;
  ImagePlacement image_placement = ImagePlacement::Fit;
  ImageLayout image_layout;
  ImageCaption image_caption = ImageCaption::None;
  bool reduce_images = false;
  AutoToggle line_numbers = AutoToggle::Auto;
  AutoToggle pretty_json = AutoToggle::Auto;
  TableHeader table_header = TableHeader::Auto;
  CsvDelimiter csv_delimiter = CsvDelimiter::Auto;
  bool row_stripes = true;
  bool row_numbers = false;
  bool key_column = true;
  PdfPageSize pdf_page_size = PdfPageSize::Original;
  MathMode math = MathMode::Typeset;
  bool pdf_a = false;
  bool pdf_ua = false;
  Watermark watermark;
  HeaderFooter header;
  HeaderFooter footer;
  bool skip_first_page_hf = false;
  DateStyle date_style = DateStyle::Iso;
  std::optional<std::string> title;
  std::optional<std::string> author;
  LrcTimestamps lrc_timestamps = LrcTimestamps::Hide;
  LrcOrder lrc_order = LrcOrder::Time;
  std::uint8_t lrc_stanza_gap_s = 4;
  DataView data_view = DataView::Code;
  AutoToggle pretty_xml = AutoToggle::Auto;
  XmlPrefixes xml_prefixes = XmlPrefixes::Show;
  NbCode nb_code = NbCode::Show;
  NbOutputs nb_outputs = NbOutputs::Show;
  bool nb_prompts = true;
  std::uint32_t nb_output_max_lines = 200;
  bool nb_respect_hidden = true;

  bool operator==(const ConvertOptions&) const = default;

  // Success, or the first problem as an English text for the log.
  selvo::utils::Expected<void, std::string> validate() const;

  // The text style for a file with this extension (without the dot); never
  // `Auto`: `Monospace` for "log" files, otherwise `Document`.
  TextStyle effective_text_style(std::optional<std::string_view> extension) const;

  // The record as stored for new jobs: encoding, read-as, delimiter and
  // title reset, everything else kept.
  ConvertOptions without_per_file_choices() const;

  // The JSON form: one member per field, in field order.
  nlohmann::ordered_json to_json() const;

  // Reads the JSON form; a missing member takes its default, a member of the
  // wrong type or an unknown variant fails the whole read.
  static selvo::utils::Expected<ConvertOptions, std::string> from_json(const nlohmann::ordered_json& json);
  static selvo::utils::Expected<ConvertOptions, std::string> parse(std::string_view json_text);
};

namespace extras {

// Every `ExtraField` in order.
inline constexpr ExtraField kAll[] = {
    ExtraField::Watermark,  ExtraField::HeaderLeft,  ExtraField::HeaderCenter,
    ExtraField::HeaderRight, ExtraField::FooterLeft, ExtraField::FooterCenter,
    ExtraField::FooterRight, ExtraField::Title,      ExtraField::Author,
};

// The limit in characters (Unicode scalar values).
std::size_t limit(ExtraField field);

// The fields of `options` over their limits, in `ExtraField` order; a
// watermark that is not `Custom` and an absent title or author are skipped.
std::vector<ExtraField> over_limit(const ConvertOptions& options);

}  // namespace extras

// Each variant's name, as it is serialised.
std::string_view to_string(BodyFont value);
std::string_view to_string(AutoToggle value);
std::string_view to_string(CodeTheme value);
std::string_view to_string(FrontMatter value);
std::string_view to_string(EncodingChoice::Kind value);
std::string_view to_string(TextStyle value);
std::string_view to_string(ReadAs value);
std::string_view to_string(ImagePlacement value);
std::string_view to_string(ImageLayout::Kind value);
std::string_view to_string(ImageCaption value);
std::string_view to_string(TableHeader value);
std::string_view to_string(CsvDelimiter value);
std::string_view to_string(PdfPageSize value);
std::string_view to_string(MathMode value);
std::string_view to_string(Watermark::Kind value);
std::string_view to_string(DateStyle value);
std::string_view to_string(LrcTimestamps value);
std::string_view to_string(LrcOrder value);
std::string_view to_string(DataView value);
std::string_view to_string(XmlPrefixes value);
std::string_view to_string(NbCode value);
std::string_view to_string(NbOutputs value);
std::string_view to_string(ExtraField value);

}  // namespace pilvar::core
