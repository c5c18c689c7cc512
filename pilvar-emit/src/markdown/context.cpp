/*
 * Holds the text helpers that the Markdown writers share: visible text of a node, line ends of the
 * plain-text copy, heading depths, text direction, link targets and warnings given once. The
 * writers append to the plain text in MdContext as they go, and end_line closes a line and then
 * adds the notes waiting for it. Formulas stand in that text between marker characters until
 * resolve_formula_marks removes them in one pass and turns formula numbers into byte ranges.
 */
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <map>

#include "markdown/context.hpp"
#include "pilvar/emit/links.hpp"
#include "pilvar/emit/markdown/markdown.hpp"
#include "unicode/white_space.hpp"

namespace pilvar::emit::markdown {
namespace {

// A formula in the plain text reads open mark, number, mid mark, text, close mark. All three marks
// are Unicode noncharacters, which ordinary text has no reason to hold.
constexpr std::string_view kOpenMark = "\xEF\xB7\x90";   // U+FDD0
constexpr std::string_view kMidMark = "\xEF\xB7\x91";    // U+FDD1
constexpr std::string_view kCloseMark = "\xEF\xB7\x92";  // U+FDD2

// Kinds not listed add nothing of their own, only what their children hold. A break becomes one
// space so that the words around it stay apart.
void append_plain(const Node& node, std::string& out) {
  switch (node.kind) {
    case Kind::Text:
    case Kind::Code:
    case Kind::Math: out += node.literal; return;
    case Kind::SoftBreak:
    case Kind::LineBreak: out += ' '; return;
    default: break;
  }
  for (const Node& child : node.children) append_plain(child, out);
}

}  // namespace

std::string plain_text(const Node& node) {
  std::string out;
  append_plain(node, out);
  return out;
}

std::string trimmed(std::string_view text) { return std::string(emit::detail::trim(text)); }

void end_plain_line(std::string& plain) {
  // Only this view is shortened; the marks stay in the text for resolve_formula_marks. A text
  // ending in a line feed and a close mark thus counts as ended and gets no second line feed.
  std::string_view text = plain;
  while (text.ends_with(kCloseMark)) text.remove_suffix(kCloseMark.size());
  if (!plain.empty() && !text.ends_with('\n')) plain += '\n';
}

void end_line(MdContext& ctx) {
  end_plain_line(ctx.plain);
  if (!ctx.pending_notes.empty()) {
    ctx.plain += ctx.pending_notes;
    // Clearing before the call ends the recursion: the inner call finds no notes and only ends the
    // line they were written on.
    ctx.pending_notes.clear();
    end_line(ctx);
  }
}

// Maps heading levels to depths that grow by at most one step, using a stack of (level, depth)
// pairs for the headings still open. Levels 1, 3, 3, 2 give depths 1, 2, 2, 2: each heading first
// pops those of its own level or deeper, then stands one below what is left.
std::uint8_t accessible_depth(std::vector<std::pair<std::uint8_t, std::uint8_t>>& levels, std::uint8_t level) {
  while (!levels.empty() && levels.back().first >= level) levels.pop_back();
  const std::uint8_t depth = levels.empty() ? 1 : static_cast<std::uint8_t>(levels.back().second + 1);
  levels.emplace_back(level, depth);
  return depth;
}

bool is_rtl(std::string_view text) {
  std::int32_t at = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  std::uint64_t isolates = 0;
  while (at < length) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), at, length, c);
    // Malformed bytes have no direction; U8_NEXT has already moved past them, so the loop still
    // ends.
    if (c < 0) continue;
    switch (u_charDirection(c)) {
      case U_FIRST_STRONG_ISOLATE:
      case U_LEFT_TO_RIGHT_ISOLATE:
      case U_RIGHT_TO_LEFT_ISOLATE: ++isolates; break;
      case U_POP_DIRECTIONAL_ISOLATE:
        // A pop without an opening isolate is ignored, which keeps the unsigned count from
        // wrapping.
        if (isolates > 0) --isolates;
        break;
      case U_LEFT_TO_RIGHT:
        if (isolates == 0) return false;
        break;
      case U_RIGHT_TO_LEFT:
      case U_RIGHT_TO_LEFT_ARABIC:
        if (isolates == 0) return true;
        break;
      case U_BLOCK_SEPARATOR:
        // A line feed is a block separator, so only the first paragraph decides: digits, a line
        // feed and then Arabic letters give false.
        if (isolates == 0) return false;
        break;
      default: break;
    }
  }
  return false;
}

// On entry a formula's plain_start holds its number, not an offset. Writing [, | and ] for the
// marks, "ab[7|xy]" becomes "abxy", and formula 7 gets the range 2 to 4.
void resolve_formula_marks(std::string& plain, std::vector<math::Formula>& formulas) {
  std::string out;
  out.reserve(plain.size());
  std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> ranges;
  // Open formulas: their number (if it is one) and where their text starts.
  std::vector<std::pair<std::optional<std::uint64_t>, std::uint64_t>> open;
  const std::string_view text = plain;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, kOpenMark.size(), kOpenMark) == 0) {
      const std::size_t mid = text.find(kMidMark, i + kOpenMark.size());
      if (mid == std::string_view::npos) {
        // Without a mid mark after it, the open mark alone is dropped and what follows is kept as
        // text.
        i += kOpenMark.size();
        continue;
      }
      std::string_view digits = text.substr(i + kOpenMark.size(), mid - i - kOpenMark.size());
      if (digits.starts_with('+')) digits.remove_prefix(1);
      std::optional<std::uint64_t> number;
      std::uint64_t value = 0;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size()) number = value;
      // The entry is pushed even when its number did not parse, so that the next close mark still
      // pairs with this opening and not with an outer one.
      open.emplace_back(number, out.size());
      i = mid + kMidMark.size();
      continue;
    }
    if (text.compare(i, kCloseMark.size(), kCloseMark) == 0) {
      if (!open.empty()) {
        // Offsets count bytes of the output, where marks are already gone. If a number occurs
        // twice, the formula closed last wins.
        if (open.back().first) ranges[*open.back().first] = {open.back().second, out.size()};
        open.pop_back();
      }
      i += kCloseMark.size();
      continue;
    }
    if (text.compare(i, kMidMark.size(), kMidMark) == 0) {
      i += kMidMark.size();
      continue;
    }
    out += text[i++];
  }
  plain = std::move(out);
  for (math::Formula& formula : formulas) {
    const auto found = ranges.find(formula.plain_start);
    if (found == ranges.end()) continue;
    formula.plain_start = found->second.first;
    formula.plain_end = found->second.second;
  }
}

std::optional<std::string> url_scheme(std::string_view url) {
  const std::string_view text = emit::detail::trim(url);
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon < 2) return std::nullopt;
  const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(text[0])) return std::nullopt;
  std::string out;
  for (char c : text.substr(0, colon)) {
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  // All escapes are decoded to bytes before UTF-8 is checked, since one character can span
  // several: %C3%A9 gives the two bytes of a single é.
  std::string bytes;
  bytes.reserve(text.size());
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text; a cut or wrong escape such as "%4" or "%zz" is kept as
    // written.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex(text[i + 1]);
      const int lo = hex(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  // Byte sequences that are not UTF-8 become U+FFFD.
  std::string out;
  out.reserve(bytes.size());
  std::int32_t at = 0;
  const auto length = static_cast<std::int32_t>(bytes.size());
  while (at < length) {
    const std::int32_t from = at;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(bytes.data()), at, length, c);
    if (c < 0)
      out += "\xEF\xBF\xBD";
    else
      out.append(bytes, static_cast<std::size_t>(from), static_cast<std::size_t>(at - from));
  }
  return out;
}

std::optional<std::string> link_target(MdContext& ctx, std::string_view url) {
  const std::string target = trimmed(url);
  // Places inside the text are no links either: its headings carry no
  // anchors to point at.
  if (!links::is_address(links::classify(target, ctx.warnings))) return std::nullopt;
  return target;
}

void note_flattened(MdContext& ctx) {
  for (const core::Warning& warning : ctx.warnings) {
    if (std::holds_alternative<core::Warning::NestingFlattened>(warning.kind())) return;
  }
  ctx.warnings.emplace_back(core::Warning::NestingFlattened{ctx.source_name});
}

void note_as_written(MdContext& ctx, const Node& document) {
  if (!document.flag) return;
  for (const core::Warning& warning : ctx.warnings) {
    if (std::holds_alternative<core::Warning::MarkdownAsWritten>(warning.kind())) return;
  }
  ctx.warnings.emplace_back(core::Warning::MarkdownAsWritten{ctx.source_name});
}

}  // namespace pilvar::emit::markdown
