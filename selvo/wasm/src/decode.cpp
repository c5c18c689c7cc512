// Decoding and validation of the binary format, and the compilation of
// function bodies into instruction arrays with resolved branches.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "module_data.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/utf8.hpp"
#include "selvo/wasm/wasm.hpp"

namespace selvo::wasm {

namespace {

// Thrown inside the decoder only and turned into an Error at its boundary.
struct DecodeFailure final {
  Error error;
};

// A cursor over one slice of the module. base_ is the slice's absolute position, so errors from
// the nested readers for sections and function bodies still give offsets in the whole module.
// Reads are bounded by the slice, and running past its end throws. The bytes are borrowed and must
// outlive the reader.
class Reader final {
 public:
  Reader(std::span<const std::uint8_t> bytes, std::size_t base) : bytes_(bytes), base_(base) {}

  std::size_t offset() const { return base_ + pos_; }
  bool at_end() const { return pos_ == bytes_.size(); }
  std::size_t remaining() const { return bytes_.size() - pos_; }

  [[noreturn]] void fail(ErrorKind kind, std::string message) const {
    throw DecodeFailure{Error{kind, std::move(message), offset()}};
  }
  [[noreturn]] void malformed(std::string message) const { fail(ErrorKind::Malformed, std::move(message)); }
  [[noreturn]] void invalid(std::string message) const { fail(ErrorKind::Invalid, std::move(message)); }

  std::uint8_t byte() {
    if (pos_ >= bytes_.size()) malformed("unexpected end of section or function");
    return bytes_[pos_++];
  }

  std::span<const std::uint8_t> take(std::size_t n) {
    // Comparing with what is left avoids the overflow that pos_ + n could have for a huge n.
    if (n > remaining()) malformed("unexpected end of section or function");
    auto out = bytes_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

  // Seven bits per byte, lowest group first: E5 8E 26 gives 0x65 + (0x0E << 7) + (0x26 << 14) =
  // 624485. Padding with zero groups is accepted as long as the byte count stays within the width,
  // five bytes for 32 bits.
  std::uint64_t leb_unsigned(unsigned bits) {
    std::uint64_t result = 0;
    unsigned shift = 0;
    for (;;) {
      const std::uint8_t b = byte();
      const unsigned left = bits - shift;
      // Only the last possible byte has fewer than 7 bits left. For 32 bits that is the fifth,
      // with 4 left, so a payload of 0x0F passes and 0x10 fails.
      if (left < 7 && (b & 0x7F) >> left != 0) malformed("integer too large");
      result |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      shift += 7;
      if (!(b & 0x80)) return result;
      if (shift >= bits) malformed("integer representation too long");
    }
  }

  std::int64_t leb_signed(unsigned bits) {
    std::uint64_t result = 0;
    unsigned shift = 0;
    std::uint8_t b = 0;
    for (;;) {
      b = byte();
      const unsigned left = bits - shift;
      if (left < 7) {
        // The unused bits must all equal the sign bit of the value.
        const std::uint8_t payload = b & 0x7F;
        // For 32 bits the fifth byte has left = 4, so bits 3 to 6 of the payload are compared:
        // 0x78 sets all four and passes as negative, 0x07 sets none and passes, and 0x08 sets one
        // and is refused.
        const std::uint8_t high = static_cast<std::uint8_t>(payload >> (left - 1));
        const std::uint8_t all = static_cast<std::uint8_t>(0x7F >> (left - 1));
        if ((b & 0x80) || (high != 0 && high != all)) {
          malformed((b & 0x80) ? "integer representation too long" : "integer too large");
        }
      }
      result |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      shift += 7;
      if (!(b & 0x80)) break;
    }
    // Bit 6 of the last byte is the sign: a single 7F becomes 0x7F with ones above bit 6, which is
    // -1. The test on shift is needed because a ten-byte value ends with shift at 70, and shifting
    // by 64 or more is undefined.
    if (shift < 64 && (b & 0x40)) result |= ~std::uint64_t{0} << shift;
    return static_cast<std::int64_t>(result);
  }

  // The little-endian bits of a float constant of `n` bytes.
  std::uint64_t bits(std::size_t n) {
    // Assembled byte by byte, so the host's byte order has no influence; a 4-byte constant leaves
    // the upper 32 bits zero.
    auto raw = take(n);
    std::uint64_t out = 0;
    for (std::size_t i = 0; i < n; ++i) out |= std::uint64_t{raw[i]} << (8 * i);
    return out;
  }

  std::uint32_t u32() { return static_cast<std::uint32_t>(leb_unsigned(32)); }

  // A count of items that each take at least one byte: a count beyond the
  // remaining bytes is malformed before anything is reserved for it.
  std::uint32_t count(std::uint32_t budget, const char* what) {
    const std::uint32_t n = u32();
    if (n > budget) fail(ErrorKind::OverBudget, std::string("too many ") + what);
    if (n > remaining()) malformed("unexpected end of section or function");
    return n;
  }

  std::string name() {
    const std::uint32_t n = u32();
    auto raw = take(n);
    std::string text(reinterpret_cast<const char*>(raw.data()), raw.size());
    if (!utils::utf8::is_valid(text)) malformed("malformed UTF-8 encoding");
    return text;
  }

  ValType val_type() {
    const std::uint8_t b = byte();
    if (b == 0x7F || b == 0x7E || b == 0x7D || b == 0x7C) return static_cast<ValType>(b);
    // Steps back so that the error offset points at the bad byte itself.
    pos_--;
    malformed("malformed value type");
  }

  // Reads a flag byte, the minimum and, for flag 1, a maximum. An unknown flag is Malformed, while
  // sizes above the ceiling or a maximum below the minimum are Invalid. Without a maximum, out.max
  // keeps its default and has_max is what tells the two cases apart.
  Limits32 limits(std::uint32_t ceiling, const char* what) {
    Limits32 out;
    const std::uint8_t flag = byte();
    if (flag > 1) malformed("malformed limits flags");
    out.min = u32();
    out.has_max = flag == 1;
    if (out.has_max) out.max = u32();
    if (out.min > ceiling || (out.has_max && out.max > ceiling)) {
      invalid(std::string(what) + " size must be at most " + std::to_string(ceiling));
    }
    if (out.has_max && out.max < out.min) invalid("size minimum must not be greater than maximum");
    return out;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t base_;
  std::size_t pos_ = 0;
};

const char* type_name(ValType t) {
  switch (t) {
    case ValType::I32: return "i32";
    case ValType::I64: return "i64";
    case ValType::F32: return "f32";
    case ValType::F64: return "f64";
  }
  return "?";
}

// The stack signature of a numeric opcode (0x45..0xBF): two operands when
// `rhs` is set, else one.
struct NumericSig final {
  ValType lhs;
  std::optional<ValType> rhs;
  ValType result;
};

// The tests run in ascending order and rely on the earlier ones having returned, so they cannot be
// reordered: 0x6A fails the test for 0x69 and is caught by 0x78 as two I32 giving I32. Opcodes
// from 0xA7 on are conversions, looked up by distance from 0xA7: 0xB6 is entry 15, F64 to F32. The
// tables end at 0xBF, so step checks the range before calling.
NumericSig numeric_sig(std::uint8_t op) {
  using enum ValType;
  if (op == 0x45) return {I32, {}, I32};
  if (op <= 0x4F) return {I32, I32, I32};
  if (op == 0x50) return {I64, {}, I32};
  if (op <= 0x5A) return {I64, I64, I32};
  if (op <= 0x60) return {F32, F32, I32};
  if (op <= 0x66) return {F64, F64, I32};
  if (op <= 0x69) return {I32, {}, I32};
  if (op <= 0x78) return {I32, I32, I32};
  if (op <= 0x7B) return {I64, {}, I64};
  if (op <= 0x8A) return {I64, I64, I64};
  if (op <= 0x91) return {F32, {}, F32};
  if (op <= 0x98) return {F32, F32, F32};
  if (op <= 0x9F) return {F64, {}, F64};
  if (op <= 0xA6) return {F64, F64, F64};
  static constexpr ValType kConvFrom[] = {I64, F32, F32, F64, F64, I32, I32, F32, F32, F64, F64, I32, I32,
                                          I64, I64, F64, I32, I32, I64, I64, F32, F32, F64, I32, I64};
  static constexpr ValType kConvTo[] = {I32, I32, I32, I32, I32, I64, I64, I64, I64, I64, I64, F32, F32,
                                        F32, F32, F32, F64, F64, F64, F64, F64, I32, I64, F32, F64};
  return {kConvFrom[op - 0xA7], {}, kConvTo[op - 0xA7]};
}

// Natural alignment (log2) and operand type of the loads and stores.
struct MemSig final {
  unsigned align;
  ValType type;
  bool store;
};

// Indexed by op - 0x28, with one entry for each opcode up to 0x3E: 0x36 is entry 14, an I32 store
// with alignment 2, meaning 4 bytes. The caller guarantees the range.
MemSig mem_sig(std::uint8_t op) {
  using enum ValType;
  static constexpr MemSig kSigs[] = {
      {2, I32, false}, {3, I64, false}, {2, F32, false}, {3, F64, false}, {0, I32, false},
      {0, I32, false}, {1, I32, false}, {1, I32, false}, {0, I64, false}, {0, I64, false},
      {1, I64, false}, {1, I64, false}, {2, I64, false}, {2, I64, false}, {2, I32, true},
      {3, I64, true},  {2, F32, true},  {3, F64, true},  {0, I32, true},  {1, I32, true},
      {0, I64, true},  {1, I64, true},  {2, I64, true}};
  return kSigs[op - 0x28];
}

// A control frame of the validator. `types_unknown` marks the polymorphic
// stack after an unconditional branch.
struct Ctrl final {
  std::uint8_t opcode = 0;  // 0x02 block, 0x03 loop, 0x04 if, 0x05 else, 0 the function
  std::optional<ValType> result;
  // Operand count when the block was opened. Code inside may not pop below it.
  std::size_t height = 0;
  // Set once the rest of the block cannot run; popping at `height` then yields an unknown type in
  // place of an underflow error.
  bool unreachable = false;
  std::uint32_t start = 0;               // loop target
  // Indices and not pointers, since the code vector may reallocate while the block is open.
  std::vector<std::uint32_t> fixups;     // instructions whose `a` becomes the end
  std::vector<std::uint32_t> table_fixups; // br_table entries whose target becomes the end
  // The conditional jump emitted for an if, patched at its else or, without one, at its end.
  std::uint32_t if_instr = 0;
};

// Validates a function body and translates it in the same pass. vals_ models the operand types and
// ctrls_ the open blocks; instructions are checked against these, and branches get a drop count
// worked out from the current height. Forward branches are emitted with a placeholder and patched
// when their block closes. An instance serves one function, as nothing is reset.
class BodyCompiler final {
 public:
  BodyCompiler(const ModuleData& module, Func& func, Reader& in) : m_(module), f_(func), in_(in) {}

  void run() {
    const FuncType& type = m_.types[f_.type];
    // The function itself is the outermost frame, with opcode 0 and height 0. Its own end removes
    // it, which stops the loop.
    Ctrl outer;
    if (!type.results.empty()) outer.result = type.results[0];
    ctrls_.push_back(std::move(outer));
    while (!ctrls_.empty()) step();
    if (!in_.at_end()) in_.malformed("section size mismatch: bytes after the function's end");
  }

 private:
  // nullopt stands for an operand of unknown type on a polymorphic stack.
  using Operand = std::optional<ValType>;

  void push(Operand t) {
    vals_.push_back(t);
    f_.max_height = std::max<std::uint32_t>(f_.max_height, static_cast<std::uint32_t>(vals_.size()));
  }

  Operand pop() {
    Ctrl& c = ctrls_.back();
    // Operands below height belong to the enclosing block. In reachable code needing them is an
    // error; after a branch the missing operand is reported as unknown, so i32.add right after br
    // still validates.
    if (vals_.size() == c.height) {
      if (c.unreachable) return std::nullopt;
      in_.invalid("type mismatch: operand stack underflow");
    }
    Operand t = vals_.back();
    vals_.pop_back();
    return t;
  }

  Operand pop(ValType expected) {
    const Operand t = pop();
    if (t && *t != expected) {
      in_.invalid(std::string("type mismatch: expected ") + type_name(expected) + ", found " + type_name(*t));
    }
    return t ? t : Operand(expected);
  }

  void unreachable() {
    Ctrl& c = ctrls_.back();
    // Operands above the block's base can no longer be used, but those of the outer blocks must
    // stay.
    vals_.resize(c.height);
    c.unreachable = true;
  }

  std::uint32_t emit(std::uint16_t op, std::uint32_t a = 0, std::uint64_t b = 0) {
    f_.code.push_back(Instr{op, a, b});
    return static_cast<std::uint32_t>(f_.code.size() - 1);
  }

  std::uint32_t pc() const { return static_cast<std::uint32_t>(f_.code.size()); }

  // Depth 0 is the innermost block and size - 1 the function. The reference points into ctrls_ and
  // does not survive open or close.
  Ctrl& label(std::uint32_t depth) {
    if (depth >= ctrls_.size()) in_.invalid("unknown label");
    return ctrls_[ctrls_.size() - 1 - depth];
  }

  // A branch to a loop goes back to its start, which takes no value, so a loop's result does not
  // count.
  static std::optional<ValType> label_type(const Ctrl& c) {
    return c.opcode == 0x03 ? std::nullopt : c.result;
  }

  // The drop/keep word of a branch to `c` from the current height.
  std::uint64_t adjust(const Ctrl& c) const {
    const std::size_t keep = label_type(c) ? 1 : 0;
    const std::size_t height = vals_.size();
    // Values between the block's base and the kept one are dropped: base 2, height 5 and one kept
    // gives drop 2 and the word (2 << 32) | 1. In unreachable code the kept value can be missing,
    // and the guard stops the unsigned subtraction from wrapping.
    const std::size_t drop = height >= c.height + keep ? height - c.height - keep : 0;
    return (static_cast<std::uint64_t>(drop) << 32) | keep;
  }

  // Emits a branch to the label at `depth` (the operands are checked).
  void emit_branch(std::uint16_t op, std::uint32_t depth) {
    // There are three kinds of target: the function's frame becomes a return, a loop's start is
    // already known, and a block's end is filled in by close through fixups.
    Ctrl& c = label(depth);
    if (depth == ctrls_.size() - 1) {
      emit(op, kReturnTarget, adjust(c));
      return;
    }
    const std::uint32_t at = emit(op, c.opcode == 0x03 ? c.start : 0, adjust(c));
    if (c.opcode != 0x03) c.fixups.push_back(at);
  }

  void check_label_operands(const Ctrl& c) {
    // Pushing the value back leaves it for the fall-through path of br_if, and gives an unknown
    // operand its type.
    if (const auto t = label_type(c)) {
      pop(*t);
      push(*t);
    }
  }

  std::optional<ValType> block_type() {
    const std::uint8_t b = in_.byte();
    if (b == 0x40) return std::nullopt;
    if (b == 0x7F || b == 0x7E || b == 0x7D || b == 0x7C) return static_cast<ValType>(b);
    in_.malformed("malformed block type");
  }

  void open(std::uint8_t opcode, std::optional<ValType> result) {
    // ctrls_ includes the function's frame, so 1023 blocks can be open inside it.
    if (ctrls_.size() >= kMaxNesting) in_.fail(ErrorKind::OverBudget, "blocks nested too deeply");
    Ctrl c;
    c.opcode = opcode;
    c.result = result;
    c.height = vals_.size();
    c.start = pc();
    ctrls_.push_back(std::move(c));
  }

  // Checks the end of the innermost block and leaves it on the stack.
  void check_end() {
    Ctrl& c = ctrls_.back();
    // Whatever is left after taking the result is surplus, and the size must match exactly: a
    // block of type i32 ending with two values fails.
    if (c.result) pop(*c.result);
    if (vals_.size() != c.height) in_.invalid("type mismatch: values remaining on the stack at the end of a block");
  }

  void close(std::uint32_t end) {
    // Moved out first because the frame is gone by the time the patches are applied and the result
    // is pushed for the enclosing block. `end` is the index of the next instruction, which has not
    // been emitted yet.
    Ctrl c = std::move(ctrls_.back());
    ctrls_.pop_back();
    for (const std::uint32_t at : c.fixups) f_.code[at].a = end;
    for (const std::uint32_t at : c.table_fixups) f_.br_table[at].target = end;
    if (c.result) push(*c.result);
  }

  std::uint32_t local_index() {
    const std::uint32_t i = in_.u32();
    if (i >= f_.local_types.size()) in_.invalid("unknown local");
    return i;
  }

  std::uint32_t global_index() {
    const std::uint32_t i = in_.u32();
    if (i >= m_.globals.size()) in_.invalid("unknown global");
    return i;
  }

  void require_memory() const {
    if (!m_.has_memory) in_.invalid("unknown memory");
  }

  void call_with(const FuncType& type) {
    // The last argument is on top, so parameters are checked from the end.
    for (std::size_t i = type.params.size(); i-- > 0;) pop(type.params[i]);
    for (const ValType t : type.results) push(t);
  }

  // Handles one instruction. Block, loop and nop emit nothing, since branches carry resolved
  // indices. Opcodes with handling of their own return from inside the switch; loads, stores and
  // numeric opcodes fall out of it to the two range checks below, and whatever matches neither is
  // illegal.
  void step() {
    const std::uint8_t op = in_.byte();
    switch (op) {
      case 0x00:
        emit(op);
        unreachable();
        return;
      case 0x01:
        return;
      case 0x02:
      case 0x03:
        open(op, block_type());
        return;
      case 0x04: {
        const auto result = block_type();
        // The condition is popped before open records the height; later it would lie below the
        // block's base and be out of reach.
        pop(ValType::I32);
        open(op, result);
        ctrls_.back().if_instr = emit(OpBrUnless);
        return;
      }
      case 0x05: {
        Ctrl& c = ctrls_.back();
        if (c.opcode != 0x04) in_.invalid("else without a matching if");
        check_end();
        // The then arm ends with a jump over the else arm. Its word stays 0 because check_end has
        // shown that nothing but the result lies above the base. The false branch must land after
        // this jump, so pc() is read once it is emitted: with the jump at 7, the if goes to 8.
        c.fixups.push_back(emit(OpBr));
        f_.code[c.if_instr].a = pc();
        // Marks the if as patched and rejects a second else. The else arm can be reached even if
        // the then arm ended in a branch, so the flag is cleared.
        c.opcode = 0x05;
        c.unreachable = false;
        return;
      }
      case 0x0B: {
        Ctrl& c = ctrls_.back();
        check_end();
        // An if without else yields nothing, since the skipped arm could not
        // produce the result.
        if (c.opcode == 0x04) {
          if (c.result) in_.invalid("type mismatch: if with a result needs an else");
          f_.code[c.if_instr].a = pc();
        }
        if (ctrls_.size() == 1) {
          // No close is needed for the function's frame: branches to it were emitted as returns,
          // so it holds no fixups.
          emit(OpReturn);
          ctrls_.pop_back();
          return;
        }
        close(pc());
        return;
      }
      case 0x0C: {
        const std::uint32_t depth = in_.u32();
        // The operands are checked before the branch is emitted, since its drop count comes from
        // the current height. unreachable comes last because it cuts the stack.
        check_label_operands(label(depth));
        emit_branch(OpBr, depth);
        unreachable();
        return;
      }
      case 0x0D: {
        const std::uint32_t depth = in_.u32();
        pop(ValType::I32);
        check_label_operands(label(depth));
        emit_branch(OpBrIf, depth);
        return;
      }
      case 0x0E: {
        const std::uint32_t n = in_.count(kMaxTableElements, "branch targets");
        // Holds n targets and the default, which is the last one. count has bounded n by the bytes
        // left, so a short module cannot force a large allocation.
        std::vector<std::uint32_t> depths(n + 1);
        for (std::uint32_t i = 0; i <= n; ++i) depths[i] = in_.u32();
        pop(ValType::I32);
        // Type of the default target's value; the other targets must agree with it exactly.
        const auto arity = label_type(label(depths[n]));
        const std::uint32_t first = static_cast<std::uint32_t>(f_.br_table.size());
        for (const std::uint32_t depth : depths) {
          Ctrl& c = label(depth);
          if (label_type(c) != arity) in_.invalid("type mismatch: br_table targets of different types");
          // Computed while the carried value is still on vals_, because adjust counts it as kept.
          BrEntry entry{0, adjust(c)};
          if (depth == ctrls_.size() - 1) {
            entry.target = kReturnTarget;
          } else if (c.opcode == 0x03) {
            entry.target = c.start;
          } else {
            c.table_fixups.push_back(static_cast<std::uint32_t>(f_.br_table.size()));
          }
          f_.br_table.push_back(entry);
        }
        if (arity) pop(*arity);
        emit(OpBrTable, first, n);
        unreachable();
        return;
      }
      case 0x0F: {
        check_label_operands(ctrls_.front());
        emit(OpReturn);
        unreachable();
        return;
      }
      case 0x10: {
        const std::uint32_t i = in_.u32();
        // func_types covers imported functions first and then the module's own, so one index
        // serves both.
        if (i >= m_.func_types.size()) in_.invalid("unknown function");
        call_with(m_.types[m_.func_types[i]]);
        emit(op, i);
        return;
      }
      case 0x11: {
        const std::uint32_t t = in_.u32();
        if (in_.byte() != 0x00) in_.malformed("zero byte expected");
        if (!m_.has_table) in_.invalid("unknown table");
        if (t >= m_.types.size()) in_.invalid("unknown type");
        pop(ValType::I32);
        call_with(m_.types[t]);
        // The shared index of equal types is stored, so two identical types declared at 0 and 2
        // both give 0 and can be compared as numbers.
        emit(op, m_.canonical_type[t]);
        return;
      }
      case 0x1A:
        pop();
        emit(op);
        return;
      case 0x1B: {
        pop(ValType::I32);
        const Operand b = pop();
        const Operand a = pop();
        if (a && b && *a != *b) in_.invalid("type mismatch: select of different types");
        // If one operand is unknown the other decides; with both unknown the result stays unknown.
        push(a ? a : b);
        emit(op);
        return;
      }
      case 0x20: {
        const std::uint32_t i = local_index();
        push(f_.local_types[i]);
        emit(op, i);
        return;
      }
      case 0x21: {
        const std::uint32_t i = local_index();
        pop(f_.local_types[i]);
        emit(op, i);
        return;
      }
      case 0x22: {
        const std::uint32_t i = local_index();
        pop(f_.local_types[i]);
        push(f_.local_types[i]);
        emit(op, i);
        return;
      }
      case 0x23: {
        const std::uint32_t i = global_index();
        push(m_.globals[i].type);
        emit(op, i);
        return;
      }
      case 0x24: {
        const std::uint32_t i = global_index();
        if (!m_.globals[i].is_mutable) in_.invalid("global is immutable");
        pop(m_.globals[i].type);
        emit(op, i);
        return;
      }
      case 0x3F:
      case 0x40:
        if (in_.byte() != 0x00) in_.malformed("zero byte expected");
        require_memory();
        if (op == 0x40) pop(ValType::I32);
        push(ValType::I32);
        emit(op);
        return;
      case 0x41:
        push(ValType::I32);
        // Goes through 32 bits first, so -1 is stored as 0xFFFFFFFF with the upper half zero.
        emit(op, 0, static_cast<std::uint32_t>(in_.leb_signed(32)));
        return;
      case 0x42:
        push(ValType::I64);
        emit(op, 0, static_cast<std::uint64_t>(in_.leb_signed(64)));
        return;
      case 0x43:
        push(ValType::F32);
        emit(op, 0, in_.bits(4));
        return;
      case 0x44:
        push(ValType::F64);
        emit(op, 0, in_.bits(8));
        return;
      default:
        break;
    }
    if (op >= 0x28 && op <= 0x3E) {
      const MemSig sig = mem_sig(op);
      const std::uint32_t align = in_.u32();
      const std::uint32_t offset = in_.u32();
      require_memory();
      // The alignment is a log2 value and is only validated, not emitted: i32.load accepts 0 to 2
      // and refuses 3.
      if (align > sig.align) in_.invalid("alignment must not be larger than natural");
      if (sig.store) {
        pop(sig.type);
        pop(ValType::I32);
      } else {
        pop(ValType::I32);
        push(sig.type);
      }
      emit(op, offset);
      return;
    }
    if (op >= 0x45 && op <= 0xBF) {
      const NumericSig sig = numeric_sig(op);
      if (sig.rhs) pop(*sig.rhs);
      pop(sig.lhs);
      push(sig.result);
      emit(op);
      return;
    }
    in_.malformed("illegal opcode " + std::to_string(op));
  }

  const ModuleData& m_;
  Func& f_;
  Reader& in_;
  std::vector<Operand> vals_;
  std::vector<Ctrl> ctrls_;
};

// A constant expression of the given type: one constant or global.get of an
// immutable imported global, then end.
Instr const_expr(Reader& in, const ModuleData& m, ValType expected) {
  Instr out;
  const std::uint8_t op = in.byte();
  out.op = op;
  ValType type = ValType::I32;
  switch (op) {
    case 0x41:
      out.b = static_cast<std::uint32_t>(in.leb_signed(32));
      type = ValType::I32;
      break;
    case 0x42:
      out.b = static_cast<std::uint64_t>(in.leb_signed(64));
      type = ValType::I64;
      break;
    case 0x43:
      out.b = in.bits(4);
      type = ValType::F32;
      break;
    case 0x44:
      out.b = in.bits(8);
      type = ValType::F64;
      break;
    case 0x23: {
      out.a = in.u32();
      // Globals of the module itself are refused, so the initial values do not depend on one
      // another.
      if (out.a >= m.num_imported_globals) in.invalid("unknown global in a constant expression");
      if (m.globals[out.a].is_mutable) in.invalid("constant expression reads a mutable global");
      type = m.globals[out.a].type;
      break;
    }
    default:
      in.invalid("constant expression required");
  }
  if (type != expected) in.invalid("type mismatch in a constant expression");
  if (in.byte() != 0x0B) in.invalid("constant expression required");
  return out;
}

// The index (always 0 in 1.0) and offset of an element or data segment.
Segment segment_header(Reader& in, const ModuleData& m, bool target_exists, const char* missing) {
  if (in.u32() != 0 || !target_exists) in.invalid(missing);
  Segment s;
  s.offset = const_expr(in, m, ValType::I32);
  return s;
}

// Decodes one section's payload into m. It depends on decode_data passing the sections in
// ascending order, because indices are checked against what earlier ones stored: types before
// functions, functions and globals before exports. declared_funcs carries the function count from
// section 3 to section 10, and code_seen tells the caller that section 10 was read.
void read_section(std::uint8_t id, Reader& in, ModuleData& m, std::uint32_t& declared_funcs,
                  bool& code_seen) {
  switch (id) {
    case 1: {
      // Equal types share the first index, found by a map so that many
      // types cost no quadratic time.
      std::map<std::pair<std::vector<ValType>, std::vector<ValType>>, std::uint32_t> seen_types;
      const std::uint32_t n = in.count(kMaxTypes, "types");
      for (std::uint32_t i = 0; i < n; ++i) {
        if (in.byte() != 0x60) in.malformed("malformed function type");
        FuncType t;
        const std::uint32_t np = in.count(kMaxParams, "parameters");
        for (std::uint32_t k = 0; k < np; ++k) t.params.push_back(in.val_type());
        const std::uint32_t nr = in.count(kMaxParams, "results");
        for (std::uint32_t k = 0; k < nr; ++k) t.results.push_back(in.val_type());
        if (t.results.size() > 1) in.invalid("invalid result arity: at most one result");
        // try_emplace keeps the first entry, so types A, B, A give the canonical indices 0, 1, 0.
        // The key is a copy, as t is moved into m.types below.
        const auto [at, added] = seen_types.try_emplace(std::pair(t.params, t.results), i);
        m.canonical_type.push_back(at->second);
        m.types.push_back(std::move(t));
      }
      return;
    }
    case 2: {
      const std::uint32_t n = in.count(kMaxImportsExports, "imports");
      for (std::uint32_t i = 0; i < n; ++i) {
        Import imp;
        imp.module = in.name();
        imp.name = in.name();
        const std::uint8_t kind = in.byte();
        switch (kind) {
          case 0: {
            const std::uint32_t t = in.u32();
            if (t >= m.types.size()) in.invalid("unknown type");
            imp.kind = ExternKind::Func;
            imp.type = m.types[t];
            if (m.func_types.size() >= kMaxFunctions) in.fail(ErrorKind::OverBudget, "too many functions");
            // Imports come before section 3, so imported functions take the lowest indices.
            m.func_types.push_back(t);
            m.num_imported_funcs++;
            break;
          }
          case 1:
            if (in.byte() != 0x70) in.malformed("malformed element type");
            if (m.has_table) in.invalid("multiple tables");
            imp.kind = ExternKind::Table;
            m.table = in.limits(kMaxTableElements, "table");
            m.has_table = m.table_imported = true;
            break;
          case 2:
            if (m.has_memory) in.invalid("multiple memories");
            imp.kind = ExternKind::Memory;
            m.memory = in.limits(kMaxMemoryPages, "memory");
            m.has_memory = m.memory_imported = true;
            break;
          case 3: {
            GlobalDef g;
            g.type = in.val_type();
            const std::uint8_t mut = in.byte();
            if (mut > 1) in.malformed("malformed mutability");
            g.is_mutable = mut == 1;
            if (m.globals.size() >= kMaxGlobals) in.fail(ErrorKind::OverBudget, "too many globals");
            m.globals.push_back(g);
            m.num_imported_globals++;
            imp.kind = ExternKind::Global;
            break;
          }
          default:
            in.malformed("malformed import kind");
        }
        m.imports.push_back(std::move(imp));
      }
      return;
    }
    case 3: {
      const std::uint32_t n = in.count(kMaxFunctions, "functions");
      if (m.func_types.size() + n > kMaxFunctions) in.fail(ErrorKind::OverBudget, "too many functions");
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t t = in.u32();
        if (t >= m.types.size()) in.invalid("unknown type");
        m.func_types.push_back(t);
        Func f;
        f.type = t;
        // funcs holds the module's own functions only, so funcs[i] belongs to
        // func_types[num_imported_funcs + i].
        m.funcs.push_back(std::move(f));
      }
      declared_funcs = n;
      return;
    }
    case 4: {
      const std::uint32_t n = in.count(1, "tables");
      if (n == 1) {
        if (m.has_table) in.invalid("multiple tables");
        if (in.byte() != 0x70) in.malformed("malformed element type");
        m.table = in.limits(kMaxTableElements, "table");
        m.has_table = true;
      }
      return;
    }
    case 5: {
      const std::uint32_t n = in.count(1, "memories");
      if (n == 1) {
        if (m.has_memory) in.invalid("multiple memories");
        m.memory = in.limits(kMaxMemoryPages, "memory");
        m.has_memory = true;
      }
      return;
    }
    case 6: {
      const std::uint32_t n = in.count(kMaxGlobals, "globals");
      if (m.globals.size() + n > kMaxGlobals) in.fail(ErrorKind::OverBudget, "too many globals");
      for (std::uint32_t i = 0; i < n; ++i) {
        GlobalDef g;
        g.type = in.val_type();
        const std::uint8_t mut = in.byte();
        if (mut > 1) in.malformed("malformed mutability");
        g.is_mutable = mut == 1;
        g.init = const_expr(in, m, g.type);
        m.globals.push_back(g);
      }
      return;
    }
    case 7: {
      std::set<std::string> export_names;
      const std::uint32_t n = in.count(kMaxImportsExports, "exports");
      for (std::uint32_t i = 0; i < n; ++i) {
        Export e;
        e.name = in.name();
        const std::uint8_t kind = in.byte();
        if (kind > 3) in.malformed("malformed export kind");
        e.kind = static_cast<ExternKind>(kind);
        e.index = in.u32();
        // Indices are checked here once, so later lookups such as export_function_type can use
        // them directly.
        const bool known = (e.kind == ExternKind::Func && e.index < m.func_types.size()) ||
                           (e.kind == ExternKind::Table && m.has_table && e.index == 0) ||
                           (e.kind == ExternKind::Memory && m.has_memory && e.index == 0) ||
                           (e.kind == ExternKind::Global && e.index < m.globals.size());
        if (!known) in.invalid("unknown export target");
        if (!export_names.insert(e.name).second) in.invalid("duplicate export name");
        m.exports.push_back(std::move(e));
      }
      return;
    }
    case 8: {
      m.start = in.u32();
      if (m.start >= m.func_types.size()) in.invalid("unknown function");
      const FuncType& t = m.types[m.func_types[m.start]];
      if (!t.params.empty() || !t.results.empty()) in.invalid("start function must take and return nothing");
      m.has_start = true;
      return;
    }
    case 9: {
      const std::uint32_t n = in.count(kMaxSegments, "element segments");
      for (std::uint32_t i = 0; i < n; ++i) {
        Segment s = segment_header(in, m, m.has_table, "unknown table");
        const std::uint32_t k = in.count(kMaxTableElements, "elements");
        for (std::uint32_t j = 0; j < k; ++j) {
          const std::uint32_t f = in.u32();
          if (f >= m.func_types.size()) in.invalid("unknown function");
          s.funcs.push_back(f);
        }
        m.elements.push_back(std::move(s));
      }
      return;
    }
    case 10: {
      const std::uint32_t n = in.u32();
      // The match with section 3 also keeps funcs[i] in range below.
      if (n != declared_funcs) in.malformed("function and code section have inconsistent lengths");
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t size = in.u32();
        const std::size_t start = in.offset();
        Reader body(in.take(size), start);
        Func& f = m.funcs[i];
        const FuncType& type = m.types[f.type];
        f.local_types = type.params;
        const std::uint32_t groups = body.count(kMaxLocals, "locals");
        for (std::uint32_t g = 0; g < groups; ++g) {
          const std::uint32_t count = body.u32();
          // A group is a few bytes but may claim billions of locals, so the total is checked
          // before the insert. The subtraction cannot wrap: parameters are capped at 1000 and the
          // sum never passes kMaxLocals.
          if (count > kMaxLocals - f.local_types.size()) body.fail(ErrorKind::OverBudget, "too many locals");
          const ValType t = body.val_type();
          f.local_types.insert(f.local_types.end(), count, t);
        }
        f.num_locals = static_cast<std::uint32_t>(f.local_types.size());
        BodyCompiler(m, f, body).run();
      }
      code_seen = true;
      return;
    }
    case 11: {
      const std::uint32_t n = in.count(kMaxSegments, "data segments");
      for (std::uint32_t i = 0; i < n; ++i) {
        Segment s = segment_header(in, m, m.has_memory, "unknown memory");
        const std::uint32_t size = in.u32();
        auto raw = in.take(size);
        s.bytes.assign(raw.begin(), raw.end());
        m.data.push_back(std::move(s));
      }
      return;
    }
    default:
      in.malformed("malformed section id");
  }
}

std::unique_ptr<ModuleData> decode_data(std::span<const std::uint8_t> bytes) {
  Reader in(bytes, 0);
  if (bytes.size() > kMaxModuleBytes) in.fail(ErrorKind::OverBudget, "module too large");
  static constexpr std::uint8_t kMagic[] = {0x00, 0x61, 0x73, 0x6D};
  static constexpr std::uint8_t kVersion[] = {0x01, 0x00, 0x00, 0x00};
  // The length is tested first, since std::equal would read past a shorter input.
  if (bytes.size() < 4 || !std::equal(kMagic, kMagic + 4, bytes.begin())) in.malformed("magic header not detected");
  in.take(4);
  if (bytes.size() < 8 || !std::equal(kVersion, kVersion + 4, bytes.begin() + 4)) in.malformed("unknown binary version");
  in.take(4);
  auto m = std::make_unique<ModuleData>();
  // Highest section id so far. Ids must rise strictly, so a section can be left out but not
  // repeated.
  std::uint8_t last = 0;
  std::uint32_t declared_funcs = 0;
  bool code_seen = false;
  while (!in.at_end()) {
    const std::uint8_t id = in.byte();
    const std::uint32_t size = in.u32();
    const std::size_t start = in.offset();
    Reader section(in.take(size), start);
    // Custom sections may stand anywhere and do not touch `last`; their name is checked and the
    // rest skipped.
    if (id == 0) {
      section.name();
      continue;
    }
    if (id > 11) section.malformed("malformed section id");
    if (id <= last) section.malformed("unexpected section: out of order or repeated");
    last = id;
    read_section(id, section, *m, declared_funcs, code_seen);
    if (!section.at_end()) section.malformed("section size mismatch");
  }
  // Covers a missing code section, where the comparison in section 10 did not run.
  if (declared_funcs != 0 && !code_seen) in.malformed("function and code section have inconsistent lengths");
  return m;
}

}  // namespace

// Depends on the order of ErrorKind: the traps stand from Unreachable to the end, so a new kind
// that is not a trap has to go before it.
bool is_trap(ErrorKind kind) { return kind >= ErrorKind::Unreachable; }

std::string Error::describe() const {
  if (kind == ErrorKind::Malformed || kind == ErrorKind::Invalid || kind == ErrorKind::OverBudget) {
    return message + " (at offset " + std::to_string(offset) + ")";
  }
  return message;
}

Module::Module(std::unique_ptr<ModuleData> data) : data_(std::move(data)) {}
// Defined here, where ModuleData is complete, because unique_ptr needs that to delete it.
Module::~Module() = default;

const std::vector<Export>& Module::exports() const { return data_->exports; }
const std::vector<Import>& Module::imports() const { return data_->imports; }

const FuncType* Module::export_function_type(std::string_view name) const {
  for (const Export& e : data_->exports) {
    if (e.name == name && e.kind == ExternKind::Func) return &data_->types[data_->func_types[e.index]];
  }
  return nullptr;
}

// The boundary for DecodeFailure, which becomes an Error value here. Other exceptions, such as
// std::bad_alloc, pass through.
utils::Expected<std::shared_ptr<const Module>, Error> Module::decode(std::span<const std::uint8_t> bytes) {
  try {
    return std::shared_ptr<const Module>(std::make_shared<Module>(decode_data(bytes)));
  } catch (DecodeFailure& failure) {
    return utils::unexpected(std::move(failure.error));
  }
}

}  // namespace selvo::wasm
