// Until the dynamic value has slots of its own for functions, argument
// lists and modules, they travel as native objects that report the types
// `function`, `arguments` and `module`; messages, equality, hashing and
// representation therefore already behave as for the real kinds.

#include "selvo/library/foundations/value_bridge.hpp"

#include <memory>

namespace selvo::library {
namespace {

template <class T, Kind K>
class Boxed final : public Bounds {
 public:
  explicit Boxed(T payload) : payload(std::move(payload)) {}

  const TypeRecord& type() const override { return Type::of(K).record(); }
  std::string repr() const override { return payload.repr(); }
  std::string debug() const override {
    if constexpr (K == Kind::Func) {
      return payload.debug();
    } else {
      return payload.repr();
    }
  }
  void hash(utils::StableHasher& hasher) const override { hash_into(hasher, payload); }
  bool equals(const Bounds& other) const override {
    const auto* boxed = dynamic_cast<const Boxed*>(&other);
    return boxed != nullptr && boxed->payload == payload;
  }

  T payload;
};

using FuncBox = Boxed<Func, Kind::Func>;
using ArgsBox = Boxed<Args, Kind::Args>;
using ModuleBox = Boxed<Module, Kind::Module>;

template <class Box>
const Box* unbox(const Value& value) {
  if (!value.is(Kind::Dyn)) return nullptr;
  return dynamic_cast<const Box*>(&value.as_dynamic());
}

}  // namespace

Value func_value(Func func) { return Value::from_dynamic(std::make_shared<const FuncBox>(std::move(func))); }
Value args_value(Args args) { return Value::from_dynamic(std::make_shared<const ArgsBox>(std::move(args))); }
Value module_value(Module module) {
  return Value::from_dynamic(std::make_shared<const ModuleBox>(std::move(module)));
}

const Func* value_as_func(const Value& value) {
  const FuncBox* box = unbox<FuncBox>(value);
  return box ? &box->payload : nullptr;
}
const Args* value_as_args(const Value& value) {
  const ArgsBox* box = unbox<ArgsBox>(value);
  return box ? &box->payload : nullptr;
}
const Module* value_as_module(const Value& value) {
  const ModuleBox* box = unbox<ModuleBox>(value);
  return box ? &box->payload : nullptr;
}

bool is_func(const Value& value) { return value_as_func(value) != nullptr; }
bool is_args(const Value& value) { return value_as_args(value) != nullptr; }
bool is_module(const Value& value) { return value_as_module(value) != nullptr; }

}  // namespace selvo::library
