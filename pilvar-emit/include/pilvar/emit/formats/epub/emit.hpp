#pragma once
// A read book as the body of one document: every chapter in reading order
// on a new page, links between and into chapters as labels, the table of
// contents as bookmarks where its entries point, and heading depths decided
// once the whole book has been seen.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "pilvar/core/lang.hpp"
#include "pilvar/emit/document.hpp"
#include "pilvar/emit/formats/epub/read.hpp"
#include "pilvar/emit/formats/epub/state.hpp"

namespace pilvar::core {
struct ConvertOptions;
}

namespace pilvar::emit::formats::epub::emit {

// `name` is the document name to use when the book has no title;
// `document` is 0 for a document of its own and n for part n of a merged
// one; `first_file` numbers the first virtual file (the count of those of
// the parts before). Never fails.
pilvar::emit::EmitBody emit_body(const read::Book& book, std::string_view name, const core::ConvertOptions& options,
                                 std::uint32_t document, core::Lang lang, std::uint64_t first_file = 0);

// The depth of every heading number, from the events in writing order: at
// least as deep as the first table-of-contents mark written after it when
// there are marks, else its level; with `accessible`, never more than one
// level below the heading before.
std::vector<std::uint8_t> heading_depths(std::span<const state::Event> events, std::uint32_t heading_count,
                                         bool has_toc_marks, bool accessible);

// Replaces every depth placeholder in `markup` in place by the depth of its
// heading number, padded with spaces to the placeholder's size.
void resolve_placeholders(std::string& markup, std::span<const std::uint8_t> depths);

}  // namespace pilvar::emit::formats::epub::emit
