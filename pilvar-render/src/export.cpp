/*
 * Writes a laid-out document as PDF bytes and explains a refusal by the writer. The switches
 * become exporter options first, with the clock read once and handed in as a number. When writing
 * fails, one diagnostic becomes the render error, and its message is matched against known
 * wordings to tell which standard was broken and how. That matching rests on the exporter's exact
 * phrases, so a changed phrase ends up as another kind of failure.
 */
#include "pilvar/render/export.hpp"

#include <chrono>
#include <string>
#include <vector>

#include "pilvar/core/engine_info.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/timing.hpp"
#include "selvo/utils/utf8.hpp"

namespace pilvar::render {

namespace lib = selvo::library;
using selvo::utils::unexpected;

namespace exporter {

namespace {

// Seconds since 1970-01-01 as a date and a time of day in UTC; none outside
// the years the timestamp can hold.
std::optional<lib::Datetime> utc_datetime(std::int64_t seconds) {
  const std::chrono::sys_seconds instant{std::chrono::seconds(seconds)};
  // Floored rather than truncated, so that an instant before 1970 falls on the earlier day with a
  // time that is not negative: -1 gives 1969-12-31 23:59:59.
  const auto days = std::chrono::floor<std::chrono::days>(instant);
  const std::chrono::year_month_day ymd(days);
  const std::chrono::hh_mm_ss time(instant - days);
  const int year = static_cast<int>(ymd.year());
  if (year < lib::Datetime::kMinYear || year > lib::Datetime::kMaxYear) return std::nullopt;
  std::optional<lib::Datetime> date =
      lib::Datetime::from_ymd(year, static_cast<int>(static_cast<unsigned>(ymd.month())),
                              static_cast<int>(static_cast<unsigned>(ymd.day())));
  std::optional<lib::Datetime> clock = lib::Datetime::from_hms(static_cast<int>(time.hours().count()),
                                                               static_cast<int>(time.minutes().count()),
                                                               static_cast<int>(time.seconds().count()));
  if (!date || !clock) return std::nullopt;
  return lib::Datetime::combine(*date, *clock);
}

}  // namespace

// With the deterministic switch the identifier and the date are fixed and `now` is ignored, so
// neither varies between runs. Otherwise a time outside the supported years leaves the timestamp
// as the options' default has it.
selvo::pdf::PdfExportOptions options(const ExportSwitches& switches, std::int64_t now) {
  selvo::pdf::PdfExportOptions options;
  if (switches.deterministic) {
    options.ident = std::string(kDeterministicIdent);
    if (std::optional<lib::Datetime> date = lib::Datetime::from_ymd(2026, 1, 1)) {
      options.timestamp = selvo::pdf::Timestamp{*date, selvo::pdf::Timestamp::Utc{}};
    }
  } else if (std::optional<lib::Datetime> current = utc_datetime(now)) {
    options.timestamp = selvo::pdf::Timestamp{*current, selvo::pdf::Timestamp::Utc{}};
  }
  const core::EngineInfo engine = core::engine_info();
  options.creator = std::optional<std::string>(engine.name + " " + engine.version);
  // Archival first, then accessible; the two always combine.
  std::vector<selvo::pdf::PdfStandard> chosen;
  if (switches.archival) chosen.push_back(selvo::pdf::PdfStandard::A2b);
  if (switches.accessible) chosen.push_back(selvo::pdf::PdfStandard::Ua1);
  auto standards = selvo::pdf::PdfStandards::create(chosen);
  // The list holds nothing, A2b, Ua1 or both, so a refusal here is a programming error and not
  // something the user's document caused.
  if (!standards) selvo::utils::fault("the chosen standards were refused: " + standards.error().message);
  options.standards = *standards;
  options.page_ranges.reset();
  options.tagged = true;
  options.readable_output = false;
  return options;
}

selvo::utils::Expected<std::vector<std::uint8_t>, RenderError> export_pdf(
    selvo::layout::PagedDocument document, const ExportSwitches& switches,
    selvo::pdf::ExportTimings* timings) {
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const selvo::pdf::PdfExportOptions export_options = options(switches, now);
  auto timing = selvo::utils::TimingScope::create("pdf");
  auto bytes = selvo::pdf::write_pdf(std::move(document), export_options, timings);
  if (bytes) return std::move(*bytes);
  const lib::DiagList& diagnostics = bytes.error();
  // from_diagnostics takes a span, which needs contiguous elements, hence the copy into a vector.
  const std::vector<lib::SourceDiagnostic> list(diagnostics.begin(), diagnostics.end());
  RenderError error = RenderError::from_diagnostics(list);
  error.standard = standard::classify(error.message, switches);
  return unexpected(std::move(error));
}

}  // namespace exporter

namespace standard {

namespace {

// The text of a quoted string with its escapes resolved.
std::string unescape(std::string_view quoted) {
  std::string out;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    // A lone backslash at the very end is dropped.
    if (++i >= quoted.size()) break;
    const char next = quoted[i];
    if (next == 'n') {
      out += '\n';
    } else if (next == 'r') {
      out += '\r';
    } else if (next == 't') {
      out += '\t';
    } else if (next == 'u' && i + 1 < quoted.size() && quoted[i + 1] == '{') {
      const std::size_t close = quoted.find('}', i + 2);
      const std::string_view digits =
          quoted.substr(i + 2, close == std::string_view::npos ? std::string_view::npos : close - i - 2);
      std::uint64_t code = 0;
      bool valid = !digits.empty() && digits.size() <= 8;
      for (char d : digits) {
        int value = -1;
        if (d >= '0' && d <= '9') value = d - '0';
        if (d >= 'a' && d <= 'f') value = d - 'a' + 10;
        if (d >= 'A' && d <= 'F') value = d - 'A' + 10;
        if (value < 0) valid = false;
        code = code * 16 + static_cast<std::uint64_t>(value < 0 ? 0 : value);
      }
      // Surrogates and values above 0x10FFFF are no characters. A refused escape adds nothing to
      // the output, but is still skipped as a whole.
      if (valid && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
        selvo::utils::utf8::append(out, static_cast<char32_t>(code));
      }
      // Left on the closing brace, since the loop's own increment steps past it.
      i = close == std::string_view::npos ? quoted.size() : close;
    } else {
      // Any other escaped character stands for itself, as in \" and \\.
      out += next;
    }
  }
  return out;
}

// Takes what stands between the first two backticks and, when that is in double quotes, resolves
// its escapes. No backtick gives an empty string; a missing second one takes the rest of the text.
std::string missing_chars(std::string_view text) {
  const std::size_t open = text.find('`');
  if (open == std::string_view::npos) return {};
  const std::size_t close = text.find('`', open + 1);
  const std::size_t length = close == std::string_view::npos ? std::string_view::npos : close - open - 1;
  const std::string_view inner = text.substr(open + 1, length);
  if (inner.size() >= 2 && inner.front() == '"' && inner.back() == '"') {
    return unescape(inner.substr(1, inner.size() - 2));
  }
  return std::string(inner);
}

// The exporter's heading violations: only these mean that the headings are
// out of order; other messages that mention headings are other failures.
bool is_heading_order(std::string_view text) {
  return text == "the first heading must be of level 1" || text.starts_with("skipped from heading level ");
}

}  // namespace

// Gives none when no standard was asked for, since the failure then has nothing to do with one.
// Otherwise there is a result even for an unfamiliar message, of kind Other.
std::optional<StandardFailure> classify(std::string_view message, const ExportSwitches& switches) {
  if (!switches.archival && !switches.accessible) return std::nullopt;
  StandardFailure failure;
  std::string_view text = message;
  const std::size_t marker = message.find(" error: ");
  // With both switches on, "PDF/UA-1 error: missing alt text" sets pdf_ua alone and leaves
  // "missing alt text" to be matched; the marker is 8 characters long.
  if (marker != std::string_view::npos && marker >= 4 && message.starts_with("PDF/")) {
    const std::string_view prefix = message.substr(0, marker);
    failure.pdf_a = switches.archival && prefix.find("PDF/A") != std::string_view::npos;
    failure.pdf_ua = switches.accessible && prefix.find("PDF/UA") != std::string_view::npos;
    text = message.substr(marker + 8);
  } else {
    // Without such a prefix the message does not say which standard it concerns, so each one that
    // was switched on is named.
    failure.pdf_a = switches.archival;
    failure.pdf_ua = switches.accessible;
  }
  using Kind = StandardFailure::Kind;
  if (text.starts_with("embedding PDFs is currently not supported")) {
    failure.kind = Kind::EmbeddedPdf;
  } else if (text.find("could not be displayed with") != std::string_view::npos) {
    failure.kind = Kind::MissingGlyphs;
    failure.chars = missing_chars(text);
  } else if (text == "missing alt text") {
    failure.kind = Kind::AltText;
  } else if (is_heading_order(text)) {
    failure.kind = Kind::Headings;
  } else {
    failure.kind = Kind::Other;
  }
  return failure;
}

}  // namespace standard
}  // namespace pilvar::render
