// WebAssembly plugins as documents use them: loading, the protocol's
// outcomes and errors, and transitions. The modules are built as bytes here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.hpp"
#include "wasm_builder.hpp"

namespace selvo::eval::testing {
namespace plugin_test {

using selvo::wasm::ValType;
using selvo::wasm::testing::Code;
using selvo::wasm::testing::ModuleBuilder;

constexpr std::uint8_t kCall = 0x10;
constexpr std::uint8_t kUnreachable = 0x00;
constexpr std::uint8_t kI32Add = 0x6A;
constexpr std::uint8_t kLoad8U = 0x2D;
constexpr std::uint8_t kStore8 = 0x3A;

// The bytes as markup that makes them.
std::string markup(const std::vector<std::uint8_t>& bytes) {
  std::string out = "bytes((";
  for (std::uint8_t b : bytes) out += std::to_string(b) + ", ";
  return out + "))";
}

// A plugin of the protocol: its memory exported, the two host functions
// imported, and functions that echo, fail, break the protocol, count in
// memory and read out of bounds.
std::vector<std::uint8_t> protocol_module() {
  ModuleBuilder m;
  const auto send_type = m.type({ValType::I32, ValType::I32}, {});
  const auto write_type = m.type({ValType::I32}, {});
  const auto send = m.import_func("selvo_env", "wasm_minimal_protocol_send_result_to_host", send_type);
  const auto write = m.import_func("selvo_env", "wasm_minimal_protocol_write_args_to_buffer", write_type);
  const auto one = m.type({ValType::I32}, {ValType::I32});
  const auto two = m.type({ValType::I32, ValType::I32}, {ValType::I32});
  const auto none = m.type({}, {ValType::I32});
  const auto wrong = m.type({ValType::I64}, {ValType::I32});
  const auto nothing = m.type({}, {});
  m.memory(1, std::nullopt, "memory");
  m.data(16, "oops");
  m.data(32, "\xFF");
  // echo(len): the argument back as the result.
  m.func(one, {},
         Code().i32(0).op(kCall).u(write).i32(0).get(0).op(kCall).u(send)
             .i32(0).end(),
         "echo");
  m.func(none, {}, Code().i32(16).i32(4).op(kCall).u(send).i32(1).end(),
         "fail");
  m.func(none, {}, Code().i32(2).end(), "rude");
  m.func(none, {}, Code().i32(32).i32(1).op(kCall).u(send).i32(1).end(), "garbled");
  m.func(none, {}, Code().op(kUnreachable).end(), "crash");
  m.func(nothing, {}, Code().end(), "quiet");
  m.func(two, {}, Code().i32(0).end(), "pair");
  m.func(wrong, {}, Code().i32(0).end(), "wide");
  // bump(): adds one to the byte at 100; get(): sends that byte.
  m.func(none, {},
         Code().i32(100).i32(100).mem(kLoad8U, 0).i32(1).op(kI32Add)
             .mem(kStore8, 0).i32(0).end(),
         "bump");
  m.func(none, {}, Code().i32(100).i32(1).op(kCall).u(send).i32(0).end(),
         "get");
  // far(len): asks for its argument near the end of its memory.
  m.func(one, {}, Code().i32(65530).op(kCall).u(write).i32(0).end(), "far");
  return m.build();
}

std::vector<std::uint8_t> without_memory() {
  ModuleBuilder m;
  m.func(m.type({}, {ValType::I32}), {}, Code().i32(0).end(), "memory");
  return m.build();
}

std::vector<std::uint8_t> foreign_import() {
  ModuleBuilder m;
  m.import_func("env", "clock", m.type({}, {}));
  m.memory(1, std::nullopt, "memory");
  return m.build();
}

// A program and the start of its outcome.
struct PluginRun {
  std::string text;
  std::string outcome;
};

TEST(Plugin, LoadingCallsAndTransitions) {
  const std::string p = "let p = plugin(" + markup(protocol_module()) + "); ";
  const PluginRun cases[] = {
      {p + "str(p.echo(bytes(\"hi\")))", "\"hi\""},
      {p + "p.pair(bytes(\"a\"), bytes(\"b\"))", "bytes(0)"},
      {p + "p.fail()", "error: plugin errored with: oops"},
      {p + "p.rude()", "error: plugin did not respect the protocol"},
      {p + "p.garbled()", "error: plugin errored, but did not return a valid error message"},
      {p + "p.crash()", "error: plugin panicked: "},
      {p + "p.quiet()", "error: plugin function `quiet` does not return exactly one 32-bit integer"},
      {p + "p.echo()", "error: plugin function takes 1 argument, but 0 were given"},
      {p + "p.pair(bytes(\"a\"))", "error: plugin function takes 2 arguments, but 1 was given"},
      {p + "p.wide(bytes(\"a\"))", "error: plugin function `wide` has a parameter that is not a 32-bit integer"},
      {p + "p.far(bytes(\"0123456789\"))",
       "error: plugin tried to write out of bounds: pointer 0xfffa is out of bounds for write of length 10"},
      {p + "p.echo(\"text\")", "error: expected bytes, found string"},
      // The derived module sees the call's memory; the first does not.
      {p + "let q = plugin.transition(p.bump); (array(q.get()), array(p.get()))", "((1,), (0,))"},
      {p + "let q = plugin.transition(p.bump); let r = plugin.transition(q.bump); array(r.get())", "(2,)"},
      {p + "plugin.transition(repr)", "error: expected plugin function"},
      {p + "plugin.transition(1)", "error: expected function, found integer"},
      {p + "plugin.transition(p.fail)", "error: plugin errored with: oops"},
      // The same bytes give the same module.
      {p + "plugin(" + markup(protocol_module()) + ") == p", "true"},
      {"plugin(" + markup(without_memory()) + ")", "error: plugin does not export its memory"},
      {"plugin(bytes((0, 97, 115, 109)))", "error: failed to load WebAssembly module ("},
      {"plugin(" + markup(foreign_import()) + ")", "error: "},
  };
  for (const PluginRun& c : cases) {
    Harness harness;
    const std::string outcome = harness.outcome(harness.run(c.text));
    EXPECT_EQ(outcome.substr(0, c.outcome.size()), c.outcome) << c.text;
  }
}

}  // namespace plugin_test
}  // namespace selvo::eval::testing
