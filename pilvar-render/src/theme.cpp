/*
 * Collects the reports that templates leave in a laid-out document as labelled metadata and turns
 * them into typed values. theme_warnings finds the labelled elements and passes each metadata
 * value to read_report, which picks the report type by the "kind" entry and reads the fields
 * through the small helpers above it. A report that is unknown or lacks a required field is
 * skipped without an error, so the others still come through.
 */
#include "pilvar/render/theme.hpp"

#include <cmath>
#include <limits>

#include "selvo/library/elements/introspection/metadata_elem.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/foundations/label.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/introspection/selector.hpp"

namespace pilvar::render::theme {

namespace lib = selvo::library;

namespace {

// Null stands for a missing key, so callers test the pointer before they look at the value's kind.
const lib::Value* entry(const lib::Dict& dict, std::string_view key) {
  auto found = lib::dict::get(dict, key);
  return found ? *found : nullptr;
}

// A number in points: an integer, a float, or a length without an em part.
std::optional<double> number(const lib::Dict& dict, std::string_view key) {
  const lib::Value* value = entry(dict, key);
  if (value == nullptr) return std::nullopt;
  switch (value->kind()) {
    case lib::Kind::Int:
      return static_cast<double>(value->as_int());
    case lib::Kind::Float:
      return value->as_float();
    case lib::Kind::Length: {
      const lib::Length length = value->as_length();
      // An em part depends on a font size that is not known here, so 1em + 2pt yields nothing
      // rather than a misleading 2.
      if (!length.em.is_zero()) return std::nullopt;
      return length.abs.to_pt();
    }
    default:
      return std::nullopt;
  }
}

// A missing or non-numeric entry gives nothing, but a number always gives a page: 3.9 becomes 3,
// while -2 and NaN become 0.
std::optional<std::uint64_t> page_number(const lib::Dict& dict, std::string_view key) {
  std::optional<double> read = number(dict, key);
  if (!read) return std::nullopt;
  const double value = std::trunc(*read);
  if (std::isnan(value) || value < 0) return 0;
  // The literal rounds to 2^64 as a double, so whatever passes this test fits the cast below,
  // which would be undefined for larger values or infinity.
  if (value >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

}  // namespace

std::optional<TemplateReport> read_report(const lib::Value& value) {
  if (!value.is_dict()) return std::nullopt;
  const lib::Dict& dict = value.as_dict();
  const lib::Value* kind = entry(dict, "kind");
  if (kind == nullptr || !kind->is_str()) return std::nullopt;
  const std::string_view name = kind->as_str().view();
  if (name == "page-margins") {
    auto page = page_number(dict, "page");
    auto top = number(dict, "top");
    auto right = number(dict, "right");
    auto bottom = number(dict, "bottom");
    auto left = number(dict, "left");
    if (!page || !top || !right || !bottom || !left) return std::nullopt;
    return PageMargins{*page, *top, *right, *bottom, *left};
  }
  if (name == "shrunk-table") {
    auto from = number(dict, "from");
    auto to = number(dict, "to");
    if (!from || !to) return std::nullopt;
    const lib::Value* landscape = entry(dict, "landscape");
    // Unlike the two sizes, this entry is optional: missing or not a boolean, it reads as false.
    const bool turned = landscape != nullptr && landscape->kind() == lib::Kind::Bool && landscape->as_bool();
    return ShrunkTable{*from, *to, turned};
  }
  if (name == "table-overflow") {
    auto page = page_number(dict, "page");
    auto x = number(dict, "x");
    auto y = number(dict, "y");
    if (!page || !x || !y) return std::nullopt;
    return TableOverflow{*page, *x, *y};
  }
  if (name == "image-scaled") {
    const lib::Value* file = entry(dict, "name");
    if (file == nullptr || !file->is_str()) return std::nullopt;
    return ImageScaled{std::string(file->as_str().view())};
  }
  if (name == "tall-header") return TallHeader{};
  return std::nullopt;
}

std::vector<TemplateReport> theme_warnings(const selvo::layout::PagedDocument& document) {
  std::vector<TemplateReport> reports;
  if (!document.introspector) return reports;
  auto label = lib::Label::construct("pvr-warning");
  if (!label) return reports;
  for (const lib::Content& element : document.introspector->query(lib::Selector::label(*label))) {
    const auto* metadata = element.to_packed<lib::introspection::MetadataElem>();
    // The label can sit on an element of another type, which carries no report.
    if (metadata == nullptr) continue;
    if (std::optional<TemplateReport> report = read_report((*metadata)->value)) reports.push_back(std::move(*report));
  }
  return reports;
}

}  // namespace pilvar::render::theme
