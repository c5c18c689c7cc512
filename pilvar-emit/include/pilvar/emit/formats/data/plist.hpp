#pragma once
// XML property lists, already read by the XML parser, as data trees.

#include <optional>
#include <string>
#include <string_view>

#include "pilvar/emit/formats/data/tree.hpp"

namespace pilvar::emit::formats::xml::parse {
class Document;
}

namespace pilvar::emit::formats::data::plist {

// The tree of the first element inside a `plist` root, or nothing when the
// document is not a property list of the accepted shape or any value in it
// is malformed (no partial tree).
std::optional<DataNode> to_data(const xml::parse::Document& document);

// `text` as a JSON string literal, quotes included.
std::string quote(std::string_view text);

}  // namespace pilvar::emit::formats::data::plist
