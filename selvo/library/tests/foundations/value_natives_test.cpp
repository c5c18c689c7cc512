/*
 * Calls the native functions behind the int, float, bytes, decimal and repr built-ins and checks
 * each outcome by its printed form. `call` runs one function and turns its result or error into a
 * string, while `method` fetches the function from a type's scope. An argument is written as name,
 * value and span number, with an empty name for a positional one. An error shows the number it
 * blames after `@`, where 3 stands for the call as a whole. The decimal warning test builds its
 * engine and arguments by hand, because it needs real source spans and the emitted warnings.
 */
#include "selvo/library/foundations/value_natives.hpp"

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/value_bridge.hpp"
#include "fake_world.hpp"

namespace selvo::library {
namespace value_natives_test {

using testing::ArgSpec;
using testing::describe;
using testing::make_args;

// Calls a native function; "repr of the result" or "message @ span".
std::string call(const NativeFuncData& data, std::vector<ArgSpec> args) {
  // A new engine for each call keeps state from leaking between checks. Warnings left in it are
  // not part of the returned string.
  testing::TestEngine t;
  DiagResult<Value> result = Func(data).call_impl(t.engine, t.context, make_args(std::move(args)));
  if (!result) return describe(result);
  return repr(*result);
}

// A method of a type's scope.
const NativeFuncData& method(const NativeTypeData& type, std::string_view name) {
  // Static so that the binding behind the returned reference outlives this function. The next call
  // rebuilds the scope, so tests pass each result straight to `call` instead of keeping it.
  static Scope scope;
  scope = Scope();
  type.define_scope(scope);
  const Binding* binding = scope.get(name);
  EXPECT_NE(binding, nullptr) << name;
  return *value_as_func(binding->value)->native();
}

Value i(std::int64_t v) { return Value::from_int(v); }
Value s(std::string_view v) { return Value::from_str(Str(v)); }
Value bytes(std::vector<std::uint8_t> v) { return Value::from_bytes(Bytes(std::move(v))); }

TEST(ValueNatives, IntConstructorReportsAtTheRightArgument) {
  // "ff" in base 16 is 15 * 16 + 15 = 255.
  EXPECT_EQ(call(kIntConstruct, {{"", s("ff"), 10}, {"base", i(16), 20}}), "255");
  EXPECT_EQ(call(kIntConstruct, {{"", s("5"), 10}, {"base", i(37), 20}}),
            "base must be between 2 and 36 @ 20");
  EXPECT_EQ(call(kIntConstruct, {{"", i(5), 10}, {"base", i(10), 20}}),
            "base is only supported for strings @ 20");
  // Base 2 is valid in itself, so the blame falls on the string at 10 and not on the base at 20.
  EXPECT_EQ(call(kIntConstruct, {{"", s("12"), 10}, {"base", i(2), 20}}),
            "string contains invalid digits for a base 2 integer @ 10");
  // The digits are valid, but the number exceeds 9223372036854775807. The text after each `|` is a
  // hint.
  EXPECT_EQ(call(kIntConstruct, {{"", s("99999999999999999999"), 10}}),
            "integer value is too large @ 10 | value does not fit into a signed 64-bit integer | "
            "try using a floating point number");
  EXPECT_EQ(call(kIntConstruct, {{"", Value::none(), 10}}),
            "expected integer, boolean, float, decimal, or string, found none @ 10");
  EXPECT_EQ(call(kIntConstruct, {}), "missing argument: value @ 3");
}

TEST(ValueNatives, IntScope) {
  Scope scope;
  kIntType.define_scope(scope);
  std::vector<std::string> names;
  for (const auto& [name, binding] : scope) names.push_back(name.str());
  // Comparing vectors checks order as well as content, so a new definition in the scope has to be
  // added here at its place.
  EXPECT_EQ(names, (std::vector<std::string>{"max", "min", "signum", "bit-not", "bit-and",
                                             "bit-or", "bit-xor", "bit-lshift", "bit-rshift",
                                             "from-bytes", "to-bytes"}));
  EXPECT_EQ(repr(scope.get("min")->value), "-9223372036854775808");
  // In two's complement, inverting 4 gives -4 - 1 = -5.
  EXPECT_EQ(call(method(kIntType, "bit-not"), {{"", i(4), 10}}), "-5");
  EXPECT_EQ(call(method(kIntType, "bit-xor"), {{"", i(6), 10}, {"", i(3), 20}}), "5");
  // An overflowing result blames the call (3), while a negative shift amount, checked next, blames
  // that argument (20).
  EXPECT_EQ(call(method(kIntType, "bit-lshift"), {{"", i(1), 10}, {"", i(64), 20}}),
            "the result is too large @ 3");
  EXPECT_EQ(call(method(kIntType, "bit-lshift"), {{"", i(1), 10}, {"", i(-1), 20}}),
            "number must be at least zero @ 20");
  // A logical shift fills with zeros: -8 is read as 2^64 - 8, and a quarter of that is 2^62 - 2.
  // An arithmetic shift would give -2.
  EXPECT_EQ(call(method(kIntType, "bit-rshift"),
                 {{"", i(-8), 10}, {"", i(2), 20}, {"logical", Value::from_bool(true), 40}}),
            "4611686018427387902");
  EXPECT_EQ(call(method(kIntType, "to-bytes"), {{"", i(1), 10}, {"size", i(1), 20}}), "bytes(1)");
  EXPECT_EQ(call(method(kIntType, "to-bytes"), {{"", i(1), 10}, {"endian", s("middle"), 20}}),
            "expected \"big\" or \"little\" @ 20");
  // Read unsigned, the two bytes are 255 * 256 + 255 = 65535; read as signed they would be -1.
  EXPECT_EQ(call(method(kIntType, "from-bytes"),
                 {{"", bytes({255, 255}), 10}, {"signed", Value::from_bool(false), 20}}),
            "65535");
  // Nine bytes are one more than a 64-bit integer holds.
  EXPECT_EQ(call(method(kIntType, "from-bytes"), {{"", bytes(std::vector<std::uint8_t>(9)), 10}}),
            "too many bytes to convert to a 64 bit number @ 3");
  // The surplus argument is given as 20 but blamed at 1020, unlike a bad value, which is blamed at
  // the number given.
  EXPECT_EQ(call(method(kIntType, "signum"), {{"", i(-3), 10}, {"", i(1), 20}}),
            "unexpected argument @ 1020");
}

TEST(ValueNatives, Float) {
  EXPECT_EQ(call(kFloatConstruct, {{"", s("abc"), 10}}), "invalid float: abc @ 10");
  EXPECT_EQ(call(kFloatConstruct, {{"", s("1e5"), 10}}), "100000.0");
  // An integer is accepted where the method works on a float.
  EXPECT_EQ(call(method(kFloatType, "is-nan"), {{"", i(0), 10}}), "false");
  // Negative zero counts as negative here. A comparison with zero could not tell, since -0.0 < 0
  // is false; the sign bit can.
  EXPECT_EQ(call(method(kFloatType, "signum"), {{"", Value::from_float(-0.0), 10}}), "-1.0");
  EXPECT_EQ(call(method(kFloatType, "to-bytes"), {{"", i(1), 10}, {"size", i(2), 20}}),
            "size must be either 4 or 8 @ 3");
  // Four bytes make a single-precision value. With no `endian` given, the lowest byte comes first,
  // so this reads as 0x3F800000, which is 1.0.
  EXPECT_EQ(call(method(kFloatType, "from-bytes"), {{"", bytes({0, 0, 128, 63}), 10}}), "1.0");
  Scope scope;
  kFloatType.define_scope(scope);
  EXPECT_EQ(repr(scope.get("nan")->value), "float.nan");
  EXPECT_EQ(repr(scope.get("inf")->value), "float.inf");
}

TEST(ValueNatives, Bytes) {
  EXPECT_EQ(call(kBytesConstruct, {{"", s("Hello"), 10}}), "bytes(5)");
  EXPECT_EQ(call(kBytesConstruct, {{"", i(1), 10}}),
            "expected string, array, or bytes, found integer @ 10");
  // repr prints only the length of bytes, so the slice checks below confirm sizes, not contents.
  const Value five = bytes({1, 2, 3, 4, 5});
  EXPECT_EQ(call(method(kBytesType, "len"), {{"", five, 10}}), "5");
  // A negative index counts from the end: -1 is index 4, which holds 5.
  EXPECT_EQ(call(method(kBytesType, "at"), {{"", five, 10}, {"", i(-1), 20}}), "5");
  EXPECT_EQ(call(method(kBytesType, "at"), {{"", five, 10}, {"", i(5), 20}}),
            "byte index out of bounds (index: 5, len: 5) and no default value was specified @ 3");
  // An explicit none counts as a given default, so it is returned in place of the out-of-bounds
  // error.
  EXPECT_EQ(call(method(kBytesType, "at"),
                 {{"", five, 10}, {"", i(5), 20}, {"default", Value::none(), 40}}),
            "none");
  // The end is exclusive: indices 1 and 2 make two bytes.
  EXPECT_EQ(call(method(kBytesType, "slice"), {{"", five, 10}, {"", i(1), 20}, {"", i(3), 40}}),
            "bytes(2)");
  EXPECT_EQ(call(method(kBytesType, "slice"),
                 {{"", five, 10}, {"", i(1), 20}, {"", Value::none(), 40}, {"count", i(2), 50}}),
            "bytes(2)");
  EXPECT_EQ(call(method(kBytesType, "slice"), {{"", five, 10}, {"", i(6), 20}}),
            "byte index out of bounds (index: 6, len: 5) @ 3");
}

TEST(ValueNatives, DecimalAndRepr) {
  EXPECT_EQ(call(kDecimalConstruct, {{"", s("1.50"), 10}}), "decimal(\"1.50\")");
  // The float constructor takes "1e5", but decimal rejects this exponent form.
  EXPECT_EQ(call(kDecimalConstruct, {{"", s("1e3"), 10}}), "invalid decimal: 1e3 @ 10");
  // Quoted twice: the function itself returns a string that includes quotes, and `call` then
  // applies repr to that string.
  EXPECT_EQ(call(kRepr, {{"", s("abc"), 10}}), "\"\\\"abc\\\"\"");
  EXPECT_EQ(call(kRepr, {}), "missing argument: value @ 3");
}

}  // namespace value_natives_test
}  // namespace selvo::library

namespace selvo::library {
namespace value_natives_test {

TEST(ValueNatives, TypesKnowTheirConstructorsAndScopes) {
  // Compares addresses, so the type has to hand out this very constant and not an equal copy.
  EXPECT_EQ(type_constructor(Type::of(Kind::Int)).value().native(), &kIntConstruct);
  EXPECT_EQ(type_constructor(Type::of(Kind::Decimal)).value().native(), &kDecimalConstruct);
  EXPECT_NE(type_scope(Type::of(Kind::Bytes)).get("slice"), nullptr);
  EXPECT_EQ(type_constructor(Type::of(Kind::Bool)).error(),
            SharedString("type boolean does not have a constructor"));
}

}  // namespace value_natives_test
}  // namespace selvo::library


namespace selvo::library {
namespace value_natives_test {

// The span of the first node of a kind, depth first.
std::optional<Span> find_kind(const syntax::SyntaxNode& node, syntax::SyntaxKind kind) {
  // Testing a node before its children makes an outer match win over a nested one. The result is
  // nullopt if nothing in the tree matches.
  if (node.kind() == kind) return node.span();
  for (const syntax::SyntaxNode& child : node.children()) {
    if (auto found = find_kind(child, kind)) return found;
  }
  return std::nullopt;
}

TEST(ValueNatives, DecimalWarnsAboutFloatLiterals) {
  const FileId file = FileId::from_raw(3).value();
  testing::FakeWorld world(file);
  // Holds one float literal and one string literal, so each of the two searches below has a node
  // to find.
  world.set_source(file, syntax::Source::create(file, "#decimal(0.1) #decimal(\"0.1\")"));
  testing::TestEngine t;
  // A float value does not record that it came from a literal. That has to be learned from the
  // source behind its span, so the engine needs a world that holds the file.
  t.engine.world = Tracked<World>(world);
  const syntax::Source source = world.source(file).value();
  std::optional<Span> literal = find_kind(source.root(), syntax::SyntaxKind::Float);
  ASSERT_TRUE(literal);

  // Built without make_args so that the argument and its value both carry the literal's real span.
  Args args(testing::span(3), {Arg{*literal, std::nullopt, {Value::from_float(0.1), *literal}}});
  DiagResult<Value> result = Func(kDecimalConstruct).call_impl(t.engine, t.context, args);
  ASSERT_TRUE(result);
  // The double nearest to 0.1 is slightly larger than 0.1; written to 28 significant digits, the
  // difference shows.
  EXPECT_EQ(repr(*result), "decimal(\"0.1000000000000000055511151231\")");
  // Fatal on purpose: the next line indexes the first warning.
  ASSERT_EQ(t.sink.warnings().size(), 1u);
  const SourceDiagnostic& warning = t.sink.warnings()[0];
  EXPECT_EQ(warning.message, SharedString("creating a decimal using imprecise float literal"));
  ASSERT_EQ(warning.hints.size(), 1u);
  EXPECT_EQ(warning.hints[0].text,
            SharedString("use a string in the decimal constructor to avoid loss of precision: "
                         "`decimal(\"0.1\")`"));

  // A float computed at run time (its span points elsewhere) converts silently.
  testing::TestEngine quiet;
  // The same world as before, so this span can be looked up too, but it leads to a string node and
  // not to a float literal.
  quiet.engine.world = Tracked<World>(world);
  Span elsewhere = find_kind(source.root(), syntax::SyntaxKind::Str).value();
  Args computed(testing::span(3), {Arg{elsewhere, std::nullopt, {Value::from_float(2.5), elsewhere}}});
  ASSERT_TRUE(Func(kDecimalConstruct).call_impl(quiet.engine, quiet.context, computed));
  EXPECT_TRUE(quiet.sink.warnings().empty());
}

}  // namespace value_natives_test
}  // namespace selvo::library
