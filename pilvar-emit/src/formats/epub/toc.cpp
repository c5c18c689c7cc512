/*
 * Reads a book's table of contents into a tree of entries, from an XHTML nav document or from an
 * NCX file. from_nav finds the nav marked as toc and gives its list to nav_list; from_ncx finds
 * navMap and gives it to nav_points. Both walkers build the children first and pass every item
 * through entry, which holds the common rules for empty labels, missing targets and excess depth.
 * Where no contents can be found the result is an empty vector.
 */
#include "pilvar/emit/formats/epub/toc.hpp"

#include <algorithm>
#include <iterator>
#include <utility>
#include <variant>

#include "pilvar/emit/formats/epub/package.hpp"
#include "pilvar/emit/formats/html/xhtml.hpp"
#include "pilvar/emit/formats/xml/parse.hpp"

namespace pilvar::emit::formats::epub::toc {
namespace {

namespace xp = xml::parse;
using html::HtmlNode;

// A reference that resolves to anything but a LocalRef gives nullopt, which leaves the entry
// without a target.
std::optional<LocalRef> local_target(std::string_view base, std::string_view href) {
  paths::Resolved resolved = paths::resolve(base, href);
  if (auto* local = std::get_if<LocalRef>(&resolved)) return std::move(*local);
  return std::nullopt;
}

bool is_element(const HtmlNode& node, std::string_view name) { return node.is_element() && node.name == name; }

bool is_list(const HtmlNode& node) { return is_element(node, "ol") || is_element(node, "ul"); }

// Looks at direct children only. The result points into parent and lasts no longer than its child
// vector.
const HtmlNode* first_child_where(const HtmlNode& parent, bool (*accept)(const HtmlNode&)) {
  const auto found = std::find_if(parent.children.begin(), parent.children.end(), accept);
  return found == parent.children.end() ? nullptr : &*found;
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Compares whole words: "landmarks toc" holds "toc", while "toc-brief" does not.
bool has_token(std::string_view list, std::string_view token) {
  std::size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && is_ascii_space(list[at])) ++at;
    std::size_t end = at;
    while (end < list.size() && !is_ascii_space(list[end])) ++end;
    // Trailing space leaves an empty word at the end of the list, which must not count as a match.
    if (end > at && list.substr(at, end - at) == token) return true;
    at = end;
  }
  return false;
}

bool is_toc_nav(const HtmlNode& node) {
  if (!is_element(node, "nav")) return false;
  const std::optional<std::string_view> type = node.attr("epub:type");
  return type && has_token(*type, "toc");
}

// The nodes the toc nav is searched among: the body's children, else the
// html element's, else the top-level nodes.
const std::vector<HtmlNode>* search_roots(const std::vector<HtmlNode>& top) {
  const auto html = std::find_if(top.begin(), top.end(), [](const HtmlNode& n) { return is_element(n, "html"); });
  if (html == top.end()) return &top;
  // An html element without children gives null, which from_nav turns into an empty contents.
  if (html->children.empty()) return nullptr;
  const HtmlNode* body = first_child_where(*html, [](const HtmlNode& n) { return is_element(n, "body"); });
  return body ? &body->children : &html->children;
}

// Searches depth first with its own stack, so deep nesting does not use up the call stack.
// Children are pushed in reverse so that the first one is popped first, and the nav found is the
// earliest in document order.
const HtmlNode* find_toc_nav(const std::vector<HtmlNode>& roots) {
  std::vector<const HtmlNode*> stack;
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(&*it);
  while (!stack.empty()) {
    const HtmlNode* node = stack.back();
    stack.pop_back();
    if (!node->is_element()) continue;
    if (is_toc_nav(*node)) return node;
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(&*it);
  }
  return nullptr;
}

// Matching on the local name accepts the element under any namespace prefix.
bool is_xml_element(const xp::Node& node, std::string_view local) {
  return node.kind == xp::NodeKind::Element && node.local_name() == local;
}

std::optional<xp::NodeId> first_child_named(const xp::Document& doc, xp::NodeId parent, std::string_view local) {
  for (xp::NodeId id = doc.node(parent).first_child; id != xp::kNoNode; id = doc.node(id).next_sibling) {
    if (is_xml_element(doc.node(id), local)) return id;
  }
  return std::nullopt;
}

std::optional<xp::NodeId> first_in_document(const xp::Document& doc, std::string_view local) {
  // The parser stores nodes as it meets them: in document order.
  for (xp::NodeId id = 0; id < doc.size(); ++id) {
    if (is_xml_element(doc.node(id), local)) return id;
  }
  return std::nullopt;
}

std::vector<TocEntry> nav_points(const xp::Document& doc, xp::NodeId element, std::string_view path,
                                 std::size_t depth) {
  std::vector<TocEntry> result;
  for (xp::NodeId id = doc.node(element).first_child; id != xp::kNoNode; id = doc.node(id).next_sibling) {
    if (!is_xml_element(doc.node(id), "navPoint")) continue;
    std::string label;
    if (const auto nav_label = first_child_named(doc, id, "navLabel")) {
      label = package::collapsed(package::text_within(doc, *nav_label));
    }
    std::optional<LocalRef> target;
    if (const auto content = first_child_named(doc, id, "content")) {
      for (const xp::Attribute& attr : doc.attributes(doc.node(*content))) {
        if (attr.name.local == "src") {
          // The first src decides, even when it resolves to nothing.
          target = local_target(path, attr.value);
          break;
        }
      }
    }
    std::vector<TocEntry> children = nav_points(doc, id, path, depth + 1);
    std::vector<TocEntry> built = entry(std::move(label), std::move(target), std::move(children), depth);
    std::move(built.begin(), built.end(), std::back_inserter(result));
  }
  return result;
}

}  // namespace

// Checks the entry itself, then its children in order, each with its descendants. The pointer
// refers into this tree and must not outlive it.
const LocalRef* TocEntry::first_target() const {
  if (target) return &*target;
  for (const TocEntry& child : children) {
    if (const LocalRef* found = child.first_target()) return found;
  }
  return nullptr;
}

// Returns a list because one source item can become no entry, one entry or several. The caller
// appends the whole list in place of the item. The children must already have been through this
// function.
std::vector<TocEntry> entry(std::string label, std::optional<LocalRef> target, std::vector<TocEntry> children,
                            std::size_t depth) {
  std::vector<TocEntry> result;
  // Past the limit the item and everything below it become siblings. An item A holding B and C
  // gives A, B, C, each without children, and the level above takes all three as its own children.
  if (depth > kMaxNestedDepth) {
    if (!label.empty()) result.push_back(TocEntry{std::move(label), {}, std::move(target)});
    // Pre-order, each entry stripped of its children.
    std::vector<TocEntry*> stack;
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(&*it);
    while (!stack.empty()) {
      TocEntry* next = stack.back();
      stack.pop_back();
      for (auto it = next->children.rbegin(); it != next->children.rend(); ++it) stack.push_back(&*it);
      // Only the label and target are moved out. The child vectors stay where they are, so the
      // pointers already on the stack remain valid.
      result.push_back(TocEntry{std::move(next->label), {}, std::move(next->target)});
    }
    return result;
  }
  // An item without a label is replaced by its children, and its own target is dropped.
  if (label.empty()) return children;
  // A heading without a link borrows the first target below it: "Part One" over a chapter linked
  // to c1.xhtml also leads to c1.xhtml.
  if (!target) {
    for (const TocEntry& child : children) {
      if (const LocalRef* found = child.first_target()) {
        target = *found;
        break;
      }
    }
  }
  // Leaves that lead nowhere are removed. Since children are built first, a child that lost all of
  // its own children this way goes too. Only a parent does this, so such a leaf at the top level
  // stays.
  std::erase_if(children, [](const TocEntry& child) { return !child.target && child.children.empty(); });
  result.push_back(TocEntry{std::move(label), std::move(children), std::move(target)});
  return result;
}

std::vector<TocEntry> nav_list(const HtmlNode& list, std::string_view path, std::size_t depth) {
  std::vector<TocEntry> result;
  for (const HtmlNode& li : list.children) {
    if (!is_element(li, "li")) continue;
    // The label is the first span or a among the direct children. A span without an href still
    // names the item and leaves the target to entry.
    const HtmlNode* label_element =
        first_child_where(li, [](const HtmlNode& n) { return is_element(n, "span") || is_element(n, "a"); });
    std::string label;
    std::optional<LocalRef> target;
    if (label_element) {
      label = package::collapsed(label_element->text());
      if (const auto href = label_element->attr("href")) target = local_target(path, *href);
    }
    std::vector<TocEntry> children;
    // Only the first nested list is followed, one level deeper.
    if (const HtmlNode* nested = first_child_where(li, is_list)) children = nav_list(*nested, path, depth + 1);
    std::vector<TocEntry> built = entry(std::move(label), std::move(target), std::move(children), depth);
    std::move(built.begin(), built.end(), std::back_inserter(result));
  }
  return result;
}

std::vector<TocEntry> from_nav(std::string_view text, std::string_view path) {
  // The roots, nav and list pointers below all refer into this parsed chapter, so it has to stay
  // alive until nav_list returns.
  const html::ParsedChapter chapter = html::xhtml::parse_chapter(text);
  const std::vector<HtmlNode>* roots = search_roots(chapter.parsed.nodes);
  if (!roots) return {};
  const HtmlNode* nav = find_toc_nav(*roots);
  if (!nav) return {};
  const HtmlNode* list = first_child_where(*nav, is_list);
  return list ? nav_list(*list, path, 1) : std::vector<TocEntry>{};
}

std::vector<TocEntry> from_ncx(std::string_view text, std::string_view path) {
  auto doc = xp::parse(text);
  // Text that does not parse gives an empty contents, not an error.
  if (!doc) return {};
  const auto nav_map = first_in_document(*doc, "navMap");
  return nav_map ? nav_points(*doc, *nav_map, path, 1) : std::vector<TocEntry>{};
}

}  // namespace pilvar::emit::formats::epub::toc
