#pragma once
// Shapes on which the parser's work grows with the square of a
// paragraph's length, defused in front of it by a linear look at the text:
// image openers that every later link walks past, unclosed comments,
// processing instructions, declarations and CDATA sections that each scan
// the rest of the paragraph, and table rows of very many cells (the parser
// appends each cell by walking the row's list). What it changes is shown
// as written rather than parsed; lines keep their numbers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pilvar::emit::markdown {

// Cell borders per line read as such; later "|" are escaped.
inline constexpr std::size_t kMaxTableCells = 1000;

// The parser's estimated work on a paragraph may reach this much per byte
// plus a fixed allowance before the paragraph's costly marks are escaped.
inline constexpr std::uint64_t kInlineWorkPerByte = 64;
inline constexpr std::uint64_t kInlineWorkAllowance = 1u << 16;

// The text with every costly shape escaped; nothing when it holds none.
bool screen(std::string& text);

}  // namespace pilvar::emit::markdown
