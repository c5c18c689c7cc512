#include "selvo/library/foundations/ty.hpp"

#include "selvo/utils/fault.hpp"

namespace selvo::library {

constexpr TypeRecord detail::kKindTypes[kKindCount - 1] = {
#include "foundations/kind_types.inc"
};
// Every kind but the last has its record: a missing one would be left empty.
static_assert(!detail::kKindTypes[kKindCount - 2].name.empty());

std::string repr(Type type) {
  if (type == Type::of(Kind::Auto)) return "type(auto)";
  if (type == Type::of(Kind::None)) return "type(none)";
  return std::string(type.short_name());
}

}  // namespace selvo::library
