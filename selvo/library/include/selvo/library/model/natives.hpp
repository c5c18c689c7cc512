#pragma once
// The functions of the model module that are no elements.

#include "selvo/library/foundations/func.hpp"

namespace selvo::library {

// numbering(numbering, ..numbers): the numbers written by the numbering.
extern const NativeFuncData kNumbering;

}  // namespace selvo::library
