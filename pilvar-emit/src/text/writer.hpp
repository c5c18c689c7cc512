#pragma once
// The markup and plain text of a plain-text document, apart from the body
// record around them.

#include <string>
#include <string_view>

#include "pilvar/emit/svo/buf.hpp"
#include "pilvar/emit/text.hpp"

namespace pilvar::emit::text::detail {

struct Written {
  svo::SvoBuf buf;
  std::string plain;
};

Written write_text(std::string_view text, unsigned tab_width, core::TextStyle style);

// Appends `line` with its tabs expanded.
void append_expanded(std::string& out, std::string_view line, unsigned tab_width);

}  // namespace pilvar::emit::text::detail
