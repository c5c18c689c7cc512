/*
 * Judges from the start of a text whether it is written as Markdown. markdown_score walks the
 * sample line by line, remembering only whether it is inside a code fence, and hands each line
 * outside one, stripped of leading white space, to small recognisers that feed the counts.
 * looks_like_markdown then weighs the counts, asking for either two kinds of mark or enough of the
 * stronger ones.
 */
#include "pilvar/text/markdown_score.hpp"

#include "pilvar/core/utf8.hpp"

namespace pilvar::text::markdown_score {
namespace {

constexpr std::size_t kCodeIndent = 4;

using core::utf8::is_blank;
using core::utf8::is_white_space;
using core::utf8::trim;

// Bytes of leading White_Space.
std::size_t leading_white_space(std::string_view text) {
  return text.size() - core::utf8::trim_start(text).size();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One to six "#", a space, and something after it.
bool is_heading(std::string_view body) {
  std::size_t hashes = 0;
  while (hashes < body.size() && body[hashes] == '#') ++hashes;
  return hashes >= 1 && hashes <= 6 && hashes < body.size() && body[hashes] == ' ' &&
         !is_blank(body.substr(hashes + 1));
}

// "-", "*", "+" or 1 to 9 digits with "." or ")", a space, and something
// after it.
bool is_list_item(std::string_view body) {
  // The marker must be followed directly by a space, so "**bold**", "---" and "3.14" are no list
  // items.
  std::size_t marker = 0;
  if (!body.empty() && (body[0] == '-' || body[0] == '*' || body[0] == '+')) {
    marker = 1;
  } else {
    std::size_t digits = 0;
    while (digits < body.size() && is_digit(body[digits])) ++digits;
    if (digits < 1 || digits > 9 || digits >= body.size() || (body[digits] != '.' && body[digits] != ')')) {
      return false;
    }
    marker = digits + 1;
  }
  return marker < body.size() && body[marker] == ' ' && !is_blank(body.substr(marker + 1));
}

// Any ":", at least one "-", any ":".
bool is_rule_cell(std::string_view cell) {
  std::size_t i = 0;
  while (i < cell.size() && cell[i] == ':') ++i;
  const std::size_t dashes = i;
  while (i < cell.size() && cell[i] == '-') ++i;
  if (i == dashes) return false;
  while (i < cell.size() && cell[i] == ':') ++i;
  return i == cell.size();
}

// A delimiter row such as "| --- | :-: |" or "---|---".
bool is_table_rule(std::string_view body) {
  std::string_view row = trim(body);
  if (row.find('|') == std::string_view::npos) return false;
  while (!row.empty() && row.front() == '|') row.remove_prefix(1);
  while (!row.empty() && row.back() == '|') row.remove_suffix(1);
  for (;;) {
    const std::size_t bar = row.find('|');
    // At the last cell bar is npos and substr takes all that is left. An empty cell, as in
    // "---||---", fails for want of a dash.
    if (!is_rule_cell(trim(row.substr(0, bar)))) return false;
    if (bar == std::string_view::npos) return true;
    row.remove_prefix(bar + 1);
  }
}

// Pairs the markers from left to right, and a rejected pair still uses up both: in "** a **b**"
// the first two enclose " a ", which is not counted, and the last finds no partner, giving 0.
std::uint32_t bold_spans(std::string_view body) {
  std::uint32_t count = 0;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = body.find("**", pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = body.find("**", open + 2);
    if (close == std::string_view::npos) break;
    const std::string_view inner = body.substr(open + 2, close - open - 2);
    if (!inner.empty() && inner.front() != ' ' && inner.back() != ' ') ++count;
    pos = close + 2;
  }
  return count;
}

// "[label](target)": for every "](", the label runs from the nearest "["
// before it and the target to the first ")" after it. One pass: the nearest
// "[", the last non-blank character and the next ")" and space are carried
// along, so a line of many "](" stays linear.
std::uint32_t links(std::string_view body) {
  constexpr std::size_t npos = std::string_view::npos;
  std::uint32_t count = 0;
  std::size_t open = npos;
  std::size_t last_non_blank = npos;
  std::size_t close = 0;
  std::size_t space = 0;
  bool close_known = false;
  bool space_known = false;
  for (std::size_t i = 0; i < body.size();) {
    const std::size_t at = i;
    const char32_t c = core::utf8::next(body, i);
    if (c == ']' && at + 1 < body.size() && body[at + 1] == '(') {
      const std::size_t target = at + 2;
      // A cached position is searched for again only once it falls behind the target. npos stays
      // valid, because a character not found from an earlier position is not there from a later
      // one either.
      if (!close_known || (close != npos && close < target)) {
        close = body.find(')', target);
        close_known = true;
      }
      if (!space_known || (space != npos && space < target)) {
        space = body.find(' ', target);
        space_known = true;
      }
      // In "[](x)" the last non-blank character is the "[" itself, so the label counts as empty. A
      // space before the closing bracket rules the link out too, as in "[a](b c)".
      const bool label = open != npos && last_non_blank != npos && last_non_blank > open;
      if (label && close != npos && close > target && (space == npos || space > close)) ++count;
    }
    if (c == '[') open = at;
    // Set after the test above, so that the "]" being tested does not count as label text.
    if (!is_white_space(c)) last_non_blank = at;
  }
  return count;
}

}  // namespace

MarkdownCounts markdown_score(std::string_view text) {
  std::size_t size = text.size();
  if (size > kSampleBytes) {
    size = selvo::utils::utf8::floor_boundary(text, kSampleBytes);
  }
  std::string_view sample = text.substr(0, size);

  MarkdownCounts counts;
  bool in_fence = false;
  while (!sample.empty()) {
    const std::size_t feed = sample.find('\n');
    std::string_view line = sample.substr(0, feed);
    sample.remove_prefix(feed == std::string_view::npos ? sample.size() : feed + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    const std::size_t indent = leading_white_space(line);
    const std::string_view body = line.substr(indent);
    const bool code_indent = indent >= kCodeIndent;
    if (!code_indent && (body.starts_with("```") || body.starts_with("~~~"))) {
      ++counts.fence_lines;
      // Either marker flips the state; a fence that is never closed keeps the rest of the sample
      // out of the other counts.
      in_fence = !in_fence;
      continue;
    }
    if (in_fence) continue;

    // A deep indent rules out headings, as it does fences above, but list items are still counted
    // there.
    if (!code_indent && is_heading(body)) {
      ++counts.headings;
    } else if (is_list_item(body)) {
      ++counts.list_items;
    } else if (is_table_rule(body)) {
      ++counts.table_rules;
    }
    counts.bold_spans += bold_spans(body);
    counts.links += links(body);
  }
  return counts;
}

// Fence lines count in pairs, so a single one adds nothing. Two headings and a list item give 2
// kinds and 2 * 2 + 1 = 5, enough for the first test; list items alone, however many, fail the
// second; one table rule alone scores 3 and passes the last.
bool looks_like_markdown(const MarkdownCounts& counts) {
  const std::uint64_t h = counts.headings;
  const std::uint64_t l = counts.list_items;
  const std::uint64_t f = counts.fence_lines;
  const std::uint64_t t = counts.table_rules;
  const std::uint64_t b = counts.bold_spans;
  const std::uint64_t k = counts.links;
  const int kinds = (l > 0) + (h > 0) + (f >= 2) + (t > 0) + (b > 0) + (k > 0);
  const std::uint64_t score = 3 * (f / 2 + t) + b + l + 2 * (k + h);
  if (kinds >= 2 && score > 3) return true;
  if (f < 2 && k == 0 && t == 0) return false;
  return score >= 3;
}

bool looks_like_markdown(std::string_view text) { return looks_like_markdown(markdown_score(text)); }

}  // namespace pilvar::text::markdown_score
