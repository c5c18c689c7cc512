#include "pilvar/emit/formats/xml/problem.hpp"

#include <algorithm>

namespace pilvar::emit::formats::xml::parse {

std::uint64_t line_at(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  return 1 + static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n'));
}

std::optional<core::XmlProblem> xml_problem(ProblemKind kind) {
  if (kind > ProblemKind::Other) return std::nullopt;
  return static_cast<core::XmlProblem>(kind);
}

}  // namespace pilvar::emit::formats::xml::parse
