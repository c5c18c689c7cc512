// The interpreter against native code: the CRC-32 of 10 MiB, computed by the
// test plugin compiled from C to WebAssembly and run by our interpreter, and
// by the same C loop compiled natively. The ratio is the figure.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "protocol_hosts.hpp"
#include "selvo/wasm/wasm.hpp"

namespace {

using selvo::wasm::Instance;
using selvo::wasm::Module;
using selvo::wasm::Value;

// The plugin takes at most 64 KiB per call; 160 calls make 10 MiB.
constexpr std::size_t kChunk = 1 << 16;
constexpr std::size_t kChunks = 160;

std::vector<std::uint8_t> chunk_data() {
  std::vector<std::uint8_t> data(kChunk);
  std::uint32_t state = 12345;
  for (std::uint8_t& byte : data) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return data;
}

// The plugin's loop, compiled natively.
std::uint32_t native_crc32(const std::vector<std::uint8_t>& data) {
  std::uint32_t c = ~0u;
  for (std::uint8_t byte : data) {
    c ^= byte;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

void BM_Crc32Native(benchmark::State& state) {
  const std::vector<std::uint8_t> data = chunk_data();
  for (auto _ : state) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kChunks; ++i) sum ^= native_crc32(data);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["MiB"] = static_cast<double>(kChunk * kChunks) / (1 << 20);
}
BENCHMARK(BM_Crc32Native)->Unit(benchmark::kMillisecond);

void BM_Crc32Interpreted(benchmark::State& state) {
  std::ifstream in(std::string(SELVO_WASM_TEST_MODULES) + "/plugin.wasm", std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto module = Module::decode(bytes);
  if (!module) {
    state.SkipWithError(module.error().describe().c_str());
    return;
  }
  selvo::wasm::testing::Exchange exchange;
  exchange.args = {chunk_data()};
  const std::vector<selvo::wasm::HostFunction> hosts = selvo::wasm::testing::protocol();
  selvo::wasm::Limits limits;
  limits.fuel = ~std::uint64_t{0};
  auto instance = Instance::create(*module, hosts, limits, &exchange);
  if (!instance) {
    state.SkipWithError(instance.error().describe().c_str());
    return;
  }
  const Value length[] = {Value::i32(kChunk)};
  for (auto _ : state) {
    for (std::size_t i = 0; i < kChunks; ++i) {
      auto result = (*instance)->call("crc32", length);
      if (!result || (*result)[0].as_i32() != 0) {
        state.SkipWithError("the plugin failed");
        return;
      }
    }
  }
  state.counters["MiB"] = static_cast<double>(kChunk * kChunks) / (1 << 20);
}
BENCHMARK(BM_Crc32Interpreted)->Unit(benchmark::kMillisecond);

}  // namespace
