#include "pilvar/emit/formats/html/parse.hpp"

#include <gumbo.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "clean.hpp"
#include "nesting.hpp"

namespace pilvar::emit::formats::html::parse {

namespace {

struct OutputDeleter {
  const GumboOptions* options;
  void operator()(GumboOutput* output) const { gumbo_destroy_output(options, output); }
};

using Output = std::unique_ptr<GumboOutput, OutputDeleter>;

Output run_parser(const GumboOptions& options, std::string_view text) {
  // The parser reads no further than the given length; an empty view may
  // carry no pointer at all.
  const char* data = text.empty() ? "" : text.data();
  return Output(gumbo_parse_with_options(&options, data, text.size()), OutputDeleter{&options});
}

// Whether the text holds an escape or another control character that the
// cleaning removes (C0 other than tab, line feed, form feed and carriage
// return; DEL; C1).
bool has_controls(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && b != '\t' && b != '\n' && b != '\f' && b != '\r') || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// The parser turns control characters into U+FFFD as it reads, so they
// would never reach the cleaning of the text runs. The whole text is
// cleaned first (and counted); the runs are cleaned again afterwards for
// what character references brought in. Text nested too deep for the
// parser to read in reasonable time loses its deepest tags first, and tags
// past the screen's other budgets lose what would cost the parser more
// than the text is long.
template <typename Parse>
ParsedHtml parse_cleaned(std::string_view text, Parse&& parse) {
  ParsedHtml parsed;
  std::string cleaned;
  if (has_controls(text)) {
    cleaned = detail::clean_text(std::string(text), parsed.control_chars);
    text = cleaned;
  }
  if (const std::optional<detail::Screened> screened = detail::screen_tags(text)) {
    parsed.too_deep = screened->flattened;
    parse(std::string_view(screened->text), parsed);
  } else {
    parse(text, parsed);
  }
  return parsed;
}

GumboOptions base_options() {
  GumboOptions options = kGumboDefaultOptions;
  // The parse errors are never read; do not keep them.
  options.max_errors = 0;
  return options;
}

bool is_text_kind(GumboNodeType type) {
  return type == GUMBO_NODE_TEXT || type == GUMBO_NODE_CDATA || type == GUMBO_NODE_WHITESPACE;
}

bool is_element_kind(GumboNodeType type) { return type == GUMBO_NODE_ELEMENT || type == GUMBO_NODE_TEMPLATE; }

const GumboNode* child_at(const GumboVector& children, unsigned int i) {
  return static_cast<const GumboNode*>(children.data[i]);
}

std::string element_name(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece piece = element.original_tag;
  if (piece.data == nullptr || piece.length == 0) return std::string();
  gumbo_tag_from_original_text(&piece);
  return detail::ascii_lowercase(std::string(piece.data, piece.length));
}

std::string attribute_name(const GumboAttribute& attribute) {
  std::string_view name = attribute.name;
  if (attribute.attr_namespace != GUMBO_ATTR_NAMESPACE_NONE) {
    const std::size_t colon = name.find(':');
    if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
  }
  return detail::ascii_lowercase(std::string(name));
}

// The text of every text node below `node`, in document order. Walks with
// its own stack: what lies below the depth limit may be nested arbitrarily.
std::string subtree_text(const GumboNode* node) {
  std::string out;
  std::vector<std::pair<const GumboNode*, unsigned int>> stack;
  stack.emplace_back(node, 0);
  while (!stack.empty()) {
    auto& [current, next] = stack.back();
    const GumboVector& children = current->v.element.children;
    if (next == children.length) {
      stack.pop_back();
      continue;
    }
    const GumboNode* child = child_at(children, next++);
    if (is_text_kind(child->type)) {
      out += child->v.text.text;
    } else if (is_element_kind(child->type)) {
      stack.emplace_back(child, 0);
    }
  }
  return out;
}

class Builder final {
 public:
  explicit Builder(ParsedHtml& parsed) : parsed_(parsed) {}

  std::optional<HtmlNode> convert(const GumboNode* node, std::size_t depth) {
    if (is_text_kind(node->type)) {
      return HtmlNode::make_text(detail::clean_text(node->v.text.text, parsed_.control_chars));
    }
    if (!is_element_kind(node->type)) return std::nullopt;

    const GumboElement& element = node->v.element;
    HtmlNode out = HtmlNode::make_element(element_name(element));
    out.attrs.reserve(element.attributes.length);
    for (unsigned int i = 0; i < element.attributes.length; ++i) {
      const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
      out.attrs.push_back(HtmlAttr{attribute_name(*attribute), attribute->value});
    }
    if (depth >= kMaxHtmlDepth) {
      parsed_.too_deep = true;
      out.children.push_back(HtmlNode::make_text(detail::clean_text(subtree_text(node), parsed_.control_chars)));
      return out;
    }
    out.children.reserve(element.children.length);
    for (unsigned int i = 0; i < element.children.length; ++i) {
      if (auto child = convert(child_at(element.children, i), depth + 1)) out.children.push_back(std::move(*child));
    }
    return out;
  }

  void add_top_level(const GumboNode* node) {
    if (auto converted = convert(node, 1)) parsed_.nodes.push_back(std::move(*converted));
  }

 private:
  ParsedHtml& parsed_;
};

void build_document(std::string_view text, ParsedHtml& parsed) {
  const GumboOptions options = base_options();
  const Output output = run_parser(options, text);
  Builder builder(parsed);
  const GumboVector& children = output->document->v.document.children;
  for (unsigned int i = 0; i < children.length; ++i) {
    const GumboNode* child = child_at(children, i);
    if (is_element_kind(child->type)) builder.add_top_level(child);
  }
}

void build_fragment(std::string_view text, ParsedHtml& parsed) {
  GumboOptions options = base_options();
  options.fragment_context = GUMBO_TAG_BODY;
  options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  const Output output = run_parser(options, text);
  Builder builder(parsed);
  const GumboVector& children = output->document->v.document.children;
  for (unsigned int i = 0; i < children.length; ++i) {
    const GumboNode* child = child_at(children, i);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_HTML) {
      const GumboVector& inner = child->v.element.children;
      for (unsigned int k = 0; k < inner.length; ++k) builder.add_top_level(child_at(inner, k));
    } else {
      builder.add_top_level(child);
    }
  }
}

}  // namespace

ParsedHtml parse_document(std::string_view text) { return parse_cleaned(text, build_document); }

ParsedHtml parse_fragment(std::string_view text) { return parse_cleaned(text, build_fragment); }

}  // namespace pilvar::emit::formats::html::parse
