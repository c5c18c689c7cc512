#pragma once
// The line table of a text: where each line starts, in bytes and in UTF-16
// code units, and conversions between byte offsets and lines and columns.
// Lines and columns count from 0; columns count characters.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvo::syntax {

struct LineStart {
  std::size_t byte = 0;
  std::size_t utf16 = 0;
  friend bool operator==(const LineStart&, const LineStart&) = default;
};

struct LineColumn {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  friend bool operator==(const LineColumn&, const LineColumn&) = default;
};

// The start of every line: first (0, 0), then the position just after each
// line break (LF, VT, FF, CR, NEL, LS, PS; CR LF counts once).
std::vector<LineStart> lines(std::string_view text);

// A text with its line table; immutable, shared by every copy.
class Lines final {
 public:
  explicit Lines(std::string text);

  const std::string& text() const { return inner_->text; }
  const std::vector<LineStart>& starts() const { return inner_->starts; }
  std::size_t len_lines() const { return inner_->starts.size(); }

  // Line and column of a byte offset; none past the end of the text or off a
  // character boundary.
  std::optional<LineColumn> byte_to_line_column(std::size_t byte) const;
  // The line that holds a byte offset; none past the end of the text.
  std::optional<std::size_t> byte_to_line(std::size_t byte) const;
  // Byte offset of a line and column; none for a missing line or a column
  // past the line's characters (its line break included).
  std::optional<std::size_t> line_column_to_byte(std::size_t line, std::size_t column) const;

 private:
  struct Inner {
    std::string text;
    std::vector<LineStart> starts;
  };
  std::shared_ptr<const Inner> inner_;
};

}  // namespace selvo::syntax
