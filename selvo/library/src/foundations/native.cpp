#include "selvo/library/foundations/native.hpp"

#include "selvo/library/foundations/element.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace {

// A parameter's qualified name as it stands in the defining source: the
// function's path, two colons and the name with hyphens as underscores;
// `self` is a keyword there, so it is written `self_`.
std::string param_path(std::string_view function_path, std::string_view name) {
  std::string path(function_path);
  path += "::";
  if (name == "self") {
    path += "self_";
    return path;
  }
  for (char c : name) path += c == '-' ? '_' : c;
  return path;
}

}  // namespace

std::vector<NativeParamInfo> build_param_infos(const NativeFuncData& data) {
  std::vector<NativeParamInfo> infos;
  infos.reserve(data.params.size());
  for (const ParamDecl* decl : data.params) {
    NativeParamInfo info{
        .input = decl->input ? decl->input() : CastInfo::any(),
        .name = decl->name,
        .docs = decl->docs,
        .source_file = data.source_file,
        .path = param_path(data.path, decl->name),
        .default_value = decl->default_value,
    };
    info.positional = decl->kind != ParamKind::Named;
    info.named = decl->kind == ParamKind::Named;
    info.variadic = decl->kind == ParamKind::Variadic;
    info.required = decl->kind == ParamKind::Positional || decl->kind == ParamKind::Variadic;
    infos.push_back(std::move(info));
  }
  return infos;
}

Span named_value_span(const Args& args, std::string_view name) {
  Span span = args.span;
  for (const Arg& arg : args.items) {
    if (detail::has_name(arg, name)) span = arg.value.span;
  }
  return span;
}

void bad_default(const ParamDecl& decl) {
  utils::fault("the default of parameter `" + std::string(decl.name) + "` does not fit its type");
}

CastInfo returns_any() { return CastInfo::any(); }
CastInfo returns_none() { return CastInfo::of(Kind::None); }
CastInfo returns_int() { return CastInfo::of(Kind::Int); }
CastInfo returns_int_or_none() { return CastInfo::of(Kind::Int) + CastInfo::of(Kind::None); }
CastInfo returns_bool() { return CastInfo::of(Kind::Bool); }
CastInfo returns_float() { return CastInfo::of(Kind::Float); }
CastInfo returns_str() { return CastInfo::of(Kind::Str); }
CastInfo returns_bytes() { return CastInfo::of(Kind::Bytes); }
CastInfo returns_module() { return CastInfo::of(Kind::Module); }
CastInfo returns_content() { return CastInfo::of(Kind::Content); }
CastInfo returns_color() { return CastInfo::of(Kind::Color); }
CastInfo returns_array() { return CastInfo::of(Kind::Array); }
CastInfo returns_dict() { return CastInfo::of(Kind::Dict); }
CastInfo returns_nothing() { return CastInfo::empty_union(); }
CastInfo returns_func() { return CastInfo::of(Kind::Func); }
CastInfo returns_args() { return CastInfo::of(Kind::Args); }
CastInfo returns_type() { return CastInfo::of(Kind::Type); }
CastInfo returns_selector() { return CastInfo::type(Type(ElementSelector::type_record())); }

}  // namespace selvo::library
