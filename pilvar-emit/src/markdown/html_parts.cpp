#include <algorithm>
#include <array>
#include <string>

#include "markdown/context.hpp"
#include "pilvar/emit/svo/templates.hpp"

namespace pilvar::emit::markdown::html {
namespace {

using tokenize::End;
using tokenize::Start;
using tokenize::Text;
using tokenize::Token;

constexpr std::array<std::string_view, 30> kBlockNames{
    "address", "article", "aside", "blockquote", "caption", "center", "dd", "details", "div", "dl",
    "dt", "figcaption", "figure", "footer", "h1", "h2", "h3", "h4", "h5", "h6",
    "header", "li", "main", "nav", "ol", "p", "section", "summary", "table", "ul"};

// Elements wrapped in a call of the same name, whatever their content.
struct Mapping {
  std::string_view tag;
  std::string_view function;
};
constexpr std::array<Mapping, 13> kWrapped{{
    {"b", "strong"},
    {"strong", "strong"},
    {"i", "emph"},
    {"em", "emph"},
    {"s", "strike"},
    {"strike", "strike"},
    {"del", "strike"},
    {"u", "underline"},
    {"ins", "underline"},
    {"sub", "sub"},
    {"sup", "super"},
    {"mark", "highlight"},
    {"kbd", svo::templates::kPvrKbd},
}};

bool is_block_name(std::string_view name) {
  return std::find(kBlockNames.begin(), kBlockNames.end(), name) != kBlockNames.end();
}

const Start* start_of(const Piece& piece) {
  const Token* token = std::get_if<Token>(&piece);
  return token ? std::get_if<Start>(token) : nullptr;
}
const End* end_of(const Piece& piece) {
  const Token* token = std::get_if<Token>(&piece);
  return token ? std::get_if<End>(token) : nullptr;
}

void paragraph_break(MdContext& ctx, svo::SvoBuf& buf) {
  buf.parbreak();
  end_line(ctx);
  ctx.line_start = true;
}

void line_break(MdContext& ctx, svo::SvoBuf& buf) {
  buf.markup += "#linebreak()";
  end_line(ctx);
  ctx.line_start = true;
}

bool html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Whether the piece is the tag of an element that stands as a block (or a
// table's row or cell): white space beside it separates no words.
bool at_block_tag(const Piece& piece) {
  std::string_view name;
  if (const Start* start = start_of(piece)) {
    name = start->name;
  } else if (const End* end = end_of(piece)) {
    name = end->name;
  } else {
    return false;
  }
  return is_block_name(name) || name == "table" || name == "tr" || name == "td" || name == "th" || name == "br" ||
         name == "hr" || name == "pre";
}

// `separates`: the text stands between two inline pieces, where white space
// alone is still the space between two words.
void write_text(MdContext& ctx, std::string_view text, svo::SvoBuf& buf, bool separates) {
  std::string collapsed;
  for (char c : text) {
    if (html_space(c)) {
      if (collapsed.empty() || collapsed.back() != ' ') collapsed += ' ';
    } else {
      collapsed += c;
    }
  }
  if (ctx.line_start && collapsed.starts_with(' ')) collapsed.erase(0, 1);
  if (collapsed.empty() || (collapsed == " " && !separates)) return;
  buf.text(collapsed);
  ctx.plain += collapsed;
  ctx.line_start = false;
}

// Elements are matched within the range being written, `limit` its end.
std::optional<std::size_t> find_close(const std::vector<Piece>& pieces, std::size_t from, std::string_view name,
                                      std::size_t limit) {
  std::uint64_t depth = 0;
  for (std::size_t i = from + 1; i < limit; ++i) {
    if (const Start* start = start_of(pieces[i]); start && start->name == name && !start->self_closing) {
      ++depth;
    } else if (const End* end = end_of(pieces[i]); end && end->name == name) {
      if (depth == 0) return i;
      --depth;
    }
  }
  return std::nullopt;
}

const std::string* attribute(const Start& start, std::string_view name) {
  for (const tokenize::Attribute& attr : start.attributes)
    if (attr.name == name) return &attr.value;
  return nullptr;
}

std::optional<std::string> class_language(const Start& start) {
  const std::string* value = attribute(start, "class");
  if (!value) return std::nullopt;
  std::string_view rest = *value;
  while (!rest.empty()) {
    const std::size_t begin = rest.find_first_not_of(" \t\n\r\f");
    if (begin == std::string_view::npos) break;
    rest.remove_prefix(begin);
    const std::string_view word = rest.substr(0, rest.find_first_of(" \t\n\r\f"));
    rest.remove_prefix(word.size());
    for (std::string_view prefix : {std::string_view("language-"), std::string_view("lang-")})
      if (word.starts_with(prefix) && word.size() > prefix.size()) return std::string(word.substr(prefix.size()));
  }
  return std::nullopt;
}

// Writes pieces [from, to) and returns nothing; the caller goes on after.
void emit_range(MdContext& ctx, const std::vector<Piece>& pieces, std::size_t from, std::size_t to,
                svo::SvoBuf& buf, bool block);

// The element at `at` as a call of `function` around its content; returns
// where writing goes on.
std::size_t wrap(MdContext& ctx, std::string_view function, const std::vector<Piece>& pieces, std::size_t at,
                 std::size_t limit, svo::SvoBuf& buf, bool block, std::optional<std::string> link = std::nullopt) {
  const std::optional<std::size_t> close = find_close(pieces, at, start_of(pieces[at])->name, limit);
  const std::size_t end = close.value_or(limit);
  buf.markup += '#';
  buf.markup += function;
  if (link) buf.push_args({{"", svo::Val::str(*link)}});
  svo::SvoBuf inner;
  ++ctx.html_depth;
  emit_range(ctx, pieces, at + 1, end, inner, block);
  --ctx.html_depth;
  svo::Val::take(svo::Val::content(std::move(inner)), buf.markup, buf.formulas);
  return close ? *close + 1 : limit;
}

std::size_t source_code(MdContext& ctx, const std::vector<Piece>& pieces, std::size_t at, std::size_t limit,
                        svo::SvoBuf& buf) {
  const Start& start = *start_of(pieces[at]);
  const std::optional<std::size_t> close = find_close(pieces, at, start.name, limit);
  const std::size_t end = close.value_or(limit);
  std::optional<std::string> language = class_language(start);
  std::string text;
  for (std::size_t i = at + 1; i < end; ++i) {
    if (const Node* const* node = std::get_if<const Node*>(&pieces[i])) {
      text += plain_text(**node);
    } else if (const Text* t = std::get_if<Text>(&std::get<Token>(pieces[i]))) {
      text += t->text;
    } else if (const Start* inner = start_of(pieces[i]); inner && !language) {
      language = class_language(*inner);
    }
  }
  if (start.name == "pre") {
    if (text.starts_with('\n')) text.erase(0, 1);
    while (!text.empty() && html_space(text.back())) text.pop_back();
    paragraph_break(ctx, buf);
    buf.raw_code(text, language ? std::optional<std::string_view>(*language) : std::nullopt, true);
    ctx.plain += text;
    paragraph_break(ctx, buf);
  } else {
    buf.raw_code(text, std::nullopt, false);
    ctx.plain += text;
    ctx.line_start = false;
  }
  return close ? *close + 1 : limit;
}

// Returns where writing goes on after the start tag at `at`.
std::size_t emit_start(MdContext& ctx, const std::vector<Piece>& pieces, std::size_t at, std::size_t limit,
                       svo::SvoBuf& buf, bool block) {
  const Start& start = *start_of(pieces[at]);
  const std::string_view name = start.name;
  const bool deep = ctx.html_depth >= kMaxHtmlDepth;
  if (name == "a") {
    const std::string* href = attribute(start, "href");
    const std::optional<std::string> target = href ? link_target(ctx, *href) : std::nullopt;
    if (target && !deep) return wrap(ctx, "link", pieces, at, limit, buf, block, target);
    if (deep) {
      if (target) note_flattened(ctx);
      return at + 1;
    }
    const std::optional<std::size_t> close = find_close(pieces, at, name, limit);
    ++ctx.html_depth;
    emit_range(ctx, pieces, at + 1, close.value_or(limit), buf, block);
    --ctx.html_depth;
    return close ? *close + 1 : limit;
  }
  if (name == "img") {
    if (const std::string* src = attribute(start, "src")) {
      const std::string* alt = attribute(start, "alt");
      image::emit_image(ctx, *src, alt ? std::string_view(*alt) : std::string_view(), buf);
    }
    return at + 1;
  }
  if (name == "br") {
    line_break(ctx, buf);
    return at + 1;
  }
  if (name == "hr") {
    paragraph_break(ctx, buf);
    buf.markup += "#line(length: 100%)";
    paragraph_break(ctx, buf);
    return at + 1;
  }
  if (name == "pre" || name == "code") return source_code(ctx, pieces, at, limit, buf);
  if (name == "table") {
    if (ctx.table_depth == 0) ctx.warnings.emplace_back(core::Warning::HtmlSimplified{});
    ++ctx.table_depth;
    ctx.row_count = 0;
    paragraph_break(ctx, buf);
    return at + 1;
  }
  if (name == "tr") {
    if (ctx.row_count != 0) line_break(ctx, buf);
    ++ctx.row_count;
    ctx.cell_count = 0;
    return at + 1;
  }
  if (name == "td" || name == "th") {
    if (ctx.cell_count != 0) {
      buf.markup += '#';
      buf.markup += svo::templates::kPvrDeco;
      buf.markup += '[';
      buf.text(" \xC2\xB7 ");
      buf.markup += ']';
      ctx.plain += ' ';
    }
    ++ctx.cell_count;
    ctx.line_start = true;
    if (name == "th" && !start.self_closing) {
      if (!deep) return wrap(ctx, "strong", pieces, at, limit, buf, block);
      note_flattened(ctx);
    }
    return at + 1;
  }
  if (name == "script" || name == "style") {
    const std::optional<std::size_t> close = find_close(pieces, at, name, limit);
    return close ? *close + 1 : limit;
  }
  if (start.self_closing) return at + 1;
  if (!deep) {
    for (const Mapping& mapping : kWrapped)
      if (mapping.tag == name) return wrap(ctx, mapping.function, pieces, at, limit, buf, block);
    if (name == "summary") {
      paragraph_break(ctx, buf);
      const std::size_t next = wrap(ctx, "strong", pieces, at, limit, buf, block);
      paragraph_break(ctx, buf);
      return next;
    }
  } else if (name == "summary" || std::any_of(kWrapped.begin(), kWrapped.end(),
                                              [&](const Mapping& mapping) { return mapping.tag == name; })) {
    note_flattened(ctx);
  }
  if (block && is_block_name(name)) paragraph_break(ctx, buf);
  return at + 1;
}

void emit_range(MdContext& ctx, const std::vector<Piece>& pieces, std::size_t from, std::size_t to,
                svo::SvoBuf& buf, bool block) {
  for (std::size_t i = from; i < to;) {
    const Piece& piece = pieces[i];
    if (const Node* const* node = std::get_if<const Node*>(&piece)) {
      write_inline(ctx, **node, buf);
      ctx.line_start = false;
      ++i;
      continue;
    }
    const Token& token = std::get<Token>(piece);
    if (const Text* text = std::get_if<Text>(&token)) {
      const bool separates = i > from && i + 1 < to && !at_block_tag(pieces[i - 1]) && !at_block_tag(pieces[i + 1]);
      write_text(ctx, text->text, buf, separates);
      ++i;
    } else if (start_of(piece)) {
      i = emit_start(ctx, pieces, i, to, buf, block);
    } else {
      const End& end = std::get<End>(token);
      if (end.name == "table") {
        if (ctx.table_depth > 0) --ctx.table_depth;
        paragraph_break(ctx, buf);
      } else if (end.name == "tr") {
        end_line(ctx);
      } else if (block && is_block_name(end.name)) {
        paragraph_break(ctx, buf);
      }
      ++i;
    }
  }
}

}  // namespace

std::vector<Piece> of_children(const Node& node) {
  std::vector<Piece> out;
  for (const Node& child : node.children) {
    if (child.kind == Kind::HtmlInline) {
      for (Token& token : tokenize::tokenize(child.literal)) out.emplace_back(std::move(token));
    } else {
      out.emplace_back(&child);
    }
  }
  return out;
}

void emit_parts(MdContext& ctx, const std::vector<Piece>& pieces, svo::SvoBuf& buf, bool block) {
  emit_range(ctx, pieces, 0, pieces.size(), buf, block);
}

}  // namespace pilvar::emit::markdown::html
