// Plugins compiled from C (tests/modules) run through the host functions of
// the plugin protocol, and hit the fuel, memory and stack budgets.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol_hosts.hpp"
#include "selvo/wasm/wasm.hpp"

namespace selvo::wasm {
namespace plugin_test {

using testing::Exchange;
using testing::protocol;

class Plugin : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef SELVO_WASM_TEST_MODULES
    GTEST_SKIP() << "no wasm32 compiler and linker in this build";
#else
    std::ifstream in(std::string(SELVO_WASM_TEST_MODULES) + "/plugin.wasm", std::ios::binary);
    ASSERT_TRUE(in.good());
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto module = Module::decode(bytes);
    ASSERT_TRUE(module.has_value()) << module.error().describe();
    module_ = *module;
#endif
  }

  std::unique_ptr<Instance> instantiate(const Limits& limits = Limits{}) {
    auto instance = Instance::create(module_, hosts_, limits, &exchange_);
    EXPECT_TRUE(instance.has_value()) << instance.error().describe();
    return instance ? std::move(*instance) : nullptr;
  }

  std::shared_ptr<const Module> module_;
  std::vector<HostFunction> hosts_ = protocol();
  Exchange exchange_;
};

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST_F(Plugin, ExchangesBuffersThroughTheHostFunctions) {
  auto instance = instantiate();
  ASSERT_NE(instance, nullptr);
  exchange_.args = {bytes_of("abc"), bytes_of("de")};
  const std::vector<Value> lengths = {Value::i32(3), Value::i32(2)};
  auto result = instance->call("swap_reversed", lengths);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ((*result)[0].as_i32(), 0u);
  EXPECT_EQ(exchange_.output, bytes_of("edcba"));
}

TEST_F(Plugin, ComputesTheSameChecksumAsNativeCode) {
  auto instance = instantiate();
  ASSERT_NE(instance, nullptr);
  exchange_.args = {bytes_of("123456789")};
  const std::vector<Value> lengths = {Value::i32(9)};
  auto result = instance->call("crc32", lengths);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  // The check value of CRC-32.
  EXPECT_EQ(exchange_.output, (std::vector<std::uint8_t>{0x26, 0x39, 0xF4, 0xCB}));
}

TEST_F(Plugin, CompiledArithmeticAndTraps) {
  auto instance = instantiate();
  ASSERT_NE(instance, nullptr);
  const std::vector<Value> ok = {Value::i32(static_cast<std::uint32_t>(-7)), Value::i32(2)};
  EXPECT_EQ((*instance->call("divide", ok))[0].as_i32(), static_cast<std::uint32_t>(-3));
  const std::vector<Value> by_zero = {Value::i32(1), Value::i32(0)};
  auto trapped = instance->call("divide", by_zero);
  ASSERT_FALSE(trapped.has_value());
  EXPECT_EQ(trapped.error().kind, ErrorKind::DivideByZero);
  const std::vector<Value> mix_args = {Value::f64(2.0), Value::f32(0.5f), Value::i64(10)};
  double expected = 0;
  for (long long i = 1; i <= 10; ++i) expected += __builtin_sqrt(2.0 * static_cast<double>(i)) / 0.5;
  EXPECT_EQ((*instance->call("mix", mix_args))[0].as_i64(), static_cast<std::uint64_t>(expected));
}

TEST_F(Plugin, AnEndlessLoopEndsByFuel) {
  Limits limits;
  limits.fuel = 1'000'000;
  auto instance = instantiate(limits);
  ASSERT_NE(instance, nullptr);
  auto result = instance->call("spin", {});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ErrorKind::OutOfFuel);
}

TEST_F(Plugin, UnboundedGrowthStopsAtTheMemoryLimit) {
  Limits limits;
  limits.max_memory_pages = 40;
  auto instance = instantiate(limits);
  ASSERT_NE(instance, nullptr);
  auto result = instance->call("hog", {});
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ((*result)[0].as_i32(), 40u);
  EXPECT_EQ(instance->memory().size(), 40 * kPageSize);
}

TEST_F(Plugin, DeepRecursionEndsWithStackExhaustion) {
  Limits limits;
  limits.max_call_depth = 1000;
  auto instance = instantiate(limits);
  ASSERT_NE(instance, nullptr);
  const std::vector<Value> shallow = {Value::i32(500)};
  EXPECT_EQ((*instance->call("depth", shallow))[0].as_i32(), 500u);
  const std::vector<Value> deep = {Value::i32(5000)};
  auto result = instance->call("depth", deep);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ErrorKind::StackExhausted);
}

}  // namespace plugin_test
}  // namespace selvo::wasm
