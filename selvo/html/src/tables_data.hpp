#pragma once
// The generated tables (tables_data.cpp), read through tables.hpp.

#include <string_view>

#include "selvo/html/tables.hpp"

namespace selvo::html::data {

struct DisplayRow {
  std::string_view tag;
  Display display;
  bool grouped;
};

extern const Keyword kKeywords[347];
extern const AttrInfo kAttrs[224];
extern const ElemInfo kElems[112];
extern const DisplayRow kDisplayRows[116];

}  // namespace selvo::html::data
