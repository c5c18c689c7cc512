#pragma once
// The functions of the model module that are no elements.

#include "selvo/library/foundations/func.hpp"

namespace selvo::library {

// numbering(numbering, ..numbers): the numbers written by the numbering.
extern const NativeFuncData kNumbering;

// The table functions of the pdf module: table-summary(summary:, table),
// header-cell(level:, scope:, cell) and data-cell(cell).
extern const NativeFuncData kPdfTableSummary;
extern const NativeFuncData kPdfHeaderCell;
extern const NativeFuncData kPdfDataCell;

}  // namespace selvo::library
