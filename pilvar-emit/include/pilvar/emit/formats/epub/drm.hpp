#pragma once
// Refuses encrypted books. Books whose only encryption is the obfuscation
// of embedded fonts are read; any other encryption, a rights file, or an
// encryption file that cannot be read as XML refuses the book.

#include <optional>

#include "pilvar/emit/formats/epub/source.hpp"
#include "pilvar/emit/formats/format_error.hpp"

namespace pilvar::emit::formats::epub::drm {

// Nothing when the book may be read; else ebook.drm or the source's error.
std::optional<FormatError> check(source::BookSource& source);

}  // namespace pilvar::emit::formats::epub::drm
