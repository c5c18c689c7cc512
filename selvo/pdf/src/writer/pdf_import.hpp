#pragma once
// The seam to the PDF reader for placing a page of another file as a form:
// the page's objects copied out of the reader into plain values. Written in
// the C++17 subset, because the reader's headers do not compile as C++20
// here; only pdf_import_qpdf.cpp includes them.

#include <cstddef>
#include <cstdint>
#include <string>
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

struct Object {
  Value value;  // a stream's dictionary when `stream`
  bool stream = false;
  std::string data;  // a stream's data, still encoded by its filters
};

enum class Status : std::uint8_t { Ok, Encrypted, Corrupt, PageOutOfRange };

struct Imported {
  Status status = Status::Corrupt;
  // The first object is the page as a form whose matrix fits it into the
  // unit square; references point into this list.
  std::vector<Object> objects;
  std::string version;  // the file's, such as "1.7"
};

// Never throws; imports run one at a time.
Imported import_page(QPDF& reader, std::size_t page);

}  // namespace selvo::pdf::pdf_import
