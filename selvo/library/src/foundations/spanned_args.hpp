#pragma once
// Argument extractions that keep the span of every value, for wrappers whose
// errors point at one argument among many.

#include <string_view>
#include <utility>
#include <vector>

#include "selvo/library/foundations/args.hpp"

namespace selvo::library {

// Takes every positional argument out in turn and casts it, keeping its
// span; the cast errors of all arguments come back together.
template <class T>
DiagResult<std::vector<Spanned<T>>> take_all_spanned(Args& args) {
  std::vector<Spanned<T>> values;
  std::vector<SourceDiagnostic> errors;
  while (std::optional<Spanned<Value>> value = args.eat_value()) {
    const Span span = value->span;
    auto cast = detail::cast_at<T>(std::move(*value));
    if (cast.has_value()) {
      values.push_back(Spanned<T>{std::move(cast).value(), span});
    } else {
      for (const SourceDiagnostic& error : cast.error()) errors.push_back(error);
    }
  }
  if (!errors.empty()) return utils::unexpected(DiagList(std::move(errors)));
  return values;
}

// The span of the value of the last argument named `name` (the one that
// counts), or a detached span when there is none. Read it before the
// argument is taken.
inline Span named_value_span(const Args& args, std::string_view name) {
  Span span = Span::detached();
  for (const Arg& arg : args.items) {
    if (arg.name && arg.name->view() == name) span = arg.value.span;
  }
  return span;
}

}  // namespace selvo::library
