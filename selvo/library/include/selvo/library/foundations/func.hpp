#pragma once
// Function values and the static records of native functions.
//
// Every callable of the language is a `Func`: a native function (a static
// `NativeFuncData` record), an element constructor, a closure written in a
// document, an export of a plugin, or another function with arguments bound
// in advance. All calls enter `Func::call_impl`.
//
// This header is deliberately light (no value.hpp): a `Func` is 16 bytes, a
// counted handle and a span, so the dynamic value can hold it inline.
// FUNCS.md shows how a native function is declared and called.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/syntax/span.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

class Args;
class PositionalArgs;
class Bytes;
class CastInfo;
class Closure;
class Content;
class Element;
class PluginFunc;
class Scope;
class Value;
struct Context;
struct Engine;
struct NativeFuncData;
struct NativeParamInfo;
struct ParamDecl;

// A part of a static record that is built on first use: exactly one builder
// runs, concurrent first readers wait for it, and every later reader gets the
// same object. For static records only: the built object lives as long as the
// program, like the record that holds it, and is never freed.
template <class T>
class OnceCell final {
 public:
  constexpr OnceCell() = default;
  OnceCell(const OnceCell&) = delete;
  OnceCell& operator=(const OnceCell&) = delete;

  template <class Build>
  const T& get(Build&& build) const {
    // Once built, the value is one load away: every method call asks its
    // type's scope here.
    if (const T* built = value_.load(std::memory_order_acquire)) [[likely]] {
      return *built;
    }
    std::call_once(flag_, [&] { value_.store(new const T(build()), std::memory_order_release); });
    return *value_.load(std::memory_order_acquire);
  }

 private:
  mutable std::once_flag flag_;
  // Stored once under flag_; the release store publishes the built value
  // to the readers that find it without taking the flag.
  mutable std::atomic<const T*> value_{nullptr};
};

namespace detail {
// The counted block behind the shared kinds of function (closure, plugin,
// with-bound). Defined in func.cpp.
struct FuncShared;
}  // namespace detail

class Func final {
 public:
  // The kinds in this order; the order is also the kind number that hashing
  // writes.
  enum class Kind : std::uint8_t { Native = 0, Element = 1, Closure = 2, Plugin = 3, With = 4 };
  // The low bits of the handle, which hold the kind.
  static constexpr std::uintptr_t kKindMask = 7;

  explicit Func(const NativeFuncData& data, Span span = Span::detached());
  static Func element(Element element, Span span = Span::detached());
  static Func closure(std::shared_ptr<const Closure> closure, Span span);
  static Func plugin(std::shared_ptr<const PluginFunc> plugin, Span span);
  // A function of kind with-bound: `inner` called with `bound` before the
  // call's own arguments; its span is the span of `inner`.
  static Func with_args(Func inner, Args bound);

  // Copies of a static record's handle (most functions) count nothing, so
  // they stay inline; a shared kind counts its block out of line.
  Func(const Func& other) : bits_(other.bits_), span_(other.span_) {
    if (counted()) retain();
  }
  // A moved-from function becomes a native-kind handle to nothing that is
  // only ever destroyed or assigned.
  Func(Func&& other) noexcept : bits_(other.bits_), span_(other.span_) { other.bits_ = 0; }
  Func& operator=(const Func& other);
  Func& operator=(Func&& other) noexcept {
    if (this != &other) {
      if (counted()) release();
      bits_ = std::exchange(other.bits_, 0);
      span_ = other.span_;
    }
    return *this;
  }
  ~Func() {
    if (counted()) release();
  }

  Kind kind() const { return static_cast<Kind>(bits_ & kKindMask); }
  Span span() const { return span_; }
  // The same function with another span.
  Func spanned(Span span) const&;
  Func spanned(Span span) && {
    span_ = span;
    return std::move(*this);
  }

  // The representation's parts; null when the function is of another kind.
  const NativeFuncData* native() const {
    if (kind() != Kind::Native || bits_ == 0) return nullptr;
    return reinterpret_cast<const NativeFuncData*>(bits_);
  }
  std::optional<Element> element() const;
  const Closure* closure() const;
  const PluginFunc* plugin() const;
  const Func* with_inner() const;
  const Args* with_bound() const;
  // Whether a call's positional argument at `index` cannot change its
  // result: a closure whose parameter there is `_`.
  bool discards_positional(std::size_t index) const;

  // The name: the record's, the element's, the export's, a named closure's,
  // or for a with-bound function the inner function's.
  std::optional<std::string_view> name() const;
  // The associated scope (native and element functions; with-bound ones
  // look through to their inner function); built on first use.
  const Scope* scope() const;

  // The single entry point of every call.
  DiagResult<Value> call_impl(Engine& engine, const Context& context, Args args) const;
  // A call written with positional values alone, given as those values: what
  // call_impl does with the list of them, without making the list when the
  // function is native.
  // The values are taken where the caller built them: a copy of the list
  // would be read right after its fields were written, and the wide loads
  // of such a copy wait for those stores.
  DiagResult<Value> call_positional(Engine& engine, const Context& context,
                                    PositionalArgs&& args) const;
  // Calls with positional arguments spanned at the function's span.
  DiagResult<Value> call(Engine& engine, const Context& context, std::span<const Value> values) const;
  // The calls library code makes with native arguments, each a positional
  // argument spanned at the function's span. Counts become ints while they
  // fit a signed 64-bit integer, and the nearest float beyond.
  DiagResult<Value> call_with_value(Engine& engine, const Context& context, Value value) const;
  DiagResult<Value> call_with_two_values(Engine& engine, const Context& context, Value first,
                                         Value second) const;
  DiagResult<Value> call_with_content(Engine& engine, const Context& context, Content content) const;
  DiagResult<Value> call_with_int(Engine& engine, const Context& context, std::uint64_t count) const;
  // A cell's column x, then its row y.
  DiagResult<Value> call_with_cell_position(Engine& engine, const Context& context, std::uint64_t x,
                                            std::uint64_t y) const;
  DiagResult<Value> call_with_numbers(Engine& engine, const Context& context,
                                      std::span<const std::uint64_t> numbers) const;
  // The body of the method `where`: the selector of this element function
  // with the named arguments of `args` (which are removed) as field filters.
  MessageResult<Value> where_(Args& args) const;

  // The representation: the name, or "(..) => .." for anonymous closures
  // and with-bound functions.
  std::string repr() const;
  // "Func(name)", looking through bound layers; ".." for anonymous closures.
  std::string debug() const;

  // By representation only; spans are not compared.
  friend bool operator==(const Func& a, const Func& b);
  friend void hash_into(utils::StableHasher& hasher, const Func& func);
  // See Value::depth: 0 for native and element functions.
  friend std::uint32_t nesting_depth(const Func& func) {
    return func.counted() ? func.shared_depth() : 0;
  }

 private:
  Func(std::uintptr_t bits, Span span) : bits_(bits), span_(span) {}
  // Whether the handle is of a shared kind (closure, plugin, with-bound).
  bool counted() const { return (bits_ & kKindMask) >= static_cast<std::uintptr_t>(Kind::Closure); }
  detail::FuncShared* shared() const;
  std::uint32_t shared_depth() const;
  void retain() const;
  void release();

  // A static record's address or a counted block's, with the kind in the
  // three low bits (both are at least 8-aligned). Copies of a shared kind
  // hold a count on the block; static records are never counted.
  std::uintptr_t bits_;
  Span span_;
};

static_assert(sizeof(Func) == 16);

// ---- Native functions -------------------------------------------------------

// The call glue of a native function: takes its parameters out of `args`,
// calls the typed function and turns the result into a value. Whatever it
// leaves in `args` is reported by `Func::call_impl` as unexpected.
using NativeCall = DiagResult<Value> (*)(Engine& engine, const Context& context, Args& args);
// The same glue over a call's positional values (see PositionalArgs). Every
// native function whose glue takes all its parameters has one.
using NativePositionalCall = DiagResult<Value> (*)(Engine& engine, const Context& context,
                                                   PositionalArgs& args);

// The static record of a native function, declared once as constant data
// (see FUNCS.md). The parameter list, the return information and the scope
// are built on first use from the declaration.
struct NativeFuncData {
  NativeCall call = nullptr;
  // Null for a function whose body reads the live argument list.
  NativePositionalCall call_positional = nullptr;
  // Bound and called under this name, lower case with hyphens.
  std::string_view name = {};
  std::string_view title = {};
  std::string_view docs = {};
  std::span<const std::string_view> keywords = {};
  std::string_view source_file = {};
  // The qualified name in the defining source ("Args::at", "assert::eq").
  std::string_view path = {};
  // The parameters in declaration order.
  std::span<const ParamDecl* const> params = {};
  // What the function returns; null means anything.
  CastInfo (*returns)() = nullptr;
  // Fills the associated scope; null means an empty scope.
  void (*define_scope)(Scope& scope) = nullptr;
  // Whether the function needs the location or styles of its call.
  bool contextual = false;

  const std::vector<NativeParamInfo>& param_infos() const;
  const CastInfo& return_info() const;
  const Scope& scope() const;

  // Built on first use.
  OnceCell<std::vector<NativeParamInfo>> params_cell{};
  OnceCell<CastInfo> returns_cell{};
  OnceCell<Scope> scope_cell{};
};

// What Func::call_positional does for a native function that has positional
// glue (`call_positional` set), for callers that hold its record and span
// rather than a function value.
DiagResult<Value> call_native_positional(const NativeFuncData& data, Span func_span,
                                         Engine& engine, const Context& context,
                                         PositionalArgs&& args);

// ---- The other kinds, as the library sees them ------------------------------

// A function defined in a document. The evaluator implements it and calls it
// through the closure routine of the routine table.
class Closure {
 public:
  virtual ~Closure() = default;
  // The identifier of a closure defined by a named `let`; none otherwise.
  virtual std::optional<std::string_view> name() const = 0;
  // The 128-bit hash over the syntax node, the parameter defaults, the
  // captured scope and the number of positional parameters. Computed once
  // per function value and cached there.
  virtual utils::Hash128 compute_hash() const = 0;
  // One more than the deepest captured value or default (see Value::depth).
  virtual std::uint32_t depth() const { return 1; }
  // Whether the positional argument at `index` is bound to nothing (the
  // parameter there is `_`), so that the result never depends on it.
  virtual bool discards_positional(std::size_t /*index*/) const { return false; }
};

// One export of a loaded plugin.
class PluginFunc {
 public:
  virtual ~PluginFunc() = default;
  // The export's name.
  virtual std::string_view name() const = 0;
  // Calls the export with the byte buffers; the output or a failure text.
  virtual utils::Expected<Bytes, SharedString> call(std::vector<Bytes> args) const = 0;
  virtual void hash(utils::StableHasher& hasher) const = 0;
  // Same module bytes, same fingerprint and same name.
  virtual bool equals(const PluginFunc& other) const = 0;
};

}  // namespace selvo::library
