/*
 * Renders the tag groups and the finished structure tree as indented text, two spaces per level.
 * dump_groups shows the arena by parent links and then the progression, breaks and unfinished
 * groups, while dump_structure walks the children of the final tree. Both describe tags through
 * tag_text, so a tag reads the same in either dump. Nothing here changes the data it prints.
 */
#include <sstream>

#include "tags/tree.hpp"

namespace selvo::pdf::tags {

namespace {

// Eight bytes hold the hash sign, six hex digits and the terminating null exactly.
std::string rgb_text(StructRgb c) {
  char out[8];
  std::snprintf(out, sizeof out, "#%02x%02x%02x", c.r, c.g, c.b);
  return out;
}

std::string float_text(float v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// The type comes first, then a key=value pair for each attribute that is set, in the fixed order
// of the code below. Absent attributes print nothing, so a plain paragraph is just "P".
std::string tag_text(const StructTag& tag) {
  const StructTagRare& rare = tag.rare();
  // Headings are named by their level, as in "H2"; other types take the short name inside the
  // display name's parentheses.
  std::string out(tag.type == StructType::Hn ? "H" + std::to_string(tag.level) : std::string(struct_display_name(tag.type)));
  if (tag.type != StructType::Hn) {
    // "paragraph (P)" -> "P"
    const auto open = out.rfind('(');
    // For "paragraph (P)" the parenthesis is at 10 of 13 characters, so one character is taken
    // from 11. A name without a parenthesis stays whole.
    if (open != std::string::npos) out = out.substr(open + 1, out.size() - open - 2);
  }
  const auto add = [&](std::string_view key, const std::string& value) {
    out += ' ';
    out += key;
    out += '=';
    out += value;
  };
  if (rare.title) add("title", "\"" + *rare.title + "\"");
  if (rare.alt) add("alt", "\"" + *rare.alt + "\"");
  if (tag.lang) add("lang", *tag.lang);
  if (tag.id) add("id", *tag.id);
  if (tag.placement) add("placement", *tag.placement == Placement::Block ? "Block" : "Inline");
  if (tag.list_numbering) {
    // Indexed by the enum's value, as are the other name tables here: a table must keep its enum's
    // order and grow with it.
    static constexpr const char* kNames[] = {"None", "Circle", "Decimal"};
    add("numbering", kNames[static_cast<std::size_t>(*tag.list_numbering)]);
  }
  if (rare.summary) add("summary", "\"" + *rare.summary + "\"");
  if (tag.scope) {
    static constexpr const char* kNames[] = {"Both", "Column", "Row"};
    add("scope", kNames[static_cast<std::size_t>(*tag.scope)]);
  }
  if (!tag.headers.empty()) {
    std::string list;
    // The comma is chosen while the list is still as it was, so the first id gets none: "[a,b]".
    for (const std::string& id : tag.headers) list += (list.empty() ? "" : ",") + id;
    add("headers", "[" + list + "]");
  }
  if (rare.row_span) add("rowspan", std::to_string(*rare.row_span));
  if (rare.col_span) add("colspan", std::to_string(*rare.col_span));
  if (rare.bbox) {
    add("bbox", "p" + std::to_string(rare.bbox->page) + ":" + float_text(rare.bbox->left) + "," +
                    float_text(rare.bbox->top) + "," + float_text(rare.bbox->right) + "," + float_text(rare.bbox->bottom));
  }
  // Writes one entry per side in the array's own order. `text` turns a single value into a string
  // and may be a lambda or a plain function.
  const auto sides = [&](std::string_view key, const auto& values, auto text) {
    std::string list;
    for (const auto& v : values) list += (list.empty() ? "" : ",") + text(v);
    add(key, "[" + list + "]");
  };
  if (tag.border_style) {
    sides("border-style", *tag.border_style, [](BorderStyle s) {
      return std::string(s == BorderStyle::None ? "None" : s == BorderStyle::Solid ? "Solid" : "Dashed");
    });
  }
  if (rare.border_thickness) sides("border-thickness", *rare.border_thickness, float_text);
  if (rare.border_color) sides("border-color", *rare.border_color, rgb_text);
  if (tag.background) add("background", rgb_text(*tag.background));
  if (rare.line_height) add("line-height", float_text(*rare.line_height));
  if (rare.baseline_shift) add("baseline-shift", float_text(*rare.baseline_shift));
  if (rare.decoration) {
    static constexpr const char* kNames[] = {"Underline", "Overline", "LineThrough"};
    add("decoration", kNames[static_cast<std::size_t>(*rare.decoration)]);
  }
  if (rare.decoration_color) add("decoration-color", rgb_text(*rare.decoration_color));
  if (rare.decoration_thickness) add("decoration-thickness", float_text(*rare.decoration_thickness));
  return out;
}

// Marked content and annotations are leaves and take one line each; an element prints its tag and
// then its children one level deeper.
void dump_node(std::string& out, const StructNode& node, std::size_t depth) {
  out.append(depth * 2, ' ');
  if (const auto* leaf = std::get_if<MarkedRef>(&node.v)) {
    out += "mc p" + std::to_string(leaf->page) + ":" + std::to_string(leaf->mcid) + "\n";
    return;
  }
  if (const auto* annotation = std::get_if<AnnotationId>(&node.v)) {
    out += "annot " + std::to_string(annotation->index) + "\n";
    return;
  }
  // With the two leaf kinds ruled out above, the node is taken to hold an element.
  const StructElement& element = *node.element();
  out += tag_text(element.tag) + "\n";
  for (const StructNode& child : element.children) dump_node(out, child, depth + 1);
}

// The type name, with the detail that matters for that type in parentheses, such as
// "List(Decimal)" or "Standard(P)".
std::string kind_text(const TagData& data, const Group& group) {
  const GroupKind& kind = group.kind;
  std::string out(group_type_name(kind.type));
  switch (kind.type) {
    case GroupType::Artifact: {
      static constexpr const char* kNames[] = {"header", "footer", "watermark", "page-number", "line-number",
                                               "redaction", "bates", "pagination-other", "layout", "page",
                                               "background", "other"};
      out += std::string("(") + kNames[static_cast<std::size_t>(kind.artifact)] + ")";
      break;
    }
    case GroupType::LogicalChild: out += kind.inherit ? "(inherit)" : ""; break;
    case GroupType::List: {
      static constexpr const char* kNames[] = {"None", "Circle", "Decimal"};
      out += std::string("(") + kNames[static_cast<std::size_t>(kind.numbering)] + ")";
      break;
    }
    case GroupType::TextAttr: {
      static constexpr const char* kNames[] = {"strong", "emph", "super", "sub", "highlight", "underline",
                                               "overline", "strike"};
      out += std::string("(") + kNames[static_cast<std::size_t>(kind.attr)] + ")";
      break;
    }
    case GroupType::Standard:
      // The slot is tested directly because Groups::tag faults on an emptied one; a dump then
      // shows just "Standard".
      if (kind.tag && data.groups.tags[*kind.tag]) out += "(" + tag_text(*data.groups.tags[*kind.tag]) + ")";
      break;
    default: break;
  }
  if (group.omit_if_empty) out += " omit-if-empty";
  return out;
}

}  // namespace

// Parent links are used rather than each group's child list, so a group that was created but never
// added as a child still shows up. Its place among its siblings follows its id and can differ from
// the order in the child list.
std::string dump_groups(const TagData& data) {
  // The tree by parent links, children in creation order.
  std::vector<std::vector<std::uint32_t>> children(data.groups.list.size());
  // Groups without a parent each start a tree of their own at depth 0.
  std::vector<std::uint32_t> roots;
  for (std::uint32_t i = 0; i < data.groups.list.size(); ++i) {
    const Group& group = data.groups[GroupId{i}];
    if (group.parent) {
      children[group.parent->index].push_back(i);
    } else {
      roots.push_back(i);
    }
  }
  std::string out;
  // A lambda cannot call itself by name, so it receives itself as the first argument.
  const auto visit = [&](auto& self, std::uint32_t id, std::size_t depth) -> void {
    out.append(depth * 2, ' ');
    out += std::to_string(id) + " " + kind_text(data, data.groups[GroupId{id}]) + "\n";
    for (std::uint32_t child : children[id]) self(self, child, depth + 1);
  };
  for (std::uint32_t root : roots) visit(visit, root, 0);
  // Ids here are the numbers that start the tree's lines above, so the entries can be matched to
  // their groups.
  out += "progression:";
  for (GroupId id : data.progression) out += " " + std::to_string(id.index);
  out += "\n";
  for (const Break& b : data.breaks) {
    out += "break at " + std::to_string(b.position) + ": close " + std::to_string(b.close) + ", reopen " +
           std::to_string(b.reopen) + "\n";
  }
  for (const Unfinished& u : data.unfinished) {
    out += "unfinished at " + std::to_string(u.position) + ": " + std::to_string(u.group.index) + "\n";
  }
  return out;
}

std::string dump_structure(const StructTree& tree) {
  std::string out = "Document";
  if (tree.lang) out += " lang=" + *tree.lang;
  out += "\n";
  // Depth 1, as the "Document" line stands for the root at depth 0.
  for (const StructNode& node : tree.children) dump_node(out, node, 1);
  return out;
}

}  // namespace selvo::pdf::tags
