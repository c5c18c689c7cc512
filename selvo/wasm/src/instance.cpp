// Instantiation and the interpreter loop. Operands and locals live in one
// array of 64-bit slots (i32 and f32 in the low half); the validator has
// already proven every access well typed and every frame's height, so the
// loop checks only what depends on run-time values.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "module_data.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/wasm/wasm.hpp"

namespace selvo::wasm {

struct InstanceState final {
  std::shared_ptr<const Module> module;
  const ModuleData* m = nullptr;
  Instance* self = nullptr;
  std::vector<HostCallback> hosts;  // one per imported function
  std::vector<std::uint8_t> memory;
  std::uint32_t max_pages = 0;
  std::vector<std::uint32_t> table;  // function indices; kNoFunction when empty
  std::vector<std::uint64_t> globals;
  Limits limits;
  std::uint64_t fuel = 0;
  void* user_data = nullptr;
  std::unique_ptr<std::uint64_t[]> stack;
  bool running = false;
};

namespace {

constexpr std::uint32_t kNoFunction = 0xFFFFFFFFu;

Error trap_error(ErrorKind kind) {
  const char* text = "";
  switch (kind) {
    case ErrorKind::Unreachable: text = "unreachable instruction executed"; break;
    case ErrorKind::MemoryOutOfBounds: text = "out of bounds memory access"; break;
    case ErrorKind::UndefinedElement: text = "undefined element"; break;
    case ErrorKind::UninitializedElement: text = "uninitialized element"; break;
    case ErrorKind::IndirectCallMismatch: text = "indirect call type mismatch"; break;
    case ErrorKind::DivideByZero: text = "integer divide by zero"; break;
    case ErrorKind::IntegerOverflow: text = "integer overflow"; break;
    case ErrorKind::InvalidConversion: text = "invalid conversion to integer"; break;
    case ErrorKind::StackExhausted: text = "call stack exhausted"; break;
    case ErrorKind::OutOfFuel: text = "out of fuel"; break;
    default: text = "trap"; break;
  }
  return Error{kind, text, 0};
}

inline std::uint32_t lo(std::uint64_t v) { return static_cast<std::uint32_t>(v); }
inline float as_f32(std::uint64_t v) { return std::bit_cast<float>(lo(v)); }
inline double as_f64(std::uint64_t v) { return std::bit_cast<double>(v); }
inline std::uint64_t of_f32(float v) { return std::bit_cast<std::uint32_t>(v); }
inline std::uint64_t of_f64(double v) { return std::bit_cast<std::uint64_t>(v); }
inline std::uint64_t of_bool(bool v) { return v ? 1 : 0; }

// min and max propagate NaN and order -0 below +0, which std::min does not.
template <class F>
F wasm_min(F a, F b) {
  if (std::isnan(a) || std::isnan(b)) return a + b;
  if (a == b) return std::signbit(a) ? a : b;
  return a < b ? a : b;
}

template <class F>
F wasm_max(F a, F b) {
  if (std::isnan(a) || std::isnan(b)) return a + b;
  if (a == b) return std::signbit(a) ? b : a;
  return a > b ? a : b;
}

// Division and remainder: a zero divisor traps, and the one signed overflow
// (the minimum by -1) traps for division and gives 0 for the remainder.
template <class T>
std::optional<ErrorKind> divide(T a, T b, bool remainder, T& out) {
  if (b == 0) return ErrorKind::DivideByZero;
  if constexpr (std::is_signed_v<T>) {
    if (a == std::numeric_limits<T>::min() && b == -1) {
      if (!remainder) return ErrorKind::IntegerOverflow;
      out = 0;
      return std::nullopt;
    }
  }
  out = remainder ? a % b : a / b;
  return std::nullopt;
}

// The truncation of `x` when it lies in [lo_bound, hi_bound); otherwise the
// trap the conversion raises.
inline std::optional<ErrorKind> trunc_check(double x, double lo_bound, double hi_bound, double& out) {
  if (std::isnan(x)) return ErrorKind::InvalidConversion;
  const double t = std::trunc(x);
  if (!(t >= lo_bound && t < hi_bound)) return ErrorKind::IntegerOverflow;
  out = t;
  return std::nullopt;
}

constexpr double kTwo31 = 2147483648.0;
constexpr double kTwo32 = 4294967296.0;
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

std::uint64_t eval_const(const InstanceState& s, const Instr& init) {
  return init.op == 0x23 ? s.globals[init.a] : init.b;
}

struct Frame final {
  const Func* func;
  std::uint32_t pc;
  std::uint64_t* fp;
};

// Runs function `index` with its arguments in `base[0..n)`; the results are
// left in `base[0..)`.
std::optional<Error> execute(InstanceState& s, std::uint32_t index, std::uint64_t* base) {
  const ModuleData& m = *s.m;
  std::uint64_t* const stack_end = s.stack.get() + s.limits.max_stack_slots;
  std::vector<Frame> frames;
  std::uint64_t fuel = s.fuel;
  std::uint8_t* mem = s.memory.data();
  std::uint64_t mem_size = s.memory.size();
  const Func* func = nullptr;
  const Instr* code = nullptr;
  std::uint32_t pc = 0;
  std::uint64_t* fp = base;
  std::uint64_t* sp = base;
  ErrorKind trap = ErrorKind::Unreachable;
  std::optional<Error> host_error;
  std::uint32_t callee = index;

  {
    const FuncType& t = m.types[m.func_types[index]];
    sp = base + t.params.size();
  }

call_function:
  if (callee < m.num_imported_funcs) {
    const FuncType& t = m.types[m.func_types[callee]];
    std::uint64_t* args = sp - t.params.size();
    std::vector<Value> in(t.params.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
      const bool narrow = t.params[i] == ValType::I32 || t.params[i] == ValType::F32;
      in[i] = Value{t.params[i], narrow ? lo(args[i]) : args[i]};
    }
    std::vector<Value> out(t.results.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i].type = t.results[i];
    s.fuel = fuel;
    if (auto failure = s.hosts[callee](*s.self, in, out)) {
      host_error = Error{ErrorKind::HostTrap, std::move(*failure), 0};
      goto failed;
    }
    fuel = s.fuel;
    mem = s.memory.data();
    mem_size = s.memory.size();
    for (std::size_t i = 0; i < out.size(); ++i) args[i] = out[i].bits;
    sp = args + out.size();
    if (func == nullptr) {
      s.fuel = fuel;
      return std::nullopt;
    }
  } else {
    const Func& f = m.funcs[callee - m.num_imported_funcs];
    const std::size_t params = m.types[f.type].params.size();
    std::uint64_t* new_fp = sp - params;
    if (frames.size() >= s.limits.max_call_depth ||
        static_cast<std::size_t>(stack_end - new_fp) < std::size_t{f.num_locals} + f.max_height) {
      trap = ErrorKind::StackExhausted;
      goto trapped;
    }
    std::fill(sp, new_fp + f.num_locals, std::uint64_t{0});
    if (func != nullptr) frames.push_back(Frame{func, pc, fp});
    func = &f;
    code = f.code.data();
    pc = 0;
    fp = new_fp;
    sp = new_fp + f.num_locals;
  }

#define SELVO_WASM_POP() (*--sp)
#define SELVO_WASM_TOP() (sp[-1])
#define SELVO_WASM_UN(GET, PUT, EXPR)     \
  {                                 \
    const auto x = GET(SELVO_WASM_TOP()); \
    SELVO_WASM_TOP() = PUT(EXPR);         \
    break;                          \
  }
#define SELVO_WASM_BIN(GET, PUT, EXPR)    \
  {                                 \
    const auto b = GET(SELVO_WASM_POP()); \
    const auto a = GET(SELVO_WASM_TOP()); \
    SELVO_WASM_TOP() = PUT(EXPR);         \
    break;                          \
  }
#define SELVO_WASM_I32(v) (static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)))
#define SELVO_WASM_I64(v) (static_cast<std::uint64_t>(v))
#define SELVO_WASM_S32(v) (static_cast<std::int32_t>(lo(v)))
#define SELVO_WASM_S64(v) (static_cast<std::int64_t>(v))
#define SELVO_WASM_ID(v) (v)
#define SELVO_WASM_LOAD(N, T, PUT)                                         \
  {                                                                  \
    const std::uint64_t ea = std::uint64_t{lo(SELVO_WASM_TOP())} + in.a;    \
    if (ea + (N) > mem_size) {                                       \
      trap = ErrorKind::MemoryOutOfBounds;                           \
      goto trapped;                                                  \
    }                                                                \
    T v;                                                             \
    std::memcpy(&v, mem + ea, N);                                    \
    SELVO_WASM_TOP() = PUT(v);                                             \
    break;                                                           \
  }
#define SELVO_WASM_STORE(N, T)                                             \
  {                                                                  \
    const T v = static_cast<T>(SELVO_WASM_POP());                          \
    const std::uint64_t ea = std::uint64_t{lo(SELVO_WASM_POP())} + in.a;    \
    if (ea + (N) > mem_size) {                                       \
      trap = ErrorKind::MemoryOutOfBounds;                           \
      goto trapped;                                                  \
    }                                                                \
    std::memcpy(mem + ea, &v, N);                                    \
    break;                                                           \
  }
#define SELVO_WASM_DIV(GET, T, REMAINDER, PUT)                                 \
  {                                                                            \
    const T b = static_cast<T>(GET(SELVO_WASM_POP()));                         \
    T out = 0;                                                                 \
    if (auto kind = divide<T>(static_cast<T>(GET(SELVO_WASM_TOP())), b, REMAINDER, out)) { \
      trap = *kind;                                                            \
      goto trapped;                                                            \
    }                                                                          \
    SELVO_WASM_TOP() = PUT(out);                                               \
    break;                                                                     \
  }
#define SELVO_WASM_TRUNC(GET, LO, HI, PUT)                                          \
  {                                                                           \
    double t = 0;                                                             \
    if (auto kind = trunc_check(static_cast<double>(GET(SELVO_WASM_TOP())), LO, HI, t)) { \
      trap = *kind;                                                           \
      goto trapped;                                                           \
    }                                                                         \
    SELVO_WASM_TOP() = PUT(t);                                                      \
    break;                                                                    \
  }

  for (;;) {
    if (fuel == 0) {
      trap = ErrorKind::OutOfFuel;
      goto trapped;
    }
    --fuel;
    const Instr& in = code[pc++];
    switch (in.op) {
      case 0x00:
        trap = ErrorKind::Unreachable;
        goto trapped;
      case OpBrIf:
        if (lo(SELVO_WASM_POP()) == 0) break;
        [[fallthrough]];
      case OpBr: {
        if (in.a == kReturnTarget) goto do_return;
        const std::uint32_t keep = lo(in.b);
        const std::uint32_t drop = static_cast<std::uint32_t>(in.b >> 32);
        if (drop != 0) {
          std::memmove(sp - keep - drop, sp - keep, keep * sizeof(std::uint64_t));
          sp -= drop;
        }
        pc = in.a;
        break;
      }
      case OpBrUnless:
        if (lo(SELVO_WASM_POP()) == 0) pc = in.a;
        break;
      case OpBrTable: {
        const std::uint32_t i = lo(SELVO_WASM_POP());
        const BrEntry& e = func->br_table[in.a + std::min<std::uint64_t>(i, in.b)];
        if (e.target == kReturnTarget) goto do_return;
        const std::uint32_t keep = lo(e.adjust);
        const std::uint32_t drop = static_cast<std::uint32_t>(e.adjust >> 32);
        if (drop != 0) {
          std::memmove(sp - keep - drop, sp - keep, keep * sizeof(std::uint64_t));
          sp -= drop;
        }
        pc = e.target;
        break;
      }
      case OpReturn:
      do_return: {
        const std::size_t results = m.types[func->type].results.size();
        if (results != 0) fp[0] = sp[-1];
        sp = fp + results;
        if (frames.empty()) {
          s.fuel = fuel;
          return std::nullopt;
        }
        const Frame& back = frames.back();
        func = back.func;
        code = func->code.data();
        pc = back.pc;
        fp = back.fp;
        frames.pop_back();
        break;
      }
      case 0x10:
        callee = in.a;
        goto call_function;
      case 0x11: {
        const std::uint32_t i = lo(SELVO_WASM_POP());
        if (i >= s.table.size()) {
          trap = ErrorKind::UndefinedElement;
          goto trapped;
        }
        callee = s.table[i];
        if (callee == kNoFunction) {
          trap = ErrorKind::UninitializedElement;
          goto trapped;
        }
        if (m.canonical_type[m.func_types[callee]] != in.a) {
          trap = ErrorKind::IndirectCallMismatch;
          goto trapped;
        }
        goto call_function;
      }
      case 0x1A:
        --sp;
        break;
      case 0x1B: {
        const std::uint32_t c = lo(SELVO_WASM_POP());
        const std::uint64_t b = SELVO_WASM_POP();
        if (c == 0) SELVO_WASM_TOP() = b;
        break;
      }
      case 0x20:
        *sp++ = fp[in.a];
        break;
      case 0x21:
        fp[in.a] = SELVO_WASM_POP();
        break;
      case 0x22:
        fp[in.a] = SELVO_WASM_TOP();
        break;
      case 0x23:
        *sp++ = s.globals[in.a];
        break;
      case 0x24:
        s.globals[in.a] = SELVO_WASM_POP();
        break;
      case 0x28: SELVO_WASM_LOAD(4, std::uint32_t, SELVO_WASM_I32)
      case 0x29: SELVO_WASM_LOAD(8, std::uint64_t, SELVO_WASM_I64)
      case 0x2A: SELVO_WASM_LOAD(4, std::uint32_t, SELVO_WASM_I32)
      case 0x2B: SELVO_WASM_LOAD(8, std::uint64_t, SELVO_WASM_I64)
      case 0x2C: SELVO_WASM_LOAD(1, std::int8_t, SELVO_WASM_I32)
      case 0x2D: SELVO_WASM_LOAD(1, std::uint8_t, SELVO_WASM_I32)
      case 0x2E: SELVO_WASM_LOAD(2, std::int16_t, SELVO_WASM_I32)
      case 0x2F: SELVO_WASM_LOAD(2, std::uint16_t, SELVO_WASM_I32)
      case 0x30: SELVO_WASM_LOAD(1, std::int8_t, SELVO_WASM_I64)
      case 0x31: SELVO_WASM_LOAD(1, std::uint8_t, SELVO_WASM_I64)
      case 0x32: SELVO_WASM_LOAD(2, std::int16_t, SELVO_WASM_I64)
      case 0x33: SELVO_WASM_LOAD(2, std::uint16_t, SELVO_WASM_I64)
      case 0x34: SELVO_WASM_LOAD(4, std::int32_t, SELVO_WASM_I64)
      case 0x35: SELVO_WASM_LOAD(4, std::uint32_t, SELVO_WASM_I64)
      case 0x36: SELVO_WASM_STORE(4, std::uint32_t)
      case 0x37: SELVO_WASM_STORE(8, std::uint64_t)
      case 0x38: SELVO_WASM_STORE(4, std::uint32_t)
      case 0x39: SELVO_WASM_STORE(8, std::uint64_t)
      case 0x3A: SELVO_WASM_STORE(1, std::uint8_t)
      case 0x3B: SELVO_WASM_STORE(2, std::uint16_t)
      case 0x3C: SELVO_WASM_STORE(1, std::uint8_t)
      case 0x3D: SELVO_WASM_STORE(2, std::uint16_t)
      case 0x3E: SELVO_WASM_STORE(4, std::uint32_t)
      case 0x3F:
        *sp++ = mem_size / kPageSize;
        break;
      case 0x40: {
        const std::uint32_t old = static_cast<std::uint32_t>(mem_size / kPageSize);
        SELVO_WASM_TOP() = s.self->grow_memory(lo(SELVO_WASM_TOP())) ? old : 0xFFFFFFFFu;
        mem = s.memory.data();
        mem_size = s.memory.size();
        break;
      }
      case 0x41:
      case 0x42:
      case 0x43:
      case 0x44:
        *sp++ = in.b;
        break;
      case 0x45: SELVO_WASM_UN(lo, SELVO_WASM_ID, of_bool(x == 0))
      case 0x46: SELVO_WASM_BIN(lo, of_bool, a == b)
      case 0x47: SELVO_WASM_BIN(lo, of_bool, a != b)
      case 0x48: SELVO_WASM_BIN(SELVO_WASM_S32, of_bool, a < b)
      case 0x49: SELVO_WASM_BIN(lo, of_bool, a < b)
      case 0x4A: SELVO_WASM_BIN(SELVO_WASM_S32, of_bool, a > b)
      case 0x4B: SELVO_WASM_BIN(lo, of_bool, a > b)
      case 0x4C: SELVO_WASM_BIN(SELVO_WASM_S32, of_bool, a <= b)
      case 0x4D: SELVO_WASM_BIN(lo, of_bool, a <= b)
      case 0x4E: SELVO_WASM_BIN(SELVO_WASM_S32, of_bool, a >= b)
      case 0x4F: SELVO_WASM_BIN(lo, of_bool, a >= b)
      case 0x50: SELVO_WASM_UN(SELVO_WASM_ID, SELVO_WASM_ID, of_bool(x == 0))
      case 0x51: SELVO_WASM_BIN(SELVO_WASM_ID, of_bool, a == b)
      case 0x52: SELVO_WASM_BIN(SELVO_WASM_ID, of_bool, a != b)
      case 0x53: SELVO_WASM_BIN(SELVO_WASM_S64, of_bool, a < b)
      case 0x54: SELVO_WASM_BIN(SELVO_WASM_ID, of_bool, a < b)
      case 0x55: SELVO_WASM_BIN(SELVO_WASM_S64, of_bool, a > b)
      case 0x56: SELVO_WASM_BIN(SELVO_WASM_ID, of_bool, a > b)
      case 0x57: SELVO_WASM_BIN(SELVO_WASM_S64, of_bool, a <= b)
      case 0x58: SELVO_WASM_BIN(SELVO_WASM_ID, of_bool, a <= b)
      case 0x59: SELVO_WASM_BIN(SELVO_WASM_S64, of_bool, a >= b)
      case 0x5A: SELVO_WASM_BIN(SELVO_WASM_ID, of_bool, a >= b)
      case 0x5B: SELVO_WASM_BIN(as_f32, of_bool, a == b)
      case 0x5C: SELVO_WASM_BIN(as_f32, of_bool, a != b)
      case 0x5D: SELVO_WASM_BIN(as_f32, of_bool, a < b)
      case 0x5E: SELVO_WASM_BIN(as_f32, of_bool, a > b)
      case 0x5F: SELVO_WASM_BIN(as_f32, of_bool, a <= b)
      case 0x60: SELVO_WASM_BIN(as_f32, of_bool, a >= b)
      case 0x61: SELVO_WASM_BIN(as_f64, of_bool, a == b)
      case 0x62: SELVO_WASM_BIN(as_f64, of_bool, a != b)
      case 0x63: SELVO_WASM_BIN(as_f64, of_bool, a < b)
      case 0x64: SELVO_WASM_BIN(as_f64, of_bool, a > b)
      case 0x65: SELVO_WASM_BIN(as_f64, of_bool, a <= b)
      case 0x66: SELVO_WASM_BIN(as_f64, of_bool, a >= b)
      case 0x67: SELVO_WASM_UN(lo, SELVO_WASM_I32, std::countl_zero(x))
      case 0x68: SELVO_WASM_UN(lo, SELVO_WASM_I32, std::countr_zero(x))
      case 0x69: SELVO_WASM_UN(lo, SELVO_WASM_I32, std::popcount(x))
      case 0x6A: SELVO_WASM_BIN(lo, SELVO_WASM_I32, a + b)
      case 0x6B: SELVO_WASM_BIN(lo, SELVO_WASM_I32, a - b)
      case 0x6C: SELVO_WASM_BIN(lo, SELVO_WASM_I32, a * b)
      case 0x6D: SELVO_WASM_DIV(SELVO_WASM_S32, std::int32_t, false, SELVO_WASM_I32)
      case 0x6E: SELVO_WASM_DIV(lo, std::uint32_t, false, SELVO_WASM_I32)
      case 0x6F: SELVO_WASM_DIV(SELVO_WASM_S32, std::int32_t, true, SELVO_WASM_I32)
      case 0x70: SELVO_WASM_DIV(lo, std::uint32_t, true, SELVO_WASM_I32)
      case 0x71: SELVO_WASM_BIN(lo, SELVO_WASM_I32, a & b)
      case 0x72: SELVO_WASM_BIN(lo, SELVO_WASM_I32, a | b)
      case 0x73: SELVO_WASM_BIN(lo, SELVO_WASM_I32, a ^ b)
      case 0x74: SELVO_WASM_BIN(lo, SELVO_WASM_I32, a << (b & 31))
      case 0x75: SELVO_WASM_BIN(lo, SELVO_WASM_I32, static_cast<std::int32_t>(a) >> (b & 31))
      case 0x76: SELVO_WASM_BIN(lo, SELVO_WASM_I32, a >> (b & 31))
      case 0x77: SELVO_WASM_BIN(lo, SELVO_WASM_I32, std::rotl(a, static_cast<int>(b & 31)))
      case 0x78: SELVO_WASM_BIN(lo, SELVO_WASM_I32, std::rotr(a, static_cast<int>(b & 31)))
      case 0x79: SELVO_WASM_UN(SELVO_WASM_ID, SELVO_WASM_I64, std::countl_zero(x))
      case 0x7A: SELVO_WASM_UN(SELVO_WASM_ID, SELVO_WASM_I64, std::countr_zero(x))
      case 0x7B: SELVO_WASM_UN(SELVO_WASM_ID, SELVO_WASM_I64, std::popcount(x))
      case 0x7C: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_ID, a + b)
      case 0x7D: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_ID, a - b)
      case 0x7E: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_ID, a * b)
      case 0x7F: SELVO_WASM_DIV(SELVO_WASM_S64, std::int64_t, false, SELVO_WASM_I64)
      case 0x80: SELVO_WASM_DIV(SELVO_WASM_ID, std::uint64_t, false, SELVO_WASM_I64)
      case 0x81: SELVO_WASM_DIV(SELVO_WASM_S64, std::int64_t, true, SELVO_WASM_I64)
      case 0x82: SELVO_WASM_DIV(SELVO_WASM_ID, std::uint64_t, true, SELVO_WASM_I64)
      case 0x83: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_ID, a & b)
      case 0x84: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_ID, a | b)
      case 0x85: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_ID, a ^ b)
      case 0x86: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_ID, a << (b & 63))
      case 0x87: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_I64, static_cast<std::int64_t>(a) >> (b & 63))
      case 0x88: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_ID, a >> (b & 63))
      case 0x89: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_ID, std::rotl(a, static_cast<int>(b & 63)))
      case 0x8A: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_ID, std::rotr(a, static_cast<int>(b & 63)))
      // Sign operations act on the bits alone, NaNs included.
      case 0x8B: SELVO_WASM_UN(lo, SELVO_WASM_I32, x & 0x7FFFFFFFu)
      case 0x8C: SELVO_WASM_UN(lo, SELVO_WASM_I32, x ^ 0x80000000u)
      case 0x8D: SELVO_WASM_UN(as_f32, of_f32, std::ceil(x))
      case 0x8E: SELVO_WASM_UN(as_f32, of_f32, std::floor(x))
      case 0x8F: SELVO_WASM_UN(as_f32, of_f32, std::trunc(x))
      case 0x90: SELVO_WASM_UN(as_f32, of_f32, std::nearbyint(x))
      case 0x91: SELVO_WASM_UN(as_f32, of_f32, std::sqrt(x))
      case 0x92: SELVO_WASM_BIN(as_f32, of_f32, a + b)
      case 0x93: SELVO_WASM_BIN(as_f32, of_f32, a - b)
      case 0x94: SELVO_WASM_BIN(as_f32, of_f32, a * b)
      case 0x95: SELVO_WASM_BIN(as_f32, of_f32, a / b)
      case 0x96: SELVO_WASM_BIN(as_f32, of_f32, wasm_min(a, b))
      case 0x97: SELVO_WASM_BIN(as_f32, of_f32, wasm_max(a, b))
      case 0x98: SELVO_WASM_BIN(lo, SELVO_WASM_I32, (a & 0x7FFFFFFFu) | (b & 0x80000000u))
      case 0x99: SELVO_WASM_UN(SELVO_WASM_ID, SELVO_WASM_ID, x & 0x7FFFFFFFFFFFFFFFull)
      case 0x9A: SELVO_WASM_UN(SELVO_WASM_ID, SELVO_WASM_ID, x ^ 0x8000000000000000ull)
      case 0x9B: SELVO_WASM_UN(as_f64, of_f64, std::ceil(x))
      case 0x9C: SELVO_WASM_UN(as_f64, of_f64, std::floor(x))
      case 0x9D: SELVO_WASM_UN(as_f64, of_f64, std::trunc(x))
      case 0x9E: SELVO_WASM_UN(as_f64, of_f64, std::nearbyint(x))
      case 0x9F: SELVO_WASM_UN(as_f64, of_f64, std::sqrt(x))
      case 0xA0: SELVO_WASM_BIN(as_f64, of_f64, a + b)
      case 0xA1: SELVO_WASM_BIN(as_f64, of_f64, a - b)
      case 0xA2: SELVO_WASM_BIN(as_f64, of_f64, a * b)
      case 0xA3: SELVO_WASM_BIN(as_f64, of_f64, a / b)
      case 0xA4: SELVO_WASM_BIN(as_f64, of_f64, wasm_min(a, b))
      case 0xA5: SELVO_WASM_BIN(as_f64, of_f64, wasm_max(a, b))
      case 0xA6: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_ID, (a & 0x7FFFFFFFFFFFFFFFull) | (b & 0x8000000000000000ull))
      case 0xA7: SELVO_WASM_UN(SELVO_WASM_ID, SELVO_WASM_I32, x)
      case 0xA8: SELVO_WASM_TRUNC(as_f32, -kTwo31, kTwo31, static_cast<std::int32_t>)
      case 0xA9: SELVO_WASM_TRUNC(as_f32, 0.0, kTwo32, static_cast<std::uint32_t>)
      case 0xAA: SELVO_WASM_TRUNC(as_f64, -kTwo31, kTwo31, static_cast<std::int32_t>)
      case 0xAB: SELVO_WASM_TRUNC(as_f64, 0.0, kTwo32, static_cast<std::uint32_t>)
      case 0xAC: SELVO_WASM_UN(SELVO_WASM_S32, SELVO_WASM_I64, static_cast<std::int64_t>(x))
      case 0xAD: SELVO_WASM_UN(lo, SELVO_WASM_I64, x)
      case 0xAE: SELVO_WASM_TRUNC(as_f32, -kTwo63, kTwo63, static_cast<std::int64_t>)
      case 0xAF: SELVO_WASM_TRUNC(as_f32, 0.0, kTwo64, static_cast<std::uint64_t>)
      case 0xB0: SELVO_WASM_TRUNC(as_f64, -kTwo63, kTwo63, static_cast<std::int64_t>)
      case 0xB1: SELVO_WASM_TRUNC(as_f64, 0.0, kTwo64, static_cast<std::uint64_t>)
      case 0xB2: SELVO_WASM_UN(SELVO_WASM_S32, of_f32, static_cast<float>(x))
      case 0xB3: SELVO_WASM_UN(lo, of_f32, static_cast<float>(x))
      case 0xB4: SELVO_WASM_UN(SELVO_WASM_S64, of_f32, static_cast<float>(x))
      case 0xB5: SELVO_WASM_UN(SELVO_WASM_ID, of_f32, static_cast<float>(x))
      case 0xB6: SELVO_WASM_UN(as_f64, of_f32, static_cast<float>(x))
      case 0xB7: SELVO_WASM_UN(SELVO_WASM_S32, of_f64, static_cast<double>(x))
      case 0xB8: SELVO_WASM_UN(lo, of_f64, static_cast<double>(x))
      case 0xB9: SELVO_WASM_UN(SELVO_WASM_S64, of_f64, static_cast<double>(x))
      case 0xBA: SELVO_WASM_UN(SELVO_WASM_ID, of_f64, static_cast<double>(x))
      case 0xBB: SELVO_WASM_UN(as_f32, of_f64, static_cast<double>(x))
      // Reinterpretations: the slot already holds the bits.
      case 0xBC:
      case 0xBD:
      case 0xBE:
      case 0xBF:
        break;
      default:
        trap = ErrorKind::Unreachable;
        goto trapped;
    }
  }

#undef SELVO_WASM_POP
#undef SELVO_WASM_TOP
#undef SELVO_WASM_UN
#undef SELVO_WASM_BIN
#undef SELVO_WASM_I32
#undef SELVO_WASM_I64
#undef SELVO_WASM_S32
#undef SELVO_WASM_S64
#undef SELVO_WASM_ID
#undef SELVO_WASM_LOAD
#undef SELVO_WASM_STORE
#undef SELVO_WASM_TRUNC
#undef SELVO_WASM_DIV

trapped:
  host_error = trap_error(trap);
failed:
  s.fuel = fuel;
  return host_error;
}

std::optional<Error> run(InstanceState& s, std::uint32_t index, std::uint64_t* base) {
  s.running = true;
  auto result = execute(s, index, base);
  s.running = false;
  return result;
}

Error link_error(ErrorKind kind, std::string message) { return Error{kind, std::move(message), 0}; }

}  // namespace

Instance::Instance(std::unique_ptr<InstanceState> state) : state_(std::move(state)) { state_->self = this; }
Instance::~Instance() = default;

utils::Expected<std::unique_ptr<Instance>, Error> Instance::create(std::shared_ptr<const Module> module,
                                                                     std::span<const HostFunction> hosts,
                                                                     const Limits& limits, void* user_data) {
  auto state = std::make_unique<InstanceState>();
  const ModuleData& m = module->data();
  state->m = &m;
  state->module = std::move(module);
  state->limits = limits;
  state->fuel = limits.fuel;
  state->user_data = user_data;
  for (const Import& imp : m.imports) {
    const HostFunction* found = nullptr;
    for (const HostFunction& h : hosts) {
      if (h.module == imp.module && h.name == imp.name) found = &h;
    }
    if (found == nullptr || imp.kind != ExternKind::Func) {
      return utils::unexpected(
          link_error(ErrorKind::UnknownImport, "unknown import: `" + imp.module + "::" + imp.name + "`"));
    }
    if (found->type != imp.type) {
      return utils::unexpected(link_error(ErrorKind::IncompatibleImport,
                                          "incompatible import type for `" + imp.module + "::" + imp.name + "`"));
    }
    state->hosts.push_back(found->callback);
  }
  try {
    if (m.has_memory) {
      if (m.memory.min > limits.max_memory_pages) {
        return utils::unexpected(link_error(ErrorKind::MemoryLimit,
                                            "memory of " + std::to_string(m.memory.min) +
                                                " pages exceeds the limit of " +
                                                std::to_string(limits.max_memory_pages) + " pages"));
      }
      state->max_pages = std::min(m.memory.has_max ? m.memory.max : kMaxMemoryPages, limits.max_memory_pages);
      state->memory.assign(std::size_t{m.memory.min} * kPageSize, 0);
    }
    if (m.has_table) state->table.assign(m.table.min, kNoFunction);
    state->stack.reset(new std::uint64_t[limits.max_stack_slots]);
  } catch (const std::bad_alloc&) {
    return utils::unexpected(link_error(ErrorKind::MemoryLimit, "out of memory while instantiating"));
  }
  for (const GlobalDef& g : m.globals) state->globals.push_back(eval_const(*state, g.init));
  // Every segment is checked before any is written, so a failed
  // instantiation changes nothing.
  for (const Segment& seg : m.elements) {
    if (std::uint64_t{lo(eval_const(*state, seg.offset))} + seg.funcs.size() > state->table.size()) {
      return utils::unexpected(link_error(ErrorKind::UndefinedElement, "elements segment does not fit"));
    }
  }
  for (const Segment& seg : m.data) {
    if (std::uint64_t{lo(eval_const(*state, seg.offset))} + seg.bytes.size() > state->memory.size()) {
      return utils::unexpected(link_error(ErrorKind::MemoryOutOfBounds, "data segment does not fit"));
    }
  }
  for (const Segment& seg : m.elements) {
    std::copy(seg.funcs.begin(), seg.funcs.end(), state->table.begin() + lo(eval_const(*state, seg.offset)));
  }
  for (const Segment& seg : m.data) {
    std::copy(seg.bytes.begin(), seg.bytes.end(), state->memory.begin() + lo(eval_const(*state, seg.offset)));
  }
  auto instance = std::make_unique<Instance>(std::move(state));
  if (m.has_start) {
    InstanceState& s = *instance->state_;
    if (auto failure = run(s, m.start, s.stack.get())) return utils::unexpected(std::move(*failure));
  }
  return instance;
}

utils::Expected<std::vector<Value>, Error> Instance::call(std::string_view name, std::span<const Value> args) {
  InstanceState& s = *state_;
  const ModuleData& m = *s.m;
  const Export* target = nullptr;
  for (const Export& e : m.exports) {
    if (e.name == name && e.kind == ExternKind::Func) target = &e;
  }
  if (target == nullptr) {
    return utils::unexpected(Error{ErrorKind::UnknownExport, "no exported function `" + std::string(name) + "`", 0});
  }
  if (s.running) return utils::unexpected(Error{ErrorKind::HostTrap, "the instance is already running", 0});
  const FuncType& type = m.types[m.func_types[target->index]];
  bool matches = args.size() == type.params.size();
  for (std::size_t i = 0; matches && i < args.size(); ++i) matches = args[i].type == type.params[i];
  if (!matches) {
    return utils::unexpected(
        Error{ErrorKind::ArgumentMismatch, "arguments do not match the type of `" + std::string(name) + "`", 0});
  }
  std::uint64_t* base = s.stack.get();
  if (std::max<std::size_t>(args.size(), 1) > s.limits.max_stack_slots) return utils::unexpected(trap_error(ErrorKind::StackExhausted));
  for (std::size_t i = 0; i < args.size(); ++i) base[i] = args[i].bits;
  if (auto failure = run(s, target->index, base)) return utils::unexpected(std::move(*failure));
  std::vector<Value> results;
  for (std::size_t i = 0; i < type.results.size(); ++i) {
    Value v{type.results[i], base[i]};
    if (v.type == ValType::I32 || v.type == ValType::F32) v.bits = lo(v.bits);
    results.push_back(v);
  }
  return results;
}

const Module& Instance::module() const { return *state_->module; }
void* Instance::user_data() const { return state_->user_data; }
std::uint64_t Instance::fuel() const { return state_->fuel; }
void Instance::set_fuel(std::uint64_t fuel) { state_->fuel = fuel; }
std::span<std::uint8_t> Instance::memory() { return state_->memory; }
std::uint32_t Instance::memory_pages() const { return static_cast<std::uint32_t>(state_->memory.size() / kPageSize); }

bool Instance::grow_memory(std::uint32_t delta) {
  InstanceState& s = *state_;
  if (!s.m->has_memory) return false;
  const std::uint32_t pages = memory_pages();
  if (delta > s.max_pages - pages) return false;
  try {
    s.memory.resize((std::size_t{pages} + delta) * kPageSize, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool Instance::read(std::uint32_t address, std::span<std::uint8_t> out) const {
  const auto& mem = state_->memory;
  if (std::uint64_t{address} + out.size() > mem.size()) return false;
  std::copy_n(mem.begin() + address, out.size(), out.begin());
  return true;
}

bool Instance::write(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  auto& mem = state_->memory;
  if (std::uint64_t{address} + bytes.size() > mem.size()) return false;
  std::copy(bytes.begin(), bytes.end(), mem.begin() + address);
  return true;
}

}  // namespace selvo::wasm
