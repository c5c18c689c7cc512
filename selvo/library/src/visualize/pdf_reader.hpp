#pragma once
// The seam to the PDF reader: opens a file from memory and reads what
// placing its pages needs. Written in the C++17 subset, because the
// reader's headers do not compile as C++20 here; only pdf_reader_qpdf.cpp
// includes them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QPDF;

namespace selvo::library::visualize::pdf_reader {

struct Box {
  double left = 0;
  double bottom = 0;
  double right = 0;
  double top = 0;
};

// A box that is missing or malformed is not present; a missing crop box is
// the media box.
struct Page {
  bool has_media = false;
  Box media;
  bool has_crop = false;
  Box crop;
  std::int64_t rotate = 0;
};

enum class Status : std::uint8_t { Ok, Encrypted, Unreadable };

struct Opened {
  Status status = Status::Unreadable;
  // Reads the buffer given to `open` in place: keep the buffer alive.
  std::shared_ptr<QPDF> document;
  std::vector<Page> pages;
  bool optional_content = false;
};

// Without a password; a damaged cross-reference table is rebuilt by scanning
// the file. Never throws.
Opened open(const std::uint8_t* data, std::size_t size);

}  // namespace selvo::library::visualize::pdf_reader
