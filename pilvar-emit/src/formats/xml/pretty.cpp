#include "pilvar/emit/formats/xml/pretty.hpp"

#include <algorithm>

namespace pilvar::emit::formats::xml::pretty {
namespace {

using lexer::TokenKind;

constexpr std::size_t kMaxNesting = 512;
constexpr std::size_t kMaxGrowth = 16;
constexpr std::size_t kGrowthAllowance = 1u << 20;

bool is_blank_text(const Layout& layout, std::size_t token) {
  const lexer::Token& t = layout.tokens[token];
  return t.kind == TokenKind::Text && lexer::is_xml_blank(t.text(layout.text));
}

const TokenItem* as_token(const Item& item) { return std::get_if<TokenItem>(&item.node); }

// Builds the layout tree with a stack of open elements; elements left open
// at the end are closed without an end tag, innermost first.
std::vector<Item> build(const Layout& layout) {
  std::vector<Item> top;
  std::vector<Element> open;
  auto finish = [&](Item item) {
    (open.empty() ? top : open.back().children).push_back(std::move(item));
  };
  for (std::size_t i = 0; i < layout.tokens.size(); ++i) {
    switch (layout.tokens[i].kind) {
      case TokenKind::Open:
        open.push_back(Element{i, {}, std::nullopt});
        break;
      case TokenKind::SelfClosing:
        finish(Item{Element{i, {}, std::nullopt}});
        break;
      case TokenKind::Close:
        if (open.empty()) {
          finish(Item{TokenItem{i}});
        } else {
          Element element = std::move(open.back());
          open.pop_back();
          element.close = i;
          finish(Item{std::move(element)});
        }
        break;
      default:
        finish(Item{TokenItem{i}});
        break;
    }
  }
  while (!open.empty()) {
    Element element = std::move(open.back());
    open.pop_back();
    finish(Item{std::move(element)});
  }
  return top;
}

// Whether an element's children may go on lines of their own: it is closed,
// not empty, does not ask to preserve space, and holds no text or CDATA.
bool is_block(const Layout& layout, const Element& element) {
  if (!element.close || element.children.empty()) return false;
  if (lexer::preserves_space(layout.tokens[element.open].text(layout.text))) return false;
  for (const Item& child : element.children) {
    const TokenItem* token = as_token(child);
    if (token == nullptr) continue;
    const TokenKind kind = layout.tokens[token->token].kind;
    if (kind == TokenKind::CData) return false;
    if (kind == TokenKind::Text && !is_blank_text(layout, token->token)) return false;
  }
  return true;
}

// The deepest nesting of start tags, end tags never taking it below zero.
std::size_t nesting(const Layout& layout) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  for (const lexer::Token& token : layout.tokens) {
    if (token.kind == TokenKind::Open) {
      deepest = std::max(deepest, ++depth);
    } else if (token.kind == TokenKind::Close && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// The last token an item covers; an element left open at the end of the
// text covers everything gathered inside it, so that nothing is dropped.
std::size_t last_token(const Item& item) {
  const Item* at = &item;
  for (;;) {
    if (const TokenItem* token = as_token(*at)) return token->token;
    const Element& element = std::get<Element>(at->node);
    if (element.close) return *element.close;
    if (element.children.empty()) return element.open;
    at = &element.children.back();
  }
}

void indent(std::size_t depth, std::string& out) { out.append(2 * depth, ' '); }

}  // namespace

std::string_view span(const Layout& layout, std::size_t first, std::size_t last) {
  const std::size_t start = layout.tokens[first].start;
  return layout.text.substr(start, layout.tokens[last].end - start);
}

namespace {

// The bytes `write_item` would write for an item, without writing them.
std::size_t laid_out_size(const Layout& layout, const Item& item, std::size_t depth) {
  std::size_t size = 2 * depth;
  if (const TokenItem* token = as_token(item)) {
    const lexer::Token& t = layout.tokens[token->token];
    return size + (t.end - t.start);
  }
  const Element& element = std::get<Element>(item.node);
  if (!is_block(layout, element)) return size + span(layout, element.open, last_token(item)).size();
  const lexer::Token& open = layout.tokens[element.open];
  const lexer::Token& close = layout.tokens[*element.close];
  size += (open.end - open.start) + 1 + 2 * depth + (close.end - close.start);
  for (const Item& child : element.children) {
    const TokenItem* token = as_token(child);
    if (token != nullptr && is_blank_text(layout, token->token)) continue;
    size += 1 + laid_out_size(layout, child, depth + 1);
  }
  return size;
}

}  // namespace

// Recursion depth follows element nesting, which the well-formedness check
// bounds before the code view calls this.
void write_item(const Layout& layout, const Item& item, std::size_t depth, std::string& out) {
  indent(depth, out);
  if (const TokenItem* token = as_token(item)) {
    out.append(layout.tokens[token->token].text(layout.text));
    return;
  }
  const Element& element = std::get<Element>(item.node);
  if (!is_block(layout, element)) {
    out.append(span(layout, element.open, last_token(item)));
    return;
  }
  out.append(layout.tokens[element.open].text(layout.text));
  for (const Item& child : element.children) {
    const TokenItem* token = as_token(child);
    if (token != nullptr && is_blank_text(layout, token->token)) continue;
    out.push_back('\n');
    write_item(layout, child, depth + 1, out);
  }
  out.push_back('\n');
  indent(depth, out);
  out.append(layout.tokens[*element.close].text(layout.text));
}

std::string reindent(std::string_view text) {
  const Layout layout{text, lexer::tokens(text)};
  // Text nested deeper than the well-formedness check allows never passed
  // it; it is returned as written so that the recursive layout stays
  // shallow whatever a caller hands in.
  if (nesting(layout) > kMaxNesting) return std::string(text);
  const std::vector<Item> top = build(layout);
  std::vector<const Item*> shown;
  std::size_t size = 0;
  for (const Item& item : top) {
    const TokenItem* token = as_token(item);
    if (token != nullptr && is_blank_text(layout, token->token)) continue;
    size += (shown.empty() ? 0 : 1) + laid_out_size(layout, item, 0);
    shown.push_back(&item);
  }
  // Indentation grows with depth: a text of short elements nested hundreds
  // deep would come out hundreds of times larger. Such a text is listed as
  // written rather than multiplied.
  if (size > kMaxGrowth * text.size() + kGrowthAllowance) return std::string(text);
  std::string out;
  out.reserve(size);
  for (const Item* item : shown) {
    if (!out.empty()) out.push_back('\n');
    write_item(layout, *item, 0, out);
  }
  return out;
}

}  // namespace pilvar::emit::formats::xml::pretty
