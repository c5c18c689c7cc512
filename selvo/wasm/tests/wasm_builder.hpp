#pragma once
// Builds modules in the binary format for the tests, so that no test reads
// a prepared file.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "selvo/wasm/wasm.hpp"

namespace selvo::wasm::testing {

using Bytes = std::vector<std::uint8_t>;

inline void put_uleb(Bytes& out, std::uint64_t v) {
  do {
    std::uint8_t b = v & 0x7F;
    v >>= 7;
    if (v != 0) b |= 0x80;
    out.push_back(b);
  } while (v != 0);
}

inline void put_sleb(Bytes& out, std::int64_t v) {
  for (;;) {
    const std::uint8_t b = v & 0x7F;
    v >>= 7;
    if ((v == 0 && !(b & 0x40)) || (v == -1 && (b & 0x40))) {
      out.push_back(b);
      return;
    }
    out.push_back(b | 0x80);
  }
}

inline void put_name(Bytes& out, std::string_view name) {
  put_uleb(out, name.size());
  out.insert(out.end(), name.begin(), name.end());
}

// A function body's instructions.
class Code final {
 public:
  Code() = default;
  Code(std::initializer_list<std::uint8_t> raw) : bytes_(raw) {}
  Code& op(std::uint8_t b) {
    bytes_.push_back(b);
    return *this;
  }
  Code& ops(std::initializer_list<std::uint8_t> raw) {
    bytes_.insert(bytes_.end(), raw);
    return *this;
  }
  Code& u(std::uint32_t v) {
    put_uleb(bytes_, v);
    return *this;
  }
  Code& i32(std::int32_t v) {
    bytes_.push_back(0x41);
    put_sleb(bytes_, v);
    return *this;
  }
  Code& i64(std::int64_t v) {
    bytes_.push_back(0x42);
    put_sleb(bytes_, v);
    return *this;
  }
  Code& f32_bits(std::uint32_t bits) {
    bytes_.push_back(0x43);
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return *this;
  }
  Code& f64_bits(std::uint64_t bits) {
    bytes_.push_back(0x44);
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return *this;
  }
  Code& get(std::uint32_t local) { return op(0x20).u(local); }
  // A load or store with alignment 0 and the given offset.
  Code& mem(std::uint8_t opcode, std::uint32_t offset) { return op(opcode).u(0).u(offset); }
  Code& end() { return op(0x0B); }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

class ModuleBuilder final {
 public:
  std::uint32_t type(std::vector<ValType> params, std::vector<ValType> results) {
    types_.push_back(FuncType{std::move(params), std::move(results)});
    return static_cast<std::uint32_t>(types_.size() - 1);
  }

  std::uint32_t import_func(std::string module, std::string name, std::uint32_t type) {
    imports_.push_back({std::move(module), std::move(name), type});
    return static_cast<std::uint32_t>(imports_.size() - 1);
  }

  // Defines a function; its index counts the imports before it.
  std::uint32_t func(std::uint32_t type, std::vector<ValType> locals, const Code& body,
                     std::string export_name = "") {
    funcs_.push_back({type, std::move(locals), body.bytes()});
    const auto index = static_cast<std::uint32_t>(imports_.size() + funcs_.size() - 1);
    if (!export_name.empty()) exports_.push_back({std::move(export_name), 0, index});
    return index;
  }

  void memory(std::uint32_t min, std::optional<std::uint32_t> max = std::nullopt, std::string export_name = "") {
    memory_ = {min, max};
    if (!export_name.empty()) exports_.push_back({std::move(export_name), 2, 0});
  }
  void table(std::uint32_t min) { table_ = min; }
  void global(ValType type, bool mut, const Code& init) { globals_.push_back({type, mut, init.bytes()}); }
  void export_item(std::string name, std::uint8_t kind, std::uint32_t index) {
    exports_.push_back({std::move(name), kind, index});
  }
  void start(std::uint32_t index) { start_ = index; }
  void elements(std::int32_t offset, std::vector<std::uint32_t> funcs) { elems_.push_back({offset, std::move(funcs)}); }
  void data(std::int32_t offset, std::string_view bytes) { data_.push_back({offset, std::string(bytes)}); }

  Bytes build() const {
    Bytes out = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};
    auto section = [&](std::uint8_t id, std::uint32_t count, const Bytes& body) {
      if (count == 0) return;
      Bytes content;
      put_uleb(content, count);
      content.insert(content.end(), body.begin(), body.end());
      out.push_back(id);
      put_uleb(out, content.size());
      out.insert(out.end(), content.begin(), content.end());
    };
    Bytes b;
    for (const FuncType& t : types_) {
      b.push_back(0x60);
      put_uleb(b, t.params.size());
      for (ValType v : t.params) b.push_back(static_cast<std::uint8_t>(v));
      put_uleb(b, t.results.size());
      for (ValType v : t.results) b.push_back(static_cast<std::uint8_t>(v));
    }
    section(1, static_cast<std::uint32_t>(types_.size()), b);
    b.clear();
    for (const auto& imp : imports_) {
      put_name(b, imp.module);
      put_name(b, imp.name);
      b.push_back(0x00);
      put_uleb(b, imp.type);
    }
    section(2, static_cast<std::uint32_t>(imports_.size()), b);
    b.clear();
    for (const auto& f : funcs_) put_uleb(b, f.type);
    section(3, static_cast<std::uint32_t>(funcs_.size()), b);
    if (table_) {
      b = {0x70, 0x00};
      put_uleb(b, *table_);
      section(4, 1, b);
    }
    if (memory_) {
      b = {static_cast<std::uint8_t>(memory_->second ? 1 : 0)};
      put_uleb(b, memory_->first);
      if (memory_->second) put_uleb(b, *memory_->second);
      section(5, 1, b);
    }
    b.clear();
    for (const auto& g : globals_) {
      b.push_back(static_cast<std::uint8_t>(g.type));
      b.push_back(g.mut ? 1 : 0);
      b.insert(b.end(), g.init.begin(), g.init.end());
      b.push_back(0x0B);
    }
    section(6, static_cast<std::uint32_t>(globals_.size()), b);
    b.clear();
    for (const auto& e : exports_) {
      put_name(b, e.name);
      b.push_back(e.kind);
      put_uleb(b, e.index);
    }
    section(7, static_cast<std::uint32_t>(exports_.size()), b);
    if (start_) {
      out.push_back(8);
      Bytes idx;
      put_uleb(idx, *start_);
      put_uleb(out, idx.size());
      out.insert(out.end(), idx.begin(), idx.end());
    }
    b.clear();
    for (const auto& e : elems_) {
      b.push_back(0x00);
      b.push_back(0x41);
      put_sleb(b, e.offset);
      b.push_back(0x0B);
      put_uleb(b, e.funcs.size());
      for (auto f : e.funcs) put_uleb(b, f);
    }
    section(9, static_cast<std::uint32_t>(elems_.size()), b);
    b.clear();
    for (const auto& f : funcs_) {
      Bytes body;
      put_uleb(body, f.locals.size());
      for (ValType v : f.locals) {
        body.push_back(0x01);
        body.push_back(static_cast<std::uint8_t>(v));
      }
      body.insert(body.end(), f.code.begin(), f.code.end());
      put_uleb(b, body.size());
      b.insert(b.end(), body.begin(), body.end());
    }
    section(10, static_cast<std::uint32_t>(funcs_.size()), b);
    b.clear();
    for (const auto& d : data_) {
      b.push_back(0x00);
      b.push_back(0x41);
      put_sleb(b, d.offset);
      b.push_back(0x0B);
      put_name(b, d.bytes);
    }
    section(11, static_cast<std::uint32_t>(data_.size()), b);
    return out;
  }

 private:
  struct ImportDef {
    std::string module, name;
    std::uint32_t type;
  };
  struct FuncDef {
    std::uint32_t type;
    std::vector<ValType> locals;
    Bytes code;
  };
  struct ExportDef {
    std::string name;
    std::uint8_t kind;
    std::uint32_t index;
  };
  struct GlobalDef {
    ValType type;
    bool mut;
    Bytes init;
  };
  struct ElemDef {
    std::int32_t offset;
    std::vector<std::uint32_t> funcs;
  };
  struct DataDef {
    std::int32_t offset;
    std::string bytes;
  };
  std::vector<FuncType> types_;
  std::vector<ImportDef> imports_;
  std::vector<FuncDef> funcs_;
  std::optional<std::pair<std::uint32_t, std::optional<std::uint32_t>>> memory_;
  std::optional<std::uint32_t> table_;
  std::vector<GlobalDef> globals_;
  std::vector<ExportDef> exports_;
  std::optional<std::uint32_t> start_;
  std::vector<ElemDef> elems_;
  std::vector<DataDef> data_;
};

}  // namespace selvo::wasm::testing
