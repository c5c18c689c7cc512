// Places that assignments and in-place methods write to.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules.hpp"
#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/foundations/limits.hpp"
#include "selvo/library/foundations/types.hpp"

namespace selvo::eval {
namespace {

using library::BindingOrigin;

// Loops rather than unwrapping once: `((x))` takes two passes and comes out as `x`. An expression
// without parentheses comes back unchanged.
ast::Expr unparenthesize(ast::Expr expr) {
  while (std::optional<ast::Parenthesized> group = expr.to<ast::Parenthesized>()) {
    expr = group->expr();
  }
  return expr;
}

// Never yields a place. The expression is still evaluated first, so an error inside it is reported
// in preference to this one.
DiagResult<Value*> temporary(Vm& vm, ast::Expr expr) {
  SELVO_CHECK(eval_expr(vm, expr));
  return utils::unexpected(error_at(expr.span(), "cannot mutate a temporary value"));
}

DiagResult<Value*> access_ident(Vm& vm, ast::Ident ident) {
  // Traced before the place is handed out, so the recorded value is the one the variable held
  // before the write. A name that is not found is left for the lookup below to report.
  if (vm.inspected && *vm.inspected == ident.span()) {
    if (auto found = vm.scopes.get(ident.as_str())) vm.trace((*found)->value);
  }
  // Only the scope that holds the name is made its own.
  Binding* found = vm.scopes.find_mut(ident.as_str());
  // This second lookup supplies the hinted error for an unknown name; should it find a binding
  // after all, that one is used.
  if (found == nullptr) [[unlikely]] {
    library::HintedResult<Binding*> missing = vm.scopes.get_mut(ident.as_str());
    if (!missing) return utils::unexpected(error_at(ident.span(), missing.error()));
    found = *missing;
  }
  Binding& binding = *found;
  if (binding.origin != BindingOrigin::Normal) {
    const char* owner =
        binding.origin == BindingOrigin::CapturedByFunction ? "function" : "context expression";
    return utils::unexpected(error_at(ident.span(), std::string("variables from outside the ") +
                                                        owner +
                                                        " are read-only and cannot be modified"));
  }
  return &binding.value;
}

// For `a.b.c` the recursion leaves `a` and then `a.b` on `vm.place_path`, and the result points at
// the entry `c`, which is not on the path itself.
DiagResult<Value*> access_field(Vm& vm, ast::FieldAccess field) {
  SELVO_TRY(library::Dict* dict, field_target_dict(vm, field));
  library::HintedResult<Value*> entry = library::dict::at_mut(*dict, field.field().as_str());
  if (!entry) return utils::unexpected(error_at(field.span(), entry.error()));
  return *entry;
}

DiagResult<Value*> access_call(Vm& vm, ast::FuncCall call) {
  std::optional<ast::FieldAccess> callee = call.callee().to<ast::FieldAccess>();
  const std::string_view method = callee ? callee->field().as_str() : std::string_view();
  if (!callee || (method != "at" && method != "first" && method != "last")) {
    return temporary(vm, call);
  }
  // Arguments are evaluated before the receiver is resolved: an argument can run code that writes
  // to the same variable, which could leave an already obtained `receiver` pointer stale and
  // disturb `vm.place_path`.
  SELVO_TRY(Args args, eval_args(vm, call.args()));
  args.span = call.span();
  SELVO_TRY(Value* receiver, access(vm, callee->target()));
  Value& target = *receiver;
  const Span span = call.span();
  Value* place = nullptr;
  // In `a.at(0).at(1)` the inner call has already pushed `a`, so this adds `a.at(0)` behind it and
  // keeps the path outermost first.
  if (target.is_array() || target.is_dict()) vm.place_path.push_back(&target);
  if (target.is_array()) {
    library::Array& array = target.as_array_mut();
    if (method == "at") {
      SELVO_TRY(std::int64_t index, args.expect<std::int64_t>("index"));
      library::MessageResult<Value*> found = library::array::at_mut(array, index);
      if (!found) return utils::unexpected(error_at(span, found.error().view()));
      place = *found;
    } else {
      library::MessageResult<Value*> found =
          method == "first" ? library::array::first_mut(array) : library::array::last_mut(array);
      if (!found) return utils::unexpected(error_at(span, found.error().view()));
      place = *found;
    }
  } else if (target.is_dict() && method == "at") {
    SELVO_TRY(library::Str key, args.expect<library::Str>("key"));
    library::HintedResult<Value*> found = library::dict::at_mut(target.as_dict_mut(), key.view());
    if (!found) return utils::unexpected(error_at(span, found.error()));
    place = *found;
  } else {
    // A method the type does have, but which gives no place, is called a temporary value; an
    // unknown one is named as missing. A dictionary's `first` or `last` also ends up here.
    const library::Scope& scope = library::type_scope(target.ty());
    if (scope.get(method) != nullptr) {
      return utils::unexpected(error_at(span, "cannot mutate a temporary value"));
    }
    return utils::unexpected(error_at(span, "type " + std::string(target.ty().long_name()) +
                                                " has no method `" + std::string(method) + "`"));
  }
  // Comes after the branches because `at` must take its index or key out of `args` first; `first`
  // and `last` take nothing.
  SELVO_CHECK(std::move(args).finish());
  return place;
}

}  // namespace

DiagResult<library::Dict*> field_target_dict(Vm& vm, ast::FieldAccess field) {
  SELVO_TRY(Value* place, access(vm, field.target()));
  Value& value = *place;
  if (value.is_dict()) {
    vm.place_path.push_back(&value);
    return &value.as_dict_mut();
  }
  const std::string type(value.ty().long_name());
  const Span span = field.target().span();
  // From here on every path is an error, and the value's type only picks the wording.
  switch (value.kind()) {
    case Kind::Symbol:
    case Kind::Content:
    case Kind::Func:
    case Kind::Args:
    case Kind::Module:
      return utils::unexpected(error_at(span, "cannot mutate fields on " + type));
    default: break;
  }
  const std::string_view name = value.ty().short_name();
  if (name == "alignment" || name == "stroke" || name == "relative" || name == "version" ||
      name == "length") {
    return utils::unexpected(error_at(
        span, HintedString{"fields on " + type + " are not yet mutable",
                           {"try creating a new " + type + " with the updated field value instead"}}));
  }
  return utils::unexpected(error_at(span, type + " does not have accessible fields"));
}

// Walks the path from the innermost container outwards. Each container is raised for what was put
// into it, and its own resulting depth is then passed to the next one out. With the path `a`,
// `a.b`, the depth of `a.b` is settled before `a` is raised.
DiagResult<void> note_write(Vm& vm, std::uint32_t depth, Span span) {
  std::vector<Value*>& path = vm.place_path;
  for (auto container = path.rbegin(); container != path.rend(); ++container) {
    (*container)->raise_depth(depth);
    depth = (*container)->depth();
  }
  // Empty when the place was a plain variable, which has no container to deepen.
  if (path.empty()) return {};
  Value* outermost = path.front();
  // Cleared, not given away: the next write reuses its room.
  path.clear();
  // Checking the outermost container is enough, since the depths below were carried up to it. The
  // path is already cleared, so a failure here leaves no stale pointers for the next write.
  return check_depth(*outermost, span);
}

// A depth equal to `kMaxValueDepth` still passes; one more is refused.
DiagResult<void> check_depth(const Value& value, Span span) {
  if (value.depth() <= library::kMaxValueDepth) return {};
  return utils::unexpected(error_at(span, library::kValueDepthMessage));
}

// Fields and calls recurse back here for their targets until a variable or a temporary is reached.
// Containers passed on the way gather in `vm.place_path`, which `note_write` empties, not this
// function.
DiagResult<Value*> access(Vm& vm, ast::Expr expr) {
  expr = unparenthesize(expr);
  if (std::optional<ast::Ident> ident = expr.to<ast::Ident>()) return access_ident(vm, *ident);
  if (std::optional<ast::FieldAccess> field = expr.to<ast::FieldAccess>()) {
    return access_field(vm, *field);
  }
  if (std::optional<ast::FuncCall> call = expr.to<ast::FuncCall>()) return access_call(vm, *call);
  return temporary(vm, expr);
}

}  // namespace selvo::eval
