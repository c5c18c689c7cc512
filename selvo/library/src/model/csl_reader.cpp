/*
 * Turns CSL XML into a shared, read-only style that owns its parsed tree, or into a message saying
 * why the text cannot serve. The checks go from the outside in: well-formed XML, root element,
 * namespace, parent link, citation layout. Nodes are handles into the owned document and are valid
 * only while the style lives.
 */
#include "csl_reader.hpp"

#include <fmt/format.h>

namespace selvo::library {
namespace {

constexpr std::string_view kCslNamespace = "http://purl.org/net/xbiblio/csl";

// Compares the name as written, prefix included, so `cs:style` does not match `style`.
bool named(const pugi::xml_node& node, std::string_view name) {
  return node.type() == pugi::node_element && std::string_view(node.name()) == name;
}

pugi::xml_node child(const pugi::xml_node& parent, std::string_view name) {
  for (pugi::xml_node node : parent.children()) {
    if (named(node, name)) return node;
  }
  // A null node has no children, so calls can be nested without a check between them.
  return {};
}

}  // namespace

utils::MessageResult<std::shared_ptr<const CslIndependentStyle>> read_csl_style(
    std::string_view text) {
  auto style = std::make_shared<CslIndependentStyle>();
  // Entities and character references are expanded; the document type and
  // processing instructions are read past.
  const pugi::xml_parse_result parsed =
      style->document_.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    return utils::unexpected(
        fmt::format("malformed XML: {} at byte {}", parsed.description(), parsed.offset));
  }
  const pugi::xml_node root = style->root();
  if (!named(root, "style")) {
    return utils::unexpected(fmt::format("the root element is `{}`, not a CSL `style`", root.name()));
  }
  // A missing `xmlns` reads as an empty string and is rejected here too.
  if (std::string_view(root.attribute("xmlns").value()) != kCslNamespace) {
    return utils::unexpected(fmt::format("the style is not in the CSL namespace {}", kCslNamespace));
  }
  for (pugi::xml_node link : child(root, "info").children("link")) {
    if (std::string_view(link.attribute("rel").value()) == "independent-parent") {
      return utils::unexpected(fmt::format("the style is dependent: it only names its parent style {}",
                                           link.attribute("href").value()));
    }
  }
  const pugi::xml_node citation = child(root, "citation");
  if (!citation) return utils::unexpected(std::string("the style has no `citation` element"));
  if (!child(citation, "layout")) {
    return utils::unexpected(std::string("the `citation` element has no `layout`"));
  }
  return std::shared_ptr<const CslIndependentStyle>(std::move(style));
}

}  // namespace selvo::library
