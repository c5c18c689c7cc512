// Closures: their records, the analysis of the variables they capture,
// context expressions, and the routine that calls them (memoised).

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "resolved.hpp"
#include "rules.hpp"
#include "selvo/eval/cancel.hpp"
#include "selvo/eval/eval.hpp"
#include "selvo/library/elements/foundations/context_elem.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/retained.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/style/chain_hash.hpp"
#include "selvo/syntax/kind.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/memo.hpp"
#include "selvo/utils/memo_blocks.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::eval {
namespace {

using library::BindingOrigin;
using library::Sink;
using library::TracedSpan;
using library::World;
using utils::Tracked;
using utils::TrackedMut;
using syntax::SyntaxKind;
using syntax::SyntaxNode;

// How the memoised calls of one function value went, and from that which
// calls go through the memo and which results it keeps. While a function's
// calls are few, or are found in the memo often enough, every call goes
// through it and every result is kept. Once many calls of the function ran
// without being found (a recursion whose arguments never repeat, a `map`
// over distinct items), looking them up and keeping their results costs
// more than running them: most of its calls then run past the memo, their
// reads and changes going to the caller's record as if the body were the
// caller's own, and of the few that still go through it (so that calls
// that start to repeat are noticed) only those that evaluated many
// expressions are kept. Deciding differently changes only what the memo
// holds, never a result.
class CallStats final {
 public:
  // Whether the next call should go through the memo.
  bool memoise() const {
    if (!judged()) return true;
    // A plain load and store rather than an atomic increment: calls on
    // other threads that count at the same time only move which call goes
    // through the memo.
    const std::uint64_t passed = passed_.load(std::memory_order_relaxed);
    passed_.store(passed + 1, std::memory_order_relaxed);
    return passed % kOneInPassed == 0;
  }

  // Whether the result of a call that ran, evaluating `expressions`
  // expressions (nested calls' included), is worth keeping.
  bool worth_keeping(std::uint64_t expressions) const {
    return expressions >= kExpressionsAlwaysWorthKeeping || !judged();
  }

  // Counts a memoised call: it ran, or its result was found.
  void count(bool ran) const { (ran ? ran_ : found_).fetch_add(1, std::memory_order_relaxed); }

 private:
  static constexpr std::uint64_t kRunsBeforeJudging = 64;
  // Runs per found call beyond which calls are taken not to repeat.
  static constexpr std::uint64_t kRunsPerFound = 8;
  // One call in this many of a function whose calls do not repeat still
  // goes through the memo: enough to notice calls that start to repeat,
  // few enough that hashing and recording cost little.
  static constexpr std::uint64_t kOneInPassed = 64;
  static constexpr std::uint64_t kExpressionsAlwaysWorthKeeping = 1024;

  // Whether the function's calls are taken not to repeat.
  bool judged() const {
    const std::uint64_t ran = ran_.load(std::memory_order_relaxed);
    return ran >= kRunsBeforeJudging && found_.load(std::memory_order_relaxed) * kRunsPerFound < ran;
  }

  mutable std::atomic<std::uint64_t> ran_{0};
  mutable std::atomic<std::uint64_t> found_{0};
  mutable std::atomic<std::uint64_t> passed_{0};
};

// What a closure runs: a closure expression, or the body of a `context`
// block (no name, no parameters).
enum class ClosureSyntax : std::uint8_t { Expression = 0, ContextBody = 1 };

// The record behind a function written in a document. Built once per
// evaluation of its expression and never changed afterwards.
class ClosureRecord final : public library::Closure {
 public:
  ClosureRecord(ClosureSyntax syntax, SyntaxNode node, std::vector<Value> named_defaults,
                Scope captured_scope, std::size_t positional_count,
                std::optional<StdLib> library)
      : library(std::move(library)),
        syntax(syntax),
        node(std::move(node)),
        named_defaults(std::move(named_defaults)),
        captured_scope(std::move(captured_scope)),
        positional_count(positional_count) {
    // The parts of the syntax every call reads, found once.
    body = ast::Expr::from_untyped(this->node);
    if (syntax == ClosureSyntax::Expression) {
      ast::Closure expression = closure();
      own_name = expression.name();
      params = expression.params();
      body = expression.body();
    }
    lay_out_frame();
    find_discarded();
    std::uint32_t deepest = 0;
    for (const Value& value : this->named_defaults) deepest = std::max(deepest, value.depth());
    for (const auto& [name, binding] : this->captured_scope) {
      deepest = std::max(deepest, binding.value.depth());
    }
    depth_ = deepest + 1;
  }

  std::uint32_t depth() const override { return depth_; }

  bool discards_positional(std::size_t index) const override {
    return index < kDiscardBits && ((discarded_ >> index) & 1U) != 0;
  }

  std::optional<std::string_view> name() const override {
    if (!own_name) return std::nullopt;
    return own_name->as_str();
  }

  utils::Hash128 compute_hash() const override {
    utils::StableHasher hasher;
    hasher.write_usize(static_cast<std::size_t>(syntax));
    hash_into(hasher, node);
    hasher.write_usize(named_defaults.size());
    for (const Value& value : named_defaults) hash_into(hasher, value);
    hash_into(hasher, captured_scope);
    hasher.write_usize(positional_count);
    return hasher.finish128();
  }

  ast::Closure closure() const {
    std::optional<ast::Closure> view = ast::Closure::from_untyped(node);
    if (!view) utils::fault("node to be an `ast::Closure`");
    return *view;
  }

  // What the body's imports are evaluated against; not part of the
  // record's identity.
  const std::optional<StdLib> library;
  const ClosureSyntax syntax;
  const SyntaxNode node;
  const std::vector<Value> named_defaults;
  const Scope captured_scope;
  const std::size_t positional_count;
  // How this function value's memoised calls went.
  CallStats stats;
  // The function's own name, its parameters and the body (for a context
  // body: no name, no parameters).
  std::optional<ast::Ident> own_name;
  ast::Params params = ast::Params::placeholder();
  std::optional<ast::Expr> body;
  // Whether every parameter is a plain name or `_` (no other pattern,
  // default or sink): a call with as many positional arguments then binds
  // its own name and the parameters in a frame laid out here once,
  // `frame_names` naming its slots, `frame_spans` giving where each is
  // written and `frame_idents` its identifier. A `_` binds nothing: its slot
  // holds the argument under the empty name, which no identifier reads, and
  // has no identifier.
  bool plain_params = false;
  std::vector<library::Str> frame_names;
  std::vector<Span> frame_spans;
  std::vector<std::optional<ast::Ident>> frame_idents;
  // Whether binding the frame's names warns (a reserved name among them).
  bool frame_warns = false;

  // The body resolved for the frame; made at the first call that binds
  // the frame, since many closures are never called.
  const ResolvedBody& resolved() const {
    if (const ResolvedBody* made = resolved_.load(std::memory_order_acquire)) [[likely]] {
      return *made;
    }
    std::call_once(resolved_once_, [this] {
      if (!body) utils::fault("a closure body to be an expression");
      resolved_body_ =
          std::make_unique<const ResolvedBody>(*body, frame_names, own_name.has_value());
      resolved_.store(resolved_body_.get(), std::memory_order_release);
    });
    return *resolved_body_;
  }

  // Whether `args` binds the parameters in the frame: only positional
  // arguments, one per parameter.
  bool fits_frame(const Args& args) const {
    if (!plain_params || args.items.size() != positional_count) return false;
    for (const library::Arg& arg : args.items) {
      if (arg.name) return false;
    }
    return true;
  }

 private:
  void lay_out_frame() {
    if (syntax != ClosureSyntax::Expression) return;
    std::vector<Span> spans;
    std::vector<std::optional<ast::Ident>> idents;
    if (own_name) {
      spans.push_back(own_name->span());
      idents.emplace_back(*own_name);
    }
    for (const ast::Param& param : params.children()) {
      const auto* pattern = std::get_if<ast::Pattern>(&param);
      if (pattern == nullptr) return;
      if (pattern->kind() == ast::Pattern::Kind::Placeholder) {
        spans.push_back(pattern->span());
        idents.emplace_back();
        continue;
      }
      if (pattern->kind() != ast::Pattern::Kind::Normal) return;
      std::optional<ast::Ident> ident = pattern->normal()->to<ast::Ident>();
      if (!ident) return;
      spans.push_back(ident->span());
      idents.push_back(ident);
    }
    plain_params = true;
    for (const std::optional<ast::Ident>& ident : idents) {
      frame_names.push_back(ident ? ident->get() : library::Str());
      frame_warns = frame_warns || (ident && ident->as_str() == "is");
    }
    frame_spans = std::move(spans);
    frame_idents = std::move(idents);
  }

  // The positional parameters that are `_`, up to the first that is not a
  // plain pattern: past a sink, the arguments a parameter takes depend on
  // the call.
  void find_discarded() {
    if (syntax != ClosureSyntax::Expression) return;
    std::size_t index = 0;
    for (const ast::Param& param : params.children()) {
      if (std::holds_alternative<ast::Named>(param)) continue;
      const auto* pattern = std::get_if<ast::Pattern>(&param);
      if (pattern == nullptr || index >= kDiscardBits) return;
      if (pattern->kind() == ast::Pattern::Kind::Placeholder) discarded_ |= std::uint64_t{1} << index;
      ++index;
    }
  }

  static constexpr std::size_t kDiscardBits = 64;
  std::uint64_t discarded_ = 0;
  std::uint32_t depth_ = 1;
  mutable std::once_flag resolved_once_;
  mutable std::unique_ptr<const ResolvedBody> resolved_body_;
  // resolved_body_ once made: one load on every call after the first.
  mutable std::atomic<const ResolvedBody*> resolved_{nullptr};
};

// The frame slots a call keeps inline.
constexpr std::size_t kInlineSlots = 6;

// The bindings of one call's frame, in the frame's slot order: inline for
// the usual few, so that a call allocates nothing for them.
class FrameSlots final {
 public:
  explicit FrameSlots(std::size_t count) {
    if (count > kInlineSlots) spilled_.reserve(count);
  }
  FrameSlots(const FrameSlots&) = delete;
  FrameSlots& operator=(const FrameSlots&) = delete;
  ~FrameSlots() { std::destroy_n(inline_slots(), inline_size_); }

  // Fills the next slot with a binding made at `span` and holding none,
  // for the caller to give its value; at most as many as the count given
  // at the start.
  [[gnu::always_inline]] Binding& push(Span span) {
    Binding* slot = nullptr;
    if (spilled_.capacity() != 0) {
      slot = &spilled_.emplace_back();
    } else {
      slot = ::new (static_cast<void*>(inline_slots() + inline_size_)) Binding();
      ++inline_size_;
    }
    slot->span = span;
    return *slot;
  }
  Binding* data() { return spilled_.capacity() != 0 ? spilled_.data() : inline_slots(); }
  std::size_t size() const { return spilled_.capacity() != 0 ? spilled_.size() : inline_size_; }

 private:
  Binding* inline_slots() { return std::launder(reinterpret_cast<Binding*>(storage_)); }

  alignas(Binding) std::byte storage_[kInlineSlots * sizeof(Binding)];
  std::size_t inline_size_ = 0;
  std::vector<Binding> spilled_;
};

// Finds the names a piece of syntax reads but does not bind, and copies
// their bindings from the defining scopes.
class CapturesVisitor final {
 public:
  CapturesVisitor(const Scopes& defining, BindingOrigin origin)
      : defining_(defining), origin_(origin) {}

  void visit(const SyntaxNode& node) {
    switch (node.kind()) {
      case SyntaxKind::Ident:
        capture(ast::Ident::from_untyped(node)->as_str(), false);
        return;
      case SyntaxKind::MathIdent:
        capture(ast::MathIdent::from_untyped(node)->as_str(), true);
        return;
      case SyntaxKind::FieldAccess:
        // The field name is never a variable.
        visit(ast::FieldAccess::from_untyped(node)->target().to_untyped());
        return;
      case SyntaxKind::MathFieldAccess:
        for (const SyntaxNode& child : node.children()) {
          if (child.kind() == SyntaxKind::MathIdent || child.kind() == SyntaxKind::MathFieldAccess) {
            visit(child);
            break;
          }
        }
        return;
      case SyntaxKind::CodeBlock:
      case SyntaxKind::ContentBlock:
        inner_.enter();
        visit_children(node);
        inner_.exit();
        return;
      case SyntaxKind::Closure: visit_closure(*ast::Closure::from_untyped(node)); return;
      case SyntaxKind::LetBinding: {
        ast::LetBinding let = *ast::LetBinding::from_untyped(node);
        // The initializer comes first: `let x = x + 1` reads the outer `x`.
        if (std::optional<ast::Expr> init = let.init()) visit(init->to_untyped());
        const ast::LetBindingKind kind = let.kind();
        if (const auto* name = std::get_if<ast::Ident>(&kind)) {
          bind(name->as_str());
        } else {
          for (const ast::Ident& ident : std::get<ast::Pattern>(kind).bindings()) {
            bind(ident.as_str());
          }
        }
        return;
      }
      case SyntaxKind::ForLoop: {
        ast::ForLoop loop = *ast::ForLoop::from_untyped(node);
        visit(loop.iterable().to_untyped());
        inner_.enter();
        for (const ast::Ident& ident : loop.pattern().bindings()) bind(ident.as_str());
        visit(loop.body().to_untyped());
        inner_.exit();
        return;
      }
      case SyntaxKind::ModuleImport: visit_import(*ast::ModuleImport::from_untyped(node)); return;
      case SyntaxKind::Named:
        visit(ast::Named::from_untyped(node)->expr().to_untyped());
        return;
      default: visit_children(node); return;
    }
  }

  Scope take() && { return std::move(captured_); }

 private:
  void visit_children(const SyntaxNode& node) {
    for (const SyntaxNode& child : node.children()) visit(child);
  }

  void visit_closure(ast::Closure closure) {
    ast::Params params = closure.params();
    // Defaults see neither the closure's name nor its parameters.
    for (const ast::Param& param : params.children()) {
      if (const auto* named = std::get_if<ast::Named>(&param)) visit(named->expr().to_untyped());
    }
    inner_.enter();
    if (std::optional<ast::Ident> name = closure.name()) bind(name->as_str());
    for (const ast::Param& param : params.children()) {
      if (const auto* pattern = std::get_if<ast::Pattern>(&param)) {
        for (const ast::Ident& ident : pattern->bindings()) bind(ident.as_str());
      } else if (const auto* named = std::get_if<ast::Named>(&param)) {
        bind(named->name().as_str());
      } else if (std::optional<ast::Ident> sink = std::get<ast::Spread>(param).sink_ident()) {
        bind(sink->as_str());
      }
    }
    visit(closure.body().to_untyped());
    inner_.exit();
  }

  void visit_import(ast::ModuleImport import) {
    visit(import.source().to_untyped());
    std::optional<ast::Imports> imports = import.imports();
    if (!imports) return;
    const auto* items = std::get_if<ast::ImportItems>(&*imports);
    if (items == nullptr) return;
    for (const ast::ImportItem& item : items->iter()) {
      if (const auto* path = std::get_if<ast::ImportItemPath>(&item)) {
        bind(path->name().as_str());
      } else {
        bind(std::get<ast::RenamedImportItem>(item).new_name().as_str());
      }
    }
  }

  void bind(std::string_view name) { inner_.top.bind(library::Str(name), Binding()); }

  void capture(std::string_view name, bool in_math) {
    if (inner_.get(name)) return;
    library::HintedResult<const Binding*> found =
        in_math ? defining_.get_in_math(name) : defining_.get(name);
    if (!found) return;
    captured_.bind(library::Str(name), (*found)->capture(origin_));
  }

  const Scopes& defining_;
  BindingOrigin origin_;
  // Only the names matter: everything is bound to `none`.
  Scopes inner_;
  Scope captured_;
};

std::size_t count_positional(ast::Params params) {
  std::size_t count = 0;
  for (const ast::Param& param : params.children()) {
    if (std::holds_alternative<ast::Pattern>(param)) ++count;
  }
  return count;
}

// Turns `out`, what a call's body evaluated to in the machine that holds
// its bindings, into the call's value: a `return` gives its value, and a
// `break` or `continue` fails with its error in `error`.
bool finish_body(Vm& vm, Value& out, DiagList& error) {
  if (!vm.flow) [[likely]] return true;
  switch (vm.flow->kind) {
    case FlowEvent::Kind::Return:
      if (vm.flow->value) out = std::move(*vm.flow->value);
      return true;
    case FlowEvent::Kind::Break:
    case FlowEvent::Kind::Continue: break;
  }
  error = DiagList{vm.flow->forbidden()};
  return false;
}

void finish_body(Vm& vm, DiagResult<Value>& output) {
  if (!output || !vm.flow) return;
  DiagList error;
  if (!finish_body(vm, *output, error)) output = utils::unexpected(std::move(error));
}

const ast::Expr& body_of(const ClosureRecord& record) {
  if (!record.body) utils::fault("a context body to be an expression");
  return *record.body;
}

// The binding of the function's own name in its frame: empty when the
// resolved body takes the function from the call rather than the slot
// (run_in_frame fills it for a body evaluated from its syntax).
void push_own(FrameSlots& slots, const Func& func, const ClosureRecord& record) {
  if (!record.own_name) return;
  Binding& own = slots.push(record.own_name->span());
  if (record.resolved().reads_own_slot()) own.value = Value::from_func(func);
}

// The call of `func`, a closure whose own name and parameters are bound in
// `slots` (the frame's order, as push_own and the arguments fill them): the
// body, with the frame below its scopes, its value put into `out` or its
// error into `error`. With a `caller` whose record the call's reads go to,
// its inspected span serves.
bool run_in_frame(const Func& func, const ClosureRecord& record, Engine&& engine,
                  const library::Context& context, FrameSlots& slots, const Vm* caller,
                  Value& out, DiagList& error) {
  const ast::Expr& body = body_of(record);
  Vm vm(std::move(engine), context, record.captured_scope, body.span(), caller);
  if (record.library) vm.library = &*record.library;
  vm.scopes.frame = library::CallFrame(record.frame_names, slots.data());
  if (vm.inspected && record.own_name && !record.resolved().reads_own_slot()) {
    // The syntax reads the own name through the scopes.
    slots.data()[0].value = Value::from_func(func);
  }
  if (vm.inspected || record.frame_warns) {
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
      if (const std::optional<ast::Ident>& ident = record.frame_idents[slot]) {
        vm.note_bound(*ident, slots.data()[slot].value);
      }
    }
  }
  if (vm.inspected) {
    DiagResult<Value> output = eval_expr(vm, body);
    finish_body(vm, output);
    return take_result(std::move(output), out, error);
  }
  return record.resolved().eval(vm, slots.data(), record.own_name ? &func : nullptr, out, error) &&
         finish_body(vm, out, error);
}

// The call of a closure, run afresh: fresh scopes over the captured ones,
// the own name, the parameters, the body.
DiagResult<Value> run_closure(const Func& func, const ClosureRecord& record, Engine engine,
                              const library::Context& context, Args args) {
  if (record.fits_frame(args)) {
    FrameSlots slots(record.frame_names.size());
    push_own(slots, func, record);
    std::size_t slot = slots.size();
    if (!args.items.empty()) {
      for (library::Arg& arg : args.items.make_mut()) {
        slots.push(record.frame_spans[slot++]).value = std::move(arg.value.v);
      }
    }
    Value out;
    DiagList error;
    if (!run_in_frame(func, record, std::move(engine), context, slots, nullptr, out, error)) {
      return utils::unexpected(std::move(error));
    }
    return out;
  }

  const std::optional<ast::Ident>& name = record.own_name;
  const ast::Params& params = record.params;
  const ast::Expr& body = body_of(record);
  Vm vm(std::move(engine), context, record.captured_scope, body.span(), nullptr);
  if (record.library) vm.library = &*record.library;

  if (name) {
    Binding own;
    own.value = Value::from_func(func);
    own.span = name->span();
    vm.bind(*name, std::move(own));
  }

  // Counted in place: the list of positional values would copy them all.
  std::size_t positional = 0;
  for (const library::Arg& arg : args.items) positional += arg.name ? 0 : 1;
  std::optional<std::size_t> sink_size;
  if (positional >= record.positional_count) sink_size = positional - record.positional_count;

  std::size_t next_default = 0;
  bool has_sink = false;
  std::optional<ast::Ident> sink;
  std::vector<library::Arg> sink_values;
  for (const ast::Param& param : params.children()) {
    if (const auto* pattern = std::get_if<ast::Pattern>(&param)) {
      std::optional<ast::Ident> ident;
      if (pattern->kind() == ast::Pattern::Kind::Normal) ident = pattern->normal()->to<ast::Ident>();
      if (ident) {
        SELVO_TRY(Value value, args.expect<Value>(ident->as_str()));
        SELVO_CHECK(bind_expr(vm, *ident, std::move(value)));
      } else {
        SELVO_TRY(Value value, args.expect<Value>("pattern parameter"));
        SELVO_CHECK(bind_pattern(vm, *pattern, std::move(value)));
      }
    } else if (const auto* named = std::get_if<ast::Named>(&param)) {
      ast::Ident param_name = named->name();
      if (next_default >= record.named_defaults.size()) {
        utils::fault("a closure has fewer defaults than named parameters");
      }
      const Value& fallback = record.named_defaults[next_default++];
      SELVO_TRY(std::optional<Value> given, args.named<Value>(param_name.as_str()));
      Binding binding;
      binding.value = given.has_value() ? std::move(*given) : fallback;
      binding.span = param_name.span();
      vm.bind(param_name, std::move(binding));
    } else {
      has_sink = true;
      sink = std::get<ast::Spread>(param).sink_ident();
      if (sink_size) {
        SELVO_TRY(std::vector<library::Arg> taken, args.consume(*sink_size));
        sink_values = std::move(taken);
      }
    }
  }

  if (has_sink) {
    Args left = args.take();
    if (sink) {
      for (library::Arg& arg : sink_values) left.items.push_back(std::move(arg));
      Binding binding;
      binding.value = Value::from_args(std::move(left));
      binding.span = sink->span();
      vm.bind(*sink, std::move(binding));
    }
  }
  SELVO_CHECK(std::move(args).finish());
  DiagResult<Value> output = eval_expr(vm, body);
  finish_body(vm, output);
  return output;
}

std::optional<StdLib> defining_library(const Vm& vm) {
  if (vm.library == nullptr) return std::nullopt;
  return *vm.library;
}

// Whether the call that just ran is worth keeping: set by the call's body
// right before the memo measures its result, on the same thread.
constinit thread_local bool t_worth_keeping = true;

// What a result holds, for the memo's byte budget. A result not worth
// keeping measures more than the whole budget, so the memo keeps nothing.
std::size_t kept_bytes(const DiagResult<Value>& result) {
  if (!t_worth_keeping) return utils::kMemoByteBudget + 1;
  return library::retained_bytes(result);
}

// Whether a call of `record` goes through the memo. A context body is
// keyed by the location and the styles it sees too, so that the next
// layout pass finds what the last one evaluated, and so is a call whose
// caller asks for it; other calls that see a location or styles run afresh
// every time, since hashing the chain for each call of a show rule would
// cost more than it finds.
bool memoise_call(const ClosureRecord& record, const library::Context& context) {
  if (context.location || context.styles) {
    return (record.syntax == ClosureSyntax::ContextBody || context.memoise) && record.stats.memoise();
  }
  return record.stats.memoise();
}

// The engine a call's body runs with: the caller's views, one call deeper.
Engine call_engine(const library::RoutineTable* routines, Tracked<World> world,
                   Tracked<library::Introspector> introspector, Tracked<TracedSpan> traced,
                   TrackedMut<Sink> sink, Tracked<library::Route> route) {
  return Engine{routines, world, introspector, traced, sink, library::Route::extend(route)};
}

// An array argument whose items hold at least this many values between
// them (one level down) is fed to a call's memo key in digests.
constexpr std::size_t kDigestedArrayValues = 4096;
// About as many digests as this for such an array: enough to share them
// out, few enough that each run holds many values.
constexpr std::size_t kArrayDigests = 64;

// The array's items and the values its array items hold, counted up to
// `limit`.
std::size_t values_below(const library::Array& array, std::size_t limit) {
  std::size_t count = array.size();
  for (const Value& item : array) {
    if (count >= limit) break;
    if (item.is_array()) count += item.as_array().size();
  }
  return count;
}

// Feeds a call's arguments to its memo key as `hash_into` feeds them, but a
// long array among them (a large file's rows given to one call) as the
// digests of runs of its items, taken side by side where the routine
// table lends threads: the key only tells argument lists apart, and one
// thread feeding every row held up the evaluation of the whole document.
void hash_call_args(utils::StableHasher& hasher, const Args& args, const library::RoutineTable* routines) {
  hasher.write_usize(args.span.raw());
  hasher.write_usize(args.items.size());
  for (const library::Arg& arg : args.items) {
    hasher.write_usize(arg.span.raw());
    hash_into(hasher, arg.name);
    const Value& value = arg.value.v;
    if (!value.is_array() || values_below(value.as_array(), kDigestedArrayValues) < kDigestedArrayValues) {
      hash_into(hasher, value);
    } else {
      const library::Array& array = value.as_array();
      const std::size_t run = (array.size() + kArrayDigests - 1) / kArrayDigests;
      const std::size_t runs = (array.size() + run - 1) / run;
      std::vector<utils::Hash128> digests(runs);
      const auto digest = [&](std::size_t r) {
        utils::StableHasher part;
        const std::size_t end = std::min(array.size(), (r + 1) * run);
        for (std::size_t i = r * run; i < end; ++i) hash_into(part, array[i]);
        digests[r] = part.finish128();
      };
      if (routines != nullptr && routines->for_each != nullptr && runs > 1) {
        routines->for_each(runs, digest);
      } else {
        for (std::size_t r = 0; r < runs; ++r) digest(r);
      }
      // A word no value's own form starts with (a kind), then the digests.
      hasher.write_usize(~std::uint64_t{0});
      hasher.write_usize(array.size());
      for (const utils::Hash128& part : digests) hasher.write(&part, sizeof part);
    }
    hasher.write_usize(arg.value.span.raw());
  }
}

// call_closure once it is decided whether the call goes through the memo.
DiagResult<Value> call_decided(const Func& func, const ClosureRecord& record, Engine& engine,
                               const library::Context& context, Args args, bool memoise) {
  const library::RoutineTable* routines = engine.routines;
  Tracked<library::Route> route = engine.route.track();
  bool ran = false;
  std::optional<utils::ShortLivedBlocks> short_lived;
  // The calls the body makes decide for themselves.
  library::Context own_context = context;
  own_context.memoise = false;
  auto body = [&](Tracked<World> world, Tracked<library::Introspector> introspector,
                  Tracked<TracedSpan> traced, TrackedMut<Sink> sink,
                  Tracked<library::Route> route) {
    Engine inner = call_engine(routines, world, introspector, traced, sink, route);
    ran = true;
    const std::uint64_t before = t_evaluated;
    DiagResult<Value> result = run_closure(func, record, std::move(inner), own_context, std::move(args));
    if (memoise) {
      t_worth_keeping = record.stats.worth_keeping(t_evaluated - before);
      // The memo makes the entry of a result it will not keep, and drops it.
      if (!t_worth_keeping) short_lived.emplace();
    }
    return result;
  };
  if (!memoise) return body(engine.world, engine.introspector, engine.traced, engine.sink, route);
  static auto& cache = *new utils::MemoCache<DiagResult<Value>, Tracked<World>, Tracked<library::Introspector>,
                                             Tracked<TracedSpan>, TrackedMut<Sink>, Tracked<library::Route>>(
      &kept_bytes);
  utils::StableHasher hasher;
  hash_into(hasher, func);
  hasher.write_usize(func.span().raw());
  hash_call_args(hasher, args, routines);
  hasher.write_usize(context.location ? 1 : 0);
  if (context.location) hash_into(hasher, *context.location);
  hasher.write_usize(context.styles != nullptr ? 1 : 0);
  if (context.styles != nullptr) hash_into(hasher, library::chain_hash(*context.styles));
  DiagResult<Value> result = cache.call(hasher.finish128(), body, engine.world, engine.introspector,
                                        engine.traced, engine.sink, route);
  record.stats.count(ran);
  return result;
}

}  // namespace

DiagResult<Value> call_closure(const Func& func, const library::Closure& closure, Engine& engine,
                               const library::Context& context, Args args) {
  throw_if_cancelled();
  const auto& record = static_cast<const ClosureRecord&>(closure);
  return call_decided(func, record, engine, context, std::move(args),
                      memoise_call(record, context));
}

DiagResult<Value> call_closure_with_values(const Func& func, const library::Closure& closure,
                                           Engine& engine, const library::Context& context,
                                           std::span<const Value> values) {
  const auto& record = static_cast<const ClosureRecord&>(closure);
  if (!record.plain_params || values.size() != record.positional_count) {
    return call_closure(func, closure, engine, context, Args::from_values(func.span(), values));
  }
  throw_if_cancelled();
  if (memoise_call(record, context)) {
    // The memo keys the call by its argument list.
    return call_decided(func, record, engine, context, Args::from_values(func.span(), values),
                        true);
  }
  // What call_decided and run_closure do past the memo, the values copied
  // straight into the frame.
  FrameSlots slots(record.frame_names.size());
  push_own(slots, func, record);
  for (const Value& value : values) {
    slots.push(record.frame_spans[slots.size()]).value = value;
  }
  Value out;
  DiagList error;
  if (!run_in_frame(func, record,
                    call_engine(engine.routines, engine.world, engine.introspector, engine.traced,
                                engine.sink, engine.route.track()),
                    context, slots, nullptr, out, error)) {
    return utils::unexpected(std::move(error));
  }
  return out;
}

std::optional<DiagResult<Value>> call_closure_in_place(Vm& vm, const Func& func, ast::Args args,
                                                       Span call_span) {
  if (func.kind() != Func::Kind::Closure) return std::nullopt;
  // The argument expressions, found in one pass.
  class SyntaxArgs final : public InPlaceArgs {
   public:
    std::size_t size() const override { return count; }
    ast::Expr expr(std::size_t index) const override { return *exprs[index]; }
    bool eval(Vm& machine, std::size_t index, Value& out, DiagList& error) const override {
      return take_result(eval_expr(machine, *exprs[index]), out, error);
    }

    std::array<std::optional<ast::Expr>, kInlineSlots> exprs;
    std::size_t count = 0;
  } found;
  for (const ast::Arg& item : args.items()) {
    const auto* expr = std::get_if<ast::Expr>(&item);
    if (expr == nullptr || found.count == kInlineSlots) return std::nullopt;
    found.exprs[found.count++] = *expr;
  }
  Value out;
  DiagList error;
  switch (call_closure_in_place(vm, func, found, call_span, out, error)) {
    case InPlaceCall::Done: return DiagResult<Value>(std::move(out));
    case InPlaceCall::Failed: return DiagResult<Value>(utils::unexpected(std::move(error)));
    case InPlaceCall::NotMade: break;
  }
  return std::nullopt;
}

InPlaceCall call_closure_in_place(Vm& vm, const Func& func, const InPlaceArgs& args,
                                  Span call_span, Value& out, DiagList& error) {
  if (func.kind() != Func::Kind::Closure) return InPlaceCall::NotMade;
  Engine& engine = vm.engine;
  if (engine.routines == nullptr || engine.routines->eval_closure != &call_closure) {
    return InPlaceCall::NotMade;
  }
  const auto& record = static_cast<const ClosureRecord&>(*func.closure());
  if (!record.plain_params || record.frame_names.size() > kInlineSlots) {
    return InPlaceCall::NotMade;
  }
  const std::size_t count = args.size();
  if (count != record.positional_count) return InPlaceCall::NotMade;

  std::optional<Func> respanned;
  if (func.span().is_detached()) respanned = func.spanned(call_span);
  const Func& called = respanned ? *respanned : func;
  std::uint32_t depth = library::nesting_depth(called);
  FrameSlots slots(record.frame_names.size());
  push_own(slots, called, record);
  for (std::size_t arg = 0; arg < count; ++arg) {
    // Evaluated straight into its slot, which nothing reads before the body.
    Binding& binding = slots.push(record.frame_spans[slots.size()]);
    if (!args.eval(vm, arg, binding.value, error)) return InPlaceCall::Failed;
    depth = std::max(depth, binding.value.depth());
  }

  const library::Context& context = *vm.context;
  return with_room_to_walk(depth, [&]() -> InPlaceCall {
    auto timing = utils::TimingScope::create("func call", called.span().raw());
    throw_if_cancelled();
    if (!memoise_call(record, context)) {
      // Runs in the caller's record, whose inspected span the call shares.
      if (run_in_frame(called, record,
                       call_engine(engine.routines, engine.world, engine.introspector,
                                   engine.traced, engine.sink, engine.route.track()),
                       context, slots, &vm, out, error)) [[likely]] {
        return InPlaceCall::Done;
      }
      DiagResult<Value> failed = utils::unexpected(std::move(error));
      trace_call(vm, called, failed, call_span);
      error = std::move(failed).error();
      return InPlaceCall::Failed;
    }
    // The memo keys the call by its argument list, made as eval_args makes
    // it.
    std::vector<library::Arg> items;
    items.reserve(count);
    std::size_t slot = record.own_name ? 1 : 0;
    for (std::size_t arg = 0; arg < count; ++arg) {
      const Span span = args.expr(arg).span();
      items.push_back(
          library::Arg{span, std::nullopt, {std::move(slots.data()[slot++].value), span}});
    }
    DiagResult<Value> result =
        call_decided(called, record, engine, context, Args(call_span, std::move(items)), true);
    trace_call(vm, called, result, call_span);
    return take_result(std::move(result), out, error) ? InPlaceCall::Done : InPlaceCall::Failed;
  });
}

DiagResult<Value> eval_closure(Vm& vm, ast::Closure closure) {
  ast::Params params = closure.params();
  std::vector<Value> defaults;
  for (const ast::Param& param : params.children()) {
    const auto* named = std::get_if<ast::Named>(&param);
    if (named == nullptr) continue;
    SELVO_TRY(Value value, eval_expr(vm, named->expr()));
    defaults.push_back(std::move(value));
  }
  CapturesVisitor visitor(vm.scopes, BindingOrigin::CapturedByFunction);
  visitor.visit(closure.to_untyped());
  auto record = std::make_shared<const ClosureRecord>(
      ClosureSyntax::Expression, closure.to_untyped(), std::move(defaults),
      std::move(visitor).take(), count_positional(params), defining_library(vm));
  return Value::from_func(Func::closure(std::move(record), params.span()));
}

DiagResult<Value> eval_contextual(Vm& vm, ast::Contextual contextual) {
  ast::Expr body = contextual.body();
  CapturesVisitor visitor(vm.scopes, BindingOrigin::CapturedByContext);
  visitor.visit(body.to_untyped());
  auto record = std::make_shared<const ClosureRecord>(ClosureSyntax::ContextBody,
                                                      body.to_untyped(), std::vector<Value>(),
                                                      std::move(visitor).take(), 0,
                                                      defining_library(vm));
  return Value::from_content(Content::pack(
      library::foundations::ContextElem{Func::closure(std::move(record), body.span())}));
}

}  // namespace selvo::eval
