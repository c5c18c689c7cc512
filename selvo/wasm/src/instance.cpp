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

// Links a validated module to its host functions, builds its memory, table and globals, and
// interprets its functions. `create` fills an InstanceState and runs the start function if there
// is one; `call` checks the arguments, writes them to the bottom of the slot stack and reads the
// results back from the same place. Both go through `run`, which marks the instance as running
// around `execute`, the loop that does the work. The loop keeps fuel and the memory pointer in
// local variables, so they have to be synchronised with this state around host calls, on memory
// growth and on exit.
struct InstanceState final {
  std::shared_ptr<const Module> module;
  // Taken from `module->data()`; the shared pointer above keeps the module alive for as long as
  // this is used.
  const ModuleData* m = nullptr;
  // Lets the interpreter hand the Instance to host callbacks and reach `grow_memory`. Set by the
  // Instance constructor, so it is null until then.
  Instance* self = nullptr;
  std::vector<HostCallback> hosts;  // one per imported function
  // Growth may move the buffer, so a raw pointer into it must be fetched again after anything that
  // can grow it.
  std::vector<std::uint8_t> memory;
  // The effective cap for `grow_memory`: the smaller of the module's own maximum and the limit
  // given by the embedder. It stays 0 when the module has no memory.
  std::uint32_t max_pages = 0;
  std::vector<std::uint32_t> table;  // function indices; kNoFunction when empty
  std::vector<std::uint64_t> globals;
  Limits limits;
  // Remaining instructions. While `execute` runs, the live count is in its local variable and this
  // field is current only during host calls and after exit.
  std::uint64_t fuel = 0;
  void* user_data = nullptr;
  // One block of `max_stack_slots` slots shared by all frames; it is never reallocated, so
  // pointers into it stay valid during a run.
  std::unique_ptr<std::uint64_t[]> stack;
  // True from the start to the end of `run`. `call` refuses to start while it is set, because a
  // second run would begin at the bottom of the stack and overwrite live frames.
  bool running = false;
};

namespace {

// Marks an empty table slot. It must be tested for before the value is used to index `func_types`.
constexpr std::uint32_t kNoFunction = 0xFFFFFFFFu;

// Turns a trap kind into an Error with its message. A kind without a case here gets the plain text
// "trap", so a new trap kind needs its own case to be told apart by text.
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

// Reads an i32 from a slot. The upper half of a 32-bit value is not guaranteed to be zero:
// truncating -1.0 to a signed i32, for one, leaves the whole slot as ones. Code that needs a
// 32-bit value must therefore narrow it through this or a cast rather than use the slot directly.
inline std::uint32_t lo(std::uint64_t v) { return static_cast<std::uint32_t>(v); }
inline float as_f32(std::uint64_t v) { return std::bit_cast<float>(lo(v)); }
inline double as_f64(std::uint64_t v) { return std::bit_cast<double>(v); }
// The bits go through a 32-bit integer and are then zero-extended, so 1.0f becomes
// 0x000000003F800000.
inline std::uint64_t of_f32(float v) { return std::bit_cast<std::uint32_t>(v); }
inline std::uint64_t of_f64(double v) { return std::bit_cast<std::uint64_t>(v); }
inline std::uint64_t of_bool(bool v) { return v ? 1 : 0; }

// min and max propagate NaN and order -0 below +0, which std::min does not.
template <class F>
F wasm_min(F a, F b) {
  // Adding the operands yields a NaN whenever either one is NaN, so one expression covers both
  // cases.
  if (std::isnan(a) || std::isnan(b)) return a + b;
  // Equal operands differ only when they are zeros of opposite sign. For +0 and -0 in either order
  // the negative one is returned.
  if (a == b) return std::signbit(a) ? a : b;
  return a < b ? a : b;
}

// The mirror of `wasm_min`: for equal operands it returns the one without the sign bit, so +0 wins
// over -0 in either order.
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
  // The overflow test must stay out of unsigned types. There the minimum is 0 and -1 converts to
  // the largest value, so 0 / 0xFFFFFFFF would be taken for an overflow instead of giving 0.
  if constexpr (std::is_signed_v<T>) {
    if (a == std::numeric_limits<T>::min() && b == -1) {
      if (!remainder) return ErrorKind::IntegerOverflow;
      // Set by hand because `a % b` is undefined in C++ for this pair, even though the
      // mathematical remainder is 0.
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
  // NaN fails every comparison, so without this test it would fall into the range check below and
  // be reported as an overflow.
  if (std::isnan(x)) return ErrorKind::InvalidConversion;
  // Truncation comes before the range check so that fractions just outside a bound are accepted.
  // For an unsigned target -0.9 becomes -0.0, which passes `>= 0.0` and converts to 0; for a
  // signed 32-bit one 2147483647.9 becomes 2147483647. Infinities stay infinite and fail the
  // check.
  const double t = std::trunc(x);
  if (!(t >= lo_bound && t < hi_bound)) return ErrorKind::IntegerOverflow;
  out = t;
  return std::nullopt;
}

// Range bounds for the float to integer conversions, all powers of two and therefore exact as
// doubles. The upper bound is exclusive because the largest 64-bit integers, such as 2^63 - 1,
// have no exact double and would round up to the bound itself.
constexpr double kTwo31 = 2147483648.0;
constexpr double kTwo32 = 4294967296.0;
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

// Evaluates an initializer that is either a read of a global (0x23) or a constant whose raw bits
// are in `b`. The global must already be in `s.globals`. The result is a raw slot, so callers
// wanting a 32-bit offset narrow it with `lo`.
std::uint64_t eval_const(const InstanceState& s, const Instr& init) {
  return init.op == 0x23 ? s.globals[init.a] : init.b;
}

// A suspended caller. The function being executed is not in the frame list; its state is in the
// local variables of `execute`. `pc` already points past the call instruction, so a return resumes
// right there.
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
  // Cached for the load and store handlers. Both values go stale when the vector is resized, so
  // they are reloaded after every host call and after op_40.
  std::uint8_t* mem = s.memory.data();
  std::uint64_t mem_size = s.memory.size();
  const Func* func = nullptr;
  const Instr* code = nullptr;
  std::uint32_t pc = 0;
  std::uint64_t* fp = base;
  std::uint64_t* sp = base;
  // Declared up here, like the other loop state, because C++ does not allow a `goto` to jump
  // forward into the scope of an initialised local, and the error paths jump to labels at the end.
  ErrorKind trap = ErrorKind::Unreachable;
  std::optional<Error> host_error;
  std::uint32_t callee = index;
  const Instr* in = nullptr;

  {
    const FuncType& t = m.types[m.func_types[index]];
    // Treats the arguments as if a caller had just pushed them, so the outermost function enters
    // through the same path as a nested call.
    sp = base + t.params.size();
  }

// Entered with `callee` set and `sp` just above the arguments. An import runs to completion here,
// while a module function only has its frame set up. Both then fall through to the dispatch after
// the handler table.
call_function:
  if (callee < m.num_imported_funcs) {
    const FuncType& t = m.types[m.func_types[callee]];
    std::uint64_t* args = sp - t.params.size();
    std::vector<Value> in(t.params.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
      const bool narrow = t.params[i] == ValType::I32 || t.params[i] == ValType::F32;
      // 32-bit arguments are narrowed so that the host never sees stale upper bits.
      in[i] = Value{t.params[i], narrow ? lo(args[i]) : args[i]};
    }
    std::vector<Value> out(t.results.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i].type = t.results[i];
    // The callback may read or replace the fuel through the Instance, so the local count is
    // published before the call and read back after it.
    s.fuel = fuel;
    if (auto failure = s.hosts[callee](*s.self, in, out)) {
      host_error = Error{ErrorKind::HostTrap, std::move(*failure), 0};
      goto failed;
    }
    fuel = s.fuel;
    mem = s.memory.data();
    mem_size = s.memory.size();
    // Results overwrite the arguments from their first slot up, which leaves the stack as a module
    // function would on return.
    for (std::size_t i = 0; i < out.size(); ++i) args[i] = out[i].bits;
    sp = args + out.size();
    // No module function is active, so the entry point was itself an import. There is nothing to
    // resume, and the results are already at `base`.
    if (func == nullptr) {
      s.fuel = fuel;
      return std::nullopt;
    }
  } else {
    const Func& f = m.funcs[callee - m.num_imported_funcs];
    const std::size_t params = m.types[f.type].params.size();
    // The arguments become the first locals in place, without copying. With 2 parameters, 5 locals
    // in all and `sp` at slot 12, the frame starts at slot 10, slots 12 to 14 are zeroed and the
    // operands begin at slot 15. `num_locals` thus counts the parameters too.
    std::uint64_t* new_fp = sp - params;
    // The whole need of the function, locals plus its greatest operand height, is checked once
    // here, so the handlers push without a bounds check. It has to come before the fill below,
    // which already writes to the new frame.
    if (frames.size() >= s.limits.max_call_depth ||
        static_cast<std::size_t>(stack_end - new_fp) < std::size_t{f.num_locals} + f.max_height) {
      trap = ErrorKind::StackExhausted;
      goto trapped;
    }
    std::fill(sp, new_fp + f.num_locals, std::uint64_t{0});
    // Skipped for the outermost function, so an empty frame list at a return means the run is
    // finished.
    if (func != nullptr) frames.push_back(Frame{func, pc, fp});
    func = &f;
    code = f.code.data();
    pc = 0;
    fp = new_fp;
    sp = new_fp + f.num_locals;
  }

// Charges one unit of fuel per instruction and jumps to its handler. With 3 units left, three
// instructions run and the fourth traps before it is fetched. `pc` is advanced before the jump,
// which is why branches can simply overwrite it and calls save the address after themselves. It is
// not checked against the end of the code.
#define SELVO_WASM_NEXT()                                                     \
  do {                                                                        \
    if (fuel == 0) {                                                          \
      trap = ErrorKind::OutOfFuel;                                            \
      goto trapped;                                                           \
    }                                                                         \
    --fuel;                                                                   \
    in = code + pc++;                                                         \
    goto* kHandlers[in->op];                                                  \
  } while (false)
#define SELVO_WASM_POP() (*--sp)
#define SELVO_WASM_TOP() (sp[-1])
// Replaces the top slot. GET decodes the operand as `x`, and PUT encodes the result back into a
// slot.
#define SELVO_WASM_UN(GET, PUT, EXPR)                                         \
  {                                                                           \
    const auto x = GET(SELVO_WASM_TOP());                                     \
    SELVO_WASM_TOP() = PUT(EXPR);                                             \
    SELVO_WASM_NEXT();                                                        \
  }
// The right operand is on top, so `b` is popped first and the result overwrites `a`. For 7 - 2 the
// stack goes from [7, 2] to [5].
#define SELVO_WASM_BIN(GET, PUT, EXPR)                                        \
  {                                                                           \
    const auto b = GET(SELVO_WASM_POP());                                     \
    const auto a = GET(SELVO_WASM_TOP());                                     \
    SELVO_WASM_TOP() = PUT(EXPR);                                             \
    SELVO_WASM_NEXT();                                                        \
  }
// Casting through 32 bits first clears the upper half: an int8_t of -128 becomes
// 0x00000000FFFFFF80 here, but 0xFFFFFFFFFFFFFF80 with the 64-bit form below.
#define SELVO_WASM_I32(v) (static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)))
#define SELVO_WASM_I64(v) (static_cast<std::uint64_t>(v))
#define SELVO_WASM_S32(v) (static_cast<std::int32_t>(lo(v)))
#define SELVO_WASM_S64(v) (static_cast<std::int64_t>(v))
#define SELVO_WASM_ID(v) (v)
// The address and the static offset are added in 64 bits, so 0xFFFFFFFF + 1 is 0x100000000 and
// traps instead of wrapping to 0. With 65536 bytes of memory a 4-byte load passes at 65532 and
// traps at 65533. `memcpy` is used because the address need not be aligned. The signedness of T
// decides between sign and zero extension.
#define SELVO_WASM_LOAD(N, T, PUT)                                            \
  {                                                                           \
    const std::uint64_t ea = std::uint64_t{lo(SELVO_WASM_TOP())} + in->a;     \
    if (ea + (N) > mem_size) {                                                \
      trap = ErrorKind::MemoryOutOfBounds;                                    \
      goto trapped;                                                           \
    }                                                                         \
    T v;                                                                      \
    std::memcpy(&v, mem + ea, N);                                             \
    SELVO_WASM_TOP() = PUT(v);                                                \
    SELVO_WASM_NEXT();                                                        \
  }
// The value lies above the address, so it is popped first. The cast keeps only the low bytes: a
// one-byte store of 0x1234 writes 0x34. The bounds check precedes the copy, so a trapping store
// leaves memory unchanged.
#define SELVO_WASM_STORE(N, T)                                                \
  {                                                                           \
    const T v = static_cast<T>(SELVO_WASM_POP());                             \
    const std::uint64_t ea = std::uint64_t{lo(SELVO_WASM_POP())} + in->a;     \
    if (ea + (N) > mem_size) {                                                \
      trap = ErrorKind::MemoryOutOfBounds;                                    \
      goto trapped;                                                           \
    }                                                                         \
    std::memcpy(mem + ea, &v, N);                                             \
    SELVO_WASM_NEXT();                                                        \
  }
// Separate from the plain binary form because `divide` can fail. T selects signed or unsigned
// arithmetic, and REMAINDER selects the result.
#define SELVO_WASM_DIV(GET, T, REMAINDER, PUT)                                \
  {                                                                           \
    const T b = static_cast<T>(GET(SELVO_WASM_POP()));                        \
    T out = 0;                                                                \
    if (auto kind = divide<T>(static_cast<T>(GET(SELVO_WASM_TOP())), b, REMAINDER, out)) { \
      trap = *kind;                                                           \
      goto trapped;                                                           \
    }                                                                         \
    SELVO_WASM_TOP() = PUT(out);                                              \
    SELVO_WASM_NEXT();                                                        \
  }
// Widening an f32 to double is exact, so one check serves both float types. PUT casts only after
// the range has been verified, since an out-of-range cast from floating point to integer is
// undefined in C++.
#define SELVO_WASM_TRUNC(GET, LO, HI, PUT)                                    \
  {                                                                           \
    double t = 0;                                                             \
    if (auto kind = trunc_check(static_cast<double>(GET(SELVO_WASM_TOP())), LO, HI, t)) { \
      trap = *kind;                                                           \
      goto trapped;                                                           \
    }                                                                         \
    SELVO_WASM_TOP() = PUT(t);                                                \
    SELVO_WASM_NEXT();                                                        \
  }

  // Threaded dispatch: every handler jumps straight to the next one, which
  // spreads the indirect branches over the handlers so that each is
  // predicted on its own.
  static const void* const kHandlers[] = {
      &&op_00, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal,
      &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal,
      &&op_illegal, &&op_illegal, &&op_illegal, &&op_10, &&op_11, &&op_illegal, &&op_illegal,
      &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_1a,
      &&op_1b, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_20, &&op_21, &&op_22,
      &&op_23, &&op_24, &&op_illegal, &&op_illegal, &&op_illegal, &&op_28, &&op_29, &&op_2a,
      &&op_2b, &&op_2c, &&op_2d, &&op_2e, &&op_2f, &&op_30, &&op_31, &&op_32, &&op_33, &&op_34,
      &&op_35, &&op_36, &&op_37, &&op_38, &&op_39, &&op_3a, &&op_3b, &&op_3c, &&op_3d, &&op_3e,
      &&op_3f, &&op_40, &&op_41, &&op_42, &&op_43, &&op_44, &&op_45, &&op_46, &&op_47, &&op_48,
      &&op_49, &&op_4a, &&op_4b, &&op_4c, &&op_4d, &&op_4e, &&op_4f, &&op_50, &&op_51, &&op_52,
      &&op_53, &&op_54, &&op_55, &&op_56, &&op_57, &&op_58, &&op_59, &&op_5a, &&op_5b, &&op_5c,
      &&op_5d, &&op_5e, &&op_5f, &&op_60, &&op_61, &&op_62, &&op_63, &&op_64, &&op_65, &&op_66,
      &&op_67, &&op_68, &&op_69, &&op_6a, &&op_6b, &&op_6c, &&op_6d, &&op_6e, &&op_6f, &&op_70,
      &&op_71, &&op_72, &&op_73, &&op_74, &&op_75, &&op_76, &&op_77, &&op_78, &&op_79, &&op_7a,
      &&op_7b, &&op_7c, &&op_7d, &&op_7e, &&op_7f, &&op_80, &&op_81, &&op_82, &&op_83, &&op_84,
      &&op_85, &&op_86, &&op_87, &&op_88, &&op_89, &&op_8a, &&op_8b, &&op_8c, &&op_8d, &&op_8e,
      &&op_8f, &&op_90, &&op_91, &&op_92, &&op_93, &&op_94, &&op_95, &&op_96, &&op_97, &&op_98,
      &&op_99, &&op_9a, &&op_9b, &&op_9c, &&op_9d, &&op_9e, &&op_9f, &&op_a0, &&op_a1, &&op_a2,
      &&op_a3, &&op_a4, &&op_a5, &&op_a6, &&op_a7, &&op_a8, &&op_a9, &&op_aa, &&op_ab, &&op_ac,
      &&op_ad, &&op_ae, &&op_af, &&op_b0, &&op_b1, &&op_b2, &&op_b3, &&op_b4, &&op_b5, &&op_b6,
      &&op_b7, &&op_b8, &&op_b9, &&op_ba, &&op_bb, &&op_bc, &&op_bd, &&op_be, &&op_bf, &&op_illegal,
      &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal,
      &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal,
      &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal,
      &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal,
      &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal,
      &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal,
      &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal,
      &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal,
      &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal,
      &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal,
      &&op_illegal, &&op_illegal, &&op_illegal, &&op_br, &&op_brif, &&op_brunless, &&op_brtable,
      &&op_return};
  // The only dispatch outside a handler. It starts a newly entered function at its first
  // instruction, or resumes the caller after a host call.
  SELVO_WASM_NEXT();
  op_00:
    trap = ErrorKind::Unreachable;
    goto trapped;
  op_brif:
    // The condition is popped whether or not the branch is taken, so both paths continue with the
    // same stack height.
    if (lo(SELVO_WASM_POP()) == 0) SELVO_WASM_NEXT();
    // A taken branch goes on as `br`.
  op_br: {
    // This marker is not a position in the code, so it must be caught before `pc` is set.
    if (in->a == kReturnTarget) goto do_return;
    // The low half of `b` counts the values carried to the target, and the high half counts the
    // slots to discard beneath them. With keep 1 and drop 2 the stack [x, y, z] becomes [z]. The
    // ranges overlap when keep exceeds drop, hence `memmove`.
    const std::uint32_t keep = lo(in->b);
    const std::uint32_t drop = static_cast<std::uint32_t>(in->b >> 32);
    if (drop != 0) {
      std::memmove(sp - keep - drop, sp - keep, keep * sizeof(std::uint64_t));
      sp -= drop;
    }
    pc = in->a;
    SELVO_WASM_NEXT();
  }
  // Jumps when the condition is zero. Unlike `br` it does not adjust the stack, so the target must
  // expect exactly the height left after the pop.
  op_brunless:
    if (lo(SELVO_WASM_POP()) == 0) pc = in->a;
    SELVO_WASM_NEXT();
  op_brtable: {
    const std::uint32_t i = lo(SELVO_WASM_POP());
    // `a` is the start of this instruction's run of entries, and `b` is the position of the
    // default, which comes last. With a = 10 and b = 3, index 1 picks entry 11 and index 7 is
    // clamped to entry 13.
    const BrEntry& e = func->br_table[in->a + std::min<std::uint64_t>(i, in->b)];
    if (e.target == kReturnTarget) goto do_return;
    const std::uint32_t keep = lo(e.adjust);
    const std::uint32_t drop = static_cast<std::uint32_t>(e.adjust >> 32);
    if (drop != 0) {
      std::memmove(sp - keep - drop, sp - keep, keep * sizeof(std::uint64_t));
      sp -= drop;
    }
    pc = e.target;
    SELVO_WASM_NEXT();
  }
  op_return:
  do_return: {
    const std::size_t results = m.types[func->type].results.size();
    // The result moves to the first slot of the frame, where the caller had put its arguments, and
    // setting `sp` then discards the locals and leftover operands. Only one slot is moved, which
    // covers function types with at most one result.
    if (results != 0) fp[0] = sp[-1];
    sp = fp + results;
    if (frames.empty()) {
      s.fuel = fuel;
      return std::nullopt;
    }
    // `back` refers to the element in the vector, so its fields are copied out before `pop_back`
    // destroys it.
    const Frame& back = frames.back();
    func = back.func;
    code = func->code.data();
    pc = back.pc;
    fp = back.fp;
    frames.pop_back();
    SELVO_WASM_NEXT();
  }
  op_10:
    callee = in->a;
    goto call_function;
  op_11: {
    // Popping the table index leaves `sp` right above the arguments, as `call_function` expects.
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
    // Comparing canonical type indices lets two separately declared but equal types match. `in->a`
    // is compared as it is, so it must hold a canonical index already.
    if (m.canonical_type[m.func_types[callee]] != in->a) {
      trap = ErrorKind::IndirectCallMismatch;
      goto trapped;
    }
    goto call_function;
  }
  op_1a:
    --sp;
    SELVO_WASM_NEXT();
  op_1b: {
    const std::uint32_t c = lo(SELVO_WASM_POP());
    const std::uint64_t b = SELVO_WASM_POP();
    // A nonzero condition leaves the first operand, which is already the top slot.
    if (c == 0) SELVO_WASM_TOP() = b;
    SELVO_WASM_NEXT();
  }
  op_20:
    *sp++ = fp[in->a];
    SELVO_WASM_NEXT();
  op_21:
    fp[in->a] = SELVO_WASM_POP();
    SELVO_WASM_NEXT();
  // Like op_21, but the value stays on the stack.
  op_22:
    fp[in->a] = SELVO_WASM_TOP();
    SELVO_WASM_NEXT();
  op_23:
    *sp++ = s.globals[in->a];
    SELVO_WASM_NEXT();
  op_24:
    s.globals[in->a] = SELVO_WASM_POP();
    SELVO_WASM_NEXT();
  // T and PUT together define the extension. The float loads, op_2a and op_2b, move plain
  // integers, so NaN bits arrive unchanged.
  op_28: SELVO_WASM_LOAD(4, std::uint32_t, SELVO_WASM_I32)
  op_29: SELVO_WASM_LOAD(8, std::uint64_t, SELVO_WASM_I64)
  op_2a: SELVO_WASM_LOAD(4, std::uint32_t, SELVO_WASM_I32)
  op_2b: SELVO_WASM_LOAD(8, std::uint64_t, SELVO_WASM_I64)
  op_2c: SELVO_WASM_LOAD(1, std::int8_t, SELVO_WASM_I32)
  op_2d: SELVO_WASM_LOAD(1, std::uint8_t, SELVO_WASM_I32)
  op_2e: SELVO_WASM_LOAD(2, std::int16_t, SELVO_WASM_I32)
  op_2f: SELVO_WASM_LOAD(2, std::uint16_t, SELVO_WASM_I32)
  op_30: SELVO_WASM_LOAD(1, std::int8_t, SELVO_WASM_I64)
  op_31: SELVO_WASM_LOAD(1, std::uint8_t, SELVO_WASM_I64)
  op_32: SELVO_WASM_LOAD(2, std::int16_t, SELVO_WASM_I64)
  op_33: SELVO_WASM_LOAD(2, std::uint16_t, SELVO_WASM_I64)
  op_34: SELVO_WASM_LOAD(4, std::int32_t, SELVO_WASM_I64)
  op_35: SELVO_WASM_LOAD(4, std::uint32_t, SELVO_WASM_I64)
  op_36: SELVO_WASM_STORE(4, std::uint32_t)
  op_37: SELVO_WASM_STORE(8, std::uint64_t)
  op_38: SELVO_WASM_STORE(4, std::uint32_t)
  op_39: SELVO_WASM_STORE(8, std::uint64_t)
  op_3a: SELVO_WASM_STORE(1, std::uint8_t)
  op_3b: SELVO_WASM_STORE(2, std::uint16_t)
  op_3c: SELVO_WASM_STORE(1, std::uint8_t)
  op_3d: SELVO_WASM_STORE(2, std::uint16_t)
  op_3e: SELVO_WASM_STORE(4, std::uint32_t)
  op_3f:
    *sp++ = mem_size / kPageSize;
    SELVO_WASM_NEXT();
  op_40: {
    const std::uint32_t old = static_cast<std::uint32_t>(mem_size / kPageSize);
    // The size before growth is the result, so it is read first. A refusal gives 0xFFFFFFFF, which
    // is -1 as an i32, and is not a trap.
    SELVO_WASM_TOP() = s.self->grow_memory(lo(SELVO_WASM_TOP())) ? old : 0xFFFFFFFFu;
    mem = s.memory.data();
    mem_size = s.memory.size();
    SELVO_WASM_NEXT();
  }
  // The immediate holds the raw bits for all four value types, so one handler pushes any constant.
  op_41:
  op_42:
  op_43:
  op_44:
    *sp++ = in->b;
    SELVO_WASM_NEXT();
  // In the handlers from here on, GET sets the signedness: `lo` and the identity compare as
  // unsigned, the S32 and S64 forms as signed. Shift and rotate counts are masked to the operand
  // width, so an i32 shift by 33 shifts by 1; a C++ shift by the full width or more would be
  // undefined. The `nearbyint` handlers follow the thread's rounding mode, which by default rounds
  // ties to even, so 2.5 gives 2.
  op_45: SELVO_WASM_UN(lo, SELVO_WASM_ID, of_bool(x == 0))
  op_46: SELVO_WASM_BIN(lo, of_bool, a == b)
  op_47: SELVO_WASM_BIN(lo, of_bool, a != b)
  op_48: SELVO_WASM_BIN(SELVO_WASM_S32, of_bool, a < b)
  op_49: SELVO_WASM_BIN(lo, of_bool, a < b)
  op_4a: SELVO_WASM_BIN(SELVO_WASM_S32, of_bool, a > b)
  op_4b: SELVO_WASM_BIN(lo, of_bool, a > b)
  op_4c: SELVO_WASM_BIN(SELVO_WASM_S32, of_bool, a <= b)
  op_4d: SELVO_WASM_BIN(lo, of_bool, a <= b)
  op_4e: SELVO_WASM_BIN(SELVO_WASM_S32, of_bool, a >= b)
  op_4f: SELVO_WASM_BIN(lo, of_bool, a >= b)
  op_50: SELVO_WASM_UN(SELVO_WASM_ID, SELVO_WASM_ID, of_bool(x == 0))
  op_51: SELVO_WASM_BIN(SELVO_WASM_ID, of_bool, a == b)
  op_52: SELVO_WASM_BIN(SELVO_WASM_ID, of_bool, a != b)
  op_53: SELVO_WASM_BIN(SELVO_WASM_S64, of_bool, a < b)
  op_54: SELVO_WASM_BIN(SELVO_WASM_ID, of_bool, a < b)
  op_55: SELVO_WASM_BIN(SELVO_WASM_S64, of_bool, a > b)
  op_56: SELVO_WASM_BIN(SELVO_WASM_ID, of_bool, a > b)
  op_57: SELVO_WASM_BIN(SELVO_WASM_S64, of_bool, a <= b)
  op_58: SELVO_WASM_BIN(SELVO_WASM_ID, of_bool, a <= b)
  op_59: SELVO_WASM_BIN(SELVO_WASM_S64, of_bool, a >= b)
  op_5a: SELVO_WASM_BIN(SELVO_WASM_ID, of_bool, a >= b)
  op_5b: SELVO_WASM_BIN(as_f32, of_bool, a == b)
  op_5c: SELVO_WASM_BIN(as_f32, of_bool, a != b)
  op_5d: SELVO_WASM_BIN(as_f32, of_bool, a < b)
  op_5e: SELVO_WASM_BIN(as_f32, of_bool, a > b)
  op_5f: SELVO_WASM_BIN(as_f32, of_bool, a <= b)
  op_60: SELVO_WASM_BIN(as_f32, of_bool, a >= b)
  op_61: SELVO_WASM_BIN(as_f64, of_bool, a == b)
  op_62: SELVO_WASM_BIN(as_f64, of_bool, a != b)
  op_63: SELVO_WASM_BIN(as_f64, of_bool, a < b)
  op_64: SELVO_WASM_BIN(as_f64, of_bool, a > b)
  op_65: SELVO_WASM_BIN(as_f64, of_bool, a <= b)
  op_66: SELVO_WASM_BIN(as_f64, of_bool, a >= b)
  op_67: SELVO_WASM_UN(lo, SELVO_WASM_I32, std::countl_zero(x))
  op_68: SELVO_WASM_UN(lo, SELVO_WASM_I32, std::countr_zero(x))
  op_69: SELVO_WASM_UN(lo, SELVO_WASM_I32, std::popcount(x))
  op_6a: SELVO_WASM_BIN(lo, SELVO_WASM_I32, a + b)
  op_6b: SELVO_WASM_BIN(lo, SELVO_WASM_I32, a - b)
  op_6c: SELVO_WASM_BIN(lo, SELVO_WASM_I32, a * b)
  op_6d: SELVO_WASM_DIV(SELVO_WASM_S32, std::int32_t, false, SELVO_WASM_I32)
  op_6e: SELVO_WASM_DIV(lo, std::uint32_t, false, SELVO_WASM_I32)
  op_6f: SELVO_WASM_DIV(SELVO_WASM_S32, std::int32_t, true, SELVO_WASM_I32)
  op_70: SELVO_WASM_DIV(lo, std::uint32_t, true, SELVO_WASM_I32)
  op_71: SELVO_WASM_BIN(lo, SELVO_WASM_I32, a & b)
  op_72: SELVO_WASM_BIN(lo, SELVO_WASM_I32, a | b)
  op_73: SELVO_WASM_BIN(lo, SELVO_WASM_I32, a ^ b)
  op_74: SELVO_WASM_BIN(lo, SELVO_WASM_I32, a << (b & 31))
  op_75: SELVO_WASM_BIN(lo, SELVO_WASM_I32, static_cast<std::int32_t>(a) >> (b & 31))
  op_76: SELVO_WASM_BIN(lo, SELVO_WASM_I32, a >> (b & 31))
  op_77: SELVO_WASM_BIN(lo, SELVO_WASM_I32, std::rotl(a, static_cast<int>(b & 31)))
  op_78: SELVO_WASM_BIN(lo, SELVO_WASM_I32, std::rotr(a, static_cast<int>(b & 31)))
  op_79: SELVO_WASM_UN(SELVO_WASM_ID, SELVO_WASM_I64, std::countl_zero(x))
  op_7a: SELVO_WASM_UN(SELVO_WASM_ID, SELVO_WASM_I64, std::countr_zero(x))
  op_7b: SELVO_WASM_UN(SELVO_WASM_ID, SELVO_WASM_I64, std::popcount(x))
  op_7c: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_ID, a + b)
  op_7d: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_ID, a - b)
  op_7e: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_ID, a * b)
  op_7f: SELVO_WASM_DIV(SELVO_WASM_S64, std::int64_t, false, SELVO_WASM_I64)
  op_80: SELVO_WASM_DIV(SELVO_WASM_ID, std::uint64_t, false, SELVO_WASM_I64)
  op_81: SELVO_WASM_DIV(SELVO_WASM_S64, std::int64_t, true, SELVO_WASM_I64)
  op_82: SELVO_WASM_DIV(SELVO_WASM_ID, std::uint64_t, true, SELVO_WASM_I64)
  op_83: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_ID, a & b)
  op_84: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_ID, a | b)
  op_85: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_ID, a ^ b)
  op_86: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_ID, a << (b & 63))
  op_87: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_I64, static_cast<std::int64_t>(a) >> (b & 63))
  op_88: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_ID, a >> (b & 63))
  op_89: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_ID, std::rotl(a, static_cast<int>(b & 63)))
  op_8a: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_ID, std::rotr(a, static_cast<int>(b & 63)))
  // Sign operations act on the bits alone, NaNs included.
  op_8b: SELVO_WASM_UN(lo, SELVO_WASM_I32, x & 0x7FFFFFFFu)
  op_8c: SELVO_WASM_UN(lo, SELVO_WASM_I32, x ^ 0x80000000u)
  op_8d: SELVO_WASM_UN(as_f32, of_f32, std::ceil(x))
  op_8e: SELVO_WASM_UN(as_f32, of_f32, std::floor(x))
  op_8f: SELVO_WASM_UN(as_f32, of_f32, std::trunc(x))
  op_90: SELVO_WASM_UN(as_f32, of_f32, std::nearbyint(x))
  op_91: SELVO_WASM_UN(as_f32, of_f32, std::sqrt(x))
  op_92: SELVO_WASM_BIN(as_f32, of_f32, a + b)
  op_93: SELVO_WASM_BIN(as_f32, of_f32, a - b)
  op_94: SELVO_WASM_BIN(as_f32, of_f32, a * b)
  op_95: SELVO_WASM_BIN(as_f32, of_f32, a / b)
  op_96: SELVO_WASM_BIN(as_f32, of_f32, wasm_min(a, b))
  op_97: SELVO_WASM_BIN(as_f32, of_f32, wasm_max(a, b))
  op_98: SELVO_WASM_BIN(lo, SELVO_WASM_I32, (a & 0x7FFFFFFFu) | (b & 0x80000000u))
  op_99: SELVO_WASM_UN(SELVO_WASM_ID, SELVO_WASM_ID, x & 0x7FFFFFFFFFFFFFFFull)
  op_9a: SELVO_WASM_UN(SELVO_WASM_ID, SELVO_WASM_ID, x ^ 0x8000000000000000ull)
  op_9b: SELVO_WASM_UN(as_f64, of_f64, std::ceil(x))
  op_9c: SELVO_WASM_UN(as_f64, of_f64, std::floor(x))
  op_9d: SELVO_WASM_UN(as_f64, of_f64, std::trunc(x))
  op_9e: SELVO_WASM_UN(as_f64, of_f64, std::nearbyint(x))
  op_9f: SELVO_WASM_UN(as_f64, of_f64, std::sqrt(x))
  op_a0: SELVO_WASM_BIN(as_f64, of_f64, a + b)
  op_a1: SELVO_WASM_BIN(as_f64, of_f64, a - b)
  op_a2: SELVO_WASM_BIN(as_f64, of_f64, a * b)
  op_a3: SELVO_WASM_BIN(as_f64, of_f64, a / b)
  op_a4: SELVO_WASM_BIN(as_f64, of_f64, wasm_min(a, b))
  op_a5: SELVO_WASM_BIN(as_f64, of_f64, wasm_max(a, b))
  op_a6: SELVO_WASM_BIN(SELVO_WASM_ID, SELVO_WASM_ID, (a & 0x7FFFFFFFFFFFFFFFull) | (b & 0x8000000000000000ull))
  op_a7: SELVO_WASM_UN(SELVO_WASM_ID, SELVO_WASM_I32, x)
  op_a8: SELVO_WASM_TRUNC(as_f32, -kTwo31, kTwo31, static_cast<std::int32_t>)
  op_a9: SELVO_WASM_TRUNC(as_f32, 0.0, kTwo32, static_cast<std::uint32_t>)
  op_aa: SELVO_WASM_TRUNC(as_f64, -kTwo31, kTwo31, static_cast<std::int32_t>)
  op_ab: SELVO_WASM_TRUNC(as_f64, 0.0, kTwo32, static_cast<std::uint32_t>)
  op_ac: SELVO_WASM_UN(SELVO_WASM_S32, SELVO_WASM_I64, static_cast<std::int64_t>(x))
  op_ad: SELVO_WASM_UN(lo, SELVO_WASM_I64, x)
  op_ae: SELVO_WASM_TRUNC(as_f32, -kTwo63, kTwo63, static_cast<std::int64_t>)
  op_af: SELVO_WASM_TRUNC(as_f32, 0.0, kTwo64, static_cast<std::uint64_t>)
  op_b0: SELVO_WASM_TRUNC(as_f64, -kTwo63, kTwo63, static_cast<std::int64_t>)
  op_b1: SELVO_WASM_TRUNC(as_f64, 0.0, kTwo64, static_cast<std::uint64_t>)
  op_b2: SELVO_WASM_UN(SELVO_WASM_S32, of_f32, static_cast<float>(x))
  op_b3: SELVO_WASM_UN(lo, of_f32, static_cast<float>(x))
  op_b4: SELVO_WASM_UN(SELVO_WASM_S64, of_f32, static_cast<float>(x))
  op_b5: SELVO_WASM_UN(SELVO_WASM_ID, of_f32, static_cast<float>(x))
  op_b6: SELVO_WASM_UN(as_f64, of_f32, static_cast<float>(x))
  op_b7: SELVO_WASM_UN(SELVO_WASM_S32, of_f64, static_cast<double>(x))
  op_b8: SELVO_WASM_UN(lo, of_f64, static_cast<double>(x))
  op_b9: SELVO_WASM_UN(SELVO_WASM_S64, of_f64, static_cast<double>(x))
  op_ba: SELVO_WASM_UN(SELVO_WASM_ID, of_f64, static_cast<double>(x))
  op_bb: SELVO_WASM_UN(as_f32, of_f64, static_cast<double>(x))
  // Reinterpretations: the slot already holds the bits.
  op_bc:
  op_bd:
  op_be:
  op_bf:
    SELVO_WASM_NEXT();
  // Reached through table entries that have no handler of their own; it reports the same trap kind
  // as op_00.
  op_illegal:
    trap = ErrorKind::Unreachable;
    goto trapped;
#undef SELVO_WASM_NEXT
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

// Traps raised by the interpreter enter here and get their message. Host failures have already
// filled `host_error` and enter at `failed`. Both paths write the fuel back, so the amount used is
// visible after a failure too.
trapped:
  host_error = trap_error(trap);
failed:
  s.fuel = fuel;
  return host_error;
}

// Every entry into the interpreter goes through here so that `running` covers the start function
// as well as calls. A trap does not roll back memory, table or globals.
std::optional<Error> run(InstanceState& s, std::uint32_t index, std::uint64_t* base) {
  s.running = true;
  auto result = execute(s, index, base);
  s.running = false;
  return result;
}

Error link_error(ErrorKind kind, std::string message) { return Error{kind, std::move(message), 0}; }

}  // namespace

// The state keeps the address of this object, so the object must stay where it was constructed;
// `create` builds it on the heap.
Instance::Instance(std::unique_ptr<InstanceState> state) : state_(std::move(state)) { state_->self = this; }
// Defined here because destroying the `unique_ptr` needs the complete InstanceState.
Instance::~Instance() = default;

// Nothing is returned unless every step succeeds: imports are resolved first, then storage is
// allocated, globals and segments are filled, and the start function runs last. On failure the
// partly built state is released by its owners.
utils::Expected<std::unique_ptr<Instance>, Error> Instance::create(std::shared_ptr<const Module> module,
                                                                     std::span<const HostFunction> hosts,
                                                                     const Limits& limits, void* user_data) {
  auto state = std::make_unique<InstanceState>();
  // Read before `module` is moved from below, which leaves the parameter null.
  const ModuleData& m = module->data();
  state->m = &m;
  state->module = std::move(module);
  state->limits = limits;
  state->fuel = limits.fuel;
  state->user_data = user_data;
  for (const Import& imp : m.imports) {
    const HostFunction* found = nullptr;
    for (const HostFunction& h : hosts) {
      // The search does not stop at a match, so when two host functions share a module and name
      // the last one wins.
      if (h.module == imp.module && h.name == imp.name) found = &h;
    }
    // Only functions can be imported. An import of another kind is reported as unknown even if a
    // host function has its name.
    if (found == nullptr || imp.kind != ExternKind::Func) {
      return utils::unexpected(
          link_error(ErrorKind::UnknownImport, "unknown import: `" + imp.module + "::" + imp.name + "`"));
    }
    if (found->type != imp.type) {
      return utils::unexpected(link_error(ErrorKind::IncompatibleImport,
                                          "incompatible import type for `" + imp.module + "::" + imp.name + "`"));
    }
    // Pushed in import order, so the position equals the function index that `execute` uses to
    // pick the callback.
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
      // A module maximum of 100 pages under a limit of 16 gives 16. Without a declared maximum
      // `kMaxMemoryPages` takes its place.
      state->max_pages = std::min(m.memory.has_max ? m.memory.max : kMaxMemoryPages, limits.max_memory_pages);
      state->memory.assign(std::size_t{m.memory.min} * kPageSize, 0);
    }
    if (m.has_table) state->table.assign(m.table.min, kNoFunction);
    // Plain `new` leaves the slots uninitialised. `execute` zeroes the locals that are not
    // parameters, and operand slots are written before they are read.
    state->stack.reset(new std::uint64_t[limits.max_stack_slots]);
  } catch (const std::bad_alloc&) {
    return utils::unexpected(link_error(ErrorKind::MemoryLimit, "out of memory while instantiating"));
  }
  // Filled in index order, so an initializer that reads another global can only refer to one with
  // a lower index.
  for (const GlobalDef& g : m.globals) state->globals.push_back(eval_const(*state, g.init));
  // Every segment is checked before any is written, so a failed
  // instantiation changes nothing.
  for (const Segment& seg : m.elements) {
    // The sum is taken in 64 bits so that a large offset cannot wrap around and pass. An empty
    // segment may start exactly at the end of the table but not beyond it.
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
    // The start function uses the instance's fuel like any other call. If it fails, the error is
    // returned and the new instance is destroyed.
    if (auto failure = run(s, m.start, s.stack.get())) return utils::unexpected(std::move(*failure));
  }
  return instance;
}

// Runs an exported function by name. Each call starts at the bottom of the stack, so nothing left
// there by an earlier call or trap matters.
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
  // Reached when a host callback calls back into the instance that is running it.
  if (s.running) return utils::unexpected(Error{ErrorKind::HostTrap, "the instance is already running", 0});
  const FuncType& type = m.types[m.func_types[target->index]];
  bool matches = args.size() == type.params.size();
  // The loop runs only if the counts agree, so `type.params[i]` stays in range, and it stops at
  // the first mismatch.
  for (std::size_t i = 0; matches && i < args.size(); ++i) matches = args[i].type == type.params[i];
  if (!matches) {
    return utils::unexpected(
        Error{ErrorKind::ArgumentMismatch, "arguments do not match the type of `" + std::string(name) + "`", 0});
  }
  std::uint64_t* base = s.stack.get();
  // At least one slot is required even without arguments. An exported import skips the stack check
  // in `execute`, yet writes its result to `base[0]`.
  if (std::max<std::size_t>(args.size(), 1) > s.limits.max_stack_slots) return utils::unexpected(trap_error(ErrorKind::StackExhausted));
  for (std::size_t i = 0; i < args.size(); ++i) base[i] = args[i].bits;
  if (auto failure = run(s, target->index, base)) return utils::unexpected(std::move(*failure));
  std::vector<Value> results;
  for (std::size_t i = 0; i < type.results.size(); ++i) {
    Value v{type.results[i], base[i]};
    // Clears the upper half, which may hold leftover bits, so that equal 32-bit results have equal
    // `bits`.
    if (v.type == ValType::I32 || v.type == ValType::F32) v.bits = lo(v.bits);
    results.push_back(v);
  }
  return results;
}

const Module& Instance::module() const { return *state_->module; }
void* Instance::user_data() const { return state_->user_data; }
std::uint64_t Instance::fuel() const { return state_->fuel; }
// Takes effect at once between calls, and also from within a host callback, since the interpreter
// reloads the value when the callback succeeds.
void Instance::set_fuel(std::uint64_t fuel) { state_->fuel = fuel; }
// The span points into the current buffer and must be fetched again after `grow_memory` succeeds.
std::span<std::uint8_t> Instance::memory() { return state_->memory; }
std::uint32_t Instance::memory_pages() const { return static_cast<std::uint32_t>(state_->memory.size() / kPageSize); }

// Adds zeroed pages, or returns false and leaves the memory as it was. Shared by op_40 and the
// embedder.
bool Instance::grow_memory(std::uint32_t delta) {
  InstanceState& s = *state_;
  if (!s.m->has_memory) return false;
  const std::uint32_t pages = memory_pages();
  // Comparing with the remaining room avoids overflow in `pages + delta`. With 3 pages and a cap
  // of 10, a delta of 7 passes and 8 fails; 0xFFFFFFFF fails too, whereas adding it to 3 in 32
  // bits would wrap to 2. A delta of 0 succeeds.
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
  // Widened to 64 bits so that an address near the top of the range cannot wrap. The whole range
  // must fit, otherwise `out` is left untouched.
  if (std::uint64_t{address} + out.size() > mem.size()) return false;
  std::copy_n(mem.begin() + address, out.size(), out.begin());
  return true;
}

// The counterpart of `read`, with the same all-or-nothing check: a range that runs past the end
// writes nothing, and an empty one is accepted up to and including the end of memory.
bool Instance::write(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  auto& mem = state_->memory;
  if (std::uint64_t{address} + bytes.size() > mem.size()) return false;
  std::copy(bytes.begin(), bytes.end(), mem.begin() + address);
  return true;
}

}  // namespace selvo::wasm
