/*
 * Checks conversion options, derives settings from them and reads them from JSON text. `validate`
 * goes through the fields in a fixed order and returns a message for the first one it refuses, so
 * its caller learns of one problem at a time. `parse` guards the nesting depth and leaves the
 * members to `from_json`; neither of them calls `validate`, so options just read may still hold
 * values that it refuses. The length limits in `extras` are shared by `validate` and
 * `options_check::check`.
 */
#include "pilvar/core/options.hpp"

#include <charconv>
#include <cmath>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "ascii.hpp"
#include "pilvar/core/encodings.hpp"
#include "pilvar/core/i18n.hpp"
#include "pilvar/core/shapes.hpp"
#include "pilvar/core/utf8.hpp"
#include "selvo/utils/message_result.hpp"

namespace pilvar::core {
namespace {

using Json = nlohmann::ordered_json;
using selvo::utils::Expected;
using selvo::utils::unexpected;

// Shortest decimal form that reads back to the same value, never with an
// exponent; whole numbers have no fractional part.
std::string shortest(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  // Fixed notation writes out all leading zeros, so the longest results, for values near the
  // smallest double, run to almost 330 characters. The buffer holds them, which is why the error
  // code is not looked at.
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

}  // namespace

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
  // Text that is empty after trimming counts as no watermark. The trimmed view points into
  // `custom`, so a string of its own is returned.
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
    // The six header and footer slots share this limit.
    default:
      return 120;
  }
}

std::vector<ExtraField> over_limit(const ConvertOptions& options) {
  const auto text_of = [&](ExtraField field) -> const std::string* {
    switch (field) {
      case ExtraField::Watermark:
        // Text left in `custom` while another kind is chosen is not measured, since
        // `Watermark::text` does not use it then.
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
  // A title of 200 two-byte characters has 400 bytes, more than 300, so it is counted; 200
  // characters are within the limit and it is not reported. The result follows the order of
  // `kAll`, which decides the field that `validate` names.
  for (ExtraField field : kAll) {
    const std::string* text = text_of(field);
    // Characters never outnumber bytes, so short texts need no counting.
    if (text && text->size() > limit(field) && utf8::count(*text) > limit(field)) over.push_back(field);
  }
  return over;
}

}  // namespace extras

selvo::utils::MessageResult<void> ConvertOptions::validate() const {
  const PageDims page = page_size.portrait();
  const auto side_ok = [](double side) { return std::isfinite(side) && side >= 72 && side <= 14400; };
  if (!side_ok(page.width) || !side_ok(page.height)) {
    return unexpected("custom page size " + shortest(page.width) + " × " + shortest(page.height) +
                      " pt is outside 72–14400 pt");
  }
  // The margins have to fit the page both upright and turned. On Letter, 612 by 792 pt, this caps
  // left plus right at 540 and top plus bottom at 540 as well.
  SELVO_CHECK(margins.validate(page.width, page.height));
  SELVO_CHECK(margins.validate(page.height, page.width));
  // Negated as a whole so that NaN, for which both comparisons are false, is refused.
  if (!(body_size_pt >= 9 && body_size_pt <= 14)) {
    return unexpected("body size " + shortest(body_size_pt) + " pt is outside 9–14 pt");
  }
  // The label matters only for the Named kind. `from_json` takes any string there, so an unlisted
  // one is caught here.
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

// An explicit style wins over the extension. The extension is expected without its dot, as in
// `log`; a missing one leads to Document.
TextStyle ConvertOptions::effective_text_style(std::optional<std::string_view> extension) const {
  if (text_style != TextStyle::Auto) return text_style;
  if (extension && ascii::iequals(*extension, "log")) return TextStyle::Monospace;
  return TextStyle::Document;
}

// Works on a copy and puts the encoding, `read_as`, the CSV delimiter and the title back to their
// defaults. The author and all other fields are kept.
ConvertOptions ConvertOptions::without_per_file_choices() const {
  ConvertOptions stored = *this;
  stored.encoding = {};
  stored.read_as = ReadAs::Auto;
  stored.csv_delimiter = CsvDelimiter::Auto;
  stored.title.reset();
  return stored;
}

nlohmann::ordered_json ConvertOptions::to_json() const {
  return wire::write(*this);
}

selvo::utils::MessageResult<ConvertOptions> ConvertOptions::parse(std::string_view json_text) {
  // The parser itself does not recurse, but the value it builds would be
  // walked recursively later; deep input is refused while it is read.
  bool too_deep = false;
  const auto limit_depth = [&](int depth, Json::parse_event_t event, Json&) {
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    // The outermost container has depth 0, so exactly `kMaxJsonDepth` nested levels are accepted.
    // Returning false drops the container from the result, but the parser reads on; the flag has
    // to record this, or the options would be read from a tree with a gap in it.
    if (!opens || static_cast<std::size_t>(depth) < kMaxJsonDepth) return true;
    too_deep = true;
    return false;
  };
  // The last argument turns exceptions off, so a syntax error yields a discarded value. That is
  // tested first: text both malformed and too deep is reported as not valid JSON.
  const Json json = Json::parse(json_text.begin(), json_text.end(), limit_depth, false);
  if (json.is_discarded()) return unexpected(std::string("options: not valid JSON"));
  if (too_deep) {
    return unexpected("options: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
  return from_json(json);
}

}  // namespace pilvar::core
