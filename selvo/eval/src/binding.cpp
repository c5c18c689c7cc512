// Let bindings, destructuring assignment and the one pattern walk behind
// both: binding creates variables, assignment writes existing places.

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "rules.hpp"
#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/foundations/repr.hpp"

namespace selvo::eval {
namespace {

using library::Array;
using library::Dict;

// Takes a value apart along a pattern and stores each piece, with the mode deciding at the leaves
// whether a piece becomes a new variable or overwrites an existing place. The walk recurses
// through parentheses and nested destructuring until it reaches a plain expression, which single
// handles. Arrays are matched by position and dictionaries by key. Pieces are stored as the walk
// meets them, so those ahead of a failing item are already stored when the error is returned.
DiagResult<void> walk(Vm& vm, PatternMode mode, ast::Pattern pattern, Value&& value);

// Stores one value at a leaf of the pattern. Binding accepts identifiers alone, while assignment
// takes whatever expression access can resolve to a place.
DiagResult<void> single(Vm& vm, PatternMode mode, ast::Expr expr, Value&& value) {
  if (mode == PatternMode::Bind) return bind_expr(vm, expr, std::move(value));
  // The path starts empty for each place, as it does for the in-place methods before they call
  // access.
  vm.place_path.clear();
  SELVO_TRY(Value* place, access(vm, expr));
  // Read before the move, since the value no longer holds its contents afterwards and note_write
  // needs the depth of what was stored.
  const std::uint32_t depth = value.depth();
  *place = std::move(value);
  return note_write(vm, depth, expr.span());
}

DiagList missing_key(Span span, std::string_view key) {
  return error_at(span, library::dict::missing_key(key).view());
}

// Matches items to elements from left to right, with `at` as the next unread element. Elements are
// copied out, so the source array stays intact throughout.
DiagResult<void> destructure_array(Vm& vm, PatternMode mode, ast::Destructuring pattern,
                                   const Array& array) {
  const std::size_t len = array.size();
  std::size_t count = 0;
  // The spread's share depends on how many items follow it, so all are counted before the first is
  // matched.
  for ([[maybe_unused]] const ast::DestructuringItem& item : pattern.items()) ++count;
  std::size_t at = 0;
  for (const ast::DestructuringItem& item : pattern.items()) {
    if (const auto* inner = std::get_if<ast::Pattern>(&item)) {
      if (at >= len) return utils::unexpected(DiagList{array_length_error(pattern, len)});
      SELVO_CHECK(walk(vm, mode, *inner, Value(array[at])));
      ++at;
    } else if (const auto* spread = std::get_if<ast::Spread>(&item)) {
      // The sink takes what the other items leave.
      if (count > len + 1) return utils::unexpected(DiagList{array_length_error(pattern, len)});
      // The count includes the spread itself, hence the extra one: five elements against `(a,
      // ..rest, b)` give 5 + 1 - 3 = 3 for `rest`, and two elements give it an empty array. The
      // check above keeps this unsigned subtraction from wrapping.
      const std::size_t taken = len + 1 - count;
      // Keeps the copied range inside the array when a pattern has more than one spread: `(..a,
      // ..b)` on three elements takes two, then would need elements up to 4.
      if (at + taken > len) return utils::unexpected(DiagList{array_length_error(pattern, len)});
      if (std::optional<ast::Expr> sink = spread->sink_expr()) {
        const auto first = array.begin() + static_cast<std::ptrdiff_t>(at);
        Array rest(std::vector<Value>(first, first + static_cast<std::ptrdiff_t>(taken)));
        SELVO_CHECK(single(vm, mode, *sink, Value::from_array(std::move(rest))));
      }
      // Advances even for a bare `..`, which skips its elements without storing them.
      at += taken;
    } else {
      return utils::unexpected(error_at(std::get<ast::Named>(item).span(),
                                        "cannot destructure named pattern from an array"));
    }
  }
  // Without a spread, unread elements are an error: `(a, b)` on three elements stops with `at` at
  // 2.
  if (at < len) return utils::unexpected(DiagList{array_length_error(pattern, len)});
  return {};
}

// Matches items by key, so their order need not follow the dictionary's. Keys that are used get
// recorded in `taken`, which decides what a sink receives.
DiagResult<void> destructure_dict(Vm& vm, PatternMode mode, ast::Destructuring pattern,
                                  const Dict& dict) {
  std::vector<std::string_view> taken;
  std::optional<ast::Expr> sink;
  bool has_sink = false;
  for (const ast::DestructuringItem& item : pattern.items()) {
    if (const auto* inner = std::get_if<ast::Pattern>(&item)) {
      std::optional<ast::Ident> name;
      // The shorthand form needs an identifier, because that one name serves as both the key and
      // the target.
      if (std::optional<ast::Expr> expr = inner->normal()) name = expr->to<ast::Ident>();
      if (!name) {
        return utils::unexpected(
            error_at(inner->span(), "cannot destructure unnamed pattern from dictionary"));
      }
      const Value* found = dict.find(name->as_str());
      if (found == nullptr) return utils::unexpected(missing_key(name->span(), name->as_str()));
      SELVO_CHECK(single(vm, mode, *name, Value(*found)));
      taken.push_back(name->as_str());
    } else if (const auto* named = std::get_if<ast::Named>(&item)) {
      ast::Ident key = named->name();
      const Value* found = dict.find(key.as_str());
      if (found == nullptr) return utils::unexpected(missing_key(key.span(), key.as_str()));
      SELVO_CHECK(walk(vm, mode, named->pattern(), Value(*found)));
      // The key counts as taken whatever its pattern does with the value, so `(a: _, ..rest)`
      // keeps `a` out of `rest`.
      taken.push_back(key.as_str());
    } else {
      has_sink = true;
      sink = std::get<ast::Spread>(item).sink_expr();
    }
  }
  // The sink comes last wherever it stands: it holds what nothing took.
  if (has_sink && sink) {
    Dict rest;
    for (const auto& [key, entry] : dict) {
      if (std::find(taken.begin(), taken.end(), key.view()) == taken.end()) {
        rest.insert(key, entry);
      }
    }
    return single(vm, mode, *sink, Value::from_dict(std::move(rest)));
  }
  // Keys that no item names are ignored here, unlike leftover array elements: `(a)` matches a
  // dictionary holding `a` and `b`.
  return {};
}

DiagResult<void> walk(Vm& vm, PatternMode mode, ast::Pattern pattern, Value&& value) {
  switch (pattern.kind()) {
    case ast::Pattern::Kind::Normal: return single(vm, mode, *pattern.normal(), std::move(value));
    // The placeholder accepts a value of whatever type and discards it.
    case ast::Pattern::Kind::Placeholder: return {};
    case ast::Pattern::Kind::Parenthesized:
      return walk(vm, mode, pattern.parenthesized()->pattern(), std::move(value));
    case ast::Pattern::Kind::Destructuring: break;
  }
  ast::Destructuring destructuring = *pattern.destructuring();
  // The value is passed by reference and outlives the call, which lets the helpers copy pieces
  // from it while they store.
  if (value.is_array()) return destructure_array(vm, mode, destructuring, value.as_array());
  if (value.is_dict()) return destructure_dict(vm, mode, destructuring, value.as_dict());
  return utils::unexpected(error_at(
      destructuring.span(), "cannot destructure " + std::string(value.ty().long_name())));
}

}  // namespace

DiagResult<void> bind_expr(Vm& vm, ast::Expr expr, Value&& value) {
  std::optional<ast::Ident> ident = expr.to<ast::Ident>();
  if (!ident) return utils::unexpected(error_at(expr.span(), "cannot assign to this expression"));
  vm.bind(*ident, Binding{.value = std::move(value), .span = ident->span()});
  return {};
}

DiagResult<void> bind_pattern(Vm& vm, ast::Pattern pattern, Value&& value) {
  return walk(vm, PatternMode::Bind, pattern, std::move(value));
}

DiagResult<void> assign_pattern(Vm& vm, ast::Pattern pattern, Value&& value) {
  return walk(vm, PatternMode::Assign, pattern, std::move(value));
}

// Words the mismatch from the pattern items alone, leaving the spread out of the count. For `(a,
// b)` and length 3 it reports too many elements and expects 2; for `(a, ..rest, b)` and length 1
// it reports not enough and expects at least 2.
SourceDiagnostic array_length_error(ast::Destructuring pattern, std::size_t len) {
  std::size_t count = 0;
  bool spread = false;
  for (const ast::DestructuringItem& item : pattern.items()) {
    if (std::holds_alternative<ast::Pattern>(item)) ++count;
    if (std::holds_alternative<ast::Spread>(item)) spread = true;
  }
  const char* quantifier = len > count ? "too many" : "not enough";
  std::string expected;
  if (spread) {
    expected = count == 1 ? "at least 1 element" : "at least " + std::to_string(count) + " elements";
  } else if (count == 0) {
    expected = "an empty array";
  } else if (count == 1) {
    expected = "a single element";
  } else {
    expected = std::to_string(count) + " elements";
  }
  return SourceDiagnostic::error(pattern.span(),
                                 std::string(quantifier) + " elements to destructure")
      .with_hint("the provided array has a length of " + std::to_string(len) +
                 ", but the pattern expects " + expected);
}

DiagResult<Value> eval_let(Vm& vm, ast::LetBinding let) {
  Value value;
  if (std::optional<ast::Expr> init = let.init()) {
    SELVO_TRY(Value evaluated, eval_expr(vm, *init));
    value = std::move(evaluated);
  }
  // A pending event (a `break` or `return` in the initializer) binds nothing.
  if (vm.flow) return Value();
  const ast::LetBindingKind kind = let.kind();
  // A plain name is bound directly, without going through the pattern walk.
  if (const auto* name = std::get_if<ast::Ident>(&kind)) {
    Binding binding;
    binding.value = std::move(value);
    binding.span = name->span();
    vm.bind(*name, std::move(binding));
    return Value();
  }
  SELVO_CHECK(bind_pattern(vm, std::get<ast::Pattern>(kind), std::move(value)));
  return Value();
}

// The right side is evaluated in full before a place is written, so `(a, b) = (b, a)` swaps the
// two from their old values.
DiagResult<Value> eval_destruct_assignment(Vm& vm, ast::DestructAssignment assignment) {
  SELVO_TRY(Value value, eval_expr(vm, assignment.value()));
  SELVO_CHECK(assign_pattern(vm, assignment.pattern(), std::move(value)));
  return Value();
}

}  // namespace selvo::eval
