#pragma once
// The seam to the PDF reader for placing a page of another file as a form:
// the page's objects copied out of the reader into plain values. Written in
// the C++17 subset, because the reader's headers do not compile as C++20
// here; only pdf_import_qpdf.cpp includes them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QPDF;

namespace selvo::pdf::pdf_import {

struct Value {
  enum class Kind : std::uint8_t { Null, Bool, Int, Real, Name, String, Array, Dict, Ref };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;           // a name (unescaped) or the bytes of a string
  std::vector<Value> items;   // array items, or dictionary values
  std::vector<std::string> keys;  // dictionary keys, beside `items`
  std::size_t ref = 0;        // the index of the referenced object
};

// An object's number and generation in the reader.
using ObjectId = std::pair<int, int>;

struct Object {
  Value value;  // a stream's dictionary when `stream`
  bool stream = false;
  std::string data;  // a stream's data, still encoded by its filters
  ObjectId id;
  // Copied by an earlier import: only referred to, its value left empty.
  bool known = false;
};

enum class Status : std::uint8_t { Ok, Encrypted, Corrupt, PageOutOfRange };

struct Imported {
  Status status = Status::Corrupt;
  // The first object is the page as a form that draws what a viewer shows
  // of it (the media box inside the crop box, turned as the page says)
  // from the origin up to its `page_extent`; references point into this
  // list.
  std::vector<Object> objects;
  std::string version;  // the file's, such as "1.7"
};

// The width and height of what a placed page shows, turned as the page
// says, in its own units.
struct Extent {
  double width = 1;
  double height = 1;
};

// None when the page cannot be read; never throws.
std::optional<Extent> page_extent(QPDF& reader, std::size_t page);

// Never throws; imports run one at a time. Objects for which `known` is
// true (fonts and pictures that pages share) are not copied again.
Imported import_page(QPDF& reader, std::size_t page, const std::function<bool(ObjectId)>& known);

}  // namespace selvo::pdf::pdf_import
