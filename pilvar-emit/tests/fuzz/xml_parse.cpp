// The checks and the parser never fail on any text other than by a problem
// value with a line inside the text; a parsed tree links its nodes
// consistently and keeps every element within the depth limit; the
// remembered check agrees with the parse.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pilvar/emit/formats/xml/parse.hpp"

namespace {

namespace parse = pilvar::emit::formats::xml::parse;

void check_tree(const parse::Document& doc) {
  const parse::NodeId element = doc.document_element();
  if (element == parse::kNoNode) std::abort();
  std::vector<std::size_t> depth(doc.size(), 0);
  // Each node's child list is taken once, so that the check stays linear
  // in the tree however wide it is: every node but the root must be listed
  // exactly once, under its own parent.
  std::vector<bool> listed(doc.size(), false);
  for (parse::NodeId id = 0; id < doc.size(); ++id) {
    const parse::Node& node = doc.node(id);
    if (id > 0) {
      if (node.parent >= id) std::abort();  // parents come first in document order
      depth[id] = depth[node.parent] + (node.kind == parse::NodeKind::Element ? 1 : 0);
      if (depth[id] > parse::kMaxDepth) std::abort();
      if (!listed[id]) std::abort();
    }
    for (const parse::NodeId child : doc.children(id)) {
      if (child >= doc.size() || child <= id || listed[child] || doc.node(child).parent != id) std::abort();
      listed[child] = true;
    }
    if (node.kind == parse::NodeKind::Element) doc.attributes(node), doc.namespaces(id), doc.name(node);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto lines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  auto parsed = parse::parse(text);
  if (parsed.has_value()) {
    check_tree(parsed.value());
  } else if (parsed.error().line == 0 || parsed.error().line > lines) {
    std::abort();
  }
  const std::optional<parse::DataProblem> checked = parse::check(text);
  if (checked.has_value() == parsed.has_value()) std::abort();
  if (checked && *checked != parsed.error()) std::abort();
  return 0;
}
