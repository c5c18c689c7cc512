// Equations and the math nodes inside them, math argument lists, and math
// function calls (a callee that is no function is set as written).

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "rules.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/foundations/symbol_elem.hpp"
#include "selvo/library/elements/math/align_point_elem.hpp"
#include "selvo/library/elements/math/attach_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/math/frac_elem.hpp"
#include "selvo/library/elements/math/lr_elem.hpp"
#include "selvo/library/elements/math/primes_elem.hpp"
#include "selvo/library/elements/math/root_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/symbol.hpp"
#include "selvo/syntax/kind.hpp"

namespace selvo::eval {
namespace {

using library::Arg;
using library::SharedString;
using library::Str;
using syntax::SyntaxKind;
using syntax::SyntaxNode;
namespace math = library::math;

// The child of a math node viewed as an expression: spaces are kept, other
// children that are no expressions (parentheses, `^`, `_`) are skipped.
std::optional<ast::Expr> math_child(const SyntaxNode& child) {
  // `eval_math_body` walks raw children, so this test decides which tokens between the expressions
  // reach the output. In `a + b` both spaces become pieces of the sequence.
  if (child.kind() == SyntaxKind::Space) return ast::Expr(*ast::Space::from_untyped(child));
  return ast::Expr::from_untyped(child);
}

// Evaluates and displays an expression; spanless content takes its span.
DiagResult<Content> display_expr(Vm& vm, ast::Expr expr) {
  // An evaluation error returns from here unchanged, so callers that display several parts report
  // the first part that fails.
  SELVO_TRY(Value value, eval_expr(vm, expr));
  Content content = display(value);
  // Content that already carries a span keeps it; overwriting it would make later diagnostics
  // point at the use instead.
  if (content.span().is_detached()) content.set_span(expr.span());
  return content;
}

// Lets `attach` treat a missing script as an ordinary case: no expression gives an empty optional
// and evaluates nothing, while a script that fails is still an error.
DiagResult<std::optional<Content>> display_optional(Vm& vm, std::optional<ast::Expr> expr) {
  if (!expr) return std::optional<Content>();
  SELVO_TRY(Content content, display_expr(vm, *expr));
  return std::optional<Content>(std::move(content));
}

// The form the parser gives a group in parentheses that it unwraps.
bool deparenthesized(ast::Expr side) {
  if (side.kind() != SyntaxKind::Math) return false;
  std::span<const SyntaxNode> children = side.to_untyped().children();
  // The size test comes first because `front` and `back` may not be called on an empty span. A
  // `Math` node holding `(`, `a`, `)` passes; one holding `a`, `+`, `b` does not.
  return children.size() >= 2 && children.front().kind() == SyntaxKind::LeftParen &&
         children.back().kind() == SyntaxKind::RightParen;
}

Value packed(Content content) { return Value::from_content(std::move(content)); }

// Built once, on first use, and shared by every alignment point after that. `packed` takes its
// content by value, so the static itself is never moved from.
const Content& shared_align_point() {
  static const Content point = Content::pack(math::AlignPointElem{});
  return point;
}

// The body is evaluated before the element is filled, so a failing body builds no equation.
// Whether it is a block comes from the syntax alone.
DiagResult<Value> equation(Vm& vm, ast::Equation node) {
  SELVO_TRY(Content body, eval_math_body(vm, node.body().to_untyped()));
  math::EquationElem elem{};
  elem.block = node.block();
  elem.body = std::move(body);
  return packed(Content::pack(std::move(elem)));
}

// Numbers become text elements and all other math text becomes symbol elements. This cannot fail,
// hence the plain `Value` where its neighbours return a `DiagResult`.
Value math_text(ast::MathText node) {
  const ast::MathTextValue text = node.get();
  if (text.kind == ast::MathTextKind::Number) {
    return packed(Content::pack(library::text::TextElem{Str(text.text)}));
  }
  return packed(Content::pack(library::foundations::SymbolElem{Str(text.text)}));
}

DiagResult<Value> math_ident(Vm& vm, ast::MathIdent ident) {
  // Names are looked up by the scopes' math lookup. A failure carries its own hints and only gains
  // the identifier's span here.
  library::HintedResult<const Binding*> found = vm.scopes.get_in_math(ident.as_str());
  if (!found) return utils::unexpected(error_at(ident.span(), found.error()));
  const Binding& binding = **found;
  // A deprecated binding still yields its value; the warning goes to the engine's sink and
  // evaluation carries on.
  if (binding.deprecation) {
    library::SpanWarningSink(vm.engine.sink, ident.span()).emit(binding.deprecation->to_hinted());
  }
  return binding.value;
}

// Declared ahead because the two access functions call each other: for `a.b.c`, `math_access`
// enters `math_field_access`, which asks `math_access` for `a.b`, and so on down to the identifier
// `a`.
DiagResult<Value> math_access(Vm& vm, ast::Expr node);

DiagResult<Value> math_field_access(Vm& vm, ast::MathFieldAccess node) {
  // Going through `math_access` rather than `math_ident` handles nested targets and lets each part
  // of the chain be traced when it is the inspected span.
  SELVO_TRY(Value target, math_access(vm, node.target()));
  ast::MathIdent field = node.field();
  return read_field(vm, std::move(target), field.as_str(), field.span());
}

// A math identifier or a math field access, with the trace.
DiagResult<Value> math_access(Vm& vm, ast::Expr node) {
  DiagResult<Value> value = Value();
  if (std::optional<ast::MathFieldAccess> access = node.to<ast::MathFieldAccess>()) {
    value = math_field_access(vm, *access);
  } else {
    value = math_ident(vm, node.to<ast::MathIdent>().value_or(ast::MathIdent::placeholder()));
  }
  // Only a successful value is traced, and only when its node is the one under inspection. Callers
  // that bypass this function would lose that trace.
  if (value && vm.inspected && *vm.inspected == node.span()) vm.trace(*value);
  return value;
}

// Opening delimiter, body and closing delimiter are evaluated in source order, then joined into
// one sequence, so the delimiters are part of the body of the `LrElem`.
DiagResult<Value> delimited(Vm& vm, ast::MathDelimited node) {
  SELVO_TRY(Content open, display_expr(vm, node.open()));
  SELVO_TRY(Content body, eval_math_body(vm, node.body().to_untyped()));
  SELVO_TRY(Content close, display_expr(vm, node.close()));
  math::LrElem elem{};
  elem.body = sequence({std::move(open), std::move(body), std::move(close)});
  return packed(Content::pack(std::move(elem)));
}

DiagResult<Value> attach(Vm& vm, ast::MathAttach node) {
  SELVO_TRY(Content base, display_expr(vm, node.base()));
  math::AttachElem elem{};
  elem.base = std::move(base);
  // Top first, then primes, then bottom, whatever the order in the source.
  SELVO_TRY(std::optional<Content> top, display_optional(vm, node.top()));
  if (top) elem.t = std::move(top);
  if (std::optional<ast::MathPrimes> primes = node.primes()) {
    // Primes are counted, not evaluated, and go to `tr`, a slot of their own. So `a'^2` keeps
    // both: `t` holds the 2 and `tr` a `PrimesElem` with count 1.
    elem.tr = std::optional<Content>(Content::pack(math::PrimesElem{primes->count()}));
  }
  SELVO_TRY(std::optional<Content> bottom, display_optional(vm, node.bottom()));
  if (bottom) elem.b = std::move(bottom);
  return packed(Content::pack(std::move(elem)));
}

DiagResult<Value> frac(Vm& vm, ast::MathFrac node) {
  SELVO_TRY(Content num, display_expr(vm, node.num()));
  SELVO_TRY(Content denom, display_expr(vm, node.denom()));
  math::FracElem elem{};
  elem.num = std::move(num);
  elem.denom = std::move(denom);
  // Read from the syntax, because `eval_math_body` skips parentheses and the evaluated content no
  // longer shows them. For `(a + b)/c` the numerator flag is true and the denominator flag false.
  elem.num_deparenthesized = deparenthesized(node.num());
  elem.denom_deparenthesized = deparenthesized(node.denom());
  return packed(Content::pack(std::move(elem)));
}

DiagResult<Value> root(Vm& vm, ast::MathRoot node) {
  std::optional<Content> index;
  if (std::optional<std::uint8_t> degree = node.index()) {
    // `std::to_string` promotes the small integer to `int`, so a degree of 3 gives the text "3"
    // and not the character with code 3. Without a degree the index stays empty.
    index = Content::pack(library::text::TextElem{Str(std::to_string(*degree))});
  }
  SELVO_TRY(Content radicand, display_expr(vm, node.radicand()));
  math::RootElem elem{};
  elem.index = std::move(index);
  elem.radicand = std::move(radicand);
  return packed(Content::pack(std::move(elem)));
}

// ---- Math argument lists --------------------------------------------------------

// One token of a math argument list.
struct MathArgToken {
  enum class Kind : std::uint8_t { Arg, Space, Comma, Semicolon, OpenParen, CloseParen };
  Kind kind;
  // Points into the syntax tree and owns nothing, so the tree must outlive the token list.
  const SyntaxNode* node;
};

// Flattens the argument list for its two readers: `eval_math_args` looks only at arguments and
// semicolons, while `call_as_content` sets every token. Named and spread arguments count as `Arg`,
// so each reader must tell them apart by node kind.
std::vector<MathArgToken> math_arg_tokens(ast::MathArgs args) {
  using K = MathArgToken::Kind;
  std::vector<MathArgToken> tokens;
  // Stays set across the embedded expression, since the `continue` below skips the reset. In `#x;`
  // the semicolon is therefore dropped; in `#x ;` the space clears the flag first and the
  // semicolon ends a row.
  bool after_hash = false;
  for (const SyntaxNode& child : args.to_untyped().children()) {
    if (child.kind() == SyntaxKind::Named || child.kind() == SyntaxKind::Spread ||
        ast::Expr::from_untyped(child)) {
      tokens.push_back({K::Arg, &child});
      continue;
    }
    const bool was_after_hash = std::exchange(after_hash, false);
    switch (child.kind()) {
      case SyntaxKind::Space: tokens.push_back({K::Space, &child}); break;
      case SyntaxKind::Hash: after_hash = true; break;
      case SyntaxKind::LeftParen: tokens.push_back({K::OpenParen, &child}); break;
      case SyntaxKind::RightParen: tokens.push_back({K::CloseParen, &child}); break;
      case SyntaxKind::Comma: tokens.push_back({K::Comma, &child}); break;
      // A semicolon that ends an embedded code expression ends no row.
      case SyntaxKind::Semicolon:
        if (!was_after_hash) tokens.push_back({K::Semicolon, &child});
        break;
      default: break;
    }
  }
  return tokens;
}

// Replaces the positional items from `start` on by one array.
void group_row(std::vector<Arg>& rows, std::size_t start, Span span) {
  std::vector<Value> values;
  values.reserve(rows.size() - start);
  // Only the values are kept, not names or spans, so `rows` must hold positional items alone. With
  // nothing from `start` on, the row is an empty array.
  for (std::size_t i = start; i < rows.size(); ++i) values.push_back(std::move(rows[i].value.v));
  // Drops the moved-from items before the array takes their place, leaving exactly `start + 1`
  // entries.
  rows.resize(start);
  rows.push_back(Arg{span, std::nullopt, {Value::from_array(library::Array(std::move(values))), span}});
}

// Evaluates the arguments in source order and turns semicolons into rows. `1, 2; 3, 4` gives two
// positional arrays, `(1, 2)` and `(3, 4)`; without a row-ending semicolon the arguments stay
// flat. The result has a detached span, which the caller must set.
DiagResult<Args> eval_math_args(Vm& vm, ast::MathArgs args) {
  using K = MathArgToken::Kind;
  const std::vector<MathArgToken> tokens = math_arg_tokens(args);
  std::vector<Arg> named;
  std::vector<Arg> rows;
  // Everything before this index is a finished row, everything from it on belongs to the row being
  // collected.
  std::size_t row_start = 0;
  bool row_seen = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != K::Arg) continue;
    bool ends_row = false;
    // Looks ahead only as far as the next argument, so several semicolons in a row end one row,
    // not several.
    for (std::size_t j = i + 1; j < tokens.size() && tokens[j].kind != K::Arg; ++j) {
      if (tokens[j].kind == K::Semicolon) ends_row = true;
    }
    const SyntaxNode& node = *tokens[i].node;
    if (std::optional<ast::Named> pair = ast::Named::from_untyped(node)) {
      ast::Expr expr = pair->expr();
      SELVO_TRY(Value value, eval_expr(vm, expr));
      named.push_back(Arg{pair->span(), Str(pair->name().get()), {std::move(value), expr.span()}});
    } else if (std::optional<ast::Spread> spread = ast::Spread::from_untyped(node)) {
      SELVO_TRY(Value value, eval_expr(vm, spread->expr()));
      const Span span = spread->span();
      if (value.is_array()) {
        // Items of a spread array or dictionary have no place of their own in the source, so they
        // all take the span of the spread.
        for (const Value& item : value.as_array()) rows.push_back(Arg{span, std::nullopt, {item, span}});
      } else if (value.is_dict()) {
        for (const auto& [key, item] : value.as_dict()) named.push_back(Arg{span, key, {item, span}});
      } else if (value.is_args()) {
        // Spread arguments keep their own names and spans, and are sorted so that `rows` stays
        // purely positional, as `group_row` needs.
        for (const Arg& item : value.as_args().items) (item.name ? named : rows).push_back(item);
      } else if (!value.is_none()) {
        return utils::unexpected(
            error_at(span, "cannot spread " + std::string(value.ty().long_name())));
      }
    } else {
      ast::Expr expr = *ast::Expr::from_untyped(node);
      SELVO_TRY(Value value, eval_expr(vm, expr));
      rows.push_back(Arg{expr.span(), std::nullopt, {std::move(value), expr.span()}});
    }
    // Checked after the argument is stored, so the argument just before the semicolon, or all
    // items of a spread there, belong to the row that ends.
    if (ends_row) {
      group_row(rows, row_start, args.span());
      row_start = rows.size();
      row_seen = true;
    }
  }
  // Closes a last row that has no semicolon after it. In `1, 2;` nothing follows the first row,
  // the sizes are equal, and no empty row is added.
  if (row_seen && rows.size() > row_start) group_row(rows, row_start, args.span());
  // Named arguments come first in the list, whatever the source order; positional ones keep their
  // order among themselves.
  for (Arg& row : rows) named.push_back(std::move(row));
  return Args(Span::detached(), std::move(named));
}

// ---- Math calls ------------------------------------------------------------------

// A callee that is no function: the callee, then its arguments as written,
// in a group whose delimiters scale.
DiagResult<Value> call_as_content(Vm& vm, ast::MathCall call, const Value& callee,
                                  ast::Expr callee_expr) {
  using K = MathArgToken::Kind;
  const ast::MathArgs args = call.args();
  std::vector<Content> pieces;
  // Named and spread arguments are collected here so one pass reports all of them. An argument
  // that fails to evaluate returns at once instead.
  std::vector<SourceDiagnostic> errors;
  const std::string callee_text = callee_expr.to_untyped().full_text();
  auto symbol = [](std::string_view text, Span span) {
    Content content = Content::pack(library::foundations::SymbolElem{Str(text)});
    content.set_span(span);
    return content;
  };
  auto syntax_error = [&](const SyntaxNode& node, std::string_view what, std::string hint) {
    SourceDiagnostic error = SourceDiagnostic::error(
        node.span(), std::string(what) + "-argument syntax can only be used with functions");
    error.hints.push_back(library::Hint{library::DiagnosticSpan{callee_expr.span(), 0},
                                       SharedString("`" + callee_text + "` is not a function")});
    error.hint(std::move(hint));
    errors.push_back(std::move(error));
  };
  for (const MathArgToken& token : math_arg_tokens(args)) {
    const SyntaxNode& node = *token.node;
    switch (token.kind) {
      case K::Arg: {
        if (node.kind() == SyntaxKind::Named) {
          std::string text = node.full_text();
          // The first colon is the one after the name, so the hint for `a: b` suggests `a\: b`.
          text.replace(text.find(':'), 1, "\\:");
          syntax_error(node, "named", "to render the colon as text, escape it: `" + text + "`");
        } else if (node.kind() == SyntaxKind::Spread) {
          std::string text = node.full_text();
          // The hint for `..x` suggests `.. x`, which no longer reads as a spread.
          text.replace(text.find(".."), 2, ".. ");
          syntax_error(node, "spread", "to render the dots as text, add a space: `" + text + "`");
        } else {
          SELVO_TRY(Content piece, display_expr(vm, *ast::Expr::from_untyped(node)));
          pieces.push_back(std::move(piece));
        }
        break;
      }
      case K::Space: {
        Content space = shared_space();
        if (space.span().is_detached()) space.set_span(node.span());
        pieces.push_back(std::move(space));
        break;
      }
      case K::Comma: pieces.push_back(symbol(",", node.span())); break;
      case K::Semicolon: pieces.push_back(symbol(";", node.span())); break;
      case K::OpenParen: pieces.push_back(symbol("(", node.span())); break;
      case K::CloseParen: pieces.push_back(symbol(")", node.span())); break;
    }
  }
  // Raised only after the whole list was walked; from here on `pieces` covers every token.
  if (!errors.empty()) return utils::unexpected(DiagList(std::move(errors)));
  Content head = display(callee);
  // The head points at the callee and the group at the argument list, so each half of the result
  // can be located separately.
  if (head.span().is_detached()) head.set_span(callee_expr.span());
  math::LrElem group{};
  group.body = Content::pack(library::foundations::SequenceElem{std::move(pieces)});
  Content lr = Content::pack(std::move(group));
  lr.set_span(args.span());
  return packed(sequence({std::move(head), std::move(lr)}));
}

// Resolves the callee first and evaluates the arguments only once it is known to be a function.
// Exactly one path follows: a guarded call, with a method's receiver as first argument, or the
// content form of `call_as_content`.
DiagResult<Value> math_call(Vm& vm, ast::MathCall call) {
  const Span span = call.span();
  // Tested before the callee is evaluated, so calls nested too deeply end in a diagnostic here.
  if (!vm.engine.route.within(library::Route::kMaxCallDepth)) {
    return utils::unexpected(error_at(span, "maximum function call depth exceeded"));
  }
  const ast::Expr callee = call.callee();
  std::optional<Func> func;
  std::optional<Value> receiver;
  Value not_func;
  if (std::optional<ast::MathFieldAccess> access = callee.to<ast::MathFieldAccess>()) {
    SELVO_TRY(Value target, math_access(vm, access->target()));
    ast::MathIdent field = access->field();
    // The name alone is not enough: the call is refused only when the target is an array or
    // dictionary. Other targets may have a member of the same name and go on to be resolved.
    if (is_mutating_method(field.as_str()) && (target.is_array() || target.is_dict())) {
      return utils::unexpected(error_at(
          span, HintedString{"cannot call mutating methods in math",
                             {"try using code mode to call the method: `#" +
                              call.to_untyped().full_text() + "`"}}));
    }
    SELVO_TRY(FieldCallee resolved,
        resolve_field_callee(vm, access->to_untyped(), field.as_str(), field.span(), target, true));
    if (auto* method = std::get_if<Method>(&resolved)) {
      func = std::move(method->func);
      // Only a method has a receiver. A plain function found in a field is called with the written
      // arguments alone.
      receiver = std::move(method->receiver);
    } else if (auto* plain = std::get_if<Plain>(&resolved)) {
      func = std::move(plain->func);
    } else {
      // The member stays as what is set; the conversion error is dropped.
      library::DiscardWarnings discard;
      library::MessageResult<Value> value = field_by_name(target, field.as_str(), discard);
      if (value) not_func = std::move(value).value();
    }
  } else {
    SELVO_TRY(Value value, math_access(vm, callee));
    // Anything that converts to a function is called, not only function values. The cast is tried
    // before the value is moved, because the content form still needs it on failure.
    utils::Expected<Func, HintedString> cast = library::FromValue<Func>::cast(value);
    if (cast) {
      func = std::move(cast).value();
    } else {
      not_func = std::move(value);
    }
  }
  if (!func) return call_as_content(vm, call, not_func, callee);
  SELVO_TRY(Args args, eval_math_args(vm, call.args()));
  // `eval_math_args` leaves the span detached; the arguments take that of the whole call.
  args.span = span;
  if (receiver) {
    const Span receiver_span = callee.to<ast::MathFieldAccess>()->target().span();
    // Inserted in front of everything, named arguments included, so `x.f(a)` passes `x` first and
    // `a` second. The access is present here, since only that branch sets a receiver.
    args.insert(0, receiver_span, std::move(*receiver));
  }
  return call_guarded(vm, std::move(*func), std::move(args), span);
}

}  // namespace

DiagResult<Content> eval_math_body(Vm& vm, const SyntaxNode& math) {
  std::vector<Content> pieces;
  for (const SyntaxNode& child : math.children()) {
    std::optional<ast::Expr> expr = math_child(child);
    if (!expr) continue;
    // Reserves on the first expression only, so a body without any allocates nothing.
    if (pieces.empty()) pieces.reserve(4);
    SELVO_TRY(Content piece, display_expr(vm, *expr));
    pieces.push_back(std::move(piece));
  }
  return sequence(std::move(pieces));
}

// An empty optional means the expression is no math node and is left to the caller; an error
// inside a math node comes back as a filled optional holding the failure. Each `to` is
// dereferenced unchecked because its case has already fixed the kind.
std::optional<DiagResult<Value>> eval_math_node(Vm& vm, ast::Expr expr) {
  switch (expr.kind()) {
    case SyntaxKind::Equation: return equation(vm, *expr.to<ast::Equation>());
    case SyntaxKind::Math: {
      DiagResult<Content> body = eval_math_body(vm, expr.to_untyped());
      // The error is moved into a result of the other type, as a `DiagResult<Content>` is not what
      // this function returns.
      if (!body) return DiagResult<Value>(utils::unexpected(std::move(body).error()));
      return DiagResult<Value>(packed(std::move(body).value()));
    }
    case SyntaxKind::MathText: return DiagResult<Value>(math_text(*expr.to<ast::MathText>()));
    case SyntaxKind::MathIdent:
    case SyntaxKind::MathFieldAccess: return math_access(vm, expr);
    case SyntaxKind::MathAlignPoint: return DiagResult<Value>(packed(shared_align_point()));
    case SyntaxKind::MathDelimited: return delimited(vm, *expr.to<ast::MathDelimited>());
    case SyntaxKind::MathAttach: return attach(vm, *expr.to<ast::MathAttach>());
    case SyntaxKind::MathPrimes:
      return DiagResult<Value>(
          packed(Content::pack(math::PrimesElem{expr.to<ast::MathPrimes>()->count()})));
    case SyntaxKind::MathFrac: return frac(vm, *expr.to<ast::MathFrac>());
    case SyntaxKind::MathRoot: return root(vm, *expr.to<ast::MathRoot>());
    case SyntaxKind::MathCall: return math_call(vm, *expr.to<ast::MathCall>());
    default: return std::nullopt;
  }
}

}  // namespace selvo::eval
