#pragma once
// Declaring native functions. A function is declared once, as data in
// tools/natives/ (name, title, docs, parameters with kind, type, default and
// docs); tools/gen_natives.py turns each declaration into the typed parameter
// declarations below, the record, and the glue that takes every declared
// parameter out of the call (`take`) and hands it, typed, to the body. The
// declared list and what the body reads cannot differ. FUNCS.md has a
// worked example.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/func.hpp"

namespace selvo::library {

enum class ParamKind : std::uint8_t {
  // Required, the next positional argument (`self` among them).
  Positional,
  // The next positional argument if there is one.
  OptionalPositional,
  // Every argument with the name; the last one counts.
  Named,
  // Every remaining positional argument.
  Variadic,
};

// The untyped part of a parameter declaration, listed by the function
// record in declaration order.
struct ParamDecl {
  std::string_view name;
  std::string_view docs;
  CastInfo (*input)() = nullptr;
  // The value used when the argument is absent; null for required
  // parameters and for optional ones whose absence means none.
  Value (*default_value)() = nullptr;
  ParamKind kind = ParamKind::Positional;
};

// The parameter record as documentation and introspection read it.
struct NativeParamInfo {
  CastInfo input;
  std::string_view name;
  std::string_view docs;
  std::string_view source_file;
  // The function's path, "::" and the parameter's name.
  std::string path;
  Value (*default_value)() = nullptr;
  bool positional = false;
  bool named = false;
  bool variadic = false;
  bool required = false;
  // Only element fields are settable.
  bool settable = false;
};

// Builds the records of a function's declared parameters.
std::vector<NativeParamInfo> build_param_infos(const NativeFuncData& data);

// ---- Typed declarations ----------------------------------------------------------

template <class T>
struct Positional {
  ParamDecl decl;
  constexpr Positional(std::string_view name, std::string_view docs)
      : decl{name, docs, &FromValue<T>::info, nullptr, ParamKind::Positional} {}
};

template <class T>
struct OptionalPositional {
  ParamDecl decl;
  constexpr OptionalPositional(std::string_view name, std::string_view docs)
      : decl{name, docs, &FromValue<T>::info, nullptr, ParamKind::OptionalPositional} {}
};

// An optional positional parameter with a default; `take` yields the
// default when absent.
template <class T>
struct OptionalPositionalOr {
  ParamDecl decl;
  constexpr OptionalPositionalOr(std::string_view name, std::string_view docs,
                                 Value (*default_value)())
      : decl{name, docs, &FromValue<T>::info, default_value, ParamKind::OptionalPositional} {}
};

template <class T>
struct Named {
  ParamDecl decl;
  constexpr Named(std::string_view name, std::string_view docs)
      : decl{name, docs, &FromValue<T>::info, nullptr, ParamKind::Named} {}
};

// A named parameter with a default; `take` yields the default when absent.
template <class T>
struct NamedOr {
  ParamDecl decl;
  constexpr NamedOr(std::string_view name, std::string_view docs, Value (*default_value)())
      : decl{name, docs, &FromValue<T>::info, default_value, ParamKind::Named} {}
};

template <class T>
struct Variadic {
  ParamDecl decl;
  constexpr Variadic(std::string_view name, std::string_view docs)
      : decl{name, docs, &FromValue<T>::info, nullptr, ParamKind::Variadic} {}
};

// ---- Taking declared parameters out of a call -------------------------------------

template <class A, class T>
DiagResult<T> take(A& args, const Positional<T>& param) {
  return args.template expect<T>(param.decl.name);
}

// The same, keeping the span of the argument's value.
template <class A, class T>
DiagResult<Spanned<T>> take_spanned(A& args, const Positional<T>& param) {
  return args.template expect_spanned<T>(param.decl.name);
}

template <class A, class T>
DiagResult<std::optional<T>> take(A& args, const OptionalPositional<T>& param) {
  (void)param;
  return args.template eat<T>();
}

// A default that does not cast to its own parameter's type is a fault in
// the declaration, not in the document.
[[noreturn]] void bad_default(const ParamDecl& decl);

namespace detail {
template <class T>
DiagResult<T> or_default(DiagResult<std::optional<T>> found, const ParamDecl& decl) {
  if (!found.has_value()) return utils::unexpected(std::move(found).error());
  if (found.value()) return std::move(*found.value());
  auto fallback = FromValue<T>::cast(decl.default_value());
  if (!fallback.has_value()) bad_default(decl);
  return std::move(fallback).value();
}
}  // namespace detail

template <class A, class T>
DiagResult<T> take(A& args, const OptionalPositionalOr<T>& param) {
  return detail::or_default(args.template eat<T>(), param.decl);
}

template <class A, class T>
DiagResult<std::optional<T>> take(A& args, const Named<T>& param) {
  return args.template named<T>(param.decl.name);
}

template <class A, class T>
DiagResult<T> take(A& args, const NamedOr<T>& param) {
  return detail::or_default(args.template named<T>(param.decl.name), param.decl);
}

template <class A, class T>
DiagResult<std::vector<T>> take(A& args, const Variadic<T>& param) {
  (void)param;
  return args.template all<T>();
}

// The span of the value of the last argument named `name` (the one that
// counts), or the span of the call's arguments when there is none.
Span named_value_span(const Args& args, std::string_view name);
inline Span named_value_span(const PositionalArgs& args, std::string_view /*name*/) {
  return args.span;
}

// A named parameter with the span of its value, for errors about it.
template <class A, class T>
DiagResult<Spanned<std::optional<T>>> take_spanned(A& args, const Named<T>& param) {
  const Span span = named_value_span(args, param.decl.name);
  SELVO_TRY(std::optional<T> value, take(args, param));
  return Spanned<std::optional<T>>{std::move(value), span};
}

template <class A, class T>
DiagResult<Spanned<T>> take_spanned(A& args, const NamedOr<T>& param) {
  const Span span = named_value_span(args, param.decl.name);
  SELVO_TRY(T value, take(args, param));
  return Spanned<T>{std::move(value), span};
}

// Every positional argument with its span; the cast errors of all
// arguments come back together, as for `take`.
template <class A, class T>
DiagResult<std::vector<Spanned<T>>> take_spanned(A& args, const Variadic<T>& param) {
  (void)param;
  return args.template all_spanned<T>();
}

// Where a native function was called: what its body may need besides its
// parameters. `span` is the span of the call's arguments, where a failure of
// the function itself is reported.
struct CallSite {
  Engine& engine;
  const Context& context;
  Span span;
};

// A failure of the function itself, reported at the call's arguments.
template <class T, class E>
DiagResult<T> at_call(utils::Expected<T, E> result, const CallSite& call) {
  if constexpr (std::is_same_v<E, std::string>) {
    if (!result.has_value()) return utils::unexpected(error_at_span(call.span, SharedString(result.error())));
    return std::move(result).value();
  } else {
    return at_span(std::move(result), call.span);
  }
}

// Step two of every wrapper that does not keep the live list: the rest of
// the call's arguments is taken out and must be empty, before the function
// runs (so a surplus argument has no effect).
inline DiagResult<void> finish_call(Args& args) { return args.take().finish(); }
inline DiagResult<void> finish_call(PositionalArgs& args) { return args.finish(); }

// Shared return descriptions.
CastInfo returns_any();
CastInfo returns_none();
CastInfo returns_nothing();
CastInfo returns_int();
CastInfo returns_int_or_none();
CastInfo returns_bool();
CastInfo returns_float();
CastInfo returns_str();
CastInfo returns_bytes();
CastInfo returns_content();
CastInfo returns_color();
CastInfo returns_array();
CastInfo returns_dict();
CastInfo returns_func();
CastInfo returns_args();
CastInfo returns_type();
CastInfo returns_module();
CastInfo returns_selector();

}  // namespace selvo::library
