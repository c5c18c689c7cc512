#pragma once
// Module values: a scope of definitions with the content of the file they
// came from. Copies share one inner record, which never changes once shared.

#include <optional>
#include <string>
#include <string_view>

#include "selvo/library/diag.hpp"
#include "selvo/utils/arc.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

class Scope;
class Value;
struct ModuleInner;

class Module final {
 public:
  // A named module without content and without file.
  static Module named(SharedString name, Scope scope);
  // A module without name, content or file.
  static Module anonymous(Scope scope);
  // A module made from a file.
  static Module from_file(std::optional<SharedString> name, Scope scope, Value content, FileId file);

  Module(const Module& other);
  Module(Module&& other) noexcept;
  Module& operator=(const Module& other);
  Module& operator=(Module&& other) noexcept;
  ~Module();

  // "global", "math", "calc", a file's name; none for anonymous modules.
  const std::optional<SharedString>& name() const;
  const Scope& scope() const;
  std::optional<FileId> file() const;
  // The content (none for modules not made from a file). The sole holder
  // of the inner record moves it out; others get a shared copy.
  Value content() &&;

  // "<module name>" or "<module>".
  std::string repr() const;

  // Equal names and the same inner record: a module equals its copies,
  // never a module built separately from the same definitions.
  friend bool operator==(const Module& a, const Module& b);
  friend void hash_into(utils::StableHasher& hasher, const Module& module);

 private:
  explicit Module(utils::Arc<ModuleInner> inner);
  utils::Arc<ModuleInner> inner_;
};

}  // namespace selvo::library
