#pragma once
// The input side of the SVG reader (svg_input.cpp): inflation, the checks
// that tell XML failures apart, and style sheets.

#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/library/load_error.hpp"

namespace selvo::library::visualize::svg {

// Thrown when a budget is exceeded; the reader turns it into its failure.
struct TooLargeSignal {};
// Thrown past the nesting budget.
struct TooDeepSignal {};

inline std::string_view trim_svg_text(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Inflates gzip data; none when it is broken or cut short, TooLargeSignal
// past the inflation budget.
std::optional<std::string> inflate_svgz(std::span<const std::uint8_t> data);

// An error of kind Other at the byte offset's line and column.
XmlReaderError xml_error_at(std::string_view text, std::size_t offset);
XmlReaderError map_xml_error(std::string_view text, const pugi::xml_parse_result& result);
// The first attribute named twice on one element.
std::optional<XmlReaderError> duplicate_attribute(std::string_view text, const pugi::xml_node& root);
// An entity reference that is neither predefined, numeric nor declared.
std::optional<XmlReaderError> unknown_entity(std::string_view text);

struct Declaration {
  std::string name;
  std::string value;
};

// `name: value; ...`, appended in order; `!important` is dropped.
void parse_declarations(std::string_view text, std::vector<Declaration>& out);

// One compound selector: a type (or any), classes and an id, with the
// compounds that must be its ancestors (descendant combinators only).
struct Compound {
  std::string type;  // empty: any
  std::vector<std::string> classes;
  std::string id;
  std::vector<Compound> ancestors;  // nearest last
};

struct CssRule {
  Compound selector;
  std::uint32_t specificity = 0;
  std::size_t order = 0;
  std::vector<Declaration> declarations;
};

// Appends the rules of a sheet and sorts all of them by specificity,
// keeping the order of equal ones. Rules with other selectors are skipped.
void parse_style_sheet(std::string_view text, std::vector<CssRule>& rules);
bool rule_matches(const Compound& selector, const pugi::xml_node& node);

}  // namespace selvo::library::visualize::svg
