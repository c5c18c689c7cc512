// Imports and includes: loading other files as modules and binding their
// definitions.

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "manifest.hpp"
#include "rules.hpp"
#include "selvo/eval/eval.hpp"
#include "selvo/library/file_error.hpp"
#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/kind_casts.hpp"
#include "selvo/library/foundations/module.hpp"
#include "selvo/library/foundations/path.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/syntax/kind.hpp"
#include "selvo/syntax/package.hpp"
#include "selvo/syntax/path.hpp"
#include "selvo/syntax/source.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::eval {
namespace {

using library::Module;
using library::SharedString;
using library::TracePoint;

// Places a file error at the import or include that asked for the file, since the file itself may
// have no source to point into.
DiagList file_error(Span span, const library::FileError& error) {
  return error_at(span, std::string_view(error.to_string()));
}

// Reads, checks for a cycle and evaluates one file.
DiagResult<Module> evaluate_file(Vm& vm, FileId id, Span span) {
  // The source is fetched before the cycle test, so a file that can't be read reports that error
  // first.
  auto source = vm.engine.world.source(id);
  if (!source) return utils::unexpected(file_error(span, source.error()));
  // The route holds the files now being evaluated. If a.x imports b.x and b.x imports a.x, the
  // second request for a.x stops here instead of recursing without end.
  if (vm.engine.route.contains(id)) return utils::unexpected(error_at(span, "cyclic import"));
  if (vm.library == nullptr) {
    return utils::unexpected(error_at(span, "cannot access file system from here"));
  }
  // The tracked route goes into the nested evaluation so that its own imports are tested against
  // the whole chain. The sink is shared, so warnings from the loaded file reach the same place.
  return eval(*vm.library, vm.engine.world, vm.engine.traced, vm.engine.sink,
              vm.engine.route.track(), vm.engine.introspector, *source);
}

// A package: its manifest, read through the world and checked against the
// requested name and version, names the file to evaluate.
DiagResult<Module> import_package(Vm& vm, std::string_view text, Span span) {
  utils::MessageResult<syntax::PackageSpec> spec = syntax::PackageSpec::from_str(text);
  if (!spec) return utils::unexpected(error_at(span, std::string_view(spec.error())));
  const syntax::VirtualRoot root = syntax::VirtualRoot::package(*spec);
  // The manifest is looked up at the root of the package, and its id later serves as the base for
  // resolving the entry point.
  const FileId manifest_id =
      FileId::create(syntax::RootedPath(root, syntax::VirtualPath::create("/selvo.toml").value()));
  auto bytes = vm.engine.world.file(manifest_id);
  if (!bytes) return utils::unexpected(file_error(span, bytes.error()));
  std::span<const std::uint8_t> data = bytes->as_slice();
  const std::string_view manifest_text(reinterpret_cast<const char*>(data.data()), data.size());
  // A result that tests true means invalid bytes. The text view made above is not parsed until
  // this test has passed.
  if (library::validate_utf8(data)) {
    return utils::unexpected(error_at(span, "file is not valid UTF-8"));
  }
  utils::MessageResult<ReadManifest> read = read_manifest(manifest_text);
  if (!read) {
    return utils::unexpected(
        error_at(span, "package manifest is malformed (" + read.error().str() + ")"));
  }
  // Runs before the entry point is resolved, so a manifest that doesn't match the requested spec
  // never leads to evaluating a file.
  if (utils::MessageResult<void> valid = read->manifest.validate(*spec); !valid) {
    return utils::unexpected(error_at(span, std::string_view(valid.error())));
  }
  utils::Expected<syntax::RootedPath, HintedString> entry =
      library::PathOrStr(read->entrypoint).resolve(manifest_id);
  if (!entry) return utils::unexpected(error_at(span, entry.error()));
  const FileId entry_id = FileId::create(std::move(entry).value());
  SELVO_TRY(Module module, evaluate_file(vm, entry_id, span));
  // The module takes the package's name in place of its file's.
  Scope scope = module.scope();
  // The scope and the file id are taken before the next line moves the content out of the module.
  std::optional<FileId> file = module.file();
  Value content = std::move(module).content();
  return Module::from_file(read->manifest.package.name, std::move(scope), std::move(content),
                           file.value_or(entry_id));
}

// A leading `@` selects a package, and other text is a path resolved against the file that holds
// the span. So "@a/b:1.0.0" goes to import_package, while "b.x" is looked up relative to the
// importing file. The emptiness test guards front().
DiagResult<Module> import_string(Vm& vm, std::string_view text, Span span) {
  if (!text.empty() && text.front() == '@') return import_package(vm, text, span);
  utils::Expected<syntax::RootedPath, HintedString> path =
      library::PathOrStr(std::string(text)).resolve_if_some(span.id());
  if (!path) return utils::unexpected(error_at(span, path.error()));
  return evaluate_file(vm, FileId::create(std::move(path).value()), span);
}

// Loads a string or a path value into a module, with the trace entry of
// the import or include for errors inside the loaded file; none for other
// values.
std::optional<DiagResult<Module>> load(Vm& vm, const Value& value, Span source_span,
                                       Span node_span, bool include) {
  std::string path_text;
  // There are two layers of result: an empty optional means the value is not something to load,
  // while a failed DiagResult means loading was tried and went wrong. Callers go on to other kinds
  // of source only in the first case.
  std::optional<DiagResult<Module>> module;
  if (value.is_str()) {
    path_text = std::string(value.as_str().view());
    module.emplace(import_string(vm, path_text, source_span));
  } else if (utils::Expected<syntax::RootedPath, HintedString> rooted =
                 library::FromValue<syntax::RootedPath>::cast(value);
             value.is_dynamic() && rooted) {
    // The cast above runs for other values too, so the is_dynamic test is what restricts this
    // branch to path values. The text is copied before the next line moves the path away.
    path_text = std::string(rooted->vpath().text());
    module.emplace(evaluate_file(vm, FileId::create(std::move(rooted).value()), source_span));
  } else {
    return std::nullopt;
  }
  // Problems with the load itself are placed at the source expression, whereas the trace entry
  // takes the span of the whole import or include.
  return library::with_trace(
      std::move(*module), vm.engine.world,
      [&] {
        SharedString text(path_text);
        return include ? TracePoint::include(text) : TracePoint::import(text);
      },
      node_span);
}

// The function whose scope an import reads: bound arguments are looked
// through; closures and plugins have no scope.
std::optional<Func> scoped_func(Func func) {
  while (const Func* inner = func.with_inner()) func = *inner;
  // An empty result is how callers recognize a user-defined function. A function that merely lacks
  // a scope still comes back, so the two cases get different treatment.
  if (func.kind() == Func::Kind::Closure || func.kind() == Func::Kind::Plugin) return std::nullopt;
  return func;
}

void warn_same_name(Vm& vm, ast::Ident new_name) {
  vm.warn(SourceDiagnostic::warning(new_name.span(), "unnecessary import rename to same name"));
}

// Binds the items of an import list; every failing item adds its error.
DiagResult<void> import_items(Vm& vm, const Scope& scope, ast::ImportItems items) {
  // Errors are gathered rather than returned at the first one, so a list with two unknown names
  // reports both. Items that do resolve are bound even when others fail.
  std::vector<SourceDiagnostic> errors;
  for (const ast::ImportItem& item : items.iter()) {
    const auto* renamed = std::get_if<ast::RenamedImportItem>(&item);
    const ast::ImportItemPath path =
        renamed != nullptr ? renamed->path() : std::get<ast::ImportItemPath>(item);
    const Scope* current = &scope;
    const Binding* found = nullptr;
    std::vector<ast::Ident> components;
    for (const ast::Ident& component : path.iter()) components.push_back(component);
    bool failed = false;
    // Walks a dotted path one scope at a time. For `a.b`, the first round finds `a` and makes its
    // scope current, and the second finds `b` there and stops.
    for (std::size_t i = 0; i < components.size(); ++i) {
      const ast::Ident& component = components[i];
      found = current->get(component.as_str());
      if (found == nullptr) {
        errors.push_back(SourceDiagnostic::error(component.span(), "unresolved import"));
        failed = true;
        break;
      }
      // The last component is the item being imported and may be any value; only the ones before
      // it need a scope to descend into.
      if (i + 1 == components.size()) break;
      current = found->value.scope();
      if (current == nullptr) {
        // The flag only chooses the wording: closures and plugins get their own message, other
        // values are named by type.
        const bool user_func =
            found->value.is_func() && !scoped_func(found->value.as_func()).has_value();
        errors.push_back(SourceDiagnostic::error(
            component.span(), user_func ? std::string("cannot import from user-defined functions")
                                        : "expected module, function, or type, found " +
                                              std::string(found->value.ty().long_name())));
        failed = true;
        break;
      }
    }
    // Also skips a path with no components, for which found was never set.
    if (failed || found == nullptr) continue;
    if (renamed != nullptr) {
      ast::Ident new_name = renamed->new_name();
      // The comparison is with the last component, since that is the name the item would get
      // anyway: `a.b as b` warns, `a.b as a` does not.
      if (!components.empty() && components.back().as_str() == new_name.as_str()) {
        warn_same_name(vm, new_name);
      }
      // The whole binding is copied, not just its value, so a deprecation on the original comes
      // along with it.
      vm.bind(new_name, Binding(*found));
    } else {
      vm.bind(path.name(), Binding(*found));
    }
  }
  if (!errors.empty()) return utils::unexpected(DiagList(std::move(errors)));
  return {};
}

// The bare-name binding of `import x` without a list or new name.
DiagResult<void> bind_bare(Vm& vm, ast::ModuleImport import, const Value& source, bool loaded) {
  // Reached only when the import has neither a list nor a new name, so the name has to come from
  // the source expression itself.
  const ast::Expr expr = import.source();
  const Span span = expr.span();
  utils::Expected<SharedString, ast::BareImportError> name = import.bare_name();
  if (!name) {
    if (name.error() == ast::BareImportError::PathInvalid) {
      return utils::unexpected(error_at(
          span, HintedString{"module name would not be a valid identifier",
                             {"you can rename the import with `as`"}}));
    }
    return utils::unexpected(error_at(span, HintedString{"dynamic import requires an explicit name",
                                                         {"you can name the import with `as`"}}));
  }
  // A file loaded through anything but a string literal is refused even if a name could be
  // derived. With `p` holding a path string, `import p` fails here, while `import "b.x"` goes on.
  if (loaded && expr.kind() != syntax::SyntaxKind::Str) {
    return utils::unexpected(error_at(span, HintedString{"dynamic import requires an explicit name",
                                                         {"you can name the import with `as`"}}));
  }
  // Past the previous test, an identifier stands for a value that was not loaded from a file, such
  // as a module already in scope. The warning doesn't stop the binding from being made.
  if (expr.kind() == syntax::SyntaxKind::Ident) {
    vm.warn(SourceDiagnostic::warning(span, "this import has no effect"));
  }
  Binding binding;
  binding.value = source;
  binding.span = span;
  // Vm::bind wants an identifier from the syntax tree, and a derived name has none, so the binding
  // is put into the top scope directly, with the span of the source expression.
  vm.scopes.top.bind(library::Str(name->view()), std::move(binding));
  return {};
}

}  // namespace

// Settles the source into a module, function or type first, then binds the new name, and last
// handles the list. A name and a list can occur together: `import x as y: a` binds both `y` and
// `a`.
DiagResult<Value> eval_import(Vm& vm, ast::ModuleImport import) {
  const ast::Expr source_expr = import.source();
  const Span source_span = source_expr.span();
  SELVO_TRY(Value evaluated, eval_expr(vm, source_expr));
  Value source = std::move(evaluated);
  bool loaded = false;
  if (std::optional<DiagResult<Module>> module =
          load(vm, source, source_span, import.span(), false)) {
    if (!*module) return utils::unexpected(std::move(*module).error());
    // From here on a loaded file is handled like a module value. The loaded flag keeps the
    // difference for bind_bare.
    source = Value::from_module(std::move(**module));
    loaded = true;
  } else if (source.is_func()) {
    // Refusing closures and plugins here is also what lets the scope lookup below dereference
    // scoped_func without a test.
    if (!scoped_func(source.as_func())) {
      return utils::unexpected(error_at(source_span, "cannot import from user-defined functions"));
    }
  } else if (!source.is_type() && !source.is_module()) {
    return utils::unexpected(
        error_at(source_span, "expected path, module, function, or type, found " +
                                  std::string(source.ty().long_name())));
  }

  std::optional<ast::Ident> new_name = import.new_name();
  if (new_name) {
    // Only a plain identifier can trigger the warning; a string source with a new name is not
    // compared.
    if (std::optional<ast::Ident> ident = source_expr.to<ast::Ident>();
        ident && ident->as_str() == new_name->as_str()) {
      warn_same_name(vm, *new_name);
    }
    Binding binding;
    binding.value = source;
    binding.span = new_name->span();
    vm.bind(*new_name, std::move(binding));
  }

  const Scope* scope = source.scope();
  // A function whose value gives no scope may still have one under its bound arguments, so it is
  // looked up again on the unwrapped function.
  if (scope == nullptr) {
    if (const Func* func = source.is_func() ? &source.as_func() : nullptr) {
      scope = scoped_func(*func)->scope();
    }
  }
  static const Scope empty;
  // A function without any scope behaves as if its scope were empty: a wildcard binds nothing, and
  // each listed name is an unresolved import. The static object keeps the pointer valid for the
  // rest of the call.
  if (scope == nullptr) scope = &empty;

  std::optional<ast::Imports> imports = import.imports();
  if (!imports) {
    if (!new_name) {
      SELVO_CHECK(bind_bare(vm, import, source, loaded));
    }
    return Value();
  }
  if (std::holds_alternative<ast::Wildcard>(*imports)) {
    // Bindings are copied whole into the current top scope, deprecations included, and no warning
    // is raised for them here.
    for (const auto& [name, binding] : *scope) vm.scopes.top.bind(name, binding);
    return Value();
  }
  SELVO_CHECK(import_items(vm, *scope, std::get<ast::ImportItems>(*imports)));
  return Value();
}

// Gives the content of a file or module and binds no names. Unlike an import, it refuses functions
// and types, which have no content to insert.
DiagResult<Value> eval_include(Vm& vm, ast::ModuleInclude include) {
  const ast::Expr source_expr = include.source();
  SELVO_TRY(Value evaluated, eval_expr(vm, source_expr));
  Value source = std::move(evaluated);
  if (std::optional<DiagResult<Module>> module =
          load(vm, source, source_expr.span(), include.span(), true)) {
    if (!*module) return utils::unexpected(std::move(*module).error());
    // Only the content is kept; the definitions of the included file are dropped with its module.
    return std::move(**module).content();
  }
  if (source.is_module()) {
    // A module value was evaluated earlier, so its content is taken without loading or evaluating
    // anything again. The content is moved out of this local module, not out of the one held by
    // source.
    Module module = source.as_module();
    return std::move(module).content();
  }
  return utils::unexpected(error_at(
      source_expr.span(), "expected path or module, found " + std::string(source.ty().long_name())));
}

}  // namespace selvo::eval
