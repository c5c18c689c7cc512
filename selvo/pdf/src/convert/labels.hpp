#pragma once
// Two choices of the export made from plain values, kept apart from the
// export context so that their tests include little: the page label a
// numbering gives, and whether an attached file is worth compressing.

#include <cstdint>
#include <optional>
#include <span>

#include "selvo/library/model/numbering.hpp"
#include "selvo/pdf/document.hpp"

namespace selvo::pdf {

// The label a page's numbering gives it, or none.
std::optional<PageLabel> generate_page_label(const library::Numbering& numbering, std::uint64_t number);

// False for data of a type that is compressed already.
bool should_compress(std::span<const std::uint8_t> data);

}  // namespace selvo::pdf
