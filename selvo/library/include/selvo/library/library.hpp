#pragma once
// The standard library as one record: the global scope every document
// starts in, the math scope, the binding of `std` and the default styles,
// assembled once from the table of everything the library defines.

#include <memory>
#include <optional>
#include <span>

#include "selvo/library/foundations/module.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/style_list.hpp"
#include "selvo/library/foundations/value.hpp"

namespace selvo::library {

class NativeRuleMap;
struct RoutineTable;
struct SymbolDefinition;

// Optional parts of the library.
struct LibraryFeatures {
  // Binds the module `html`.
  bool html = false;
  // Binds the element `asset` among the model definitions.
  bool assets = false;
  // Binds the pdf module's table functions `table-summary`, `header-cell`
  // and `data-cell`.
  bool a11y_extras = false;

  friend bool operator==(const LibraryFeatures&, const LibraryFeatures&) = default;
};

struct Library {
  Module global;
  Module math;
  // The global module as a value: what `std` names.
  Binding std_binding;
  // The built-in show rules, from the routine table's rule routine (the
  // library's own rules when the builder has no table).
  std::shared_ptr<const NativeRuleMap> rules;
  const RoutineTable* routines = nullptr;
  Styles styles;
  LibraryFeatures features;

  // What the evaluator's scopes fall back to; valid while the library stays
  // where it is.
  LibraryScopes scopes() const;

  friend void hash_into(utils::StableHasher& hasher, const Library& library);
};

// The inputs of the assembly.
struct LibraryBuilder {
  const RoutineTable* routines = nullptr;
  LibraryFeatures features;
  // What documents see as `sys.inputs`; absent is an empty dictionary.
  std::optional<Dict> inputs;

  Library build() const;
};

// The module "sys": the engine's `version` and the `inputs`.
Module sys_module(Dict inputs);

// Binds every definition of a symbol table into `scope`, in order, under the
// scope's current category: nested tables become modules, deprecated
// definitions warn with their message when used.
void bind_symbols(Scope& scope, std::span<const SymbolDefinition> definitions);

}  // namespace selvo::library
