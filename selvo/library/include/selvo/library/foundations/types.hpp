#pragma once
// What a type record offers beyond its names: documentation, the
// constructor and the scope of methods, each resolved on first use. Type
// values, method calls and `type(value)` reach them through a `Type`.

#include <ostream>
#include <span>
#include <string_view>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/ty.hpp"

namespace selvo::library {

class Scope;
class Value;

// The native part of a type record. One static record per type that has
// documentation, a constructor or methods.
struct NativeTypeData {
  // The type this part belongs to (a function, so records stay constant data).
  Type (*type)() = nullptr;
  std::string_view docs = {};
  std::string_view source_file = {};
  // The type's name in the defining source ("Func", "Args").
  std::string_view path = {};
  std::span<const std::string_view> keywords = {};
  // The constructor, a native function named like the type with the title
  // "Construct"; null for types without one.
  const NativeFuncData* (*constructor)() = nullptr;
  // Binds the methods in their fixed order; null for types without any.
  void (*define_scope)(Scope& scope) = nullptr;

  OnceCell<Scope> scope_cell{};
};

// The native part of a type, or null when the type has none.
const NativeTypeData* native_type(Type type);

// The record of the type's constructor, or null when it has none.
const NativeFuncData* constructor_of(Type type);
// The type's constructor as a function value with a detached span, or
// "type {long name} does not have a constructor".
MessageResult<Func> type_constructor(Type type);
// The type's scope of methods (empty for types without methods).
const Scope& type_scope(Type type);
// The type of a value (the body of the native function `type`).
Type type_of(const Value& value);

// Displays the long name; the stream's width and alignment apply.
std::ostream& operator<<(std::ostream& out, Type type);

}  // namespace selvo::library
