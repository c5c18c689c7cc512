/*
 * Adapts the int, float, bytes, decimal and repr operations to the form natives share: a call site
 * and already cast arguments go in, a Value or a diagnostic comes out. The arithmetic, parsing and
 * byte conversion mostly stay in the library functions; the wrappers choose which span an error
 * points at and box the result. The type tables at the end tie each type to its constructor and,
 * where it has one, to the function that fills its scope. Decimal construction alone also reads
 * the source text, to warn about float literals.
 */
#include "selvo/library/foundations/value_natives.hpp"

#include <cmath>
#include <limits>

#include "selvo/library/engine.hpp"
#include "selvo/library/file_error.hpp"
#include "selvo/library/foundations/float.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/syntax/source.hpp"

namespace selvo::library {
namespace {

CastInfo returns_decimal() { return CastInfo::of(Kind::Decimal); }

// The decimal constructor's argument, remembering whether it was a float:
// a float literal has already lost digits, which is worth a warning.
struct DecimalArg {
  Decimal decimal;
  bool from_float = false;
};

}  // namespace

// This specialisation has to be declared before anything makes the compiler instantiate
// FromValue<DecimalArg>, so it stands ahead of the include of value_natives.inc.
template <>
struct FromValue<DecimalArg> {
  // The accepted inputs are those of ToDecimal, so the description is passed on unchanged.
  static CastInfo info() { return FromValue<ToDecimal>::info(); }
  static utils::Expected<DecimalArg, HintedString> cast(const Value& value) {
    SELVO_TRY(auto cast, FromValue<ToDecimal>::cast(value));
    // The kind is read from the original value, because the converted decimal no longer shows
    // whether it came from a float.
    return DecimalArg{cast.decimal, value.is(Kind::Float)};
  }
};

#include "value_natives.inc"

namespace {

// ---- int ------------------------------------------------------------------------------

DiagResult<Value> int_construct(const CallSite&, Spanned<ToInt> value, Spanned<std::optional<std::int64_t>> base) {
  // Only the payload of the argument is moved out; its span is still needed below for the error.
  auto result = library::int_construct(std::move(value.v), base.v);
  if (!result) {
    // The error records which argument was at fault, so a bad base is marked at the base and
    // everything else at the value.
    const Span at = result.error().at == IntConstructError::At::Base ? base.span : value.span;
    return utils::unexpected(error_at_span(at, result.error().message));
  }
  return Value::from_int(*result);
}

// The library:: qualifier is needed: unqualified, the name would find this wrapper in the unnamed
// namespace first and not the library function.
DiagResult<Value> int_signum(const CallSite&, std::int64_t self) { return Value::from_int(library::int_signum(self)); }

// In two's complement this equals -self - 1, so 5 gives -6 and -1 gives 0.
DiagResult<Value> int_bit_not(const CallSite&, std::int64_t self) { return Value::from_int(~self); }

DiagResult<Value> int_bit_and(const CallSite&, std::int64_t self, std::int64_t rhs) {
  return Value::from_int(self & rhs);
}

DiagResult<Value> int_bit_or(const CallSite&, std::int64_t self, std::int64_t rhs) {
  return Value::from_int(self | rhs);
}

DiagResult<Value> int_bit_xor(const CallSite&, std::int64_t self, std::int64_t rhs) {
  return Value::from_int(self ^ rhs);
}

// A left shift can fail, and the failure is then reported against the call. The right shift below
// has no failure path and boxes its result directly.
DiagResult<Value> int_bit_lshift(const CallSite& call, std::int64_t self, std::uint32_t shift) {
  SELVO_TRY(std::int64_t result, at_call(library::int_bit_lshift(self, shift), call));
  return Value::from_int(result);
}

DiagResult<Value> int_bit_rshift(const CallSite&, std::int64_t self, std::uint32_t shift, bool logical) {
  return Value::from_int(library::int_bit_rshift(self, shift, logical));
}

DiagResult<Value> int_from_bytes(const CallSite& call, Bytes bytes, Endianness endian, bool is_signed) {
  SELVO_TRY(std::int64_t result, at_call(library::int_from_bytes(bytes.as_slice(), endian, is_signed), call));
  return Value::from_int(result);
}

// The result is moved into the value, so the byte buffer need not be copied on the way out.
DiagResult<Value> int_to_bytes(const CallSite& call, std::int64_t self, Endianness endian, std::uint64_t size) {
  SELVO_TRY(Bytes result, at_call(library::int_to_bytes(self, endian, size), call));
  return Value::from_bytes(std::move(result));
}

// The two constants are 9223372036854775807 and -9223372036854775808. The negative range is one
// larger, so the negation of min does not fit an int.
void define_int_scope(Scope& scope) {
  scope.define(Str("max"), Value::from_int(std::numeric_limits<std::int64_t>::max()));
  scope.define(Str("min"), Value::from_int(std::numeric_limits<std::int64_t>::min()));
  bind_int_natives(scope);
}

// The type table holds the address of this function, so the constructor data is looked up when
// asked for and not when the table is built.
const NativeFuncData* int_constructor() { return &kIntConstruct; }

// ---- float ------------------------------------------------------------------------------

DiagResult<Value> float_construct(const CallSite&, ToFloat value) { return Value::from_float(value.value); }

// NaN compares unequal to everything, itself included, so an equality test could not find it.
DiagResult<Value> float_is_nan(const CallSite&, double self) { return Value::from_bool(std::isnan(self)); }

// True for both positive and negative infinity, false for NaN.
DiagResult<Value> float_is_infinite(const CallSite&, double self) { return Value::from_bool(std::isinf(self)); }

DiagResult<Value> float_signum(const CallSite&, double self) { return Value::from_float(library::float_signum(self)); }

DiagResult<Value> float_from_bytes(const CallSite& call, Bytes bytes, Endianness endian) {
  SELVO_TRY(double result, at_call(library::float_from_bytes(bytes.as_slice(), endian), call));
  return Value::from_float(result);
}

DiagResult<Value> float_to_bytes(const CallSite& call, double self, Endianness endian, std::uint32_t size) {
  SELVO_TRY(Bytes result, at_call(library::float_to_bytes(self, endian, size), call));
  return Value::from_bytes(std::move(result));
}

void define_float_scope(Scope& scope) {
  scope.define(Str("inf"), Value::from_float(std::numeric_limits<double>::infinity()));
  // Spelling out the bits fixes the sign and payload of this quiet NaN on every platform; the
  // standard library's own quiet NaN leaves them to the implementation.
  scope.define(Str("nan"), Value::from_float(std::bit_cast<double>(std::uint64_t{0x7ff8000000000000})));
  bind_float_natives(scope);
}

const NativeFuncData* float_constructor() { return &kFloatConstruct; }

// ---- bytes ------------------------------------------------------------------------------

DiagResult<Value> bytes_construct(const CallSite&, ToBytes value) {
  return Value::from_bytes(std::move(value.bytes));
}

DiagResult<Value> bytes_len(const CallSite&, Bytes self) { return size_into_value(self.size()); }

// A byte in range wins over the fallback, which is used only when the index finds nothing and may
// be a value of any kind. The test is on the optional and not on the byte, so a stored 0 is
// returned as 0 and not taken for a missing entry. With neither byte nor fallback, the error gives
// the index and the length.
DiagResult<Value> bytes_at(const CallSite& call, Bytes self, std::int64_t index, std::optional<Value> fallback) {
  if (std::optional<std::uint8_t> byte = self.at(index)) return Value::from_int(*byte);
  if (fallback) return std::move(*fallback);
  return utils::unexpected(error_at_span(call.span, SharedString(bytes_at_error(index, self.size()))));
}

DiagResult<Value> bytes_slice(const CallSite& call, Bytes self, std::int64_t start,
                              std::optional<std::optional<std::int64_t>> end, std::optional<std::int64_t> count) {
  // The outer optional tells whether an end was passed at all, the inner one whether it held a
  // number. Both empty cases collapse to "no end" here, while a passed 3 stays 3.
  std::optional<std::int64_t> end_pos = end ? *end : std::nullopt;
  auto result = self.slice(start, end_pos, count);
  if (!result) return utils::unexpected(error_at_span(call.span, SharedString(result.error())));
  return Value::from_bytes(std::move(*result));
}

const NativeFuncData* bytes_constructor() { return &kBytesConstruct; }

// ---- decimal and repr --------------------------------------------------------------------

// A float literal written straight into the call has already lost digits:
// warn, naming the literal's text as the exact alternative. A float computed
// at run time, or a source the world cannot give, gets no warning.
void warn_float_literal(Engine& engine, Span span) {
  // A detached span points into no source, so there is no literal to look up.
  if (span.is_detached()) return;
  std::optional<FileId> id = span.id();
  if (!id) return;
  auto source = engine.world.source(*id);
  // The span is only meaningful in its own file, so a source with another id must not be searched
  // with it.
  if (!source.has_value() || source->id() != *id) return;
  std::optional<syntax::LinkedNode> node = source->find(span);
  // The node exactly at the argument decides. For decimal(0.1) it is a Float node and the warning
  // follows; for decimal(x) it is another kind, even when x holds a float.
  if (!node || node->kind() != syntax::SyntaxKind::Float) return;
  SourceDiagnostic warning =
      SourceDiagnostic::warning(span, SharedString("creating a decimal using imprecise float literal"));
  // The hint quotes the literal as it was typed, not the rounded number, so 0.1 is suggested as
  // decimal("0.1").
  warning.hint(SharedString("use a string in the decimal constructor to avoid loss of precision: `decimal(" +
                            string_literal(node->get().text()) + ")`"));
  engine.sink.warn(std::move(warning));
}

// The warning goes to the sink and does not stop the call: the decimal converted from the float is
// still returned.
DiagResult<Value> decimal_construct(const CallSite& call, Spanned<DecimalArg> value) {
  if (value.v.from_float) warn_float_literal(call.engine, value.span);
  return Value::from_decimal(value.v.decimal);
}

const NativeFuncData* decimal_constructor() { return &kDecimalConstruct; }

DiagResult<Value> repr_value(const CallSite&, Value value) { return Value::from_str(Str(repr(value))); }

}  // namespace

// Being constinit, the table is ready before any dynamic initialisation runs, so other static
// initialisers can read it in any order. The type itself is made by a captureless lambda, run on
// request.
constinit const NativeTypeData kIntType{
    .type = [] { return Type::of(Kind::Int); },
    .docs = "A whole number.",
    .source_file = "foundations/int.cpp",
    .path = "i64",
    .constructor = &int_constructor,
    .define_scope = &define_int_scope,
};

constinit const NativeTypeData kFloatType{
    .type = [] { return Type::of(Kind::Float); },
    .docs = "A floating-point number.",
    .source_file = "foundations/float.cpp",
    .path = "f64",
    .constructor = &float_constructor,
    .define_scope = &define_float_scope,
};

// Bytes has no constants to add, so the binding function serves directly as the scope definition.
constinit const NativeTypeData kBytesType{
    .type = [] { return Type::of(Kind::Bytes); },
    .docs = "A sequence of bytes.",
    .source_file = "foundations/bytes.cpp",
    .path = "Bytes",
    .constructor = &bytes_constructor,
    .define_scope = &bind_bytes_natives,
};

// No define_scope is given, so the member keeps its default.
constinit const NativeTypeData kDecimalType{
    .type = [] { return Type::of(Kind::Decimal); },
    .docs = "A fixed-point decimal number type.",
    .source_file = "foundations/decimal.cpp",
    .path = "Decimal",
    .constructor = &decimal_constructor,
};

}  // namespace selvo::library
