/*
 * Turns a failure to load or parse data into a diagnostic at the best place available. Text data
 * from a known file gets a location inside that file; in the other cases the error sits at the
 * origin's span and the message itself names the position, and the file if there is one. The
 * position is spliced in before the closing parenthesis, so messages are expected to have the
 * shape `what (detail)` that `LoadError::make` gives them.
 */
#include "selvo/library/load_error.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "selvo/syntax/lines.hpp"
#include "selvo/syntax/package.hpp"
#include "selvo/syntax/path.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library {
namespace {

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

// Larger values stop at the 32-bit maximum instead of wrapping round to a small, misleading
// position.
std::uint32_t saturate(std::uint64_t value) {
  return static_cast<std::uint32_t>(std::min(value, kMax32));
}

// The message without its last character (one scalar value), ready to take
// a position and a closing parenthesis.
std::string reopened(const SharedString& message) {
  std::string_view text = message.view();
  if (text.empty()) return {};
  return std::string(text.substr(0, utils::utf8::prev_boundary(text, text.size())));
}

void append_line_col(std::string& out, LineCol at) {
  out.append(std::to_string(at.display_line()));
  out.push_back(':');
  out.append(std::to_string(at.display_column()));
}

std::string with_position(const SharedString& message, LineCol at) {
  std::string out = reopened(message);
  out.append(" at ");
  append_line_col(out, at);
  out.push_back(')');
  return out;
}

DiagList one_error(DiagnosticSpan location, SharedString message) {
  return DiagList{SourceDiagnostic::error_at(location, std::move(message))};
}

// The path of a file as load errors name it: a project file by its virtual
// path without the leading slash, a package file by its namespace, name
// and version followed directly by its virtual path.
std::string display_path(FileId id) {
  const syntax::RootedPath& path = id.get();
  if (const syntax::PackageSpec* package = path.root().package()) {
    std::string out = package->to_string();
    out.append(path.vpath().text());
    return out;
  }
  return std::string(path.vpath().text_without_slash());
}

}  // namespace

LineCol LineCol::zero_based(std::uint64_t line, std::uint64_t column) {
  return {saturate(line), saturate(column)};
}

// Zero is no valid one-based number; it is treated like 1 so that the subtraction cannot wrap.
LineCol LineCol::one_based(std::uint64_t line, std::uint64_t column) {
  return zero_based(line == 0 ? 0 : line - 1, column == 0 ? 0 : column - 1);
}

LineCol LineCol::try_from_byte_pos(std::size_t offset, std::string_view data) {
  offset = std::min(offset, data.size());
  std::string_view before = data.substr(0, offset);
  std::uint64_t line = std::count(before.begin(), before.end(), '\n');
  std::size_t line_start = before.rfind('\n');
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  // Decode the whole line prefix as it stands, so a sequence cut short by the
  // offset counts as one ill-formed item.
  std::string_view prefix = before.substr(line_start);
  std::uint64_t column = 0;
  for (std::size_t pos = 0; pos < prefix.size(); ++column) {
    pos += utils::utf8::decode(prefix, pos).len;
  }
  return zero_based(line, column);
}

LoadError LoadError::make(ErrorPosition position, std::string_view what, std::string_view detail) {
  std::string message(what);
  message.append(" (");
  message.append(detail);
  message.push_back(')');
  return {position, SharedString(message)};
}

// Finds the first ill-formed sequence and reports its byte range. If the data is valid throughout,
// the loop runs to the end and the range is empty there.
LoadError LoadError::invalid_utf8(std::string_view data) {
  std::size_t pos = 0;
  std::size_t length = 0;
  while (pos < data.size()) {
    auto decoded = utils::utf8::decode(data, pos);
    if (utils::utf8::is_ill_formed(data, pos, decoded)) {
      // A sequence cut short by the end of the data has no length.
      length = utils::utf8::is_cut_short(data, pos, decoded) ? 0 : decoded.len;
      break;
    }
    pos += decoded.len;
  }
  return make(ErrorPosition::range(saturate(pos), saturate(pos + length)),
              "failed to convert to string", "file is not valid UTF-8");
}

DiagList report_load_error(const LoadError& error, const DataOrigin& origin,
                           std::string_view data) {
  if (error.position.kind == ErrorPosition::Kind::NotText) {
    return load_err_in_binary(error, origin, data);
  }
  return load_err_in_text(error, origin, data);
}

DiagList load_err_in_text(const LoadError& error, const DataOrigin& origin,
                          std::string_view data) {
  // A position in lines and columns needs decodable text, so invalid UTF-8 takes the binary path
  // even when the error was reported for text. That path never calls back here, so the two cannot
  // loop.
  if (error.position.kind == ErrorPosition::Kind::NotText || !utils::utf8::is_valid(data)) {
    return load_err_in_binary(error, origin, data);
  }
  syntax::Lines lines{std::string(data)};
  const ErrorPosition& position = error.position;
  using Kind = ErrorPosition::Kind;

  if (origin.file) {
    FileId file = *origin.file;
    switch (position.kind) {
      case Kind::RangeAndLineCol:
      case Kind::Range:
        return one_error(DiagnosticSpan::file_range(file, position.start, position.end),
                         error.message);
      case Kind::LineCol:
        // A line and column that exist in the data become an empty range at that byte, and the
        // message stays as it is because the location already shows the place. If they cannot be
        // resolved, the whole file is marked and the numbers go into the message.
        if (auto offset =
                lines.line_column_to_byte(position.line_col.line, position.line_col.column)) {
          return one_error(DiagnosticSpan::file_range(file, *offset, *offset), error.message);
        }
        return one_error(DiagnosticSpan::file_range(file, 0, data.size()),
                         SharedString(with_position(error.message, position.line_col)));
      case Kind::Unknown:
      case Kind::NotText:
        break;
    }
    return one_error(DiagnosticSpan::file_range(file, 0, data.size()), error.message);
  }

  std::optional<LineCol> at;
  switch (position.kind) {
    case Kind::RangeAndLineCol:
    case Kind::LineCol:
      at = position.line_col;
      break;
    case Kind::Range:
      // If the start cannot be resolved, `at` stays empty and the message goes out without a
      // position.
      if (auto found = lines.byte_to_line_column(position.start)) {
        at = LineCol{found->line, found->column};
      }
      break;
    case Kind::Unknown:
    case Kind::NotText:
      break;
  }
  DiagnosticSpan location = DiagnosticSpan::at(origin.span);
  if (!at) return one_error(location, error.message);
  return one_error(location, SharedString(with_position(error.message, *at)));
}

DiagList load_err_in_binary(const LoadError& error, const DataOrigin& origin,
                            std::string_view data) {
  const ErrorPosition& position = error.position;
  using Kind = ErrorPosition::Kind;
  std::optional<LineCol> at;
  switch (position.kind) {
    case Kind::RangeAndLineCol:
    case Kind::LineCol:
      at = position.line_col;
      break;
    case Kind::Range:
      // Converts the byte offset without `syntax::Lines`, since the data here may not be valid
      // text.
      at = LineCol::try_from_byte_pos(position.start, data);
      break;
    case Kind::Unknown:
    case Kind::NotText:
      break;
  }
  DiagnosticSpan location = DiagnosticSpan::at(origin.span);
  // The span points to the origin, not into the file, so the path has to be in the message:
  // `failed (bad value)` becomes `failed (bad value in data/a.csv:3:7)`, or ends after the path
  // when no position is known.
  if (origin.file) {
    std::string message = reopened(error.message);
    message.append(" in ");
    message.append(display_path(*origin.file));
    if (at) {
      message.push_back(':');
      append_line_col(message, *at);
    }
    message.push_back(')');
    return one_error(location, SharedString(message));
  }
  if (!at) return one_error(location, error.message);
  return one_error(location, SharedString(with_position(error.message, *at)));
}

LoadError format_xml_like_error(std::string_view format, const XmlReaderError& error) {
  // The reader's rows and columns are one-based. A missing one counts as 1, so an error without
  // any position points to the start of the data.
  LineCol at = LineCol::one_based(error.row.value_or(1), error.column.value_or(1));
  std::string what = "failed to parse ";
  what.append(format);
  std::string detail;
  switch (error.kind) {
    case XmlReaderError::Kind::ClosingTagMismatch:
      detail = "found closing tag '";
      detail.append(error.actual.view());
      detail.append("' instead of '");
      detail.append(error.expected.view());
      detail.push_back('\'');
      break;
    case XmlReaderError::Kind::UnknownEntity:
      detail = "unknown entity '";
      detail.append(error.name.view());
      detail.push_back('\'');
      break;
    case XmlReaderError::Kind::DuplicateAttribute:
      detail = "duplicate attribute '";
      detail.append(error.name.view());
      detail.push_back('\'');
      break;
    case XmlReaderError::Kind::NoRootElement:
      detail = "missing root node";
      break;
    case XmlReaderError::Kind::Other:
      detail = error.text.str();
      break;
  }
  return LoadError::make(ErrorPosition::at_line_col(at), what, detail);
}

}  // namespace selvo::library
