#pragma once
// The decoded form of a module, shared by the decoder and the interpreter.
// Function bodies are compiled into flat instruction arrays whose branches
// hold resolved targets and stack adjustments, so a run never re-reads the
// binary.

#include <cstdint>
#include <string>
#include <vector>

#include "selvo/wasm/wasm.hpp"

namespace selvo::wasm {

// Opcodes of the instruction array: the binary opcode for every instruction
// that keeps its meaning, and internal codes above 0xFF for the rest.
enum InternalOp : std::uint16_t {
  OpBr = 0x100,       // a: target (kReturnTarget returns), b: drop << 32 | keep
  OpBrIf = 0x101,     // as OpBr, taken when the popped i32 is not zero
  OpBrUnless = 0x102, // a: target, taken when the popped i32 is zero
  OpBrTable = 0x103,  // a: first entry in Func::br_table, b: entries without the default
  OpReturn = 0x104,
};

inline constexpr std::uint32_t kReturnTarget = 0xFFFFFFFFu;

struct Instr final {
  std::uint16_t op = 0;
  std::uint32_t a = 0;
  std::uint64_t b = 0;
};

struct BrEntry final {
  std::uint32_t target = 0;
  std::uint64_t adjust = 0;  // drop << 32 | keep
};

struct Func final {
  std::uint32_t type = 0;       // index into ModuleData::types
  std::uint32_t num_locals = 0; // parameters included
  std::uint32_t max_height = 0; // operand slots the body needs at most
  std::vector<ValType> local_types;
  std::vector<Instr> code;
  std::vector<BrEntry> br_table;
};

struct GlobalDef final {
  ValType type = ValType::I32;
  bool is_mutable = false;
  Instr init;  // a constant or a global.get of an imported global
};

struct Segment final {
  Instr offset;
  std::vector<std::uint32_t> funcs;  // element segments
  std::vector<std::uint8_t> bytes;   // data segments
};

struct Limits32 final {
  std::uint32_t min = 0;
  std::uint32_t max = 0;
  bool has_max = false;
};

struct ModuleData final {
  std::vector<FuncType> types;
  // For each type, the first index of a structurally equal type, so that
  // call_indirect compares numbers.
  std::vector<std::uint32_t> canonical_type;
  std::vector<Import> imports;
  // Types of all functions, imported ones first.
  std::vector<std::uint32_t> func_types;
  std::uint32_t num_imported_funcs = 0;
  std::uint32_t num_imported_globals = 0;
  std::vector<Func> funcs;  // defined functions only
  bool has_table = false;
  bool table_imported = false;
  Limits32 table;
  bool has_memory = false;
  bool memory_imported = false;
  Limits32 memory;
  std::vector<GlobalDef> globals;  // imported ones first
  std::vector<Export> exports;
  bool has_start = false;
  std::uint32_t start = 0;
  std::vector<Segment> elements;
  std::vector<Segment> data;
};

}  // namespace selvo::wasm
