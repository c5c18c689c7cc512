/*
 * Implements one function handle for native functions, element constructors, closures, plugin
 * functions and functions with bound arguments. The handle is a tagged word plus a span: the low
 * bits hold the kind and the rest points either to a record used without counting or to a
 * reference-counted block. Calls arrive through call, call_positional or the typed helpers and end
 * in call_impl, unless a closure routine or a native function's positional entry can take the
 * values directly. Native, element and plugin calls must use up their arguments, and a leftover
 * turns success into an error. Equality, hashing and naming branch on the same tag and recurse
 * through bound functions.
 */
#include "selvo/library/foundations/func.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <span>
#include <utility>

#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/utils/drop.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::library {

namespace detail {

// Common head of the counted blocks. release() deletes through this type, so the virtual
// destructor is what lets the closure, plugin or bound arguments of the derived block be
// destroyed.
struct FuncShared {
  explicit FuncShared(Func::Kind kind) : kind(kind) {}
  FuncShared(const FuncShared&) = delete;
  FuncShared& operator=(const FuncShared&) = delete;
  virtual ~FuncShared() = default;

  // Starts at 1 for the handle that the creating factory returns, which is why the factories call
  // no retain() themselves.
  mutable std::atomic<std::size_t> refs{1};
  const Func::Kind kind;
  // See Value::depth.
  std::uint32_t depth = 1;
};

}  // namespace detail

namespace {

struct ClosureBlock final : detail::FuncShared {
  explicit ClosureBlock(std::shared_ptr<const Closure> closure)
      : FuncShared(Func::Kind::Closure), closure(std::move(closure)) {
    // Reads the member through this->, because the parameter of the same name has already been
    // moved from and is null here.
    depth = this->closure->depth();
  }

  // Two threads hashing for the first time may both compute it; both store
  // the same value. Zero means not computed yet.
  utils::Hash128 hash() const {
    utils::Hash128 cached = cached_hash.load();
    // A closure whose real hash is 0 is simply computed again on each call, with the same result.
    if (cached == 0) {
      cached = closure->compute_hash();
      cached_hash.store(cached);
    }
    return cached;
  }

  std::shared_ptr<const Closure> closure;
  mutable utils::HashCell cached_hash;
};

struct PluginBlock final : detail::FuncShared {
  explicit PluginBlock(std::shared_ptr<const PluginFunc> plugin)
      : FuncShared(Func::Kind::Plugin), plugin(std::move(plugin)) {}
  std::shared_ptr<const PluginFunc> plugin;
};

// Holds a function together with arguments to put in front of those of a later call. The inner
// function may itself be a with-bound one, so these blocks can form a chain.
struct WithBlock final : detail::FuncShared {
  WithBlock(Func inner, Args bound)
      : FuncShared(Func::Kind::With), inner(std::move(inner)), bound(std::move(bound)) {
    // One more than the deeper of the two parts: with nesting depths 2 and 4 the block gets 5. The
    // members are read, not the parameters, which are moved from by now.
    depth = 1 + std::max(nesting_depth(this->inner), nesting_depth(this->bound));
  }
  Func inner;
  Args bound;
};

// Packs the kind into the low bits of an address. Those bits must be zero beforehand, otherwise
// the OR would mix address and kind and shared() would later mask off part of the pointer, so a
// misaligned record faults at once.
std::uintptr_t tag(const void* pointer, Func::Kind kind) {
  auto bits = reinterpret_cast<std::uintptr_t>(pointer);
  if ((bits & Func::kKindMask) != 0) utils::fault("function records must be 8-aligned");
  return bits | static_cast<std::uintptr_t>(kind);
}

// The byte buffers a plugin function takes.
struct PluginBytes {
  Bytes bytes;
};

}  // namespace

// Lets args.all<PluginBytes>() in call_impl check each plugin argument. A value of any kind but
// Bytes becomes a cast error, so the plugin is never called with it.
template <>
struct FromValue<PluginBytes> {
  static CastInfo info() { return CastInfo::of(Kind::Bytes); }
  static utils::Expected<PluginBytes, HintedString> cast(const Value& value) {
    if (value.is(Kind::Bytes)) return PluginBytes{value.as_bytes()};
    return utils::unexpected(info().error(value));
  }
};

// ---- Handle ---------------------------------------------------------------------

Func::Func(const NativeFuncData& data, Span span) : bits_(tag(&data, Kind::Native)), span_(span) {}

// Stores the address of the vtable, not of the Element passed by value, which is gone after the
// return. The accessor element() rebuilds an Element from that address.
Func Func::element(Element element, Span span) {
  return Func(tag(&element.vtable(), Kind::Element), span);
}

Func Func::closure(std::shared_ptr<const Closure> closure, Span span) {
  // Must come before the block is built, since the ClosureBlock constructor dereferences the
  // pointer to read its depth.
  if (!closure) utils::fault("a closure function needs a closure");
  return Func(tag(new ClosureBlock(std::move(closure)), Kind::Closure), span);
}

Func Func::plugin(std::shared_ptr<const PluginFunc> plugin, Span span) {
  if (!plugin) utils::fault("a plugin function needs a plugin");
  return Func(tag(new PluginBlock(std::move(plugin)), Kind::Plugin), span);
}

Func Func::with_args(Func inner, Args bound) {
  // Read before inner is moved into the block. The bound function thus reports the position of the
  // function it wraps.
  Span span = inner.span();
  return Func(tag(new WithBlock(std::move(inner), std::move(bound)), Kind::With), span);
}

// Takes the new reference before giving up the old one. After the swap the local copy holds the
// previous bits and drops them on return, so self-assignment cannot free the block too early.
Func& Func::operator=(const Func& other) {
  Func copy(other);
  std::swap(bits_, copy.bits_);
  std::swap(span_, copy.span_);
  return *this;
}

// Native and element functions have no block and count as depth 0.
std::uint32_t Func::shared_depth() const {
  const detail::FuncShared* block = shared();
  return block != nullptr ? block->depth : 0;
}

// Returns the counted block, or null when there is nothing to count. The comparison relies on the
// order of Func::Kind: kinds below Closure point to records without a reference count, so a new
// counted kind has to be placed after them.
detail::FuncShared* Func::shared() const {
  if (kind() < Kind::Closure || bits_ == 0) return nullptr;
  return reinterpret_cast<detail::FuncShared*>(bits_ & ~kKindMask);
}

void Func::retain() const {
  // Relaxed order is enough, because the handle being copied already keeps the block alive.
  if (auto* block = shared()) block->refs.fetch_add(1, std::memory_order_relaxed);
}

void Func::release() {
  if (auto* block = shared()) {
    // fetch_sub returns the count before the subtraction, so 1 means this was the last handle. The
    // acquire-release order makes other threads' earlier work on the block visible before it is
    // destroyed.
    if (block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      // The block travels as void*, so the callback must cast back to FuncShared*, the type it was
      // passed as, before deleting.
      utils::drop_later(
          [](void* shared, const void*) { delete static_cast<detail::FuncShared*>(shared); }, block);
    }
  }
  // With the bits cleared, shared() gives null and a second release() does nothing.
  bits_ = 0;
}

// Changes the span of a copy only. Both handles keep pointing to the same block or record.
Func Func::spanned(Span span) const& {
  Func copy(*this);
  copy.span_ = span;
  return copy;
}


std::optional<Element> Func::element() const {
  if (kind() != Kind::Element) return std::nullopt;
  return Element(*reinterpret_cast<const ElementVtable*>(bits_ & ~kKindMask));
}

// The pointer is borrowed from the shared block and is valid only while some handle keeps that
// block alive. The same holds for plugin(), with_inner() and with_bound().
const Closure* Func::closure() const {
  if (kind() != Kind::Closure) return nullptr;
  return static_cast<const ClosureBlock*>(shared())->closure.get();
}

bool Func::discards_positional(std::size_t index) const {
  const Closure* record = closure();
  return record != nullptr && record->discards_positional(index);
}

const PluginFunc* Func::plugin() const {
  if (kind() != Kind::Plugin) return nullptr;
  return static_cast<const PluginBlock*>(shared())->plugin.get();
}

const Func* Func::with_inner() const {
  if (kind() != Kind::With) return nullptr;
  return &static_cast<const WithBlock*>(shared())->inner;
}

const Args* Func::with_bound() const {
  if (kind() != Kind::With) return nullptr;
  return &static_cast<const WithBlock*>(shared())->bound;
}

// ---- Names and scopes ------------------------------------------------------------

std::optional<std::string_view> Func::name() const {
  switch (kind()) {
    case Kind::Native: return native()->name;
    case Kind::Element: return element()->name();
    case Kind::Closure: return closure()->name();
    case Kind::Plugin: return plugin()->name();
    // Recurses, so a chain of bound functions reports the name of the innermost one.
    case Kind::With: return with_inner()->name();
  }
  return std::nullopt;
}

// Null means the function has no scope, as for closures and plugin functions. A bound function
// answers with the scope of what it wraps.
const Scope* Func::scope() const {
  switch (kind()) {
    case Kind::Native: return &native()->scope();
    case Kind::Element: return &element()->scope();
    case Kind::With: return with_inner()->scope();
    case Kind::Closure:
    case Kind::Plugin: return nullptr;
  }
  return nullptr;
}

// ---- Calls ------------------------------------------------------------------------

namespace {

// Runs after a native function or element constructor succeeded: anything
// left over fails the call and the result is dropped.
DiagResult<Value> finished(DiagResult<Value> result, Args&& args) {
  // An error from the function itself takes precedence over complaints about leftover arguments.
  if (!result.has_value()) return result;
  SELVO_CHECK(std::move(args).finish());
  return result;
}

}  // namespace

// Central dispatch by kind. Native, element and plugin calls pass through finished(), whereas
// closures hand their arguments to the engine's routine and bound functions defer to the inner
// call, which does its own checking.
DiagResult<Value> Func::call_impl(Engine& engine, const Context& context, Args args) const {
  // Stays open around the inner call of a with-bound function, so nested
  // calls give nested scopes.
  auto timing = utils::TimingScope::create("func call", span_.raw());

  switch (kind()) {
    case Kind::Native: {
      const NativeFuncData* data = native();
      if (data == nullptr || data->call == nullptr) utils::fault("native function without a body");
      auto result = data->call(engine, context, args);
      return finished(std::move(result), std::move(args));
    }
    case Kind::Element: {
      // A failed constructor returns from here, before the arguments are checked for leftovers.
      SELVO_TRY(auto result, element()->vtable().construct(engine, args));
      return finished(Value::from_content(std::move(result)), std::move(args));
    }
    case Kind::Closure: {
      // Evaluation of closures is supplied through the engine, so the routine table has to be
      // filled in before the first closure call.
      if (engine.routines == nullptr || engine.routines->eval_closure == nullptr) {
        utils::fault("closures are called without a closure routine");
      }
      return engine.routines->eval_closure(*this, *closure(), engine, context, std::move(args));
    }
    case Kind::Plugin: {
      SELVO_TRY(auto buffers, args.all<PluginBytes>());
      std::vector<Bytes> inputs;
      inputs.reserve(buffers.size());
      for (PluginBytes& buffer : buffers) inputs.push_back(std::move(buffer.bytes));
      auto output = plugin()->call(std::move(inputs));
      if (!output.has_value()) {
        // The plugin's message carries no position of its own, so it is attached to the span of
        // the call.
        return utils::unexpected(DiagList{SourceDiagnostic::error(args.span, output.error())});
      }
      return finished(Value::from_bytes(std::move(output).value()), std::move(args));
    }
    case Kind::With: {
      // The bound arguments belong to a block that other handles may share and later calls will
      // need again, so they are copied and never moved out.
      const Args& bound = *with_bound();
      ArgList items;
      // Bound items go first. If an inner function binds a and an outer one binds b, a call with c
      // builds [b, c] in the outer step and [a, b, c] in the inner one.
      items.reserve(bound.size() + args.size());
      for (const Arg& arg : bound.items) items.push_back(arg);
      Args own = args.take();
      if (!own.items.empty()) {
        // Moved when the call's list is the only holder, copied otherwise.
        for (Arg& arg : own.items.make_mut()) items.push_back(std::move(arg));
      }
      args.items = std::move(items);
      const Func& inner = *with_inner();
      // A call without a position borrows that of the inner function, so errors raised further
      // down still have a place to point to.
      if (args.span.is_detached()) args.span = inner.span();
      return inner.call_impl(engine, context, std::move(args));
    }
  }
  utils::fault("function of unknown kind");
}

// Uses the native positional entry when there is one. Other functions, including native ones
// without that entry, get a full argument list and go through call_impl.
DiagResult<Value> Func::call_positional(Engine& engine, const Context& context,
                                        PositionalArgs&& args) const {
  const NativeFuncData* data = native();
  if (data == nullptr || data->call_positional == nullptr) {
    return call_impl(engine, context, std::move(args).into_args());
  }
  return call_native_positional(*data, span_, engine, context, std::move(args));
}

// Counterpart of the native branch in call_impl for arguments that were never put in an Args list.
// The caller must have checked that data.call_positional is set, as it is invoked here without a
// test.
DiagResult<Value> call_native_positional(const NativeFuncData& data, Span func_span,
                                         Engine& engine, const Context& context,
                                         PositionalArgs&& args) {
  // The timing call_impl gives every call.
  auto timing = utils::TimingScope::create("func call", func_span.raw());
  DiagResult<Value> result = data.call_positional(engine, context, args);
  // Leftovers are checked only after success, so the function's own error is the one reported.
  if (result) {
    SELVO_CHECK(args.finish());
  }
  return result;
}

DiagResult<Value> Func::call(Engine& engine, const Context& context,
                             std::span<const Value> values) const {
  // A closure routine that accepts plain values saves building the argument list. Without it the
  // closure falls through to call_impl, since the native test below does not match it.
  if (kind() == Kind::Closure && engine.routines != nullptr &&
      engine.routines->eval_closure_with_values != nullptr) {
    // The timing call_impl gives every call.
    auto timing = utils::TimingScope::create("func call", span_.raw());
    return engine.routines->eval_closure_with_values(*this, *closure(), engine, context, values);
  }
  // A native function with positional glue takes a few values as they are,
  // without an argument list: the calls of a mapper, a test or a key, one
  // per item, then allocate nothing for their arguments.
  constexpr std::size_t kInlineValues = 2;
  // With two values the array is filled and passed on directly, while three values go through
  // Args::from_values. The array lives in this frame, so the PositionalArgs view over it must not
  // outlive the call.
  if (const NativeFuncData* data = native();
      data != nullptr && data->call_positional != nullptr && values.size() <= kInlineValues) {
    std::array<PositionalArg, kInlineValues> items;
    for (std::size_t i = 0; i < values.size(); ++i) items[i] = PositionalArg{span_, {values[i], span_}};
    return call_native_positional(*data, span_, engine, context,
                                  PositionalArgs(span_, std::span(items.data(), values.size())));
  }
  return call_impl(engine, context, Args::from_values(span_, values));
}

DiagResult<Value> Func::call_with_value(Engine& engine, const Context& context, Value value) const {
  // The span refers to the by-value parameter, which lives until call() returns.
  return call(engine, context, std::span<const Value>(&value, 1));
}

DiagResult<Value> Func::call_with_two_values(Engine& engine, const Context& context, Value first,
                                             Value second) const {
  const Value values[] = {std::move(first), std::move(second)};
  return call(engine, context, values);
}

DiagResult<Value> Func::call_with_content(Engine& engine, const Context& context,
                                          Content content) const {
  return call_with_value(engine, context, Value::from_content(std::move(content)));
}

DiagResult<Value> Func::call_with_int(Engine& engine, const Context& context,
                                      std::uint64_t count) const {
  return call_with_value(engine, context, size_into_value(count));
}

DiagResult<Value> Func::call_with_cell_position(Engine& engine, const Context& context,
                                                std::uint64_t x, std::uint64_t y) const {
  return call_with_two_values(engine, context, size_into_value(x), size_into_value(y));
}

DiagResult<Value> Func::call_with_numbers(Engine& engine, const Context& context,
                                          std::span<const std::uint64_t> numbers) const {
  std::vector<Value> values;
  values.reserve(numbers.size());
  for (std::uint64_t number : numbers) values.push_back(size_into_value(number));
  return call(engine, context, values);
}

// Builds an element selector from the named arguments, such as where(level: 1), and removes them
// from args so that only positional ones remain there. They are removed even when the call then
// fails because this is not an element function.
MessageResult<Value> Func::where_(Args& args) const {
  Dict fields = args.to_named();
  // make_mut() is requested only for a non-empty list, so an empty one is never touched.
  if (!args.items.empty()) {
    ArgList::Mut list = args.items.make_mut();
    list.erase(std::remove_if(list.begin(), list.end(), [](const Arg& arg) { return arg.name.has_value(); }),
               list.end());
  }

  std::optional<Element> elem = element();
  if (!elem) {
    return utils::unexpected(SharedString("`where()` can only be called on element functions"));
  }
  std::vector<FieldFilter> filters;
  filters.reserve(fields.size());
  for (const auto& [name, value] : fields) {
    // The label is matched before the field lookup, because it has an id of its own and is not
    // resolved through field_id().
    if (name == std::string_view("label")) {
      filters.push_back({FieldFilter::kLabelField, value});
      continue;
    }
    auto id = elem->field_id(name);
    if (!id) {
      return utils::unexpected(SharedString("element `" + std::string(elem->name()) +
                                            "` does not have field `" + name.str() + "`"));
    }
    filters.push_back({*id, value});
  }
  return Value::from_dynamic(std::make_shared<const ElementSelector>(*elem, std::move(filters)));
}

// ---- Representation, equality, hashing ---------------------------------------------

std::string Func::repr() const {
  if (kind() == Kind::With) return "(..) => ..";
  if (auto name = this->name()) return std::string(*name);
  return "(..) => ..";
}

std::string Func::debug() const {
  // Unlike repr(), this looks through bound functions: one wrapped around a function named f
  // prints Func(f), and an unnamed one prints Func(..).
  const Func* innermost = this;
  while (const Func* inner = innermost->with_inner()) innermost = inner;
  auto name = innermost->name();
  return "Func(" + std::string(name ? *name : "..") + ")";
}

bool operator==(const Func& a, const Func& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Func::Kind::Native:
    // These records are identified by address, so equal bits mean the same record.
    case Func::Kind::Element: return a.bits_ == b.bits_;
    case Func::Kind::Closure: {
      auto* left = static_cast<const ClosureBlock*>(a.shared());
      auto* right = static_cast<const ClosureBlock*>(b.shared());
      // Goes from cheap to costly: same block, same closure record, then equal 128-bit content
      // hashes. The last test lets separately created closures with equal hashes compare equal.
      return left == right || left->closure == right->closure || left->hash() == right->hash();
    }
    case Func::Kind::Plugin: return a.plugin()->equals(*b.plugin());
    case Func::Kind::With:
      return *a.with_inner() == *b.with_inner() && *a.with_bound() == *b.with_bound();
  }
  return false;
}

void hash_into(utils::StableHasher& hasher, const Func& func) {
  // The kind goes first, so that functions of different kinds do not feed the hasher the same
  // sequence by accident.
  hasher.write_usize(static_cast<std::uint64_t>(func.kind()));
  switch (func.kind()) {
    case Func::Kind::Native:
    case Func::Kind::Element: hasher.write_usize(utils::static_offset(func.bits_ & ~Func::kKindMask)); break;
    case Func::Kind::Closure: {
      // The 16 bytes of the cached hash, low half first.
      utils::Hash128 hash = static_cast<const ClosureBlock*>(func.shared())->hash();
      hasher.write_usize(static_cast<std::uint64_t>(hash));
      hasher.write_usize(static_cast<std::uint64_t>(hash >> 64));
      break;
    }
    case Func::Kind::Plugin: func.plugin()->hash(hasher); break;
    case Func::Kind::With:
      hash_into(hasher, *func.with_inner());
      hash_into(hasher, *func.with_bound());
      break;
  }
  hasher.write_usize(func.span_.raw());
}

// ---- Native records -----------------------------------------------------------------

const std::vector<NativeParamInfo>& NativeFuncData::param_infos() const {
  // The result is a reference into the cell of this record, so it lives as long as the record
  // does.
  return params_cell.get([this] { return build_param_infos(*this); });
}

const CastInfo& NativeFuncData::return_info() const {
  // A native function that declares no return description is treated as able to return anything.
  return returns_cell.get([this] { return returns ? returns() : CastInfo::any(); });
}

const Scope& NativeFuncData::scope() const {
  return scope_cell.get([this] {
    // Without a scope definer the scope is empty. Otherwise it starts from Scope::library() and
    // define_scope adds to it. Func::scope() hands out the address of the stored result.
    if (define_scope == nullptr) return Scope();
    Scope scope = Scope::library();
    define_scope(scope);
    return scope;
  });
}

}  // namespace selvo::library
