#include "writer.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "pilvar/emit/svo/templates.hpp"
#include "selvo/utils/utf8.hpp"
#include "unicode/white_space.hpp"

namespace pilvar::emit::text::detail {
namespace {

// Long texts are cut into runs of this many lines: the layout engine sets
// one paragraph or raw block at a time, and a huge one is slow.
constexpr std::size_t kRunLines = 200;

using Lines = std::vector<std::string_view>;

// Calls `visit` with each character of UTF-8 text until it returns false;
// ill-formed bytes come as U+FFFD, which has no strong direction.
template <class F>
void for_each_char(std::string_view s, F&& visit) {
  for (const char32_t c : selvo::utils::utf8::chars(s)) {
    if (!visit(static_cast<UChar32>(c))) return;
  }
}

bool is_white_space(std::string_view s) { return pilvar::emit::detail::is_blank(s); }

// Pages at form feeds; from each page after the first one line feed right
// after the form feed is dropped, from each page one line feed at its end.
// The pages are then cut into lines at line feeds.
std::vector<Lines> pages_of(std::string_view text) {
  std::vector<Lines> pages;
  std::size_t start = 0;
  for (bool first = true;; first = false) {
    const std::size_t ff = text.find('\f', start);
    std::string_view page = text.substr(start, ff == std::string_view::npos ? ff : ff - start);
    if (!first && page.starts_with('\n')) page.remove_prefix(1);
    if (page.ends_with('\n')) page.remove_suffix(1);
    Lines lines;
    if (!page.empty()) {
      std::size_t at = 0;
      for (;;) {
        const std::size_t lf = page.find('\n', at);
        if (lf == std::string_view::npos) {
          lines.push_back(page.substr(at));
          break;
        }
        lines.push_back(page.substr(at, lf - at));
        at = lf + 1;
      }
    }
    pages.push_back(std::move(lines));
    if (ff == std::string_view::npos) break;
    start = ff + 1;
  }
  return pages;
}

// The base direction by rules P2 and P3 of the bidirectional algorithm,
// over the lines as if joined by spaces: the first strong character
// outside isolates decides; a paragraph separator first, or none at all,
// gives left to right.
bool is_right_to_left(std::span<const std::string_view> lines) {
  int isolates = 0;
  std::optional<bool> rtl;
  for (const std::string_view line : lines) {
    for_each_char(line, [&](UChar32 c) {
      switch (u_charDirection(c)) {
        case U_LEFT_TO_RIGHT_ISOLATE:
        case U_RIGHT_TO_LEFT_ISOLATE:
        case U_FIRST_STRONG_ISOLATE:
          ++isolates;
          break;
        case U_POP_DIRECTIONAL_ISOLATE:
          if (isolates > 0) --isolates;
          break;
        case U_LEFT_TO_RIGHT:
          if (isolates == 0) rtl = false;
          break;
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
          if (isolates == 0) rtl = true;
          break;
        case U_BLOCK_SEPARATOR:
          if (isolates == 0) rtl = false;
          break;
        default:
          break;
      }
      return !rtl.has_value();
    });
    if (rtl) return *rtl;
  }
  return false;
}

void write_monospace(const std::vector<Lines>& pages, unsigned tab_width, Written& out) {
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (p > 0) out.buf.markup += "#pagebreak(weak: true)";
    const Lines& lines = pages[p];
    for (std::size_t run = 0; run < lines.size(); run += kRunLines) {
      const std::size_t end = std::min(lines.size(), run + kRunLines);
      std::string joined;
      for (std::size_t i = run; i < end; ++i) {
        if (i > run) joined += '\n';
        append_expanded(joined, lines[i], tab_width);
      }
      out.plain += joined;
      out.plain += '\n';
      out.buf.call_void(svo::templates::kPvrMonoText, {{"", svo::Val::str(joined)}});
    }
  }
}

// The lines of a run go in one string, joined by line feeds: a line feed in
// a paragraph's text breaks the line as a line break does, and one string
// per run keeps the syntax tree and the content of a long file small (a
// string, a call and a line-break element for every line took about as much
// memory as the laid-out text, and as much time to parse, evaluate and
// realize).
void write_run(std::span<const std::string_view> lines, unsigned tab_width, svo::SvoBuf& buf,
               std::string& plain) {
  std::string expanded;
  std::string shown;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) shown += '\n';
    expanded.clear();
    append_expanded(expanded, lines[i], tab_width);
    // Leading spaces become no-break spaces so that indentation survives.
    const std::size_t indent = std::min(expanded.find_first_not_of(' '), expanded.size());
    for (std::size_t k = 0; k < indent; ++k) shown += "\u00A0";
    shown.append(expanded, indent);
    plain += expanded;
    plain += '\n';
  }
  buf.text(shown);
}

void write_document(const std::vector<Lines>& pages, unsigned tab_width, Written& out) {
  svo::SvoBuf inner;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (p > 0) inner.markup += "#pagebreak(weak: true)";
    const Lines& lines = pages[p];
    bool first_paragraph = true;
    for (std::size_t i = 0; i < lines.size();) {
      if (is_white_space(lines[i])) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < lines.size() && !is_white_space(lines[end])) ++end;
      const std::span<const std::string_view> paragraph(lines.data() + i, end - i);
      i = end;
      if (!first_paragraph) {
        inner.call_void(svo::templates::kPvrTextGap, {});
        inner.markup += "\n\n";
      }
      first_paragraph = false;
      const bool rtl = is_right_to_left(paragraph);
      for (std::size_t run = 0; run < paragraph.size(); run += kRunLines) {
        const auto lines_of_run = paragraph.subspan(run, std::min(kRunLines, paragraph.size() - run));
        if (rtl) {
          svo::SvoBuf wrapped;
          write_run(lines_of_run, tab_width, wrapped, out.plain);
          inner.markup += "#text(dir: rtl)";
          inner.push_val(svo::Val::content(std::move(wrapped)));
        } else {
          write_run(lines_of_run, tab_width, inner, out.plain);
        }
        inner.parbreak();
      }
    }
  }
  out.buf.markup += '#';
  out.buf.markup += svo::templates::kPvrTextDoc;
  out.buf.push_val(svo::Val::content(std::move(inner)));
}

}  // namespace

void append_expanded(std::string& out, std::string_view line, unsigned tab_width) {
  const std::size_t width = std::max(tab_width, 1u);
  std::size_t column = 0;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      out.append(line, copied, i - copied);
      const std::size_t spaces = width - column % width;
      out.append(spaces, ' ');
      column += spaces;
      copied = i + 1;
    } else if ((static_cast<std::uint8_t>(c) & 0xC0) != 0x80) {
      ++column;  // continuation bytes belong to the character before
    }
  }
  out.append(line, copied, line.size() - copied);
}

Written write_text(std::string_view text, unsigned tab_width, core::TextStyle style) {
  Written out;
  if (is_white_space(text)) {
    out.buf.call_void(svo::templates::kPvrEmpty, {});
    return out;
  }
  const std::vector<Lines> pages = pages_of(text);
  if (style == core::TextStyle::Monospace) {
    write_monospace(pages, tab_width, out);
  } else {
    write_document(pages, tab_width, out);
  }
  return out;
}

}  // namespace pilvar::emit::text::detail
