/*
 * Holds named bindings and resolves names for running code. A lookup in Scopes goes from the
 * inside out: top, the stacked scopes from the newest down, the call frame, the captured scope,
 * and last the global or math scope of the base. enter and exit have to pair up, since exit undoes
 * what the matching enter recorded. Lookups for mutation stop before the base, so its bindings are
 * not handed out for change.
 */
#include "selvo/library/foundations/scope.hpp"

#include <bit>

#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/module.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/value_bridge.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

HintedString Deprecation::to_hinted() const {
  return deprecation_message(message, until ? std::optional<std::string_view>(*until) : std::nullopt);
}

Binding Binding::detached(Value value, std::optional<BindingCategory> category) {
  Binding binding;
  binding.value = std::move(value);
  binding.category = category;
  return binding;
}

Binding Binding::capture(BindingOrigin by) const {
  Binding copy = *this;
  copy.origin = by;
  return copy;
}

void hash_into(utils::StableHasher& hasher, const Binding& binding) {
  hash_into(hasher, binding.value);
  hash_into(hasher, binding.origin);
  hasher.write_usize(binding.span.raw());
  hash_into(hasher, binding.category);
  // The flag keeps an absent deprecation distinct from one whose fields follow in the stream.
  hasher.write_usize(binding.deprecation ? 1 : 0);
  if (binding.deprecation) {
    hash_into(hasher, binding.deprecation->message);
    hash_into(hasher, binding.deprecation->until);
  }
}

// ---- Scope ---------------------------------------------------------------------------

std::size_t Scope::indexed_position(std::string_view name) const {
  return bindings_.index_of(name).value_or(kUnbound);
}

Binding& Scope::bind(Str name, Binding binding) {
  // Rebinding replaces the entry in place, so the name keeps its position and names_ needs no
  // change.
  if (Binding* present = bindings_.find_mut(name.view())) {
    *present = std::move(binding);
    return *present;
  }
  // Both this and insert need the name, so its bit is taken before the name is moved away.
  names_ |= name_bit(name.view());
  bindings_.insert(std::move(name), std::move(binding));
  // Relies on insert appending a new name at the end.
  return bindings_.value_at_mut(bindings_.size() - 1);
}

Binding& Scope::define(Str name, Value value) {
  return bind(std::move(name), Binding::detached(std::move(value), category_));
}

Binding& Scope::bind_native_func(const NativeFuncData& data) {
  return define(Str(data.name), func_value(Func(data)));
}

Binding& Scope::bind_native_type(Type type) {
  return define(Str(type.short_name()), Value::from_type(type));
}

Binding& Scope::bind_module(Str name, const Module& module) {
  return define(std::move(name), module_value(module));
}

std::string Scope::debug(bool pretty) const {
  std::string out = "Scope {";
  bool first = true;
  for (const auto& [name, binding] : bindings_) {
    if (pretty) {
      out += "\n    ";
    } else if (!first) {
      out += ", ";
    }
    first = false;
    out += string_literal(name);
    out += ": ";
    out += library::debug(binding.value);
    if (pretty) out += ",";
  }
  if (pretty && !first) out += "\n";
  out += "}";
  return out;
}

void hash_into(utils::StableHasher& hasher, const Scope& scope) {
  // The count marks where the entries end and the flags begin. names_ is left out because it
  // follows from the names.
  hasher.write_usize(scope.bindings_.size());
  for (const auto& [name, binding] : scope.bindings_) {
    hash_into(hasher, name);
    hash_into(hasher, binding);
  }
  hash_into(hasher, scope.library_);
  hash_into(hasher, scope.category_);
}

// ---- CallFrame -----------------------------------------------------------------------

const Binding* CallFrame::get(std::string_view name) const {
  // Goes from the last slot to the first, so of two equal names the later one wins. Names and
  // bindings share their slot numbers.
  for (std::size_t slot = names_.size(); slot-- > 0;) {
    const std::string_view text = names_[slot].view();
    if (Scope::same_name(text, name)) return &bindings_[slot];
  }
  return nullptr;
}

// ---- Scopes --------------------------------------------------------------------------

namespace {

constexpr std::uint32_t kSharedEntryBits = 64;

// Whether `scope` is as a fresh one: no bindings, no library flag, no
// category.
bool is_fresh(const Scope& scope) {
  return scope.empty() && !scope.is_library() && !scope.category();
}

}  // namespace

// Entering from a fresh scope pushes nothing and sets a bit instead: with entered_ at 2, bit 2 is
// set and top stays as it is. From the 65th level on each entry is pushed, as the mask has no bit
// for it. The stack can therefore be shorter than the number of entries.
void Scopes::enter() {
  if (entered_ < kSharedEntryBits && is_fresh(top)) {
    shared_entries_ |= std::uint64_t{1} << entered_;
  } else {
    scopes.push_back(std::exchange(top, Scope()));
  }
  ++entered_;
}

void Scopes::exit() {
  if (entered_ > 0) {
    --entered_;
    // After the decrement, entered_ is the index that the matching enter used. The bit is cleared
    // for the next entry at this depth, and a new Scope equals the fresh one that was not saved.
    if (entered_ < kSharedEntryBits && (shared_entries_ >> entered_ & 1) != 0) {
      shared_entries_ &= ~(std::uint64_t{1} << entered_);
      top = Scope();
      return;
    }
  }
  if (scopes.empty()) utils::fault("left the outermost scope");
  top = std::move(scopes.back());
  scopes.pop_back();
}

namespace {

// The binding of `name` in a scope, or null; `bit` is the name's name_bit.
const Binding* find_in(const Scope& scope, std::string_view name, std::uint64_t bit) {
  const std::size_t at = scope.position(name, bit);
  return at != Scope::kUnbound ? &scope.binding_at(at) : nullptr;
}

// The same, the scope made its own first.
Binding* find_mut_in(Scope& scope, std::string_view name, std::uint64_t bit) {
  const std::size_t at = scope.position(name, bit);
  return at != Scope::kUnbound ? &scope.binding_at_mut(at) : nullptr;
}

}  // namespace

const Binding* Scopes::find_local(std::string_view name) const {
  const std::uint64_t bit = Scope::name_bit(name);
  if (const Binding* found = find_in(top, name, bit)) return found;
  for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
    if (const Binding* found = find_in(*scope, name, bit)) return found;
  }
  if (const Binding* found = frame.get(name)) return found;
  return find_in(captured, name, bit);
}

std::size_t Scopes::global_hit_slot(std::string_view name) {
  // The name's bit, whose position mixes its length and its first and last
  // bytes.
  return static_cast<std::size_t>(std::countr_zero(Scope::name_bit(name))) % GlobalHits::kSlots;
}

// Needs a base; find tests for one before it calls.
const Binding* Scopes::find_global(std::string_view name) const {
  if (const Binding* hit = global_hits_.find(base->global, name, global_hit_slot(name)))
      [[likely]] {
    return hit;
  }
  return find_global_in_scope(name);
}

// Out of line, so that a hit in the table costs no more than its test.
[[gnu::noinline]] const Binding* Scopes::find_global_in_scope(std::string_view name) const {
  const Scope* global = base->global;
  const std::size_t at = global->position(name);
  // A miss is not recorded, so an unknown name is searched for again each time.
  if (at == Scope::kUnbound) return nullptr;
  const Binding* binding = &global->binding_at(at);
  // Records the scope's own copy of the name, since the caller's view may not outlive the call.
  global_hits_.put(global, global->name_at(at), binding, global_hit_slot(name));
  return binding;
}

const Binding* Scopes::find(std::string_view name) const {
  if (const Binding* found = find_local(name)) return found;
  if (!base) return nullptr;
  if (const Binding* found = find_global(name)) return found;
  // std comes last, so a global binding of that name would win.
  return name == "std" ? base->std_binding : nullptr;
}

HintedResult<const Binding*> Scopes::get(std::string_view name) const {
  if (const Binding* found = find_local(name)) return found;
  if (base) {
    if (const Binding* found = base->global->get(name)) return found;
    if (name == "std") return base->std_binding;
  }
  return utils::unexpected(unknown_variable(name));
}

HintedResult<const Binding*> Scopes::get_in_math(std::string_view name) const {
  if (const Binding* found = find_local(name)) return found;
  if (base) {
    if (const Binding* found = base->math->get(name)) return found;
    if (name == "std") return base->std_binding;
  }
  // The global scope gives no result here; it only tells the error whether the name exists outside
  // math.
  bool in_global = base && base->global->get(name) != nullptr;
  return utils::unexpected(unknown_variable_in_math(name, in_global));
}

Binding* Scopes::find_mut(std::string_view name) {
  // Only the scope that holds the name is made its own.
  const std::uint64_t bit = Scope::name_bit(name);
  if (Binding* found = find_mut_in(top, name, bit)) return found;
  for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
    if (Binding* found = find_mut_in(*scope, name, bit)) return found;
  }
  if (Binding* found = frame.get_mut(name)) return found;
  return find_mut_in(captured, name, bit);
}

// A local binding is found first and stays mutable even if a global has the same name. Otherwise a
// global name or std is reported as constant and the rest as unknown.
HintedResult<Binding*> Scopes::get_mut(std::string_view name) {
  if (Binding* found = find_mut(name)) return found;
  if (base && (base->global->get(name) != nullptr || name == "std")) {
    return utils::unexpected(cannot_mutate_constant(name));
  }
  return utils::unexpected(unknown_variable(name));
}

// Applies to whatever global name is asked for: true when a local binding hides it. Without a base
// the answer is false.
bool Scopes::check_std_shadowed(std::string_view name) const {
  return base && base->global->get(name) != nullptr && find_local(name) != nullptr;
}

}  // namespace selvo::library
