#pragma once
// A WebAssembly 1.0 interpreter for sandboxed plugins. A module is decoded
// and validated once (`Module::decode`) and instantiated any number of
// times with the host functions it imports; every run is bounded by a fuel
// budget and a memory limit, and every failure is an `Error` value.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/utils/expected.hpp"

namespace selvo::wasm {

// The encodings of the value types in the binary format.
enum class ValType : std::uint8_t { I32 = 0x7F, I64 = 0x7E, F32 = 0x7D, F64 = 0x7C };

// A typed value. Floats keep their exact bits (NaN payloads included).
struct Value final {
  ValType type = ValType::I32;
  std::uint64_t bits = 0;

  static Value i32(std::uint32_t v) { return {ValType::I32, v}; }
  static Value i64(std::uint64_t v) { return {ValType::I64, v}; }
  static Value f32(float v) { return {ValType::F32, std::bit_cast<std::uint32_t>(v)}; }
  static Value f64(double v) { return {ValType::F64, std::bit_cast<std::uint64_t>(v)}; }
  std::uint32_t as_i32() const { return static_cast<std::uint32_t>(bits); }
  std::uint64_t as_i64() const { return bits; }
  float as_f32() const { return std::bit_cast<float>(static_cast<std::uint32_t>(bits)); }
  double as_f64() const { return std::bit_cast<double>(bits); }
  bool operator==(const Value&) const = default;
};

struct FuncType final {
  std::vector<ValType> params;
  std::vector<ValType> results;
  bool operator==(const FuncType&) const = default;
};

enum class ExternKind : std::uint8_t { Func = 0, Table = 1, Memory = 2, Global = 3 };

struct Export final {
  std::string name;
  ExternKind kind = ExternKind::Func;
  std::uint32_t index = 0;
};

struct Import final {
  std::string module;
  std::string name;
  ExternKind kind = ExternKind::Func;
  // The function type for function imports.
  FuncType type;
};

// Stable kinds of every failure. Decoding fails with the first three,
// instantiation with the next four, and a run with a trap or an argument
// mismatch.
enum class ErrorKind : std::uint8_t {
  Malformed,           // the bytes are not in the binary format
  Invalid,             // well formed, but fails validation (types, indices)
  OverBudget,          // beyond one of the decoder's budgets
  UnknownImport,       // no host function of that module and name
  IncompatibleImport,  // a host function of another type
  MemoryLimit,         // the initial memory exceeds the instance's limit
  UnknownExport,       // no exported function of that name
  ArgumentMismatch,    // the arguments do not match the function's type
  Unreachable,
  MemoryOutOfBounds,
  UndefinedElement,
  UninitializedElement,
  IndirectCallMismatch,
  DivideByZero,
  IntegerOverflow,
  InvalidConversion,
  StackExhausted,
  OutOfFuel,
  HostTrap,  // a host function failed
};

bool is_trap(ErrorKind kind);

struct Error final {
  ErrorKind kind = ErrorKind::Malformed;
  std::string message;
  // The byte offset in the module where decoding failed; 0 otherwise.
  std::size_t offset = 0;

  // The message, with the offset for decoding failures.
  std::string describe() const;
};

// Decoder budgets for outside input.
inline constexpr std::size_t kMaxModuleBytes = 64u << 20;
inline constexpr std::uint32_t kMaxFunctions = 100000;
inline constexpr std::uint32_t kMaxTypes = 100000;
inline constexpr std::uint32_t kMaxImportsExports = 100000;
inline constexpr std::uint32_t kMaxGlobals = 100000;
inline constexpr std::uint32_t kMaxParams = 1000;
inline constexpr std::uint32_t kMaxLocals = 50000;
inline constexpr std::uint32_t kMaxNesting = 1024;
inline constexpr std::uint32_t kMaxTableElements = 1u << 20;
inline constexpr std::uint32_t kMaxSegments = 100000;
// The format's own ceiling: 4 GiB of linear memory.
inline constexpr std::uint32_t kMaxMemoryPages = 65536;
inline constexpr std::size_t kPageSize = 65536;

// Run-time budgets of one instance.
struct Limits final {
  // Pages the linear memory may reach; memory.grow beyond fails with -1.
  std::uint32_t max_memory_pages = 4096;
  // Instructions a run may execute, counted across calls.
  std::uint64_t fuel = 1'000'000'000;
  // Nested calls, and 64-bit slots for locals and operands of all frames.
  std::uint32_t max_call_depth = 10000;
  std::uint32_t max_stack_slots = 1u << 20;
};

class Module;
class Instance;

// A host function gets its instance (for memory access and user data), the
// arguments, and room for the results; returning a message traps the run.
using HostCallback =
    std::function<std::optional<std::string>(Instance&, std::span<const Value>, std::span<Value>)>;

struct HostFunction final {
  std::string module;
  std::string name;
  FuncType type;
  HostCallback callback;
};

struct ModuleData;

// A decoded and validated module, immutable and shared by its instances.
class Module final {
 public:
  static utils::Expected<std::shared_ptr<const Module>, Error> decode(
      std::span<const std::uint8_t> bytes);

  explicit Module(std::unique_ptr<ModuleData> data);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const std::vector<Export>& exports() const;
  const std::vector<Import>& imports() const;
  // The type of the exported function of that name, or null.
  const FuncType* export_function_type(std::string_view name) const;
  const ModuleData& data() const { return *data_; }

 private:
  std::unique_ptr<ModuleData> data_;
};

struct InstanceState;

// One instantiation: its own memory, table, globals and fuel. Not safe to
// use from two threads at once; a host function must not call back into
// its instance.
class Instance final {
 public:
  static utils::Expected<std::unique_ptr<Instance>, Error> create(
      std::shared_ptr<const Module> module, std::span<const HostFunction> hosts,
      const Limits& limits, void* user_data = nullptr);

  explicit Instance(std::unique_ptr<InstanceState> state);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // Calls an exported function. After a trap the instance's memory and
  // globals hold whatever the run left, and it should be discarded.
  utils::Expected<std::vector<Value>, Error> call(std::string_view name,
                                                  std::span<const Value> args);

  const Module& module() const;
  void* user_data() const;
  std::uint64_t fuel() const;
  void set_fuel(std::uint64_t fuel);

  // The linear memory (empty without one); the span is invalidated by growth.
  std::span<std::uint8_t> memory();
  std::uint32_t memory_pages() const;
  // Grows by `delta` pages; false (nothing changes) beyond the limit.
  bool grow_memory(std::uint32_t delta);
  // Bounds-checked copies; false when the range leaves the memory.
  bool read(std::uint32_t address, std::span<std::uint8_t> out) const;
  bool write(std::uint32_t address, std::span<const std::uint8_t> bytes);

 private:
  std::unique_ptr<InstanceState> state_;
};

}  // namespace selvo::wasm
