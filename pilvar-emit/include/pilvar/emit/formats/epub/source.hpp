#pragma once
// Where the EPUB reader gets a book's files from: a ZIP archive or an
// unpacked folder, behind one interface so that both read alike (the same
// path rules, the same case-insensitive fallback with a note, the same
// limits).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/emit/formats/format_error.hpp"
#include "pilvar/emit/formats/format_note.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::emit::formats::epub::source {

using Bytes = std::vector<std::uint8_t>;

class BookSource {
 public:
  virtual ~BookSource() = default;

  // Every file name served: relative paths with "/" separators.
  virtual std::vector<std::string> names() const = 0;

  // The bytes of the file `name` names. May record a `FormatNote::NameCase`
  // and counts the bytes against the source's running total; a failed read
  // changes nothing.
  virtual selvo::utils::Expected<Bytes, FormatError> read(std::string_view name) = 0;

  // The notes recorded by reads so far, in order.
  virtual std::vector<FormatNote> notes() const = 0;

  // Whether any name equals `name` when letter case is ignored. `name` is
  // compared as given (not normalized) and no note is recorded. The default
  // folds every name on each call; sources that index their folded names
  // answer from the index.
  virtual bool has_name(std::string_view name) const;

 protected:
  BookSource() = default;
  BookSource(const BookSource&) = default;
  BookSource(BookSource&&) = default;
  BookSource& operator=(const BookSource&) = default;
  BookSource& operator=(BookSource&&) = default;
};

}  // namespace pilvar::emit::formats::epub::source
