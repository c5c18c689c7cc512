// Expressions, code blocks and the collection literals.

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "rules.hpp"
#include "selvo/eval/stack.hpp"
#include "selvo/library/elements/introspection/counter_update_elem.hpp"
#include "selvo/library/elements/introspection/state_update_elem.hpp"
#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/library/foundations/symbol.hpp"
#include "selvo/library/introspection/selector.hpp"
#include "selvo/library/layout/angle.hpp"
#include "selvo/library/layout/fr.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/library/layout/ratio.hpp"
#include "selvo/syntax/kind.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::eval {
namespace {

using library::Array;
using library::Dict;
using library::Str;
using syntax::SyntaxKind;

// What makes discarded content worth a second hint: updates that act only
// from inside the document.
const library::Selector& state_or_counter_update() {
  using library::Selector;
  namespace introspection = library::introspection;
  static const Selector selector =
      Selector::or_({Selector::elem(introspection::StateUpdateElem::elem()),
                     Selector::elem(introspection::CounterUpdateElem::elem())});
  return selector;
}

Value numeric(ast::Numeric node) {
  using library::Abs;
  using library::Length;
  auto [number, unit] = node.get();
  switch (unit) {
    case ast::Unit::Pt: return Value::from_length(Length::from_abs(Abs::pt(number)));
    case ast::Unit::Mm: return Value::from_length(Length::from_abs(Abs::mm(number)));
    case ast::Unit::Cm: return Value::from_length(Length::from_abs(Abs::cm(number)));
    case ast::Unit::In: return Value::from_length(Length::from_abs(Abs::inches(number)));
    case ast::Unit::Em: return Value::from_length(Length::from_em(library::Em(number)));
    case ast::Unit::Rad: return Value::from_angle(library::Angle::rad(number));
    case ast::Unit::Deg: return Value::from_angle(library::Angle::deg(number));
    case ast::Unit::Fr: return Value::from_fr(library::Fr(number));
    case ast::Unit::Percent: return Value::from_ratio(library::Ratio(number / 100.0));
  }
  return Value();
}

DiagResult<Value> ident(Vm& vm, ast::Ident node) {
  const Binding* found = vm.scopes.find(node.as_str());
  if (found == nullptr) [[unlikely]] {
    library::HintedResult<const Binding*> missing = vm.scopes.get(node.as_str());
    if (!missing) return utils::unexpected(error_at(node.span(), missing.error()));
    found = *missing;
  }
  const Binding& binding = *found;
  if (binding.deprecation) {
    HintedString hinted = binding.deprecation->to_hinted();
    SourceDiagnostic warning = SourceDiagnostic::warning(node.span(), hinted.message);
    vm.warn(std::move(warning).with_hints(hinted.hints));
  }
  return binding.value;
}

// `break` and `continue` never replace a pending event.
Value raise(Vm& vm, FlowEvent::Kind kind, Span span) {
  if (!vm.flow) vm.flow = FlowEvent{kind, span, std::nullopt, false};
  return Value();
}

DiagResult<Value> func_return(Vm& vm, ast::FuncReturn node) {
  std::optional<Value> value;
  if (std::optional<ast::Expr> body = node.body()) {
    SELVO_TRY(Value evaluated, eval_expr(vm, *body));
    value = std::move(evaluated);
  }
  if (!vm.flow) vm.flow = FlowEvent{FlowEvent::Kind::Return, node.span(), std::move(value), false};
  return Value();
}

DiagResult<Value> dispatch(Vm& vm, ast::Expr expr) {
  const syntax::SyntaxNode& node = expr.to_untyped();
  switch (expr.kind()) {
    case SyntaxKind::Space: return Value::from_content(shared_space());
    case SyntaxKind::Linebreak: return Value::from_content(shared_linebreak());
    case SyntaxKind::Parbreak: return Value::from_content(shared_parbreak());
    case SyntaxKind::Escape:
      return Value::from_symbol(library::Symbol::runtime_char(expr.to<ast::Escape>()->get()));
    case SyntaxKind::Shorthand:
      return Value::from_symbol(library::Symbol::runtime_char(expr.to<ast::Shorthand>()->get()));
    case SyntaxKind::MathShorthand:
      return Value::from_symbol(
          library::Symbol::runtime_char(expr.to<ast::MathShorthand>()->get()));
    case SyntaxKind::Ident: return ident(vm, *expr.to<ast::Ident>());
    case SyntaxKind::None: return Value();
    case SyntaxKind::Auto: return Value::auto_();
    case SyntaxKind::Bool: return Value::from_bool(expr.to<ast::Bool>()->get());
    case SyntaxKind::Int: return Value::from_int(expr.to<ast::Int>()->get());
    case SyntaxKind::Float: return Value::from_float(expr.to<ast::Float>()->get());
    case SyntaxKind::Str: return Value::from_str(expr.to<ast::Str>()->get());
    case SyntaxKind::Numeric: return numeric(*expr.to<ast::Numeric>());
    case SyntaxKind::CodeBlock: return eval_code_block(vm, *expr.to<ast::CodeBlock>());
    case SyntaxKind::ContentBlock: return eval_content_block(vm, *expr.to<ast::ContentBlock>());
    case SyntaxKind::Parenthesized: return eval_expr(vm, expr.to<ast::Parenthesized>()->expr());
    case SyntaxKind::Array: return eval_array(vm, *expr.to<ast::Array>());
    case SyntaxKind::Dict: return eval_dict(vm, *expr.to<ast::Dict>());
    case SyntaxKind::Unary: return eval_unary(vm, *expr.to<ast::Unary>());
    case SyntaxKind::Binary: return eval_binary(vm, *expr.to<ast::Binary>());
    case SyntaxKind::FieldAccess: return eval_field_access(vm, *expr.to<ast::FieldAccess>());
    case SyntaxKind::FuncCall: return eval_call(vm, *expr.to<ast::FuncCall>());
    case SyntaxKind::LetBinding: return eval_let(vm, *expr.to<ast::LetBinding>());
    case SyntaxKind::DestructAssignment:
      return eval_destruct_assignment(vm, *expr.to<ast::DestructAssignment>());
    case SyntaxKind::Conditional: return eval_conditional(vm, *expr.to<ast::Conditional>());
    case SyntaxKind::WhileLoop: return eval_while(vm, *expr.to<ast::WhileLoop>());
    case SyntaxKind::ForLoop: return eval_for(vm, *expr.to<ast::ForLoop>());
    case SyntaxKind::Closure: return eval_closure(vm, *expr.to<ast::Closure>());
    case SyntaxKind::Contextual: return eval_contextual(vm, *expr.to<ast::Contextual>());
    case SyntaxKind::ModuleImport: return eval_import(vm, *expr.to<ast::ModuleImport>());
    case SyntaxKind::ModuleInclude: return eval_include(vm, *expr.to<ast::ModuleInclude>());
    case SyntaxKind::SetRule:
      return utils::unexpected(
          error_at(expr.span(), "set is only allowed directly in code and content blocks"));
    case SyntaxKind::ShowRule:
      return utils::unexpected(
          error_at(expr.span(), "show is only allowed directly in code and content blocks"));
    case SyntaxKind::LoopBreak: return raise(vm, FlowEvent::Kind::Break, expr.span());
    case SyntaxKind::LoopContinue: return raise(vm, FlowEvent::Kind::Continue, expr.span());
    case SyntaxKind::FuncReturn: return func_return(vm, *expr.to<ast::FuncReturn>());
    default: break;
  }
  if (std::optional<DiagResult<Value>> markup = eval_markup_node(vm, expr)) {
    return std::move(*markup);
  }
  if (std::optional<DiagResult<Value>> math = eval_math_node(vm, expr)) return std::move(*math);
  (void)node;
  return utils::unexpected(not_supported(expr));
}

// Whether the flag "nothing added yet" of an array literal allows the
// dictionary hint: every later item must be a spread of a dictionary. The
// later spreads are not evaluated; a spread of anything but a literal
// dictionary, an identifier or a parenthesized one of these counts as not
// known to be a dictionary, and so does every positional item.
bool rest_spreads_dicts(Vm& vm, ast::Array array, const syntax::SyntaxNode* after) {
  bool seen = false;
  for (const syntax::SyntaxNode& child : array.to_untyped().children()) {
    if (&child == after) {
      seen = true;
      continue;
    }
    if (!seen) continue;
    std::optional<ast::ArrayItem> item = ast::to_array_item(child);
    if (!item) continue;
    const auto* spread = std::get_if<ast::Spread>(&*item);
    if (spread == nullptr) return false;
    ast::Expr inner = spread->expr();
    while (std::optional<ast::Parenthesized> group = inner.to<ast::Parenthesized>()) {
      inner = group->expr();
    }
    if (inner.kind() == SyntaxKind::Dict) continue;
    if (std::optional<ast::Ident> name = inner.to<ast::Ident>()) {
      library::HintedResult<const Binding*> found = vm.scopes.get(name->as_str());
      if (found && (*found)->value.is_dict()) continue;
    }
    return false;
  }
  return true;
}

std::string dict_hint(ast::Array array) {
  std::string text = array.to_untyped().full_text();
  if (std::size_t open = text.find('('); open != std::string::npos) text.insert(open + 1, ":");
  return "add a colon to create a dictionary instead: `" + text + "`";
}

}  // namespace

DiagList not_supported(ast::Expr expr) {
  return error_at(expr.span(), std::string(syntax::name(expr.kind())) +
                                   " cannot be evaluated yet");
}

DiagResult<Value> eval_leaf(Vm& vm, ast::Expr expr) {
  ++t_evaluated;
  // A leaf needs no stack check: it evaluates nothing below it.
  DiagResult<Value> result = expr.kind() == SyntaxKind::Ident
                                 ? ident(vm, *expr.to<ast::Ident>())
                                 : DiagResult<Value>(Value::from_int(expr.to<ast::Int>()->get()));
  settle(vm, expr.span(), result);
  return result;
}

DiagResult<Value> eval_node(Vm& vm, ast::Expr expr) {
  ++t_evaluated;
  // Every expression checks the stack, not only every call: nested
  // arguments such as f(f(f(..))), blocks and markup are evaluated before
  // any invocation begins.
  DiagResult<Value> result = stack::maybe_grow([&] { return dispatch(vm, expr); });
  settle(vm, expr.span(), result);
  return result;
}

void settle_fully(Vm& vm, Span span, DiagResult<Value>& result) {
  Value& value = result.value();
  if (value.is_content() && value.as_content().span().is_detached()) {
    // The span lives in the handle, which this result holds alone.
    const_cast<Content&>(value.as_content()).set_span(span);
  } else if (value.is_func() && value.as_func().span().is_detached()) {
    value = Value::from_func(value.as_func().spanned(span));
  }
  // The common case is one comparison, without a result to build.
  if (value.depth() > library::kMaxValueDepth) [[unlikely]] {
    result = utils::unexpected(check_depth(value, span).error());
    return;
  }
  if (vm.inspected && *vm.inspected == span) vm.trace(value);
}

void warn_discarded_content(Vm& vm, const Value& output, bool& warned) {
  // Warns once: later warnings would repeat the first at the same span.
  if (warned || !vm.flow) return;
  const FlowEvent& event = *vm.flow;
  if (event.kind != FlowEvent::Kind::Return || !event.value || event.conditional ||
      !output.is_content()) {
    return;
  }
  warned = true;
  SourceDiagnostic warning =
      SourceDiagnostic::warning(event.span,
                                "this return unconditionally discards the content before it")
          .with_hint("try omitting the `return` to automatically join all values");
  if (output.as_content().query_first(state_or_counter_update())) {
    warning = std::move(warning).with_hint(
        "state/counter updates are content that must end up in the document to have an "
        "effect");
  }
  vm.warn(std::move(warning));
}

DiagResult<Value> eval_code(Vm& vm, CodeCursor& cursor) {
  std::optional<FlowEvent> outer = std::exchange(vm.flow, std::nullopt);
  // Each rule styles the rest of the sequence; the output before each rule
  // waits beside it until the end.
  std::vector<PendingRule> rules;
  std::vector<Value> before;
  Value output;
  bool warned = false;
  const auto check_return = [&] { warn_discarded_content(vm, output, warned); };
  while (cursor.at != cursor.end) {
    ast::Expr expr = *cursor.at;
    ++cursor.at;
    if (expr.kind() == SyntaxKind::SetRule || expr.kind() == SyntaxKind::ShowRule) {
      SELVO_TRY(std::optional<PendingRule> rule, eval_rule(vm, expr, output.is_none()));
      if (rule) {
        rules.push_back(std::move(*rule));
        before.push_back(std::exchange(output, Value()));
        continue;
      }
    } else {
      DiagResult<Value> value = eval_expr(vm, expr);
      if (!value) return value;
      // Statements give none, which joins into nothing.
      if (!value->is_none()) {
        utils::MessageResult<void> joined = join_into(output, std::move(value).value());
        if (!joined) return utils::unexpected(error_at(expr.span(), joined.error()));
      }
    }
    if (vm.flow) {
      check_return();
      break;
    }
  }
  if (!rules.empty()) {
    // The innermost rule always joins, so that a pending return is checked
    // against content.
    rules.back().alone = false;
    const auto join_before = [&](std::size_t i, Content styled) -> DiagResult<Content> {
      utils::MessageResult<Value> joined =
          join(std::move(before[i]), Value::from_content(std::move(styled)));
      if (!joined) return utils::unexpected(error_at(rules[i].span, joined.error()));
      output = std::move(joined).value();
      check_return();
      return display(output);
    };
    SELVO_TRY(Content content, unwind_rules(vm, rules, display(output), join_before));
    output = Value::from_content(std::move(content));
  }
  if (outer) vm.flow = std::move(outer);
  return output;
}

DiagResult<Value> eval_code_block(Vm& vm, ast::CodeBlock block) {
  ast::Exprs exprs = block.body().exprs();
  return eval_block_code(vm, CodeCursor{exprs.begin(), exprs.end()});
}

DiagResult<Value> eval_block_code(Vm& vm, CodeCursor cursor) {
  vm.scopes.enter();
  DiagResult<Value> value = eval_code(vm, cursor);
  if (!value) return value;
  vm.scopes.exit();
  return value;
}

namespace {

// How deep arrays of strings alone are taken ahead: a generated table's
// chunks of rows of texts are two levels; deeper literals take the general
// way, which guards the stack.
constexpr int kLiteralDepth = 4;

// The arrays and strings of an array literal that holds string literals
// and such arrays alone (no spread, no other expression), each of which
// the general way counts as one evaluated expression: none otherwise.
std::optional<std::size_t> strings_alone(const syntax::SyntaxNode& node, int depth = kLiteralDepth) {
  if (node.kind() != SyntaxKind::Array || depth == 0) return std::nullopt;
  std::size_t count = 1;
  for (const syntax::SyntaxNode& child : node.children()) {
    const SyntaxKind kind = child.kind();
    if (kind == SyntaxKind::Str) {
      ++count;
    } else if (kind == SyntaxKind::Array) {
      const std::optional<std::size_t> inner = strings_alone(child, depth - 1);
      if (!inner) return std::nullopt;
      count += *inner;
    } else if (kind == SyntaxKind::Spread || ast::is_expr_kind(kind)) {
      return std::nullopt;
    }
  }
  return count;
}

// The value of an array literal that strings_alone() accepts, as its
// evaluation gives it; it reads nothing of the evaluator's state.
Value strings_array(const syntax::SyntaxNode& node) {
  // Exactly the items' room: a long table keeps every row until the end.
  const auto children = node.children();
  std::vector<Value> items;
  items.reserve(static_cast<std::size_t>(std::count_if(children.begin(), children.end(), [](const syntax::SyntaxNode& child) {
    return child.kind() == SyntaxKind::Str || child.kind() == SyntaxKind::Array;
  })));
  for (const syntax::SyntaxNode& child : children) {
    if (child.kind() == SyntaxKind::Str) {
      items.push_back(Value::from_str(ast::Str::from_untyped(child)->get()));
    } else if (child.kind() == SyntaxKind::Array) {
      items.push_back(strings_array(child));
    }
  }
  return Value::from_array(Array(std::move(items)));
}

// An item made ahead and the expressions its evaluation counts.
struct MadeAhead {
  Value value;
  std::size_t evaluated = 0;
};

// From this many nodes in all under a literal's array items, those of
// them that hold strings alone are made side by side.
constexpr std::size_t kNodesApart = 32768;

// The items of `children` that are arrays of strings (and of such arrays)
// alone, made side by side when the array items are large between them (a generated table's
// rows or chunks): the value of such a child at its index, none at the
// others; empty when they are small. Each array item is looked at in its
// own task, so that no thread reads every node before the work starts.
std::vector<std::optional<MadeAhead>> strings_arrays_apart(std::span<const syntax::SyntaxNode> children) {
  std::vector<std::size_t> arrays;
  std::size_t nodes = 0;
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (children[i].kind() != SyntaxKind::Array) continue;
    arrays.push_back(i);
    nodes += children[i].descendants();
  }
  std::vector<std::optional<MadeAhead>> made;
  if (arrays.size() < 2 || nodes < kNodesApart) return made;
  made.resize(children.size());
  // Isolated, so that the caller waits for nothing but these arrays.
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, arrays.size()),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (std::size_t k = range.begin(); k != range.end(); ++k) {
                          const syntax::SyntaxNode& child = children[arrays[k]];
                          if (std::optional<std::size_t> evaluated = strings_alone(child)) {
                            made[arrays[k]] = MadeAhead{strings_array(child), *evaluated};
                          }
                        }
                      });
  });
  return made;
}

}  // namespace

DiagResult<Value> eval_array(Vm& vm, ast::Array array) {
  // Items are separated by commas, so there is at most one more item than
  // commas unless a spread adds several (it makes room of its own): the
  // items of a long literal are then placed without the vector growing
  // step by step.
  const std::span<const syntax::SyntaxNode> children = array.to_untyped().children();
  std::vector<Value> items;
  items.reserve(1 + static_cast<std::size_t>(std::count_if(children.begin(), children.end(), [](const syntax::SyntaxNode& child) {
    return child.kind() == SyntaxKind::Comma;
  })));
  // Strings and arrays of strings (or of such arrays) alone give their values whatever was
  // evaluated before them and change nothing, so they skip the general
  // rule (unless a span is inspected, whose trace they might give) and the
  // latter may be made ahead, side by side; each still counts as evaluated.
  const bool inspected = vm.inspected.has_value();
  std::vector<std::optional<MadeAhead>> made;
  if (!inspected) made = strings_arrays_apart(children);
  bool nothing_added = true;
  for (std::size_t index = 0; index < children.size(); ++index) {
    const syntax::SyntaxNode& child = children[index];
    if (!made.empty() && made[index]) {
      t_evaluated += made[index]->evaluated;
      items.push_back(std::move(made[index]->value));
      nothing_added = false;
      continue;
    }
    if (child.kind() == SyntaxKind::Str && !inspected) {
      ++t_evaluated;
      items.push_back(Value::from_str(ast::Str::from_untyped(child)->get()));
      nothing_added = false;
      continue;
    }
    std::optional<ast::ArrayItem> item = ast::to_array_item(child);
    if (!item) continue;
    if (const auto* expr = std::get_if<ast::Expr>(&*item)) {
      SELVO_TRY(Value value, eval_expr(vm, *expr));
      items.push_back(std::move(value));
      nothing_added = false;
      continue;
    }
    const ast::Spread& spread = std::get<ast::Spread>(*item);
    SELVO_TRY(Value value, eval_expr(vm, spread.expr()));
    if (value.is_none()) continue;
    if (value.is_array()) {
      Array spreaded = std::move(value.as_array_mut());
      items.reserve(items.size() + spreaded.size());
      // Copies the items only when the spread array is shared.
      for (Value& entry : spreaded.make_mut()) items.push_back(std::move(entry));
      nothing_added = false;
      continue;
    }
    SourceDiagnostic error = SourceDiagnostic::error(
        spread.span(),
        "cannot spread " + std::string(value.ty().long_name()) + " into array");
    if (value.is_dict() && nothing_added && rest_spreads_dicts(vm, array, &child)) {
      error.hint(dict_hint(array));
    }
    return utils::unexpected(DiagList{std::move(error)});
  }
  return Value::from_array(Array(std::move(items)));
}

DiagResult<Value> eval_dict(Vm& vm, ast::Dict dict) {
  Dict map;
  std::vector<SourceDiagnostic> key_errors;
  for (const ast::DictItem& item : dict.items()) {
    if (const auto* named = std::get_if<ast::Named>(&item)) {
      SELVO_TRY(Value value, eval_expr(vm, named->expr()));
      map.insert(named->name().get(), std::move(value));
    } else if (const auto* keyed = std::get_if<ast::Keyed>(&item)) {
      SELVO_TRY(Value key_value, eval_expr(vm, keyed->key()));
      Str key;
      utils::Expected<Str, HintedString> cast = library::FromValue<Str>::cast(key_value);
      if (cast) {
        key = std::move(cast).value();
      } else {
        for (const SourceDiagnostic& error : error_at(keyed->key().span(), cast.error())) {
          key_errors.push_back(error);
        }
      }
      SELVO_TRY(Value value, eval_expr(vm, keyed->expr()));
      map.insert(std::move(key), std::move(value));
    } else {
      const ast::Spread& spread = std::get<ast::Spread>(item);
      SELVO_TRY(Value value, eval_expr(vm, spread.expr()));
      if (value.is_none()) continue;
      if (!value.is_dict()) {
        return utils::unexpected(error_at(
            spread.span(),
            "cannot spread " + std::string(value.ty().long_name()) + " into dictionary"));
      }
      for (auto& [key, entry] : library::dict::into_iter(std::move(value.as_dict_mut()))) {
        map.insert(std::move(key), std::move(entry));
      }
    }
  }
  if (!key_errors.empty()) return utils::unexpected(DiagList(std::move(key_errors)));
  return Value::from_dict(std::move(map));
}

}  // namespace selvo::eval
