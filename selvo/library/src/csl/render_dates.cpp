// Dates: the parts of one date in their forms, and ranges with the parts
// they share written once.

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "csl/render_text.hpp"
#include "csl/text_case.hpp"

namespace selvo::library::csl {
namespace {

// What every part of one date shares.
struct DateContext {
  // The members refer to the arguments of render_date_parts, so a context must not outlive the
  // call that builds it.
  const Locale& locale;
  std::uint8_t season;
  const std::string& delimiter;
  const std::string& year_suffix;
};

// Two is a minimum width: 7 gives "07", but 2007 stays whole, which is why a short year is taken
// modulo 100 first.
std::string two_digits(long value) { return fmt::format("{:02}", value); }

Elems date_part(const DateContext& c, const DateParts& d, const DatePartSpec& part, const Formatting& outer,
                bool with_suffix) {
  const Formatting f = part.decor.format.apply(outer);
  std::string text;
  if (part.name == "year") {
    if (d.year == 0 && d.month == 0 && d.day == 0 && c.season == 0) return {};
    const long year = d.year;
    text = part.form == "short" ? two_digits(std::labs(year) % 100) : std::to_string(std::labs(year));
    // The era terms follow the digits without a space, so -44 gives "44BC" and 800 gives "800AD"
    // when the locale defines neither term. The year suffix comes after them.
    if (year < 0) text += lookup_term(c.locale, "bc", TermForm::long_, false).value_or("BC");
    if (year > 0 && year < 1000) text += lookup_term(c.locale, "ad", TermForm::long_, false).value_or("AD");
    if (with_suffix) text += c.year_suffix;
  } else if (part.name == "month") {
    // A season stands in only when the month is missing; season 2 looks up "season-02". A locale
    // without that term leaves the text empty, and the part is dropped below.
    if (d.month == 0 && c.season != 0) {
      text = lookup_term(c.locale, "season-" + two_digits(c.season), TermForm::long_, false).value_or("");
    } else if (d.month >= 1 && d.month <= 12) {
      if (part.form == "numeric") {
        text = std::to_string(d.month);
      } else if (part.form == "numeric-leading-zeros") {
        text = two_digits(d.month);
      } else {
        const TermForm form = part.form == "short" ? TermForm::short_ : TermForm::long_;
        text = lookup_term(c.locale, "month-" + two_digits(d.month), form, false).value_or("");
      }
    }
  } else if (part.name == "day") {
    // With the locale limiting ordinals to day 1, the first is written with its ordinal and the
    // second as a plain "2".
    if (d.day >= 1 && d.day <= 31) {
      if (part.form == "numeric-leading-zeros") {
        text = two_digits(d.day);
      } else if (part.form == "ordinal" &&
                 (!c.locale.limit_day_ordinals_to_day_1.value_or(false) || d.day == 1)) {
        text = ordinal(c.locale, d.day, false);
      } else {
        text = std::to_string(d.day);
      }
    }
  }
  // Returning nothing, rather than an empty piece, lets date_side skip the affixes of a missing
  // part as well.
  if (text.empty()) return {};
  if (part.decor.strip_periods) text = strip_periods(text);
  Elems out = text_elems(std::move(text), f);
  if (part.decor.text_case != TextCase::none) apply_text_case(out, part.decor.text_case);
  return out;
}

// The parts of one side of a date, each with its affixes except those cut
// at the joins of a range.
Elems date_side(const DateContext& c, const DateParts& d, const std::vector<DatePartSpec>& parts,
                std::size_t from, std::size_t to, bool drop_prefix, bool drop_suffix, const Formatting& f,
                bool suffix_year) {
  std::vector<Elems> out;
  for (std::size_t i = from; i < to; ++i) {
    Elems part = date_part(c, d, parts[i], f, suffix_year && parts[i].name == "year");
    if (part.empty()) continue;
    Decor decor = parts[i].decor;
    if (i == from && drop_prefix) decor.prefix.clear();
    if (i + 1 == to && drop_suffix) decor.suffix.clear();
    out.push_back(with_affixes(std::move(part), decor, f));
  }
  return join(std::move(out), c.delimiter, f);
}

}  // namespace

Elems render_date_parts(const Locale& locale, const Date& value, const std::vector<DatePartSpec>& parts,
                        const std::string& delimiter, const Formatting& f, const std::string& year_suffix) {
  const DateContext c{locale, value.season, delimiter, year_suffix};
  const bool suffix = !year_suffix.empty();
  // A range that ends where it starts is written as a single date.
  if (!value.end || *value.end == value.start) {
    return date_side(c, value.start, parts, 0, parts.size(), false, false, f, suffix);
  }
  const DateParts& a = value.start;
  const DateParts& b = *value.end;
  // The coarsest component that differs decides how much of the date has to be written on both
  // sides.
  const std::string_view differing = a.year != b.year ? "year" : a.month != b.month ? "month" : "day";
  auto rank = [](std::string_view name) { return name == "year" ? 3 : name == "month" ? 2 : 1; };
  std::size_t first = parts.size();
  std::size_t last = 0;
  std::string range_delimiter = "\u2013";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Parts no coarser than the differing one are repeated, and first to last spans them. For 3 to
    // 5 May 2020 in day, month, year order the span is the day alone, which gives "3–5" and then
    // the shared "May 2020".
    if (rank(parts[i].name) <= rank(differing)) {
      first = std::min(first, i);
      last = i + 1;
    }
    if (parts[i].name == differing && parts[i].range_delimiter) range_delimiter = *parts[i].range_delimiter;
  }
  // The sides differ only in something the style does not show, such as the day in a month and
  // year form, so the start date stands for both.
  if (first >= last) return date_side(c, a, parts, 0, parts.size(), false, false, f, suffix);
  // The affixes facing the range delimiter are cut on both sides. The start goes without the year
  // suffix because the end carries it: 2019 to 2020 with suffix "a" reads "2019–2020a".
  Elems range = date_side(c, a, parts, first, last, false, true, f, false);
  range.push_back(OutputElem{TextPiece{range_delimiter, f}});
  for (OutputElem& elem : date_side(c, b, parts, first, last, true, false, f, suffix)) {
    range.push_back(std::move(elem));
  }
  std::vector<Elems> segments;
  segments.push_back(date_side(c, a, parts, 0, first, false, false, f, false));
  segments.push_back(std::move(range));
  segments.push_back(date_side(c, a, parts, last, parts.size(), false, false, f, suffix));
  // Empty segments are skipped by join, so a range at the very start or end of the parts leaves no
  // stray delimiter.
  return join(std::move(segments), delimiter, f);
}

}  // namespace selvo::library::csl
