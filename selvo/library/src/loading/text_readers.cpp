// The readers of CSV and XML, which build their values themselves.

#include <pugixml.hpp>

#include <map>
#include <string>
#include <unordered_set>

#include "selvo/library/loading/loading.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library::loading {
namespace {

// Turns CSV and XML text into Value trees and reports failures as LoadError values that carry a
// position in the text. The CSV path pulls one record at a time from a cursor, checks its UTF-8
// and field count, and appends it as an array or a dict. The XML path has pugixml parse the whole
// text with references left raw, counts the nodes, then hands the tree to a builder. That builder
// must read the entity declarations before it converts any node, because text and attribute values
// are decoded against them. It shares its entity table, running totals and first error across the
// recursive conversion.
std::uint32_t clamp_offset(std::size_t offset) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(offset, UINT32_MAX));
}

// ---- CSV --------------------------------------------------------------------------------

constexpr std::string_view kCsvFailed = "failed to parse CSV";

// One record of the text: fields split at the delimiter, a double quote
// opening a quoted field in which a doubled quote stands for one, records
// ending at a line feed, a carriage return or both. Blank lines hold no
// record.
class CsvRecords {
 public:
  // Only a view of the text is kept, so the text must outlive this object.
  CsvRecords(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

  // The next record's fields, or false at the end of the text.
  bool next(std::vector<std::string>& fields, std::size_t& start) {
    fields.clear();
    while (pos_ < text_.size() && (text_[pos_] == '\n' || text_[pos_] == '\r')) ++pos_;
    if (pos_ >= text_.size()) return false;
    // Taken after the line ends are skipped, so errors about this record point at its first byte
    // and not at a blank line before it.
    start = pos_;
    std::string field;
    bool quoted = false;
    // True once the current field has had a character or an opening quote. A quote opens quoting
    // only while this is false, so in ab"c the quote is kept as an ordinary character.
    bool in_field = false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      // Inside quotes the delimiter and line ends are plain data, so this branch must come before
      // the tests for them. For example "a,""b""" yields the single field a,"b".
      if (quoted) {
        ++pos_;
        if (c != '"') {
          field.push_back(c);
        } else if (pos_ < text_.size() && text_[pos_] == '"') {
          field.push_back('"');
          ++pos_;
        } else {
          quoted = false;
        }
        continue;
      }
      // The line end is left unconsumed; the skipping loop of the next call passes over it. That
      // is how a carriage return and line feed pair ends one record and not two.
      if (c == '\n' || c == '\r') break;
      ++pos_;
      if (c == delimiter_) {
        fields.push_back(std::move(field));
        field.clear();
        in_field = false;
      } else if (c == '"' && !in_field) {
        quoted = true;
        in_field = true;
      } else {
        field.push_back(c);
        in_field = true;
      }
    }
    // The last field has no delimiter after it, so it is added here. A record such as a, therefore
    // gives two fields, the second one empty.
    fields.push_back(std::move(field));
    return true;
  }

 private:
  std::string_view text_;
  char delimiter_;
  std::size_t pos_ = 0;
};

// The range is empty, with start and end equal: it marks a place and does not span the record.
LoadError csv_error(std::size_t offset, std::string_view detail) {
  const std::uint32_t at = clamp_offset(offset);
  return LoadError::make(ErrorPosition::range(at, at), kCsvFailed, detail);
}

// ---- XML --------------------------------------------------------------------------------

constexpr std::string_view kXmlFormat = "XML";

// The error's row and column (one-based) at a byte offset of the text.
void place_xml_error(XmlReaderError& error, std::string_view text, std::ptrdiff_t offset) {
  // A negative offset is treated as the start of the text before the cast to an unsigned type,
  // which would otherwise make it huge.
  const LineCol at = LineCol::try_from_byte_pos(static_cast<std::size_t>(std::max<std::ptrdiff_t>(offset, 0)), text);
  error.row = std::uint64_t{at.line} + 1;
  error.column = std::uint64_t{at.column} + 1;
}

// Builds an error from free text, for failures that have no Kind of their own.
LoadError xml_error_at(std::string_view text, std::ptrdiff_t offset, std::string_view detail) {
  XmlReaderError error;
  error.text = Str(detail);
  place_xml_error(error, text, offset);
  return format_xml_like_error(kXmlFormat, error);
}

// Converts a parsed pugixml tree into Values. The calls node() and children() recurse into each
// other, and both use decode() for text. A false or nullopt result means that error has been set,
// and callers pass it straight up without adding to it.
class XmlBuilder {
 public:
  explicit XmlBuilder(std::string_view text) : text_(text) {}

  // Holds the first failure only. It is set before any method here reports failure, which lets the
  // caller dereference it after a nullopt.
  std::optional<LoadError> error;

  void read_entities(const pugi::xml_node& doctype) {
    // <!ENTITY name "value"> and <!ENTITY name SYSTEM "uri">; parameter
    // entities (%) matter only to the declarations themselves.
    const std::string_view body = doctype.value();
    std::size_t pos = 0;
    while ((pos = body.find("<!ENTITY", pos)) != body.npos) {
      // Steps over the eight characters of "<!ENTITY", so the next search can't find the same
      // declaration again.
      pos += 8;
      auto skip_space = [&] {
        while (pos < body.size() && std::isspace(static_cast<unsigned char>(body[pos]))) ++pos;
      };
      skip_space();
      // Leaves pos at the percent sign; the search for the next declaration carries on from there.
      if (pos < body.size() && body[pos] == '%') continue;
      const std::size_t name_start = pos;
      while (pos < body.size() && !std::isspace(static_cast<unsigned char>(body[pos]))) ++pos;
      std::string name(body.substr(name_start, pos - name_start));
      skip_space();
      if (pos < body.size() && (body[pos] == '"' || body[pos] == '\'')) {
        const char quote = body[pos++];
        const std::size_t end = body.find(quote, pos);
        if (end == body.npos) break;
        // The value is stored raw and its references are resolved only when the entity is used.
        // Since emplace doesn't overwrite, the first declaration of a name wins.
        entities_.emplace(std::move(name), Entity{std::string(body.substr(pos, end - pos)), false});
        // Resuming behind the closing quote keeps a "<!ENTITY" inside the value from being read as
        // a declaration.
        pos = end + 1;
      } else {
        // Anything but a quoted value is recorded as external, with no value. Keeping the name
        // lets decode() report an unsupported entity and not an unknown one.
        entities_.emplace(std::move(name), Entity{{}, true});
      }
    }
  }

  // Text with its references resolved: the five predefined entities,
  // character references and the document's internal entities.
  bool decode(std::string_view raw, std::ptrdiff_t offset, std::string& out, std::uint32_t depth = 0) {
    std::size_t pos = 0;
    while (pos < raw.size()) {
      const std::size_t amp = raw.find('&', pos);
      // Copies the run before the ampersand, or all the rest if there is none. For "a&lt;b" it
      // appends "a", the reference adds "<", and the next round appends "b".
      out.append(raw.substr(pos, amp == raw.npos ? raw.npos : amp - pos));
      if (amp == raw.npos) break;
      const std::size_t semi = raw.find(';', amp);
      if (semi == raw.npos) return fail(offset, "unterminated entity reference");
      const std::string name(raw.substr(amp + 1, semi - amp - 1));
      // Moved on before the reference is resolved, since several branches below continue the loop
      // directly.
      pos = semi + 1;
      if (!name.empty() && name[0] == '#') {
        if (!char_reference(name, offset, out)) return false;
        continue;
      }
      static const std::map<std::string, char, std::less<>> kPredefined = {
          {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
      // Looked up before the document's own entities, so a declaration that reuses one of these
      // five names has no effect.
      if (auto it = kPredefined.find(name); it != kPredefined.end()) {
        out.push_back(it->second);
        continue;
      }
      auto entity = entities_.find(name);
      if (entity == entities_.end()) {
        XmlReaderError unknown;
        unknown.kind = XmlReaderError::Kind::UnknownEntity;
        unknown.name = Str(name);
        place_xml_error(unknown, text_, offset);
        if (!error) error = format_xml_like_error(kXmlFormat, unknown);
        return false;
      }
      if (entity->second.external) return fail(offset, "external entity '" + name + "' is not supported");
      // The set holds the names being expanded at this moment, so a cycle such as a to b to a is
      // caught when a comes up again. The depth test also stops long chains of distinct entities,
      // which would never repeat a name.
      if (expanding_.contains(name) || depth > 64) return fail(offset, "recursive entity '" + name + "'");
      expanding_.insert(name);
      const std::size_t before = out.size();
      // The offset of the outer text is passed along, because an entity's value has no position of
      // its own. Errors inside it point to where it was used.
      const bool ok = decode(entity->second.value, offset, out, depth + 1);
      // Removed again once expanded, so using the same entity twice side by side is not taken for
      // recursion.
      expanding_.erase(name);
      if (!ok) return false;
      // The total runs over the whole document, and nested output counts again at each level. With
      // a = "xx" and b = "&a;&a;", one &b; adds 2 + 2 for the inner references and 4 for itself, 8
      // in all. Inner references are checked as they finish, so an explosive nesting stops
      // partway.
      expanded_ += out.size() - before;
      if (expanded_ > kXmlMaxEntityExpansion) {
        return fail(offset, "entities expand to more than " + std::to_string(kXmlMaxEntityExpansion) + " characters");
      }
    }
    return true;
  }

  // Returns a dict with namespace, tag, attrs and children, or nullopt with error set.
  std::optional<Value> node(const pugi::xml_node& node, std::uint32_t depth) {
    if (++nodes_ > kXmlMaxNodes) {
      fail(node.offset_debug(), "more than " + std::to_string(kXmlMaxNodes) + " nodes");
      return std::nullopt;
    }
    Dict dict;
    // Comments and processing instructions take this path: they keep their place among the
    // children as a dict of the same shape, but their content is dropped.
    if (node.type() != pugi::node_element) {
      dict.insert(Str("namespace"), Value());
      dict.insert(Str("tag"), Value::from_str(Str()));
      dict.insert(Str("attrs"), Value::from_dict(Dict()));
      dict.insert(Str("children"), Value::from_array(Array()));
      return Value::from_dict(std::move(dict));
    }
    // The root element has depth 0, so kXmlMaxDepth levels of elements are accepted. The limit
    // also bounds the recursion between node() and children(), and with it the use of the stack.
    if (depth >= kXmlMaxDepth) {
      fail(node.offset_debug(), "elements nested more than " + std::to_string(kXmlMaxDepth) + " deep");
      return std::nullopt;
    }
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    const std::string_view prefix = colon == name.npos ? std::string_view() : name.substr(0, colon);
    const std::string_view local = colon == name.npos ? name : name.substr(colon + 1);
    auto ns = namespace_of(node, prefix);
    if (!ns) return std::nullopt;
    // An unprefixed element with no default namespace, or one reset by xmlns="", gets a default
    // Value. A prefix bound to an empty URI gives an empty string instead.
    dict.insert(Str("namespace"), ns->empty() && prefix.empty() && !has_default_namespace(node)
                                      ? Value()
                                      : Value::from_str(Str(*ns)));
    dict.insert(Str("tag"), Value::from_str(Str(local)));
    Dict attrs;
    std::unordered_set<std::string_view> seen;
    for (const pugi::xml_attribute& attr : node.attributes()) {
      const std::string_view attr_name = attr.name();
      // pugixml doesn't reject repeated attributes, so that is done here. Names are compared with
      // their prefix, and before declarations are skipped, so a repeated xmlns is an error too.
      if (!seen.insert(attr_name).second) {
        XmlReaderError duplicate;
        duplicate.kind = XmlReaderError::Kind::DuplicateAttribute;
        duplicate.name = Str(attr_name);
        place_xml_error(duplicate, text_, node.offset_debug());
        if (!error) error = format_xml_like_error(kXmlFormat, duplicate);
        return std::nullopt;
      }
      if (attr_name == "xmlns" || attr_name.starts_with("xmlns:")) continue;
      const std::size_t attr_colon = attr_name.find(':');
      // The lookup only proves that the prefix is bound; the URI is not stored. The key below is
      // the local name, so p:x ends up as x.
      if (attr_colon != attr_name.npos && !namespace_of(node, attr_name.substr(0, attr_colon))) return std::nullopt;
      std::string value;
      if (!decode(attr.value(), node.offset_debug(), value)) return std::nullopt;
      attrs.insert(Str(attr_colon == attr_name.npos ? attr_name : attr_name.substr(attr_colon + 1)),
                   Value::from_str(Str(value)));
    }
    dict.insert(Str("attrs"), Value::from_dict(std::move(attrs)));
    auto kids = children(node, depth + 1);
    if (!kids) return std::nullopt;
    dict.insert(Str("children"), Value::from_array(std::move(*kids)));
    return Value::from_dict(std::move(dict));
  }

  // The converted children; adjacent text and CDATA are one text.
  std::optional<Array> children(const pugi::xml_node& parent, std::uint32_t depth) {
    Array items;
    // Unset means that no text has been seen since the last node, which differs from empty text:
    // an empty CDATA section still yields an empty string.
    std::optional<std::string> text;
    auto flush = [&] {
      if (text) items.push_back(Value::from_str(Str(*text)));
      text.reset();
    };
    const bool top = parent.type() == pugi::node_document;
    for (const pugi::xml_node& child : parent.children()) {
      const pugi::xml_node_type type = child.type();
      if (type == pugi::node_doctype || type == pugi::node_declaration) continue;
      if (type == pugi::node_pcdata || type == pugi::node_cdata) {
        // Outside the root only white space can stand, which is no node.
        if (top) continue;
        if (++nodes_ > kXmlMaxNodes) {
          fail(child.offset_debug(), "more than " + std::to_string(kXmlMaxNodes) + " nodes");
          return std::nullopt;
        }
        if (!text) text.emplace();
        // CDATA is taken literally, while other text has its references decoded. So "a&amp;"
        // followed by a CDATA section holding "<b>" gives the one string "a&<b>".
        if (type == pugi::node_cdata) {
          text->append(child.value());
        } else if (!decode(child.value(), child.offset_debug(), *text)) {
          return std::nullopt;
        }
        continue;
      }
      // Pending text must go out before the node to keep document order. A comment also splits
      // text: a, a comment and b become three items.
      flush();
      auto value = node(child, depth);
      if (!value) return std::nullopt;
      items.push_back(std::move(*value));
    }
    // Text after the last child node has nothing behind it to trigger the flush, so it is emitted
    // here.
    flush();
    return items;
  }

  bool fail(std::ptrdiff_t offset, std::string detail) {
    // Later failures don't replace an earlier one. It returns false so that callers can write
    // return fail(...).
    if (!error) error = xml_error_at(text_, offset, detail);
    return false;
  }

 private:
  // The text is still undecoded; for an external entity it stays empty.
  struct Entity {
    std::string value;
    bool external = false;
  };

  // The name still starts with its number sign: "#x41" gives 4 * 16 + 1 = 65, and so does "#65".
  // Only a lower-case x marks hexadecimal, while the digits may be of either case.
  bool char_reference(std::string_view name, std::ptrdiff_t offset, std::string& out) {
    const bool hex = name.size() > 1 && (name[1] == 'x');
    const std::string_view digits = name.substr(hex ? 2 : 1);
    std::uint32_t code = 0;
    if (digits.empty()) return fail(offset, "invalid character reference");
    for (char c : digits) {
      const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                    : hex && std::isxdigit(static_cast<unsigned char>(c))
                        ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                        : -1;
      if (d < 0) return fail(offset, "invalid character reference");
      code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
      // Checked after each digit, so code is at most 0x10FFFF before the next multiplication and
      // can't overflow 32 bits however many digits follow.
      if (code > 0x10FFFF) return fail(offset, "invalid character reference");
    }
    // Surrogates are not characters and have no valid UTF-8 form; zero is refused as well.
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return fail(offset, "invalid character reference");
    utils::utf8::append(out, static_cast<char32_t>(code));
    return true;
  }

  static bool has_default_namespace(const pugi::xml_node& node) {
    for (pugi::xml_node at = node; at && at.type() == pugi::node_element; at = at.parent()) {
      // The nearest declaration decides: xmlns="" on an inner element hides a default namespace
      // set further out.
      if (pugi::xml_attribute attr = at.attribute("xmlns")) return attr.value()[0] != '\0';
    }
    return false;
  }

  // The URI bound to the prefix (the default namespace for none) at the
  // node; "xml" is bound by the standard.
  std::optional<std::string> namespace_of(const pugi::xml_node& node, std::string_view prefix) {
    if (prefix == "xml") return std::string("http://www.w3.org/XML/1998/namespace");
    const std::string attr_name = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    // Walks from the node outwards, so an inner declaration overrides an outer one for the same
    // prefix.
    for (pugi::xml_node at = node; at && at.type() == pugi::node_element; at = at.parent()) {
      if (pugi::xml_attribute attr = at.attribute(attr_name.c_str())) return std::string(attr.value());
    }
    // Having no default namespace is normal, whereas an unbound prefix is an error.
    if (prefix.empty()) return std::string();
    fail(node.offset_debug(), "unknown namespace prefix '" + std::string(prefix) + "'");
    return std::nullopt;
  }

  // Used to turn byte offsets into rows and columns, so it must be the same text that was parsed
  // and must outlive the builder.
  std::string_view text_;
  std::map<std::string, Entity, std::less<>> entities_;
  std::unordered_set<std::string> expanding_;
  std::uint64_t expanded_ = 0;
  // Counts elements, comments, processing instructions and each piece of text, even when adjacent
  // pieces merge into one string.
  std::uint64_t nodes_ = 0;
};

// The innermost element still open when the reader stopped.
std::string open_element(const pugi::xml_document& doc) {
  std::string name;
  for (pugi::xml_node at = doc.last_child(); at; at = at.last_child()) {
    if (at.type() == pugi::node_element) name = at.name();
  }
  return name;
}

LoadError xml_parse_error(std::string_view text, const pugi::xml_document& doc, const pugi::xml_parse_result& result) {
  XmlReaderError error;
  place_xml_error(error, text, result.offset);
  switch (result.status) {
    case pugi::status_end_element_mismatch: {
      error.kind = XmlReaderError::Kind::ClosingTagMismatch;
      std::size_t start = static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0));
      start = std::min(start, text.size());
      // Searches backwards from the error for the start of the closing tag, then cuts the name at
      // the first space or ">". With "</b>" the name found is "b". The offset is first clamped to
      // the text.
      const std::size_t open = text.rfind("</", start);
      std::string_view found = open == text.npos ? std::string_view() : text.substr(open + 2);
      found = found.substr(0, std::min(found.find_first_of("> \t\r\n"), found.size()));
      error.actual = Str(found);
      error.expected = Str(open_element(doc));
      break;
    }
    case pugi::status_no_document_element: error.kind = XmlReaderError::Kind::NoRootElement; break;
    default: error.text = Str(result.description()); break;
  }
  return format_xml_like_error(kXmlFormat, error);
}

}  // namespace

utils::Expected<Value, LoadError> read_csv(std::string_view data, char delimiter, RowType rows) {
  CsvRecords records(data, delimiter);
  std::vector<std::string> fields;
  std::size_t start = 0;
  std::optional<std::size_t> expected;
  std::vector<Str> header;
  std::size_t line = 0;
  Array out;
  while (records.next(fields, start)) {
    // Counts records, the header included. Blank lines and line feeds inside quoted fields don't
    // advance it.
    ++line;
    for (const std::string& field : fields) {
      if (!utils::utf8::is_valid(field)) return utils::unexpected(csv_error(start, "file is not valid UTF-8"));
    }
    // The first record, header or not, fixes the number of fields for all later ones. This also
    // keeps header[i] within range when dict rows are built.
    if (!expected) {
      expected = fields.size();
    } else if (fields.size() != *expected) {
      return utils::unexpected(csv_error(start, "found " + std::to_string(fields.size()) + " instead of " +
                                                    std::to_string(*expected) + " fields in line " +
                                                    std::to_string(line)));
    }
    // The first record supplies the keys and makes no row, so a text with only a header gives an
    // empty array.
    if (rows == RowType::Dict && line == 1) {
      for (const std::string& field : fields) header.emplace_back(field);
      continue;
    }
    if (rows == RowType::Array) {
      Array row;
      for (std::string& field : fields) row.push_back(Value::from_str(Str(field)));
      out.push_back(Value::from_array(std::move(row)));
    } else {
      Dict row;
      for (std::size_t i = 0; i < fields.size(); ++i) row.insert(header[i], Value::from_str(Str(fields[i])));
      out.push_back(Value::from_dict(std::move(row)));
    }
  }
  return Value::from_array(std::move(out));
}

utils::Expected<Value, LoadError> read_xml(std::string_view data) {
  if (!utils::utf8::is_valid(data)) return utils::unexpected(LoadError::invalid_utf8(data));
  pugi::xml_document doc;
  // References are resolved by the builder, which knows the document's own
  // entities and bounds their expansion; nothing is ever fetched.
  const unsigned options = pugi::parse_cdata | pugi::parse_eol | pugi::parse_wconv_attribute | pugi::parse_comments |
                           pugi::parse_pi | pugi::parse_ws_pcdata | pugi::parse_doctype;
  // The options leave out pugixml's own escape handling, so references reach decode() untouched.
  // White space in attributes is normalised during the parse, before decoding, so a line feed
  // written as &#10; survives in the value.
  const pugi::xml_parse_result result = doc.load_buffer(data.data(), data.size(), options, pugi::encoding_utf8);
  if (!result) return utils::unexpected(xml_parse_error(data, doc, result));
  if (!doc.document_element()) {
    XmlReaderError missing;
    missing.kind = XmlReaderError::Kind::NoRootElement;
    return utils::unexpected(format_xml_like_error(kXmlFormat, missing));
  }
  // The nodes are counted before any value is built, so that a document
  // beyond the limit costs no more than its parse.
  std::uint64_t count = 0;
  // Walks the tree in document order without recursion, so depth costs no stack here. For
  // <a><b/><c/></a> it counts a, goes down to b, moves across to c, then climbs until no sibling
  // is left and ends with a null node.
  for (pugi::xml_node at = doc.first_child(); at;) {
    if (++count > kXmlMaxNodes) {
      return utils::unexpected(
          xml_error_at(data, at.offset_debug(), "more than " + std::to_string(kXmlMaxNodes) + " nodes"));
    }
    if (at.first_child()) {
      at = at.first_child();
      continue;
    }
    while (at && !at.next_sibling()) at = at.parent() == doc ? pugi::xml_node() : at.parent();
    if (at) at = at.next_sibling();
  }
  XmlBuilder builder(data);
  // All declarations are loaded before conversion starts; otherwise a reference to a declared
  // entity would be reported as unknown.
  for (const pugi::xml_node& child : doc.children()) {
    if (child.type() == pugi::node_doctype) builder.read_entities(child);
  }
  // The result is an array and not a single element, because comments and processing instructions
  // beside the root are kept as items too.
  auto items = builder.children(doc, 0);
  if (!items) return utils::unexpected(std::move(*builder.error));
  return Value::from_array(std::move(*items));
}

}  // namespace selvo::library::loading
