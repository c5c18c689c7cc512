// Conformance of the numeric instructions: results bit for bit, and the
// traps, each case run as a one-instruction function.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "selvo/wasm/wasm.hpp"
#include "wasm_builder.hpp"

namespace selvo::wasm {
namespace numeric_test {

using testing::Code;
using testing::ModuleBuilder;

// The expected outcome: exact bits, any NaN of the result type, or a trap.
struct Expect final {
  ValType type;
  std::optional<std::uint64_t> bits;
  std::optional<ErrorKind> trap;
};

Expect is(Value v) { return {v.type, v.bits, std::nullopt}; }
Expect any_nan(ValType t) { return {t, std::nullopt, std::nullopt}; }
Expect traps(ValType t, ErrorKind kind) { return {t, std::nullopt, kind}; }

Value I32(std::int64_t v) { return Value::i32(static_cast<std::uint32_t>(v)); }
Value I64(std::int64_t v) { return Value::i64(static_cast<std::uint64_t>(v)); }
Value U64(std::uint64_t v) { return Value::i64(v); }
Value F32(float v) { return Value::f32(v); }
Value F64(double v) { return Value::f64(v); }
Value F32b(std::uint32_t bits) { return Value{ValType::F32, bits}; }
Value F64b(std::uint64_t bits) { return Value{ValType::F64, bits}; }

constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();
constexpr double kNanD = std::numeric_limits<double>::quiet_NaN();
constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr double kInfD = std::numeric_limits<double>::infinity();
constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();

struct Case final {
  const char* name;
  std::uint8_t op;
  std::vector<Value> args;
  Expect expect;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Numeric : public ::testing::TestWithParam<Case> {};

TEST_P(Numeric, MatchesTheSemantics) {
  const Case& c = GetParam();
  ModuleBuilder b;
  std::vector<ValType> params;
  Code body;
  for (std::uint32_t i = 0; i < c.args.size(); ++i) {
    params.push_back(c.args[i].type);
    body.get(i);
  }
  body.op(c.op).end();
  b.func(b.type(params, {c.expect.type}), {}, body, "f");
  auto module = Module::decode(b.build());
  ASSERT_TRUE(module.has_value()) << module.error().describe();
  auto instance = Instance::create(*module, {}, Limits{});
  ASSERT_TRUE(instance.has_value()) << instance.error().describe();
  auto result = (*instance)->call("f", c.args);
  if (c.expect.trap) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, *c.expect.trap) << result.error().message;
    return;
  }
  ASSERT_TRUE(result.has_value()) << result.error().message;
  ASSERT_EQ(result->size(), 1u);
  const Value got = (*result)[0];
  EXPECT_EQ(got.type, c.expect.type);
  if (c.expect.bits) {
    EXPECT_EQ(got.bits, *c.expect.bits) << std::hex << "got 0x" << got.bits << ", want 0x" << *c.expect.bits;
  } else if (got.type == ValType::F32) {
    EXPECT_TRUE(std::isnan(got.as_f32()));
  } else {
    EXPECT_TRUE(std::isnan(got.as_f64()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Integer32, Numeric,
    ::testing::Values(
        Case{"add_wraps", 0x6A, {I32(0x7FFFFFFF), I32(1)}, is(I32(0x80000000))},
        Case{"sub_wraps", 0x6B, {I32(0), I32(1)}, is(I32(0xFFFFFFFF))},
        Case{"mul_wraps", 0x6C, {I32(0x10001), I32(0x10000)}, is(I32(0x10000))},
        Case{"div_s_truncates", 0x6D, {I32(-7), I32(2)}, is(I32(-3))},
        Case{"div_s_by_zero", 0x6D, {I32(1), I32(0)}, traps(ValType::I32, ErrorKind::DivideByZero)},
        Case{"div_s_overflow", 0x6D, {I32(kMin32), I32(-1)}, traps(ValType::I32, ErrorKind::IntegerOverflow)},
        Case{"div_u_unsigned", 0x6E, {I32(0xFFFFFFFF), I32(2)}, is(I32(0x7FFFFFFF))},
        Case{"div_u_by_zero", 0x6E, {I32(1), I32(0)}, traps(ValType::I32, ErrorKind::DivideByZero)},
        Case{"rem_s_sign_of_dividend", 0x6F, {I32(-7), I32(2)}, is(I32(-1))},
        Case{"rem_s_min_by_minus_one", 0x6F, {I32(kMin32), I32(-1)}, is(I32(0))},
        Case{"rem_s_by_zero", 0x6F, {I32(5), I32(0)}, traps(ValType::I32, ErrorKind::DivideByZero)},
        Case{"rem_u_unsigned", 0x70, {I32(-1), I32(10)}, is(I32(5))},
        Case{"rem_u_by_zero", 0x70, {I32(5), I32(0)}, traps(ValType::I32, ErrorKind::DivideByZero)},
        Case{"shl_modulo_width", 0x74, {I32(1), I32(33)}, is(I32(2))},
        Case{"shr_s_keeps_sign", 0x75, {I32(kMin32), I32(1)}, is(I32(0xC0000000))},
        Case{"shr_s_by_width_is_identity", 0x75, {I32(kMin32), I32(32)}, is(I32(kMin32))},
        Case{"shr_u_fills_zero", 0x76, {I32(kMin32), I32(1)}, is(I32(0x40000000))},
        Case{"rotl", 0x77, {I32(0x80000001), I32(1)}, is(I32(3))},
        Case{"rotl_modulo_width", 0x77, {I32(0x80000001), I32(33)}, is(I32(3))},
        Case{"rotr", 0x78, {I32(1), I32(1)}, is(I32(0x80000000))},
        Case{"and", 0x71, {I32(0xF0F0), I32(0xFF00)}, is(I32(0xF000))},
        Case{"or", 0x72, {I32(0xF0F0), I32(0xFF00)}, is(I32(0xFFF0))},
        Case{"xor", 0x73, {I32(0xF0F0), I32(0xFF00)}, is(I32(0x0FF0))},
        Case{"clz_of_zero", 0x67, {I32(0)}, is(I32(32))},
        Case{"clz_of_one", 0x67, {I32(1)}, is(I32(31))},
        Case{"ctz_of_zero", 0x68, {I32(0)}, is(I32(32))},
        Case{"popcnt", 0x69, {I32(0xFFFFFFFF)}, is(I32(32))},
        Case{"eqz", 0x45, {I32(0)}, is(I32(1))},
        Case{"lt_s_signed", 0x48, {I32(-1), I32(0)}, is(I32(1))},
        Case{"lt_u_unsigned", 0x49, {I32(-1), I32(0)}, is(I32(0))},
        Case{"ge_s", 0x4E, {I32(kMin32), I32(0)}, is(I32(0))},
        Case{"gt_u", 0x4B, {I32(kMin32), I32(0)}, is(I32(1))}));

INSTANTIATE_TEST_SUITE_P(
    Integer64, Numeric,
    ::testing::Values(
        Case{"add_wraps", 0x7C, {U64(~0ull), I64(2)}, is(I64(1))},
        Case{"mul_wraps", 0x7E, {U64(1ull << 63), I64(2)}, is(I64(0))},
        Case{"div_s_overflow", 0x7F, {I64(kMin64), I64(-1)}, traps(ValType::I64, ErrorKind::IntegerOverflow)},
        Case{"div_s_by_zero", 0x7F, {I64(1), I64(0)}, traps(ValType::I64, ErrorKind::DivideByZero)},
        Case{"div_u_by_zero", 0x80, {I64(1), I64(0)}, traps(ValType::I64, ErrorKind::DivideByZero)},
        Case{"div_u_unsigned", 0x80, {U64(~0ull), I64(2)}, is(U64(~0ull >> 1))},
        Case{"rem_s_min_by_minus_one", 0x81, {I64(kMin64), I64(-1)}, is(I64(0))},
        Case{"rem_u_by_zero", 0x82, {I64(1), I64(0)}, traps(ValType::I64, ErrorKind::DivideByZero)},
        Case{"shl_modulo_width", 0x86, {I64(1), I64(65)}, is(I64(2))},
        Case{"shr_s_keeps_sign", 0x87, {I64(kMin64), I64(63)}, is(I64(-1))},
        Case{"shr_u_modulo_width", 0x88, {I64(kMin64), I64(127)}, is(I64(1))},
        Case{"rotl", 0x89, {U64(0x8000000000000001ull), I64(1)}, is(I64(3))},
        Case{"rotr_modulo_width", 0x8A, {I64(1), I64(65)}, is(U64(1ull << 63))},
        Case{"clz_of_zero", 0x79, {I64(0)}, is(I64(64))},
        Case{"ctz", 0x7A, {U64(1ull << 40)}, is(I64(40))},
        Case{"popcnt", 0x7B, {I64(-1)}, is(I64(64))},
        Case{"eqz_of_high_bits", 0x50, {U64(1ull << 32)}, is(I32(0))},
        Case{"lt_s", 0x53, {I64(-1), I64(0)}, is(I32(1))},
        Case{"lt_u", 0x54, {I64(-1), I64(0)}, is(I32(0))},
        Case{"eq_compares_all_bits", 0x51, {U64(1ull << 32), I64(0)}, is(I32(0))}));

INSTANTIATE_TEST_SUITE_P(
    Float32, Numeric,
    ::testing::Values(
        Case{"add", 0x92, {F32(1.5f), F32(2.25f)}, is(F32(3.75f))},
        Case{"div_by_zero_is_infinity", 0x95, {F32(1.0f), F32(0.0f)}, is(F32(kInfF))},
        Case{"zero_by_zero_is_nan", 0x95, {F32(0.0f), F32(0.0f)}, any_nan(ValType::F32)},
        Case{"min_nan_left", 0x96, {F32(kNanF), F32(1.0f)}, any_nan(ValType::F32)},
        Case{"min_nan_right", 0x96, {F32(1.0f), F32(kNanF)}, any_nan(ValType::F32)},
        Case{"max_nan", 0x97, {F32(-kInfF), F32(kNanF)}, any_nan(ValType::F32)},
        Case{"min_of_zeros_is_negative", 0x96, {F32(0.0f), F32(-0.0f)}, is(F32(-0.0f))},
        Case{"max_of_zeros_is_positive", 0x97, {F32(-0.0f), F32(0.0f)}, is(F32(0.0f))},
        Case{"min", 0x96, {F32(-2.0f), F32(1.0f)}, is(F32(-2.0f))},
        Case{"max", 0x97, {F32(-2.0f), F32(1.0f)}, is(F32(1.0f))},
        Case{"copysign_from_nan_sign", 0x98, {F32(1.0f), F32b(0xFFC00000)}, is(F32(-1.0f))},
        Case{"copysign_onto_nan_keeps_payload", 0x98, {F32b(0x7FA00001), F32(-1.0f)}, is(F32b(0xFFA00001))},
        Case{"neg_flips_nan_sign_only", 0x8C, {F32b(0x7FA00001)}, is(F32b(0xFFA00001))},
        Case{"abs_clears_nan_sign_only", 0x8B, {F32b(0xFFA00001)}, is(F32b(0x7FA00001))},
        Case{"nearest_ties_to_even_down", 0x90, {F32(2.5f)}, is(F32(2.0f))},
        Case{"nearest_ties_to_even_up", 0x90, {F32(3.5f)}, is(F32(4.0f))},
        Case{"nearest_keeps_negative_zero", 0x90, {F32(-0.5f)}, is(F32(-0.0f))},
        Case{"ceil_keeps_negative_zero", 0x8D, {F32(-0.5f)}, is(F32(-0.0f))},
        Case{"floor", 0x8E, {F32(-0.5f)}, is(F32(-1.0f))},
        Case{"trunc", 0x8F, {F32(-1.5f)}, is(F32(-1.0f))},
        Case{"sqrt_of_negative_is_nan", 0x91, {F32(-1.0f)}, any_nan(ValType::F32)},
        Case{"sqrt", 0x91, {F32(2.25f)}, is(F32(1.5f))},
        Case{"eq_nan_is_false", 0x5B, {F32(kNanF), F32(kNanF)}, is(I32(0))},
        Case{"ne_nan_is_true", 0x5C, {F32(kNanF), F32(kNanF)}, is(I32(1))},
        Case{"eq_signed_zeros", 0x5B, {F32(0.0f), F32(-0.0f)}, is(I32(1))},
        Case{"lt_nan_is_false", 0x5D, {F32(kNanF), F32(1.0f)}, is(I32(0))},
        Case{"ge", 0x60, {F32(1.0f), F32(1.0f)}, is(I32(1))}));

INSTANTIATE_TEST_SUITE_P(
    Float64, Numeric,
    ::testing::Values(
        Case{"mul_rounds_once", 0xA2, {F64(0.1), F64(3.0)}, is(F64(0.1 * 3.0))},
        Case{"sub_inf_inf_is_nan", 0xA1, {F64(kInfD), F64(kInfD)}, any_nan(ValType::F64)},
        Case{"min_nan", 0xA4, {F64(kNanD), F64(0.0)}, any_nan(ValType::F64)},
        Case{"max_nan", 0xA5, {F64(0.0), F64(kNanD)}, any_nan(ValType::F64)},
        Case{"min_of_zeros_is_negative", 0xA4, {F64(-0.0), F64(0.0)}, is(F64(-0.0))},
        Case{"max_of_zeros_is_positive", 0xA5, {F64(0.0), F64(-0.0)}, is(F64(0.0))},
        Case{"copysign", 0xA6, {F64(2.0), F64(-0.0)}, is(F64(-2.0))},
        Case{"neg_nan_bits", 0x9A, {F64b(0x7FF4000000000001ull)}, is(F64b(0xFFF4000000000001ull))},
        Case{"abs_negative_zero", 0x99, {F64(-0.0)}, is(F64(0.0))},
        Case{"nearest_ties_to_even", 0x9E, {F64(-2.5)}, is(F64(-2.0))},
        Case{"floor_negative", 0x9C, {F64(-0.1)}, is(F64(-1.0))},
        Case{"le_nan_is_false", 0x65, {F64(kNanD), F64(kNanD)}, is(I32(0))},
        Case{"gt", 0x64, {F64(2.0), F64(1.0)}, is(I32(1))}));

INSTANTIATE_TEST_SUITE_P(
    Conversions, Numeric,
    ::testing::Values(
        Case{"wrap", 0xA7, {U64(0x100000001ull)}, is(I32(1))},
        Case{"extend_s", 0xAC, {I32(kMin32)}, is(I64(kMin32))},
        Case{"extend_u", 0xAD, {I32(kMin32)}, is(I64(0x80000000))},
        Case{"i32_trunc_f32_s_nan", 0xA8, {F32(kNanF)}, traps(ValType::I32, ErrorKind::InvalidConversion)},
        Case{"i32_trunc_f32_s_too_large", 0xA8, {F32(2147483648.0f)}, traps(ValType::I32, ErrorKind::IntegerOverflow)},
        Case{"i32_trunc_f32_s_min", 0xA8, {F32(-2147483648.0f)}, is(I32(kMin32))},
        Case{"i32_trunc_f32_s_below_min", 0xA8, {F32(-2147483904.0f)}, traps(ValType::I32, ErrorKind::IntegerOverflow)},
        Case{"i32_trunc_f32_s_toward_zero", 0xA8, {F32(-1.9f)}, is(I32(-1))},
        Case{"i32_trunc_f32_u_small_negative", 0xA9, {F32(-0.9f)}, is(I32(0))},
        Case{"i32_trunc_f32_u_minus_one", 0xA9, {F32(-1.0f)}, traps(ValType::I32, ErrorKind::IntegerOverflow)},
        Case{"i32_trunc_f32_u_max", 0xA9, {F32(4294967040.0f)}, is(I32(0xFFFFFF00))},
        Case{"i32_trunc_f32_u_too_large", 0xA9, {F32(4294967296.0f)}, traps(ValType::I32, ErrorKind::IntegerOverflow)},
        Case{"i32_trunc_f64_s_just_below_limit", 0xAA, {F64(2147483647.9)}, is(I32(0x7FFFFFFF))},
        Case{"i32_trunc_f64_s_just_above_min", 0xAA, {F64(-2147483648.9)}, is(I32(kMin32))},
        Case{"i32_trunc_f64_s_too_small", 0xAA, {F64(-2147483649.0)}, traps(ValType::I32, ErrorKind::IntegerOverflow)},
        Case{"i32_trunc_f64_u_infinity", 0xAB, {F64(kInfD)}, traps(ValType::I32, ErrorKind::IntegerOverflow)},
        Case{"i32_trunc_f64_u_max", 0xAB, {F64(4294967295.9)}, is(I32(0xFFFFFFFF))},
        Case{"i64_trunc_f32_s_negative_infinity", 0xAE, {F32(-kInfF)}, traps(ValType::I64, ErrorKind::IntegerOverflow)},
        Case{"i64_trunc_f32_u_nan", 0xAF, {F32(kNanF)}, traps(ValType::I64, ErrorKind::InvalidConversion)},
        Case{"i64_trunc_f64_s_min", 0xB0, {F64(-9223372036854775808.0)}, is(I64(kMin64))},
        Case{"i64_trunc_f64_s_too_large", 0xB0, {F64(9223372036854775808.0)}, traps(ValType::I64, ErrorKind::IntegerOverflow)},
        Case{"i64_trunc_f64_u_max", 0xB1, {F64(18446744073709549568.0)}, is(U64(0xFFFFFFFFFFFFF800ull))},
        Case{"i64_trunc_f64_u_too_large", 0xB1, {F64(18446744073709551616.0)}, traps(ValType::I64, ErrorKind::IntegerOverflow)},
        Case{"f32_convert_i32_u", 0xB3, {I32(0xFFFFFFFF)}, is(F32(4294967296.0f))},
        Case{"f32_convert_i32_s", 0xB2, {I32(-1)}, is(F32(-1.0f))},
        Case{"f32_convert_i64_s", 0xB4, {U64(0x7FFFFFFFFFFFFFFFull)}, is(F32b(0x5F000000))},
        // Rounded once, not through a double: a double would lose the low
        // bit and then tie down to even.
        Case{"f32_convert_i64_u_rounds_once", 0xB5, {U64(0x8000008000000001ull)}, is(F32b(0x5F000001))},
        Case{"f32_convert_i64_u_max", 0xB5, {U64(~0ull)}, is(F32b(0x5F800000))},
        Case{"f64_convert_i64_u", 0xBA, {U64(~0ull)}, is(F64(18446744073709551616.0))},
        Case{"f64_convert_i64_s", 0xB9, {I64(kMin64)}, is(F64(-9223372036854775808.0))},
        Case{"f64_convert_i32_u", 0xB8, {I32(0xFFFFFFFF)}, is(F64(4294967295.0))},
        Case{"f32_demote_overflows_to_infinity", 0xB6, {F64(1e300)}, is(F32(kInfF))},
        Case{"f32_demote_rounds", 0xB6, {F64(0.1)}, is(F32(0.1f))},
        Case{"f64_promote", 0xBB, {F32(0.1f)}, is(F64(static_cast<double>(0.1f)))},
        Case{"i32_reinterpret_f32", 0xBC, {F32(-0.0f)}, is(I32(0x80000000))},
        Case{"f32_reinterpret_keeps_signalling_nan", 0xBE, {I32(0x7FA00000)}, is(F32b(0x7FA00000))},
        Case{"i64_reinterpret_f64", 0xBD, {F64(1.0)}, is(U64(0x3FF0000000000000ull))},
        Case{"f64_reinterpret_i64", 0xBF, {U64(0x7FF0000000000001ull)}, is(F64b(0x7FF0000000000001ull))}));

}  // namespace numeric_test
}  // namespace selvo::wasm
