#pragma once
// The two host functions of the plugin protocol over a plain exchange
// record, for the tests and the benchmark that run plugins compiled from C.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "selvo/wasm/wasm.hpp"

namespace selvo::wasm::testing {

// The arguments of a call and what the plugin sent back.
struct Exchange final {
  std::vector<std::vector<std::uint8_t>> args;
  std::vector<std::uint8_t> output;
};

inline std::vector<HostFunction> protocol() {
  std::vector<HostFunction> hosts;
  hosts.push_back({"selvo_env", "wasm_minimal_protocol_send_result_to_host",
                   FuncType{{ValType::I32, ValType::I32}, {}},
                   [](Instance& instance, std::span<const Value> args, std::span<Value>) {
                     auto& exchange = *static_cast<Exchange*>(instance.user_data());
                     exchange.output.resize(args[1].as_i32());
                     if (!instance.read(args[0].as_i32(), exchange.output)) {
                       return std::optional<std::string>("read out of bounds");
                     }
                     return std::optional<std::string>();
                   }});
  hosts.push_back({"selvo_env", "wasm_minimal_protocol_write_args_to_buffer", FuncType{{ValType::I32}, {}},
                   [](Instance& instance, std::span<const Value> args, std::span<Value>) {
                     auto& exchange = *static_cast<Exchange*>(instance.user_data());
                     std::uint32_t at = args[0].as_i32();
                     for (const auto& arg : exchange.args) {
                       if (!instance.write(at, arg)) return std::optional<std::string>("write out of bounds");
                       at += static_cast<std::uint32_t>(arg.size());
                     }
                     return std::optional<std::string>();
                   }});
  return hosts;
}

}  // namespace selvo::wasm::testing
