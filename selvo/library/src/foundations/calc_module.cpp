/*
 * Compiles the tables of calc_module_table.inc into an unnamed namespace and hands them out as
 * read-only spans.
 */
#include "selvo/library/foundations/calc_module.hpp"

#include <limits>
#include <numbers>
#include <string_view>

namespace selvo::library::calc {
namespace {

#include "calc_module_table.inc"

}  // namespace

std::span<const FunctionRecord> function_records() { return kFunctions; }

std::span<const ConstantRecord> constant_records() { return kConstants; }

}  // namespace selvo::library::calc
