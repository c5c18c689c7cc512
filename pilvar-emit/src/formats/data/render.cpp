/*
 * Draws a `DataNode` tree as markup and, as a side effect of drawing, collects its content as
 * plain text, so the order of calls sets the order of both. Control passes from `value_at`, which
 * checks the depth, to `value` and on to `array` or `object`, which come back to `value_at` for
 * nested values. An array of similar objects may become a table through `table::records`. A `Lead`
 * is the heading or header in front of a value; it is passed down unwritten so that a flow table
 * can take it as an argument.
 */
#include "pilvar/emit/formats/data/render.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "pilvar/core/options.hpp"
#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/code.hpp"
#include "pilvar/emit/formats/csv.hpp"
#include "pilvar/emit/formats/records.hpp"
#include "pilvar/emit/svo/literal.hpp"
#include "pilvar/emit/svo/templates.hpp"
#include "pilvar/emit/table/hints.hpp"
#include "selvo/utils/link_scheme.hpp"

namespace pilvar::emit::formats::data {
namespace {

namespace templates = svo::templates;
using svo::SvoBuf;
using svo::Val;

// Inline runs of leaves: at most this many items and this many characters
// with two per gap; longer runs become a bullet list.
constexpr std::size_t kInlineItems = 8;
constexpr std::size_t kInlineWidth = 119;
constexpr std::size_t kMinUrlBytes = 9;
constexpr std::size_t kMaxColumns = 200;

// Steers the layout in `array`, `object` and `table::records`. Empty containers count as leaves,
// so these callers give the nested treatment just to containers that hold something.
bool is_leaf(const DataNode& node) {
  if (const auto* object = std::get_if<DataNode::Object>(&node.value)) return object->entries.empty();
  if (const auto* array = std::get_if<DataNode::Array>(&node.value)) return array->items.empty();
  return true;
}

std::string_view style_name(Look look) {
  switch (look) {
    case Look::Lit:
      return "lit";
    case Look::Empty:
      return "empty";
    case Look::Url:
      return "url";
    case Look::Plain:
      break;
  }
  return "plain";
}

void draw_leaf(SvoBuf& buf, const Leaf& leaf, std::string& text) {
  // The plain text is written before the look is considered, so the four looks read alike in
  // `text`; separators and line ends are left to the caller.
  text += leaf.text;
  switch (leaf.look) {
    case Look::Plain:
      buf.text(leaf.text);
      return;
    case Look::Lit:
      buf.call_void(templates::kPvrDataLit, {{"", Val::str(leaf.text)}});
      return;
    case Look::Empty:
      buf.call_void(templates::kPvrDataMuted, {{"", Val::str(leaf.text)}});
      return;
    case Look::Url:
      buf.markup += "#link(";
      svo::append_str_lit(buf.markup, leaf.text);
      buf.markup += ")[";
      buf.text(leaf.text);
      buf.markup += ']';
      return;
  }
}

// Appends a value's markup after ", " as "[...]", its records shifted.
void push_item(SvoBuf& buf, SvoBuf item) {
  buf.markup += ", ";
  Val::take(Val::content(std::move(item)), buf.markup, buf.formulas);
}

}  // namespace

// Writes to `buf` alone. The plain text of a heading or header is added where the lead is made, as
// in `object` and `header_pair`, so calling this or `before` does not repeat it.
void Lead::write(SvoBuf& buf) const {
  if (const auto* heading = std::get_if<Heading>(&value)) {
    buf.markup += "#heading(depth: " + std::to_string(heading->depth) + ")[";
    // `scalar::display` keeps line feeds, so a key can end in them; the heading leaves them off.
    std::string_view shown = heading->text;
    while (!shown.empty() && shown.back() == '\n') shown.remove_suffix(1);
    buf.text(shown);
    buf.markup += ']';
  } else {
    const auto& header = std::get<Header>(value);
    buf.call_void(templates::kPvrCodeHeader, {{"", Val::str(header.name)}, {"", Val::str(header.info)}});
  }
  buf.parbreak();
}

Val Lead::before() const {
  SvoBuf buf;
  write(buf);
  return Val::content(std::move(buf));
}

namespace scalar {

std::string display(std::string_view text) {
  const auto needs_change = [&] {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto b = static_cast<unsigned char>(text[i]);
      if ((b < 0x20 && b != '\n') || b == 0x7F) return true;
      // U+0080 to U+009F are C2 80 to C2 9F.
      if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
    }
    return false;
  };
  if (!needs_change()) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = core::utf8::next(text, pos);
    if (c == '\t') {
      out += "    ";
    } else if (c == '\n') {
      out += '\n';
    } else if (c < 0x20) {
      // Control pictures sit at the same offset from U+2400: a bell, 0x07, becomes U+2407. Delete
      // lies outside that run and has U+2421 of its own.
      core::utf8::append(out, 0x2400 + c);
    } else if (c == 0x7F) {
      core::utf8::append(out, 0x2421);
    } else if (c >= 0x80 && c <= 0x9F) {
      core::utf8::append(out, 0xFFFD);
    } else {
      core::utf8::append(out, c);
    }
  }
  return out;
}

// A text is shown as a link when it is a web address written out in full,
// longer than the scheme and one character.
bool is_url(std::string_view text) { return text.size() >= kMinUrlBytes && selvo::utils::is_web_address(text); }

Leaf leaf(const DataNode& node) {
  if (const auto* object = std::get_if<DataNode::Object>(&node.value)) {
    return object->entries.empty() ? Leaf{Look::Empty, "{}"} : Leaf{Look::Plain, node::compact(node)};
  }
  if (const auto* array = std::get_if<DataNode::Array>(&node.value)) {
    return array->items.empty() ? Leaf{Look::Empty, "[]"} : Leaf{Look::Plain, node::compact(node)};
  }
  const auto& scalar = std::get<DataNode::Scalar>(node.value);
  switch (scalar.kind) {
    case ScalarKind::String:
      // An empty string is shown as a pair of quotes, so that it does not look like a missing
      // value. An empty `Text` skips this test and stays plain.
      if (scalar.text.empty()) return {Look::Empty, "\"\""};
      [[fallthrough]];
    case ScalarKind::Text:
      if (is_url(scalar.text)) return {Look::Url, scalar.text};
      return {Look::Plain, display(scalar.text)};
    case ScalarKind::Bool:
    case ScalarKind::Null:
      return {Look::Lit, scalar.text};
    case ScalarKind::Number:
    case ScalarKind::Date:
    case ScalarKind::Data:
      break;
  }
  return {Look::Plain, scalar.text};
}

void draw(SvoBuf& buf, const DataNode& node, Renderer& renderer) { draw_leaf(buf, leaf(node), renderer.text); }

Val cell_val(Look look, std::string_view text) {
  // A plain cell is a bare string; the other looks need a dictionary with the text under `t` and
  // the style name under `s`.
  if (look == Look::Plain) return Val::str(text);
  std::vector<svo::DictEntry> entries;
  entries.push_back({"t", Val::str(text)});
  entries.push_back({"s", Val::str(style_name(look))});
  return Val::dict(std::move(entries));
}

}  // namespace scalar

std::string label(std::string_view key) { return key.empty() ? std::string("\"\"") : scalar::display(key); }

SvoBuf Renderer::leaf_line(const DataNode& node) {
  SvoBuf buf;
  scalar::draw(buf, node, *this);
  text += '\n';
  return buf;
}

void Renderer::value_at(SvoBuf& buf, const DataNode& node, std::uint64_t depth, bool flow,
                        std::uint64_t heading_depth, const Lead* lead) {
  // From `kCodeDepth` on, the rest of the branch goes out as one compact JSON block, which bounds
  // the recursion through `array` and `object`.
  if (depth < kCodeDepth) {
    value(buf, node, depth, flow, heading_depth, lead);
    return;
  }
  if (lead != nullptr) lead->write(buf);
  code(buf, node::compact(node), "json");
}

void Renderer::value(SvoBuf& buf, const DataNode& node, std::uint64_t depth, bool flow,
                     std::uint64_t heading_depth, const Lead* lead) {
  if (const auto* array_node = std::get_if<DataNode::Array>(&node.value)) {
    if (!array_node->items.empty()) {
      array(buf, *array_node, depth, flow, heading_depth, lead);
    } else if (lead != nullptr) {
      // An empty array draws its lead and nothing else, while an empty object goes on to the leaf
      // path below and appears as {}.
      lead->write(buf);
    }
    return;
  }
  if (const auto* object_node = std::get_if<DataNode::Object>(&node.value);
      object_node != nullptr && !object_node->entries.empty()) {
    object(buf, *object_node, depth, flow, heading_depth, lead);
    return;
  }
  if (lead != nullptr) lead->write(buf);
  scalar::draw(buf, node, *this);
  text += '\n';
  buf.parbreak();
}

void Renderer::array(SvoBuf& buf, const DataNode::Array& array, std::uint64_t depth, bool flow,
                     std::uint64_t heading_depth, const Lead* lead) {
  const std::vector<DataNode>& items = array.items;
  if (!std::all_of(items.begin(), items.end(), is_leaf)) {
    // A flow table may have more than `kMaxNestedColumns` columns; a nested one that is too wide
    // falls through to the numbered list below.
    if (std::optional<table::Records> records = table::records(items);
        records && (flow || records->columns.size() <= kMaxNestedColumns)) {
      if (flow) {
        // The flow table takes the lead as its `before` argument, so the lead must not be written
        // to `buf` as well.
        std::optional<Val> before;
        if (lead != nullptr) before = lead->before();
        records->draw_flow(buf, options, lang, heading_depth, before, text);
      } else {
        if (lead != nullptr) lead->write(buf);
        records->draw_nested(buf, *this);
      }
      return;
    }
    if (lead != nullptr) lead->write(buf);
    buf.markup += "#enum(tight: false";
    for (const DataNode& item : items) {
      SvoBuf inner;
      if (is_leaf(item)) {
        inner = leaf_line(item);
      } else {
        // List items get no flow and no lead, so headings and flow tables do not turn up inside
        // them.
        value_at(inner, item, depth + 1, false, heading_depth, nullptr);
      }
      push_item(buf, std::move(inner));
    }
    buf.markup += ')';
    buf.parbreak();
    return;
  }

  if (lead != nullptr) lead->write(buf);
  std::vector<Leaf> leaves;
  leaves.reserve(items.size());
  std::size_t width = 0;
  for (const DataNode& item : items) {
    leaves.push_back(scalar::leaf(item));
    width += core::utf8::count(leaves.back().text);
  }
  // Eight leaves have seven gaps of two characters, 14 in all, so their texts may come to 105
  // together: 105 + 14 = 119 stays inline and 106 makes a list. `value` passes on just non-empty
  // arrays, so size minus one does not wrap round.
  if (leaves.size() <= kInlineItems && width + 2 * (leaves.size() - 1) <= kInlineWidth) {
    for (std::size_t i = 0; i < leaves.size(); ++i) {
      if (i > 0) {
        buf.text(", ");
        text += ", ";
      }
      draw_leaf(buf, leaves[i], text);
    }
    text += '\n';
    buf.parbreak();
    return;
  }
  buf.markup += "#list(tight: true";
  for (const Leaf& leaf : leaves) {
    SvoBuf inner;
    draw_leaf(inner, leaf, text);
    text += '\n';
    push_item(buf, std::move(inner));
  }
  buf.markup += ')';
  buf.parbreak();
}

void Renderer::object(SvoBuf& buf, const DataNode::Object& object, std::uint64_t depth, bool flow,
                      std::uint64_t heading_depth, const Lead* lead) {
  if (lead != nullptr) lead->write(buf);
  std::vector<Val> keys;
  std::vector<Val> values;
  // The entries are walked twice: leaves are gathered into one field block first, then the
  // containers follow. Order is kept within each group but not between them, so a leaf that comes
  // after a container in the source is shown before it.
  for (const DataNode::Entry& entry : object.entries) {
    if (!is_leaf(entry.value)) continue;
    std::string name = label(entry.key.text);
    text += name;
    text += ' ';
    keys.push_back(Val::str(name));
    // `leaf_line` also appends to `text`, so it must run after the name and the space have been
    // added there.
    values.push_back(Val::content(leaf_line(entry.value)));
  }
  if (!keys.empty()) {
    buf.call_void(templates::kPvrDataFields,
                  {{"", Val::array(std::move(keys))}, {"", Val::array(std::move(values))}});
    buf.parbreak();
  }
  for (const DataNode::Entry& entry : object.entries) {
    if (is_leaf(entry.value)) continue;
    std::string name = label(entry.key.text);
    text += name;
    text += '\n';
    if (flow && heading_depth <= kMaxHeadingDepth) {
      // Each level down uses up one heading depth. Once it passes `kMaxHeadingDepth`, or when flow
      // is off, the value goes into a nested block instead, and flow stays off beneath it. `name`
      // is moved from here, so the code after this branch must not run.
      const Lead heading{Lead::Heading{heading_depth, std::move(name)}};
      value_at(buf, entry.value, depth + 1, true, heading_depth + 1, &heading);
      continue;
    }
    SvoBuf inner;
    value_at(inner, entry.value, depth + 1, false, heading_depth, nullptr);
    buf.markup += '#';
    buf.markup += templates::kPvrDataNest;
    buf.markup += '(';
    svo::append_str_lit(buf.markup, name);
    buf.markup += ')';
    Val::take(Val::content(std::move(inner)), buf.markup, buf.formulas);
    buf.parbreak();
  }
}

void Renderer::code(SvoBuf& buf, std::string_view source, std::string_view language) {
  // A tab width of 0 is treated as 1. Both the markup and the plain text get the prepared text,
  // not `source`.
  const emit::code::lines::Shown shown = emit::code::lines::shown(source, std::max<unsigned>(options.tab_width, 1));
  std::vector<svo::Arg> args;
  args.push_back({"", Val::str(shown.text)});
  if (!language.empty() && shown.highlight) args.push_back({"lang", Val::str(language)});
  args.push_back({"numbers", Val::raw("false")});
  if (shown.group > 1) args.push_back({"group", Val::raw(std::to_string(shown.group))});
  buf.call_void(templates::kPvrCode, args);
  buf.parbreak();
  text += shown.text;
  text += '\n';
}

namespace table {

Look Records::look(std::size_t row, std::size_t column) const {
  if (row >= looks.size() || column >= looks[row].size()) return Look::Plain;
  return looks[row][column];
}

// Returns a table when the items are alike enough, else `std::nullopt`, and the caller picks
// another layout. There must be at least two items, all of them objects, and no object may repeat
// a key, since a cell holds one value.
std::optional<Records> records(std::span<const DataNode> items) {
  if (items.size() < 2) return std::nullopt;
  std::unordered_set<std::string_view> distinct;
  std::unordered_set<std::string_view> own;
  std::size_t entries = 0;
  std::size_t leaves = 0;
  for (const DataNode& item : items) {
    const auto* object = std::get_if<DataNode::Object>(&item.value);
    if (object == nullptr) return std::nullopt;
    own.clear();
    for (const DataNode::Entry& entry : object->entries) {
      if (!own.insert(entry.key.text).second) return std::nullopt;
      distinct.insert(entry.key.text);
      ++entries;
      if (is_leaf(entry.value)) ++leaves;
    }
    if (distinct.size() > kMaxColumns) return std::nullopt;
  }
  // At least four fifths of the entries must be leaves. Of 10 entries 8 pass, as 40 is not below
  // 40, while 7 fail with 35. The first test refuses arrays of empty objects.
  if (entries == 0 || leaves * 5 < entries * 4) return std::nullopt;

  std::vector<formats::records::Item> cells;
  cells.reserve(items.size());
  std::vector<std::vector<std::pair<std::string_view, Look>>> item_looks(items.size());
  for (std::size_t r = 0; r < items.size(); ++r) {
    formats::records::Record record;
    for (const DataNode::Entry& entry : std::get<DataNode::Object>(items[r].value).entries) {
      if (is_leaf(entry.value)) {
        Leaf leaf = scalar::leaf(entry.value);
        item_looks[r].emplace_back(entry.key.text, leaf.look);
        record.fields.push_back({entry.key.text, std::move(leaf.text), true});
      } else {
        // A container inside a record becomes a cell of compact JSON. It gets no entry in
        // `item_looks` and so keeps the plain look assigned below.
        record.fields.push_back({entry.key.text, node::compact(entry.value), false});
      }
    }
    cells.emplace_back(std::move(record));
  }
  std::optional<formats::records::RecordTable> found = formats::records::detect_table(cells);
  if (!found) return std::nullopt;

  Records records{std::move(found->columns), std::move(found->rows), std::move(found->numeric), {}};
  // The map's keys are views into `records.columns`, so the columns must stay as they are until
  // the looks are filled in.
  std::unordered_map<std::string_view, std::size_t> column_of;
  for (std::size_t c = 0; c < records.columns.size(); ++c) column_of.emplace(records.columns[c], c);
  records.looks.assign(items.size(), std::vector<Look>(records.columns.size(), Look::Plain));
  for (std::size_t r = 0; r < items.size(); ++r) {
    for (const auto& [key, look] : item_looks[r]) {
      // Looks are placed by key, because the columns and their order come from `detect_table`; a
      // key without a column is passed over.
      if (const auto it = column_of.find(key); it != column_of.end()) records.looks[r][it->second] = look;
    }
  }
  return records;
}

void Records::draw_nested(SvoBuf& buf, Renderer& renderer) const {
  emit::table::Hints hints(columns.size());
  std::vector<Val> header;
  header.reserve(columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c) {
    std::string name = label(columns[c]);
    hints.text(c, name, emit::table::hints::Style::Bold);
    renderer.text += name;
    renderer.text += ' ';
    header.push_back(Val::str(name));
  }
  renderer.text += '\n';

  std::vector<Val> body;
  body.reserve(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::vector<Val> cells;
    cells.reserve(rows[r].size());
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& cell = rows[r][c];
      hints.text(c, cell, emit::table::hints::Style::Plain);
      renderer.text += cell;
      renderer.text += ' ';
      Val value;
      value.markup += "[#";
      value.markup += templates::kPvrDataCell;
      value.markup += '(';
      Val::take(scalar::cell_val(look(r, c), cell), value.markup, value.formulas);
      value.markup += ")]";
      cells.push_back(std::move(value));
    }
    renderer.text += '\n';
    body.push_back(Val::array(std::move(cells)));
  }

  std::string align = "(";
  // A numeric column followed by one of another kind gives (right, auto, ).
  for (const bool right : numeric) align += right ? "right, " : "auto, ";
  align += ')';
  buf.markup += '#';
  buf.markup += templates::kPvrTable;
  buf.push_args({{"columns", Val::raw(std::to_string(columns.size()))},
                 {"align", Val::raw(std::move(align))},
                 {"header", Val::array(std::move(header))},
                 {"rows", Val::array(std::move(body))},
                 {"hints", emit::table::hints_val(hints)},
                 {"nested", Val::raw("true")}});
  buf.parbreak();
}

void Records::draw_flow(SvoBuf& buf, const core::ConvertOptions& options, core::Lang lang,
                        std::uint64_t group_depth, const std::optional<Val>& before, std::string& text) const {
  std::vector<std::string> labels;
  // `view.header` is a span over `labels`, so the vector has to live until `grid_args` has
  // returned.
  labels.reserve(columns.size());
  for (const std::string& column : columns) labels.push_back(label(column));
  emit::table::csv::TableView view;
  view.rows = rows;
  view.numeric = numeric;
  view.columns = columns.size();
  view.header = std::span<const std::string>(labels);
  std::vector<svo::Arg> args = emit::table::csv::grid_args(
      view, options, lang, text,
      [this](std::uint64_t row, std::uint64_t column, std::string_view cell) {
        return scalar::cell_val(look(row, column), cell);
      });
  // A `group-depth` that came from `grid_args` is dropped first, so that the argument is not given
  // twice and the caller's depth holds.
  std::erase_if(args, [](const svo::Arg& arg) { return arg.name == "group-depth"; });
  args.push_back({"group-depth", Val::raw(std::to_string(group_depth))});
  if (before) args.push_back({"before", *before});
  buf.call_void(templates::kPvrCsv, args);
  buf.parbreak();
}

}  // namespace table

std::string format_label(std::string_view ext, core::Lang lang) { return emit::code::language_name(ext, lang); }

Lead header_pair(std::string& text, std::string_view name, std::string_view info) {
  // Both parts go into the plain text here, since `Lead::write` does not touch it.
  text.append(name).append("\n").append(info).append("\n");
  return Lead{Lead::Header{std::string(name), std::string(info)}};
}

}  // namespace pilvar::emit::formats::data
