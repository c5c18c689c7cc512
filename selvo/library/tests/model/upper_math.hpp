#pragma once
// A stand-in for the string evaluation of math markup in citation output:
// the markup's text in upper case as a string; it warns every time, and
// fails for text with a "!" or outside math mode.

#include <cctype>
#include <string>
#include <string_view>

#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/routines.hpp"

namespace selvo::library::testing {

inline DiagResult<Value> upper_math(const RoutineTable&, Tracked<World>, TrackedMut<Sink> sink, Tracked<Route>,
                                    Tracked<Introspector>, const Context&, std::string_view text, Span span,
                                    EvalMode mode, const Scope&) {
  sink.warn(SourceDiagnostic::warning(span, SharedString("a warning")));
  if (mode != EvalMode::Math || text.find('!') != std::string_view::npos) {
    return utils::unexpected(error_at_span(span, SharedString("bad math")));
  }
  std::string upper(text);
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return Value::from_str(Str(upper));
}

}  // namespace selvo::library::testing
