#include "pilvar/core/options.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "ascii.hpp"
#include "pilvar/core/encodings.hpp"
#include "pilvar/core/i18n.hpp"
#include "pilvar/core/utf8.hpp"

namespace pilvar::core {
namespace {

using Json = nlohmann::ordered_json;
using selvo::utils::Expected;
using selvo::utils::unexpected;

template <class E, std::size_t N>
std::string_view name_in(const std::array<std::string_view, N>& names, E value) {
  return names[static_cast<std::size_t>(value)];
}

constexpr std::array<std::string_view, 3> kBodyFont = {"Sans", "Serif", "Mono"};
constexpr std::array<std::string_view, 3> kAutoToggle = {"Auto", "On", "Off"};
constexpr std::array<std::string_view, 3> kCodeTheme = {"Color", "Grayscale", "None"};
constexpr std::array<std::string_view, 2> kFrontMatter = {"Hide", "Show"};
constexpr std::array<std::string_view, 2> kEncodingKind = {"Auto", "Named"};
constexpr std::array<std::string_view, 3> kTextStyle = {"Auto", "Document", "Monospace"};
constexpr std::array<std::string_view, 3> kReadAs = {"Auto", "Text", "Markdown"};
constexpr std::array<std::string_view, 3> kImagePlacement = {"Fit", "Fill", "Original"};
constexpr std::array<std::string_view, 2> kImageLayout = {"OnePerPage", "ContactSheet"};
constexpr std::array<std::string_view, 2> kImageCaption = {"None", "FileName"};
constexpr std::array<std::string_view, 3> kTableHeader = {"Auto", "Yes", "No"};
constexpr std::array<std::string_view, 5> kCsvDelimiter = {"Auto", "Comma", "Semicolon", "Tab", "Pipe"};
constexpr std::array<std::string_view, 2> kPdfPageSize = {"Original", "FitToChosen"};
constexpr std::array<std::string_view, 2> kMathMode = {"Typeset", "Source"};
constexpr std::array<std::string_view, 5> kWatermark = {"None", "Draft", "Confidential", "Copy", "Custom"};
constexpr std::array<std::string_view, 2> kDateStyle = {"Iso", "Long"};
constexpr std::array<std::string_view, 2> kLrcTimestamps = {"Hide", "Show"};
constexpr std::array<std::string_view, 2> kLrcOrder = {"Time", "File"};
constexpr std::array<std::string_view, 2> kDataView = {"Code", "Readable"};
constexpr std::array<std::string_view, 2> kXmlPrefixes = {"Show", "Hide"};
constexpr std::array<std::string_view, 2> kNbCode = {"Show", "Hide"};
constexpr std::array<std::string_view, 2> kNbOutputs = {"Show", "Hide"};
constexpr std::array<std::string_view, 9> kExtraField = {
    "Watermark", "HeaderLeft", "HeaderCenter", "HeaderRight", "FooterLeft",
    "FooterCenter", "FooterRight", "Title", "Author"};
constexpr std::array<std::string_view, 9> kPageSize = {"Letter",  "A4",        "Legal", "A3",    "A5",
                                                       "Tabloid", "Executive", "B5",    "Custom"};
constexpr std::array<std::string_view, 4> kMargins = {"Narrow", "Normal", "Wide", "Custom"};
constexpr std::array<std::string_view, 3> kOrientation = {"Auto", "Portrait", "Landscape"};

// Shortest decimal form that reads back to the same value, never with an
// exponent; whole numbers have no fractional part.
std::string shortest(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

// A text in double quotes, with quotes, backslashes and control characters
// escaped.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = utf8::next(text, pos);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          char hex[8];
          const auto r = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(c), 16);
          out += "\\u{" + std::string(hex, r.ptr) + "}";
        } else {
          out.append(text.substr(start, pos - start));
        }
    }
  }
  out += '"';
  return out;
}

// Reading the JSON form. Each reader throws ReadError with the member's name.
struct ReadError {
  std::string message;
};

[[noreturn]] void fail(std::string_view member, std::string_view what) {
  throw ReadError{std::string(member) + ": " + std::string(what)};
}

template <class E, std::size_t N>
E read_name(const Json& value, const std::array<std::string_view, N>& names, std::string_view member) {
  if (!value.is_string()) fail(member, "expected a variant name, found " + value.dump());
  const auto& text = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<E>(i);
  }
  fail(member, "unknown variant " + value.dump());
}

double read_number(const Json& value, std::string_view member) {
  if (!value.is_number()) fail(member, "expected a number, found " + value.dump());
  return value.get<double>();
}

template <class T>
T read_unsigned(const Json& value, std::string_view member) {
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<T>::max()) {
    return static_cast<T>(value.get<std::uint64_t>());
  }
  fail(member, "expected an integer from 0 to " + std::to_string(std::numeric_limits<T>::max()) +
                   ", found " + value.dump());
}

bool read_bool(const Json& value, std::string_view member) {
  if (!value.is_boolean()) fail(member, "expected a boolean, found " + value.dump());
  return value.get<bool>();
}

std::string read_string(const Json& value, std::string_view member) {
  if (!value.is_string()) fail(member, "expected a string, found " + value.dump());
  return value.get<std::string>();
}

// The variant with data: an object with exactly one member, the variant's name.
const Json* variant_data(const Json& value, std::string_view variant, std::string_view member) {
  if (!value.is_object() || value.size() != 1) return nullptr;
  const auto it = value.find(std::string(variant));
  if (it == value.end()) fail(member, "unknown variant " + value.dump());
  return &*it;
}

const Json& required(const Json& object, std::string_view name, std::string_view member) {
  const auto it = object.find(std::string(name));
  if (it == object.end()) fail(member, "missing member " + std::string(name));
  return *it;
}

PageSize read_page_size(const Json& value) {
  constexpr std::string_view member = "page_size";
  if (const Json* data = variant_data(value, "Custom", member)) {
    if (!data->is_object()) fail(member, "expected an object for Custom");
    return PageSize::custom(read_number(required(*data, "w_pt", member), member),
                            read_number(required(*data, "h_pt", member), member));
  }
  const auto kind = read_name<PageSize::Kind>(value, kPageSize, member);
  if (kind == PageSize::Kind::Custom) fail(member, "Custom needs its size");
  return {kind, 0, 0};
}

Margins read_margins(const Json& value) {
  constexpr std::string_view member = "margins";
  if (const Json* data = variant_data(value, "Custom", member)) {
    if (!data->is_object()) fail(member, "expected an object for Custom");
    return Margins::custom(read_number(required(*data, "top", member), member),
                           read_number(required(*data, "right", member), member),
                           read_number(required(*data, "bottom", member), member),
                           read_number(required(*data, "left", member), member));
  }
  const auto kind = read_name<Margins::Kind>(value, kMargins, member);
  if (kind == Margins::Kind::Custom) fail(member, "Custom needs its sides");
  return {kind, 0, 0, 0, 0};
}

EncodingChoice read_encoding(const Json& value) {
  constexpr std::string_view member = "encoding";
  if (const Json* data = variant_data(value, "Named", member)) {
    return EncodingChoice::named(read_string(*data, member));
  }
  if (read_name<EncodingChoice::Kind>(value, kEncodingKind, member) != EncodingChoice::Kind::Auto) {
    fail(member, "Named needs its label");
  }
  return {};
}

ImageLayout read_image_layout(const Json& value) {
  constexpr std::string_view member = "image_layout";
  if (const Json* data = variant_data(value, "ContactSheet", member)) {
    if (!data->is_object()) fail(member, "expected an object for ContactSheet");
    return ImageLayout::contact_sheet(read_unsigned<std::uint8_t>(required(*data, "cols", member), member),
                                      read_unsigned<std::uint8_t>(required(*data, "rows", member), member));
  }
  if (read_name<ImageLayout::Kind>(value, kImageLayout, member) != ImageLayout::Kind::OnePerPage) {
    fail(member, "ContactSheet needs its grid");
  }
  return {};
}

Watermark read_watermark(const Json& value) {
  constexpr std::string_view member = "watermark";
  if (const Json* data = variant_data(value, "Custom", member)) {
    return Watermark::custom_text(read_string(*data, member));
  }
  const auto kind = read_name<Watermark::Kind>(value, kWatermark, member);
  if (kind == Watermark::Kind::Custom) fail(member, "Custom needs its text");
  return {kind, {}};
}

HeaderFooter read_header_footer(const Json& value, std::string_view member) {
  if (!value.is_object()) fail(member, "expected an object, found " + value.dump());
  HeaderFooter slots;
  const auto slot = [&](const char* name, std::string& out) {
    const auto it = value.find(name);
    if (it != value.end()) out = read_string(*it, member);
  };
  slot("left", slots.left);
  slot("center", slots.center);
  slot("right", slots.right);
  return slots;
}

std::optional<std::string> read_optional_string(const Json& value, std::string_view member) {
  if (value.is_null()) return std::nullopt;
  return read_string(value, member);
}

Json page_size_json(const PageSize& size) {
  if (size.kind != PageSize::Kind::Custom) return std::string(to_string(size.kind));
  return Json{{"Custom", Json{{"w_pt", size.w_pt}, {"h_pt", size.h_pt}}}};
}

Json margins_json(const Margins& margins) {
  if (margins.kind != Margins::Kind::Custom) return std::string(to_string(margins.kind));
  return Json{{"Custom", Json{{"top", margins.top},
                              {"right", margins.right},
                              {"bottom", margins.bottom},
                              {"left", margins.left}}}};
}

Json header_footer_json(const HeaderFooter& slots) {
  return Json{{"left", slots.left}, {"center", slots.center}, {"right", slots.right}};
}

Json optional_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

std::string_view to_string(BodyFont value) { return name_in(kBodyFont, value); }
std::string_view to_string(AutoToggle value) { return name_in(kAutoToggle, value); }
std::string_view to_string(CodeTheme value) { return name_in(kCodeTheme, value); }
std::string_view to_string(FrontMatter value) { return name_in(kFrontMatter, value); }
std::string_view to_string(EncodingChoice::Kind value) { return name_in(kEncodingKind, value); }
std::string_view to_string(TextStyle value) { return name_in(kTextStyle, value); }
std::string_view to_string(ReadAs value) { return name_in(kReadAs, value); }
std::string_view to_string(ImagePlacement value) { return name_in(kImagePlacement, value); }
std::string_view to_string(ImageLayout::Kind value) { return name_in(kImageLayout, value); }
std::string_view to_string(ImageCaption value) { return name_in(kImageCaption, value); }
std::string_view to_string(TableHeader value) { return name_in(kTableHeader, value); }
std::string_view to_string(CsvDelimiter value) { return name_in(kCsvDelimiter, value); }
std::string_view to_string(PdfPageSize value) { return name_in(kPdfPageSize, value); }
std::string_view to_string(MathMode value) { return name_in(kMathMode, value); }
std::string_view to_string(Watermark::Kind value) { return name_in(kWatermark, value); }
std::string_view to_string(DateStyle value) { return name_in(kDateStyle, value); }
std::string_view to_string(LrcTimestamps value) { return name_in(kLrcTimestamps, value); }
std::string_view to_string(LrcOrder value) { return name_in(kLrcOrder, value); }
std::string_view to_string(DataView value) { return name_in(kDataView, value); }
std::string_view to_string(XmlPrefixes value) { return name_in(kXmlPrefixes, value); }
std::string_view to_string(NbCode value) { return name_in(kNbCode, value); }
std::string_view to_string(NbOutputs value) { return name_in(kNbOutputs, value); }
std::string_view to_string(ExtraField value) { return name_in(kExtraField, value); }

std::optional<std::string> Watermark::text(Lang lang) const {
  switch (kind) {
    case Kind::None:
      return std::nullopt;
    case Kind::Draft:
      return i18n::t(lang, "pdf.watermark.draft");
    case Kind::Confidential:
      return i18n::t(lang, "pdf.watermark.confidential");
    case Kind::Copy:
      return i18n::t(lang, "pdf.watermark.copy");
    case Kind::Custom:
      break;
  }
  const std::string_view trimmed = utf8::trim(custom);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

namespace extras {

std::size_t limit(ExtraField field) {
  switch (field) {
    case ExtraField::Watermark:
      return 40;
    case ExtraField::Title:
      return 300;
    case ExtraField::Author:
      return 200;
    default:
      return 120;
  }
}

std::vector<ExtraField> over_limit(const ConvertOptions& options) {
  const auto text_of = [&](ExtraField field) -> const std::string* {
    switch (field) {
      case ExtraField::Watermark:
        return options.watermark.kind == Watermark::Kind::Custom ? &options.watermark.custom : nullptr;
      case ExtraField::HeaderLeft:
        return &options.header.left;
      case ExtraField::HeaderCenter:
        return &options.header.center;
      case ExtraField::HeaderRight:
        return &options.header.right;
      case ExtraField::FooterLeft:
        return &options.footer.left;
      case ExtraField::FooterCenter:
        return &options.footer.center;
      case ExtraField::FooterRight:
        return &options.footer.right;
      case ExtraField::Title:
        return options.title ? &*options.title : nullptr;
      case ExtraField::Author:
        return options.author ? &*options.author : nullptr;
    }
    return nullptr;
  };
  std::vector<ExtraField> over;
  for (ExtraField field : kAll) {
    const std::string* text = text_of(field);
    // Characters never outnumber bytes, so short texts need no counting.
    if (text && text->size() > limit(field) && utf8::count(*text) > limit(field)) over.push_back(field);
  }
  return over;
}

}  // namespace extras

Expected<void, std::string> ConvertOptions::validate() const {
  const PageDims page = page_size.portrait();
  const auto side_ok = [](double side) { return std::isfinite(side) && side >= 72 && side <= 14400; };
  if (!side_ok(page.width) || !side_ok(page.height)) {
    return unexpected("custom page size " + shortest(page.width) + " × " + shortest(page.height) +
                      " pt is outside 72–14400 pt");
  }
  if (auto fits = margins.validate(page.width, page.height); !fits) return unexpected(fits.error());
  if (auto fits = margins.validate(page.height, page.width); !fits) return unexpected(fits.error());
  if (!(body_size_pt >= 9 && body_size_pt <= 14)) {
    return unexpected("body size " + shortest(body_size_pt) + " pt is outside 9–14 pt");
  }
  if (encoding.kind == EncodingChoice::Kind::Named && !encodings::is_listed(encoding.label)) {
    return unexpected("unknown encoding " + debug_quoted(encoding.label));
  }
  if (tab_width != 2 && tab_width != 4 && tab_width != 8) {
    return unexpected("tab width " + std::to_string(tab_width) + " is not 2, 4 or 8");
  }
  if (image_layout.kind == ImageLayout::Kind::ContactSheet) {
    const int cols = image_layout.cols;
    const int rows = image_layout.rows;
    const bool allowed = (cols == 2 && rows == 2) || (cols == 2 && rows == 3) || (cols == 3 && rows == 4);
    if (!allowed) {
      return unexpected("contact sheet " + std::to_string(cols) + "×" + std::to_string(rows) +
                        " is not 2×2, 2×3 or 3×4");
    }
  }
  if (const auto over = extras::over_limit(*this); !over.empty()) {
    return unexpected(std::string(to_string(over.front())) + " is longer than " +
                      std::to_string(extras::limit(over.front())) + " characters");
  }
  if (lrc_stanza_gap_s != 0 && lrc_stanza_gap_s != 2 && lrc_stanza_gap_s != 4 && lrc_stanza_gap_s != 8) {
    return unexpected("stanza gap " + std::to_string(lrc_stanza_gap_s) + " s is not 0, 2, 4 or 8");
  }
  if (nb_output_max_lines != 0 && nb_output_max_lines != 50 && nb_output_max_lines != 200 &&
      nb_output_max_lines != 1000) {
    return unexpected("long outputs " + std::to_string(nb_output_max_lines) +
                      " is not all (0), 50, 200 or 1000 lines");
  }
  return {};
}

TextStyle ConvertOptions::effective_text_style(std::optional<std::string_view> extension) const {
  if (text_style != TextStyle::Auto) return text_style;
  if (extension && ascii::iequals(*extension, "log")) return TextStyle::Monospace;
  return TextStyle::Document;
}

ConvertOptions ConvertOptions::without_per_file_choices() const {
  ConvertOptions stored = *this;
  stored.encoding = {};
  stored.read_as = ReadAs::Auto;
  stored.csv_delimiter = CsvDelimiter::Auto;
  stored.title.reset();
  return stored;
}

nlohmann::ordered_json ConvertOptions::to_json() const {
  Json json = Json::object();
  json["page_size"] = page_size_json(page_size);
  json["orientation"] = to_string(orientation);
  json["margins"] = margins_json(margins);
  json["body_font"] = to_string(body_font);
  json["body_size_pt"] = body_size_pt;
  json["page_numbers"] = to_string(page_numbers);
  json["code_theme"] = to_string(code_theme);
  json["title_from_filename"] = title_from_filename;
  json["md_front_matter"] = to_string(md_front_matter);
  json["encoding"] = encoding.kind == EncodingChoice::Kind::Named ? Json{{"Named", encoding.label}}
                                                                  : Json(to_string(encoding.kind));
  json["text_style"] = to_string(text_style);
  json["tab_width"] = tab_width;
  json["read_as"] = to_string(read_as);
  json["image_placement"] = to_string(image_placement);
  json["image_layout"] = image_layout.kind == ImageLayout::Kind::ContactSheet
                             ? Json{{"ContactSheet", Json{{"cols", image_layout.cols}, {"rows", image_layout.rows}}}}
                             : Json(to_string(image_layout.kind));
  json["image_caption"] = to_string(image_caption);
  json["reduce_images"] = reduce_images;
  json["line_numbers"] = to_string(line_numbers);
  json["pretty_json"] = to_string(pretty_json);
  json["table_header"] = to_string(table_header);
  json["csv_delimiter"] = to_string(csv_delimiter);
  json["row_stripes"] = row_stripes;
  json["row_numbers"] = row_numbers;
  json["key_column"] = key_column;
  json["pdf_page_size"] = to_string(pdf_page_size);
  json["math"] = to_string(math);
  json["pdf_a"] = pdf_a;
  json["pdf_ua"] = pdf_ua;
  json["watermark"] = watermark.kind == Watermark::Kind::Custom ? Json{{"Custom", watermark.custom}}
                                                                : Json(to_string(watermark.kind));
  json["header"] = header_footer_json(header);
  json["footer"] = header_footer_json(footer);
  json["skip_first_page_hf"] = skip_first_page_hf;
  json["date_style"] = to_string(date_style);
  json["title"] = optional_json(title);
  json["author"] = optional_json(author);
  json["lrc_timestamps"] = to_string(lrc_timestamps);
  json["lrc_order"] = to_string(lrc_order);
  json["lrc_stanza_gap_s"] = lrc_stanza_gap_s;
  json["data_view"] = to_string(data_view);
  json["pretty_xml"] = to_string(pretty_xml);
  json["xml_prefixes"] = to_string(xml_prefixes);
  json["nb_code"] = to_string(nb_code);
  json["nb_outputs"] = to_string(nb_outputs);
  json["nb_prompts"] = nb_prompts;
  json["nb_output_max_lines"] = nb_output_max_lines;
  json["nb_respect_hidden"] = nb_respect_hidden;
  return json;
}

Expected<ConvertOptions, std::string> ConvertOptions::from_json(const nlohmann::ordered_json& json) {
  if (!json.is_object()) return unexpected("options: expected an object, found " + json.dump());
  ConvertOptions o;
  try {
    const auto member = [&](const char* name, auto&& read) {
      const auto it = json.find(name);
      if (it != json.end()) read(*it, std::string_view(name));
    };
    const auto name = [&](const char* field, auto& out, const auto& names) {
      member(field, [&](const Json& v, std::string_view m) {
        out = read_name<std::remove_reference_t<decltype(out)>>(v, names, m);
      });
    };
    const auto boolean = [&](const char* field, bool& out) {
      member(field, [&](const Json& v, std::string_view m) { out = read_bool(v, m); });
    };
    member("page_size", [&](const Json& v, std::string_view) { o.page_size = read_page_size(v); });
    name("orientation", o.orientation, kOrientation);
    member("margins", [&](const Json& v, std::string_view) { o.margins = read_margins(v); });
    name("body_font", o.body_font, kBodyFont);
    member("body_size_pt", [&](const Json& v, std::string_view m) { o.body_size_pt = read_number(v, m); });
    name("page_numbers", o.page_numbers, kAutoToggle);
    name("code_theme", o.code_theme, kCodeTheme);
    boolean("title_from_filename", o.title_from_filename);
    name("md_front_matter", o.md_front_matter, kFrontMatter);
    member("encoding", [&](const Json& v, std::string_view) { o.encoding = read_encoding(v); });
    name("text_style", o.text_style, kTextStyle);
    member("tab_width", [&](const Json& v, std::string_view m) { o.tab_width = read_unsigned<std::uint8_t>(v, m); });
    name("read_as", o.read_as, kReadAs);
    name("image_placement", o.image_placement, kImagePlacement);
    member("image_layout", [&](const Json& v, std::string_view) { o.image_layout = read_image_layout(v); });
    name("image_caption", o.image_caption, kImageCaption);
    boolean("reduce_images", o.reduce_images);
    name("line_numbers", o.line_numbers, kAutoToggle);
    name("pretty_json", o.pretty_json, kAutoToggle);
    name("table_header", o.table_header, kTableHeader);
    name("csv_delimiter", o.csv_delimiter, kCsvDelimiter);
    boolean("row_stripes", o.row_stripes);
    boolean("row_numbers", o.row_numbers);
    boolean("key_column", o.key_column);
    name("pdf_page_size", o.pdf_page_size, kPdfPageSize);
    name("math", o.math, kMathMode);
    boolean("pdf_a", o.pdf_a);
    boolean("pdf_ua", o.pdf_ua);
    member("watermark", [&](const Json& v, std::string_view) { o.watermark = read_watermark(v); });
    member("header", [&](const Json& v, std::string_view m) { o.header = read_header_footer(v, m); });
    member("footer", [&](const Json& v, std::string_view m) { o.footer = read_header_footer(v, m); });
    boolean("skip_first_page_hf", o.skip_first_page_hf);
    name("date_style", o.date_style, kDateStyle);
    member("title", [&](const Json& v, std::string_view m) { o.title = read_optional_string(v, m); });
    member("author", [&](const Json& v, std::string_view m) { o.author = read_optional_string(v, m); });
    name("lrc_timestamps", o.lrc_timestamps, kLrcTimestamps);
    name("lrc_order", o.lrc_order, kLrcOrder);
    member("lrc_stanza_gap_s",
           [&](const Json& v, std::string_view m) { o.lrc_stanza_gap_s = read_unsigned<std::uint8_t>(v, m); });
    name("data_view", o.data_view, kDataView);
    name("pretty_xml", o.pretty_xml, kAutoToggle);
    name("xml_prefixes", o.xml_prefixes, kXmlPrefixes);
    name("nb_code", o.nb_code, kNbCode);
    name("nb_outputs", o.nb_outputs, kNbOutputs);
    boolean("nb_prompts", o.nb_prompts);
    member("nb_output_max_lines",
           [&](const Json& v, std::string_view m) { o.nb_output_max_lines = read_unsigned<std::uint32_t>(v, m); });
    boolean("nb_respect_hidden", o.nb_respect_hidden);
  } catch (const ReadError& error) {
    return unexpected(error.message);
  }
  return o;
}

Expected<ConvertOptions, std::string> ConvertOptions::parse(std::string_view json_text) {
  const Json json = Json::parse(json_text.begin(), json_text.end(), nullptr, false);
  if (json.is_discarded()) return unexpected(std::string("options: not valid JSON"));
  return from_json(json);
}

}  // namespace pilvar::core
