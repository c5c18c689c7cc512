#pragma once
// The syntax layer reads its text with the shared decoder, so a replaced
// ill-formed sequence spans the same bytes here as everywhere else.

#include "selvo/utils/utf8.hpp"

namespace selvo::syntax {
namespace utf8 = utils::utf8;
}  // namespace selvo::syntax
