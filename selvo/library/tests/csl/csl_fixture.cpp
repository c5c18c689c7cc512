/*
 * Style markup is assembled as XML text, read and compiled, then run over entries built in place,
 * so that tests can compare plain strings. The usual path is a style, a null check by the caller,
 * an entry, and a single citation flattened to tagged text. The style and the entries are handed
 * on by address, so both must stay alive until the run returns.
 */
#include "csl_fixture.hpp"

#include <charconv>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "model/csl_reader.hpp"

namespace selvo::library::csl_fixture {

// Parts fill the placeholders by position, so the argument order must match the template. They go
// in unescaped and must be well-formed markup. A failure is recorded without ending the test, so
// callers assert a non-null result before dereferencing it.
std::shared_ptr<const csl::Style> make_style(const StyleParts& parts) {
  const std::string text = fmt::format(
      R"(<?xml version="1.0" encoding="utf-8"?>
<style xmlns="http://purl.org/net/xbiblio/csl" version="1.0" {} {}>
<info><title>Test</title><id>test</id></info>
{}{}<citation {}>{}<layout {}>{}</layout></citation>{}</style>)",
      parts.style_attrs.find("class=") == std::string::npos ? R"(class="in-text")" : "", parts.style_attrs,
      parts.locales, parts.macros, parts.citation_attrs, parts.citation_sort,
      parts.layout_attrs, parts.layout, parts.bibliography);
  auto read = read_csl_style(text);
  if (!read.has_value()) {
    ADD_FAILURE() << "style does not read: " << read.error().str();
    return nullptr;
  }
  auto compiled = csl::compile_style((*read)->root());
  if (!compiled.has_value()) {
    ADD_FAILURE() << "style does not compile: " << compiled.error().str();
    return nullptr;
  }
  return *compiled;
}

std::shared_ptr<const csl::Style> layout_style(std::string_view fragment, std::string_view style_attrs) {
  StyleParts parts;
  parts.layout = fragment;
  parts.style_attrs = style_attrs;
  return make_style(parts);
}

csl::Name person(std::string family, std::string given) {
  csl::Name name;
  name.family = std::move(family);
  name.given = std::move(given);
  return name;
}

// Splits at hyphens and leaves absent parts at 0: "2020-05" gives 2020, 5, 0, and "-44-03" gives
// year -44, month 3, day 0.
csl::DateParts date_parts(std::string_view text) {
  csl::DateParts parts;
  int values[3] = {0, 0, 0};
  std::size_t at = 0;
  bool negative = !text.empty() && text[0] == '-';
  // The sign must go first, or the hyphen search would take it as the end of an empty year.
  if (negative) text.remove_prefix(1);
  for (int& value : values) {
    if (at >= text.size()) break;
    std::size_t end = text.find('-', at);
    if (end == std::string_view::npos) end = text.size();
    std::from_chars(text.data() + at, text.data() + end, value);
    at = end + 1;
  }
  parts.year = negative ? -values[0] : values[0];
  parts.month = static_cast<std::uint8_t>(values[1]);
  parts.day = static_cast<std::uint8_t>(values[2]);
  return parts;
}

csl::Date date(std::string_view text) {
  csl::Date out;
  const std::size_t slash = text.find('/');
  out.start = date_parts(text.substr(0, slash));
  if (slash != std::string_view::npos) out.end = date_parts(text.substr(slash + 1));
  return out;
}

csl::Entry entry(std::string key, std::string type,
                 std::initializer_list<std::pair<std::string, std::string>> texts,
                 std::initializer_list<std::pair<std::string, std::vector<csl::Name>>> names,
                 std::initializer_list<std::pair<std::string, std::string>> dates) {
  csl::Entry out(std::move(key), std::move(type));
  for (const auto& [variable, value] : texts) out.set_text(variable, value);
  for (const auto& [variable, value] : names) out.set_names(variable, value);
  for (const auto& [variable, value] : dates) out.set_date(variable, date(value));
  return out;
}

// Keeps the entry's address, so the entry must outlive the item. A temporary entry passed straight
// to cite() is fine, as it lasts until the full expression ends.
csl::CitationItem item(const csl::Entry& entry, bool locator) {
  csl::CitationItem out;
  out.entry = &entry;
  out.locator = locator;
  return out;
}

// One processor call handles all requests, so a later citation can depend on an earlier one. On
// failure both lists stay empty and only the error text is set.
Rendered run(const csl::Style& style, const std::vector<std::vector<csl::CitationItem>>& requests,
             std::string_view locale, std::size_t number_offset) {
  std::vector<csl::CitationRequest> citations;
  for (const auto& items : requests) {
    citations.push_back(csl::CitationRequest{items, &style, std::string(locale)});
  }
  const csl::BibliographyRequest bibliography{&style, std::string(locale), number_offset};
  const auto output = csl::process(citations, bibliography);
  Rendered out;
  if (!output.has_value()) {
    out.error = output.error().str();
    return out;
  }
  for (const auto& citation : output->citations) out.citations.push_back(csl::to_tagged_text(citation));
  if (output->bibliography) {
    for (const csl::BibliographyItem& entry : output->bibliography->items) {
      std::string text;
      if (entry.first_field) text = csl::to_tagged_text({&*entry.first_field, 1}) + "\t";
      out.bibliography.push_back(text + csl::to_tagged_text(entry.content));
    }
  }
  return out;
}

std::string cite(const csl::Style& style, const csl::Entry& entry, std::string_view locale) {
  const Rendered rendered = run(style, {{item(entry)}}, locale);
  // Returning the error as text makes it show up in the caller's failed comparison.
  if (!rendered.error.empty()) return "error: " + rendered.error;
  return rendered.citations.at(0);
}

}  // namespace selvo::library::csl_fixture
