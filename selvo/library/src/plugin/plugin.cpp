// WebAssembly plugins: a module's bytes loaded into a plugin whose function
// exports become functions of the language, the protocol's two host
// functions, calls through a pool of instances, and transitions that carry
// a call's memory on into a derived plugin.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/data_source.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/module.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/library/plugin/plugin.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/memo.hpp"
#include "selvo/utils/message_result.hpp"
#include "selvo/utils/timing.hpp"
#include "selvo/utils/utf8.hpp"
#include "selvo/wasm/wasm.hpp"

namespace selvo::library {

#include "plugin_natives.inc"

namespace {

// A plugin imports the host functions under exactly these names, so changing one would keep
// existing modules from being instantiated.
constexpr std::string_view kHostModule = "selvo_env";
constexpr std::string_view kWriteArgs = "wasm_minimal_protocol_write_args_to_buffer";
constexpr std::string_view kSendResult = "wasm_minimal_protocol_send_result_to_host";

// What one call of a plugin's function runs with, so that no plugin can
// hang a render or take all memory.
wasm::Limits plugin_limits() {
  wasm::Limits limits;
  limits.max_memory_pages = kMaxPluginMemoryPages;
  limits.fuel = kPluginFuel;
  return limits;
}

// Noted by a host function when the plugin passes a bad range. The host functions do not stop the
// plugin for it; call_instance reports it once the plugin has returned.
struct MemoryAccessError {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  bool write = false;
};

// The host data of one instance: what a call and the host functions
// exchange.
struct CallData {
  std::vector<Bytes> args;
  std::vector<std::uint8_t> output;
  std::optional<MemoryAccessError> memory_error;
};

// Writes the arguments one after another without separators; the plugin splits them by the lengths
// it got as parameters. With a pointer of 100, arguments of 3 and 5 bytes fill 100 to 102 and 103
// to 107.
std::optional<std::string> write_args_to_buffer(wasm::Instance& instance, std::span<const wasm::Value> params,
                                                std::span<wasm::Value>) {
  auto& data = *static_cast<CallData*>(instance.user_data());
  // Takes the arguments out, so a second request during the same call writes nothing.
  const std::vector<Bytes> args = std::exchange(data.args, {});
  // Held in 64 bits so that the sum below cannot wrap: 0xFFFFFFF0 plus 32 bytes is 0x100000010,
  // which is beyond the memory, and not 0x10.
  std::uint64_t offset = params[0].as_i32();
  for (const Bytes& arg : args) {
    const std::span<const std::uint8_t> bytes = arg.as_slice();
    if (offset + bytes.size() > instance.memory().size()) {
      data.memory_error = MemoryAccessError{static_cast<std::uint32_t>(offset),
                                            static_cast<std::uint32_t>(bytes.size()), true};
      return std::nullopt;
    }
    instance.write(static_cast<std::uint32_t>(offset), bytes);
    offset += bytes.size();
  }
  return std::nullopt;
}

// Copies the result out of the plugin's memory. When the plugin sends more than once, the last
// result replaces the earlier ones.
std::optional<std::string> send_result_to_host(wasm::Instance& instance, std::span<const wasm::Value> params,
                                               std::span<wasm::Value>) {
  auto& data = *static_cast<CallData*>(instance.user_data());
  const std::uint32_t ptr = params[0].as_i32();
  const std::uint32_t len = params[1].as_i32();
  // Takes over the old buffer to reuse its storage. On a bad range the host data is left with an
  // empty output.
  std::vector<std::uint8_t> output = std::exchange(data.output, {});
  // Checked before the resize, so a bad length does not lead to an allocation larger than the
  // plugin's memory.
  if (std::uint64_t{ptr} + len > instance.memory().size()) {
    data.memory_error = MemoryAccessError{ptr, len, false};
    return std::nullopt;
  }
  output.resize(len);
  instance.read(ptr, output);
  data.output = std::move(output);
  return std::nullopt;
}

const std::vector<wasm::HostFunction>& host_functions() {
  using wasm::ValType;
  // The host functions index `params` without checking its size, so the parameter types listed
  // here must match what they read.
  static const std::vector<wasm::HostFunction> hosts = {
      {std::string(kHostModule), std::string(kSendResult), {{ValType::I32, ValType::I32}, {}}, &send_result_to_host},
      {std::string(kHostModule), std::string(kWriteArgs), {{ValType::I32}, {}}, &write_args_to_buffer},
  };
  return hosts;
}

// Shared by a loaded plugin and those derived from it. The bytes are kept beside the decoded
// module because functions are hashed and compared by them.
struct PluginBase {
  Bytes bytes;
  std::shared_ptr<const wasm::Module> module;
};

// A copy of the linear memory and its size in pages. Globals and tables of an instance are not
// part of it.
struct Snapshot {
  std::vector<std::uint8_t> data;
  std::uint32_t pages = 0;
};

// One instantiation; its host data lives beside it at a stable address.
struct PluginInstance {
  std::unique_ptr<CallData> data;
  std::unique_ptr<wasm::Instance> instance;
};

// A module that cannot be instantiated is an ordinary error, but a snapshot that cannot be
// restored is a fault, because the same module has already held that memory.
utils::MessageResult<PluginInstance> new_instance(const PluginBase& base, const Snapshot* snapshot) {
  const auto timing = utils::TimingScope::create("create plugin instance");
  PluginInstance out{std::make_unique<CallData>(), nullptr};
  auto made = wasm::Instance::create(base.module, host_functions(), plugin_limits(), out.data.get());
  if (!made) return utils::unexpected(SharedString(made.error().describe()));
  out.instance = std::move(made).value();
  if (snapshot != nullptr) {
    const auto restoring = utils::TimingScope::create("restore snapshot");
    wasm::Instance& instance = *out.instance;
    // Memory only has to grow when the fresh instance is smaller: with 2 pages and a snapshot of 5
    // it grows by 3.
    if (instance.memory_pages() < snapshot->pages &&
        !instance.grow_memory(snapshot->pages - instance.memory_pages())) {
      utils::fault("a plugin's memory could not grow to its snapshot");
    }
    if (!instance.write(0, snapshot->data)) utils::fault("a plugin's snapshot did not fit its memory");
  }
  return out;
}

// Base, snapshot and fingerprint stay fixed once functions share the plugin. Only the pool
// changes, under the mutex, and both are mutable because calls reach the plugin through a pointer
// to const.
struct Plugin {
  std::shared_ptr<const PluginBase> base;
  std::optional<Snapshot> snapshot;
  // Identifies the chain of transitions that led here; zero when loaded.
  utils::Hash128 fingerprint{};
  mutable std::mutex mutex;
  mutable std::vector<PluginInstance> pool;

  // The most recently returned idle instance, or a new one (restored to
  // the snapshot), made outside the lock.
  utils::MessageResult<PluginInstance> acquire() const {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      if (!pool.empty()) {
        PluginInstance instance = std::move(pool.back());
        pool.pop_back();
        return instance;
      }
    }
    return new_instance(*base, snapshot ? &*snapshot : nullptr);
  }
  // To be called only after a successful call; a failed one may have left the memory half changed.
  void release(PluginInstance instance) const {
    const std::lock_guard<std::mutex> lock(mutex);
    pool.push_back(std::move(instance));
  }
};

// The words carry their own leading space: 1 with " argument" gives "1 argument".
std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + std::string(n == 1 ? one : many);
}

// The host side of the protocol for one call on one instance.
utils::MessageResult<Bytes> call_instance(PluginInstance& instance, std::string_view name,
                                                  const std::vector<Bytes>& args) {
  // The signature is checked when a function is called, not at load, so a module may export
  // functions of other types as long as nobody calls them.
  const wasm::FuncType* type = instance.instance->module().export_function_type(name);
  if (type == nullptr) utils::fault("a plugin function without its export");
  const std::string quoted = "plugin function `" + std::string(name) + "`";
  for (wasm::ValType param : type->params) {
    if (param != wasm::ValType::I32) {
      return utils::unexpected(SharedString(quoted + " has a parameter that is not a 32-bit integer"));
    }
  }
  if (type->results.size() != 1 || type->results[0] != wasm::ValType::I32) {
    return utils::unexpected(SharedString(quoted + " does not return exactly one 32-bit integer"));
  }
  if (type->params.size() != args.size()) {
    return utils::unexpected(SharedString("plugin function takes " +
                                          plural(type->params.size(), " argument", " arguments") + ", but " +
                                          plural(args.size(), " was", " were") + " given"));
  }
  std::vector<wasm::Value> lengths;
  lengths.reserve(args.size());
  // The plugin's parameters are not the arguments themselves but their lengths in bytes; the
  // contents follow when the plugin asks for them through write_args_to_buffer.
  for (const Bytes& arg : args) lengths.push_back(wasm::Value::i32(static_cast<std::uint32_t>(arg.size())));
  CallData& data = *instance.data;
  data.args = args;
  // Instances are reused from the pool, so the fuel is refilled for each call and not just at
  // creation.
  instance.instance->set_fuel(kPluginFuel);
  auto result = instance.instance->call(name, lengths);
  if (!result) return utils::unexpected(SharedString("plugin panicked: " + result.error().describe()));
  // Looked at before the return code, since a plugin runs on after a failed read or write and its
  // code then says nothing reliable.
  if (const std::optional<MemoryAccessError> fault = std::exchange(data.memory_error, std::nullopt)) {
    const std::string kind = fault->write ? "write" : "read";
    char offset[16];
    // Large enough for the longest offset: "0x", 8 digits and the terminator take 11 characters.
    std::snprintf(offset, sizeof offset, "0x%x", fault->offset);
    return utils::unexpected(SharedString("plugin tried to " + kind + " out of bounds: pointer " + offset +
                                          " is out of bounds for " + kind + " of length " +
                                          std::to_string(fault->length)));
  }
  // Emptied for the next call on this instance. A plugin that sent nothing yields empty bytes.
  std::vector<std::uint8_t> output = std::exchange(data.output, {});
  // The plugin's return value says how to read the output: 0 makes it the result, 1 makes it an
  // error message that must be valid UTF-8, and other values break the protocol.
  switch ((*result)[0].as_i32()) {
    case 0: return Bytes(std::move(output));
    case 1: {
      const std::string_view text(reinterpret_cast<const char*>(output.data()), output.size());
      if (!utils::utf8::is_valid(text)) {
        return utils::unexpected(SharedString("plugin errored, but did not return a valid error message"));
      }
      return utils::unexpected(SharedString("plugin errored with: " + std::string(text)));
    }
    default: return utils::unexpected(SharedString("plugin did not respect the protocol"));
  }
}

// A call on an instance of the plugin; only an instance that succeeded goes
// back to the pool.
utils::MessageResult<Bytes> call_plugin(const Plugin& plugin, std::string_view name,
                                                const std::vector<Bytes>& args) {
  SELVO_TRY(PluginInstance instance, plugin.acquire());
  // A failure returns here, and the instance is destroyed with the scope instead of reaching the
  // pool.
  SELVO_TRY(Bytes output, call_instance(instance, name, args));
  plugin.release(std::move(instance));
  return output;
}

// A function's name as hashes take it: its bytes, then 0xFF.
void hash_name(utils::StableHasher& hasher, std::string_view name) {
  hasher.write(name.data(), name.size());
  // The byte 0xFF does not occur in UTF-8, so the end of a name cannot be confused with its text.
  const std::uint8_t end = 0xFF;
  hasher.write(&end, 1);
}

// A call's arguments as hashes take them: their count, then each one's hash.
void hash_args(utils::StableHasher& hasher, const std::vector<Bytes>& args) {
  // The count in front keeps argument lists of different lengths apart.
  hasher.write_usize(args.size());
  for (const Bytes& arg : args) hash_into(hasher, arg.hash());
}

// One function export of one plugin. Its identity is the module's bytes, the plugin's fingerprint
// and the name, so two separate loads of the same bytes give equal functions.
class WasmPluginFunc final : public PluginFunc {
 public:
  WasmPluginFunc(std::shared_ptr<const Plugin> plugin, std::string name)
      : plugin_(std::move(plugin)), name_(std::move(name)) {}

  std::string_view name() const override { return name_; }
  const Plugin& plugin() const { return *plugin_; }

  utils::Expected<Bytes, SharedString> call(std::vector<Bytes> args) const override {
    const auto timing = utils::TimingScope::create("call plugin");
    using Result = utils::MessageResult<Bytes>;
    // One cache serves the functions of all plugins, which is why the key includes the plugin as
    // well as the arguments. A repeated call can be answered without running the plugin, so a
    // function must depend on nothing but its arguments and the plugin's state. Results are sized
    // by their bytes, errors as 0.
    static auto& cache = *new utils::MemoCache<Result>([](const Result& result) { return result ? result->size() : 0; });
    return cache.call(key(args), [&] { return call_plugin(*plugin_, name_, args); });
  }

  void hash(utils::StableHasher& hasher) const override {
    hash_into(hasher, plugin_->base->bytes.hash());
    hash_into(hasher, plugin_->fingerprint);
    hash_name(hasher, name_);
  }

  // Compares the same three parts that hash() takes in; the two must change together.
  bool equals(const PluginFunc& other) const override {
    const auto* theirs = dynamic_cast<const WasmPluginFunc*>(&other);
    return theirs != nullptr && name_ == theirs->name_ && plugin_->fingerprint == theirs->plugin_->fingerprint &&
           plugin_->base->bytes == theirs->plugin_->base->bytes;
  }

  // The memo key of a call or transition with these arguments.
  utils::Hash128 key(const std::vector<Bytes>& args) const {
    // The function is hashed to a fixed size first, and the arguments are added to that.
    utils::StableHasher inner;
    hash(inner);
    utils::StableHasher hasher;
    hash_into(hasher, inner.finish128());
    hash_args(hasher, args);
    return hasher.finish128();
  }

 private:
  std::shared_ptr<const Plugin> plugin_;
  std::string name_;
};

// A module binding every function export (in ascending byte order of the
// names) to a function of the plugin.
Module into_module(std::shared_ptr<const Plugin> plugin) {
  std::vector<std::string> names;
  for (const wasm::Export& item : plugin->base->module->exports()) {
    if (item.kind == wasm::ExternKind::Func) names.push_back(item.name);
  }
  std::sort(names.begin(), names.end());
  Scope scope;
  for (std::string& name : names) {
    // Made before the name is moved into the function on the next line.
    const Str bound(name);
    auto func = std::make_shared<const WasmPluginFunc>(plugin, std::move(name));
    scope.define(bound, Value::from_func(Func::plugin(std::move(func), Span::detached())));
  }
  return Module::anonymous(std::move(scope));
}

using LoadResult = utils::MessageResult<Module>;

// Keyed by the bytes alone, so loading the same module again can share its plugin and pool. Errors
// carry no span for the same reason; plugin_load adds the one of its source.
LoadResult load_plugin(const Bytes& bytes) {
  const auto timing = utils::TimingScope::create("load plugin");
  static auto& cache = *new utils::MemoCache<LoadResult>;
  return cache.call(bytes.hash(), [&]() -> LoadResult {
    auto module = wasm::Module::decode(bytes.as_slice());
    if (!module) {
      return utils::unexpected(SharedString("failed to load WebAssembly module (" + module.error().describe() + ")"));
    }
    bool memory = false;
    // Both the name and the kind must match, so a function exported as "memory" does not count.
    for (const wasm::Export& item : (*module)->exports()) {
      if (item.name == "memory" && item.kind == wasm::ExternKind::Memory) memory = true;
    }
    if (!memory) return utils::unexpected(SharedString("plugin does not export its memory"));
    auto base = std::make_shared<const PluginBase>(PluginBase{bytes, std::move(module).value()});
    // Instantiating at once makes a module that cannot be linked fail at load and not at its first
    // call. The instance goes into the pool, where the first call finds it.
    SELVO_TRY(PluginInstance first, new_instance(*base, nullptr));
    auto plugin = std::make_shared<Plugin>();
    plugin->base = std::move(base);
    plugin->pool.push_back(std::move(first));
    return into_module(std::move(plugin));
  });
}

// The derived plugin after a call of `func`: the instance that made the
// call moves into it, and its memory is the snapshot of every later one.
LoadResult transition(const WasmPluginFunc& func, const std::vector<Bytes>& args) {
  const auto timing = utils::TimingScope::create("transition plugin");
  static auto& cache = *new utils::MemoCache<LoadResult>;
  // Uses the same key as a call with these arguments, but a cache of its own, since the results
  // are of another type.
  return cache.call(func.key(args), [&]() -> LoadResult {
    const Plugin& old = func.plugin();
    utils::StableHasher hasher;
    // Each step hashes the previous fingerprint, the name and the arguments, so the same
    // transitions in another order give another fingerprint. The module's bytes are left out
    // because functions compare them separately.
    hash_into(hasher, old.fingerprint);
    hash_name(hasher, func.name());
    hash_args(hasher, args);
    // Taken from the old plugin and not given back, so the changed memory stays out of its pool.
    SELVO_TRY(PluginInstance instance, old.acquire());
    // The call's output is not the transition's result.
    SELVO_CHECK(call_instance(instance, func.name(), args));
    Snapshot snapshot;
    {
      const auto saving = utils::TimingScope::create("save snapshot");
      const std::span<const std::uint8_t> memory = instance.instance->memory();
      // The memory is copied because the instance itself goes on into the pool, where later calls
      // can change it.
      snapshot.data.assign(memory.begin(), memory.end());
      snapshot.pages = instance.instance->memory_pages();
    }
    auto derived = std::make_shared<Plugin>();
    derived->base = old.base;
    derived->snapshot = std::move(snapshot);
    derived->fingerprint = hasher.finish128();
    derived->pool.push_back(std::move(instance));
    return into_module(std::move(derived));
  });
}

// Both a source that cannot be read and a module that cannot be loaded end in an error; the latter
// points at the source argument.
DiagResult<Value> plugin_load(const CallSite& call, Spanned<DataSource> source) {
  SELVO_TRY(Loaded loaded, load(source, call.engine.world));
  LoadResult module = load_plugin(loaded.data);
  if (!module) return utils::unexpected(error_at_span(source.span, module.error()));
  return Value::from_module(std::move(module).value());
}

DiagResult<Value> plugin_transition(const CallSite& call, Spanned<Value> func, std::vector<Bytes> arguments) {
  auto cast = FromValue<Func>::cast(func.v);
  if (!cast) return utils::unexpected(error_at_span(func.span, cast.error()));
  // Null both for a function that is not a plugin's and for another kind of plugin function. The
  // pointer refers into `cast`, which has to live until the transition is done.
  const auto* plugin = dynamic_cast<const WasmPluginFunc*>(cast->plugin());
  if (plugin == nullptr) return utils::unexpected(error_at_span(func.span, SharedString("expected plugin function")));
  LoadResult module = transition(*plugin, arguments);
  // Here the error points at the whole call, because the plugin failed while running and not
  // because of the function argument.
  if (!module) return utils::unexpected(error_at_span(call.span, module.error()));
  return Value::from_module(std::move(module).value());
}

}  // namespace

}  // namespace selvo::library
