#pragma once
// Why a text cannot be read: a 1-based line and one of the problem kinds.
// Shared by the XML checks, the JSON reader, the data document and the
// XHTML reader.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "pilvar/core/warning.hpp"

namespace pilvar::emit::formats::xml::parse {

// The XML problems first, numbered as `core::XmlProblem` numbers them; the
// kinds after them belong to the JSON reader.
enum class ProblemKind : std::uint8_t {
#include "pilvar/core/xml_problems.inc"
  JsonSyntax,
  JsonTooDeep,
  // More values than the Readable view shows (data::json::kMaxValues).
  JsonTooLarge,
};

struct DataProblem {
  std::uint64_t line = 1;  // 1-based, never 0
  ProblemKind problem = ProblemKind::Other;
  friend bool operator==(const DataProblem&, const DataProblem&) = default;
};

// A problem found at a byte offset of the text, before its line is known.
struct FoundProblem {
  ProblemKind problem = ProblemKind::Other;
  std::size_t offset = 0;
  friend bool operator==(const FoundProblem&, const FoundProblem&) = default;
};

// 1 plus the number of line feeds before `offset` (clamped to the text).
std::uint64_t line_at(std::string_view text, std::size_t offset);

// The warning's problem for an XML problem kind; nothing for the JSON kinds.
std::optional<core::XmlProblem> xml_problem(ProblemKind kind);

}  // namespace pilvar::emit::formats::xml::parse
