/*
 * Writes the block nodes of a parsed Markdown document as markup and, alongside, their text into
 * ctx.plain. emit_blocks joins the children of a node and passes each to emit_block, which calls
 * back into emit_blocks for quotes, alerts and lists. ctx.nesting counts the open levels; at
 * kMaxShownNesting those containers are written flat into the buffer they stand in. Tables build
 * their cells first and then one template call. collect_footnotes has to run before emit_notes,
 * which writes the definitions nobody refers to.
 */
#include <array>
#include <string>
#include <variant>

#include "markdown/context.hpp"
#include "markdown/parse.hpp"
#include "markdown/screen.hpp"
#include "pilvar/emit/markdown/markdown.hpp"
#include "pilvar/emit/svo/literal.hpp"
#include "pilvar/emit/svo/templates.hpp"
#include "pilvar/emit/table/hints.hpp"
#include "pilvar/text/table.hpp"

namespace pilvar::emit::markdown {
namespace {

namespace templates = svo::templates;

// Writes "[" + what `write` puts into a fresh buffer, without its trailing
// line feeds, + "]", records shifted along.
template <class Write>
void nested_body(svo::SvoBuf& buf, Write&& write) {
  svo::SvoBuf inner;
  write(inner);
  svo::Val::take(svo::Val::content(std::move(inner)), buf.markup, buf.formulas);
}

// Counts as a level only while `write` runs. Code that needs brackets but no level, such as
// headings and right-to-left wraps, calls nested_body directly.
template <class Write>
void nested(MdContext& ctx, svo::SvoBuf& buf, Write&& write) {
  ++ctx.nesting;
  nested_body(buf, write);
  --ctx.nesting;
}

// Without rtl the content goes straight into buf, with no extra pair of brackets.
void rtl_wrapped(svo::SvoBuf& buf, bool rtl, auto&& write) {
  if (!rtl) {
    write(buf);
    return;
  }
  buf.markup += "#text(dir: rtl)";
  nested_body(buf, write);
}

// Only ASCII letters change, so the bytes of multi-byte UTF-8 characters stay intact.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// `language` is the word after the code fence, `kind` the name handed to the diagram template;
// several words may share a kind.
struct Diagram {
  std::string_view language;
  std::string_view kind;
};

// The languages must be in lower case, since they are compared with the lowered word.
constexpr std::array<Diagram, 6> kDiagrams{{
    {"mermaid", "mermaid"},
    {"plantuml", "plantuml"},
    {"puml", "plantuml"},
    {"graphviz", "graphviz"},
    {"dot", "graphviz"},
    {"d2", "d2"},
}};

// Looks through the whole subtree, because an image may sit inside a link or emphasis. emit_block
// uses it to keep headings that have no text but still show something.
bool has_image_or_html(const Node& node) {
  if (node.kind == Kind::Image || node.kind == Kind::HtmlInline) return true;
  for (const Node& child : node.children)
    if (has_image_or_html(child)) return true;
  return false;
}

void emit_code_block(MdContext& ctx, const Node& node, svo::SvoBuf& buf) {
  std::string_view info = emit::detail::trim(node.info);
  // The language is the first word of the info string: "Python title" gives "Python". Without a
  // blank, find_first_of returns npos and substr takes it all. The original case goes to raw_code;
  // the lowered copy is only for comparing.
  std::string language(info.substr(0, info.find_first_of(" \t\n")));
  std::string_view code = node.literal;
  // Only the line feed that ends the last line goes; blank lines at the end of the code stay.
  if (code.ends_with('\n')) code.remove_suffix(1);
  const std::string lower = ascii_lower(language);
  if (lower == "math") {
    write_math(ctx, code, true, buf);
    return;
  }
  for (const Diagram& diagram : kDiagrams) {
    if (lower != diagram.language) continue;
    buf.call_void(templates::kPvrDiagramSrc, {{"", svo::Val::str(code)}, {"", svo::Val::str(diagram.kind)}});
    ctx.plain += code;
    return;
  }
  buf.raw_code(code, language.empty() ? std::nullopt : std::optional<std::string_view>(language), true);
  ctx.plain += code;
}

// Past the depth the levels show, once per document.
bool flattened(MdContext& ctx) {
  // Has to be asked before nested raises the count: with kMaxShownNesting levels already open, the
  // next container is written flat.
  if (ctx.nesting < kMaxShownNesting) return false;
  note_flattened(ctx);
  return true;
}

// A list past the depth the levels show: its items as paragraphs of their
// own, even in a tight list, each led by its marker.
void emit_flat_list(MdContext& ctx, const Node& list, svo::SvoBuf& buf) {
  std::uint64_t number = list.start;
  for (const Node& item : list.children) {
    buf.parbreak();
    if (list.ordered) {
      buf.text(std::to_string(number++) + ". ");
    } else if (item.kind == Kind::TaskItem) {
      buf.text(item.flag ? "\u2612 " : "\u2610 ");
    } else {
      buf.text("\u2022 ");
    }
    // The item goes into buf without raising ctx.nesting, which is already at the limit, so lists
    // inside it are written flat as well.
    emit_blocks(ctx, item, buf, list.flag);
  }
}

void emit_list(MdContext& ctx, const Node& list, svo::SvoBuf& buf) {
  if (flattened(ctx)) {
    emit_flat_list(ctx, list, buf);
    return;
  }
  std::vector<svo::Arg> args;
  args.push_back({"tight", svo::Val::raw(list.flag ? "true" : "false")});
  bool all_tasks = true;
  // The bullet is emptied only when every item is a task and brings its own box; a mixed list
  // keeps its bullets.
  for (const Node& item : list.children) all_tasks = all_tasks && item.kind == Kind::TaskItem;
  if (list.ordered) args.push_back({"start", svo::Val::raw(std::to_string(list.start))});
  if (!list.ordered && all_tasks) args.push_back({"marker", svo::Val::raw("[]")});
  buf.markup += list.ordered ? "#enum" : "#list";
  buf.push_args(args);
  // Removes the closing parenthesis that push_args wrote, so the items can follow as further
  // arguments, as in "#list(tight: true, [a], [b])". The parenthesis after the loop closes the
  // call.
  buf.markup.pop_back();
  for (const Node& item : list.children) {
    buf.markup += ", ";
    nested(ctx, buf, [&](svo::SvoBuf& inner) {
      if (item.kind != Kind::TaskItem) {
        emit_blocks(ctx, item, inner, list.flag);
        return;
      }
      inner.markup += '#';
      inner.markup += templates::kPvrTask;
      inner.markup += item.flag ? "(true)" : "(false)";
      // The task's body lies inside the level its item already opened, so nested_body is used and
      // the item counts once.
      nested_body(inner, [&](svo::SvoBuf& body) { emit_blocks(ctx, item, body, list.flag); });
    });
  }
  buf.markup += ')';
}

}  // namespace

void emit_blocks(MdContext& ctx, const Node& parent, svo::SvoBuf& buf, bool tight) {
  // Footnote definitions and front matter are dropped before separators are chosen, so they leave
  // no stray break and do not part a heading from its table.
  std::vector<const Node*> kept;
  for (const Node& child : parent.children)
    if (child.kind != Kind::FootnoteDefinition && child.kind != Kind::FrontMatter) kept.push_back(&child);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) {
      if (tight)
        buf.markup += ' ';
      else
        buf.parbreak();
    }
    // A heading right before a table is passed along as the table's lead, and the extra step of i
    // keeps the table from being written twice.
    if (kept[i]->kind == Kind::Heading && i + 1 < kept.size() && kept[i + 1]->kind == Kind::Table) {
      emit_table(ctx, *kept[i + 1], buf, kept[i]);
      ++i;
      continue;
    }
    emit_block(ctx, *kept[i], buf, tight);
  }
}

// Cases leave by break, not return, so that end_line closes the block in every case, flattened
// ones included.
void emit_block(MdContext& ctx, const Node& node, svo::SvoBuf& buf, bool tight) {
  switch (node.kind) {
    case Kind::BlockQuote:
      if (flattened(ctx)) {
        emit_blocks(ctx, node, buf, false);
        break;
      }
      buf.markup += "#quote(block: true)";
      nested(ctx, buf, [&](svo::SvoBuf& inner) { emit_blocks(ctx, node, inner, false); });
      break;
    case Kind::Alert: {
      if (flattened(ctx)) {
        emit_blocks(ctx, node, buf, false);
        break;
      }
      buf.markup += '#';
      buf.markup += templates::kPvrCallout;
      buf.markup += '(';
      svo::append_str_lit(buf.markup, node.literal);
      const std::string title = trimmed(node.info);
      if (!title.empty()) {
        buf.markup += ", title: [";
        buf.text(title);
        buf.markup += ']';
        ctx.plain += title;
        end_line(ctx);
      }
      // The arguments must be closed before the body, which follows the call as a bracketed block.
      buf.markup += ')';
      nested(ctx, buf, [&](svo::SvoBuf& inner) { emit_blocks(ctx, node, inner, false); });
      break;
    }
    case Kind::List: {
      // The list is turned as a whole only if every item reads right to left. One other item
      // leaves it unwrapped, and its right-to-left paragraphs are then wrapped singly.
      bool all_rtl = true;
      for (const Node& item : node.children) all_rtl = all_rtl && is_rtl(plain_text(item));
      rtl_wrapped(buf, all_rtl, [&](svo::SvoBuf& target) { emit_list(ctx, node, target); });
      break;
    }
    case Kind::CodeBlock: emit_code_block(ctx, node, buf); break;
    case Kind::HtmlBlock: {
      ctx.line_start = true;
      std::vector<html::Piece> pieces;
      for (tokenize::Token& token : tokenize::tokenize(node.literal)) pieces.emplace_back(std::move(token));
      html::emit_parts(ctx, pieces, buf, true);
      break;
    }
    case Kind::Paragraph:
      rtl_wrapped(buf, is_rtl(plain_text(node)), [&](svo::SvoBuf& target) { inline_children(ctx, node, target); });
      break;
    case Kind::Heading: {
      // In accessible mode a heading without text is left out unless it holds an image or HTML.
      // Otherwise it is written even when empty.
      if (ctx.accessible && emit::detail::is_blank(plain_text(node)) && !has_image_or_html(node)) break;
      // Called after the check above, so a heading that is left out never reaches accessible_depth
      // with ctx.heading_levels.
      const std::uint8_t depth = ctx.accessible ? accessible_depth(ctx.heading_levels, node.level) : node.level;
      buf.markup += "#heading(depth: " + std::to_string(depth) + ")";
      nested_body(buf, [&](svo::SvoBuf& inner) {
        rtl_wrapped(inner, is_rtl(plain_text(node)), [&](svo::SvoBuf& target) { inline_children(ctx, node, target); });
      });
      break;
    }
    case Kind::ThematicBreak: buf.markup += "#line(length: 100%)"; break;
    case Kind::Table: emit_table(ctx, node, buf, nullptr); break;
    default:
      // A node of another kind is judged by its first child: none means the node itself is inline,
      // a block child sends all children through emit_blocks, and anything else is inline content.
      if (node.children.empty()) {
        write_inline(ctx, node, buf);
      } else if (is_block(node.children.front().kind)) {
        emit_blocks(ctx, node, buf, tight);
      } else {
        inline_children(ctx, node, buf);
      }
      break;
  }
  end_line(ctx);
}

namespace {

// Cells of a body row that lie beyond the column count, read again from
// the row's source line, at most kMaxTableCells of them.
std::vector<std::string> extra_cells(MdContext& ctx, const Node& row, std::uint64_t columns) {
  // Splits the source line at unescaped bars and keeps what lies past `columns`: "| a | b | c | d
  // |" with two columns gives "c" and "d".
  std::string_view source = ctx.source;
  // The table of line starts is built on first use and kept in ctx for later rows, so ctx.source
  // must not change in between. Line n starts at entry n - 1.
  if (ctx.line_starts.empty()) {
    ctx.line_starts.push_back(0);
    for (std::size_t i = 0; i < source.size(); ++i)
      if (source[i] == '\n') ctx.line_starts.push_back(i + 1);
  }
  // Lines and columns count from 1. A zero or a position past the end yields no extra cells.
  if (row.line == 0 || row.line > ctx.line_starts.size()) return {};
  const std::size_t at = ctx.line_starts[row.line - 1];
  std::size_t end = source.find('\n', at);
  if (end == std::string_view::npos) end = source.size();
  std::string_view line = source.substr(at, end - at);
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (row.column == 0 || row.column - 1 > line.size()) return {};
  line.remove_prefix(row.column - 1);
  // A byte of the form 10xxxxxx is the middle of a UTF-8 character; starting there would give
  // broken text, so the row gets no extras.
  if (!line.empty() && (static_cast<unsigned char>(line.front()) & 0xC0) == 0x80) return {};
  line = emit::detail::trim(line);
  if (line.starts_with('|')) line.remove_prefix(1);
  std::vector<std::string> pieces;
  std::string piece;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // An escaped character is copied together with its backslash: "\|" does not split the row, and
    // the later parse of the piece still sees the escape.
    if (line[i] == '\\' && i + 1 < line.size()) {
      piece += line[i];
      piece += line[++i];
      continue;
    }
    // Each piece is parsed on its own; past the budget of cells the rest
    // of the row is one piece.
    if (line[i] == '|' && pieces.size() + 1 < columns + kMaxTableCells) {
      pieces.push_back(trimmed(piece));
      piece.clear();
      continue;
    }
    piece += line[i];
  }
  // Nothing but blanks after the closing bar is no cell. This last piece brings the total to at
  // most columns + kMaxTableCells.
  if (!emit::detail::is_blank(piece)) pieces.push_back(trimmed(piece));
  std::vector<std::string> out;
  for (std::size_t i = columns; i < pieces.size(); ++i)
    if (!pieces[i].empty()) out.push_back(std::move(pieces[i]));
  return out;
}

// Adds the cell's text to its column's hints, with bold passed down from a header or a Strong
// node. Code and math end the descent and count as mono even inside bold.
void hint_cell(const Node& node, std::uint64_t column, table::Hints& hints, bool bold) {
  switch (node.kind) {
    case Kind::Text: hints.text(column, node.literal, bold ? table::hints::Style::Bold : table::hints::Style::Plain); return;
    case Kind::Code:
    case Kind::Math: hints.text(column, node.literal, table::hints::Style::Mono); return;
    default: break;
  }
  for (const Node& child : node.children) hint_cell(child, column, hints, bold || node.kind == Kind::Strong);
}

bool has_reference(const Node& node) {
  if (node.kind == Kind::FootnoteReference) return true;
  for (const Node& child : node.children)
    if (has_reference(child)) return true;
  return false;
}

}  // namespace

// Returns exactly `columns` cells: surplus ones are cut, missing ones filled with "[]". Extra
// cells from the source line are appended to the cell of the last column, so their text is not
// lost. It also fills `hints` and ctx.plain as it goes.
std::vector<svo::Val> table_row_cells(MdContext& ctx, const Node& row, std::uint64_t columns, table::Hints& hints,
                                      bool header) {
  const std::vector<std::string> extras = header ? std::vector<std::string>{} : extra_cells(ctx, row, columns);
  std::vector<svo::Val> cells;
  std::uint64_t column = 0;
  for (const Node& cell : row.children) {
    if (column >= columns) break;
    hint_cell(cell, column, hints, header);
    svo::SvoBuf content;
    ctx.line_start = true;
    if (is_rtl(plain_text(cell))) {
      rtl_wrapped(content, true, [&](svo::SvoBuf& target) { inline_children(ctx, cell, target); });
    } else {
      html::emit_parts(ctx, html::of_children(cell), content, false);
    }
    if (column + 1 == columns) {
      for (const std::string& extra : extras) {
        hints.text(column, extra, table::hints::Style::Plain);
        ctx.plain += ' ';
        // The dot between cells is wrapped in its own template and left out of ctx.plain, which
        // gets just a space.
        content.markup += '#';
        content.markup += templates::kPvrDeco;
        content.markup += '[';
        content.text(" \xC2\xB7 ");
        content.markup += ']';
        // Each extra is Markdown of its own and may parse into several blocks; these are joined by
        // spaces to stay within the cell.
        const Node parsed = parse(extra, true);
        bool first = true;
        for (const Node& block : parsed.children) {
          if (block.kind == Kind::FrontMatter || block.kind == Kind::FootnoteDefinition) continue;
          if (!first) {
            content.markup += ' ';
            ctx.plain += ' ';
          }
          first = false;
          html::emit_parts(ctx, html::of_children(block), content, false);
        }
      }
    }
    cells.push_back(svo::Val::content(std::move(content)));
    ctx.plain += ' ';
    ++column;
  }
  while (cells.size() < columns) cells.push_back(svo::Val::raw("[]"));
  end_line(ctx);
  return cells;
}

// `lead` is the heading just before the table, or null. The order of steps matters for ctx.plain,
// which receives the heading, then the header, then the body rows.
void emit_table(MdContext& ctx, const Node& table_node, svo::SvoBuf& buf, const Node* lead) {
  const std::uint64_t columns = table_node.aligns.empty() ? 1 : table_node.aligns.size();
  std::vector<const Node*> header_rows;
  std::vector<const Node*> body_rows;
  for (const Node& row : table_node.children) (row.flag ? header_rows : body_rows).push_back(&row);

  // Only body rows are judged, so a worded header does not stop a column of figures from counting
  // as numeric.
  std::vector<pilvar::text::table::Row> numeric_rows;
  for (const Node* row : body_rows) {
    pilvar::text::table::Row cells;
    for (const Node& cell : row->children) cells.push_back(plain_text(cell));
    numeric_rows.push_back(std::move(cells));
  }
  const std::vector<bool> numeric = pilvar::text::table::numeric::numeric_columns(numeric_rows, columns);
  std::string align = "(";
  for (std::size_t i = 0; i < table_node.aligns.size(); ++i) {
    switch (table_node.aligns[i]) {
      case Align::Left: align += "left"; break;
      case Align::Center: align += "center"; break;
      case Align::Right: align += "right"; break;
      // A column without a stated alignment goes right when its body is numeric; a stated one
      // always wins.
      case Align::None: align += i < numeric.size() && numeric[i] ? "right" : "auto"; break;
    }
    // The comma stays after the last entry too, so a single column gives "(auto, )", a list of one
    // rather than a value in parentheses.
    align += ", ";
  }
  align += ')';

  std::vector<svo::Arg> args;
  args.push_back({"columns", svo::Val::raw(std::to_string(columns))});
  args.push_back({"align", svo::Val::raw(align)});
  if (lead) {
    svo::SvoBuf heading;
    emit_block(ctx, *lead, heading, false);
    args.push_back({"lead", svo::Val::content(std::move(heading))});
  }
  // Filled by reference while the header and rows are built, so hints_val may be called only after
  // both.
  table::Hints hints(columns);
  args.push_back({"header", svo::Val::array(header_rows.empty() ? std::vector<svo::Val>{}
                                                                 : table_row_cells(ctx, *header_rows.front(), columns,
                                                                                   hints, true))});
  std::vector<svo::Val> rows;
  for (const Node* row : body_rows) rows.push_back(svo::Val::array(table_row_cells(ctx, *row, columns, hints, false)));
  args.push_back({"rows", svo::Val::array(std::move(rows))});
  args.push_back({"hints", table::hints_val(hints)});
  // Any open quote, callout, list or note around the table makes this nonzero.
  if (ctx.nesting != 0) args.push_back({"nested", svo::Val::raw("true")});
  // One footnote reference in a header row is enough to switch off the repeated header.
  bool header_note = false;
  for (const Node* row : header_rows) header_note = header_note || has_reference(*row);
  if (header_note) args.push_back({"repeat-header", svo::Val::raw("false")});
  buf.call_void(templates::kPvrTable, args);
}

// Looks only at the document's direct children and stores pointers to them, so the tree must stay
// alive and unchanged while ctx is used.
void collect_footnotes(MdContext& ctx, const Node& document) {
  for (const Node& child : document.children) {
    if (child.kind != Kind::FootnoteDefinition) continue;
    if (child.ref_count != 0)
      ctx.definitions[child.literal] = &child;
    else
      ctx.unreferenced.push_back(&child);
  }
}

// Builds one call with a nested call per note, each holding its label as a string and its body in
// brackets. Only the outer call takes a '#', since the inner ones already stand among arguments.
void emit_notes(MdContext& ctx, svo::SvoBuf& buf) {
  if (ctx.unreferenced.empty()) return;
  buf.parbreak();
  buf.markup += '#';
  buf.markup += templates::kPvrNotes;
  buf.markup += '(';
  bool first = true;
  for (const Node* note : ctx.unreferenced) {
    if (!first) buf.markup += ", ";
    first = false;
    buf.markup += templates::kPvrNote;
    buf.markup += '(';
    svo::append_str_lit(buf.markup, note->literal);
    buf.markup += ", ";
    ctx.plain += note->literal;
    ctx.plain += ' ';
    nested(ctx, buf, [&](svo::SvoBuf& inner) { emit_blocks(ctx, *note, inner, false); });
    end_line(ctx);
    buf.markup += ')';
  }
  buf.markup += ')';
  // Emptied so that a second call writes nothing.
  ctx.unreferenced.clear();
}

}  // namespace pilvar::emit::markdown
