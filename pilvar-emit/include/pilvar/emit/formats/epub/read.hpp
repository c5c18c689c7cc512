#pragma once
// The pieces of reading a book that every file of it goes through: text
// decoding, media types and finding the navigation document.

#include <span>
#include <string>
#include <string_view>

#include "pilvar/emit/formats/epub/package.hpp"
#include "pilvar/emit/formats/epub/source.hpp"
#include "pilvar/emit/formats/format_error.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::emit::formats::epub::read {

// UTF-8 after a UTF-8 byte-order mark, UTF-16 after a UTF-16 one (a final
// odd byte ignored), else UTF-8; invalid sequences and unpaired surrogates
// become U+FFFD.
std::string decode_text(std::span<const std::uint8_t> bytes);

// The decoded text of the file at `path`; an encrypted entry is ebook.drm.
selvo::utils::Expected<std::string, FormatError> read_text(source::BookSource& source, std::string_view path);

// The essence of a media type: the text before the first ";", trimmed,
// ASCII letters lower-cased.
std::string media_type_of(std::string_view media_type);

// The first item whose properties hold "nav", or null.
const package::Item* nav_item(const std::vector<package::Item>& items);

}  // namespace pilvar::emit::formats::epub::read
