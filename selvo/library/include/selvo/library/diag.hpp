#pragma once
// Diagnostics: every failure inside Selvo is a value. Code that knows no
// location fails with a message or a hinted message (HintedString: the
// message, then its hints); code that knows where
// it is turns that into a list of SourceDiagnostic, which may gather trace
// entries on its way out of calls, show rules and imports.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <type_traits>
#include <string_view>
#include <utility>

#include "selvo/library/foundations/hinted.hpp"
#include "selvo/syntax/file_id.hpp"
#include "selvo/syntax/span.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/message_result.hpp"
#include "selvo/utils/shared_string.hpp"
#include "selvo/utils/shared_vec.hpp"

namespace selvo::library {

using syntax::ByteRange;
using syntax::FileId;
using syntax::Span;
using utils::SharedString;
using utils::SharedVec;

// A value with the span of the expression that produced it.
template <class T>
struct Spanned {
  T v;
  Span span;
};

enum class DiagnosticLevel : std::uint8_t { Error = 0, Warning = 1 };

// Where a diagnostic or a hint points: a span and the range word beside it
// (a sub-range of a node or compact range, or the end of a wide range).
struct DiagnosticSpan {
  Span span;
  std::uint64_t range = 0;

  static DiagnosticSpan at(Span span) { return {span, 0}; }
  static DiagnosticSpan detached() { return {Span::detached(), 0}; }
  // The byte range start..end of a file, each limited to 2^46 - 1.
  static DiagnosticSpan file_range(FileId id, std::uint64_t start, std::uint64_t end);

  std::optional<FileId> id() const { return span.id(); }
  bool is_detached() const { return span.is_detached(); }

  friend bool operator==(const DiagnosticSpan&, const DiagnosticSpan&) = default;
  friend void hash_into(utils::StableHasher& hasher, const DiagnosticSpan& location) {
    utils::hash_fields(hasher, location.span, location.range);
  }
};

// The kinds of trace entries, in their stored order.
enum class TraceKind : std::uint8_t {
  Call = 0,       // a function without a name
  NamedCall = 1,  // payload: the function's name
  Show = 2,       // payload: the name of the element the show rule was applied to
  Import = 3,     // payload: the path string of the import
  Include = 4,    // payload: the path string of the include
};

// A step of a trace without its place.
struct TracePoint {
  TraceKind kind = TraceKind::Call;
  SharedString payload;

  static TracePoint call(std::optional<SharedString> name = std::nullopt) {
    if (name) return {TraceKind::NamedCall, std::move(*name)};
    return {TraceKind::Call, {}};
  }
  static TracePoint show(SharedString element) { return {TraceKind::Show, std::move(element)}; }
  static TracePoint import(SharedString path) { return {TraceKind::Import, std::move(path)}; }
  static TracePoint include(SharedString path) { return {TraceKind::Include, std::move(path)}; }

  friend bool operator==(const TracePoint&, const TracePoint&) = default;
};

struct TraceEntry {
  TracePoint point;
  Span span;

  friend bool operator==(const TraceEntry&, const TraceEntry&) = default;
};

struct Hint {
  DiagnosticSpan location;
  SharedString text;

  friend bool operator==(const Hint&, const Hint&) = default;
};

// An error or warning pointing into a source file. Its message is written in
// lower case without a final period; the trace runs innermost first.
struct SourceDiagnostic {
  DiagnosticLevel level = DiagnosticLevel::Error;
  DiagnosticSpan location;
  SharedString message;
  SharedVec<TraceEntry> trace;
  SharedVec<Hint> hints;

  static SourceDiagnostic error(Span span, SharedString message) {
    return {DiagnosticLevel::Error, DiagnosticSpan::at(span), std::move(message), {}, {}};
  }
  static SourceDiagnostic warning(Span span, SharedString message) {
    return {DiagnosticLevel::Warning, DiagnosticSpan::at(span), std::move(message), {}, {}};
  }
  static SourceDiagnostic error_at(DiagnosticSpan location, SharedString message) {
    return {DiagnosticLevel::Error, location, std::move(message), {}, {}};
  }
  static SourceDiagnostic error(Span span, std::string_view message) {
    return error(span, SharedString(message));
  }
  static SourceDiagnostic warning(Span span, std::string_view message) {
    return warning(span, SharedString(message));
  }
  static SourceDiagnostic error_at(DiagnosticSpan location, std::string_view message) {
    return error_at(location, SharedString(message));
  }

  // Appends a hint with a detached location.
  void hint(SharedString text) { hints.push_back({DiagnosticSpan::detached(), std::move(text)}); }
  // Appends a hint located at the span.
  void hint_at(Span span, SharedString text) {
    hints.push_back({DiagnosticSpan::at(span), std::move(text)});
  }
  void hint(std::string_view text) { hint(SharedString(text)); }
  void hint_at(Span span, std::string_view text) { hint_at(span, SharedString(text)); }
  SourceDiagnostic with_hint(SharedString text) && {
    hint(std::move(text));
    return std::move(*this);
  }
  SourceDiagnostic with_hint(std::string_view text) && {
    return std::move(*this).with_hint(SharedString(text));
  }
  template <class Texts>
  SourceDiagnostic with_hints(const Texts& texts) && {
    for (const auto& text : texts) hint(SharedString(text));
    return std::move(*this);
  }

  friend bool operator==(const SourceDiagnostic&, const SourceDiagnostic&) = default;
};

// A non-empty list of diagnostics.
using DiagList = SharedVec<SourceDiagnostic>;

using utils::MessageResult;
template <class T>
using HintedResult = utils::Expected<T, HintedString>;
template <class T>
using DiagResult = utils::Expected<T, DiagList>;

// One error at the span for a message.
DiagList error_at_span(Span span, const SharedString& message);
// One error at the span for a hinted message: the message, then its hints
// with detached locations, in order.
DiagList error_at_span(Span span, const HintedString& message);

// Attaches a span to a failure that knew no location; a value passes.
template <class T, class E>
DiagResult<T> at_span(utils::Expected<T, E> result, Span span) {
  if (result.has_value()) {
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      return std::move(result).value();
    }
  }
  return utils::unexpected(error_at_span(span, result.error()));
}

// A place in the program's own code. The builtins stand in for
// std::source_location, which clang 14 cannot compile against libstdc++ 12.
struct CodePlace {
  const char* file = "";
  unsigned line = 0;
  unsigned column = 0;

#if defined(__clang__)
  static constexpr CodePlace current(const char* file = __builtin_FILE(),
                                     unsigned line = __builtin_LINE(),
                                     unsigned column = __builtin_COLUMN()) {
    return CodePlace{file, line, column};
  }
#else  // g++ has no column builtin
  static constexpr CodePlace current(const char* file = __builtin_FILE(),
                                     unsigned line = __builtin_LINE()) {
    return CodePlace{file, line, 0};
  }
#endif
};

// The diagnostic for a fault that should never happen, naming the place in
// the program that raised it.
HintedString internal_error(std::string_view message, CodePlace where = CodePlace::current());

// ---- Deprecations and lookups -------------------------------------------

// The hinted warning for using a deprecated binding.
HintedString deprecation_message(std::string_view message, std::optional<std::string_view> until);

// Failed look-ups of the scope stack.
HintedString unknown_variable(std::string_view name);
HintedString unknown_variable_in_math(std::string_view name, bool in_global_scope);
HintedString cannot_mutate_constant(std::string_view name);

}  // namespace selvo::library
