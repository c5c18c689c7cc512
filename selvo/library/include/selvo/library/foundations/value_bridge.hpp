#pragma once
// Function, argument and module values inside the dynamic value. These are
// the only conversions the library uses between `Value` and `Func`, `Args`
// and `Module`, so that how a value stores them stays a detail of one file.

#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/module.hpp"
#include "selvo/library/foundations/value.hpp"

namespace selvo::library {

Value func_value(Func func);
Value args_value(Args args);
Value module_value(Module module);

// The payload when the value is of that kind; null otherwise.
const Func* value_as_func(const Value& value);
const Args* value_as_args(const Value& value);
const Module* value_as_module(const Value& value);

bool is_func(const Value& value);
bool is_args(const Value& value);
bool is_module(const Value& value);

}  // namespace selvo::library
