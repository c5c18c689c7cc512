// The input side of the SVG reader: gzip inflation within its budget, the
// XML failures told apart as the shared XML error report needs them, and
// the subset of CSS style sheets that SVG documents use.

#include "visualize/svg/svg_input.hpp"

#include <zlib.h>

#include <algorithm>
#include <string>

#include "selvo/library/visualize/svg_parse.hpp"

namespace selvo::library::visualize::svg {

// ---- Input --------------------------------------------------------------------------

// Inflates gzip data; none when it is broken, TooLargeSignal past the budget.
std::optional<std::string> inflate_svgz(std::span<const std::uint8_t> data) {
  z_stream stream{};
  // Adding 16 to MAX_WBITS makes zlib accept gzip framing and nothing else; plain zlib data ends
  // as an error below. Each exit after this line must call inflateEnd, the throw included, since
  // z_stream frees nothing by itself.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  std::string out;
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  char buffer[16384];
  while (status != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) {
      inflateEnd(&stream);
      return std::nullopt;
    }
    out.append(buffer, sizeof buffer - stream.avail_out);
    // The budget is tested after each round of at most 16384 bytes, so a small input that expands
    // hugely is stopped within one buffer of the limit instead of being inflated whole.
    if (out.size() > kMaxInflatedBytes) {
      inflateEnd(&stream);
      throw TooLargeSignal{};
    }
    // Spare room in the buffer with no input left means that the stream's end did not come. A full
    // buffer proves nothing, as more output may be waiting, so the loop runs again; if nothing was
    // waiting, inflate reports no progress and the status test above returns none.
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
      inflateEnd(&stream);
      return std::nullopt;  // cut short
    }
  }
  inflateEnd(&stream);
  return out;
}

LineCol line_col_at(std::string_view text, std::size_t offset) {
  return LineCol::try_from_byte_pos(std::min(offset, text.size()), text);
}

XmlReaderError xml_error_at(std::string_view text, std::size_t offset) {
  XmlReaderError error;
  const LineCol at = line_col_at(text, offset);
  error.row = at.display_line();
  error.column = at.display_column();
  return error;
}

bool name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-' || c == '.' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// The element names open at `offset`, found by scanning the tags before it
// (comments, CDATA, declarations and processing instructions skipped).
std::vector<std::string_view> open_elements(std::string_view text, std::size_t offset) {
  std::vector<std::string_view> stack;
  std::size_t i = 0;
  while (i < offset && i < text.size()) {
    if (text[i] != '<') {
      ++i;
      continue;
    }
    // Comments and CDATA are tested before the general `<!` case. Taken as a declaration, `<!-- a
    // > b -->` would end at its first `>` and the rest would be scanned as markup. An unclosed one
    // moves `i` to the end and stops the scan.
    if (text.substr(i, 4) == "<!--") {
      const std::size_t end = text.find("-->", i + 4);
      i = end == std::string_view::npos ? text.size() : end + 3;
    } else if (text.substr(i, 9) == "<![CDATA[") {
      const std::size_t end = text.find("]]>", i + 9);
      i = end == std::string_view::npos ? text.size() : end + 3;
    } else if (text.substr(i, 2) == "<?" || text.substr(i, 2) == "<!") {
      const std::size_t end = text.find('>', i + 2);
      i = end == std::string_view::npos ? text.size() : end + 1;
    } else if (text.substr(i, 2) == "</") {
      if (!stack.empty()) stack.pop_back();
      const std::size_t end = text.find('>', i);
      i = end == std::string_view::npos ? text.size() : end + 1;
    } else {
      std::size_t j = i + 1;
      while (j < text.size() && name_char(text[j])) ++j;
      const std::string_view name = text.substr(i + 1, j - i - 1);
      // The end of the tag, skipping quoted attribute values.
      char quote = 0;
      while (j < text.size()) {
        if (quote) {
          if (text[j] == quote) quote = 0;
        } else if (text[j] == '"' || text[j] == '\'') {
          quote = text[j];
        } else if (text[j] == '>') {
          break;
        }
        ++j;
      }
      const bool empty = j > 0 && j < text.size() && text[j - 1] == '/';
      if (!empty) stack.push_back(name);
      i = j + 1;
    }
  }
  return stack;
}

XmlReaderError map_xml_error(std::string_view text, const pugi::xml_parse_result& result) {
  const std::size_t offset = result.offset < 0 ? 0 : static_cast<std::size_t>(result.offset);
  XmlReaderError error = xml_error_at(text, offset);
  switch (result.status) {
    // In `<a><b></a>` the closing name `a` stands at offset 8, just after the slash. Walking back
    // to a slash finds the start of the name even from an offset inside it, for 256 bytes at most.
    // The actual name is then `a`, the tag begins at 6, and the elements open there are `a` and
    // `b`, so `b` was expected.
    case pugi::status_end_element_mismatch: {
      // pugixml points at the name of the closing tag.
      std::size_t start = offset;
      while (start > 0 && text[start - 1] != '/' && start > offset - std::min<std::size_t>(offset, 256)) --start;
      std::size_t end = start;
      while (end < text.size() && name_char(text[end])) ++end;
      error.kind = XmlReaderError::Kind::ClosingTagMismatch;
      error.actual = SharedString(std::string(text.substr(start, end - start)));
      // Steps back over `</` to the `<`, with no wrap below zero near the start. The scan and the
      // reported place both use this offset: scanning past it would let the closing tag pop the
      // very element that is wanted.
      const std::size_t tag = start > 1 ? start - 2 : 0;
      auto open = open_elements(text, tag);
      error.expected = SharedString(open.empty() ? std::string() : std::string(open.back()));
      const LineCol at = line_col_at(text, tag);
      error.row = at.display_line();
      error.column = at.display_column();
      break;
    }
    case pugi::status_no_document_element: error.kind = XmlReaderError::Kind::NoRootElement; break;
    default: error.text = SharedString(std::string(result.description())); break;
  }
  return error;
}

// The first attribute named twice on one element, with its element.
std::optional<XmlReaderError> duplicate_attribute(std::string_view text, const pugi::xml_node& root) {
  // pugixml accepts repeated attributes, so the parsed tree is searched for them. The explicit
  // stack keeps deep nesting off the call stack.
  std::vector<pugi::xml_node> pending{root};
  while (!pending.empty()) {
    const pugi::xml_node node = pending.back();
    pending.pop_back();
    std::vector<std::string_view> names;
    for (const pugi::xml_attribute attribute : node.attributes()) names.emplace_back(attribute.name());
    if (names.size() > 1) {
      // Sorting brings equal names together: `x`, `y`, `x` becomes `x`, `x`, `y`, and
      // adjacent_find stops at the first pair.
      std::vector<std::string_view> sorted = names;
      std::sort(sorted.begin(), sorted.end());
      const auto dup = std::adjacent_find(sorted.begin(), sorted.end());
      if (dup != sorted.end()) {
        XmlReaderError error = xml_error_at(text, static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, node.offset_debug())));
        error.kind = XmlReaderError::Kind::DuplicateAttribute;
        error.name = SharedString(std::string(*dup));
        return error;
      }
    }
    for (const pugi::xml_node child : node.children()) {
      if (child.type() == pugi::node_element) pending.push_back(child);
    }
  }
  return std::nullopt;
}

// An entity reference that is neither predefined, numeric nor declared in
// the document type.
std::optional<XmlReaderError> unknown_entity(std::string_view text) {
  // One pass: comments and CDATA sections, where references mean nothing,
  // are stepped over as they come.
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<' && text.substr(i, 4) == "<!--") {
      const std::size_t end = text.find("-->", i + 4);
      i = end == std::string_view::npos ? text.size() : end + 3;
      continue;
    }
    if (text[i] == '<' && text.substr(i, 9) == "<![CDATA[") {
      const std::size_t end = text.find("]]>", i + 9);
      i = end == std::string_view::npos ? text.size() : end + 3;
      continue;
    }
    if (text[i] != '&') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < text.size() && name_char(text[j])) ++j;
    // `&#65;` stops the name scan at the `#`, so numeric references do not meet this test. A bare
    // `&`, or a name with no `;` after it, is likewise left unreported.
    if (j < text.size() && text[j] == ';' && j > i + 1 && text[i + 1] != '#') {
      const std::string_view name = text.substr(i + 1, j - i - 1);
      const bool known = name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos" ||
                         text.find("<!ENTITY " + std::string(name)) != std::string_view::npos;
      if (!known) {
        XmlReaderError error = xml_error_at(text, i);
        error.kind = XmlReaderError::Kind::UnknownEntity;
        error.name = SharedString(std::string(name));
        return error;
      }
    }
    // Goes on at the character that ended the name, not after it, since that may be another `&` or
    // the `<` of a comment. `j` is at least `i + 1`, so the loop always advances.
    i = j;
  }
  return std::nullopt;
}

// ---- Style sheets -------------------------------------------------------------------

void parse_declarations(std::string_view text, std::vector<Declaration>& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find(';', i);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = text.substr(i, end - i);
    const std::size_t colon = item.find(':');
    if (colon != std::string_view::npos) {
      std::string_view value = trim_svg_text(item.substr(colon + 1));
      // `!important` is 10 characters long: `red !important` loses them and is trimmed again to
      // `red`.
      if (value.ends_with("!important")) value = trim_svg_text(value.substr(0, value.size() - 10));
      out.push_back({std::string(trim_svg_text(item.substr(0, colon))), std::string(value)});
    }
    i = end + 1;
  }
}

// Reads `rect.a.b#c` as type `rect`, classes `a` and `b`, id `c`. For `.a` the first ident reads
// nothing and the type stays empty, the same as for `*`. A character outside this grammar, as in
// `a:hover`, refuses the whole compound.
std::optional<Compound> parse_compound(std::string_view text) {
  Compound compound;
  std::size_t i = 0;
  auto ident = [&] {
    const std::size_t start = i;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '-' || text[i] == '_')) ++i;
    return std::string(text.substr(start, i - start));
  };
  if (i < text.size() && text[i] == '*') {
    ++i;
  } else {
    compound.type = ident();
  }
  while (i < text.size()) {
    const char c = text[i++];
    if (c == '.') {
      compound.classes.push_back(ident());
    } else if (c == '#') {
      compound.id = ident();
    } else {
      return std::nullopt;  // attribute selectors, pseudo classes
    }
  }
  return compound;
}

// `g .a rect` gives the compound `rect` with the ancestors `g` and `.a`. One refused compound
// refuses the selector, since ignoring it would make the rule match too much. `g>rect` without
// spaces is refused too, by parse_compound at the `>`. Blank text gives none.
std::optional<Compound> parse_selector(std::string_view text) {
  std::vector<Compound> parts;
  std::size_t i = 0;
  text = trim_svg_text(text);
  while (i < text.size()) {
    std::size_t end = i;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    const std::string_view piece = text.substr(i, end - i);
    if (piece == ">" || piece == "+" || piece == "~") return std::nullopt;
    auto compound = parse_compound(piece);
    if (!compound) return std::nullopt;
    parts.push_back(std::move(*compound));
    i = end;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  }
  if (parts.empty()) return std::nullopt;
  Compound last = std::move(parts.back());
  parts.pop_back();
  last.ancestors = std::move(parts);
  return last;
}

// Ids weigh 10000, classes 100 and types 1, ancestors included: `g .a rect#b` comes to 1 + 100 +
// 10001 = 10102. Up to 99 classes or types stay below one step of the next rank.
std::uint32_t specificity_of(const Compound& compound) {
  std::uint32_t total = (compound.id.empty() ? 0 : 10000) + static_cast<std::uint32_t>(compound.classes.size()) * 100 +
                        (compound.type.empty() ? 0 : 1);
  for (const Compound& ancestor : compound.ancestors) total += specificity_of(ancestor);
  return total;
}

void parse_style_sheet(std::string_view text, std::vector<CssRule>& rules) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Comments are blanked out as they come.
    const std::size_t comment = text.find("/*", i);
    const std::size_t open = text.find('{', i);
    if (open == std::string_view::npos) break;
    if (comment != std::string_view::npos && comment < open) {
      const std::size_t end = text.find("*/", comment + 2);
      if (end == std::string_view::npos) break;
      i = end + 2;
      continue;
    }
    const std::size_t close = text.find('}', open);
    // An unfinished block ends the reading, but the rules gathered so far are kept and still
    // sorted below.
    if (close == std::string_view::npos) break;
    const std::string_view selectors = text.substr(i, open - i);
    std::vector<Declaration> declarations;
    parse_declarations(text.substr(open + 1, close - open - 1), declarations);
    if (trim_svg_text(selectors).starts_with("@")) {
      i = close + 1;  // at-rules are not followed
      continue;
    }
    std::size_t s = 0;
    while (s <= selectors.size()) {
      std::size_t comma = selectors.find(',', s);
      if (comma == std::string_view::npos) comma = selectors.size();
      if (auto selector = parse_selector(selectors.substr(s, comma - s))) {
        // The specificity is taken before the selector is moved from. Each selector of the list
        // becomes a rule of its own with a copy of the declarations.
        const std::uint32_t specificity = specificity_of(*selector);
        rules.push_back({std::move(*selector), specificity, rules.size(), declarations});
      }
      s = comma + 1;
    }
    i = close + 1;
  }
  // Sorts the rules of earlier sheets along with the new ones. Stability keeps equal rules in the
  // order they were appended, so whoever applies the list front to back lets the more specific
  // rule, and among equals the later one, have the last word.
  std::stable_sort(rules.begin(), rules.end(),
                   [](const CssRule& a, const CssRule& b) { return a.specificity < b.specificity; });
}

bool compound_matches(const Compound& compound, const pugi::xml_node& node) {
  if (!compound.type.empty() && compound.type != node.name()) return false;
  if (!compound.id.empty() && compound.id != node.attribute("id").value()) return false;
  if (!compound.classes.empty()) {
    const std::string_view classes = node.attribute("class").value();
    for (const std::string& wanted : compound.classes) {
      bool found = false;
      std::size_t i = 0;
      // Compares whole words of the class list: `a` is found in `b a`, not in `ab`.
      while (i < classes.size() && !found) {
        while (i < classes.size() && std::isspace(static_cast<unsigned char>(classes[i]))) ++i;
        std::size_t end = i;
        while (end < classes.size() && !std::isspace(static_cast<unsigned char>(classes[end]))) ++end;
        found = classes.substr(i, end - i) == wanted;
        i = end;
      }
      if (!found) return false;
    }
  }
  return true;
}

bool rule_matches(const Compound& selector, const pugi::xml_node& node) {
  if (!compound_matches(selector, node)) return false;
  pugi::xml_node ancestor = node.parent();
  // Ancestors are matched from the nearest outward, each to the closest element that fits. Taking
  // the closest leaves the most elements for the remaining compounds, so no going back is needed.
  // The walk ends at the document node, which is not an element.
  for (auto it = selector.ancestors.rbegin(); it != selector.ancestors.rend(); ++it) {
    while (ancestor && ancestor.type() == pugi::node_element && !compound_matches(*it, ancestor)) {
      ancestor = ancestor.parent();
    }
    if (!ancestor || ancestor.type() != pugi::node_element) return false;
    // Moves past the matched element so that it cannot serve twice: `g g rect` needs two nested
    // `g`.
    ancestor = ancestor.parent();
  }
  return true;
}


}  // namespace selvo::library::visualize::svg
