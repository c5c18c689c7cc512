// Reading any parsed tree through the typed views must never fault: every
// accessor of every node answers with a value, a placeholder or an absence.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "selvo/syntax/ast.hpp"
#include "selvo/syntax/parser.hpp"

namespace {

using namespace selvo::syntax;
using namespace selvo::syntax::ast;

// Keeps results alive so that the reads are not optimised away.
std::size_t total = 0;
// The sum is unsigned and compared with nothing, so wrapping around is acceptable, also for
// negative values cast on the way in.
void add(std::size_t value) { total += value; }

void touch(const Expr& expr) { add(static_cast<std::size_t>(expr.kind())); }
// Lets callers pass an accessor's result without testing it first: an absent expression adds
// nothing.
void touch(const std::optional<Expr>& expr) {
  if (expr) touch(*expr);
}
void touch(const Pattern& pattern) { add(pattern.bindings().size()); }

// Offers the node to each view in turn. The tests are independent rather than an else-if chain,
// because one node can answer to several views, such as a pattern that is also a parenthesized
// expression. A view that doesn't match yields an empty result and its line is skipped.
void read(const SyntaxNode& node) {
  if (auto v = Pattern::from_untyped(node)) touch(*v);
  if (auto v = Escape::from_untyped(node)) add(v->get());
  if (auto v = Shorthand::from_untyped(node)) add(v->get());
  if (auto v = MathShorthand::from_untyped(node)) add(v->get());
  if (auto v = MathText::from_untyped(node)) add(static_cast<std::size_t>(v->get().kind));
  if (auto v = Int::from_untyped(node)) add(static_cast<std::size_t>(v->get()));
  // Compares instead of casting, since converting a double that is out of range for the integer
  // type is undefined behaviour and a fuzzed literal can be huge.
  if (auto v = Float::from_untyped(node)) add(static_cast<std::size_t>(v->get() != 0.0));
  if (auto v = Numeric::from_untyped(node)) add(static_cast<std::size_t>(v->get().second));
  if (auto v = Str::from_untyped(node)) add(v->get().size());
  if (auto v = Label::from_untyped(node)) add(v->get().size());
  if (auto v = Ref::from_untyped(node)) add(v->target().size() + v->supplement().has_value());
  if (auto v = Raw::from_untyped(node)) add(v->block() + v->lang().has_value());
  if (auto v = Heading::from_untyped(node)) add(v->depth());
  if (auto v = EnumItem::from_untyped(node)) add(v->number().value_or(0));
  // Asking whether the lists are empty is enough to make both bodies collect their expressions.
  if (auto v = TermItem::from_untyped(node)) add(v->term().exprs().empty() + v->description().exprs().empty());
  if (auto v = Equation::from_untyped(node)) add(v->block());
  // The comma keeps both reads inside the one if statement. With a semicolon the second would fall
  // outside the scope of v.
  if (auto v = MathFieldAccess::from_untyped(node)) touch(v->target()), add(v->field().as_str().size());
  if (auto v = MathCall::from_untyped(node)) touch(v->callee());
  if (auto v = MathDelimited::from_untyped(node)) touch(v->open()), touch(v->close());
  if (auto v = MathAttach::from_untyped(node)) {
    touch(v->base()), touch(v->top()), touch(v->bottom());
    if (auto primes = v->primes()) add(primes->count());
  }
  if (auto v = MathFrac::from_untyped(node)) touch(v->num()), touch(v->denom());
  if (auto v = MathRoot::from_untyped(node)) touch(v->radicand()), add(v->index().value_or(0));
  // The same parentheses are read as an expression and as a pattern, whichever the source meant,
  // as both accessors must cope with either.
  if (auto v = Parenthesized::from_untyped(node)) touch(v->expr()), touch(v->pattern());
  // Only the index of the variant alternative is added here. The item's own node is read when the
  // recursion below reaches it.
  if (auto v = Array::from_untyped(node)) for (const auto& item : v->items()) add(item.index());
  if (auto v = Dict::from_untyped(node)) for (const auto& item : v->items()) add(item.index());
  if (auto v = Named::from_untyped(node)) touch(v->expr()), touch(v->pattern()), add(v->name().as_str().size());
  if (auto v = Keyed::from_untyped(node)) touch(v->key()), touch(v->expr());
  // All three readings are requested regardless of where the spread stands, so absent answers are
  // exercised too.
  if (auto v = Spread::from_untyped(node)) touch(v->expr()), touch(v->sink_expr()), add(v->sink_ident().has_value());
  if (auto v = Unary::from_untyped(node)) touch(v->expr()), add(static_cast<std::size_t>(v->op()));
  if (auto v = Binary::from_untyped(node)) touch(v->lhs()), touch(v->rhs()), add(static_cast<std::size_t>(v->op()));
  if (auto v = FieldAccess::from_untyped(node)) touch(v->target()), add(v->field().as_str().size());
  if (auto v = FuncCall::from_untyped(node)) {
    touch(v->callee());
    for (const auto& arg : v->args().items()) add(arg.index());
  }
  if (auto v = Closure::from_untyped(node)) {
    touch(v->body());
    add(v->name().has_value());
    for (const auto& param : v->params().children()) {
      // Parameters of other kinds are passed over here and left to the recursion over children.
      if (auto* pattern = std::get_if<Pattern>(&param)) touch(*pattern);
    }
  }
  if (auto v = LetBinding::from_untyped(node)) {
    touch(v->init());
    // Held in a local because get_if takes the address of the variant, and the pattern pointer
    // must stay valid while it is touched.
    auto kind = v->kind();
    if (auto* pattern = std::get_if<Pattern>(&kind)) touch(*pattern);
  }
  if (auto v = DestructAssignment::from_untyped(node)) touch(v->pattern()), touch(v->value());
  if (auto v = SetRule::from_untyped(node)) touch(v->target()), touch(v->condition()), add(v->args().items().empty());
  if (auto v = ShowRule::from_untyped(node)) touch(v->selector()), touch(v->transform());
  if (auto v = Contextual::from_untyped(node)) touch(v->body());
  if (auto v = Conditional::from_untyped(node)) touch(v->condition()), touch(v->if_body()), touch(v->else_body());
  if (auto v = WhileLoop::from_untyped(node)) touch(v->condition()), touch(v->body());
  if (auto v = ForLoop::from_untyped(node)) touch(v->pattern()), touch(v->iterable()), touch(v->body());
  if (auto v = ModuleImport::from_untyped(node)) {
    touch(v->source());
    add(v->bare_name().has_value() + v->new_name().has_value());
    // The optional is tested before the variant, and the variant before std::get, which would
    // throw on another alternative. The imports local outlives the loop that reads from it.
    if (auto imports = v->imports(); imports && std::holds_alternative<ImportItems>(*imports)) {
      for (const auto& item : std::get<ImportItems>(*imports).iter()) {
        // Items that aren't renamed are skipped, so original_name and new_name are read only where
        // both exist.
        if (auto* renamed = std::get_if<RenamedImportItem>(&item)) {
          add(renamed->original_name().as_str().size() + renamed->new_name().as_str().size());
        }
      }
    }
  }
  if (auto v = ModuleInclude::from_untyped(node)) touch(v->source());
  if (auto v = FuncReturn::from_untyped(node)) touch(v->body());
  if (auto v = Destructuring::from_untyped(node)) add(v->bindings().size());
  // Descends after the node itself has been read, one call level per tree level, so stack use
  // grows with nesting depth.
  for (const SyntaxNode& child : node.children()) read(child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built from pointer and length, so NUL bytes in the input are kept and an empty input is valid.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The same bytes go through all three entry points, since code and math views would seldom be
  // reached from markup alone. The returned tree is a temporary that lives until read has
  // finished. No result is compared: a failure shows as a crash.
  for (SyntaxNode (*entry)(std::string_view) : {&parse, &parse_code, &parse_math}) read(entry(text));
  return 0;
}
