#include "markdown/parse.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>

#include "ascii_case.hpp"
#include "markdown/screen.hpp"

namespace pilvar::emit::markdown {

bool is_block(Kind kind) {
  switch (kind) {
    case Kind::Document:
    case Kind::FrontMatter:
    case Kind::BlockQuote:
    case Kind::Alert:
    case Kind::List:
    case Kind::Item:
    case Kind::TaskItem:
    case Kind::CodeBlock:
    case Kind::HtmlBlock:
    case Kind::Paragraph:
    case Kind::Heading:
    case Kind::ThematicBreak:
    case Kind::FootnoteDefinition:
    case Kind::Table:
    case Kind::TableRow:
    case Kind::TableCell: return true;
    default: return false;
  }
}

namespace {

// Markers in the user data of the code-span nodes that the maths extension
// makes; only their addresses matter.
char gInlineMath;
char gDisplayMath;

// The parser keeps the special characters of its extensions in one table
// for the whole process and edits it around every parse, so parses are
// serialised rather than let a parallel one lose "~" or "$" halfway.
std::mutex gParseMutex;

// Where the last scan for a closing "$" came up empty, per subject: a later
// opener in the same subject cannot find one either, which keeps a text of
// many openers linear.
// A formula opened inside a link's text ends with that text, so where a
// scan met the text's end first, openers before that end find nothing
// either. Brackets are counted from the subject's start up to the opener,
// to know whether it stands inside a link's text.
struct MathScan {
  const cmark_node* subject = nullptr;
  int no_single_after = -1;
  int no_double_after = -1;
  int no_single_before = -1;
  int no_double_before = -1;
  int counted_to = 0;
  int open_brackets = 0;
  int addresses_read_to = -1;  // see AddressSkip
  int no_paren_after = -1;
  int no_bracket_after = -1;
};
thread_local MathScan gScan;

// Before parsing, every backslash escape of a bracket or parenthesis is
// replaced by a mark: the noncharacter U+FDD4 and a letter naming what it
// stands for. The parser then sees neither an escape nor a bracket there,
// so no link can take it, and the maths reader below decides, with the
// whole paragraph in view, whether it opens or closes a formula or stands
// for the character alone. A U+FDD4 of the text itself is marked too, so
// every mark reads back exactly.
constexpr std::string_view kMarkLead = "\xEF\xB7\x94";  // U+FDD4
constexpr std::size_t kMarkSize = kMarkLead.size() + 1;

struct MarkedChar {
  char letter;
  std::string_view source;   // as written
  std::string_view escaped;  // what the escape means
};
constexpr std::array<MarkedChar, 5> kMarked = {{
    {'a', "\\(", "("},
    {'b', "\\)", ")"},
    {'c', "\\[", "["},
    {'d', "\\]", "]"},
    {'e', kMarkLead, kMarkLead},
}};

const MarkedChar* marked(char letter) {
  for (const MarkedChar& m : kMarked)
    if (m.letter == letter) return &m;
  return nullptr;
}

std::string mark_bracket_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      const char next = text[i + 1];
      if (next == '(' || next == ')' || next == '[' || next == ']') {
        out += kMarkLead;
        out += next == '(' ? 'a' : next == ')' ? 'b' : next == '[' ? 'c' : 'd';
      } else {
        // The escaped character (a backslash too) is taken with it.
        out += c;
        out += next;
      }
      ++i;
      continue;
    }
    if (text.compare(i, kMarkLead.size(), kMarkLead) == 0) {
      out += kMarkLead;
      out += 'e';
      i += kMarkLead.size() - 1;
      continue;
    }
    out += c;
  }
  return out;
}

// The text with every mark turned back into what it was written as, or,
// where the parser would have read the escape (link destinations, info
// strings, text), into the character alone.
std::string unmark(std::string_view text, bool as_written) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0;;) {
    const std::size_t found = text.find(kMarkLead, at);
    if (found == std::string_view::npos || found + kMarkLead.size() >= text.size()) {
      out += text.substr(at);
      return out;
    }
    out += text.substr(at, found - at);
    const MarkedChar* m = marked(text[found + kMarkLead.size()]);
    if (m == nullptr) {
      out += kMarkLead;
      at = found + kMarkLead.size();
      continue;
    }
    out += as_written ? m->source : m->escaped;
    at = found + kMarkSize;
  }
}

void unmark_in_place(std::string& text, bool as_written) {
  if (text.find(kMarkLead) != std::string::npos) text = unmark(text, as_written);
}

std::string subject_text(cmark_inline_parser* inline_parser, int from, int to) {
  std::string text;
  text.reserve(static_cast<std::size_t>(to - from));
  for (int i = from; i < to; ++i) text += static_cast<char>(cmark_inline_parser_peek_at(inline_parser, i));
  return text;
}

cmark_node* make_math(cmark_inline_parser* inline_parser, int from, int to, int resume, bool display) {
  const std::string source = unmark(subject_text(inline_parser, from, to), true);
  cmark_node* node = cmark_node_new(CMARK_NODE_CODE);
  cmark_node_set_literal(node, source.c_str());
  cmark_node_set_user_data(node, display ? &gDisplayMath : &gInlineMath);
  cmark_inline_parser_set_offset(inline_parser, resume);
  return node;
}

cmark_node* make_text(cmark_inline_parser* inline_parser, std::string_view text, int resume) {
  cmark_node* node = cmark_node_new(CMARK_NODE_TEXT);
  cmark_node_set_literal(node, std::string(text).c_str());
  cmark_inline_parser_set_offset(inline_parser, resume);
  return node;
}

bool at_eof(cmark_inline_parser* p, int pos) {
  const int saved = cmark_inline_parser_get_offset(p);
  cmark_inline_parser_set_offset(p, pos);
  const bool eof = cmark_inline_parser_is_eof(p) != 0;
  cmark_inline_parser_set_offset(p, saved);
  return eof;
}

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_word_char(unsigned char c) { return std::isalnum(c) != 0 || c >= 0x80; }

// Where a link destination "](…)", an autolink "<scheme:…>" or a bare web
// address starts at `at`, the position just past it; otherwise `at`. The
// parser reads these as a whole when it reaches them, so a dollar inside
// one is part of an address and must not close a formula opened before it.
// A look-ahead that finds no address is not repeated over the stretch it
// read (in the whole subject), which keeps the scans linear.
class AddressSkip final {
 public:
  explicit AddressSkip(int& read_to) : read_until_(read_to) {}

  template <typename Peek>
  int past(const Peek& peek, int at) {
    const unsigned char c = peek(at);
    if ((c == ']' && peek(at + 1) == '(') || c == '<') {
      if (at < read_until_) return at;
      const int end = c == '<' ? past_autolink(peek, at) : past_destination(peek, at + 2);
      return end > at ? end : at;
    }
    if (at > 0 && is_word_char(peek(at - 1))) return at;
    for (const std::string_view lead : {"https://", "http://", "ftp://", "www."}) {
      bool same = true;
      for (std::size_t k = 0; same && k < lead.size(); ++k)
        same = std::tolower(peek(at + static_cast<int>(k))) == lead[k];
      if (!same) continue;
      int rest = at + static_cast<int>(lead.size());
      while (peek(rest) != '\0' && !is_space(peek(rest)) && peek(rest) != '<') ++rest;
      return rest;
    }
    return at;
  }

 private:
  int fail(int reached) {
    read_until_ = std::max(read_until_, reached);
    return -1;
  }

  template <typename Peek>
  int past_autolink(const Peek& peek, int at) {
    bool address = false;
    for (int i = at + 1;; ++i) {
      const unsigned char ch = peek(i);
      if (ch == '\0' || ch == '<' || is_space(ch)) return fail(i);
      if (ch == '>') return address ? i + 1 : fail(i);
      address = address || ch == ':' || ch == '@';
    }
  }

  // From just inside "(": the destination, an optional title and ")".
  template <typename Peek>
  int past_destination(const Peek& peek, int i) {
    while (is_space(peek(i))) ++i;
    if (peek(i) == '<') {
      for (++i; peek(i) != '>'; ++i) {
        if (peek(i) == '\0' || peek(i) == '\n' || peek(i) == '<') return fail(i);
        if (peek(i) == '\\' && peek(i + 1) != '\0') ++i;
      }
      ++i;
    } else {
      for (int depth = 0; peek(i) != '\0' && !is_space(peek(i)); ++i) {
        const unsigned char ch = peek(i);
        if (ch == '\\' && peek(i + 1) != '\0') {
          ++i;
        } else if (ch == '(') {
          ++depth;
        } else if (ch == ')') {
          if (depth == 0) return i + 1;
          --depth;
        }
      }
    }
    while (is_space(peek(i))) ++i;
    const unsigned char open = peek(i);
    if (open == '"' || open == '\'' || open == '(') {
      const unsigned char close = open == '(' ? ')' : open;
      for (++i; peek(i) != close; ++i) {
        if (peek(i) == '\0') return fail(i);
        if (peek(i) == '\\' && peek(i + 1) != '\0') ++i;
      }
      ++i;
      while (is_space(peek(i))) ++i;
    }
    return peek(i) == ')' ? i + 1 : fail(i);
  }

  int& read_until_;
};

struct Closer {
  int at = -1;             // where the closer starts
  int link_text_end = -1;  // where the link's text holding the opener ends
};

// Whether a "[" opened before `start` is still open there: the opener then
// stands inside a link's text (or brackets of text, which the destination
// test below tells apart).
bool inside_brackets(cmark_inline_parser* p, int start) {
  if (start < gScan.counted_to) {
    gScan.counted_to = 0;
    gScan.open_brackets = 0;
  }
  for (; gScan.counted_to < start; ++gScan.counted_to) {
    const unsigned char ch = cmark_inline_parser_peek_at(p, gScan.counted_to);
    if (ch == '[') ++gScan.open_brackets;
    if (ch == ']' && gScan.open_brackets > 0) --gScan.open_brackets;
  }
  return gScan.open_brackets > 0;
}

// The first closer from `from` on, skipping escapes, link destinations and
// addresses; a formula opened in a link's text stops where that text ends.
template <typename IsCloser>
Closer find_closer(cmark_inline_parser* p, int start, int from, const IsCloser& is_closer) {
  const auto peek = [&](int pos) { return at_eof(p, pos) ? '\0' : cmark_inline_parser_peek_at(p, pos); };
  const bool in_link_text = inside_brackets(p, start);
  AddressSkip addresses(gScan.addresses_read_to);
  int depth = 0;
  for (int i = from; !at_eof(p, i); ++i) {
    const unsigned char ch = peek(i);
    if (ch == '\\' && !at_eof(p, i + 1)) {
      ++i;
      continue;
    }
    if (is_closer(i)) return Closer{i, -1};
    if (ch == '[') {
      ++depth;
    } else if (ch == ']') {
      const int past = peek(i + 1) == '(' ? addresses.past(peek, i) : i;
      if (depth == 0) {
        if (in_link_text && past > i) return Closer{-1, i};
        continue;
      }
      --depth;
      if (past > i) i = past - 1;
    } else if (const int past = addresses.past(peek, i); past > i) {
      i = past - 1;
    }
  }
  return Closer{};
}

// "$$…$$" display maths, "$`…`$" maths code spans and "$…$" inline maths
// whose inside neither starts nor ends with white space. A dollar inside a
// link's destination or an address neither opens (the parser takes those
// whole) nor closes a formula.
// A mark: "\\(…\\)" inline or "\\[…\\]" display maths when a closer of the
// kind follows in the paragraph and the inside is not blank; otherwise the
// escaped character alone, which opens no link.
cmark_node* match_mark(cmark_inline_parser* p, int start) {
  const auto peek = [&](int pos) { return at_eof(p, pos) ? '\0' : static_cast<char>(cmark_inline_parser_peek_at(p, pos)); };
  for (std::size_t i = 1; i < kMarkLead.size(); ++i)
    if (peek(start + static_cast<int>(i)) != kMarkLead[i]) return nullptr;
  const MarkedChar* m = marked(peek(start + static_cast<int>(kMarkLead.size())));
  if (m == nullptr) return nullptr;
  const int size = static_cast<int>(kMarkSize);
  if (m->letter == 'a' || m->letter == 'c') {
    const bool display = m->letter == 'c';
    int& none_after = display ? gScan.no_bracket_after : gScan.no_paren_after;
    const char closer = display ? 'd' : 'b';
    if (none_after < 0 || start < none_after) {
      int close = -1;
      for (int i = start + size; close < 0 && !at_eof(p, i); ++i) {
        if (peek(i) == kMarkLead[0] && peek(i + 1) == kMarkLead[1] && peek(i + 2) == kMarkLead[2] &&
            peek(i + 3) == closer) {
          close = i;
        }
      }
      if (close < 0) {
        // Nothing closes it here, so nothing closes a later opener either.
        none_after = start;
      } else {
        const std::string inside = subject_text(p, start + size, close);
        const bool blank =
            std::all_of(inside.begin(), inside.end(), [](char ch) { return is_space(static_cast<unsigned char>(ch)); });
        if (!blank) return make_math(p, start + size, close, close + size, display);
      }
    }
  }
  return make_text(p, m->escaped, start + size);
}

cmark_node* match_math(cmark_syntax_extension*, cmark_parser*, cmark_node* subject, unsigned char c,
                       cmark_inline_parser* p) {
  if (c != '$' && c != static_cast<unsigned char>(kMarkLead[0])) return nullptr;
  if (gScan.subject != subject) gScan = MathScan{subject};
  const int start = cmark_inline_parser_get_offset(p);
  if (c != '$') return match_mark(p, start);
  const auto peek = [&](int pos) { return at_eof(p, pos) ? '\0' : cmark_inline_parser_peek_at(p, pos); };

  if (peek(start + 1) == '$') {
    if (gScan.no_double_after >= 0 && start >= gScan.no_double_after) return nullptr;
    if (start < gScan.no_double_before) return nullptr;
    const Closer found = find_closer(p, start, start + 2, [&](int i) { return peek(i) == '$' && peek(i + 1) == '$'; });
    if (found.at >= 0) return make_math(p, start + 2, found.at, found.at + 2, true);
    if (found.link_text_end >= 0) {
      gScan.no_double_before = found.link_text_end;
    } else {
      gScan.no_double_after = start;
    }
    return nullptr;
  }
  if (peek(start + 1) == '`') {
    int ticks = 0;
    while (peek(start + 1 + ticks) == '`') ++ticks;
    const int open_end = start + 1 + ticks;
    for (int i = open_end; !at_eof(p, i);) {
      if (peek(i) != '`') {
        ++i;
        continue;
      }
      int run = 0;
      while (peek(i + run) == '`') ++run;
      if (run == ticks && peek(i + run) == '$') return make_math(p, open_end, i, i + run + 1, false);
      i += run;
    }
    return nullptr;
  }
  if (gScan.no_single_after >= 0 && start >= gScan.no_single_after) return nullptr;
  const unsigned char first = peek(start + 1);
  if (first == '\0' || is_space(first)) return nullptr;
  if (start < gScan.no_single_before) return nullptr;
  const Closer found = find_closer(p, start, start + 1, [&](int i) {
    return peek(i) == '$' && i > start + 1 && !is_space(static_cast<unsigned char>(peek(i - 1)));
  });
  if (found.at >= 0) return make_math(p, start + 1, found.at, found.at + 1, false);
  if (found.link_text_end >= 0) {
    gScan.no_single_before = found.link_text_end;
  } else {
    gScan.no_single_after = start;
  }
  return nullptr;
}

cmark_syntax_extension* math_extension() {
  static cmark_syntax_extension* const extension = [] {
    cmark_syntax_extension* ext = cmark_syntax_extension_new("pvr-math");
    cmark_llist* chars = nullptr;
    for (const unsigned char c : {static_cast<unsigned char>('$'), static_cast<unsigned char>(kMarkLead[0])}) {
      chars = cmark_llist_append(cmark_get_default_mem_allocator(), chars,
                                 reinterpret_cast<void*>(static_cast<std::uintptr_t>(c)));
    }
    cmark_syntax_extension_set_special_inline_chars(ext, chars);
    cmark_syntax_extension_set_match_inline_func(ext, match_math);
    return ext;
  }();
  return extension;
}

struct DocDeleter {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};
using DocPtr = std::unique_ptr<cmark_node, DocDeleter>;

DocPtr run_parser(std::string_view text) {
  static std::once_flag registered;
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
  const std::lock_guard lock(gParseMutex);
  gScan = MathScan{};
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE);
  for (const char* name : {"table", "strikethrough", "autolink", "tasklist"})
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) cmark_parser_attach_syntax_extension(parser, ext);
  cmark_parser_attach_syntax_extension(parser, math_extension());
  cmark_parser_feed(parser, text.data(), text.size());
  DocPtr doc(cmark_parser_finish(parser));
  cmark_parser_free(parser);
  gScan = MathScan{};
  return doc;
}

// Byte offsets of line starts, for reading names back from the source.
class Lines final {
 public:
  explicit Lines(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') starts_.push_back(i + 1);
  }
  // The source from (line, column) to the end of that line.
  std::string_view from(std::uint32_t line, std::uint32_t column) const {
    if (line == 0 || line > starts_.size() || column == 0) return {};
    const std::size_t begin = starts_[line - 1];
    std::size_t end = text_.find('\n', begin);
    if (end == std::string_view::npos) end = text_.size();
    if (begin + column - 1 > end) return {};
    return text_.substr(begin + column - 1, end - (begin + column - 1));
  }
  std::string_view line(std::uint32_t n) const { return from(n, 1); }
  std::size_t count() const { return starts_.size(); }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
};

// The name of "[^name]" at the start of `at`.
std::string ref_name(std::string_view at) {
  if (!at.starts_with("[^")) return {};
  const std::size_t close = at.find(']');
  if (close == std::string_view::npos) return {};
  return std::string(at.substr(2, close - 2));
}

Kind kind_of(cmark_node* node) {
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_DOCUMENT: return Kind::Document;
    case CMARK_NODE_BLOCK_QUOTE: return Kind::BlockQuote;
    case CMARK_NODE_LIST: return Kind::List;
    case CMARK_NODE_ITEM:
      return std::strcmp(cmark_node_get_type_string(node), "tasklist") == 0 ? Kind::TaskItem : Kind::Item;
    case CMARK_NODE_CODE_BLOCK: return Kind::CodeBlock;
    case CMARK_NODE_HTML_BLOCK: return Kind::HtmlBlock;
    case CMARK_NODE_PARAGRAPH: return Kind::Paragraph;
    case CMARK_NODE_HEADING: return Kind::Heading;
    case CMARK_NODE_THEMATIC_BREAK: return Kind::ThematicBreak;
    case CMARK_NODE_FOOTNOTE_DEFINITION: return Kind::FootnoteDefinition;
    case CMARK_NODE_TEXT: return Kind::Text;
    case CMARK_NODE_SOFTBREAK: return Kind::SoftBreak;
    case CMARK_NODE_LINEBREAK: return Kind::LineBreak;
    case CMARK_NODE_CODE: return cmark_node_get_user_data(node) ? Kind::Math : Kind::Code;
    case CMARK_NODE_HTML_INLINE: return Kind::HtmlInline;
    case CMARK_NODE_EMPH: return Kind::Emph;
    case CMARK_NODE_STRONG: return Kind::Strong;
    case CMARK_NODE_LINK: return Kind::Link;
    case CMARK_NODE_IMAGE: return Kind::Image;
    case CMARK_NODE_FOOTNOTE_REFERENCE: return Kind::FootnoteReference;
    default: break;
  }
  const std::string_view type = cmark_node_get_type_string(node);
  if (type == "table") return Kind::Table;
  if (type == "table_header" || type == "table_row") return Kind::TableRow;
  if (type == "table_cell") return Kind::TableCell;
  if (type == "strikethrough") return Kind::Strike;
  // Nodes of kinds this configuration does not make: written as their
  // children.
  return cmark_node_first_child(node) && (cmark_node_get_type(cmark_node_first_child(node)) & CMARK_NODE_TYPE_INLINE) !=
                                             CMARK_NODE_TYPE_INLINE
             ? Kind::Item
             : Kind::Emph;
}

// Text as it reads: a run of spaces and tabs is one space, in paragraphs
// and table cells alike (code keeps its spaces).
std::string collapsed_spaces(const char* text) {
  std::string out;
  if (text == nullptr) return out;
  for (const char* c = text; *c != '\0'; ++c) {
    const bool space = *c == ' ' || *c == '\t';
    if (!space) {
      out += *c;
    } else if (out.empty() || out.back() != ' ') {
      out += ' ';
    }
  }
  return out;
}

Node copy_node(cmark_node* source, const Lines& lines) {
  Node node;
  node.kind = kind_of(source);
  node.line = static_cast<std::uint32_t>(std::max(0, cmark_node_get_start_line(source)));
  node.column = static_cast<std::uint32_t>(std::max(0, cmark_node_get_start_column(source)));
  const auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
  switch (node.kind) {
    case Kind::Text: node.literal = collapsed_spaces(cmark_node_get_literal(source)); break;
    case Kind::Code:
    case Kind::HtmlInline:
    case Kind::HtmlBlock:
    case Kind::Math: node.literal = text(cmark_node_get_literal(source)); break;
    case Kind::CodeBlock:
      node.literal = text(cmark_node_get_literal(source));
      node.info = text(cmark_node_get_fence_info(source));
      break;
    case Kind::Link:
    case Kind::Image: node.literal = text(cmark_node_get_url(source)); break;
    case Kind::Heading: node.level = static_cast<std::uint8_t>(cmark_node_get_heading_level(source)); break;
    case Kind::List:
      node.ordered = cmark_node_get_list_type(source) == CMARK_ORDERED_LIST;
      node.flag = cmark_node_get_list_tight(source) != 0;
      node.start = cmark_node_get_list_start(source);
      break;
    case Kind::TaskItem: node.flag = cmark_gfm_extensions_get_tasklist_item_checked(source); break;
    case Kind::TableRow:
      node.flag = std::strcmp(cmark_node_get_type_string(source), "table_header") == 0;
      break;
    case Kind::Table: {
      const std::uint16_t columns = cmark_gfm_extensions_get_table_columns(source);
      const std::uint8_t* aligns = cmark_gfm_extensions_get_table_alignments(source);
      for (std::uint16_t i = 0; aligns && i < columns; ++i)
        node.aligns.push_back(aligns[i] == 'l'   ? Align::Left
                              : aligns[i] == 'c' ? Align::Center
                              : aligns[i] == 'r' ? Align::Right
                                                 : Align::None);
      break;
    }
    case Kind::FootnoteReference: {
      node.literal = ref_name(lines.from(node.line, node.column));
      const char* ix = cmark_node_get_literal(source);
      node.note_index = ix ? static_cast<std::uint32_t>(std::strtoul(ix, nullptr, 10)) : 0;
      break;
    }
    default: break;
  }
  if (node.kind == Kind::Math) node.flag = cmark_node_get_user_data(source) == &gDisplayMath;
  return node;
}

bool is_wrapper(Kind kind) {
  switch (kind) {
    case Kind::Text:
    case Kind::SoftBreak:
    case Kind::LineBreak:
    case Kind::Code:
    case Kind::HtmlInline:
    case Kind::HtmlBlock:
    case Kind::CodeBlock:
    case Kind::ThematicBreak:
    case Kind::Math:
    case Kind::FootnoteReference:
    case Kind::Document: return false;
    default: return true;
  }
}

bool is_leaf(cmark_node* node) {
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_THEMATIC_BREAK:
    case CMARK_NODE_CODE_BLOCK:
    case CMARK_NODE_TEXT:
    case CMARK_NODE_SOFTBREAK:
    case CMARK_NODE_LINEBREAK:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE: return true;
    default: return false;
  }
}

bool is_item(Kind kind) { return kind == Kind::Item || kind == Kind::TaskItem; }

// Where a block past the depth limit goes under the deepest kept node
// `anchor`: into the latest item lifted there, else into the anchor itself.
// Under a list anchor such items are its own; under any other they come one
// to a list. No list or item there is one of the parser's own: those sit past
// the limit themselves.
Node* lifted_parent(Node* anchor) {
  if (anchor->children.empty()) return anchor;
  Node& last = anchor->children.back();
  if (anchor->kind == Kind::List) return is_item(last.kind) ? &last : anchor;
  if (last.kind == Kind::List && !last.children.empty()) return &last.children.back();
  return anchor;
}

// Copies the tree without recursion. Nodes that would sit deeper than the
// limit are lifted: their children join the deepest kept ancestor. There an
// item of a deeper list stays an item of its own (in a list of that one item,
// numbered as it was), and paragraphs, headings and tables stay blocks of their
// own, in the latest such item; what nests inside them is lifted in turn, so
// the tree is at most a few levels deeper than the limit and no deep item or
// paragraph runs into the next. Leaves are always kept. Every node but a leaf
// gets an exit event.
Node convert(cmark_node* root, const Lines& lines) {
  static_assert(std::is_nothrow_move_constructible_v<Node>, "growing a child list must not copy subtrees");
  Node document = copy_node(root, lines);
  {
    std::size_t count = 0;
    for (cmark_node* child = cmark_node_first_child(root); child; child = cmark_node_next(child)) ++count;
    document.children.reserve(count);
  }
  // Per open node below the root: kept, lifted, or a list lifted past the
  // limit, whose items are numbered from `lifted_lists`.
  enum class Open : std::uint8_t { Kept, Lifted, LiftedList };
  struct LiftedList {
    bool ordered = false;
    bool tight = false;
    std::int64_t next = 1;
  };
  std::vector<Node*> kept{&document};
  std::vector<Open> opened_as;
  std::vector<LiftedList> lifted_lists;
  cmark_iter* iter = cmark_iter_new(root);
  for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
    cmark_node* current = cmark_iter_get_node(iter);
    if (current == root) continue;
    if (event == CMARK_EVENT_EXIT) {
      if (opened_as.back() == Open::Kept) kept.pop_back();
      if (opened_as.back() == Open::LiftedList) lifted_lists.pop_back();
      opened_as.pop_back();
      continue;
    }
    Node copied = copy_node(current, lines);
    const bool past = kept.size() > kMaxDepth;
    // Directly under the deepest kept node, where the lifted blocks go.
    const bool at_anchor = kept.size() == kMaxDepth + 1;
    Node* parent = at_anchor ? lifted_parent(kept.back()) : kept.back();
    if (is_leaf(current)) {
      parent->children.push_back(std::move(copied));
      continue;
    }
    if (at_anchor && copied.kind == Kind::List && kept.back()->kind != Kind::List) {
      lifted_lists.push_back({copied.ordered, copied.flag, copied.start});
      opened_as.push_back(Open::LiftedList);
      continue;
    }
    if (at_anchor && is_item(copied.kind)) {
      if (kept.back()->kind == Kind::List) {
        kept.back()->children.push_back(std::move(copied));
      } else {
        Node one;
        one.kind = Kind::List;
        one.line = copied.line;
        one.column = copied.column;
        if (!lifted_lists.empty()) {
          LiftedList& list = lifted_lists.back();
          one.ordered = list.ordered;
          one.flag = list.tight;
          one.start = list.next++;
        }
        one.children.push_back(std::move(copied));
        kept.back()->children.push_back(std::move(one));
      }
      opened_as.push_back(Open::Lifted);
      continue;
    }
    const bool stays_a_block = (at_anchor && (copied.kind == Kind::Paragraph || copied.kind == Kind::Heading ||
                                              copied.kind == Kind::Table)) ||
                               (copied.kind == Kind::TableRow && parent->kind == Kind::Table) ||
                               (copied.kind == Kind::TableCell && parent->kind == Kind::TableRow);
    if (past && cmark_node_first_child(current) && is_wrapper(copied.kind) && !stays_a_block) {
      opened_as.push_back(Open::Lifted);
      continue;
    }
    parent->children.push_back(std::move(copied));
    Node* opened = &parent->children.back();
    std::size_t count = 0;
    for (cmark_node* child = cmark_node_first_child(current); child; child = cmark_node_next(child)) ++count;
    opened->children.reserve(count);
    kept.push_back(opened);
    opened_as.push_back(Open::Kept);
  }
  cmark_iter_free(iter);
  return document;
}

void collect(Node& node, Kind kind, std::vector<Node*>& out) {
  if (node.kind == kind) out.push_back(&node);
  for (Node& child : node.children) collect(child, kind, out);
}

// "[!NOTE]" and its kin open an alert when they stand at the start of a
// block quote's first paragraph; the rest of that line is its own title.
void find_alerts(Node& node) {
  for (Node& child : node.children) find_alerts(child);
  if (node.kind != Kind::BlockQuote || node.children.empty()) return;
  Node& para = node.children.front();
  if (para.kind != Kind::Paragraph || para.children.empty() || para.children.front().kind != Kind::Text) return;
  const std::string& first = para.children.front().literal;
  static constexpr std::string_view kKinds[] = {"note", "tip", "important", "warning", "caution"};
  for (std::string_view kind : kKinds) {
    const std::size_t length = kind.size() + 3;
    if (first.size() < length || first[0] != '[' || first[1] != '!' || first[length - 1] != ']') continue;
    bool same = true;
    for (std::size_t i = 0; i < kind.size(); ++i) {
      char c = first[2 + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = same && c == kind[i];
    }
    if (!same) continue;
    node.kind = Kind::Alert;
    node.literal = std::string(kind);
    // The title: the rest of the marker's line, up to the first break.
    std::string title = first.substr(length);
    std::size_t end = 1;
    while (end < para.children.size() && para.children[end].kind != Kind::SoftBreak &&
           para.children[end].kind != Kind::LineBreak) {
      title += para.children[end].literal;
      ++end;
    }
    if (end < para.children.size()) ++end;  // the break itself
    para.children.erase(para.children.begin(), para.children.begin() + static_cast<std::ptrdiff_t>(end));
    if (para.children.empty()) node.children.erase(node.children.begin());
    node.info = std::move(title);
    node.flag = true;
    return;
  }
}

// Marks left where the maths reader did not see them: inside code, HTML,
// link destinations, info strings and footnote names.
void unmark_tree(Node& node) {
  for (Node& child : node.children) unmark_tree(child);
  switch (node.kind) {
    case Kind::Text:
    case Kind::Link:
    case Kind::Image: unmark_in_place(node.literal, false); break;
    case Kind::CodeBlock:
      unmark_in_place(node.literal, true);
      unmark_in_place(node.info, false);
      break;
    case Kind::Code:
    case Kind::HtmlInline:
    case Kind::HtmlBlock:
    case Kind::FootnoteReference:
    case Kind::FootnoteDefinition: unmark_in_place(node.literal, true); break;
    default: break;
  }
}

// A label written as "[^name]:" at the start of a line, after quote marks
// and list markers: a definition the source may hold, with the offset of
// its "[" in the text.
struct DefinitionSite {
  std::string name;
  std::size_t at = 0;
};

std::vector<DefinitionSite> definition_sites(const Lines& lines, std::string_view text) {
  std::vector<DefinitionSite> out;
  for (std::uint32_t n = 1; n <= lines.count(); ++n) {
    std::string_view line = lines.line(n);
    for (bool moved = true; moved;) {
      moved = false;
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '>')) {
        line.remove_prefix(1);
        moved = true;
      }
      if (line.size() > 1 && (line[0] == '-' || line[0] == '*' || line[0] == '+') && line[1] == ' ') {
        line.remove_prefix(2);
        moved = true;
      }
    }
    if (!line.starts_with("[^")) continue;
    const std::size_t close = line.find("]:");
    if (close == std::string_view::npos || close <= 2) continue;
    const std::string_view name = line.substr(2, close - 2);
    if (name.find_first_of(" \t[]") != std::string_view::npos) continue;
    out.push_back({std::string(name), static_cast<std::size_t>(line.data() - text.data())});
  }
  return out;
}

// Gives definitions their names and reference counts, and references their
// numbers. The parser places referenced definitions at the end of the
// document in the order of their note index.
void number_footnotes(Node& document, std::map<std::uint32_t, std::string>& names_by_index) {
  std::vector<Node*> refs;
  collect(document, Kind::FootnoteReference, refs);
  std::stable_sort(refs.begin(), refs.end(), [](const Node* a, const Node* b) {
    return std::tie(a->line, a->column) < std::tie(b->line, b->column);
  });
  std::map<std::string, std::uint32_t> counts;
  for (Node* ref : refs) {
    ref->ref_number = ++counts[ref->literal];
    names_by_index.emplace(ref->note_index, ref->literal);
  }
  std::uint32_t index = 0;
  for (Node& child : document.children) {
    if (child.kind != Kind::FootnoteDefinition) continue;
    ++index;
    const auto found = names_by_index.find(index);
    if (found != names_by_index.end()) child.literal = found->second;
    child.ref_count = counts[child.literal];
  }
}

// Reference numbers again over the whole tree, in source order, once
// definitions have been brought in from other parses.
void renumber_references(Node& document) {
  std::vector<Node*> refs;
  collect(document, Kind::FootnoteReference, refs);
  std::stable_sort(refs.begin(), refs.end(), [](const Node* a, const Node* b) {
    return std::tie(a->line, a->column) < std::tie(b->line, b->column);
  });
  std::map<std::string, std::uint32_t> counts;
  for (Node* ref : refs) ref->ref_number = ++counts[ref->literal];
}

// A further parse of a changed text, whose footnote definitions are then
// taken into the first tree: they need their names.
Node parse_again(const std::string& text) {
  const Lines lines(text);
  Node tree;
  {
    DocPtr doc = run_parser(text);
    tree = convert(doc.get(), lines);
  }
  std::map<std::uint32_t, std::string> names;
  number_footnotes(tree, names);
  return tree;
}

// The parser keeps the first of several definitions of one name; the later
// one must win. Parse again with every earlier site of a repeated,
// referenced name turned into plain text (its "[" made a space, so every
// offset stays), and take the definition that remains.
void take_later_definitions(Node& document, std::string_view body, const std::vector<DefinitionSite>& sites,
                            const std::map<std::uint32_t, std::string>& names_by_index) {
  std::map<std::string, std::vector<std::size_t>> at_by_name;
  for (const DefinitionSite& site : sites) at_by_name[site.name].push_back(site.at);
  std::map<std::string, std::uint32_t> index_by_name;
  for (const auto& [index, name] : names_by_index) index_by_name.emplace(name, index);
  std::string again(body);
  std::set<std::string> repeated;
  for (const auto& [name, offsets] : at_by_name) {
    if (offsets.size() < 2 || !index_by_name.contains(name)) continue;
    repeated.insert(name);
    for (std::size_t i = 0; i + 1 < offsets.size(); ++i) again[offsets[i]] = ' ';
  }
  if (repeated.empty()) return;
  Node second = parse_again(again);
  for (Node& later : second.children) {
    if (later.kind != Kind::FootnoteDefinition || !repeated.contains(later.literal)) continue;
    for (Node& kept : document.children) {
      if (kept.kind != Kind::FootnoteDefinition || kept.literal != later.literal) continue;
      // Note indices follow the first parse, where every note got its own.
      std::vector<Node*> refs;
      collect(later, Kind::FootnoteReference, refs);
      for (Node* ref : refs)
        if (const auto found = index_by_name.find(ref->literal); found != index_by_name.end())
          ref->note_index = found->second;
      later.ref_count = kept.ref_count;
      kept = std::move(later);
      break;
    }
  }
}

// The parser keeps only the first of several definitions of one name, and
// none that nothing references. Every definition of an unreferenced name
// belongs in the notes, so parse again with each later one renamed to a
// name of its own and a reference to every name appended, and take them
// under their written names.
void take_unreferenced(Node& document, std::string_view body, const std::vector<DefinitionSite>& sites,
                       const std::set<std::string>& missing) {
  const auto lower = [](std::string_view name) {
    std::string out(name);
    for (char& c : out) c = detail::ascii_lower(c);
    return out;
  };
  std::set<std::string> taken;
  for (const DefinitionSite& site : sites) taken.insert(lower(site.name));
  std::uint64_t counter = 0;
  const auto fresh = [&] {
    std::string name;
    do name = "pvr-note-" + std::to_string(++counter);
    while (taken.contains(name));
    return name;
  };

  std::map<std::string, std::string> written_by_label;
  for (const std::string& name : missing) written_by_label.emplace(name, name);
  std::set<std::string> seen;
  struct Rename {
    std::size_t at;
    std::size_t size;
    std::string label;
  };
  std::vector<Rename> renames;
  for (const DefinitionSite& site : sites) {
    if (!missing.contains(site.name) || seen.insert(site.name).second) continue;
    std::string label = fresh();
    written_by_label.emplace(label, site.name);
    renames.push_back({site.at + 2, site.name.size(), std::move(label)});
  }
  std::string again;
  again.reserve(body.size() + 2 + written_by_label.size() * 16);
  std::size_t copied = 0;
  for (const Rename& rename : renames) {
    again.append(body, copied, rename.at - copied);
    again += rename.label;
    copied = rename.at + rename.size;
  }
  again.append(body, copied);
  again += "\n\n";
  for (const auto& [label, written] : written_by_label) again += "[^" + label + "] ";

  Node second = parse_again(again);
  for (Node& child : second.children) {
    if (child.kind != Kind::FootnoteDefinition) continue;
    const auto found = written_by_label.find(child.literal);
    if (found == written_by_label.end()) continue;
    child.literal = found->second;
    child.ref_count = 0;
    document.children.push_back(std::move(child));
  }
}

}  // namespace

Node parse(std::string_view text, bool front_matter) {
  std::string body(text);
  std::optional<Node> matter;
  if (front_matter) {
    std::size_t at = 0;
    while (body.compare(at, 3, "\xEF\xBB\xBF") == 0) at += 3;
    const auto line_end = [&](std::size_t from) {
      const std::size_t nl = body.find('\n', from);
      return nl == std::string::npos ? body.size() : nl;
    };
    const auto is_fence = [&](std::size_t from, std::size_t to, bool closing) {
      std::string_view line(body.data() + from, to - from);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
      return line == "---" || (closing && line == "...");
    };
    std::size_t first_end = line_end(at);
    if (is_fence(at, first_end, false) && first_end < body.size()) {
      for (std::size_t from = first_end + 1; from < body.size();) {
        const std::size_t end = line_end(from);
        if (is_fence(from, end, true)) {
          Node node;
          node.kind = Kind::FrontMatter;
          node.line = 1;
          node.column = 1;
          node.literal = body.substr(0, end);
          // Blank lines keep the line numbers of the rest.
          for (std::size_t i = 0; i < end; ++i)
            if (body[i] != '\n') body[i] = ' ';
          matter = std::move(node);
          break;
        }
        from = end + 1;
      }
    }
  }

  const bool screened = screen(body);
  body = mark_bracket_escapes(body);
  const Lines lines(body);
  Node document;
  {
    DocPtr doc = run_parser(body);
    document = convert(doc.get(), lines);
  }
  std::map<std::uint32_t, std::string> names;
  number_footnotes(document, names);

  // The parser drops definitions that nothing references; parse again with
  // a reference to each such name appended, to keep them in place.
  const std::vector<DefinitionSite> sites = definition_sites(lines, body);
  take_later_definitions(document, body, sites, names);
  std::set<std::string> missing;
  for (const DefinitionSite& site : sites) missing.insert(site.name);
  for (const auto& [index, name] : names) missing.erase(name);
  if (!missing.empty()) take_unreferenced(document, body, sites, missing);
  renumber_references(document);
  // Definitions in document order, after every other block.
  const auto defs = std::stable_partition(document.children.begin(), document.children.end(),
                                          [](const Node& n) { return n.kind != Kind::FootnoteDefinition; });
  std::stable_sort(defs, document.children.end(), [](const Node& a, const Node& b) {
    return std::tie(a.line, a.column) < std::tie(b.line, b.column);
  });

  unmark_tree(document);
  find_alerts(document);
  if (matter) document.children.insert(document.children.begin(), std::move(*matter));
  document.flag = screened;
  return document;
}

}  // namespace pilvar::emit::markdown
