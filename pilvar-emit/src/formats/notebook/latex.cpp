/*
 * Typesets LaTeX results. NbWriter::formula asks latex::math_source whether the whole text is one
 * formula, uses latex::next_line to drop comments and blank lines, joins the rest into one line
 * and hands it to the Markdown session between "$$". Text that is no single formula is shown as it
 * stands.
 */
#include "pilvar/emit/formats/notebook/latex.hpp"

#include <array>
#include <string>

#include "formats/notebook/writer.hpp"

#include "unicode/white_space.hpp"

namespace pilvar::emit::formats::notebook::latex {
namespace {

// The environments whose whole text is one formula.
constexpr std::array<std::string_view, 12> kMathEnvironments = {
    "equation", "equation*", "align",     "align*",      "aligned", "gather",
    "gather*",  "multline",  "multline*", "displaymath", "math",    "split"};

// Counts without overlap. `part` must not be empty, or the search would stay at one place forever.
std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The inside of `text` between `open` and `close`, when it is not blank
// and holds neither delimiter.
std::optional<std::string_view> delimited(std::string_view text, std::string_view open, std::string_view close) {
  // The length test keeps the delimiters from sharing characters: "$$$" both starts and ends with
  // "$$" but has no room for two of them.
  if (text.size() < open.size() + close.size() || !text.starts_with(open) || !text.ends_with(close)) {
    return std::nullopt;
  }
  const std::string_view inner = text.substr(open.size(), text.size() - open.size() - close.size());
  if (emit::detail::is_blank(inner) || inner.find(open) != std::string_view::npos ||
      inner.find(close) != std::string_view::npos) {
    return std::nullopt;
  }
  return inner;
}

std::optional<std::string_view> environment(std::string_view text) {
  constexpr std::string_view kBegin = "\\begin{";
  if (text.size() < 7 || !text.starts_with(kBegin)) return std::nullopt;
  const std::size_t close = text.find('}', kBegin.size());
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view name = text.substr(kBegin.size(), close - kBegin.size());
  bool known = false;
  for (const std::string_view env : kMathEnvironments) known = known || env == name;
  if (!known) return std::nullopt;
  const std::string begin_tag = std::string(kBegin) + std::string(name) + "}";
  const std::string end_tag = "\\end{" + std::string(name) + "}";
  // Two equations in a row, or text after the end tag, are not one formula. Other environments
  // nested inside are allowed, as only the outer name is counted.
  if (occurrences(text, begin_tag) != 1 || occurrences(text, end_tag) != 1 || !text.ends_with(end_tag)) {
    return std::nullopt;
  }
  // Returned with its begin and end tags, whereas delimited returns just the inside.
  return text;
}

}  // namespace

// Expects trimmed text, since the delimiters must be its first and last characters. "$$x$$" gives
// "x"; "$a$ and $b$" gives none, because the inside holds a "$". The result is a view into `text`.
std::optional<std::string_view> math_source(std::string_view text) {
  if (auto inner = delimited(text, "$$", "$$")) return inner;
  if (auto inner = delimited(text, "\\[", "\\]")) return inner;
  if (auto inner = delimited(text, "\\(", "\\)")) return inner;
  if (auto inner = delimited(text, "$", "$")) return inner;
  return environment(text);
}

std::optional<std::string_view> next_line(LineIter& lines) {
  while (!lines.done) {
    const std::size_t feed = lines.rest.find('\n');
    std::string_view line = lines.rest.substr(0, feed);
    if (feed == std::string_view::npos) {
      // The last line has no feed to cut at, so this flag is what ends the iteration.
      lines.done = true;
    } else {
      lines.rest.remove_prefix(feed + 1);
    }
    for (std::size_t at = line.find('%'); at != std::string_view::npos; at = line.find('%', at + 1)) {
      std::size_t backslashes = 0;
      while (backslashes < at && line[at - 1 - backslashes] == '\\') ++backslashes;
      // An odd run of backslashes escapes the percent sign, an even run doesn't: "50\% of x %
      // note" is cut to "50\% of x", while in "a \\% note" the comment starts right after the two
      // backslashes.
      if (backslashes % 2 == 0) {
        line = line.substr(0, at);
        break;
      }
    }
    line = emit::detail::trim(line);
    if (!line.empty()) return line;
  }
  return std::nullopt;
}

}  // namespace pilvar::emit::formats::notebook::latex

namespace pilvar::emit::formats::notebook {

// Returns false when the value holds no text or only blanks, so that data_output tries the next
// representation.
bool NbWriter::formula(const Json& value, std::optional<std::string_view> prompt, svo::SvoBuf& body) {
  const std::optional<std::string> text = value_text(value);
  if (!text) return false;
  const std::string_view trimmed = emit::detail::trim(*text);
  if (trimmed.empty()) return false;
  std::string joined;
  if (const std::optional<std::string_view> source = latex::math_source(trimmed)) {
    latex::LineIter lines{*source};
    while (const std::optional<std::string_view> line = latex::next_line(lines)) {
      if (!joined.empty()) joined += ' ';
      // All lines end up on one, so a comment left in place would swallow everything after it.
      joined += *line;
    }
  }
  // Not a formula, or one of comments only: the LaTeX is shown as text.
  if (joined.empty()) {
    text_output("result", prompt, std::nullopt, clean(*text), body);
    return true;
  }
  svo::SvoBuf typeset;
  session.cell("$$" + joined + "$$", nullptr, typeset);
  rich(prompt, std::move(typeset), body);
  session.end_block();
  wrote = true;
  return true;
}

}  // namespace pilvar::emit::formats::notebook
