#pragma once
// A syntax highlighter for TextMate grammars (JSON) and Sublime syntax
// definitions (YAML), with TextMate themes read from property lists.
//
// A SyntaxSet holds definitions; a LineHighlighter walks one text line by
// line, keeping the parser state between lines, and yields each line as
// styled pieces. Everything loaded is immutable and may be shared between
// threads; a LineHighlighter belongs to one thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/utils/expected.hpp"

namespace selvo::library::highlight {

struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

// Bit set: bold 1, underline 2, italic 4.
enum FontStyle : std::uint8_t { kBold = 1, kUnderline = 2, kItalic = 4 };

struct Style {
  Color foreground{0, 0, 0, 255};
  Color background{255, 255, 255, 255};
  std::uint8_t font_style = 0;
  friend bool operator==(const Style&, const Style&) = default;
};

// What a theme item changes; an unset part leaves the style alone.
struct StyleModifier {
  std::optional<Color> foreground;
  std::optional<Color> background;
  std::optional<std::uint8_t> font_style;
  friend bool operator==(const StyleModifier&, const StyleModifier&) = default;
};

// A displayable failure of loading or highlighting. `line` counts from 0;
// the position is known only for errors of the YAML text itself.
struct Error {
  std::string message;
  std::optional<std::size_t> byte_index;
  std::optional<std::size_t> line;
  std::optional<std::size_t> column;
};

template <class T>
using Result = utils::Expected<T, Error>;

// A comma-separated list of selectors, each a space-separated path of scope
// names, optionally followed by " - " and paths that exclude a match.
class ScopeSelectors final {
 public:
  static Result<ScopeSelectors> parse(std::string_view text);

  // The score of the best selector matching the stack (outermost scope
  // first), or nothing. Deeper and longer matches score higher.
  std::optional<double> match(std::span<const std::string_view> stack) const;

  const std::string& text() const { return text_; }

  struct Path {
    std::vector<std::string> scopes;
    std::vector<std::vector<std::string>> excludes;
  };

 private:
  std::string text_;
  std::vector<Path> paths_;
};

struct ThemeItem {
  ScopeSelectors scope;
  StyleModifier style;
};

struct ThemeSettings {
  std::optional<Color> foreground;
  std::optional<Color> background;
  // Further colours by key ("caret", "selection", ...), in a fixed order.
  std::vector<std::pair<std::string, Color>> others;
};

struct Theme {
  std::optional<std::string> name;
  std::optional<std::string> author;
  ThemeSettings settings;
  std::vector<ThemeItem> scopes;

  // Reads a theme from a property list in XML or binary form.
  static Result<Theme> from_plist(std::span<const std::byte> bytes);
};

// Parses "#rgb", "#rrggbb" or "#rrggbbaa" (the hash optional).
std::optional<Color> parse_color(std::string_view text);

// The style of text whose scopes are the given stack, outermost first:
// each of foreground, background and font style is taken from the item
// whose selector scores highest (the later item on a tie), starting from
// the theme's defaults.
class ThemeHighlighter final {
 public:
  explicit ThemeHighlighter(const Theme& theme);
  Style style_for_stack(std::span<const std::string_view> stack) const;
  Style base() const { return base_; }

 private:
  const Theme& theme_;
  Style base_;
};

class Grammar;

// One syntax definition within its set.
class Syntax final {
 public:
  const std::string& name() const;
  const std::string& scope() const;
  std::span<const std::string> file_extensions() const;

 private:
  friend class SyntaxSet;
  friend class LineHighlighter;
  friend class ScopeTokenizer;
  Syntax(std::shared_ptr<const class SyntaxSetData> set, std::size_t index)
      : set_(std::move(set)), index_(index) {}
  const Grammar& grammar() const;
  std::shared_ptr<const SyntaxSetData> set_;
  std::size_t index_;
};

// A definition that has not been turned into a grammar yet: its source
// text is parsed the first time a highlighter needs it.
struct SyntaxSource {
  enum class Format { TextMate, Sublime };
  Format format = Format::TextMate;
  std::string name;
  std::string scope;
  std::vector<std::string> file_extensions;
  // The definition's text; read lazily through `text` when set, so a large
  // embedded collection is decompressed only for the grammars used.
  std::string inline_text;
  std::string (*text)(std::size_t index) = nullptr;
  std::size_t text_index = 0;
};

class SyntaxSet final {
 public:
  // Loads one Sublime syntax definition (YAML text) into a set of one.
  static Result<SyntaxSet> load_sublime(std::string_view yaml);
  // Loads one TextMate grammar (JSON text) into a set of one.
  static Result<SyntaxSet> load_textmate(std::string_view json);
  // A set whose definitions are parsed on first use; a definition that
  // turns out invalid highlights nothing.
  static SyntaxSet lazy(std::vector<SyntaxSource> sources);

  // The syntax whose extensions contain the token (ASCII case-blind); the
  // last such definition wins.
  std::optional<Syntax> find_by_extension(std::string_view token) const;
  // The last syntax whose name equals the token (ASCII case-blind).
  std::optional<Syntax> find_by_name(std::string_view token) const;
  std::optional<Syntax> find_by_scope(std::string_view scope) const;
  std::size_t size() const;
  Syntax at(std::size_t index) const;

 private:
  explicit SyntaxSet(std::shared_ptr<const SyntaxSetData> data) : data_(std::move(data)) {}
  static Result<SyntaxSet> of_one(Result<std::unique_ptr<Grammar>> loaded, bool sublime);
  std::shared_ptr<const SyntaxSetData> data_;
};

// The scopes of one piece of a line: the text [start, end) of the line.
struct ScopedPiece {
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<std::string> scopes;
};

struct StyledPiece {
  Style style;
  std::string_view text;
};

class TokenizerState;

// The per-line parser of one syntax, keeping its state between lines.
class ScopeTokenizer final {
 public:
  explicit ScopeTokenizer(const Syntax& syntax);
  ~ScopeTokenizer();
  ScopeTokenizer(const ScopeTokenizer&) = delete;
  ScopeTokenizer& operator=(const ScopeTokenizer&) = delete;

  // The pieces of one line (without its terminator). A line the parser
  // cannot finish within its budget is an error; the state then stays as
  // it was before the line.
  Result<std::vector<ScopedPiece>> tokenize_line(std::string_view line);

 private:
  friend class LineHighlighter;
  std::unique_ptr<TokenizerState> state_;
};

class LineHighlighter;

// Runs `work(i)` for every index below `count`, in any order and possibly
// side by side, and returns when all calls have ended.
using ForEachIndex = std::function<void(std::size_t count, const std::function<void(std::size_t)>& work)>;

struct ChunkedLines {
  // The pieces of every line, as `LineHighlighter::highlight_line_or_plain`.
  std::vector<std::vector<StyledPiece>> lines;
  // How many chunks were parsed a second time.
  std::size_t reparsed_chunks = 0;
};

// Highlights the lines of one text exactly as one LineHighlighter would,
// one after another, but in chunks of `chunk_lines` that `for_each` may
// parse side by side. Every chunk but the first starts from the state of
// a fresh parser past the first line; its result is kept only where the
// chunk before really ends in that state, else the chunk is parsed again
// after that one. Without `for_each` the lines are parsed in order.
ChunkedLines highlight_in_chunks(const Syntax& syntax, const Theme& theme,
                                 std::span<const std::string_view> lines, std::size_t chunk_lines,
                                 const ForEachIndex& for_each);

class LineHighlighter final {
 public:
  LineHighlighter(const Syntax& syntax, const Theme& theme);
  ~LineHighlighter();
  LineHighlighter(const LineHighlighter&) = delete;
  LineHighlighter& operator=(const LineHighlighter&) = delete;

  // The whole line as styled pieces in order; neighbouring pieces of one
  // style are merged. An error leaves the parser as it was before the line.
  Result<std::vector<StyledPiece>> highlight_line(std::string_view line);
  // As highlight_line, but a line that fails is one piece in the theme's
  // base style, so no text is ever lost.
  std::vector<StyledPiece> highlight_line_or_plain(std::string_view line);

  const ThemeHighlighter& theme() const { return theme_; }

 private:
  friend ChunkedLines highlight_in_chunks(const Syntax&, const Theme&, std::span<const std::string_view>,
                                          std::size_t, const ForEachIndex&);
  TokenizerState& state() const { return *tokenizer_.state_; }
  struct Cache;
  ScopeTokenizer tokenizer_;
  ThemeHighlighter theme_;
  std::unique_ptr<Cache> cache_;
};

// Lines longer than this are not parsed: they are shown plain and leave
// the parser state alone, so one minified line cannot stall a document.
inline constexpr std::size_t kMaxLineBytes = 16 * 1024;

}  // namespace selvo::library::highlight
