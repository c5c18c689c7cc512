#pragma once
// Names and what they are bound to: scopes (ordered maps from names to
// bindings), the binding itself, and the evaluator's stack of scopes over
// the standard library with its look-up order and errors.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/utils/ordered_map.hpp"

namespace selvo::library {

struct NativeFuncData;
class Func;
class Module;

// The area of the library a binding belongs to; takes part in hashing only.
enum class BindingCategory : std::uint8_t {
  Foundations = 0,
  Introspection = 1,
  Layout = 2,
  DataLoading = 3,
  Math = 4,
  Model = 5,
  Symbols = 6,
  Text = 7,
  Visualize = 8,
  Pdf = 9,
  Html = 10,
};

enum class BindingOrigin : std::uint8_t {
  Normal = 0,
  // Captured by a closure.
  CapturedByFunction = 1,
  // Captured by a context expression.
  CapturedByContext = 2,
};

struct Deprecation {
  SharedString message;
  // The version until which the binding stays.
  std::optional<SharedString> until;

  // The message with the hint "it will be removed in Selvo {until}".
  HintedString to_hinted() const;

  friend bool operator==(const Deprecation&, const Deprecation&) = default;
};

struct Binding {
  Value value;
  // Where the binding was made; detached for library bindings.
  Span span = Span::detached();
  std::shared_ptr<const Deprecation> deprecation;
  BindingOrigin origin = BindingOrigin::Normal;
  std::optional<BindingCategory> category;

  // A library-style binding: detached span, normal origin.
  static Binding detached(Value value, std::optional<BindingCategory> category = std::nullopt);
  // A copy whose origin records who captured it.
  Binding capture(BindingOrigin by) const;

  friend void hash_into(utils::StableHasher& hasher, const Binding& binding);
};

class Scope final {
 public:
  Scope() = default;
  // A scope of the library: the flag set, no category.
  static Scope library() {
    Scope scope;
    scope.library_ = true;
    return scope;
  }

  bool is_library() const { return library_; }
  std::optional<BindingCategory> category() const { return category_; }
  // The category given to the bindings the binding operations create.
  void set_category(std::optional<BindingCategory> category) { category_ = category; }

  // Binds `name`, replacing a present binding in place (the name keeps its
  // position). Never fails. The reference stays valid until the scope is
  // changed again.
  Binding& bind(Str name, Binding binding);
  // A value bound under `name` with a detached span and the scope's category.
  Binding& define(Str name, Value value);
  Binding& bind_native_func(const NativeFuncData& data);
  Binding& bind_native_type(Type type);
  Binding& bind_module(Str name, const Module& module);

  // Makes room for `capacity` bindings in all, so that binding that many
  // grows nothing.
  void reserve(std::size_t capacity) { bindings_.reserve(capacity); }

  const Binding* get(std::string_view name) const { return bindings_.find(name); }
  Binding* get_mut(std::string_view name) {
    const std::size_t at = position(name);
    return at != kUnbound ? &binding_at_mut(at) : nullptr;
  }
  // What `position` gives for a name the scope lacks.
  static constexpr std::size_t kUnbound = SIZE_MAX;
  // Where `name` is bound, in the order names were first bound, or
  // kUnbound (a plain word: it is asked of several scopes per look-up). A
  // small scope compares names byte by byte, which settles a miss on the
  // length or the first byte; a larger one asks its index.
  std::size_t position(std::string_view name) const { return position(name, name_bit(name)); }
  // The same, `bit` being the name's `name_bit`, computed once for all the
  // scopes a look-up asks.
  std::size_t position(std::string_view name, std::uint64_t bit) const {
    return (names_ & bit) != 0 ? position_of(name) : kUnbound;
  }

  // Whether two names are equal. Names are short: a loop over their bytes,
  // which the length settles for most other names, costs less than a call
  // of memcmp.
  static bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }

  // One bit of 64 chosen by a name's length and its first and last bytes.
  // A scope keeps the bits of every name bound in it, so that most scopes
  // a look-up passes settle that they lack a name with one test.
  static std::uint64_t name_bit(std::string_view name) {
    if (name.empty()) return 1;
    const std::uint64_t key = std::uint64_t{static_cast<unsigned char>(name.front())} |
                              std::uint64_t{static_cast<unsigned char>(name.back())} << 8 |
                              std::uint64_t{name.size()} << 16;
    return std::uint64_t{1} << (key * 0x9E3779B97F4A7C15ULL >> 58);
  }
  const Binding& binding_at(std::size_t position) const {
    return bindings_.entry_at(position).second;
  }
  // The name bound at `position`, as the scope keeps it.
  std::string_view name_at(std::size_t position) const {
    return bindings_.entry_at(position).first.view();
  }
  // The binding at `position`, the scope made its own first (it may share
  // its bindings with copies of it).
  Binding& binding_at_mut(std::size_t position) { return bindings_.value_at_mut(position); }
  std::size_t size() const { return bindings_.size(); }
  bool empty() const { return bindings_.empty(); }
  // The bindings with their names, in the order names were first bound.
  auto begin() const { return bindings_.begin(); }
  auto end() const { return bindings_.end(); }

  // "Scope {\"a\": 1, ...}"; with `pretty`, one entry per line.
  std::string debug(bool pretty = false) const;

  friend void hash_into(utils::StableHasher& hasher, const Scope& scope);

 private:
  // The most bindings a scope is searched through one by one; beyond, its
  // index is asked.
  static constexpr std::size_t kScannedBindings = 8;

  // `position` past the name's bit: inline, since a look-up asks it of
  // each scope that may hold the name, and most hold a binding or two.
  std::size_t position_of(std::string_view name) const {
    const auto entries = bindings_.span();
    if (entries.size() > kScannedBindings) return indexed_position(name);
    for (std::size_t at = 0; at < entries.size(); ++at) {
      if (same_name(entries[at].first.view(), name)) return at;
    }
    return kUnbound;
  }
  std::size_t indexed_position(std::string_view name) const;

  utils::OrderedMap<Str, Binding> bindings_;
  // The name_bit of every name bound here.
  std::uint64_t names_ = 0;
  bool library_ = false;
  std::optional<BindingCategory> category_;
};

// The bindings a function call makes before its body runs (its own name,
// then its parameters), laid out once per function: the names belong to the
// function and are numbered slots fixed when it was made, the bindings
// belong to the call and lie wherever the call keeps them. A later slot
// hides an earlier one with the same name, as binding the name again would.
class CallFrame final {
 public:
  CallFrame() = default;
  CallFrame(std::span<const Str> names, Binding* bindings) : names_(names), bindings_(bindings) {}

  std::size_t size() const { return names_.size(); }
  const Binding* get(std::string_view name) const;
  Binding* get_mut(std::string_view name) {
    return const_cast<Binding*>(static_cast<const CallFrame&>(*this).get(name));
  }

 private:
  std::span<const Str> names_;
  Binding* bindings_ = nullptr;
};

// What the scope stack needs of the standard library: its global and math
// scopes and the binding of `std`. They live as long as the library.
struct LibraryScopes {
  const Scope* global = nullptr;
  const Scope* math = nullptr;
  const Binding* std_binding = nullptr;
};

// All names in force during evaluation.
class Scopes final {
 public:
  Scopes() = default;
  explicit Scopes(std::optional<LibraryScopes> base) : base(base) {}

  // The innermost scope, where new variables are bound.
  Scope top;
  // The enclosing scopes, outermost first.
  std::vector<Scope> scopes;
  std::optional<LibraryScopes> base;
  // In a function call: the call's own bindings, searched after every
  // local scope, and then what the function captured.
  CallFrame frame;
  Scope captured;

  // Opens a new innermost scope; the old one becomes an enclosing one.
  void enter();
  // Drops the innermost scope; the last enclosing one becomes it again.
  void exit();

  // Local scopes innermost first, then the global scope, then `std`; null
  // for an unknown name, whose error `get` words.
  const Binding* find(std::string_view name) const;
  // As `find`, but local scopes only, each searched once; null for a name
  // they lack, whose error `get_mut` words.
  Binding* find_mut(std::string_view name);
  // Local scopes innermost first, then the global scope, then `std`.
  HintedResult<const Binding*> get(std::string_view name) const;
  // As `get`, but the math scope stands for the global one.
  HintedResult<const Binding*> get_in_math(std::string_view name) const;
  // Local scopes only: a library name (and `std`) is a constant.
  HintedResult<Binding*> get_mut(std::string_view name);
  // Whether a local binding hides a name of the global scope.
  bool check_std_shadowed(std::string_view name) const;

 private:
  const Binding* find_local(std::string_view name) const;
  // The binding of `name` in the global scope, or null. Loops read the same
  // library names (`str`, `calc`, ...) over and over, so the last ones found
  // wait in a small table, each beside its name as the global scope keeps
  // it: a hit compares the name's bytes instead of asking the scope's index.
  const Binding* find_global(std::string_view name) const;
  const Binding* find_global_in_scope(std::string_view name) const;
  static std::size_t global_hit_slot(std::string_view name);

  // The table: an entry holds a hit only where its bit in `filled_` is
  // set, so that making the scopes of a call, which mostly reads no global
  // name, writes one byte rather than the whole table. A copy starts empty,
  // as a cache may.
  class GlobalHits final {
   public:
    static constexpr std::size_t kSlots = 8;

    GlobalHits() {}  // NOLINT: the entries stay unset until filled
    GlobalHits(const GlobalHits& /*other*/) {}  // NOLINT: see above
    GlobalHits& operator=(const GlobalHits& /*other*/) {
      filled_ = 0;
      return *this;
    }

    // The binding found for `name` in `global` at `slot`, or null.
    const Binding* find(const Scope* global, std::string_view name, std::size_t slot) const {
      const Entry& entry = entries_[slot];
      if ((filled_ >> slot & 1U) == 0 || entry.scope != global ||
          !Scope::same_name(std::string_view(entry.name, entry.size), name)) {
        return nullptr;
      }
      return entry.binding;
    }
    // Keeps `binding`, bound in `global` under `name` as the scope keeps it.
    void put(const Scope* global, std::string_view name, const Binding* binding,
             std::size_t slot) {
      entries_[slot] = Entry{global, name.data(), name.size(), binding};
      filled_ = static_cast<std::uint8_t>(filled_ | 1U << slot);
    }

   private:
    struct Entry {
      const Scope* scope;
      const char* name;
      std::size_t size;
      const Binding* binding;
    };
    Entry entries_[kSlots];
    std::uint8_t filled_ = 0;
  };
  static_assert(GlobalHits::kSlots <= 8, "one bit per slot in a byte");
  mutable GlobalHits global_hits_;

  // The scopes entered while the innermost one was empty share it, and
  // leaving them only empties it: a block entered in a fresh scope (the
  // body of a call) then costs no growth of `scopes`. Bit i is set when
  // the (i+1)-th open entry was such a one; deeper entries always move
  // the innermost scope out.
  std::uint64_t shared_entries_ = 0;
  std::uint32_t entered_ = 0;
};

}  // namespace selvo::library
