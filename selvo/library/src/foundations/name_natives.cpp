// The native functions of the version, symbol, label and path types.

#include <string>
#include <utility>
#include <vector>

#include "foundations/spanned_args.hpp"
#include "selvo/library/foundations/kind_casts.hpp"
#include "selvo/library/foundations/kind_natives.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"

namespace selvo::library {
namespace {

constexpr std::string_view kVersionSource = "foundations/version.cpp";
constexpr std::string_view kSymbolSource = "foundations/symbol.cpp";
constexpr std::string_view kLabelSource = "foundations/label.cpp";
constexpr std::string_view kPathSource = "foundations/path.cpp";

CastInfo returns_version() { return CastInfo::of(Kind::Version); }
CastInfo returns_symbol() { return CastInfo::of(Kind::Symbol); }
CastInfo returns_label() { return CastInfo::of(Kind::Label); }
CastInfo returns_path() { return CastInfo::type(path_type()); }

// ---- version ----------------------------------------------------------------------------

constexpr Variadic<VersionComponents> kComponents{
    "components", "The components of the version (array arguments are flattened)"};
constexpr Positional<Version> kVersionSelf{"self", ""};
constexpr Positional<std::int64_t> kVersionIndex{
    "index",
    "The index at which to retrieve the component. If negative, indexes\n"
    "from the back of the explicitly given components."};

constexpr const ParamDecl* kVersionParams[] = {&kComponents.decl};
constexpr const ParamDecl* kVersionAtParams[] = {&kVersionSelf.decl, &kVersionIndex.decl};

DiagResult<Value> version_construct_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(std::vector<Spanned<VersionComponents>> spanned,
            take_all_spanned<VersionComponents>(args));
  SELVO_CHECK(finish_call(args));
  std::vector<VersionComponents> components;
  components.reserve(spanned.size());
  for (Spanned<VersionComponents>& item : spanned) components.push_back(std::move(item.v));
  return Value::from_version(Version::construct(components));
}

DiagResult<Value> version_at_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(Version self, take(args, kVersionSelf));
  SELVO_TRY(std::int64_t index, take(args, kVersionIndex));
  SELVO_CHECK(finish_call(args));
  auto component = self.at(index);
  if (!component) {
    return utils::unexpected(error_at_span(args.span, SharedString(component.error())));
  }
  return Value::from_int(*component);
}

constinit const NativeFuncData kVersionAt{
    .call = &version_at_call,
    .name = "at",
    .title = "At",
    .docs = "Retrieves a component of a version.\n\n"
            "The returned integer is always non-negative. Returns `{0}` if the version\n"
            "isn't specified to this level of detail.",
    .source_file = kVersionSource,
    .path = "Version::at",
    .params = kVersionAtParams,
    .returns = &returns_int,
};

void define_version_scope(Scope& scope) { scope.bind_native_func(kVersionAt); }

const NativeFuncData* version_constructor() { return &kVersionConstruct; }

// ---- symbol -----------------------------------------------------------------------------

constexpr Variadic<SymbolVariant> kVariants{
    "variants",
    "The variants of the symbol.\n\n"
    "A variant is either a string holding a single character, the variant\n"
    "without modifiers, or an array of two strings: the modifiers, separated by\n"
    "dots, and the value. A displayed symbol shows the first of the variants\n"
    "that have all attached modifiers and the fewest other modifiers."};
constexpr const ParamDecl* kSymbolParams[] = {&kVariants.decl};

DiagResult<Value> symbol_construct_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(std::vector<Spanned<SymbolVariant>> spanned, take_all_spanned<SymbolVariant>(args));
  SELVO_CHECK(finish_call(args));
  std::vector<SymbolVariant> variants;
  variants.reserve(spanned.size());
  for (const Spanned<SymbolVariant>& item : spanned) variants.push_back(item.v);
  auto symbol = Symbol::construct(variants);
  if (symbol) return Value::from_symbol(std::move(*symbol));
  std::vector<SourceDiagnostic> errors;
  for (const SymbolError& error : symbol.error()) {
    const Span at = error.variant_index && *error.variant_index < spanned.size()
                        ? spanned[*error.variant_index].span
                        : args.span;
    for (const SourceDiagnostic& diagnostic : error_at_span(at, error.error)) {
      errors.push_back(diagnostic);
    }
  }
  return utils::unexpected(DiagList(std::move(errors)));
}

const NativeFuncData* symbol_constructor() { return &kSymbolConstruct; }

// ---- label ------------------------------------------------------------------------------

constexpr Positional<Str> kLabelName{"name", "The name of the label."};
constexpr const ParamDecl* kLabelParams[] = {&kLabelName.decl};

DiagResult<Value> label_construct_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(Str name, take(args, kLabelName));
  SELVO_CHECK(finish_call(args));
  auto label = Label::construct(name.view());
  if (!label) return utils::unexpected(error_at_span(args.span, SharedString(label.error())));
  return Value::from_label(*label);
}

const NativeFuncData* label_constructor() { return &kLabelConstruct; }

// ---- path -------------------------------------------------------------------------------

constexpr Positional<PathOrStr> kPathArg{"path", "The path to construct, a path or a string."};
constexpr const ParamDecl* kPathParams[] = {&kPathArg.decl};

DiagResult<Value> path_construct_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(Spanned<PathOrStr> path, take_spanned(args, kPathArg));
  SELVO_CHECK(finish_call(args));
  // Resolved against the file the argument was written in, so the value
  // names the same file wherever it travels.
  auto resolved = path.v.resolve_if_some(path.span.id());
  if (!resolved) return utils::unexpected(error_at_span(path.span, resolved.error()));
  return path_value(std::move(*resolved));
}

const NativeFuncData* path_constructor() { return &kPathConstruct; }

}  // namespace

constinit const NativeFuncData kVersionConstruct{
    .call = &version_construct_call,
    .name = "version",
    .title = "Construct",
    .docs = "Creates a new version.\n\n"
            "It can have any number of components (even zero).\n\n"
            "```example\n#version() \\\n#version(1) \\\n#version(1, 2, 3, 4) \\\n"
            "#version((1, 2, 3, 4)) \\\n#version((1, 2), 3)\n```",
    .source_file = kVersionSource,
    .path = "Version::construct",
    .params = kVersionParams,
    .returns = &returns_version,
};

constinit const NativeFuncData kSymbolConstruct{
    .call = &symbol_construct_call,
    .name = "symbol",
    .title = "Construct",
    .docs = "Creates a symbol with variants chosen by modifiers.\n\n"
            "```example\n#let arrow = symbol(\"→\", (\"long\", \"⟶\"))\n"
            "#arrow #arrow.long\n```",
    .source_file = kSymbolSource,
    .path = "Symbol::construct",
    .params = kSymbolParams,
    .returns = &returns_symbol,
};

constinit const NativeFuncData kLabelConstruct{
    .call = &label_construct_call,
    .name = "label",
    .title = "Construct",
    .docs = "Creates a label from a string.\n\n"
            "Unlike a label written in angle brackets, which allows only some\n"
            "characters, the constructor accepts any non-empty string, spaces and\n"
            "other special characters included.",
    .source_file = kLabelSource,
    .path = "Label::construct",
    .params = kLabelParams,
    .returns = &returns_label,
};

constinit const NativeFuncData kPathConstruct{
    .call = &path_construct_call,
    .name = "path",
    .title = "Construct",
    .docs = "Creates a path.\n\n"
            "An absolute path string is resolved relative to the root of the project\n"
            "or package in which this function is called; a relative one relative to\n"
            "the file in which it is called. A path value is returned unchanged.",
    .source_file = kPathSource,
    .path = "RootedPathExt::construct",
    .params = kPathParams,
    .returns = &returns_path,
};

constinit const NativeTypeData kVersionType{
    .type = [] { return Type::of(Kind::Version); },
    .docs = "A version with an arbitrary number of components.",
    .source_file = kVersionSource,
    .path = "Version",
    .constructor = &version_constructor,
    .define_scope = &define_version_scope,
};

constinit const NativeTypeData kSymbolType{
    .type = [] { return Type::of(Kind::Symbol); },
    .docs = "A Unicode symbol.",
    .source_file = kSymbolSource,
    .path = "Symbol",
    .constructor = &symbol_constructor,
};

constinit const NativeTypeData kLabelType{
    .type = [] { return Type::of(Kind::Label); },
    .docs = "A label for an element.",
    .source_file = kLabelSource,
    .path = "Label",
    .constructor = &label_constructor,
};

constinit const NativeTypeData kPathType{
    .type = &path_type,
    .docs = "A file system path, resolved where it was made.",
    .source_file = kPathSource,
    .path = "RootedPath",
    .constructor = &path_constructor,
};

}  // namespace selvo::library
