/*
 * Lays out an XML text as a readable page, writing markup to a buffer and a plain-text copy to the
 * renderer as it goes. A text that parses is first tried as a property list; otherwise its header,
 * root and children are written in document order. Children become running text when mixed with
 * words, a table when neighbours repeat as records, name and value pairs when they are leaves, and
 * nested blocks otherwise. Names and attributes come from the source slice of a node, while values
 * come from the parsed tree, so both must describe the same text.
 */
#include "pilvar/emit/formats/xml/readable.hpp"

#include <string>
#include <utility>

#include "pilvar/core/i18n.hpp"
#include "pilvar/core/number.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/formats/data/document.hpp"
#include "pilvar/emit/formats/data/plist.hpp"
#include "pilvar/emit/formats/xml/entities.hpp"
#include "pilvar/emit/formats/xml/lexer.hpp"
#include "pilvar/emit/svo/literal.hpp"
#include "pilvar/emit/svo/templates.hpp"

namespace pilvar::emit::formats::xml::readable {
namespace {

namespace templates = svo::templates;
using data::DataNode;
using parse::Node;
using parse::NodeId;
using parse::NodeKind;
using svo::SvoBuf;
using svo::Val;

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kCData = "<![CDATA[";

// For an element the slice takes in its content as well as its start tag, so callers wanting just
// the tag must cut it.
std::string_view markup_of(const View& view, const Node& node) {
  return view.text.substr(node.start, node.end - node.start);
}

// With prefixes hidden, "svg:rect" becomes "rect", but "xmlns:svg" stays whole, because without
// its prefix a declaration would read like an ordinary attribute.
std::string_view hide_prefix(const View& view, std::string_view name) {
  if (!view.hide_prefixes) return name;
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos || name.substr(0, colon) == "xmlns") return name;
  return name.substr(colon + 1);
}

bool is_blank_text(const Node& node) { return node.kind == NodeKind::Text && lexer::is_xml_blank(node.value()); }

// Processing instructions and blank text are left out of the layout; the page carries a note when
// the document has an instruction.
bool is_shown(const Node& node) {
  return node.kind == NodeKind::Element || node.kind == NodeKind::Comment ||
         (node.kind == NodeKind::Text && !lexer::is_xml_blank(node.value()));
}

std::vector<NodeId> shown_children(const parse::Document& document, NodeId element) {
  std::vector<NodeId> shown;
  for (NodeId id = document.node(element).first_child; id != parse::kNoNode; id = document.node(id).next_sibling) {
    if (is_shown(document.node(id))) shown.push_back(id);
  }
  return shown;
}

// The setting is inherited, so the search climbs from the element through its ancestors and ends
// at the first node that is no element.
bool preserves_space(const View& view, NodeId element) {
  for (NodeId id = element; id != parse::kNoNode; id = view.document.node(id).parent) {
    const Node& node = view.document.node(id);
    if (node.kind != NodeKind::Element) break;
    for (const parse::Attribute& attribute : view.document.attributes(node)) {
      // Compares the resolved namespace, not the spelled prefix.
      if (attribute.name.ns == kXmlNamespace && attribute.name.local == "space" && attribute.value == "preserve") {
        return true;
      }
    }
  }
  return false;
}

// True for an element with no children at all, so an empty element can be a leaf or a table cell
// with an empty value.
bool only_text_children(const parse::Document& document, const Node& element) {
  for (NodeId id = element.first_child; id != parse::kNoNode; id = document.node(id).next_sibling) {
    if (document.node(id).kind != NodeKind::Text) return false;
  }
  return true;
}

// A leaf is shown as just a name and a collapsed value, so anything that form would lose rules it
// out: attributes, child nodes other than text, preserved white space and CDATA. CDATA has no node
// kind of its own, hence the search through the source.
bool is_leaf(const View& view, NodeId id) {
  const Node& element = view.document.node(id);
  return element.kind == NodeKind::Element && view.document.attributes(element).empty() &&
         only_text_children(view.document, element) && !preserves_space(view, id) &&
         markup_of(view, element).find(kCData) == std::string_view::npos;
}

// Accepts only what fields_of can carry into a table row. Loose text, comments, instructions, and
// children with attributes or deeper nesting are refused, as they would vanish from the row. An
// element with attributes alone, such as <p id="1"/>, qualifies, while one with neither attributes
// nor child elements has no cells to give.
bool has_record_shape(const parse::Document& document, const Node& element) {
  bool child_element = false;
  for (NodeId id = element.first_child; id != parse::kNoNode; id = document.node(id).next_sibling) {
    const Node& child = document.node(id);
    if (is_blank_text(child)) continue;
    if (child.kind != NodeKind::Element) return false;
    if (!document.attributes(child).empty() || !only_text_children(document, child)) return false;
    child_element = true;
  }
  return child_element || !document.attributes(element).empty();
}

// Namespaces are compared, not prefixes, so a:x and b:x match when both prefixes are bound to the
// same namespace.
bool same_name(const parse::Document& document, const Node& a, const Node& b) {
  return a.local_name() == b.local_name() && document.name(a).ns == document.name(b).ns;
}

// The text of an element read as a value: its first child's when that is
// text, else empty.
std::string_view element_text(const parse::Document& document, const Node& element) {
  if (element.first_child == parse::kNoNode) return {};
  const Node& first = document.node(element.first_child);
  return first.kind == NodeKind::Text ? first.value() : std::string_view();
}

// The kind is fixed as Text, so a value such as 007 is not classed as a number here.
DataNode xml_scalar(std::string text) {
  DataNode::Scalar scalar;
  // Copied before the move on the next line, which may leave the argument empty.
  scalar.raw = text;
  scalar.text = std::move(text);
  scalar.kind = data::ScalarKind::Text;
  return DataNode{std::move(scalar)};
}

Val attribute_array(const std::vector<std::string>& attrs) {
  std::vector<Val> items;
  items.reserve(attrs.size());
  for (const std::string& attr : attrs) items.push_back(Val::str(attr));
  return Val::array(std::move(items));
}

// Appends the element's name and attribute lines to the plain text.
void add_head_text(std::string& text, std::string_view name, const std::vector<std::string>& attrs) {
  text.append(name).append("\n");
  for (const std::string& attr : attrs) text.append(attr).append("\n");
}

// Takes the finished inner buffer by value and hands its formulas on along with its markup; adding
// the markup alone would lose them.
void write_wrapped(SvoBuf& buf, std::string_view wrapper, SvoBuf inner) {
  buf.markup += wrapper;
  Val::take(Val::content(std::move(inner)), buf.markup, buf.formulas);
}

// A run of records written as one table; false when the run is no table.
bool write_records(const View& view, SvoBuf& buf, data::Renderer& renderer, std::span<const NodeId> run, bool top) {
  // Each refusal happens before the buffer or the plain text is touched, so the caller can go on
  // to lay out the same elements another way.
  std::vector<DataNode> objects;
  objects.reserve(run.size());
  for (const NodeId id : run) {
    if (!has_record_shape(view.document, view.document.node(id))) return false;
    objects.push_back(DataNode{DataNode::Object{fields_of(view, view.document.node(id))}});
  }
  std::optional<data::table::Records> records = data::table::records(objects);
  // The column limit applies only below the root's own children; a wider nested run falls back to
  // fields or blocks.
  if (!records || (!top && records->columns.size() > data::kMaxNestedColumns)) return false;

  // The run shares one local name and namespace, so the first element names it; prefixes may still
  // differ within it.
  const std::string name = name_of(view, view.document.node(run.front()));
  const std::string count = core::i18n::number::count(renderer.lang, run.size());
  std::string heading = core::i18n::t(renderer.lang, "pdf.data.xml_repeat", {{"name", name}, {"count", count}});
  renderer.text.append(heading).append("\n");
  if (top) {
    // The heading is moved away here, so it has to be in the plain text already.
    const data::Lead lead{data::Lead::Heading{1, std::move(heading)}};
    records->draw_flow(buf, renderer.options, renderer.lang, 2, lead.before(), renderer.text);
  } else {
    std::string_view shown = heading;
    while (!shown.empty() && shown.back() == '\n') shown.remove_suffix(1);
    buf.markup += "#strong[";
    buf.text(shown);
    buf.markup += ']';
    buf.parbreak();
    records->draw_nested(buf, renderer);
  }
  return true;
}

// The leaves need not share a name. Keys and values are built in step, one of each per leaf, since
// the template receives them as two parallel arrays.
void write_fields(const View& view, SvoBuf& buf, data::Renderer& renderer, std::span<const NodeId> leaves) {
  std::vector<Val> keys;
  std::vector<Val> values;
  for (const NodeId id : leaves) {
    const Node& element = view.document.node(id);
    const std::string name = name_of(view, element);
    renderer.text.append(name).append(" ");
    keys.push_back(Val::str(name));
    SvoBuf drawn;
    data::scalar::draw(drawn, xml_scalar(collapse(element_text(view.document, element))), renderer);
    renderer.text += '\n';
    values.push_back(Val::content(std::move(drawn)));
  }
  buf.call_void(templates::kPvrDataFields, {{"", Val::array(std::move(keys))}, {"", Val::array(std::move(values))}});
  buf.parbreak();
}

// Recurses through write_children, one level deeper each time. Once the depth reaches kCodeDepth
// the whole element is listed as source instead, which bounds both the nesting on the page and
// this recursion.
void write_block(const View& view, SvoBuf& buf, data::Renderer& renderer, NodeId id, std::uint64_t depth) {
  const Node& element = view.document.node(id);
  const std::string name = name_of(view, element);
  const std::vector<std::string> attrs = attrs_of(view, element);
  add_head_text(renderer.text, name, attrs);
  SvoBuf body;
  if (depth < kCodeDepth) {
    write_children(view, body, renderer, id, depth + 1, false);
  } else {
    renderer.code(body, markup_of(view, element), "xml");
  }
  buf.markup += '#';
  buf.markup += templates::kPvrXmlElement;
  buf.push_args({{"", Val::str(name)}, {"", attribute_array(attrs)}});
  // The body was built in its own buffer so that it can follow the call's arguments as one piece
  // of content.
  Val::take(Val::content(std::move(body)), buf.markup, buf.formulas);
  buf.parbreak();
}

void write_text(const View& view, SvoBuf& buf, data::Renderer& renderer, NodeId parent, NodeId id) {
  const Node& node = view.document.node(id);
  // The stretch searched for CDATA runs to the next sibling's start, or to the parent's end for a
  // last child. The check on the next line keeps the unsigned length from wrapping when that end
  // is not past the start.
  const std::size_t until =
      node.next_sibling != parse::kNoNode ? view.document.node(node.next_sibling).start : view.document.node(parent).end;
  const std::string_view source = view.text.substr(node.start, until > node.start ? until - node.start : 0);
  if (source.find(kCData) != std::string_view::npos || preserves_space(view, parent)) {
    // Collapsing would destroy the spacing that CDATA or a preserve setting asks to keep, so the
    // value goes out as code.
    renderer.code(buf, node.value(), "");
    return;
  }
  const std::string collapsed = collapse(node.value());
  renderer.text.append(collapsed).append("\n");
  buf.text(data::scalar::display(collapsed));
  buf.parbreak();
}

// Blank text between elements, as left by indentation, does not count, and neither do comments.
// Only words beside a child element make the content mixed.
bool is_mixed(const parse::Document& document, const Node& element) {
  bool text = false;
  bool child_element = false;
  for (NodeId id = element.first_child; id != parse::kNoNode; id = document.node(id).next_sibling) {
    const Node& child = document.node(id);
    text = text || (child.kind == NodeKind::Text && !lexer::is_xml_blank(child.value()));
    child_element = child_element || child.kind == NodeKind::Element;
  }
  return text && child_element;
}

}  // namespace

std::string collapse(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool space = false;
  for (const char c : text) {
    if (lexer::is_xml_space(c)) {
      // A gap is only remembered here and written before the next other character, so leading and
      // trailing white space disappear: "  a \n b " gives "a b".
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

std::string name_of(const View& view, const Node& element) {
  return std::string(hide_prefix(view, lexer::tag_name(markup_of(view, element))));
}

// Works from the source, so quotes, entity references and spacing inside each attribute stay as
// written, unlike the parsed values fields_of uses.
std::vector<std::string> attrs_of(const View& view, const Node& element) {
  const std::string_view markup = markup_of(view, element);
  const std::string_view tag = markup.substr(0, lexer::tag_end(markup));
  std::vector<std::string> attrs;
  for (const std::string_view attribute : lexer::attributes(tag)) {
    std::size_t split = 0;
    // Finds where the name ends, so that prefix hiding cannot touch a colon in the value. For a:b
    // = "1" the split is 3, and the result is b = "1" when prefixes are hidden.
    for (std::size_t pos = 0; pos < attribute.size();) {
      const char32_t c = core::utf8::next(attribute, pos);
      if (c == '=' || core::utf8::is_white_space(c)) break;
      split = pos;
    }
    std::string text(hide_prefix(view, attribute.substr(0, split)));
    text.append(attribute.substr(split));
    attrs.push_back(std::move(text));
  }
  return attrs;
}

// Attributes come first and are marked with "@", which keeps an attribute id apart from a child
// element id. For <r id="1"><n> A </n></r> the entries are @id with 1 and n with A. A child name
// that repeats gives one entry per occurrence.
std::vector<DataNode::Entry> fields_of(const View& view, const Node& element) {
  std::vector<DataNode::Entry> entries;
  for (const parse::Attribute& attribute : view.document.attributes(element)) {
    std::string qualified(attribute.name.prefix);
    if (!qualified.empty()) qualified += ':';
    qualified.append(attribute.name.local);
    std::string key = "@" + std::string(hide_prefix(view, qualified));
    entries.push_back({data::Key{key, key}, xml_scalar(std::string(attribute.value))});
  }
  for (NodeId id = element.first_child; id != parse::kNoNode; id = view.document.node(id).next_sibling) {
    const Node& child = view.document.node(id);
    if (child.kind != NodeKind::Element) continue;
    std::string key = name_of(view, child);
    entries.push_back({data::Key{key, key}, xml_scalar(collapse(element_text(view.document, child)))});
  }
  return entries;
}

void write_comment(SvoBuf& buf, data::Renderer& renderer, const Node& comment) {
  const std::string collapsed = collapse(comment.value());
  // A blank comment leaves no trace in either output.
  if (collapsed.empty()) return;
  renderer.text.append(collapsed).append("\n");
  buf.call_void(templates::kPvrXmlComment, {{"", Val::str(data::scalar::display(collapsed))}});
  buf.parbreak();
}

// Adds plain words to one string shared by all levels, in reading order, while the markup may be
// split over nested buffers.
void write_inline(const View& view, SvoBuf& buf, NodeId element, std::string& words, std::uint64_t depth) {
  for (NodeId id = view.document.node(element).first_child; id != parse::kNoNode;
       id = view.document.node(id).next_sibling) {
    const Node& child = view.document.node(id);
    switch (child.kind) {
      case NodeKind::Element: {
        const std::string_view local = child.local_name();
        const bool strong = local == "strong" || local == "b";
        const bool emph = local == "em" || local == "i";
        // Past the limit, or for other element names, the tag is dropped and its content continues
        // in the current buffer, so no words are lost. The depth counts every element passed, not
        // just emphasised ones.
        if ((strong || emph) && depth <= kMaxInlineDepth) {
          SvoBuf inner;
          write_inline(view, inner, id, words, depth + 1);
          write_wrapped(buf, strong ? "#strong" : "#emph", std::move(inner));
        } else {
          write_inline(view, buf, id, words, depth + 1);
        }
        break;
      }
      case NodeKind::Comment: {
        const std::string collapsed = collapse(child.value());
        if (collapsed.empty()) break;
        words.append(collapsed).append(" ");
        buf.call_void(templates::kPvrDataLit, {{"", Val::str(data::scalar::display(collapsed))}});
        buf.markup += ' ';
        break;
      }
      case NodeKind::Text: {
        std::string shown = collapse(child.value());
        // Collapsing strips the edges, but a space there separates the text from a neighbouring
        // element, so one is put back on each side that had any. Text that is entirely blank gets
        // its single space from the trailing test alone; the leading test skips it to avoid two.
        const bool leading = !child.value().empty() && lexer::is_xml_space(child.value().front());
        const bool trailing = !child.value().empty() && lexer::is_xml_space(child.value().back());
        if (leading && !shown.empty()) shown.insert(shown.begin(), ' ');
        if (trailing) shown += ' ';
        words += shown;
        buf.text(data::scalar::display(shown));
        break;
      }
      case NodeKind::Document:
      case NodeKind::Pi:
        break;
    }
  }
}

void write_children(const View& view, SvoBuf& buf, data::Renderer& renderer, NodeId element, std::uint64_t depth,
                    bool top) {
  // Mixed content must be tested first, because the loop below would break a sentence into
  // separate blocks at each child element.
  if (is_mixed(view.document, view.document.node(element))) {
    std::string words;
    write_inline(view, buf, element, words, 0);
    renderer.text.append(core::utf8::trim(words)).append("\n");
    buf.parbreak();
    return;
  }
  const std::vector<NodeId> shown = shown_children(view.document, element);
  std::size_t examined_until = 0;  // the end of the last run examined
  for (std::size_t i = 0; i < shown.size();) {
    const Node& node = view.document.node(shown[i]);
    if (node.kind == NodeKind::Comment) {
      write_comment(buf, renderer, node);
      ++i;
      continue;
    }
    if (node.kind == NodeKind::Text) {
      write_text(view, buf, renderer, element, shown[i]);
      ++i;
      continue;
    }
    // A run refused as a table is not examined again from its later members. With five alike at
    // index 0, the mark becomes 5, and indexes 1 to 4 go straight to fields or blocks instead of
    // rescanning the rest each time.
    if (i >= examined_until) {
      std::size_t end = i + 1;
      while (end < shown.size() && view.document.node(shown[end]).kind == NodeKind::Element &&
             same_name(view.document, view.document.node(shown[end]), node)) {
        ++end;
      }
      examined_until = end;
      const std::span<const NodeId> run(shown.data() + i, end - i);
      if (run.size() >= 2 && write_records(view, buf, renderer, run, top)) {
        i = end;
        continue;
      }
    }
    // Leaves of differing names are gathered together, so this stretch may reach past the run just
    // examined.
    std::size_t leaves = i;
    while (leaves < shown.size() && is_leaf(view, shown[leaves])) ++leaves;
    if (leaves > i) {
      write_fields(view, buf, renderer, std::span<const NodeId>(shown.data() + i, leaves - i));
      i = leaves;
      continue;
    }
    // Reached only by an element that is neither in a table nor a leaf; advancing by one keeps the
    // loop moving.
    write_block(view, buf, renderer, shown[i], depth);
    ++i;
  }
}

std::optional<parse::DataProblem> emit(SvoBuf& buf, data::Renderer& renderer, const data::DataInput& input,
                                       std::string_view text) {
  auto parsed = parse::parse(text);
  // A parse failure is returned before anything is written to the buffer or the plain text.
  if (!parsed.has_value()) return parsed.error();
  const parse::Document& document = parsed.value();

  if (std::optional<DataNode> plist = data::plist::to_data(document)) {
    const std::string format = core::i18n::t(renderer.lang, "pdf.code.lang.plist");
    const auto [kind, count] = data::count_of(*plist);
    const data::Lead lead =
        data::header_pair(renderer.text, input.name, data::info_line(renderer.lang, format, kind, count));
    // The header travels with the value here, whereas the XML path below writes it straight to the
    // buffer.
    renderer.value(buf, *plist, 0, true, 1, &lead);
    return std::nullopt;
  }

  const View view{text, document, input.options.xml_prefixes == core::XmlPrefixes::Hide};
  std::uint64_t elements = 0;
  bool has_pi = false;
  // Covers every node of the document, so the count includes the root and elements at any depth.
  for (NodeId id = 0; id < document.size(); ++id) {
    elements += document.node(id).kind == NodeKind::Element ? 1 : 0;
    has_pi = has_pi || document.node(id).kind == NodeKind::Pi;
  }
  const NodeId root = document.document_element();
  const std::string root_name = name_of(view, document.node(root));
  const std::string format = data::format_label(input.ext, renderer.lang);
  const std::string info =
      core::i18n::tn(renderer.lang, "pdf.data.xml_info", elements, {{"format", format}, {"root", root_name}});
  data::header_pair(renderer.text, input.name, info).write(buf);

  // Neither a doctype nor processing instructions are drawn in this layout, so the reader is told
  // about them.
  if (has_pi || entities::doctype(text)) {
    buf.call_void(templates::kPvrXmlNote, {{"", Val::str(core::i18n::t(renderer.lang, "pdf.data.xml_code_only"))}});
    buf.parbreak();
  }

  // Going through the top-level nodes in order keeps comments before and after the root in their
  // places.
  for (NodeId id = document.node(document.root()).first_child; id != parse::kNoNode;
       id = document.node(id).next_sibling) {
    const Node& node = document.node(id);
    if (node.kind == NodeKind::Comment) {
      write_comment(buf, renderer, node);
    } else if (id == root) {
      const std::vector<std::string> attrs = attrs_of(view, node);
      add_head_text(renderer.text, root_name, attrs);
      buf.call_void(templates::kPvrXmlHead, {{"", Val::str(root_name)}, {"", attribute_array(attrs)}});
      buf.parbreak();
      write_children(view, buf, renderer, id, 1, true);
    }
  }
  return std::nullopt;
}

}  // namespace pilvar::emit::formats::xml::readable
