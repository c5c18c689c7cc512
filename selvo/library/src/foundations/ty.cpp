#include "selvo/library/foundations/ty.hpp"

#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace {

constexpr TypeRecord kKindTypes[] = {
#include "foundations/kind_types.inc"
};
static_assert(std::size(kKindTypes) == kKindCount - 1);

}  // namespace

Type Type::of(Kind kind) {
  auto index = static_cast<std::size_t>(kind);
  if (index >= std::size(kKindTypes)) utils::fault("dynamic values report their own type");
  return Type(kKindTypes[index]);
}

std::string repr(Type type) {
  if (type == Type::of(Kind::Auto)) return "type(auto)";
  if (type == Type::of(Kind::None)) return "type(none)";
  return std::string(type.short_name());
}

}  // namespace selvo::library
