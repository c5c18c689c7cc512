#include "selvo/eval/vm.hpp"

#include <memory>
#include <string>
#include <utility>

#include "selvo/library/foundations/styles.hpp"

namespace selvo::eval {

SourceDiagnostic FlowEvent::forbidden() const {
  switch (kind) {
    case Kind::Break: return SourceDiagnostic::error(span, "cannot break outside of loop");
    case Kind::Continue: return SourceDiagnostic::error(span, "cannot continue outside of loop");
    case Kind::Return: return SourceDiagnostic::error(span, "cannot return outside of function");
  }
  return SourceDiagnostic::error(span, "cannot return outside of function");
}

Vm::Vm(Engine engine_in, const Context& context_in, Scopes scopes_in, Span target)
    : Vm(std::move(engine_in), context_in, std::move(scopes_in), target, nullptr) {}

Vm::Vm(Engine engine_in, const Context& context_in, Scopes scopes_in, Span target,
       const Vm* caller)
    : engine(std::move(engine_in)),
      context(&context_in),
      scopes(std::move(scopes_in)),
      file(target.id()) {
  find_inspected(caller);
}

Vm::Vm(Engine&& engine_in, const Context& context_in, const library::Scope& captured,
       Span target, const Vm* caller)
    : engine(std::move(engine_in)), context(&context_in), file(target.id()) {
  scopes.captured = captured;
  find_inspected(caller);
}

void Vm::find_inspected(const Vm* caller) {
  if (!file) return;
  inspected = caller != nullptr && caller->file == file ? caller->inspected
                                                         : engine.traced.get(*file);
}

void Vm::bind(ast::Ident ident, Binding&& binding) {
  note_bound(ident, binding.value);
  scopes.top.bind(ident.get(), std::move(binding));
}

void Vm::note_bound(ast::Ident ident, const Value& value) {
  if (inspected && *inspected == ident.span()) trace(value);
  if (ident.as_str() == "is") {
    warn(SourceDiagnostic::warning(
             ident.span(),
             "`is` will likely become a keyword in future versions and will not be allowed as "
             "an identifier")
             .with_hint("rename this variable to avoid future errors")
             .with_hint("try `is_` instead"));
  }
}

void Vm::trace(const Value& value) {
  // Styles are known only inside layout; the error of a context without
  // them is dropped.
  std::shared_ptr<const library::Styles> styles;
  if (context->styles != nullptr) {
    styles = std::make_shared<const library::Styles>(context->styles->to_map());
  }
  engine.sink.value(library::ObservedValue{std::make_shared<const Value>(value), std::move(styles)});
}

void Vm::warn(SourceDiagnostic warning) { engine.sink.warn(std::move(warning)); }

HintedString hint_if_shadowed_std(const Vm& vm, ast::Expr callee, HintedString message) {
  if (std::optional<ast::Ident> ident = callee.to<ast::Ident>()) {
    if (vm.scopes.check_std_shadowed(ident->as_str())) {
      message.hints.push_back("use `std." + std::string(ident->as_str()) +
                              "` to access the shadowed standard library function");
    }
  }
  return message;
}

}  // namespace selvo::eval
