// Running modules: memory, control flow, calls, host functions, budgets and
// instantiation.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "selvo/wasm/wasm.hpp"
#include "wasm_builder.hpp"

namespace selvo::wasm {
namespace execute_test {

using testing::Code;
using testing::ModuleBuilder;
using enum ValType;

// Decodes and instantiates in one step for tests that expect both to succeed. A failure is
// recorded here and nullptr comes back, so the caller still needs ASSERT_NE to stop before using
// the pointer. Tests that expect creation to fail, or that pass user data, call Instance::create
// themselves.
std::unique_ptr<Instance> instantiate(const ModuleBuilder& b, const Limits& limits = Limits{},
                                      std::span<const HostFunction> hosts = {}) {
  auto module = Module::decode(b.build());
  // EXPECT rather than ASSERT, because the ASSERT macros return void and this function returns a
  // pointer. The explicit check below does the early exit instead.
  EXPECT_TRUE(module.has_value()) << module.error().describe();
  if (!module) return nullptr;
  auto instance = Instance::create(*module, hosts, limits);
  EXPECT_TRUE(instance.has_value()) << instance.error().describe();
  if (!instance) return nullptr;
  return std::move(*instance);
}

// One page of memory holding "\x01\x02...\x08" at 0 and 0xFF at the last byte.
struct MemoryCase final {
  const char* name;
  // The test passes 0 as that address in every case, so a body that needs another address pushes
  // it as a constant.
  Code body;  // takes the address as local 0
  ValType result;
  // Compared with the raw 64 bits of the result, so an i32 of -1 is written 0xFFFFFFFF, with the
  // upper half zero.
  std::optional<std::uint64_t> expected;  // nullopt: out of bounds
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the bytes of the struct.
void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

// The instantiation prefix puts these cases in the suite Cases/Memory, apart from the plain TESTs
// named Memory further down.
class Memory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(Memory, LoadsAndStoresWithinBoundsOnly) {
  const MemoryCase& c = GetParam();
  ModuleBuilder b;
  b.memory(1);
  b.data(0, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
  // Offset 65535 is the last byte of the single page, so this segment fits exactly. The sign, zero
  // extension and last-word cases rely on it.
  b.data(65535, "\xFF");
  b.func(b.type({I32}, {c.result}), {}, c.body, "f");
  auto instance = instantiate(b);
  ASSERT_NE(instance, nullptr);
  const std::vector<Value> args = {Value::i32(0)};
  auto result = instance->call("f", args);
  // Out of bounds has to end the call with an error of this exact kind; any returned value, even a
  // zero, fails the case.
  if (!c.expected) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ErrorKind::MemoryOutOfBounds);
    return;
  }
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ((*result)[0].bits, *c.expected);
}

// An access fits when address + offset + width is at most 65536: a 4-byte load at 65532 ends
// exactly there, one at 65533 does not, and an 8-byte store at 65529 ends at 65537. Addresses are
// unsigned and the sum must not wrap, so -1 with offset 1 means 4294967296, not 0. For
// store8_truncates, 0x1FF leaves 0xFF at address 10, the third byte of the word at 8, which reads
// back as 0x00FF0000.
INSTANTIATE_TEST_SUITE_P(
    Cases, Memory,
    ::testing::Values(
        MemoryCase{"i32_load_little_endian", Code().get(0).mem(0x28, 0).end(), I32, 0x04030201},
        MemoryCase{"i64_load_with_offset", Code().get(0).mem(0x29, 0).end(), I64, 0x0807060504030201ull},
        MemoryCase{"load8_s_sign_extends", Code().i32(65535).mem(0x2C, 0).end(), I32, 0xFFFFFFFF},
        MemoryCase{"load8_u_zero_extends", Code().i32(65535).mem(0x2D, 0).end(), I32, 0xFF},
        MemoryCase{"i64_load32_s", Code().i32(65532).mem(0x34, 0).end(), I64, 0xFFFFFFFFFF000000ull},
        MemoryCase{"last_word_fits", Code().i32(65532).mem(0x28, 0).end(), I32, 0xFF000000},
        MemoryCase{"word_across_the_end", Code().i32(65533).mem(0x28, 0).end(), I32, std::nullopt},
        MemoryCase{"offset_past_the_end", Code().get(0).mem(0x2D, 65536).end(), I32, std::nullopt},
        MemoryCase{"address_and_offset_do_not_wrap", Code().i32(-1).mem(0x2D, 1).end(), I32, std::nullopt},
        MemoryCase{"huge_address", Code().i32(-4).mem(0x28, 0).end(), I32, std::nullopt},
        MemoryCase{"store_then_load", Code().get(0).i32(0x1234567).mem(0x36, 100).get(0).mem(0x28, 100).end(), I32,
                   0x1234567},
        MemoryCase{"store8_truncates", Code().get(0).i32(0x1FF).mem(0x3A, 10).get(0).mem(0x28, 8).end(), I32,
                   0x00FF0000},
        MemoryCase{"i64_store_across_the_end", Code().i32(65529).i64(1).mem(0x37, 0).i32(0).end(), I32,
                   std::nullopt},
        MemoryCase{"f64_store_at_the_end", Code().i32(65528).f64_bits(0x3FF0000000000000ull).mem(0x39, 0)
                                               .i32(65528).mem(0x29, 0).end(), I64, 0x3FF0000000000000ull},
        MemoryCase{"memory_size", Code().op(0x3F).op(0x00).end(), I32, 1}));

// Growth is held to the smaller of the module's own maximum and the limit set on the instance. A
// refused grow is an ordinary result of -1, not a trap, and must leave the size as it was.
TEST(Memory, GrowReturnsTheOldSizeOrMinusOneAtTheLimit) {
  struct GrowCase {
    std::optional<std::uint32_t> module_max;
    std::uint32_t limit;
    std::uint32_t delta;
    std::uint32_t expected;
    std::uint32_t pages_after;
  };
  // Memory starts at 1 page. Growing by 15 reaches the limit of 16 exactly and returns the old
  // size 1; growing by 16 would need 17 and is refused. With a module maximum of 2, growing by 2
  // fails although the limit is 16. In the 0xFFFFFFFF row, 1 + delta would wrap to 0 in 32 bits
  // and seem to fit. A delta of 0 just reports the size.
  const GrowCase cases[] = {
      {std::nullopt, 16, 2, 1, 3},
      {std::nullopt, 16, 15, 1, 16},
      {std::nullopt, 16, 16, 0xFFFFFFFF, 1},
      {2, 16, 2, 0xFFFFFFFF, 1},
      {2, 16, 1, 1, 2},
      {std::nullopt, 16, 0xFFFFFFFF, 0xFFFFFFFF, 1},
      {std::nullopt, 16, 0, 1, 1},
  };
  for (const GrowCase& c : cases) {
    ModuleBuilder b;
    b.memory(1, c.module_max);
    b.func(b.type({I32}, {I32}), {}, Code().get(0).op(0x40).op(0x00).end(), "grow");
    Limits limits;
    limits.max_memory_pages = c.limit;
    auto instance = instantiate(b, limits);
    ASSERT_NE(instance, nullptr);
    const std::vector<Value> args = {Value::i32(c.delta)};
    auto result = instance->call("grow", args);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ((*result)[0].as_i32(), c.expected) << "delta " << c.delta;
    EXPECT_EQ(instance->memory_pages(), c.pages_after);
    // The page count is widened to size_t first, so the product is not computed in 32 bits.
    EXPECT_EQ(instance->memory().size(), std::size_t{c.pages_after} * kPageSize);
  }
}

TEST(Memory, GrownPagesAreZeroAndWritable) {
  ModuleBuilder b;
  // The body adds two loads: one byte at 65540, read before anything is stored, and the word at
  // 65536 after 7 is stored there. The sum is 7 only if that new byte was zero. The result of the
  // grow is dropped, but a failed grow would still show, because the first load would trap.
  b.memory(1);
  // grow by 1, then store at the start of the new page and read it back
  b.func(b.type({}, {I32}), {},
         Code().i32(1).op(0x40).op(0x00).op(0x1A).i32(65536).mem(0x2D, 4).i32(65536).i32(7).mem(0x36, 0)
             .i32(65536).mem(0x28, 0).op(0x6A).end(),
         "f");
  auto instance = instantiate(b);
  ASSERT_NE(instance, nullptr);
  auto result = instance->call("f", {});
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ((*result)[0].as_i32(), 7u);
}

TEST(Control, BranchesCarryValuesAndDropOperands) {
  // The order of the func calls matters: sum is index 0, table 1 and fact 2, and fact calls itself
  // by the literal index 2. A function added ahead of it would redirect that recursion.
  ModuleBuilder b;
  const std::uint32_t unary = b.type({I32}, {I32});
  // Adds local 0 to local 1 and counts local 0 down. Branch depth 1 leaves the block around the
  // loop once local 0 is zero, while depth 0 jumps back to the start of the loop. The result
  // relies on declared locals starting at zero.
  b.func(unary, {I32},
         Code().ops({0x02, 0x40, 0x03, 0x40}).get(0).op(0x45).ops({0x0D, 0x01})
             .get(1).get(0).op(0x6A).ops({0x21, 0x01})
             .get(0).i32(1).op(0x6B).ops({0x21, 0x00})
             .ops({0x0C, 0x00, 0x0B, 0x0B}).get(1).end(),
         "sum");
  // Three nested blocks; br_table picks how many add steps run after it.
  b.func(unary, {},
         Code().ops({0x02, 0x7F, 0x02, 0x7F, 0x02, 0x7F}).i32(99).i32(10).get(0)
             .ops({0x0E, 0x02, 0x00, 0x01, 0x02}).op(0x0B).i32(1).op(0x6A).op(0x0B).i32(2).op(0x6A).op(0x0B).end(),
         "table");
  // if/else with a result; factorial by recursion (function index 2)
  b.func(unary, {},
         Code().get(0).i32(2).op(0x48).ops({0x04, 0x7F}).i32(1).op(0x05).get(0).get(0).i32(1).op(0x6B)
             .ops({0x10, 0x02}).op(0x6C).op(0x0B).end(),
         "fact");
  // return from inside nested blocks, leaving extra operands behind
  b.func(unary, {},
         Code().i32(5).ops({0x02, 0x40, 0x02, 0x40}).i32(1).get(0).op(0x0F).ops({0x0B, 0x0B}).op(0x1A).i32(0).end(),
         "early");
  // br_if and br_table to the function's own label return
  b.func(unary, {}, Code().i32(7).get(0).ops({0x0D, 0x00}).op(0x1A).i32(9).end(), "br_if_return");
  // Inside the block, depth 0 is the block's own end and depth 1 is the function. Argument 0
  // leaves the block with 5 and runs the add, giving 6; any other argument takes the default and
  // returns 5 directly.
  b.func(unary, {},
         Code().ops({0x02, 0x7F}).i32(5).get(0).ops({0x0E, 0x01, 0x00, 0x01}).op(0x0B).i32(1).op(0x6A).end(),
         "br_table_return");
  auto instance = instantiate(b);
  ASSERT_NE(instance, nullptr);
  struct Run {
    const char* name;
    std::uint32_t arg;
    std::uint32_t expected;
  };
  // In table, the branch carries 10 and must discard the 99 beneath it. Argument 0 lands after the
  // innermost block and runs both adds, 10 + 1 + 2 = 13; 1 skips the first add and gives 12; 2
  // skips both and gives 10. 7 is beyond the listed targets, so it takes the default, which is the
  // same as 2.
  const Run runs[] = {{"sum", 0, 0},           {"sum", 100, 5050},        {"table", 0, 13},
                      {"table", 1, 12},        {"table", 2, 10},          {"table", 7, 10},
                      {"fact", 1, 1},          {"fact", 10, 3628800},     {"early", 42, 42},
                      {"br_if_return", 1, 7},  {"br_if_return", 0, 9},    {"br_table_return", 0, 6},
                      {"br_table_return", 3, 5}};
  for (const Run& r : runs) {
    const std::vector<Value> args = {Value::i32(r.arg)};
    auto result = instance->call(r.name, args);
    ASSERT_TRUE(result.has_value()) << r.name << ": " << result.error().message;
    EXPECT_EQ((*result)[0].as_i32(), r.expected) << r.name << "(" << r.arg << ")";
  }
}

TEST(Control, IndirectCallsCheckTheTableAndTheSignature) {
  ModuleBuilder b;
  const std::uint32_t unary = b.type({I32}, {I32});
  const std::uint32_t nullary = b.type({}, {I32});
  // Asks for the same signature a second time. The call below names this index while the function
  // in the table was declared with unary, so the check has to accept equal signatures.
  const std::uint32_t same_as_unary = b.type({I32}, {I32});
  b.func(unary, {}, Code().get(0).i32(1).op(0x6A).end());  // 0: +1
  b.func(nullary, {}, Code().i32(7).end());                // 1
  // call_indirect through a structurally equal type index
  b.func(b.type({I32, I32}, {I32}), {}, Code().get(0).get(1).op(0x11).u(same_as_unary).op(0x00).end(), "call");
  // Four slots, filled from slot 1: slot 1 holds function 0 and slot 2 holds function 1, while
  // slots 0 and 3 stay empty.
  b.table(4);
  b.elements(1, {0, 1});
  auto instance = instantiate(b);
  ASSERT_NE(instance, nullptr);
  struct Run {
    std::uint32_t slot;
    std::optional<std::uint32_t> expected;
    ErrorKind trap;
  };
  // Slot 0 exists but is empty, which is a different trap from slot 4, the first index past the
  // table. 0xFFFFFFFF is an unsigned index and must not be taken as -1. The trap field is not read
  // in a row that has an expected value.
  const Run runs[] = {{1, 42, ErrorKind::Unreachable},
                      {2, std::nullopt, ErrorKind::IndirectCallMismatch},
                      {0, std::nullopt, ErrorKind::UninitializedElement},
                      {4, std::nullopt, ErrorKind::UndefinedElement},
                      {0xFFFFFFFF, std::nullopt, ErrorKind::UndefinedElement}};
  for (const Run& r : runs) {
    // The slot goes last because call_indirect pops the table index from the top of the stack,
    // above the callee's argument 41.
    const std::vector<Value> args = {Value::i32(41), Value::i32(r.slot)};
    auto result = instance->call("call", args);
    if (r.expected) {
      ASSERT_TRUE(result.has_value()) << result.error().message;
      EXPECT_EQ((*result)[0].as_i32(), *r.expected);
    } else {
      ASSERT_FALSE(result.has_value()) << "slot " << r.slot;
      EXPECT_EQ(result.error().kind, r.trap) << "slot " << r.slot;
      EXPECT_TRUE(is_trap(result.error().kind));
    }
  }
}

TEST(Control, GlobalsKeepTheirValuesAcrossCalls) {
  ModuleBuilder b;
  // A mutable global that starts at 40. Each call to next adds 1, writes it back and returns it,
  // so 41 and then 42 show that the second call starts from the stored value.
  b.global(I64, true, Code().i64(40));
  b.func(b.type({}, {I64}), {}, Code().op(0x23).u(0).i64(1).op(0x7C).op(0x24).u(0).op(0x23).u(0).end(), "next");
  auto instance = instantiate(b);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ((*instance->call("next", {}))[0].as_i64(), 41u);
  EXPECT_EQ((*instance->call("next", {}))[0].as_i64(), 42u);
}

TEST(Budgets, AnEndlessLoopRunsOutOfFuel) {
  ModuleBuilder b;
  b.func(b.type({}, {}), {}, Code().ops({0x03, 0x40, 0x0C, 0x00, 0x0B}).end(), "spin");
  Limits limits;
  limits.fuel = 100000;
  auto instance = instantiate(b, limits);
  ASSERT_NE(instance, nullptr);
  auto result = instance->call("spin", {});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ErrorKind::OutOfFuel);
  EXPECT_EQ(result.error().describe(), "out of fuel");
  // The counter must stop at exactly 0 and not wrap below it.
  EXPECT_EQ(instance->fuel(), 0u);
}

TEST(Budgets, FuelIsCountedAcrossCallsAndCanBeRefilled) {
  ModuleBuilder b;
  b.func(b.type({}, {I32}), {}, Code().i32(1).end(), "one");
  Limits limits;
  // Enough for one call of "one" but not for two. The second call must fail because the remainder
  // carries over instead of being reset for each call.
  limits.fuel = 3;
  auto instance = instantiate(b, limits);
  ASSERT_NE(instance, nullptr);
  EXPECT_TRUE(instance->call("one", {}).has_value());
  EXPECT_FALSE(instance->call("one", {}).has_value());
  // Refilling is enough to make the instance usable again after it ran out; it need not be created
  // anew.
  instance->set_fuel(10);
  EXPECT_TRUE(instance->call("one", {}).has_value());
}

TEST(Budgets, EndlessRecursionExhaustsTheStack) {
  ModuleBuilder b;
  // The function calls itself with no exit condition, and the two i64 locals make each frame
  // larger than its parameter alone.
  b.func(b.type({I32}, {I32}), {I64, I64}, Code().get(0).op(0x10).u(0).end(), "down");
  // Both a low and a high depth limit must end in StackExhausted. Fuel is left at its default,
  // which has to outlast the recursion, or the error would be OutOfFuel.
  for (const std::uint32_t depth : {100u, 100000u}) {
    Limits limits;
    limits.max_call_depth = depth;
    auto instance = instantiate(b, limits);
    ASSERT_NE(instance, nullptr);
    const std::vector<Value> args = {Value::i32(1)};
    auto result = instance->call("down", args);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ErrorKind::StackExhausted);
  }
}

TEST(Budgets, InitialMemoryAboveTheLimitFailsToInstantiate) {
  ModuleBuilder b;
  b.memory(17);
  // Decoding accepts 17 pages because the limit belongs to the instance, not the module. That lets
  // the same decoded module be tried twice: refused at 16 and accepted at 17, where the size
  // equals the limit.
  auto module = Module::decode(b.build());
  ASSERT_TRUE(module.has_value());
  Limits limits;
  limits.max_memory_pages = 16;
  auto instance = Instance::create(*module, {}, limits);
  ASSERT_FALSE(instance.has_value());
  EXPECT_EQ(instance.error().kind, ErrorKind::MemoryLimit);
  limits.max_memory_pages = 17;
  EXPECT_TRUE(Instance::create(*module, {}, limits).has_value());
}

// A host function that copies "hello" to the given address of memory.
TEST(Host, ImportsAreCalledWithTheirArgumentsAndSeeTheMemory) {
  ModuleBuilder b;
  // Imported functions take the first function indices, so the import is declared before any
  // function body and its returned index is used in the call.
  const std::uint32_t put = b.import_func("env", "put", b.type({I32}, {I32}));
  b.memory(1, std::nullopt, "memory");
  // Calls put(16), then loads the word at 16 and adds the two. The load comes after the call so
  // that it sees what the host wrote.
  b.func(b.type({}, {I32}), {}, Code().i32(16).op(0x10).u(put).i32(16).mem(0x28, 0).op(0x6A).end(), "run");
  int context = 5;
  std::vector<std::uint32_t> seen;
  // A host function reports success with an empty optional and failure with a message. Both
  // returns spell out the optional type because the lambda's return type is deduced and they must
  // agree.
  HostFunction host{"env", "put", FuncType{{I32}, {I32}},
                    [&](Instance& instance, std::span<const Value> args, std::span<Value> results) {
                      EXPECT_EQ(instance.user_data(), &context);
                      seen.push_back(args[0].as_i32());
                      const std::uint8_t text[] = {'h', 'e', 'l', 'l', 'o'};
                      if (!instance.write(args[0].as_i32(), text)) return std::optional<std::string>("write failed");
                      results[0] = Value::i32(1);
                      return std::optional<std::string>();
                    }};
  auto module = Module::decode(b.build());
  ASSERT_TRUE(module.has_value());
  // Creates the instance directly because the helper has no parameter for the user data that the
  // host function checks.
  auto instance = Instance::create(*module, std::span(&host, 1), Limits{}, &context);
  ASSERT_TRUE(instance.has_value()) << instance.error().describe();
  auto result = (*instance)->call("run", {});
  ASSERT_TRUE(result.has_value()) << result.error().message;
  // The bytes 'h' 'e' 'l' 'l' are 68 65 6c 6c in hex, so the little-endian load gives 0x6c6c6568;
  // the extra 1 is what put returned.
  EXPECT_EQ((*result)[0].as_i32(), 0x6c6c6568u + 1);
  EXPECT_EQ(seen, std::vector<std::uint32_t>{16});
  std::uint8_t back[5] = {};
  EXPECT_TRUE((*instance)->read(16, back));
  EXPECT_EQ(back[4], 'o');
  // Five bytes from 65532 would end at 65537, one past the page, so the read is refused.
  EXPECT_FALSE((*instance)->read(65532, back));
}

TEST(Host, AFailingHostFunctionTrapsTheRun) {
  ModuleBuilder b;
  const std::uint32_t fail = b.import_func("env", "fail", b.type({}, {}));
  b.func(b.type({}, {}), {}, Code().op(0x10).u(fail).end(), "run");
  HostFunction host{"env", "fail", FuncType{},
                    [](Instance&, std::span<const Value>, std::span<Value>) {
                      // The returned text becomes the message of the trap that ends the whole run,
                      // checked below.
                      return std::optional<std::string>("refused");
                    }};
  auto instance = instantiate(b, Limits{}, std::span(&host, 1));
  ASSERT_NE(instance, nullptr);
  auto result = instance->call("run", {});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ErrorKind::HostTrap);
  EXPECT_EQ(result.error().message, "refused");
}

TEST(Host, ImportsCanBeExportedAndCalledThroughTheTable) {
  ModuleBuilder b;
  const std::uint32_t unary = b.type({I32}, {I32});
  const std::uint32_t twice = b.import_func("env", "twice", unary);
  // Exports the import itself, so calling "twice" from outside reaches the host function with no
  // module code in between.
  b.export_item("twice", 0, twice);
  b.table(1);
  b.elements(0, {twice});
  // Passes its argument through slot 0 of the table, which holds the import, and adds 1: 21 * 2 +
  // 1 = 43. The added 1 tells this path apart from the direct export.
  b.func(unary, {}, Code().get(0).i32(0).op(0x11).u(unary).op(0x00).i32(1).op(0x6A).end(), "indirect");
  HostFunction host{"env", "twice", FuncType{{I32}, {I32}},
                    [](Instance&, std::span<const Value> args, std::span<Value> results) {
                      results[0] = Value::i32(args[0].as_i32() * 2);
                      return std::optional<std::string>();
                    }};
  auto instance = instantiate(b, Limits{}, std::span(&host, 1));
  ASSERT_NE(instance, nullptr);
  const std::vector<Value> args = {Value::i32(21)};
  EXPECT_EQ((*instance->call("twice", args))[0].as_i32(), 42u);
  EXPECT_EQ((*instance->call("indirect", args))[0].as_i32(), 43u);
}

TEST(Host, AHostFunctionCannotReenterItsInstance) {
  ModuleBuilder b;
  const std::uint32_t back = b.import_func("env", "back", b.type({}, {}));
  b.func(b.type({}, {}), {}, Code().op(0x10).u(back).end(), "run");
  // Holds the error of the nested call. It stays empty if that call succeeds, which fails the
  // comparison at the end.
  std::optional<ErrorKind> inner;
  HostFunction host{"env", "back", FuncType{},
                    [&](Instance& instance, std::span<const Value>, std::span<Value>) {
                      // run calls back and back calls run, so without the refusal this would
                      // recurse. Only the nested call fails: the host function then reports
                      // success, and the outer run completes normally.
                      auto result = instance.call("run", {});
                      if (!result) inner = result.error().kind;
                      return std::optional<std::string>();
                    }};
  auto instance = instantiate(b, Limits{}, std::span(&host, 1));
  ASSERT_NE(instance, nullptr);
  EXPECT_TRUE(instance->call("run", {}).has_value());
  EXPECT_EQ(inner, ErrorKind::HostTrap);
}

TEST(Instantiation, ImportsMustBeProvidedWithTheirType) {
  ModuleBuilder b;
  b.import_func("env", "f", b.type({I32}, {}));
  const std::vector<ValType> none;
  auto module = Module::decode(b.build());
  ASSERT_TRUE(module.has_value());
  auto noop = [](Instance&, std::span<const Value>, std::span<Value>) { return std::optional<std::string>(); };
  struct LinkCase {
    HostFunction host;
    std::optional<ErrorKind> error;
  };
  // An import is matched on module name and field name together; a mismatch in either gives
  // UnknownImport. Once the name matches, a difference in parameters or in results gives
  // IncompatibleImport.
  const LinkCase cases[] = {
      {{"env", "f", FuncType{{I32}, {}}, noop}, std::nullopt},
      {{"env", "g", FuncType{{I32}, {}}, noop}, ErrorKind::UnknownImport},
      {{"other", "f", FuncType{{I32}, {}}, noop}, ErrorKind::UnknownImport},
      {{"env", "f", FuncType{{I64}, {}}, noop}, ErrorKind::IncompatibleImport},
      {{"env", "f", FuncType{{I32}, {I32}}, noop}, ErrorKind::IncompatibleImport},
  };
  for (const LinkCase& c : cases) {
    auto instance = Instance::create(*module, std::span(&c.host, 1), Limits{});
    if (!c.error) {
      EXPECT_TRUE(instance.has_value());
    } else {
      ASSERT_FALSE(instance.has_value());
      EXPECT_EQ(instance.error().kind, *c.error);
    }
  }
}

TEST(Instantiation, SegmentsMustFitAndTheStartFunctionRuns) {
  {
    ModuleBuilder b;
    b.memory(1);
    // The first byte fits at 65535 and the second would land at 65536, so the segment as a whole
    // is refused when the instance is created, not when the module is decoded.
    b.data(65535, "ab");
    auto module = Module::decode(b.build());
    ASSERT_TRUE(module.has_value());
    auto instance = Instance::create(*module, {}, Limits{});
    ASSERT_FALSE(instance.has_value());
    EXPECT_EQ(instance.error().kind, ErrorKind::MemoryOutOfBounds);
  }
  {
    ModuleBuilder b;
    b.func(b.type({}, {}), {}, Code().end());
    b.table(1);
    // The table has only slot 0, so an element segment that starts at slot 1 does not fit.
    b.elements(1, {0});
    auto module = Module::decode(b.build());
    ASSERT_TRUE(module.has_value());
    EXPECT_FALSE(Instance::create(*module, {}, Limits{}).has_value());
  }
  {
    // The start function writes 9 at address 0; a trapping start fails.
    ModuleBuilder b;
    b.memory(1);
    b.start(b.func(b.type({}, {}), {}, Code().i32(0).i32(9).mem(0x36, 0).end()));
    b.func(b.type({}, {I32}), {}, Code().i32(0).mem(0x28, 0).end(), "get");
    // This body would trap, but it is neither the start function nor called, so it must not affect
    // instantiation.
    b.func(b.type({}, {}), {}, Code().op(0x00).end());
    auto instance = instantiate(b);
    ASSERT_NE(instance, nullptr);
    // Reading 9 on the first call shows that the start function already ran during creation.
    EXPECT_EQ((*instance->call("get", {}))[0].as_i32(), 9u);
    ModuleBuilder trapping;
    trapping.start(trapping.func(trapping.type({}, {}), {}, Code().op(0x00).end()));
    auto module = Module::decode(trapping.build());
    ASSERT_TRUE(module.has_value());
    auto failed = Instance::create(*module, {}, Limits{});
    ASSERT_FALSE(failed.has_value());
    // The trap's own kind is passed on as the creation error, not replaced by a general one.
    EXPECT_EQ(failed.error().kind, ErrorKind::Unreachable);
  }
  {
    // A start function that never ends is stopped by the fuel.
    ModuleBuilder b;
    b.start(b.func(b.type({}, {}), {}, Code().ops({0x03, 0x40, 0x0C, 0x00, 0x0B}).end()));
    auto module = Module::decode(b.build());
    ASSERT_TRUE(module.has_value());
    Limits limits;
    // The budget already applies while the instance is being created, so a module cannot hang the
    // caller through its start function.
    limits.fuel = 1000;
    auto failed = Instance::create(*module, {}, limits);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, ErrorKind::OutOfFuel);
  }
}

TEST(Calls, ArgumentsAndExportsAreChecked) {
  ModuleBuilder b;
  b.func(b.type({I32}, {I32}), {}, Code().get(0).end(), "id");
  b.memory(1, std::nullopt, "memory");
  auto instance = instantiate(b);
  ASSERT_NE(instance, nullptr);
  // The right number of arguments with the wrong type, while the next list has the right type but
  // one value too many. Both must be rejected as ArgumentMismatch.
  const std::vector<Value> wrong_type = {Value::i64(1)};
  const std::vector<Value> two = {Value::i32(1), Value::i32(2)};
  EXPECT_EQ(instance->call("id", wrong_type).error().kind, ErrorKind::ArgumentMismatch);
  EXPECT_EQ(instance->call("id", two).error().kind, ErrorKind::ArgumentMismatch);
  EXPECT_EQ(instance->call("missing", {}).error().kind, ErrorKind::UnknownExport);
  // This export exists but is a memory, so a call treats it like a missing name.
  EXPECT_EQ(instance->call("memory", {}).error().kind, ErrorKind::UnknownExport);
  const FuncType* type = instance->module().export_function_type("id");
  ASSERT_NE(type, nullptr);
  // The extra parentheses keep the comma inside the braces from splitting the macro argument.
  EXPECT_EQ(*type, (FuncType{{I32}, {I32}}));
  EXPECT_EQ(instance->module().export_function_type("memory"), nullptr);
}

}  // namespace execute_test
}  // namespace selvo::wasm
