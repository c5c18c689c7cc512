#pragma once
// Failures met while reading data files (CSV, JSON, XML, ...) and their report
// as a diagnostic: positions given as byte ranges or as lines and columns,
// in text or in binary data.

#include <cstdint>
#include <optional>
#include <string_view>

#include "selvo/library/diag.hpp"

namespace selvo::library {

// A zero-based line and column; numbers that do not fit are held as
// 4,294,967,295.
struct LineCol {
  std::uint32_t line = 0;
  std::uint32_t column = 0;

  static LineCol zero_based(std::uint64_t line, std::uint64_t column);
  // From one-based numbers: one is subtracted, and zero stays zero.
  static LineCol one_based(std::uint64_t line, std::uint64_t column);

  // The line and column of a byte offset in binary data: the line counts the
  // newline bytes before the offset; the column counts what a UTF-8 decoder
  // yields from the line's start, an ill-formed subsequence counting one.
  // An offset past the data is taken as the data's end.
  static LineCol try_from_byte_pos(std::size_t offset, std::string_view data);

  // Both numbers one-based, as shown to the user.
  std::uint64_t display_line() const { return std::uint64_t{line} + 1; }
  std::uint64_t display_column() const { return std::uint64_t{column} + 1; }

  friend bool operator==(const LineCol&, const LineCol&) = default;
};

struct ErrorPosition {
  enum class Kind : std::int32_t {
    RangeAndLineCol = 0,
    Range = 1,
    LineCol = 2,
    Unknown = 3,
    NotText = -1,  // binary data: always reported as such
  };

  Kind kind = Kind::Unknown;
  std::uint32_t start = 0;  // byte range, for the two range kinds
  std::uint32_t end = 0;
  library::LineCol line_col;  // for RangeAndLineCol and LineCol

  static ErrorPosition range_and_line_col(std::uint32_t start, std::uint32_t end,
                                          library::LineCol at) {
    return {Kind::RangeAndLineCol, start, end, at};
  }
  static ErrorPosition range(std::uint32_t start, std::uint32_t end) {
    return {Kind::Range, start, end, {}};
  }
  static ErrorPosition at_line_col(library::LineCol at) { return {Kind::LineCol, 0, 0, at}; }
  static ErrorPosition unknown() { return {}; }
  static ErrorPosition not_text() { return {Kind::NotText, 0, 0, {}}; }

  friend bool operator==(const ErrorPosition&, const ErrorPosition&) = default;
};

// A failure while reading loaded data. The message has the form
// "{what} ({detail})" and ends with the closing parenthesis, which the report
// reopens to add the position.
struct LoadError {
  ErrorPosition position;
  SharedString message;

  static LoadError make(ErrorPosition position, std::string_view what, std::string_view detail);
  // "failed to convert to string (file is not valid UTF-8)" over the first
  // ill-formed sequence of `data`; `data` must hold one.
  static LoadError invalid_utf8(std::string_view data);

  friend bool operator==(const LoadError&, const LoadError&) = default;
};

// Where loaded data came from: the span of the argument that named it, and
// the file when it was read through the world (none for bytes given in the
// document).
struct DataOrigin {
  Span span;
  std::optional<FileId> file;
};

// The report of a load error: one error without hints, positioned in the
// text or, for data that is not valid UTF-8 or not text, in binary data.
DiagList report_load_error(const LoadError& error, const DataOrigin& origin,
                           std::string_view data);
// The two halves of the report; the text half passes ill-formed UTF-8 on to
// the binary half.
DiagList load_err_in_text(const LoadError& error, const DataOrigin& origin,
                          std::string_view data);
DiagList load_err_in_binary(const LoadError& error, const DataOrigin& origin,
                            std::string_view data);

// A failure of the XML reader, told apart as the report needs it.
struct XmlReaderError {
  enum class Kind : std::uint8_t {
    ClosingTagMismatch,  // `actual` closes while `expected` is open
    UnknownEntity,       // `name` is the entity
    DuplicateAttribute,  // `name` is the attribute
    NoRootElement,
    Other,  // `text` is the reader's own description
  };

  Kind kind = Kind::Other;
  SharedString actual;
  SharedString expected;
  SharedString name;
  SharedString text;
  // One-based row and column; none when the reader gave no position.
  std::optional<std::uint64_t> row;
  std::optional<std::uint64_t> column;
};

LoadError format_xml_like_error(std::string_view format, const XmlReaderError& error);

}  // namespace selvo::library
