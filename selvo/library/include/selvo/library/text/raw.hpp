#pragma once
// Code highlighting of raw text: syntax definitions and themes loaded from
// data, the built-in defaults, and the split of a raw text into highlighted
// lines. The lines are plain data here; the element glue turns each piece
// into styled text content.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/library/highlight/highlight.hpp"
#include "selvo/library/load_error.hpp"
#include "selvo/library/text/raw_derived.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library::raw {

// A Sublime syntax definition (YAML text). Errors: "failed to parse syntax"
// with the parser's description, at the line and column of a YAML error;
// bytes that are not UTF-8 give the invalid-UTF-8 load error.
utils::Expected<RawSyntax, LoadError> parse_syntax(std::string_view bytes);

// A TextMate theme (property list, XML or binary). Errors: "failed to
// parse theme" with the reader's description, without a position.
utils::Expected<RawTheme, LoadError> parse_theme(std::string_view bytes);

// The built-in theme "Selvo Light" and the default syntax set, each built
// once per process on first use.
const highlight::Theme& builtin_theme();
const highlight::SyntaxSet& default_syntaxes();

// The largest tab size a raw element expands: every tab may become this
// many spaces, so a document's tab size must not multiply its text without
// bound. Real code uses sizes of 2 to 8.
inline constexpr std::uint64_t kMaxTabSize = 256;

// Each tab replaced by the spaces that reach the next multiple of
// `tab_size`, counting columns in grapheme clusters; a line ending resets
// the column, and a size of 0 removes tabs. Callers bound the size by
// kMaxTabSize.
std::string expand_tabs(std::string_view text, std::uint64_t tab_size);

// The language token of a raw element: its "lang" fully lower-cased, or
// "txt" without one.
std::string language_token(std::optional<std::string_view> lang);

// Which theme a raw element asks for: auto (the built-in one), none (no
// highlighting), or a loaded theme.
struct ThemeChoice {
  enum class Kind { Auto, None, Loaded };
  Kind kind = Kind::Auto;
  const RawTheme* loaded = nullptr;
};

struct Piece {
  std::string text;
  std::size_t offset = 0;  // bytes from the start of the line
  // Set when the piece's colour differs from the theme's foreground.
  std::optional<std::uint32_t> fill_rgba;
  std::uint8_t font_style = 0;  // bold 1, underline 2, italic 4
};

struct HighlightedLine {
  std::string text;
  // Absent on the plain path: the line is shown as plain text.
  std::optional<std::vector<Piece>> pieces;
};

// The lines of a raw text: tabs expanded, split at every line terminator
// (the text after the last one is a line too), and highlighted by the
// syntax of the language token, looked up in each loaded set in order and
// then in the default set, or by Selvo's own parser for "svo", "selvo",
// "svoc" and "svom". Without a syntax, or with theme none, every line is
// plain. A line the highlighter cannot handle is plain too; none is lost.
std::vector<HighlightedLine> highlight_text(std::string_view text, std::uint64_t tab_size,
                                            std::optional<std::string_view> lang,
                                            std::span<const RawSyntax> syntaxes, ThemeChoice theme);

// The loaded syntaxes of a raw element, asked for only when a language is
// looked up in them.
using LoadedSyntaxes = std::function<std::vector<RawSyntax>()>;

// As highlight_text, over lines already split (none holds a terminator or
// a tab); one entry per given line, in order. With `for_each`, a long text
// is highlighted in chunks side by side, to the same result.
std::vector<HighlightedLine> highlight_lines(std::span<const std::string_view> lines,
                                             std::optional<std::string_view> lang,
                                             std::span<const RawSyntax> syntaxes, ThemeChoice theme);
std::vector<HighlightedLine> highlight_lines(std::span<const std::string_view> lines,
                                             std::optional<std::string_view> lang,
                                             const LoadedSyntaxes& syntaxes, ThemeChoice theme,
                                             const highlight::ForEachIndex& for_each = {});

}  // namespace selvo::library::raw
