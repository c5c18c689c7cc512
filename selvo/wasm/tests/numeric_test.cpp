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

Value i32(std::int64_t v) { return Value::i32(static_cast<std::uint32_t>(v)); }
Value i64(std::int64_t v) { return Value::i64(static_cast<std::uint64_t>(v)); }
Value u64(std::uint64_t v) { return Value::i64(v); }
Value f32(float v) { return Value::f32(v); }
Value f64(double v) { return Value::f64(v); }
Value f32_bits(std::uint32_t bits) { return Value{ValType::F32, bits}; }
Value f64_bits(std::uint64_t bits) { return Value{ValType::F64, bits}; }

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
        Case{"add_wraps", 0x6A, {i32(0x7FFFFFFF), i32(1)}, is(i32(0x80000000))},
        Case{"sub_wraps", 0x6B, {i32(0), i32(1)}, is(i32(0xFFFFFFFF))},
        Case{"mul_wraps", 0x6C, {i32(0x10001), i32(0x10000)}, is(i32(0x10000))},
        Case{"div_s_truncates", 0x6D, {i32(-7), i32(2)}, is(i32(-3))},
        Case{"div_s_by_zero", 0x6D, {i32(1), i32(0)}, traps(ValType::I32, ErrorKind::DivideByZero)},
        Case{"div_s_overflow", 0x6D, {i32(kMin32), i32(-1)}, traps(ValType::I32, ErrorKind::IntegerOverflow)},
        Case{"div_u_unsigned", 0x6E, {i32(0xFFFFFFFF), i32(2)}, is(i32(0x7FFFFFFF))},
        Case{"div_u_by_zero", 0x6E, {i32(1), i32(0)}, traps(ValType::I32, ErrorKind::DivideByZero)},
        Case{"rem_s_sign_of_dividend", 0x6F, {i32(-7), i32(2)}, is(i32(-1))},
        Case{"rem_s_min_by_minus_one", 0x6F, {i32(kMin32), i32(-1)}, is(i32(0))},
        Case{"rem_s_by_zero", 0x6F, {i32(5), i32(0)}, traps(ValType::I32, ErrorKind::DivideByZero)},
        Case{"rem_u_unsigned", 0x70, {i32(-1), i32(10)}, is(i32(5))},
        Case{"rem_u_by_zero", 0x70, {i32(5), i32(0)}, traps(ValType::I32, ErrorKind::DivideByZero)},
        Case{"shl_modulo_width", 0x74, {i32(1), i32(33)}, is(i32(2))},
        Case{"shr_s_keeps_sign", 0x75, {i32(kMin32), i32(1)}, is(i32(0xC0000000))},
        Case{"shr_s_by_width_is_identity", 0x75, {i32(kMin32), i32(32)}, is(i32(kMin32))},
        Case{"shr_u_fills_zero", 0x76, {i32(kMin32), i32(1)}, is(i32(0x40000000))},
        Case{"rotl", 0x77, {i32(0x80000001), i32(1)}, is(i32(3))},
        Case{"rotl_modulo_width", 0x77, {i32(0x80000001), i32(33)}, is(i32(3))},
        Case{"rotr", 0x78, {i32(1), i32(1)}, is(i32(0x80000000))},
        Case{"and", 0x71, {i32(0xF0F0), i32(0xFF00)}, is(i32(0xF000))},
        Case{"or", 0x72, {i32(0xF0F0), i32(0xFF00)}, is(i32(0xFFF0))},
        Case{"xor", 0x73, {i32(0xF0F0), i32(0xFF00)}, is(i32(0x0FF0))},
        Case{"clz_of_zero", 0x67, {i32(0)}, is(i32(32))},
        Case{"clz_of_one", 0x67, {i32(1)}, is(i32(31))},
        Case{"ctz_of_zero", 0x68, {i32(0)}, is(i32(32))},
        Case{"popcnt", 0x69, {i32(0xFFFFFFFF)}, is(i32(32))},
        Case{"eqz", 0x45, {i32(0)}, is(i32(1))},
        Case{"lt_s_signed", 0x48, {i32(-1), i32(0)}, is(i32(1))},
        Case{"lt_u_unsigned", 0x49, {i32(-1), i32(0)}, is(i32(0))},
        Case{"ge_s", 0x4E, {i32(kMin32), i32(0)}, is(i32(0))},
        Case{"gt_u", 0x4B, {i32(kMin32), i32(0)}, is(i32(1))}));

INSTANTIATE_TEST_SUITE_P(
    Integer64, Numeric,
    ::testing::Values(
        Case{"add_wraps", 0x7C, {u64(~0ull), i64(2)}, is(i64(1))},
        Case{"mul_wraps", 0x7E, {u64(1ull << 63), i64(2)}, is(i64(0))},
        Case{"div_s_overflow", 0x7F, {i64(kMin64), i64(-1)}, traps(ValType::I64, ErrorKind::IntegerOverflow)},
        Case{"div_s_by_zero", 0x7F, {i64(1), i64(0)}, traps(ValType::I64, ErrorKind::DivideByZero)},
        Case{"div_u_by_zero", 0x80, {i64(1), i64(0)}, traps(ValType::I64, ErrorKind::DivideByZero)},
        Case{"div_u_unsigned", 0x80, {u64(~0ull), i64(2)}, is(u64(~0ull >> 1))},
        Case{"rem_s_min_by_minus_one", 0x81, {i64(kMin64), i64(-1)}, is(i64(0))},
        Case{"rem_u_by_zero", 0x82, {i64(1), i64(0)}, traps(ValType::I64, ErrorKind::DivideByZero)},
        Case{"shl_modulo_width", 0x86, {i64(1), i64(65)}, is(i64(2))},
        Case{"shr_s_keeps_sign", 0x87, {i64(kMin64), i64(63)}, is(i64(-1))},
        Case{"shr_u_modulo_width", 0x88, {i64(kMin64), i64(127)}, is(i64(1))},
        Case{"rotl", 0x89, {u64(0x8000000000000001ull), i64(1)}, is(i64(3))},
        Case{"rotr_modulo_width", 0x8A, {i64(1), i64(65)}, is(u64(1ull << 63))},
        Case{"clz_of_zero", 0x79, {i64(0)}, is(i64(64))},
        Case{"ctz", 0x7A, {u64(1ull << 40)}, is(i64(40))},
        Case{"popcnt", 0x7B, {i64(-1)}, is(i64(64))},
        Case{"eqz_of_high_bits", 0x50, {u64(1ull << 32)}, is(i32(0))},
        Case{"lt_s", 0x53, {i64(-1), i64(0)}, is(i32(1))},
        Case{"lt_u", 0x54, {i64(-1), i64(0)}, is(i32(0))},
        Case{"eq_compares_all_bits", 0x51, {u64(1ull << 32), i64(0)}, is(i32(0))}));

INSTANTIATE_TEST_SUITE_P(
    Float32, Numeric,
    ::testing::Values(
        Case{"add", 0x92, {f32(1.5f), f32(2.25f)}, is(f32(3.75f))},
        Case{"div_by_zero_is_infinity", 0x95, {f32(1.0f), f32(0.0f)}, is(f32(kInfF))},
        Case{"zero_by_zero_is_nan", 0x95, {f32(0.0f), f32(0.0f)}, any_nan(ValType::F32)},
        Case{"min_nan_left", 0x96, {f32(kNanF), f32(1.0f)}, any_nan(ValType::F32)},
        Case{"min_nan_right", 0x96, {f32(1.0f), f32(kNanF)}, any_nan(ValType::F32)},
        Case{"max_nan", 0x97, {f32(-kInfF), f32(kNanF)}, any_nan(ValType::F32)},
        Case{"min_of_zeros_is_negative", 0x96, {f32(0.0f), f32(-0.0f)}, is(f32(-0.0f))},
        Case{"max_of_zeros_is_positive", 0x97, {f32(-0.0f), f32(0.0f)}, is(f32(0.0f))},
        Case{"min", 0x96, {f32(-2.0f), f32(1.0f)}, is(f32(-2.0f))},
        Case{"max", 0x97, {f32(-2.0f), f32(1.0f)}, is(f32(1.0f))},
        Case{"copysign_from_nan_sign", 0x98, {f32(1.0f), f32_bits(0xFFC00000)}, is(f32(-1.0f))},
        Case{"copysign_onto_nan_keeps_payload", 0x98, {f32_bits(0x7FA00001), f32(-1.0f)}, is(f32_bits(0xFFA00001))},
        Case{"neg_flips_nan_sign_only", 0x8C, {f32_bits(0x7FA00001)}, is(f32_bits(0xFFA00001))},
        Case{"abs_clears_nan_sign_only", 0x8B, {f32_bits(0xFFA00001)}, is(f32_bits(0x7FA00001))},
        Case{"nearest_ties_to_even_down", 0x90, {f32(2.5f)}, is(f32(2.0f))},
        Case{"nearest_ties_to_even_up", 0x90, {f32(3.5f)}, is(f32(4.0f))},
        Case{"nearest_keeps_negative_zero", 0x90, {f32(-0.5f)}, is(f32(-0.0f))},
        Case{"ceil_keeps_negative_zero", 0x8D, {f32(-0.5f)}, is(f32(-0.0f))},
        Case{"floor", 0x8E, {f32(-0.5f)}, is(f32(-1.0f))},
        Case{"trunc", 0x8F, {f32(-1.5f)}, is(f32(-1.0f))},
        Case{"sqrt_of_negative_is_nan", 0x91, {f32(-1.0f)}, any_nan(ValType::F32)},
        Case{"sqrt", 0x91, {f32(2.25f)}, is(f32(1.5f))},
        Case{"eq_nan_is_false", 0x5B, {f32(kNanF), f32(kNanF)}, is(i32(0))},
        Case{"ne_nan_is_true", 0x5C, {f32(kNanF), f32(kNanF)}, is(i32(1))},
        Case{"eq_signed_zeros", 0x5B, {f32(0.0f), f32(-0.0f)}, is(i32(1))},
        Case{"lt_nan_is_false", 0x5D, {f32(kNanF), f32(1.0f)}, is(i32(0))},
        Case{"ge", 0x60, {f32(1.0f), f32(1.0f)}, is(i32(1))}));

INSTANTIATE_TEST_SUITE_P(
    Float64, Numeric,
    ::testing::Values(
        Case{"mul_rounds_once", 0xA2, {f64(0.1), f64(3.0)}, is(f64(0.1 * 3.0))},
        Case{"sub_inf_inf_is_nan", 0xA1, {f64(kInfD), f64(kInfD)}, any_nan(ValType::F64)},
        Case{"min_nan", 0xA4, {f64(kNanD), f64(0.0)}, any_nan(ValType::F64)},
        Case{"max_nan", 0xA5, {f64(0.0), f64(kNanD)}, any_nan(ValType::F64)},
        Case{"min_of_zeros_is_negative", 0xA4, {f64(-0.0), f64(0.0)}, is(f64(-0.0))},
        Case{"max_of_zeros_is_positive", 0xA5, {f64(0.0), f64(-0.0)}, is(f64(0.0))},
        Case{"copysign", 0xA6, {f64(2.0), f64(-0.0)}, is(f64(-2.0))},
        Case{"neg_nan_bits", 0x9A, {f64_bits(0x7FF4000000000001ull)}, is(f64_bits(0xFFF4000000000001ull))},
        Case{"abs_negative_zero", 0x99, {f64(-0.0)}, is(f64(0.0))},
        Case{"nearest_ties_to_even", 0x9E, {f64(-2.5)}, is(f64(-2.0))},
        Case{"floor_negative", 0x9C, {f64(-0.1)}, is(f64(-1.0))},
        Case{"le_nan_is_false", 0x65, {f64(kNanD), f64(kNanD)}, is(i32(0))},
        Case{"gt", 0x64, {f64(2.0), f64(1.0)}, is(i32(1))}));

INSTANTIATE_TEST_SUITE_P(
    Conversions, Numeric,
    ::testing::Values(
        Case{"wrap", 0xA7, {u64(0x100000001ull)}, is(i32(1))},
        Case{"extend_s", 0xAC, {i32(kMin32)}, is(i64(kMin32))},
        Case{"extend_u", 0xAD, {i32(kMin32)}, is(i64(0x80000000))},
        Case{"i32_trunc_f32_s_nan", 0xA8, {f32(kNanF)}, traps(ValType::I32, ErrorKind::InvalidConversion)},
        Case{"i32_trunc_f32_s_too_large", 0xA8, {f32(2147483648.0f)}, traps(ValType::I32, ErrorKind::IntegerOverflow)},
        Case{"i32_trunc_f32_s_min", 0xA8, {f32(-2147483648.0f)}, is(i32(kMin32))},
        Case{"i32_trunc_f32_s_below_min", 0xA8, {f32(-2147483904.0f)}, traps(ValType::I32, ErrorKind::IntegerOverflow)},
        Case{"i32_trunc_f32_s_toward_zero", 0xA8, {f32(-1.9f)}, is(i32(-1))},
        Case{"i32_trunc_f32_u_small_negative", 0xA9, {f32(-0.9f)}, is(i32(0))},
        Case{"i32_trunc_f32_u_minus_one", 0xA9, {f32(-1.0f)}, traps(ValType::I32, ErrorKind::IntegerOverflow)},
        Case{"i32_trunc_f32_u_max", 0xA9, {f32(4294967040.0f)}, is(i32(0xFFFFFF00))},
        Case{"i32_trunc_f32_u_too_large", 0xA9, {f32(4294967296.0f)}, traps(ValType::I32, ErrorKind::IntegerOverflow)},
        Case{"i32_trunc_f64_s_just_below_limit", 0xAA, {f64(2147483647.9)}, is(i32(0x7FFFFFFF))},
        Case{"i32_trunc_f64_s_just_above_min", 0xAA, {f64(-2147483648.9)}, is(i32(kMin32))},
        Case{"i32_trunc_f64_s_too_small", 0xAA, {f64(-2147483649.0)}, traps(ValType::I32, ErrorKind::IntegerOverflow)},
        Case{"i32_trunc_f64_u_infinity", 0xAB, {f64(kInfD)}, traps(ValType::I32, ErrorKind::IntegerOverflow)},
        Case{"i32_trunc_f64_u_max", 0xAB, {f64(4294967295.9)}, is(i32(0xFFFFFFFF))},
        Case{"i64_trunc_f32_s_negative_infinity", 0xAE, {f32(-kInfF)}, traps(ValType::I64, ErrorKind::IntegerOverflow)},
        Case{"i64_trunc_f32_u_nan", 0xAF, {f32(kNanF)}, traps(ValType::I64, ErrorKind::InvalidConversion)},
        Case{"i64_trunc_f64_s_min", 0xB0, {f64(-9223372036854775808.0)}, is(i64(kMin64))},
        Case{"i64_trunc_f64_s_too_large", 0xB0, {f64(9223372036854775808.0)}, traps(ValType::I64, ErrorKind::IntegerOverflow)},
        Case{"i64_trunc_f64_u_max", 0xB1, {f64(18446744073709549568.0)}, is(u64(0xFFFFFFFFFFFFF800ull))},
        Case{"i64_trunc_f64_u_too_large", 0xB1, {f64(18446744073709551616.0)}, traps(ValType::I64, ErrorKind::IntegerOverflow)},
        Case{"f32_convert_i32_u", 0xB3, {i32(0xFFFFFFFF)}, is(f32(4294967296.0f))},
        Case{"f32_convert_i32_s", 0xB2, {i32(-1)}, is(f32(-1.0f))},
        Case{"f32_convert_i64_s", 0xB4, {u64(0x7FFFFFFFFFFFFFFFull)}, is(f32_bits(0x5F000000))},
        // Rounded once, not through a double: a double would lose the low
        // bit and then tie down to even.
        Case{"f32_convert_i64_u_rounds_once", 0xB5, {u64(0x8000008000000001ull)}, is(f32_bits(0x5F000001))},
        Case{"f32_convert_i64_u_max", 0xB5, {u64(~0ull)}, is(f32_bits(0x5F800000))},
        Case{"f64_convert_i64_u", 0xBA, {u64(~0ull)}, is(f64(18446744073709551616.0))},
        Case{"f64_convert_i64_s", 0xB9, {i64(kMin64)}, is(f64(-9223372036854775808.0))},
        Case{"f64_convert_i32_u", 0xB8, {i32(0xFFFFFFFF)}, is(f64(4294967295.0))},
        Case{"f32_demote_overflows_to_infinity", 0xB6, {f64(1e300)}, is(f32(kInfF))},
        Case{"f32_demote_rounds", 0xB6, {f64(0.1)}, is(f32(0.1f))},
        Case{"f64_promote", 0xBB, {f32(0.1f)}, is(f64(static_cast<double>(0.1f)))},
        Case{"i32_reinterpret_f32", 0xBC, {f32(-0.0f)}, is(i32(0x80000000))},
        Case{"f32_reinterpret_keeps_signalling_nan", 0xBE, {i32(0x7FA00000)}, is(f32_bits(0x7FA00000))},
        Case{"i64_reinterpret_f64", 0xBD, {f64(1.0)}, is(u64(0x3FF0000000000000ull))},
        Case{"f64_reinterpret_i64", 0xBF, {u64(0x7FF0000000000001ull)}, is(f64_bits(0x7FF0000000000001ull))}));

}  // namespace numeric_test
}  // namespace selvo::wasm
