#pragma once
// The JSON text of a notebook read into a value tree: refused when the
// pre-scan finds it too complex or it nests too deep, with the parser's
// message otherwise. Apart from the reading of the notebook's model so that
// the parser's templates compile in one file.

#include <string_view>

#include "pilvar/emit/formats/format_error.hpp"
#include "pilvar/emit/formats/notebook/model.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::emit::formats::notebook::read {

// The tree of `text` (the whole file, a leading byte-order mark skipped).
selvo::utils::Expected<Json, FormatError> parse_tree(std::string_view text);

}  // namespace pilvar::emit::formats::notebook::read
