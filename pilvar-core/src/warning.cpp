/*
 * Turns a warning into a view: a code plus variables already formatted as text for the requested
 * language. Warning::view visits the variant in kind_ with one lambda per alternative, so a newly
 * added alternative does not compile until a lambda accepts it. The helpers before it format
 * characters and numbers, and the two code_of functions turn enum values into the names used in
 * codes and translation keys.
 */
#include "pilvar/core/warning.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>

#include "pilvar/core/encodings.hpp"
#include "pilvar/core/i18n.hpp"
#include "pilvar/core/number.hpp"
#include "pilvar/core/shapes.hpp"
#include "pilvar/core/utf8.hpp"
#include "selvo/utils/overloaded.hpp"

namespace pilvar::core {
namespace {

using selvo::utils::Overloaded;

// Used for page numbers, which bypass the language's count format: page 1234 stays "1234".
std::string plain_decimal(std::uint64_t n) { return std::to_string(n); }

// A character as itself, or as U+XXXX when it would be invisible.
void append_char(std::string& out, char32_t c) {
  // Besides controls and white space this covers the private use area U+E000 to U+F8FF, whose
  // characters have no standard appearance.
  const bool invisible = c <= 0x1F || (c >= 0x7F && c <= 0x9F) || utf8::is_white_space(c) ||
                         (c >= 0xE000 && c <= 0xF8FF);
  if (!invisible) {
    utf8::append(out, c);
    return;
  }
  // A 32-bit value needs at most eight hex digits, so the buffer cannot overflow. to_chars writes
  // no terminating null, hence the string built up to result.ptr.
  char hex[8];
  const auto result = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(c), 16);
  std::string digits(hex, result.ptr);
  // to_chars writes lower-case digits, while the U+ notation uses capitals.
  std::transform(digits.begin(), digits.end(), digits.begin(),
                 [](char d) { return d >= 'a' && d <= 'f' ? static_cast<char>(d - 'a' + 'A') : d; });
  out += "U+";
  // Pads to at least four digits: a tab is "9" and gets three zeros, giving "U+0009".
  if (digits.size() < 4) out.append(4 - digits.size(), '0');
  out += digits;
}

// Lists at most eight characters with spaces between them. Exactly eight end without an ellipsis;
// a ninth adds one.
std::string written_chars(const std::vector<char32_t>& chars) {
  constexpr std::size_t kShown = 8;
  std::string out;
  const std::size_t shown = std::min(chars.size(), kShown);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) out += ' ';
    append_char(out, chars[i]);
  }
  if (chars.size() > kShown) out += " \u2026";
  return out;
}

// Saturates where a plain cast would wrap: 4294967296 gives 4294967295 and not 0.
std::uint32_t clamped(std::uint64_t count) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

// The enumerator's value is the index, so the names must stay in the order of MissingImageReason,
// and a new reason needs a name here.
std::string_view code_of(MissingImageReason reason) {
  constexpr std::string_view codes[] = {"not_found", "unreadable", "unsupported", "bad_data_uri"};
  return codes[static_cast<std::size_t>(reason)];
}

// Indexed by value too, so the included list has to follow the order of XmlProblem. Each name also
// ends a "warning.xml_problem." key that view translates.
std::string_view code_of(XmlProblem problem) {
  constexpr std::string_view codes[] = {
#include "xml_problem_keys.inc"
  };
  return codes[static_cast<std::size_t>(problem)];
}

nlohmann::ordered_json WarningView::to_json() const {
  return wire::write(*this);
}

WarningView Warning::view(Lang lang) const {
  WarningView v;
  const auto count_of = [&](std::uint64_t n) { return i18n::number::count(lang, n); };
  // Sets the number twice: as formatted text with its full value, and in v.count limited to 32
  // bits. Kinds that format a count without this helper leave v.count at its default.
  const auto counted = [&](std::uint64_t n) {
    v.vars["count"] = count_of(n);
    v.count = clamped(n);
  };
  std::visit(
      Overloaded{
          [&](const Overflow& w) {
            v.code = "overflow";
            v.vars["page"] = plain_decimal(w.page);
          },
          [&](const MissingGlyph& w) {
            v.code = "missing_glyph";
            v.vars["chars"] = written_chars(w.chars);
            v.vars["page"] = plain_decimal(w.page);
          },
          [&](const TinyText& w) {
            v.code = "tiny_text";
            v.vars["page"] = plain_decimal(w.page);
            v.vars["size"] = i18n::number::decimal(lang, w.size, 1);
          },
          [&](const ShrunkTable& w) {
            // The landscape code carries no sizes. This return leaves only the lambda, so view
            // still goes on to return v.
            if (w.landscape) {
              v.code = "shrunk_table_landscape";
              return;
            }
            v.code = "shrunk_table";
            v.vars["from"] = i18n::number::decimal(lang, w.from, 1);
            v.vars["to"] = i18n::number::decimal(lang, w.to, 1);
          },
          [&](const RemoteImageSkipped& w) {
            v.code = "remote_image_skipped";
            v.vars["url"] = w.url;
          },
          [&](const MissingImage& w) {
            // The reason becomes part of the code, as in "missing_image.not_found", so each reason
            // can have a wording of its own.
            v.code = "missing_image." + std::string(code_of(w.reason));
            v.vars["path"] = w.path;
          },
          [&](const Encoding& w) {
            v.code = "encoding";
            v.vars["encoding"] = encodings::short_name(w.encoding, lang);
          },
          [&](const HtmlSimplified&) { v.code = "html_simplified"; },
          [&](const ControlCharsRemoved& w) {
            // Colour codes only choose between the two codes; the number shown is w.count alone.
            v.code = w.color_codes != 0 ? "control_chars_removed_color" : "control_chars_removed";
            v.vars["count"] = count_of(w.count);
          },
          [&](const LargeDocument& w) {
            v.code = "large_document";
            v.vars["pages"] = count_of(w.pages);
          },
          [&](const LooksLikeMarkdown&) { v.code = "looks_like_markdown"; },
          [&](const FirstFrameOnly& w) {
            v.code = "first_frame_only";
            v.vars["name"] = w.name;
          },
          [&](const ImageScaledToFit& w) {
            v.code = "image_scaled_to_fit";
            v.vars["name"] = w.name;
          },
          [&](const ImageConverted& w) {
            v.code = "image_converted";
            v.vars["name"] = w.name;
          },
          [&](const SvgExternalRefs& w) {
            v.code = "svg_external_refs";
            v.vars["name"] = w.name;
          },
          [&](const JsonNotFormatted& w) {
            v.code = "json_not_formatted";
            v.vars["line"] = count_of(w.line);
            v.vars["name"] = w.name;
          },
          [&](const CsvQuotesIgnored& w) {
            v.code = "csv_quotes_ignored";
            v.vars["name"] = w.name;
          },
          [&](const PdfExtrasDropped&) { v.code = "pdf_extras_dropped"; },
          [&](const MathFallback& w) {
            v.code = "math_fallback";
            counted(w.count);
          },
          [&](const LyricsLinesIgnored& w) {
            v.code = "lyrics_lines_ignored";
            counted(w.count);
          },
          [&](const DataLinesSkipped& w) {
            v.code = "data_lines_skipped";
            counted(w.count);
            v.vars["name"] = w.name;
          },
          [&](const DuplicateKeys& w) {
            v.code = "duplicate_keys";
            v.vars["name"] = w.name;
          },
          [&](const XmlNotWellFormed& w) {
            v.code = "xml_not_well_formed";
            v.vars["line"] = count_of(w.line);
            v.vars["name"] = w.name;
            // Unlike the reason of a missing image, the problem does not alter the code: it is
            // translated here and goes in as a variable, already in the view's language.
            v.vars["problem"] = i18n::t(lang, "warning.xml_problem." + std::string(code_of(w.problem)));
          },
          [&](const NotebookOutputTrimmed& w) {
            v.code = "notebook_output_trimmed";
            counted(w.count);
            v.vars["lines"] = count_of(w.lines);
          },
          [&](const NotebookInteractiveOutput& w) {
            v.code = "notebook_interactive_output";
            counted(w.count);
          },
          [&](const EbookFixedLayout&) { v.code = "ebook_fixed_layout"; },
          [&](const MarkdownAsWritten& w) {
            v.code = "markdown_as_written";
            v.vars["name"] = w.name;
          },
          [&](const TallHeaderShownOnce&) { v.code = "tall_header_shown_once"; },
          [&](const LinksShownAsText& w) {
            v.code = "links_shown_as_text";
            counted(w.count);
            v.vars["link"] = w.link;
          },
          [&](const NestingFlattened& w) {
            v.code = "nesting_flattened";
            v.vars["name"] = w.name;
          },
      },
      kind_);
  return v;
}

}  // namespace pilvar::core
