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

constexpr std::string_view kIntSource = "foundations/int.cpp";
constexpr std::string_view kFloatSource = "foundations/float.cpp";
constexpr std::string_view kBytesSource = "foundations/bytes.cpp";
constexpr std::string_view kDecimalSource = "foundations/decimal.cpp";
constexpr std::string_view kReprSource = "foundations/repr.cpp";

CastInfo returns_float() { return CastInfo::of(Kind::Float); }
CastInfo returns_bool() { return CastInfo::of(Kind::Bool); }
CastInfo returns_bytes() { return CastInfo::of(Kind::Bytes); }
CastInfo returns_decimal() { return CastInfo::of(Kind::Decimal); }
CastInfo returns_str() { return CastInfo::of(Kind::Str); }

Value little() { return Value::from_str(Str("little")); }
Value eight() { return Value::from_int(8); }
Value yes() { return Value::from_bool(true); }
Value no() { return Value::from_bool(false); }

// A failure of the function itself, reported at the call's arguments.
template <class T>
DiagResult<T> at_call(utils::Expected<T, std::string> result, Span span) {
  if (result) return std::move(result).value();
  return utils::unexpected(error_at_span(span, SharedString(result.error())));
}

// The span of the value of the last argument named `name` (the one that
// counts), or the call's span.
Span named_span(const Args& args, std::string_view name) {
  Span span = args.span;
  for (const Arg& arg : args.items) {
    if (arg.name && arg.name->view() == name) span = arg.value.span;
  }
  return span;
}

// ---- int ------------------------------------------------------------------------------

constexpr Positional<std::int64_t> kIntSelf{"self", ""};
constexpr Positional<ToInt> kIntValue{"value", "The value that should be converted to an integer."};
constexpr Named<std::int64_t> kIntBase{"base", "The base (radix) for parsing strings."};
constexpr Positional<std::int64_t> kIntRhs{"rhs", "The right-hand operand of the bitwise operation."};
constexpr Positional<std::uint32_t> kIntShift{"shift", "The amount of bits to shift. Must not be negative."};
constexpr NamedOr<bool> kIntLogical{"logical", "Toggles whether a logical (unsigned) right shift should be performed instead of arithmetic right shift.", &no};
constexpr Positional<Bytes> kFromBytes{"bytes", "The bytes that should be converted."};
constexpr NamedOr<Endianness> kEndian{"endian", "The endianness of the conversion.", &little};
constexpr NamedOr<bool> kIntSigned{"signed", "Whether the bytes should be treated as a signed integer.", &yes};
constexpr NamedOr<std::uint64_t> kIntSize{"size", "The size in bytes of the resulting bytes (must be at least zero).", &eight};

constexpr const ParamDecl* kIntConstructParams[] = {&kIntValue.decl, &kIntBase.decl};
constexpr const ParamDecl* kIntSelfOnly[] = {&kIntSelf.decl};
constexpr const ParamDecl* kIntBinaryParams[] = {&kIntSelf.decl, &kIntRhs.decl};
constexpr const ParamDecl* kIntLshiftParams[] = {&kIntSelf.decl, &kIntShift.decl};
constexpr const ParamDecl* kIntRshiftParams[] = {&kIntSelf.decl, &kIntShift.decl, &kIntLogical.decl};
constexpr const ParamDecl* kIntFromBytesParams[] = {&kFromBytes.decl, &kEndian.decl, &kIntSigned.decl};
constexpr const ParamDecl* kIntToBytesParams[] = {&kIntSelf.decl, &kEndian.decl, &kIntSize.decl};

DiagResult<Value> int_construct_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(Spanned<ToInt> value, take_spanned(args, kIntValue));
  const Span base_span = named_span(args, "base");
  SELVO_TRY(std::optional<std::int64_t> base, take(args, kIntBase));
  SELVO_CHECK(finish_call(args));
  auto result = int_construct(std::move(value.v), base);
  if (!result) {
    const Span at = result.error().at == IntConstructError::At::Base ? base_span : value.span;
    return utils::unexpected(error_at_span(at, result.error().message));
  }
  return Value::from_int(*result);
}

DiagResult<Value> int_signum_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(std::int64_t self, take(args, kIntSelf));
  SELVO_CHECK(finish_call(args));
  return Value::from_int(int_signum(self));
}

DiagResult<Value> int_bit_not_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(std::int64_t self, take(args, kIntSelf));
  SELVO_CHECK(finish_call(args));
  return Value::from_int(~self);
}

template <std::int64_t (*Op)(std::int64_t, std::int64_t)>
DiagResult<Value> int_binary_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(std::int64_t self, take(args, kIntSelf));
  SELVO_TRY(std::int64_t rhs, take(args, kIntRhs));
  SELVO_CHECK(finish_call(args));
  return Value::from_int(Op(self, rhs));
}

std::int64_t bit_and(std::int64_t a, std::int64_t b) { return a & b; }
std::int64_t bit_or(std::int64_t a, std::int64_t b) { return a | b; }
std::int64_t bit_xor(std::int64_t a, std::int64_t b) { return a ^ b; }

DiagResult<Value> int_lshift_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(std::int64_t self, take(args, kIntSelf));
  SELVO_TRY(std::uint32_t shift, take(args, kIntShift));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(std::int64_t result, at_call(int_bit_lshift(self, shift), args.span));
  return Value::from_int(result);
}

DiagResult<Value> int_rshift_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(std::int64_t self, take(args, kIntSelf));
  SELVO_TRY(std::uint32_t shift, take(args, kIntShift));
  SELVO_TRY(bool logical, take(args, kIntLogical));
  SELVO_CHECK(finish_call(args));
  return Value::from_int(int_bit_rshift(self, shift, logical));
}

DiagResult<Value> int_from_bytes_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(Bytes bytes, take(args, kFromBytes));
  SELVO_TRY(Endianness endian, take(args, kEndian));
  SELVO_TRY(bool is_signed, take(args, kIntSigned));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(std::int64_t result, at_call(int_from_bytes(bytes.as_slice(), endian, is_signed), args.span));
  return Value::from_int(result);
}

DiagResult<Value> int_to_bytes_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(std::int64_t self, take(args, kIntSelf));
  SELVO_TRY(Endianness endian, take(args, kEndian));
  SELVO_TRY(std::uint64_t size, take(args, kIntSize));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(Bytes result, at_call(int_to_bytes(self, endian, size), args.span));
  return Value::from_bytes(std::move(result));
}

#define SELVO_METHOD(VAR, CALL, NAME, TITLE, DOCS, SOURCE, PATH, PARAMS, RETURNS) \
  SELVO_NATIVE_FUNC(VAR, CALL, NAME, TITLE, DOCS, SOURCE, PATH, PARAMS, RETURNS)

SELVO_METHOD(kIntSignum, &int_signum_call, "signum", "Signum",
             "Calculates the sign of an integer: 1 for a positive number, -1 for a negative one, 0 for zero.",
             kIntSource, "i64Ext::signum", kIntSelfOnly, &returns_int);
SELVO_METHOD(kIntBitNot, &int_bit_not_call, "bit-not", "Bitwise NOT",
             "Calculates the bitwise NOT of an integer.", kIntSource, "i64Ext::bit_not",
             kIntSelfOnly, &returns_int);
SELVO_METHOD(kIntBitAnd, &int_binary_call<&bit_and>, "bit-and", "Bitwise AND",
             "Calculates the bitwise AND between two integers.", kIntSource, "i64Ext::bit_and",
             kIntBinaryParams, &returns_int);
SELVO_METHOD(kIntBitOr, &int_binary_call<&bit_or>, "bit-or", "Bitwise OR",
             "Calculates the bitwise OR between two integers.", kIntSource, "i64Ext::bit_or",
             kIntBinaryParams, &returns_int);
SELVO_METHOD(kIntBitXor, &int_binary_call<&bit_xor>, "bit-xor", "Bitwise XOR",
             "Calculates the bitwise XOR between two integers.", kIntSource, "i64Ext::bit_xor",
             kIntBinaryParams, &returns_int);
SELVO_METHOD(kIntBitLshift, &int_lshift_call, "bit-lshift", "Bitwise Left Shift",
             "Shifts the operand's bits to the left by the specified amount.", kIntSource,
             "i64Ext::bit_lshift", kIntLshiftParams, &returns_int);
SELVO_METHOD(kIntBitRshift, &int_rshift_call, "bit-rshift", "Bitwise Right Shift",
             "Shifts the operand's bits to the right by the specified amount.", kIntSource,
             "i64Ext::bit_rshift", kIntRshiftParams, &returns_int);
SELVO_METHOD(kIntFromBytes, &int_from_bytes_call, "from-bytes", "From Bytes",
             "Converts bytes to an integer.", kIntSource, "i64Ext::from_bytes",
             kIntFromBytesParams, &returns_int);
SELVO_METHOD(kIntToBytes, &int_to_bytes_call, "to-bytes", "To Bytes",
             "Converts an integer to bytes.", kIntSource, "i64Ext::to_bytes", kIntToBytesParams,
             &returns_bytes);

void define_int_scope(Scope& scope) {
  scope.define(Str("max"), Value::from_int(std::numeric_limits<std::int64_t>::max()));
  scope.define(Str("min"), Value::from_int(std::numeric_limits<std::int64_t>::min()));
  for (const NativeFuncData* method : {&kIntSignum, &kIntBitNot, &kIntBitAnd, &kIntBitOr,
                                       &kIntBitXor, &kIntBitLshift, &kIntBitRshift,
                                       &kIntFromBytes, &kIntToBytes}) {
    scope.bind_native_func(*method);
  }
}

const NativeFuncData* int_constructor() { return &kIntConstruct; }

// ---- float ------------------------------------------------------------------------------

constexpr Positional<double> kFloatSelf{"self", ""};
constexpr Positional<ToFloat> kFloatValue{"value", "The value that should be converted to a float."};
constexpr NamedOr<std::uint32_t> kFloatSize{"size", "The size of the resulting bytes, 4 or 8.", &eight};

constexpr const ParamDecl* kFloatConstructParams[] = {&kFloatValue.decl};
constexpr const ParamDecl* kFloatSelfOnly[] = {&kFloatSelf.decl};
constexpr const ParamDecl* kFloatFromBytesParams[] = {&kFromBytes.decl, &kEndian.decl};
constexpr const ParamDecl* kFloatToBytesParams[] = {&kFloatSelf.decl, &kEndian.decl, &kFloatSize.decl};

DiagResult<Value> float_construct_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(ToFloat value, take(args, kFloatValue));
  SELVO_CHECK(finish_call(args));
  return Value::from_float(value.value);
}

template <Value (*Op)(double)>
DiagResult<Value> float_unary_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(double self, take(args, kFloatSelf));
  SELVO_CHECK(finish_call(args));
  return Op(self);
}

Value float_is_nan(double v) { return Value::from_bool(std::isnan(v)); }
Value float_is_infinite(double v) { return Value::from_bool(std::isinf(v)); }
Value float_signum_value(double v) { return Value::from_float(float_signum(v)); }

DiagResult<Value> float_from_bytes_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(Bytes bytes, take(args, kFromBytes));
  SELVO_TRY(Endianness endian, take(args, kEndian));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(double result, at_call(float_from_bytes(bytes.as_slice(), endian), args.span));
  return Value::from_float(result);
}

DiagResult<Value> float_to_bytes_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(double self, take(args, kFloatSelf));
  SELVO_TRY(Endianness endian, take(args, kEndian));
  SELVO_TRY(std::uint32_t size, take(args, kFloatSize));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(Bytes result, at_call(float_to_bytes(self, endian, size), args.span));
  return Value::from_bytes(std::move(result));
}

SELVO_METHOD(kFloatIsNan, &float_unary_call<&float_is_nan>, "is-nan", "Is Nan",
             "Checks if a float is not a number.", kFloatSource, "f64Ext::is_nan", kFloatSelfOnly,
             &returns_bool);
SELVO_METHOD(kFloatIsInfinite, &float_unary_call<&float_is_infinite>, "is-infinite",
             "Is Infinite", "Checks if a float is infinite.", kFloatSource, "f64Ext::is_infinite",
             kFloatSelfOnly, &returns_bool);
SELVO_METHOD(kFloatSignum, &float_unary_call<&float_signum_value>, "signum", "Signum",
             "Calculates the sign of a floating point number.", kFloatSource, "f64Ext::signum",
             kFloatSelfOnly, &returns_float);
SELVO_METHOD(kFloatFromBytes, &float_from_bytes_call, "from-bytes", "From Bytes",
             "Converts bytes to a float.", kFloatSource, "f64Ext::from_bytes",
             kFloatFromBytesParams, &returns_float);
SELVO_METHOD(kFloatToBytes, &float_to_bytes_call, "to-bytes", "To Bytes",
             "Converts a float to bytes.", kFloatSource, "f64Ext::to_bytes", kFloatToBytesParams,
             &returns_bytes);

void define_float_scope(Scope& scope) {
  scope.define(Str("inf"), Value::from_float(std::numeric_limits<double>::infinity()));
  scope.define(Str("nan"), Value::from_float(std::bit_cast<double>(std::uint64_t{0x7ff8000000000000})));
  for (const NativeFuncData* method :
       {&kFloatIsNan, &kFloatIsInfinite, &kFloatSignum, &kFloatFromBytes, &kFloatToBytes}) {
    scope.bind_native_func(*method);
  }
}

const NativeFuncData* float_constructor() { return &kFloatConstruct; }

// ---- bytes ------------------------------------------------------------------------------

constexpr Positional<Bytes> kBytesSelf{"self", ""};
constexpr Positional<ToBytes> kBytesValue{"value", "The value that should be converted to bytes."};
constexpr Positional<std::int64_t> kBytesIndex{"index", "The index at which to retrieve the byte."};
constexpr Named<Value> kBytesDefault{"default", "A default value to return if the index is out of bounds."};
constexpr Positional<std::int64_t> kBytesStart{"start", "The start index (inclusive)."};
constexpr OptionalPositional<std::optional<std::int64_t>> kBytesEnd{"end", "The end index (exclusive). If omitted, the whole slice until the end is extracted."};
constexpr Named<std::int64_t> kBytesCount{"count", "The number of items to extract. This is equivalent to passing `start + count` as the `end` position. Mutually exclusive with `end`."};

constexpr const ParamDecl* kBytesConstructParams[] = {&kBytesValue.decl};
constexpr const ParamDecl* kBytesSelfOnly[] = {&kBytesSelf.decl};
constexpr const ParamDecl* kBytesAtParams[] = {&kBytesSelf.decl, &kBytesIndex.decl, &kBytesDefault.decl};
constexpr const ParamDecl* kBytesSliceParams[] = {&kBytesSelf.decl, &kBytesStart.decl, &kBytesEnd.decl, &kBytesCount.decl};

DiagResult<Value> bytes_construct_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(ToBytes value, take(args, kBytesValue));
  SELVO_CHECK(finish_call(args));
  return Value::from_bytes(std::move(value.bytes));
}

DiagResult<Value> bytes_len_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(Bytes self, take(args, kBytesSelf));
  SELVO_CHECK(finish_call(args));
  return size_into_value(self.size());
}

DiagResult<Value> bytes_at_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(Bytes self, take(args, kBytesSelf));
  SELVO_TRY(std::int64_t index, take(args, kBytesIndex));
  SELVO_TRY(std::optional<Value> fallback, take(args, kBytesDefault));
  SELVO_CHECK(finish_call(args));
  if (std::optional<std::uint8_t> byte = self.at(index)) return Value::from_int(*byte);
  if (fallback) return std::move(*fallback);
  return utils::unexpected(error_at_span(args.span, SharedString(bytes_at_error(index, self.size()))));
}

DiagResult<Value> bytes_slice_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(Bytes self, take(args, kBytesSelf));
  SELVO_TRY(std::int64_t start, take(args, kBytesStart));
  SELVO_TRY(std::optional<std::optional<std::int64_t>> end, take(args, kBytesEnd));
  SELVO_TRY(std::optional<std::int64_t> count, take(args, kBytesCount));
  SELVO_CHECK(finish_call(args));
  std::optional<std::int64_t> end_pos = end ? *end : std::nullopt;
  auto result = self.slice(start, end_pos, count);
  if (!result) return utils::unexpected(error_at_span(args.span, SharedString(result.error())));
  return Value::from_bytes(std::move(*result));
}

SELVO_METHOD(kBytesLen, &bytes_len_call, "len", "Length", "The length in bytes.", kBytesSource,
             "Bytes::len", kBytesSelfOnly, &returns_int);
SELVO_METHOD(kBytesAt, &bytes_at_call, "at", "At",
             "Returns the byte at the specified index. Returns the default value if the index is "
             "out of bounds or fails with an error if no default value was specified.",
             kBytesSource, "Bytes::at", kBytesAtParams, nullptr);
SELVO_METHOD(kBytesSlice, &bytes_slice_call, "slice", "Slice",
             "Extracts a subslice of the bytes. Fails with an error if the start or end index is "
             "out of bounds.",
             kBytesSource, "Bytes::slice", kBytesSliceParams, &returns_bytes);

void define_bytes_scope(Scope& scope) {
  for (const NativeFuncData* method : {&kBytesLen, &kBytesAt, &kBytesSlice}) {
    scope.bind_native_func(*method);
  }
}

const NativeFuncData* bytes_constructor() { return &kBytesConstruct; }

// ---- decimal and repr --------------------------------------------------------------------

constexpr Positional<ToDecimal> kDecimalValue{"value", "The value that should be converted to a decimal."};
constexpr const ParamDecl* kDecimalConstructParams[] = {&kDecimalValue.decl};

// A float literal written straight into the call has already lost digits:
// warn, naming the literal's text as the exact alternative. A float computed
// at run time, or a source the world cannot give, gets no warning.
void warn_float_literal(Engine& engine, Span span) {
  if (span.is_detached()) return;
  std::optional<FileId> id = span.id();
  if (!id) return;
  auto source = engine.world.source(*id);
  if (!source.has_value() || source->id() != *id) return;
  std::optional<syntax::LinkedNode> node = source->find(span);
  if (!node || node->kind() != syntax::SyntaxKind::Float) return;
  SourceDiagnostic warning =
      SourceDiagnostic::warning(span, SharedString("creating a decimal using imprecise float literal"));
  warning.hint(SharedString("use a string in the decimal constructor to avoid loss of precision: `decimal(" +
                            string_literal(node->get().text()) + ")`"));
  engine.sink.warn(std::move(warning));
}

DiagResult<Value> decimal_construct_call(Engine& engine, const Context&, Args& args) {
  std::optional<Span> float_span;
  for (const Arg& arg : args.items) {
    if (arg.name) continue;
    if (arg.value.v.is(Kind::Float)) float_span = arg.value.span;
    break;
  }
  SELVO_TRY(ToDecimal value, take(args, kDecimalValue));
  SELVO_CHECK(finish_call(args));
  if (float_span) warn_float_literal(engine, *float_span);
  return Value::from_decimal(value.decimal);
}

const NativeFuncData* decimal_constructor() { return &kDecimalConstruct; }

constexpr Positional<Value> kReprValue{"value", "The value whose string representation to produce."};
constexpr const ParamDecl* kReprParams[] = {&kReprValue.decl};

DiagResult<Value> repr_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(Value value, take(args, kReprValue));
  SELVO_CHECK(finish_call(args));
  return Value::from_str(Str(repr(value)));
}

}  // namespace

constinit const NativeFuncData kIntConstruct{
    .call = &int_construct_call,
    .name = "int",
    .title = "Construct",
    .docs = "Converts a value to an integer. Raises an error if there is an attempt to parse an "
            "invalid string or produce an integer that doesn't fit into a 64-bit signed integer.",
    .source_file = kIntSource,
    .path = "i64Ext::construct",
    .params = kIntConstructParams,
    .returns = &returns_int,
};

constinit const NativeFuncData kFloatConstruct{
    .call = &float_construct_call,
    .name = "float",
    .title = "Construct",
    .docs = "Converts a value to a float.",
    .source_file = kFloatSource,
    .path = "f64Ext::construct",
    .params = kFloatConstructParams,
    .returns = &returns_float,
};

constinit const NativeFuncData kBytesConstruct{
    .call = &bytes_construct_call,
    .name = "bytes",
    .title = "Construct",
    .docs = "Converts a value to bytes.",
    .source_file = kBytesSource,
    .path = "Bytes::construct",
    .params = kBytesConstructParams,
    .returns = &returns_bytes,
};

constinit const NativeFuncData kDecimalConstruct{
    .call = &decimal_construct_call,
    .name = "decimal",
    .title = "Construct",
    .docs = "Converts a value to a decimal.",
    .source_file = kDecimalSource,
    .path = "Decimal::construct",
    .params = kDecimalConstructParams,
    .returns = &returns_decimal,
};

constinit const NativeFuncData kRepr{
    .call = &repr_call,
    .name = "repr",
    .title = "Representation",
    .docs = "Returns the string representation of a value.",
    .source_file = kReprSource,
    .path = "repr",
    .params = kReprParams,
    .returns = &returns_str,
};

constinit const NativeTypeData kIntType{
    .type = [] { return Type::of(Kind::Int); },
    .docs = "A whole number.",
    .source_file = kIntSource,
    .path = "i64",
    .constructor = &int_constructor,
    .define_scope = &define_int_scope,
};

constinit const NativeTypeData kFloatType{
    .type = [] { return Type::of(Kind::Float); },
    .docs = "A floating-point number.",
    .source_file = kFloatSource,
    .path = "f64",
    .constructor = &float_constructor,
    .define_scope = &define_float_scope,
};

constinit const NativeTypeData kBytesType{
    .type = [] { return Type::of(Kind::Bytes); },
    .docs = "A sequence of bytes.",
    .source_file = kBytesSource,
    .path = "Bytes",
    .constructor = &bytes_constructor,
    .define_scope = &define_bytes_scope,
};

constinit const NativeTypeData kDecimalType{
    .type = [] { return Type::of(Kind::Decimal); },
    .docs = "A fixed-point decimal number type.",
    .source_file = kDecimalSource,
    .path = "Decimal",
    .constructor = &decimal_constructor,
};

}  // namespace selvo::library
