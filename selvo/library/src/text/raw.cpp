/*
 * Turns the source text of a listing into lines of styled pieces, and parses the syntax and theme
 * data that this needs. Text goes through tab expansion and line splitting into highlight_lines,
 * which settles the theme, then the language, and ends in one of three ways: plain lines, a walk
 * over the engine's own syntax tree, or grammar-based highlighting in chunks. Syntax and theme
 * bytes are parsed behind caches keyed by their hash, and the results keep that hash beside a
 * shared immutable object. Piece offsets are bytes from the start of the expanded line.
 */
#include "selvo/library/text/raw.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/highlight/builtin.hpp"
#include "selvo/library/highlight/highlight.hpp"
#include "selvo/syntax/highlight.hpp"
#include "selvo/syntax/lexer.hpp"
#include "selvo/syntax/parser.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/grapheme.hpp"
#include "selvo/utils/memo.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::library::raw {
namespace {

using highlight::Color;

// Lines of a text the highlighter parses as one chunk when chunks may run
// side by side: enough that a chunk's fresh start costs little beside its
// parsing, few enough that a long file makes chunks for every thread.
constexpr std::size_t kHighlightChunkLines = 256;

// Saturates instead of wrapping: 4294967296 becomes 4294967295, where a bare cast would give 0.
std::uint32_t clamp32(std::size_t value) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// Serves both as the cache key and as the hash stored in the parsed result, so the two agree for
// the same bytes.
utils::Hash128 hash_bytes(std::string_view bytes) { return utils::hash128(bytes); }

// One item of the built-in theme; the arguments are constants of this file.
highlight::ThemeItem item(std::string_view selectors, std::optional<std::string_view> color,
                          std::optional<std::uint8_t> font_style) {
  auto parsed = highlight::ScopeSelectors::parse(selectors);
  // A bad constant stops here through a fault, as no caller could report it against a source.
  if (!parsed) utils::fault("invalid selector in the built-in theme");
  highlight::ThemeItem out{std::move(*parsed), {}};
  if (color) {
    out.style.foreground = highlight::parse_color(*color);
    if (!out.style.foreground) utils::fault("invalid colour in the built-in theme");
  }
  // Colour and font style are set independently: an item without a colour leaves the foreground
  // unset, and one without a font style leaves that unset.
  out.style.font_style = font_style;
  return out;
}

// Packs red into the top byte and alpha into the lowest, so #1d6c76 at full opacity becomes
// 0x1d6c76ff. Widening before the shift matters: a red of 128 or more shifted by 24 as a signed
// int would reach the sign bit.
std::uint32_t rgba(Color c) {
  return (std::uint32_t{c.r} << 24) | (std::uint32_t{c.g} << 16) | (std::uint32_t{c.b} << 8) | c.a;
}

// Copies the text, so the piece outlives the buffer it was cut from. The offset is stored as
// given; callers count it from the start of the line.
Piece make_piece(std::string_view text, std::size_t offset, const highlight::Style& style,
                 Color theme_foreground) {
  Piece piece{std::string(text), offset, std::nullopt, style.font_style};
  // A fill equal to the theme's base colour is left out, which lets such pieces take the text
  // colour of their surroundings.
  if (style.foreground != theme_foreground) piece.fill_rgba = rgba(style.foreground);
  return piece;
}

// Null pieces mark a line as not highlighted, unlike an empty list, which marks a highlighted line
// that has nothing in it.
std::vector<HighlightedLine> plain_lines(std::span<const std::string_view> lines) {
  std::vector<HighlightedLine> out;
  out.reserve(lines.size());
  for (std::string_view line : lines) out.push_back(HighlightedLine{std::string(line), std::nullopt});
  return out;
}

// Selvo's own code: the syntax tree's highlighting tags become scopes.
std::vector<HighlightedLine> markup_lines(std::span<const std::string_view> lines, std::string_view token,
                                          const highlight::Theme& theme) {
  // The lines are joined again because a construct may span several of them, and the parser has to
  // see it whole. Node ranges then index into this string, so it must not change during the walk.
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  const syntax::SyntaxNode root = token == "svoc"   ? syntax::parse_code(text)
                                  : token == "svom" ? syntax::parse_math(text)
                                                    : syntax::parse(text);
  const highlight::ThemeHighlighter styles(theme);
  const Color foreground = styles.base().foreground;
  std::vector<HighlightedLine> out;
  HighlightedLine current;
  // Engaged before any piece arrives, so a blank line still counts as highlighted.
  current.pieces.emplace();
  std::size_t line_start = 0;
  std::vector<std::string_view> stack;

  // Descends depth first with the scopes of the enclosing nodes on the stack, outermost first. A
  // leaf takes its style from that stack and is cut at line ends, so a multi-line leaf such as a
  // block comment adds a piece to each line it touches.
  std::function<void(const syntax::LinkedNode&)> walk = [&](const syntax::LinkedNode& node) {
    if (node->children().empty()) {
      const highlight::Style style = styles.style_for_stack(stack);
      const syntax::ByteRange range = node.range();
      const std::string_view leaf = std::string_view(text).substr(range.start, range.end - range.start);
      std::size_t at = range.start;
      const std::vector<std::string_view> parts = syntax::split_newlines(leaf);
      // For the text "a\nb" in one leaf, part "a" gives a piece at offset 0 and moves at to 1.
      // Part "b" starts at byte 2, so bytes 0 to 1 are stored as the finished line and line_start
      // becomes 2, which puts "b" at offset 0 again.
      for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
          // The terminator before this part ended a line.
          const std::size_t end = static_cast<std::size_t>(parts[i].data() - text.data());
          // Here at still marks the end of the previous part, so the terminator stays out of the
          // line whether it is one byte or several.
          current.text = std::string(std::string_view(text).substr(line_start, at - line_start));
          out.push_back(std::move(current));
          current = HighlightedLine{};
          current.pieces.emplace();
          line_start = end;
        }
        // The pointer difference works because the parts are views into text.
        at = static_cast<std::size_t>(parts[i].data() - text.data());
        current.pieces->push_back(make_piece(parts[i], at - line_start, style, foreground));
        at += parts[i].size();
      }
      return;
    }
    for (const syntax::LinkedNode& child : node.children()) {
      // Remembers the height so that the scope is dropped after the child; otherwise it would leak
      // into the styles of later siblings.
      const std::size_t depth = stack.size();
      if (const auto tag = syntax::highlight::highlight(child)) stack.push_back(syntax::highlight::tm_scope(*tag));
      walk(child);
      stack.resize(depth);
    }
  };
  walk(syntax::LinkedNode(root));
  // The last line has no terminator to close it in the walk, so it is stored here.
  current.text = std::string(std::string_view(text).substr(line_start));
  out.push_back(std::move(current));
  // Every line of the text gets its entry, also those the tree ended early.
  while (out.size() < lines.size()) out.push_back(HighlightedLine{std::string(lines[out.size()]), std::vector<Piece>{}});
  return out;
}

}  // namespace

namespace {

utils::Expected<RawSyntax, LoadError> parse_syntax_uncached(std::string_view bytes) {
  // A result here means an error was found. The check runs first, so the syntax parser receives
  // valid UTF-8.
  if (validate_utf8(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))) {
    return utils::unexpected(LoadError::invalid_utf8(bytes));
  }
  auto set = highlight::SyntaxSet::load_sublime(bytes);
  if (!set) {
    const highlight::Error& error = set.error();
    // Uses the most exact position the parser offers: byte index with line, then line alone, then
    // unknown. A missing column counts as 0.
    ErrorPosition position = ErrorPosition::unknown();
    if (error.line && error.byte_index) {
      const std::uint32_t at = clamp32(*error.byte_index);
      position = ErrorPosition::range_and_line_col(at, at, LineCol::zero_based(*error.line, error.column.value_or(0)));
    } else if (error.line) {
      position = ErrorPosition::at_line_col(LineCol::zero_based(*error.line, error.column.value_or(0)));
    }
    return utils::unexpected(LoadError::make(position, "failed to parse syntax", error.message));
  }
  // The set sits behind a shared pointer, so copying a RawSyntax out of the cache or between lists
  // does not copy the grammar.
  return RawSyntax{hash_bytes(bytes), std::make_shared<const highlight::SyntaxSet>(std::move(*set))};
}

// Unlike a syntax error, a theme error is reported with its message but no position.
utils::Expected<RawTheme, LoadError> parse_theme_uncached(std::string_view bytes) {
  auto theme = highlight::Theme::from_plist(std::as_bytes(std::span(bytes.data(), bytes.size())));
  if (!theme) {
    return utils::unexpected(LoadError::make(ErrorPosition::unknown(), "failed to parse theme", theme.error().message));
  }
  return RawTheme{hash_bytes(bytes), std::make_shared<const highlight::Theme>(std::move(*theme))};
}

}  // namespace

// Both parsers are keyed by the bytes' hash, so a file used by many elements,
// set rules or compilations is parsed once while it stays cached.
utils::Expected<RawSyntax, LoadError> parse_syntax(std::string_view bytes) {
  // The cached type is the whole Expected, so a failed parse is kept under its key just as a
  // success is.
  static utils::MemoCache<utils::Expected<RawSyntax, LoadError>> cache;
  return cache.call(hash_bytes(bytes), [bytes] {
    // Created inside the callback, so a cache hit records no timing.
    const auto timing = utils::TimingScope::create("load syntaxes");
    return parse_syntax_uncached(bytes);
  });
}

utils::Expected<RawTheme, LoadError> parse_theme(std::string_view bytes) {
  static utils::MemoCache<utils::Expected<RawTheme, LoadError>> cache;
  return cache.call(hash_bytes(bytes), [bytes] { return parse_theme_uncached(bytes); });
}

// Stops at the first source that fails to load or parse. The order of the sources is kept, and it
// matters: the language lookup takes the first set that matches.
DiagResult<DerivedSyntaxes> load_syntax_sources(const utils::Tracked<World>& world,
                                                const Spanned<OneOrMultiple<DataSource>>& sources) {
  SELVO_TRY(auto loaded, load(sources, world));
  std::vector<RawSyntax> syntaxes;
  syntaxes.reserve(loaded.size());
  for (const Loaded& data : loaded) {
    auto syntax = parse_syntax(data.text());
    // The parser knows positions within the bytes alone; the loaded data ties the error to its
    // source.
    if (!syntax) return utils::unexpected(data.report(syntax.error()));
    syntaxes.push_back(std::move(syntax).value());
  }
  return DerivedSyntaxes{sources.v, std::move(syntaxes)};
}

DiagResult<DerivedTheme> load_theme_source(const utils::Tracked<World>& world,
                                           const Spanned<DataSource>& source) {
  SELVO_TRY(auto loaded, load(source, world));
  auto theme = parse_theme(loaded.text());
  if (!theme) return utils::unexpected(loaded.report(theme.error()));
  return DerivedTheme{source.v, std::move(theme).value()};
}

const highlight::Theme& builtin_theme() {
  // Built on first use and kept for the life of the process, so callers may hold the reference.
  static const highlight::Theme theme = [] {
    using highlight::kBold;
    using highlight::kItalic;
    using highlight::kUnderline;
    highlight::Theme out;
    out.name = "Selvo Light";
    out.author = "The Selvo engine's developers";
    const std::nullopt_t none = std::nullopt;
    out.scopes = {
        item("comment", "#74747c", none),
        item("constant.character.escape", "#1d6c76", none),
        item("markup.bold", none, kBold),
        item("markup.italic", none, kItalic),
        item("markup.underline", none, kUnderline),
        item("markup.raw", "#6b6b6f", none),
        item("string.other.math.selvo", none, none),
        item("punctuation.definition.math", "#198810", none),
        item("keyword.operator.math, punctuation.math.selvo", "#1d6c76", none),
        item("markup.heading, entity.name.section", none, kBold),
        item("markup.heading.selvo", none, kBold | kUnderline),
        item("punctuation.definition.list", "#8b41b1", none),
        item("markup.list.term", none, kBold),
        item("entity.name.label, markup.other.reference", "#1d6c76", none),
        item("keyword, constant.language, variable.language", "#d73948", none),
        item("storage.type, storage.modifier", "#d73948", none),
        item("constant", "#b60157", none),
        item("string", "#198810", none),
        item("entity.name, variable.function, support", "#4b69c6", none),
        item("support.macro", "#16718d", none),
        item("meta.annotation", "#301414", none),
        item("entity.other, meta.interpolation", "#8b41b1", none),
        item("meta.diff.range", "#8b41b1", none),
        item("markup.inserted, meta.diff.header.to-file", "#198810", none),
        item("markup.deleted, meta.diff.header.from-file", "#d73948", none),
        item("meta.mapping.key.json string.quoted.double.json", "#4b69c6", none),
        item("meta.mapping.value.json string.quoted.double.json", "#198810", none),
    };
    return out;
  }();
  return theme;
}

const highlight::SyntaxSet& default_syntaxes() { return highlight::builtin_syntaxes(); }

// Fills each tab up to the next multiple of tab_size. With size 4, "a\tb" has its tab at column 1
// and gets 3 spaces, while a tab at column 4 gets 4.
std::string expand_tabs(std::string_view text, std::uint64_t tab_size) {
  const std::size_t tabs = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\t'));
  if (tabs == 0) return std::string(text);
  std::string out;
  // Room per tab is capped at 64 so that a huge tab size doesn't reserve memory up front; the
  // string still grows past it when needed.
  out.reserve(text.size() - tabs + tabs * static_cast<std::size_t>(std::min<std::uint64_t>(tab_size, 64)));
  std::uint64_t column = 0;
  for (std::string_view cluster : utils::grapheme::clusters(text)) {
    // A carriage return with its line feed is a single cluster, so the pair needs a comparison of
    // its own.
    const bool line_end = cluster == "\n" || cluster == "\v" || cluster == "\f" || cluster == "\r" ||
                          cluster == "\r\n" || cluster == "\u0085" || cluster == "\u2028" ||
                          cluster == "\u2029";
    if (line_end) {
      out += cluster;
      column = 0;
    } else if (cluster == "\t") {
      // The lower bound of 1 avoids a division by zero. With a tab size of 0 the result is 0
      // spaces, so tabs vanish.
      const std::uint64_t n = tab_size - column % std::max<std::uint64_t>(tab_size, 1);
      out.append(static_cast<std::size_t>(n), ' ');
      column += n;
    } else {
      out += cluster;
      // Columns count grapheme clusters, so a letter with a combining accent advances by one.
      ++column;
    }
  }
  return out;
}

std::string language_token(std::optional<std::string_view> lang) {
  if (!lang) return "txt";
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(lang->data(), static_cast<std::int32_t>(lang->size())));
  std::string out;
  // The root locale keeps the result independent of the user's settings; Turkish rules would turn
  // the "I" of "INI" into a dotless i and miss the lookup.
  text.toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

std::vector<HighlightedLine> highlight_text(std::string_view text, std::uint64_t tab_size,
                                            std::optional<std::string_view> lang,
                                            std::span<const RawSyntax> syntaxes, ThemeChoice choice) {
  // Must stay alive until the call below returns, since lines holds views into it. The result owns
  // its strings.
  const std::string expanded = expand_tabs(text, tab_size);
  const std::vector<std::string_view> lines = syntax::split_newlines(expanded);
  return highlight_lines(lines, lang, syntaxes, choice);
}

std::vector<HighlightedLine> highlight_lines(std::span<const std::string_view> lines,
                                             std::optional<std::string_view> lang,
                                             std::span<const RawSyntax> syntaxes, ThemeChoice choice) {
  // The span is copied into a vector when the lookup asks for it, so plain text and the engine's
  // own languages skip the copy.
  return highlight_lines(lines, lang, [syntaxes] { return std::vector<RawSyntax>(syntaxes.begin(), syntaxes.end()); },
                         choice);
}

std::vector<HighlightedLine> highlight_lines(std::span<const std::string_view> lines,
                                             std::optional<std::string_view> lang,
                                             const LoadedSyntaxes& syntaxes, ThemeChoice choice,
                                             const highlight::ForEachIndex& for_each) {
  // Comes before the language is looked at, so turning the theme off also avoids fetching
  // syntaxes.
  if (choice.kind == ThemeChoice::Kind::None) return plain_lines(lines);
  const highlight::Theme& theme =
      choice.kind == ThemeChoice::Kind::Loaded && choice.loaded ? *choice.loaded->value : builtin_theme();

  const std::string token = language_token(lang);
  // Tested ahead of the loaded sets, so a loaded syntax cannot take over these four tokens.
  if (token == "svo" || token == "selvo" || token == "svoc" || token == "svom") {
    return markup_lines(lines, token, theme);
  }

  std::optional<highlight::Syntax> syntax;
  // The extension takes precedence over the name within one set. A miss in both leaves syntax
  // empty, ready for the next set.
  auto search = [&](const highlight::SyntaxSet& set) {
    syntax = set.find_by_extension(token);
    if (!syntax) syntax = set.find_by_name(token);
    return syntax.has_value();
  };
  bool found = false;
  // Kept for the whole block: the syntax found refers into its set.
  const std::vector<RawSyntax> loaded_syntaxes = syntaxes();
  for (const RawSyntax& loaded : loaded_syntaxes) {
    if (loaded.value && search(*loaded.value)) {
      found = true;
      break;
    }
  }
  // The built-in set is a fallback, searched after the loaded ones miss. An unknown language gives
  // plain lines, not an error.
  if (!found && !search(default_syntaxes())) return plain_lines(lines);

  const Color foreground = highlight::ThemeHighlighter(theme).base().foreground;
  const highlight::ChunkedLines styled =
      highlight::highlight_in_chunks(*syntax, theme, lines, kHighlightChunkLines, for_each);
  // Sized in advance so that chunks running side by side write to separate entries and need no
  // lock.
  std::vector<HighlightedLine> out(lines.size());
  const auto convert = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      HighlightedLine& entry = out[i];
      entry.text = std::string(lines[i]);
      std::vector<Piece>& pieces = entry.pieces.emplace();
      pieces.reserve(styled.lines[i].size());
      std::size_t offset = 0;
      for (const highlight::StyledPiece& piece : styled.lines[i]) {
        pieces.push_back(make_piece(piece.text, offset, piece.style, foreground));
        // Offsets add up from piece lengths: "int" followed by " x" gives 0 and 3.
        offset += piece.text.size();
      }
    }
  };
  // The pieces of a long text are made in chunks side by side too.
  const std::size_t chunks = (lines.size() + kHighlightChunkLines - 1) / kHighlightChunkLines;
  if (chunks < 2 || !for_each) {
    convert(0, lines.size());
  } else {
    // The callback holds references to locals, so for_each has to finish every chunk before it
    // returns.
    for_each(chunks, [&](std::size_t chunk) {
      const std::size_t begin = chunk * kHighlightChunkLines;
      // The bound trims the last chunk: with 600 lines, chunk 2 covers 512 to 600 rather than 768.
      convert(begin, std::min(lines.size(), begin + kHighlightChunkLines));
    });
  }
  return out;
}

}  // namespace selvo::library::raw

namespace selvo::library {

// Puts the outer entries before the inner ones in both lists. As lookup takes the first match, an
// outer syntax is found before an inner one for the same token.
raw::DerivedSyntaxes fold(raw::DerivedSyntaxes inner, const raw::DerivedSyntaxes& outer) {
  std::vector<DataSource> sources = outer.source.items;
  sources.insert(sources.end(), inner.source.items.begin(), inner.source.items.end());
  std::vector<raw::RawSyntax> syntaxes = outer.derived;
  syntaxes.insert(syntaxes.end(), inner.derived.begin(), inner.derived.end());
  return {{std::move(sources)}, std::move(syntaxes)};
}

DiagResult<raw::DerivedSyntaxes> Load<raw::DerivedSyntaxes>::load(Engine& engine, Spanned<Source> given) {
  return raw::load_syntax_sources(engine.world, given);
}

DiagResult<raw::DerivedTheme> Load<raw::DerivedTheme>::load(Engine& engine, Spanned<Source> given) {
  return raw::load_theme_source(engine.world, given);
}

}  // namespace selvo::library
