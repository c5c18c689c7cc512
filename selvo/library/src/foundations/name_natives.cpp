// The native functions of the version, symbol, label and path types,
// declared in tools/natives/name.txt.

#include <string>
#include <utility>
#include <vector>

#include "selvo/library/foundations/kind_casts.hpp"
#include "selvo/library/foundations/kind_natives.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"

namespace selvo::library {
namespace {

CastInfo returns_version() { return CastInfo::of(Kind::Version); }
CastInfo returns_symbol() { return CastInfo::of(Kind::Symbol); }
CastInfo returns_label() { return CastInfo::of(Kind::Label); }
CastInfo returns_path() { return CastInfo::type(path_type()); }

}  // namespace

#include "name_natives.inc"

namespace {

// ---- version ----------------------------------------------------------------------------

DiagResult<Value> version_construct(const CallSite&, std::vector<VersionComponents> components) {
  return Value::from_version(Version::construct(components));
}

DiagResult<Value> version_at(const CallSite& call, Version self, std::int64_t index) {
  auto component = self.at(index);
  if (!component) return utils::unexpected(error_at_span(call.span, SharedString(component.error())));
  return Value::from_int(*component);
}

const NativeFuncData* version_constructor() { return &kVersionConstruct; }

// ---- symbol -----------------------------------------------------------------------------

DiagResult<Value> symbol_construct(const CallSite& call, std::vector<Spanned<SymbolVariant>> spanned) {
  std::vector<SymbolVariant> variants;
  variants.reserve(spanned.size());
  for (const Spanned<SymbolVariant>& item : spanned) variants.push_back(item.v);
  auto symbol = Symbol::construct(variants);
  if (symbol) return Value::from_symbol(std::move(*symbol));
  std::vector<SourceDiagnostic> errors;
  for (const SymbolError& error : symbol.error()) {
    const Span at = error.variant_index && *error.variant_index < spanned.size()
                        ? spanned[*error.variant_index].span
                        : call.span;
    for (const SourceDiagnostic& diagnostic : error_at_span(at, error.error)) {
      errors.push_back(diagnostic);
    }
  }
  return utils::unexpected(DiagList(std::move(errors)));
}

const NativeFuncData* symbol_constructor() { return &kSymbolConstruct; }

// ---- label ------------------------------------------------------------------------------

DiagResult<Value> label_construct(const CallSite& call, Str name) {
  auto label = Label::construct(name.view());
  if (!label) return utils::unexpected(error_at_span(call.span, SharedString(label.error())));
  return Value::from_label(*label);
}

const NativeFuncData* label_constructor() { return &kLabelConstruct; }

// ---- path -------------------------------------------------------------------------------

DiagResult<Value> path_construct(const CallSite&, Spanned<PathOrStr> path) {
  // Resolved against the file the argument was written in, so the value
  // names the same file wherever it travels.
  auto resolved = path.v.resolve_if_some(path.span.id());
  if (!resolved) return utils::unexpected(error_at_span(path.span, resolved.error()));
  return path_value(std::move(*resolved));
}

const NativeFuncData* path_constructor() { return &kPathConstruct; }

}  // namespace

constinit const NativeTypeData kVersionType{
    .type = [] { return Type::of(Kind::Version); },
    .docs = "A version with an arbitrary number of components.",
    .source_file = "foundations/version.cpp",
    .path = "Version",
    .constructor = &version_constructor,
    .define_scope = &bind_version_natives,
};

constinit const NativeTypeData kSymbolType{
    .type = [] { return Type::of(Kind::Symbol); },
    .docs = "A Unicode symbol.",
    .source_file = "foundations/symbol.cpp",
    .path = "Symbol",
    .constructor = &symbol_constructor,
};

constinit const NativeTypeData kLabelType{
    .type = [] { return Type::of(Kind::Label); },
    .docs = "A label for an element.",
    .source_file = "foundations/label.cpp",
    .path = "Label",
    .constructor = &label_constructor,
};

constinit const NativeTypeData kPathType{
    .type = &path_type,
    .docs = "A file system path, resolved where it was made.",
    .source_file = "foundations/path.cpp",
    .path = "RootedPath",
    .constructor = &path_constructor,
};

}  // namespace selvo::library
