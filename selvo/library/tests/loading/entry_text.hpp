#pragma once
// Bibliography entries as short texts, for the readers' tables of cases:
// a name "given|particle|family|suffix" ("{family}" for a literal one),
// names joined by " & ", a date "year-month-day" with "/end", "~" for circa
// and its season, and "-" for a variable the entry lacks.

#include <string>
#include <string_view>
#include <vector>

#include "selvo/library/csl/entry.hpp"

namespace selvo::library::testing {

inline std::string entry_name_text(const csl::Name& name) {
  if (name.literal) return "{" + name.family + "}";
  return name.given + "|" + name.non_dropping_particle + "|" + name.family + "|" + name.suffix;
}

inline std::string entry_names_text(const std::vector<csl::Name>& names) {
  std::string out;
  for (const csl::Name& name : names) {
    if (!out.empty()) out += " & ";
    out += entry_name_text(name);
  }
  return out;
}

inline std::string entry_date_parts_text(const csl::DateParts& parts) {
  std::string out = std::to_string(parts.year);
  if (parts.month != 0) out += "-" + std::to_string(parts.month);
  if (parts.day != 0) out += "-" + std::to_string(parts.day);
  return out;
}

inline std::string entry_date_text(const csl::Date& date) {
  if (!date.literal.empty()) return "literal " + date.literal;
  std::string out = entry_date_parts_text(date.start);
  if (date.season != 0) out += " season " + std::to_string(date.season);
  if (date.end) out += "/" + entry_date_parts_text(*date.end);
  if (date.circa) out += "~";
  return out;
}

// A variable of any kind, or the entry's type for "type".
inline std::string entry_variable_text(const csl::Entry& entry, std::string_view name) {
  if (name == "type") return entry.type();
  if (const std::string* text = entry.text(name)) return *text;
  if (const auto* names = entry.names(name)) return entry_names_text(*names);
  if (const csl::Date* date = entry.date(name)) return entry_date_text(*date);
  return "-";
}

}  // namespace selvo::library::testing
