#pragma once
// The tree of values shown by the Readable view of a data file: objects
// with keyed entries, arrays and scalars. A tree is built once and only
// read afterwards; every node owns its strings and children.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace pilvar::emit::formats::data {

// How a scalar looks; the renderer chooses its style by it.
enum class ScalarKind : std::uint8_t { String, Number, Bool, Null, Date, Data, Text };

struct Key {
  std::string text;  // decoded
  std::string raw;   // JSON form with its double quotes; for JSON, as written
  friend bool operator==(const Key&, const Key&) = default;
};

struct DataNode {
  struct Entry;

  // Entries in source order; repeated keys are all kept.
  struct Object {
    std::vector<Entry> entries;
    friend bool operator==(const Object&, const Object&) = default;
  };
  struct Array {
    std::vector<DataNode> items;
    friend bool operator==(const Array&, const Array&) = default;
  };
  struct Scalar {
    std::string text;  // what to show
    std::string raw;   // JSON form, for the one-line form
    ScalarKind kind = ScalarKind::Null;
    friend bool operator==(const Scalar&, const Scalar&) = default;
  };

  std::variant<Object, Array, Scalar> value;

  friend bool operator==(const DataNode&, const DataNode&) = default;
};

struct DataNode::Entry {
  Key key;
  DataNode value;
  friend bool operator==(const Entry&, const Entry&) = default;
};

namespace node {

// The value on one line: keys and scalars in their JSON spelling, one space
// after each colon and comma, none inside brackets and braces. Any depth.
std::string compact(const DataNode& node);

}  // namespace node
}  // namespace pilvar::emit::formats::data
