// Field access: dictionary entries, members of scopes, symbol modifiers,
// version components, element fields and the built-in fields of lengths.

#include <string>
#include <utility>

#include "rules.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/foundations/module.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/foundations/types.hpp"
#include "selvo/library/layout/alignment.hpp"
#include "selvo/library/visualize/stroke_value.hpp"

namespace selvo::eval {
namespace {

using library::MessageResult;
using library::SharedString;

// The message carries no source position; read_field puts the field's span on it when it turns the
// failure into a diagnostic.
MessageResult<Value> fail(std::string message) {
  return utils::unexpected(SharedString(message));
}

// A member of a function's, type's or module's scope, with the warning of
// a deprecated binding.
std::optional<Value> member(const Scope* scope, std::string_view name,
                            library::WarningSink& sink) {
  // A null scope is treated like an empty one, so callers can pass on what Func::scope() gives
  // without testing it first.
  const Binding* binding = scope != nullptr ? scope->get(name) : nullptr;
  if (binding == nullptr) return std::nullopt;
  // The warning goes out only when the name was found, and the lookup still succeeds with the
  // binding's value.
  if (binding->deprecation) sink.emit(binding->deprecation->to_hinted());
  return binding->value;
}

// Keeps two failures apart: a name the element doesn't define, and a field it defines but that
// holds no value on this content yet.
MessageResult<Value> content_field(const Content& content, std::string_view name) {
  const std::string element(content.elem().name());
  const auto missing = [&] {
    return fail(element + " does not have field " + library::string_literal(name));
  };
  // The label is kept on the content itself rather than in the element's field table, so it is
  // answered before field_id is asked. Content without a label reports the field as missing.
  if (name == "label") {
    if (std::optional<library::Label> label = content.label()) return Value::from_label(*label);
    return missing();
  }
  std::optional<std::uint8_t> id = content.elem().field_id(name);
  if (!id) return missing();
  // The id from field_id is the index into the vtable's field list, so both have to come from the
  // same element.
  const library::ElementField& field = content.vtable().fields[*id];
  // A field that isn't built is never read through get; it ends in the same error as one whose get
  // gives nothing.
  std::optional<Value> value = field.is_built() ? field.get(content) : std::nullopt;
  if (!value) {
    return fail("field " + library::string_literal(name) + " in " + element +
                " is not known at this point");
  }
  return std::move(*value);
}

MessageResult<Value> func_field(const Func& start, std::string_view name,
                                library::WarningSink& sink) {
  // Bound arguments are peeled off first, so a function wrapped twice with arguments is answered
  // from the scope of the innermost one. The pointer stays inside start, which must outlive the
  // walk.
  const Func* func = &start;
  while (const Func* inner = func->with_inner()) func = inner;
  // Tested after the unwrapping, so a closure with bound arguments is refused just like the bare
  // closure.
  if (func->kind() == Func::Kind::Closure || func->kind() == Func::Kind::Plugin) {
    return fail("cannot access fields on user-defined functions");
  }
  if (std::optional<Value> found = member(func->scope(), name, sink)) return std::move(*found);
  if (std::optional<std::string_view> func_name = func->name()) {
    return fail("function `" + std::string(*func_name) + "` does not contain field `" +
                std::string(name) + "`");
  }
  return fail("function does not contain field `" + std::string(name) + "`");
}

// The fields of the kinds that have built-in ones.
MessageResult<Value> builtin_field(const Value& target, std::string_view name) {
  const std::string type(target.ty().long_name());
  if (target.is_length()) {
    const library::Length length = target.as_length();
    // For a length of 3pt + 2em, `em` gives the float 2 and `abs` gives the length 3pt with no em
    // part.
    if (name == "em") return Value::from_float(length.em.get());
    if (name == "abs") return Value::from_length(library::Length::from_abs(length.abs));
    return fail(type + " does not contain field " + library::string_literal(name));
  }
  if (target.is_rel()) {
    const library::Rel rel = target.as_rel();
    // For 50% + 1cm, `ratio` gives 50% and `length` gives 1cm. The length part is a full length,
    // so its own `em` and `abs` can be read in turn.
    if (name == "ratio") return Value::from_ratio(rel.rel);
    if (name == "length") return Value::from_length(rel.abs);
    return fail(type + " does not contain field " + library::string_literal(name));
  }
  if (const library::Stroke<library::Length>* stroke = library::stroke_of(target)) {
    if (std::optional<Value> field = library::stroke_field(*stroke, name)) return std::move(*field);
    return fail(type + " does not contain field " + library::string_literal(name));
  }
  if (const std::optional<library::Alignment> align = library::Alignment::from_value(target)) {
    // A one-axis alignment has none on the other axis.
    if (name == "x") return align->x() ? library::into_value(*align->x()) : Value::none();
    if (name == "y") return align->y() ? library::into_value(*align->y()) : Value::none();
    return fail(type + " does not contain field " + library::string_literal(name));
  }
  // Reached when the value is none of the kinds tested above, so the message names the type and
  // not the field.
  return fail("cannot access fields on type " + type);
}

}  // namespace

// Dispatches on the kind of the target. Errors come back as bare messages and deprecations go to
// the sink, so the lookup itself needs no source position.
MessageResult<Value> field_by_name(const Value& target, std::string_view name,
                                   library::WarningSink& sink) {
  switch (target.kind()) {
    case Kind::Symbol: {
      // A modifier yields another symbol, so accesses can be chained, each one starting from the
      // symbol the previous one gave.
      SELVO_TRY(auto applied, target.as_symbol().apply_modifier(name));
      if (applied.deprecation_warning) sink.emit(HintedString{*applied.deprecation_warning, {}});
      return Value::from_symbol(std::move(applied.symbol));
    }
    case Kind::Version: {
      SELVO_TRY(auto component, target.as_version().component(name));
      return Value::from_int(component);
    }
    case Kind::Content: return content_field(target.as_content(), name);
    case Kind::Dict: {
      // The entry is copied out of the dictionary, so the result doesn't depend on the target
      // staying alive.
      if (const Value* entry = target.as_dict().find(name)) return *entry;
      return fail("dictionary does not contain key " + library::string_literal(name));
    }
    case Kind::Func: return func_field(target.as_func(), name, sink);
    case Kind::Args: return target.as_args().field(name);
    case Kind::Type: {
      if (std::optional<Value> found = member(&library::type_scope(target.as_type()), name, sink)) {
        return std::move(*found);
      }
      return fail("type " + std::string(target.as_type().long_name()) +
                  " does not contain field `" + std::string(name) + "`");
    }
    case Kind::Module: {
      const library::Module& module = target.as_module();
      if (std::optional<Value> found = member(&module.scope(), name, sink)) {
        return std::move(*found);
      }
      if (module.name()) {
        return fail("module `" + module.name()->str() + "` does not contain `" +
                    std::string(name) + "`");
      }
      return fail("module does not contain `" + std::string(name) + "`");
    }
    default: return builtin_field(target, name);
  }
}

namespace {

// The settable field an element function's name reads from the styles in
// force, when no member of its scope has that name.
const library::ElementField* styled_field(const Value& target, std::string_view name) {
  // A null result sends read_field to the ordinary lookup. Labels take that way because they
  // aren't in the field table.
  if (!target.is_func() || name == "label") return nullptr;
  const Func& func = target.as_func();
  // A function with bound arguments isn't read from the styles; func_field unwraps it and looks in
  // its scope instead.
  if (func.with_inner() != nullptr) return nullptr;
  const std::optional<library::Element> element = func.element();
  if (!element) return nullptr;
  const std::optional<std::uint8_t> id = element->field_id(name);
  if (!id) return nullptr;
  const Scope* scope = func.scope();
  // A scope member wins over a settable field of the same name.
  if (scope != nullptr && scope->get(name) != nullptr) return nullptr;
  return &element->vtable().fields[*id];
}

}  // namespace

// Ordinary targets go straight to the lookup. For a field picked by styled_field the styles are
// tried first, and the lookup then serves to word the error when they give no value.
DiagResult<Value> read_field(Vm& vm, Value target, std::string_view name, Span field_span) {
  library::SpanWarningSink sink(vm.engine.sink, field_span);
  // A field of an element function is read once per page by a page's
  // furniture: the lookup that fails before it, and its message, are only
  // made when the read fails too.
  const library::ElementField* field = styled_field(target, name);
  const auto look_up = [&]() -> DiagResult<Value> {
    MessageResult<Value> found = field_by_name(target, name, sink);
    if (found) return std::move(found).value();
    return utils::unexpected(error_at(field_span, found.error().view()));
  };
  if (field == nullptr) return look_up();
  // A settable field of an element function reads the styles in force,
  // which only a known context has.
  utils::Expected<const library::StyleChain*, library::HintedString> styles = vm.context->styles_or_error();
  // Stands in for the styles when there is no context. A value read from it is never returned; it
  // only shows that the field is readable, which decides between the two errors below.
  static const library::StyleChain kNoStyles;
  std::optional<Value> value;
  if (field->reads_styles()) value = field->get_from_styles(styles ? **styles : kNoStyles);
  // Without a value the ordinary lookup's error is reported, even if the context is missing too.
  if (!value) return look_up();
  // A readable field without a context ends in the context's own error, placed at the field name.
  if (styles) return std::move(*value);
  return utils::unexpected(error_at(field_span, styles.error()));
}

DiagResult<Value> eval_field_access(Vm& vm, ast::FieldAccess access) {
  SELVO_TRY(Value target, eval_expr(vm, access.target()));
  ast::Ident field = access.field();
  // The span is that of the field name alone, so errors and warnings point at the name and not at
  // the whole access.
  return read_field(vm, std::move(target), field.as_str(), field.span());
}

}  // namespace selvo::eval
