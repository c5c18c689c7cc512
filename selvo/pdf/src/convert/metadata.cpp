#include <algorithm>
#include <array>

#include "convert/context.hpp"
#include "selvo/utils/version.hpp"

namespace selvo::pdf {

std::optional<PdfDate> document_date(const layout::PagedDocument& document, const PdfExportOptions& options) {
  std::optional<library::Datetime> datetime;
  const Timestamp* zone_source = nullptr;
  const auto& date = document.info.date;
  if (date.is_auto()) {
    if (!options.timestamp) return std::nullopt;
    datetime = options.timestamp->datetime;
    zone_source = &*options.timestamp;
  } else {
    if (!*date.custom()) return std::nullopt;
    datetime = **date.custom();
  }
  if (!datetime->has_date()) return std::nullopt;
  const std::int64_t year = datetime->year().value_or(-1);
  if (year < 0) return std::nullopt;
  PdfDate out;
  out.year = static_cast<std::uint16_t>(std::min<std::int64_t>(year, 9999));
  out.month = static_cast<std::uint8_t>(std::clamp<std::int64_t>(datetime->month().value_or(1), 1, 12));
  out.day = static_cast<std::uint8_t>(std::clamp<std::int64_t>(datetime->day().value_or(1), 1, 31));
  if (datetime->has_time()) {
    out.time = PdfDate::Time{static_cast<std::uint8_t>(datetime->hour().value_or(0)),
                             static_cast<std::uint8_t>(datetime->minute().value_or(0)),
                             static_cast<std::uint8_t>(datetime->second().value_or(0))};
  }
  if (zone_source) {
    std::visit(
        [&](const auto& zone) {
          using T = std::decay_t<decltype(zone)>;
          if constexpr (std::is_same_v<T, Timestamp::Utc>) {
            out.utc_offset = PdfDate::Offset{0, 0};
          } else if constexpr (std::is_same_v<T, Timestamp::Offset>) {
            out.utc_offset = PdfDate::Offset{static_cast<std::int8_t>(std::clamp(zone.hours, -23, 23)),
                                             static_cast<std::uint8_t>(std::clamp(zone.minutes, 0, 59))};
          }
        },
        zone_source->zone);
  }
  return out;
}

namespace {

bool right_to_left(std::string_view lang) {
  static constexpr std::array<std::string_view, 11> kCodes = {"ar", "dv", "fa", "he", "ks", "pa",
                                                              "ps", "sd", "ug", "ur", "yi"};
  return std::find(kCodes.begin(), kCodes.end(), lang) != kCodes.end();
}

}  // namespace

Metadata write_metadata(const layout::PagedDocument& document, const PdfExportOptions& options,
                        const std::optional<library::Locale>& language) {
  const library::DocumentInfo& info = document.info;
  Metadata out;
  for (const library::Str& keyword : info.keywords) out.keywords.emplace_back(keyword.view());
  for (const library::Str& author : info.author) out.authors.emplace_back(author.view());
  const library::Locale locale = language.value_or(library::Locale{});
  out.language = std::string(locale.rfc_3066().view());
  if (options.creator) {
    out.creator = options.creator->has_value() ? **options.creator
                                               : "Selvo " + std::string(utils::version().raw);
  }
  if (info.title) out.title = std::string(info.title->view());
  if (info.description) out.description = std::string(info.description->view());
  out.ident = options.ident;
  out.date = document_date(document, options);
  out.direction = right_to_left(locale.lang.as_str()) ? TextDirection::RightToLeft : TextDirection::LeftToRight;
  return out;
}

}  // namespace selvo::pdf
