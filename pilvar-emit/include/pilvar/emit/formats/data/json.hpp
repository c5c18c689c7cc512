#pragma once
// JSON and JSON Lines read into data trees, within the event reader's
// nesting limit of 512 open containers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/emit/formats/data/tree.hpp"
#include "pilvar/emit/formats/xml/problem.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::emit::formats::data::json {

using xml::parse::DataProblem;
using xml::parse::ProblemKind;

// Containers that may be open at once.
inline constexpr std::uint64_t kMaxDepth = 512;

// Values (container starts and scalars) the Readable view shows at most,
// over a whole JSON text or all the lines of a JSON Lines text; a bad line
// of JSON Lines counts as one. Past it the view would take minutes and
// gigabytes to build, and run to tens of thousands of pages.
inline constexpr std::uint64_t kMaxValues = 1'000'000;

struct ParsedJson {
  DataNode root;
  bool duplicate_keys = false;  // some object repeats a decoded key
};

struct BadLine {
  std::uint64_t line = 1;  // 1-based
  std::string text;        // as in the file, without its line end
  friend bool operator==(const BadLine&, const BadLine&) = default;
};

struct JsonLines {
  std::vector<DataNode> values;  // one per good line, in file order
  std::vector<BadLine> bad_lines;
  bool duplicate_keys = false;
};

// The tree of a whole JSON text, or its first problem (`JsonSyntax` or
// `JsonTooDeep`, with the line where reading stopped). A text of more than
// kMaxValues values and no other problem gives `JsonTooLarge`, with the
// line where the count passed the budget; no tree is built past it.
selvo::utils::Expected<ParsedJson, DataProblem> parse(std::string_view text);

// The number of values of a whole text (container starts and scalars, not
// keys), or the problem `parse` would give; builds no tree.
selvo::utils::Expected<std::uint64_t, DataProblem> count(std::string_view text);

// Nothing when `parse` would succeed, else its problem.
std::optional<DataProblem> check(std::string_view text);

// Nothing when the lines of a JSON Lines text hold at most kMaxValues
// values, else `JsonTooLarge` with the line where the count passed it.
std::optional<DataProblem> check_lines(std::string_view text);

struct ValueLine {
  std::uint64_t number = 1;  // 1-based
  std::string_view text;     // without its line end
};

// The lines of a JSON Lines text that are not blank, split at line feeds,
// a carriage return before a line feed dropped.
std::vector<ValueLine> value_lines(std::string_view text);

// One value per line; blank lines are skipped but counted, failing lines
// are kept. Never fails.
JsonLines parse_lines(std::string_view text);

}  // namespace pilvar::emit::formats::data::json
