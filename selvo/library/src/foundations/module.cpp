#include "selvo/library/foundations/module.hpp"

#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/value.hpp"

namespace selvo::library {

struct ModuleInner {
  std::optional<SharedString> name;
  Scope scope;
  // None for modules that are not made from a file.
  Value content;
  std::optional<FileId> file;
};

Module::Module(utils::Arc<ModuleInner> inner) : inner_(std::move(inner)) {}

Module Module::named(SharedString name, Scope scope) {
  return Module(utils::make_arc<ModuleInner>(
      ModuleInner{std::move(name), std::move(scope), Value(), std::nullopt}));
}

Module Module::anonymous(Scope scope) {
  return Module(utils::make_arc<ModuleInner>(
      ModuleInner{std::nullopt, std::move(scope), Value(), std::nullopt}));
}

Module Module::from_file(std::optional<SharedString> name, Scope scope, Value content,
                         FileId file) {
  return Module(utils::make_arc<ModuleInner>(
      ModuleInner{std::move(name), std::move(scope), std::move(content), file}));
}

Module::Module(const Module& other) = default;
Module::Module(Module&& other) noexcept = default;
Module& Module::operator=(const Module& other) = default;
Module& Module::operator=(Module&& other) noexcept = default;
Module::~Module() = default;

const std::optional<SharedString>& Module::name() const { return inner_->name; }
const Scope& Module::scope() const { return inner_->scope; }
std::optional<FileId> Module::file() const { return inner_->file; }

Value Module::content() && {
  if (inner_.is_unique()) return std::move(inner_.make_mut().content);
  return inner_->content;
}

std::string Module::repr() const {
  if (inner_->name) return "<module " + inner_->name->str() + ">";
  return "<module>";
}

bool operator==(const Module& a, const Module& b) {
  // The name lives in the shared record, so sharing it implies equal names.
  return same(a.inner_, b.inner_);
}

void hash_into(utils::StableHasher& hasher, const Module& module) {
  hash_into(hasher, module.inner_->name);
  hash_into(hasher, module.inner_->scope);
  hash_into(hasher, module.inner_->content);
  hasher.write_usize(module.inner_->file ? module.inner_->file->raw() : 0);
}

}  // namespace selvo::library
