// Any bytes decode to a module or an error without crashing. A module that
// decodes is instantiated with stand-in host functions under small budgets,
// and every exported function without parameters is run: runs end with a
// result or an error, never a crash or a hang.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "selvo/wasm/wasm.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace selvo::wasm;
  auto module = Module::decode(std::span(data, size));
  if (!module) {
    if (module.error().message.empty() || module.error().offset > size) std::abort();
    return 0;
  }
  std::vector<HostFunction> hosts;
  for (const Import& imp : (*module)->imports()) {
    hosts.push_back(HostFunction{imp.module, imp.name, imp.type,
                                 [](Instance&, std::span<const Value>, std::span<Value>) {
                                   return std::optional<std::string>();
                                 }});
  }
  Limits limits;
  limits.max_memory_pages = 16;
  limits.fuel = 20000;
  limits.max_call_depth = 200;
  limits.max_stack_slots = 1u << 16;
  auto instance = Instance::create(*module, hosts, limits);
  if (!instance) return 0;
  for (const Export& e : (*module)->exports()) {
    const FuncType* type = (*module)->export_function_type(e.name);
    if (type == nullptr || !type->params.empty()) continue;
    auto result = (*instance)->call(e.name, {});
    if (result && result->size() != type->results.size()) std::abort();
    if ((*instance)->memory_pages() > limits.max_memory_pages) std::abort();
  }
  return 0;
}
