// Decoding and validation: malformed bytes, invalid modules and budgets all
// end in an error of a stable kind with the offset of the fault.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "selvo/wasm/wasm.hpp"
#include "wasm_builder.hpp"

namespace selvo::wasm {
namespace decode_test {

using testing::Bytes;
using testing::Code;
using testing::ModuleBuilder;
using enum ValType;

// Puts the eight header bytes, magic number and version 1, in front of hand-written sections. The
// first section id is therefore at offset 8, and a case can spell out bytes that a builder would
// not produce, such as a wrong section size or an overlong LEB128 number.
Bytes raw(std::initializer_list<std::uint8_t> after_header) {
  Bytes out = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};
  out.insert(out.end(), after_header);
  return out;
}

// A module with one exported function of the given type and body.
Bytes body(std::vector<ValType> params, std::vector<ValType> results, const Code& code,
           std::vector<ValType> locals = {}, bool memory = false) {
  // The instruction bytes in the case tables rely on the indices set up here: the body under test
  // has type 0 and is function 0, and global 0 is an immutable i32. Adding or reordering items
  // changes what those bytes refer to.
  ModuleBuilder b;
  if (memory) b.memory(1);
  b.global(I32, false, Code().i32(0));
  b.func(b.type(std::move(params), std::move(results)), std::move(locals), code, "f");
  // The second function brings in type 1, () -> (), which call_indirect_without_table names with
  // its 0x01 byte. With two functions in the module, `call 9` (0x10, 0x09) is still out of range.
  b.func(b.type({}, {}), {}, Code().end());
  return b.build();
}

Code nested_blocks(int depth) {
  Code c;
  for (int i = 0; i < depth; ++i) c.ops({0x02, 0x40});
  // One more `end` than there are blocks, because the last one closes the function body. A depth
  // of 2 gives two blocks and three ends.
  for (int i = 0; i <= depth; ++i) c.end();
  return c;
}

// One row of the tables below. Rows are filled by position, so the order of the fields matters,
// and a row may stop after `error`.
struct Case final {
  const char* name;
  Bytes bytes;
  std::optional<ErrorKind> error;  // nullopt: valid
  // nullopt leaves the exact position unchecked. The rows that set it are those where the header
  // itself is at fault.
  std::optional<std::size_t> offset = std::nullopt;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Case. A failure then shows the row's name in place of a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Decode : public ::testing::TestWithParam<Case> {};

// Runs once for each row of the suites below. A valid row only has to decode, while a faulty row
// must give the expected kind, an offset within the input and a message that is not empty.
TEST_P(Decode, ReportsTheFaultOrAccepts) {
  const Case& c = GetParam();
  auto module = Module::decode(c.bytes);
  if (!c.error) {
    // The streamed text is evaluated only when the expectation fails, so error() is not called on
    // a result that holds a module.
    EXPECT_TRUE(module.has_value()) << module.error().describe();
    return;
  }
  // Has to be an ASSERT: the lines after it read error(), which exists only when decoding failed.
  ASSERT_FALSE(module.has_value());
  EXPECT_EQ(module.error().kind, *c.error) << module.error().describe();
  // The offset may equal the size, since input can end where more was needed. The row "empty" has
  // size 0 and offset 0, which a strict comparison would reject.
  EXPECT_LE(module.error().offset, c.bytes.size());
  if (c.offset) EXPECT_EQ(module.error().offset, *c.offset) << module.error().describe();
  EXPECT_FALSE(module.error().message.empty());
}

ModuleBuilder with_memory(std::uint32_t min, std::optional<std::uint32_t> max) {
  ModuleBuilder b;
  b.memory(min, max);
  return b;
}

// The module has a single function, so index 0 is valid and index 1 is the first unknown one. The
// 0 passed to export_item is the kind byte for functions.
ModuleBuilder with_exports(std::vector<std::pair<std::string, std::uint32_t>> exports) {
  ModuleBuilder b;
  b.func(b.type({}, {}), {}, Code().end());
  for (auto& [name, index] : exports) b.export_item(name, 0, index);
  return b;
}

ModuleBuilder with_start(std::vector<ValType> params) {
  ModuleBuilder b;
  b.start(b.func(b.type(std::move(params), {}), {}, Code().end()));
  return b;
}

// Malformed means the bytes can't be read; a readable module that breaks a rule is Invalid.
// two_results ends before its second result type and is Malformed, while two_results_complete has
// both and is Invalid. In leb_unused_bits_set four bytes carry 28 bits, so only the low 4 bits of
// the fifth fit into 32, and 0x10 sets the next one. For i32.const the fifth byte's upper bits
// must repeat bit 31: 0x78 does so and gives the minimum, 0x70 has bit 31 clear under set sign
// bits.
INSTANTIATE_TEST_SUITE_P(
    Format, Decode,
    ::testing::Values(
        Case{"empty", {}, ErrorKind::Malformed, 0},
        Case{"bad_magic", {0x00, 0x61, 0x73, 0x6E, 0x01, 0, 0, 0}, ErrorKind::Malformed, 0},
        Case{"bad_version", {0x00, 0x61, 0x73, 0x6D, 0x02, 0, 0, 0}, ErrorKind::Malformed, 4},
        Case{"header_only", raw({}), std::nullopt},
        Case{"custom_section_anywhere", raw({0x00, 0x03, 0x02, 'h', 'i', 0x03, 0x01, 0x00}), std::nullopt},
        Case{"section_out_of_order", raw({0x03, 0x01, 0x00, 0x01, 0x01, 0x00}), ErrorKind::Malformed},
        Case{"section_repeated", raw({0x01, 0x01, 0x00, 0x01, 0x01, 0x00}), ErrorKind::Malformed},
        Case{"section_longer_than_module", raw({0x01, 0x05, 0x00}), ErrorKind::Malformed},
        Case{"bytes_left_in_section", raw({0x01, 0x02, 0x00, 0x00}), ErrorKind::Malformed},
        Case{"unknown_section", raw({0x0D, 0x00}), ErrorKind::Malformed},
        Case{"count_beyond_section", raw({0x01, 0x02, 0xFF, 0x01}), ErrorKind::Malformed},
        Case{"leb_too_long", raw({0x01, 0x86, 0x80, 0x80, 0x80, 0x80, 0x00}), ErrorKind::Malformed},
        Case{"leb_unused_bits_set", raw({0x01, 0x80, 0x80, 0x80, 0x80, 0x10}), ErrorKind::Malformed},
        Case{"bad_type_form", raw({0x01, 0x02, 0x01, 0x61}), ErrorKind::Malformed},
        Case{"bad_value_type", raw({0x01, 0x04, 0x01, 0x60, 0x01, 0x7B}), ErrorKind::Malformed},
        Case{"two_results", raw({0x01, 0x05, 0x01, 0x60, 0x00, 0x02, 0x7F}), ErrorKind::Malformed},
        Case{"two_results_complete", raw({0x01, 0x06, 0x01, 0x60, 0x00, 0x02, 0x7F, 0x7F}), ErrorKind::Invalid},
        Case{"functions_without_code", raw({0x01, 0x04, 0x01, 0x60, 0x00, 0x00, 0x03, 0x02, 0x01, 0x00}),
             ErrorKind::Malformed},
        Case{"bad_utf8_export_name", raw({0x07, 0x05, 0x01, 0x02, 0xC3, 0x28, 0x00}), ErrorKind::Malformed},
        Case{"illegal_opcode", body({}, {}, Code().op(0xFF).end()), ErrorKind::Malformed},
        Case{"missing_end", body({}, {}, Code().op(0x01)), ErrorKind::Malformed},
        Case{"bytes_after_end", body({}, {}, Code().end().op(0x01)), ErrorKind::Malformed},
        Case{"i32_const_too_long", body({}, {I32}, Code().ops({0x41, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}).end()),
             ErrorKind::Malformed},
        Case{"i32_const_sign_bits_differ", body({}, {I32}, Code().ops({0x41, 0x80, 0x80, 0x80, 0x80, 0x70}).end()),
             ErrorKind::Malformed},
        Case{"i32_const_min", body({}, {I32}, Code().ops({0x41, 0x80, 0x80, 0x80, 0x80, 0x78}).end()),
             std::nullopt},
        Case{"memory_size_needs_zero_byte", body({}, {I32}, Code().ops({0x3F, 0x01}).end(), {}, true),
             ErrorKind::Malformed}));

// Rows here can be read but break a typing, index or limit rule, apart from the valid neighbours
// that pin down where a rule stops. Alignment is an exponent: 3 means 8 bytes, too much for
// i32.load (0x28) but natural for i64.load (0x29). Memory is counted in 64 KiB pages, so 65536 of
// them are 4 GiB. In br_table_targets_disagree label 0 is a block without a value and label 1 is
// the function, which wants an i32. After `unreachable`, i32.add may take missing operands but
// still rejects an i64 that was really pushed.
INSTANTIATE_TEST_SUITE_P(
    Validation, Decode,
    ::testing::Values(
        Case{"result_of_wrong_type", body({}, {I32}, Code().i64(0).end()), ErrorKind::Invalid},
        Case{"missing_result", body({}, {I32}, Code().end()), ErrorKind::Invalid},
        Case{"value_left_over", body({}, {}, Code().i32(0).end()), ErrorKind::Invalid},
        Case{"operand_of_wrong_type", body({}, {I32}, Code().i32(1).i64(2).op(0x6A).end()), ErrorKind::Invalid},
        Case{"operand_stack_underflow", body({}, {I32}, Code().i32(1).op(0x6A).end()), ErrorKind::Invalid},
        Case{"block_cannot_reach_outer_operands", body({}, {I32}, Code().i32(1).ops({0x02, 0x7F}).op(0x0B).end()),
             ErrorKind::Invalid},
        Case{"unknown_local", body({I32}, {}, Code().get(1).op(0x1A).end()), ErrorKind::Invalid},
        Case{"local_set_of_wrong_type", body({}, {}, Code().i32(0).ops({0x21, 0x00}).end(), {I64}),
             ErrorKind::Invalid},
        Case{"unknown_function", body({}, {}, Code().ops({0x10, 0x09}).end()), ErrorKind::Invalid},
        Case{"unknown_label", body({}, {}, Code().ops({0x0C, 0x01}).end()), ErrorKind::Invalid},
        Case{"branch_without_its_value", body({}, {I32}, Code().ops({0x02, 0x7F, 0x0C, 0x00, 0x0B}).end()),
             ErrorKind::Invalid},
        Case{"if_with_result_needs_else", body({}, {I32}, Code().i32(1).ops({0x04, 0x7F}).i32(2).op(0x0B).end()),
             ErrorKind::Invalid},
        Case{"else_arms_must_agree", body({}, {I32}, Code().i32(1).ops({0x04, 0x7F}).i32(2).op(0x05).i64(3)
                                                          .op(0x0B).end()),
             ErrorKind::Invalid},
        Case{"else_without_if", body({}, {}, Code().ops({0x02, 0x40, 0x05, 0x0B}).end()), ErrorKind::Invalid},
        Case{"if_condition_must_be_i32", body({}, {}, Code().i64(1).ops({0x04, 0x40, 0x0B}).end()),
             ErrorKind::Invalid},
        Case{"br_table_targets_disagree", body({}, {I32}, Code().ops({0x02, 0x40}).i32(0).i32(0)
                                                              .ops({0x0E, 0x01, 0x00, 0x01, 0x0B}).i32(0).end()),
             ErrorKind::Invalid},
        Case{"select_operands_disagree", body({}, {I32}, Code().i32(1).i64(2).i32(0).op(0x1B).end()),
             ErrorKind::Invalid},
        Case{"immutable_global_set", body({}, {}, Code().i32(1).ops({0x24, 0x00}).end()), ErrorKind::Invalid},
        Case{"unknown_global", body({}, {}, Code().ops({0x23, 0x05, 0x1A}).end()), ErrorKind::Invalid},
        Case{"load_without_memory", body({}, {I32}, Code().i32(0).mem(0x28, 0).end()), ErrorKind::Invalid},
        Case{"call_indirect_without_table", body({}, {}, Code().i32(0).ops({0x11, 0x01, 0x00}).end()),
             ErrorKind::Invalid},
        Case{"alignment_above_natural", body({}, {I32}, Code().i32(0).ops({0x28, 0x03, 0x00}).end(), {}, true),
             ErrorKind::Invalid},
        Case{"natural_alignment", body({}, {I64}, Code().i32(0).ops({0x29, 0x03, 0x00}).end(), {}, true),
             std::nullopt},
        Case{"dead_code_is_polymorphic", body({}, {I32}, Code().op(0x00).op(0x6A).end()), std::nullopt},
        Case{"dead_code_still_typed", body({}, {I32}, Code().op(0x00).i64(0).op(0x6A).end()), ErrorKind::Invalid},
        Case{"dead_code_leaves_values", body({}, {}, Code().ops({0x02, 0x40, 0x0C, 0x00}).i64(0).op(0x0B).end()),
             ErrorKind::Invalid},
        Case{"memory_above_4_gib", with_memory(65537, std::nullopt).build(), ErrorKind::Invalid},
        Case{"memory_min_above_max", with_memory(2, 1).build(), ErrorKind::Invalid},
        Case{"memory_at_4_gib", with_memory(0, 65536).build(), std::nullopt},
        Case{"duplicate_export", with_exports({{"a", 0}, {"a", 0}}).build(), ErrorKind::Invalid},
        Case{"export_of_unknown_function", with_exports({{"a", 1}}).build(), ErrorKind::Invalid},
        Case{"start_with_parameters", with_start({I32}).build(), ErrorKind::Invalid},
        Case{"start_without_parameters", with_start({}).build(), std::nullopt},
        Case{"global_init_not_constant", raw({0x06, 0x07, 0x01, 0x7F, 0x00, 0x41, 0x01, 0x45, 0x0B}),
             ErrorKind::Invalid},
        Case{"global_init_of_wrong_type", raw({0x06, 0x06, 0x01, 0x7F, 0x00, 0x42, 0x01, 0x0B}),
             ErrorKind::Invalid}));

// Most budgets are tried on both sides of the limit. The function body counts as a nesting level,
// so kMaxNesting - 1 blocks still pass. too_many_functions declares 33 + 13 * 128 + 6 * 16384 =
// 100001 functions with one byte left in the section. It expects OverBudget, so the budget has to
// be checked before the count is compared with the bytes left, which would give Malformed as in
// count_beyond_section.
INSTANTIATE_TEST_SUITE_P(
    Budgets, Decode,
    ::testing::Values(
        Case{"too_many_locals", body({}, {}, Code().end(), std::vector<ValType>(kMaxLocals + 1, I32)),
             ErrorKind::OverBudget},
        Case{"locals_at_the_budget", body({}, {}, Code().end(), std::vector<ValType>(kMaxLocals, I32)),
             std::nullopt},
        Case{"nesting_too_deep", body({}, {}, nested_blocks(kMaxNesting)), ErrorKind::OverBudget},
        Case{"nesting_within_budget", body({}, {}, nested_blocks(kMaxNesting - 1)), std::nullopt},
        Case{"too_many_functions", raw({0x01, 0x04, 0x01, 0x60, 0x00, 0x00, 0x03, 0x04, 0xA1, 0x8D, 0x06, 0x00}),
             ErrorKind::OverBudget}));

TEST(Decode, ReportsTheOffsetOfTheFaultyInstruction) {
  // The operand fault is found at the `end` of the body: offset of the byte after it.
  const Bytes bytes = body({}, {I32}, Code().i64(0).end());
  auto module = Module::decode(bytes);
  ASSERT_FALSE(module.has_value());
  // The header takes up the first 8 bytes, so a fault in a function body must lie beyond them.
  EXPECT_GT(module.error().offset, 8u);
  EXPECT_NE(module.error().describe().find("(at offset "), std::string::npos);
}

// Equal types and export names are found through maps: compared pairwise,
// this many distinct types and names took minutes.
TEST(Decode, ModulesAtTheTypeAndExportBudgetsDecode) {
  ModuleBuilder b;
  const std::uint32_t nullary = b.type({}, {I32});
  b.type({I32, I64}, {I32});
  // Starts at 2 because two types exist already, and stops one short of the budget to leave the
  // last index, kMaxTypes - 1, for the duplicate of type 1.
  for (std::uint32_t i = 2; i + 1 < kMaxTypes; ++i) {
    std::vector<ValType> params;
    // Writes the number i in binary as parameter types, lowest bit first, which makes each
    // signature distinct. For i = 5 that is I64, I32, I64 and then fourteen I32.
    for (std::uint32_t bit = 0; bit < 17; ++bit) params.push_back((i >> bit) & 1 ? I64 : I32);
    b.type(params, {I32});
  }
  const std::uint32_t last = b.type({I32, I64}, {I32});
  const std::uint32_t f = b.func(last, {}, Code().get(0).end());
  // Starts at 1 to leave room for the export "call" below, which brings the total to exactly
  // kMaxImportsExports.
  for (std::uint32_t i = 1; i < kMaxImportsExports; ++i) b.export_item("e" + std::to_string(i), 0, f);
  // call_indirect through the first of the equal types reaches the function
  // declared with the last one.
  b.table(1);
  b.elements(0, {f});
  // Pushes the arguments 5 and 0, then table slot 0, and calls with type index 1. The final 0x00
  // is the table byte of call_indirect, not an `unreachable`.
  b.func(nullary, {}, Code().i32(5).i64(0).i32(0).op(0x11).u(1).op(0x00).end(), "call");
  auto module = Module::decode(b.build());
  ASSERT_TRUE(module.has_value()) << module.error().describe();
  EXPECT_EQ((*module)->exports().size(), kMaxImportsExports);
  auto instance = Instance::create(*module, {}, Limits{});
  ASSERT_TRUE(instance.has_value()) << instance.error().describe();
  auto result = (*instance)->call("call", {});
  ASSERT_TRUE(result.has_value()) << result.error().message;
  // f returns its first parameter, so 5 shows that the call went through although the type index
  // in the code and the one f was declared with differ.
  EXPECT_EQ((*result)[0].as_i32(), 5u);
}

// Exports are expected in the order in which the builder calls add them, so the memory comes
// before "run".
TEST(Decode, ListsExportsAndImports) {
  ModuleBuilder b;
  b.import_func("selvo_env", "host", b.type({I32}, {}));
  b.memory(1, std::nullopt, "memory");
  b.func(b.type({I32, I32}, {I32}), {}, Code().get(0).end(), "run");
  auto module = Module::decode(b.build());
  ASSERT_TRUE(module.has_value());
  ASSERT_EQ((*module)->imports().size(), 1u);
  EXPECT_EQ((*module)->imports()[0].module, "selvo_env");
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ((*module)->imports()[0].type, (FuncType{{I32}, {}}));
  ASSERT_EQ((*module)->exports().size(), 2u);
  EXPECT_EQ((*module)->exports()[0].kind, ExternKind::Memory);
  EXPECT_EQ((*module)->exports()[1].name, "run");
  // Imported functions come first in the index space: the host function is 0, which makes "run" 1
  // although it is the only function defined here.
  EXPECT_EQ((*module)->exports()[1].index, 1u);
}

}  // namespace decode_test
}  // namespace selvo::wasm
