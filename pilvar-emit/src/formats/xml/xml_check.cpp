/*
 * Runs the parser's check over the text and passes on the problem's line, reporting a kind with no
 * XML counterpart as `Other`.
 */
#include "pilvar/emit/formats/xml/xml_check.hpp"

#include "pilvar/emit/formats/xml/parse.hpp"

namespace pilvar::emit::formats::xml {

std::optional<code::XmlIssue> ParsedXmlCheck::check(std::string_view text) const {
  const std::optional<parse::DataProblem> problem = parse::check(text);
  if (!problem) return std::nullopt;
  return code::XmlIssue{problem->line, parse::xml_problem(problem->problem).value_or(core::XmlProblem::Other)};
}

}  // namespace pilvar::emit::formats::xml
