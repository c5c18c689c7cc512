#include "selvo/utils/hash.hpp"

namespace selvo::utils {
namespace {

// The fixed point: any object with static storage in the program serves.
constexpr char kAnchor = 0;

}  // namespace

std::uint64_t static_offset(std::uintptr_t address) {
  return address - reinterpret_cast<std::uintptr_t>(&kAnchor);
}

}  // namespace selvo::utils
