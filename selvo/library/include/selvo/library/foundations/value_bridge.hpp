#pragma once
// Function, argument and module values. These are the conversions the
// library uses between `Value` and `Func`, `Args` and `Module`; each kind has
// its own slot in the value, so they are thin and inline.

#include <utility>

#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/module.hpp"
#include "selvo/library/foundations/value.hpp"

namespace selvo::library {

inline Value func_value(Func func) { return Value::from_func(std::move(func)); }
inline Value args_value(Args args) { return Value::from_args(std::move(args)); }
inline Value module_value(Module module) { return Value::from_module(std::move(module)); }

// The payload when the value is of that kind; null otherwise.
inline const Func* value_as_func(const Value& value) {
  return value.is(Kind::Func) ? &value.as_func() : nullptr;
}
inline const Args* value_as_args(const Value& value) {
  return value.is(Kind::Args) ? &value.as_args() : nullptr;
}
inline const Module* value_as_module(const Value& value) {
  return value.is(Kind::Module) ? &value.as_module() : nullptr;
}

inline bool is_func(const Value& value) { return value.is(Kind::Func); }
inline bool is_args(const Value& value) { return value.is(Kind::Args); }
inline bool is_module(const Value& value) { return value.is(Kind::Module); }

}  // namespace selvo::library
