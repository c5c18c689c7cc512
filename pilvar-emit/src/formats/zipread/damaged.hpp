#pragma once

#include <zip.h>

#include "pilvar/emit/formats/format_error.hpp"

namespace pilvar::emit::formats::zipread {

// zip.damaged with the ZIP reader's own text for `error`.
FormatError damaged(zip_error_t* error);

}  // namespace pilvar::emit::formats::zipread
